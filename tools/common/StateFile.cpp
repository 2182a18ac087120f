// Moving a filter's class identifier and IPersistStream stream between the filter and a
// file, through a memory stream.
#include "StateFile.h"

#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "ComPtr.h"
#include "Console.h"
#include "FileChecks.h"

namespace
{
// Loads and saves a filter's persisted state by way of a memory stream, so the filter itself does
// no file access. Loading reads the whole file, compares the class identifier at its start with
// the filter's own, and gives the filter the bytes behind it; saving serializes first and opens
// the file last. The two directions share this cap, 64 * 1024 * 1024 = 67108864 bytes, which also
// keeps the sizes cast to DWORD and ULONG within range.
const DWORD kMaxStateFileBytes = 64 * 1024 * 1024;

bool ReadWholeFile(const wchar_t* pPath, std::vector<BYTE>* pBytes, DWORD* pdwError)
{
    HANDLE hFile = CreateFileW(pPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        *pdwError = GetLastError();
        return false;
    }
    LARGE_INTEGER liSize = {};
    bool bOk = GetFileSizeEx(hFile, &liSize) && liSize.QuadPart <= kMaxStateFileBytes;
    *pdwError = bOk ? 0 : ERROR_FILE_TOO_LARGE;
    if (bOk)
    {
        pBytes->resize(static_cast<size_t>(liSize.QuadPart));
        DWORD cbRead = 0;
        // An empty file succeeds with an empty vector and no ReadFile call; LoadStateFile then
        // rejects it as shorter than a class identifier. A read that returns fewer bytes than the
        // file's size counts as a failure.
        bOk = pBytes->empty() || (ReadFile(hFile, pBytes->data(),
                                           static_cast<DWORD>(pBytes->size()), &cbRead, nullptr) &&
                                  cbRead == pBytes->size());
        *pdwError = bOk ? 0 : GetLastError();
    }
    CloseHandle(hFile);
    return bOk;
}

// " (NAME)" for a class registered with a name, else nothing.
std::wstring RegisteredName(const CLSID& clsid)
{
    wchar_t szKey[64] = L"CLSID\\";
    // The six characters of the key prefix stay in front. The braced identifier takes 38 more plus
    // the terminator, so 6 + 39 = 45 of the 64 elements are used.
    StringFromGUID2(clsid, szKey + 6, 40);
    wchar_t szName[256] = L"";
    DWORD cbName = sizeof(szName);
    // RegGetValueW takes the buffer size in bytes and terminates the string itself. A name that
    // does not fit in szName fails the call, and the class is then shown by its identifier alone.
    if (RegGetValueW(HKEY_CLASSES_ROOT, szKey, nullptr, RRF_RT_REG_SZ, nullptr, szName, &cbName) !=
            ERROR_SUCCESS ||
        szName[0] == L'\0')
    {
        return std::wstring();
    }
    return std::wstring(L" (") + szName + L")";
}

// CREATE_ALWAYS empties an existing file on opening, which is why SaveStateFile has the complete
// state in memory before it calls this. With cb of 0 the file is created empty and pData, null in
// that case, is not touched.
bool WriteWholeFile(const wchar_t* pPath, const void* pData, DWORD cb, DWORD* pdwError)
{
    HANDLE hFile = CreateFileW(pPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        *pdwError = GetLastError();
        return false;
    }
    DWORD cbWritten = 0;
    bool bOk = cb == 0 || (WriteFile(hFile, pData, cb, &cbWritten, nullptr) && cbWritten == cb);
    *pdwError = bOk ? 0 : GetLastError();
    CloseHandle(hFile);
    return bOk;
}
}  // namespace

