// In-place access to the memory behind a stream made by CreateStreamOnHGlobal.
#pragma once

#include <windows.h>
#include <objidl.h>

// [any thread; the stream is not shared meanwhile] Each call reads or writes the bytes
// at the stream's position in the stream's own memory, with no buffer or copy between,
// and leaves the position where the equivalent IStream reads or writes would leave it.
// S_FALSE from every call for another kind of stream, or for one the call cannot serve;
// the stream is then untouched, and the caller takes the general road.
class CHGlobalStream
{
public:
    explicit CHGlobalStream(IStream* pStream) : m_pStream(pStream) {}

    // fill(BYTE*) writes cb bytes at the position, the stream grown first if needed, and
    // returns false for a failure (E_FAIL: the size is put back, the position stays).
    template <typename TFill>
    HRESULT Write(ULONG cb, TFill fill)
    {
        HGLOBAL hGlobal = nullptr;
        ULONGLONG llPos = 0;
        ULONGLONG llSize = 0;
        if (!Locate(&hGlobal, &llPos, &llSize)) return S_FALSE;
        const ULONGLONG llEnd = llPos + cb;
        if (llEnd > 0xFFFFFFFFull) return S_FALSE;
        if (llEnd > llSize)
        {
            const HRESULT hr = m_pStream->SetSize(ULargeInteger(llEnd));
            if (FAILED(hr)) return hr;
            if (FAILED(GetHGlobalFromStream(m_pStream, &hGlobal))) return E_UNEXPECTED;
        }
        BYTE* pMemory = static_cast<BYTE*>(GlobalLock(hGlobal));
        if (!pMemory) return E_OUTOFMEMORY;
        const bool bFilled = fill(pMemory + llPos);
        GlobalUnlock(hGlobal);
        if (!bFilled)
        {
            if (llEnd > llSize) m_pStream->SetSize(ULargeInteger(llSize));
            return E_FAIL;
        }
        return Seek(llEnd);
    }

    // take(const BYTE*) reads cb bytes at the position and returns false for a failure
    // (E_FAIL; the position still moves past them). S_FALSE when fewer than cb are left.
    template <typename TTake>
    HRESULT Read(ULONG cb, TTake take)
    {
        HGLOBAL hGlobal = nullptr;
        ULONGLONG llPos = 0;
        ULONGLONG llSize = 0;
        if (!Locate(&hGlobal, &llPos, &llSize)) return S_FALSE;
        if (llPos > llSize || llSize - llPos < cb) return S_FALSE;
        const BYTE* pMemory = static_cast<const BYTE*>(GlobalLock(hGlobal));
        if (!pMemory) return E_OUTOFMEMORY;
        const bool bTaken = take(pMemory + llPos);
        GlobalUnlock(hGlobal);
        const HRESULT hr = Seek(llPos + cb);
        if (FAILED(hr)) return hr;
        return bTaken ? S_OK : E_FAIL;
    }

    // scan(const BYTE* p, ULONGLONG cbLeft) looks at the cbLeft bytes from the position
    // (p is null when none are left) and returns how many of them it consumed; the
    // position moves past those.
    template <typename TScan>
    HRESULT Scan(TScan scan)
    {
        HGLOBAL hGlobal = nullptr;
        ULONGLONG llPos = 0;
        ULONGLONG llSize = 0;
        if (!Locate(&hGlobal, &llPos, &llSize)) return S_FALSE;
        const ULONGLONG cbLeft = llPos < llSize ? llSize - llPos : 0;
        const BYTE* pMemory = nullptr;
        if (cbLeft != 0)
        {
            pMemory = static_cast<const BYTE*>(GlobalLock(hGlobal));
            if (!pMemory) return S_FALSE;
        }
        const ULONGLONG cbUsed = scan(pMemory ? pMemory + llPos : nullptr, cbLeft);
        if (pMemory) GlobalUnlock(hGlobal);
        return cbUsed != 0 ? Seek(llPos + cbUsed) : S_OK;
    }

private:
    static ULARGE_INTEGER ULargeInteger(ULONGLONG ll)
    {
        ULARGE_INTEGER u;
        u.QuadPart = ll;
        return u;
    }
    // The stream's memory, position and size; false for another kind of stream.
    bool Locate(HGLOBAL* phGlobal, ULONGLONG* pllPos, ULONGLONG* pllSize);
    HRESULT Seek(ULONGLONG llPos);

    IStream* const m_pStream;  // borrowed
};
