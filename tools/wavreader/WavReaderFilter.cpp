// WAV reader source filter: creation, Load and the options.
#include "WavReaderFilter.h"

#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "WavReaderPin.h"
#include "mediatype.h"

// {6B0F2C64-3A5E-4C7B-9D1E-58A2F07C3E91}
const CLSID CLSID_DspWavReader = {
    0x6b0f2c64, 0x3a5e, 0x4c7b, {0x9d, 0x1e, 0x58, 0xa2, 0xf0, 0x7c, 0x3e, 0x91}};

HRESULT CWavReaderFilter::Create(LPUNKNOWN pUnkOuter, CWavReaderFilter** ppReader)
{
    // The constructor and destructor are private; the friend CreateCountedObject is what builds
    // the object.
    return CreateCountedObject(pUnkOuter, ppReader);
}

CWavReaderFilter::CWavReaderFilter(LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CBaseFilter(L"WAV reader", pUnkOuter, &m_csFilter, CLSID_DspWavReader, phr),
      m_pPin(nullptr),
      m_pFileName(nullptr),
      m_hFile(INVALID_HANDLE_VALUE),
      m_cFramesPerBuffer(kDefaultFramesPerBuffer)
{
    if (FAILED(*phr)) return;
    // m_pPin starts out null, so the destructor can still run when construction stops before this
    // point. The pin shares the filter's lock.
    m_pPin = new (std::nothrow) CWavReaderPin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
}

CWavReaderFilter::~CWavReaderFilter()
{
    // Must come before CloseFile, because that thread reads through m_hFile and m_Layout.
    delete m_pPin;  // ends a streaming thread still running
    CloseFile();
}

// Puts the filter back in its state before a Load, and can be called when nothing is loaded. The
// caller makes sure that no streaming thread is using the handle.
void CWavReaderFilter::CloseFile()
{
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    delete[] m_pFileName;
    m_pFileName = nullptr;
    m_Layout = SWavLayout{};
}

HRESULT STDMETHODCALLTYPE CWavReaderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CWavReaderFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (!pszFileName) return E_POINTER;
    if (!*pszFileName) return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    if (m_pPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    // The refusals above return before this and keep the file already loaded. From here on a
    // failure leaves none, since the members are set again only after parsing succeeds.
    CloseFile();

    const size_t cch = std::wcslen(pszFileName) + 1;
    WCHAR* pName = new (std::nothrow) WCHAR[cch];
    if (!pName) return E_OUTOFMEMORY;
    std::memcpy(pName, pszFileName, cch * sizeof(WCHAR));

    // Without write sharing, the open fails while another process has the file open for writing,
    // and later writers are kept out as long as the handle is open.
    HANDLE hFile = CreateFileW(pszFileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
    {
        // The error is taken before delete[], which could change the thread's last error.
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        delete[] pName;
        return FAILED(hr) ? hr : E_FAIL;
    }
    SWavLayout layout;
    const HRESULT hr = ParseWavFile(hFile, &layout);
    if (FAILED(hr))
    {
        CloseHandle(hFile);
        delete[] pName;
        return hr;
    }
    m_hFile = hFile;
    m_pFileName = pName;
    m_Layout = layout;
    // Comes last because OnLoad takes the stream's length from m_Layout.
    m_pPin->OnLoad();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavReaderFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName) return E_POINTER;
    *ppszFileName = nullptr;
    CAutoLock lock(&m_csFilter);
    // Cleared before the first failure below, so the caller can free the type whatever the result.
    if (pmt) *pmt = AM_MEDIA_TYPE{};
    if (!m_pFileName) return E_FAIL;

    const size_t cb = (std::wcslen(m_pFileName) + 1) * sizeof(WCHAR);
    WCHAR* pName = static_cast<WCHAR*>(CoTaskMemAlloc(cb));
    if (!pName) return E_OUTOFMEMORY;
    std::memcpy(pName, m_pFileName, cb);
    if (pmt)
    {
        CMediaType mt;
        // Position 0 is the file's own format, not the one a connection may have chosen.
        HRESULT hr = m_pPin->GetMediaType(0, &mt);
        if (SUCCEEDED(hr)) hr = CopyMediaType(pmt, &mt);
        if (FAILED(hr))
        {
            // The name is handed over only when everything worked, so on failure *ppszFileName
            // stays null and the copy is freed here.
            CoTaskMemFree(pName);
            return hr;
        }
    }
    *ppszFileName = pName;
    return S_OK;
}

HRESULT CWavReaderFilter::SetFramesPerBuffer(LONG cFrames)
{
    if (cFrames <= 0 || cFrames > kMaxFramesPerBuffer) return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    // The connection's buffers were sized from this count, and the streaming thread reads it
    // without a lock, so it has to stay fixed while connected.
    if (m_pPin->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    m_cFramesPerBuffer = cFrames;
    return S_OK;
}

LONG CWavReaderFilter::FramesPerBuffer()
{
    CAutoLock lock(&m_csFilter);
    return m_cFramesPerBuffer;
}

HRESULT CWavReaderFilter::GetLayout(SWavLayout* pLayout)
{
    if (!pLayout) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    // A non-null name is the sign of a loaded file: Load sets it together with the handle and the
    // layout.
    if (!m_pFileName) return E_FAIL;
    *pLayout = m_Layout;
    return S_OK;
}

HRESULT CWavReaderFilter::GetConversion(ESampleType* peFile, ESampleType* peDelivered)
{
    if (!peFile || !peDelivered) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    if (!m_pFileName) return E_FAIL;
    *peFile = m_Layout.m_Format.m_eType;
    // The file's encoding is already written at this point, so a caller that gets
    // VFW_E_NOT_CONNECTED can still use *peFile.
    if (!m_pPin->IsConnected()) return VFW_E_NOT_CONNECTED;
    *peDelivered = m_pPin->DeliveredType();
    return S_OK;
}

int CWavReaderFilter::GetPinCount()
{
    return 1;
}

CBasePin* CWavReaderFilter::GetPin(int n)
{
    // The pointer is borrowed: no reference is added for the caller.
    return n == 0 ? m_pPin : nullptr;
}