EExitCode LoadStateFile(IBaseFilter* pFilter, const wchar_t* pPath)
{
    std::vector<BYTE> bytes;
    DWORD dwError = 0;
    if (!ReadWholeFile(pPath, &bytes, &dwError))
    {
        return Fail(kExitStateError, L"cannot read state file '%ls': %ls", pPath,
                    DescribeError(HRESULT_FROM_WIN32(dwError), pPath));
    }
    TComPtr<IPersistStream> pPersist;
    HRESULT hr = pFilter->QueryInterface(IID_IPersistStream, pPersist.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitStateError, L"the filter keeps no state (no IPersistStream)");
    }
    CLSID clsidFilter = GUID_NULL;
    hr = pPersist->GetClassID(&clsidFilter);
    if (FAILED(hr))
    {
        return Fail(kExitStateError, L"the filter does not name its class: %ls", DescribeError(hr));
    }
    if (bytes.size() < sizeof(CLSID))
    {
        return Fail(kExitStateError,
                    L"state file '%ls' holds %u bytes, too few for the class identifier that "
                    L"starts a state file",
                    pPath, static_cast<unsigned>(bytes.size()));
    }
    CLSID clsidFile = GUID_NULL;
    // The identifier is stored as the 16 bytes of the structure, so a plain copy restores it; the
    // size check above guarantees that they are there.
    std::memcpy(&clsidFile, bytes.data(), sizeof(CLSID));
    if (!IsEqualCLSID(clsidFile, clsidFilter))
    {
        wchar_t szFile[40] = L"";
        wchar_t szFilter[40] = L"";
        StringFromGUID2(clsidFile, szFile, 40);
        StringFromGUID2(clsidFilter, szFilter, 40);
        return Fail(kExitStateError,
                    L"state file '%ls' holds the state of class %ls%ls, not of this filter's "
                    L"class %ls; it was not loaded",
                    pPath, szFile, RegisteredName(clsidFile).c_str(), szFilter);
    }
    TComPtr<IStream> pStream;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, pStream.Out());
    if (SUCCEEDED(hr) && !bytes.empty())
    {
        hr = pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    }
    if (SUCCEEDED(hr))
    {
        // The filter reads its own stream, after the class identifier.
        LARGE_INTEGER liStart = {};
        liStart.QuadPart = sizeof(CLSID);
        // For a 100-byte file the filter starts at offset 16 and finds 84 bytes. Without the seek
        // it would start at the end, where Write left the position.
        hr = pStream->Seek(liStart, STREAM_SEEK_SET, nullptr);
    }
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no memory stream for the state: %ls", DescribeError(hr));
    }
    hr = pPersist->Load(pStream.Get());
    if (FAILED(hr))
    {
        return Fail(kExitStateError, L"the filter refused the state in '%ls': %ls", pPath,
                    DescribeError(hr));
    }
    return kExitOk;
}

EExitCode SaveStateFile(IBaseFilter* pFilter, const wchar_t* pPath)
{
    TComPtr<IPersistStream> pPersist;
    HRESULT hr = pFilter->QueryInterface(IID_IPersistStream, pPersist.OutVoid());
    if (FAILED(hr))
    {
        return Fail(kExitStateError, L"the filter keeps no state (no IPersistStream)");
    }
    TComPtr<IStream> pStream;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, pStream.Out());
    if (FAILED(hr))
    {
        return Fail(kExitFailure, L"no memory stream for the state: %ls", DescribeError(hr));
    }
    // The class identifier, then the filter's stream.
    hr = OleSaveToStream(pPersist.Get(), pStream.Get());
    if (FAILED(hr))
    {
        return Fail(kExitStateError, L"the filter cannot save its state: %ls", DescribeError(hr));
    }
    // The stream's position is the number of bytes the filter wrote.
    LARGE_INTEGER liZero = {};
    ULARGE_INTEGER uliSize = {};
    HGLOBAL hGlobal = nullptr;
    hr = pStream->Seek(liZero, STREAM_SEEK_CUR, &uliSize);
    if (SUCCEEDED(hr))
    {
        // The handle still belongs to the stream, so it is not freed here. The block behind it can
        // be larger than the data, which is why the length comes from the stream position and not
        // from GlobalSize.
        hr = GetHGlobalFromStream(pStream.Get(), &hGlobal);
    }
    // The same cap as on reading, so a state too large to be loaded again is not written.
    if (FAILED(hr) || uliSize.QuadPart > kMaxStateFileBytes)
    {
        return Fail(kExitStateError, L"the saved state cannot be read back: %ls",
                    DescribeError(FAILED(hr) ? hr : E_OUTOFMEMORY));
    }
    const DWORD cb = static_cast<DWORD>(uliSize.QuadPart);
    const void* pData = cb == 0 ? nullptr : GlobalLock(hGlobal);
    if (cb != 0 && pData == nullptr)
    {
        return Fail(kExitFailure, L"the saved state cannot be read back: out of memory");
    }
    DWORD dwError = 0;
    bool bWritten = WriteWholeFile(pPath, pData, cb, &dwError);
    if (cb != 0)
    {
        // Matches the GlobalLock above, which is skipped for an empty stream; pData must not be
        // used after this.
        GlobalUnlock(hGlobal);
    }
    if (!bWritten)
    {
        return Fail(kExitStateError, L"cannot write state file '%ls': %ls", pPath,
                    DescribeError(HRESULT_FROM_WIN32(dwError), pPath));
    }
    return kExitOk;
}

EExitCode CheckStateFileWritable(const wchar_t* pPath)
{
    std::wstring why;
    if (!CanWriteFile(pPath, &why))
    {
        return Fail(kExitStateError, L"cannot write state file '%ls': %ls", pPath, why.c_str());
    }
    return kExitOk;
}
