// CPlugInFilter's persistence hooks: the plug-in's opaque state block after the version
// header that CPersistStream writes and reads.
#include "PlugInFilter.h"

#include "PlugInCall.h"

#include <cstdlib>
#include <memory>
#include <new>

#include <objbase.h>
#include <vfwmsgs.h>

namespace
{
struct CFreeState
{
    void operator()(BYTE* p) const { std::free(p); }
};
typedef std::unique_ptr<BYTE[], CFreeState> StateBuffer;

// A zeroed per-call buffer for the state block; null for a size that cannot be
// allocated, negative sizes included. Zeroed, so that bytes a stream claims but never
// writes are zeros and never what the heap held before; calloc hands a large block out
// as fresh zero pages, with no pass over it.
StateBuffer AllocateState(LONG cbState)
{
    if (cbState < 0) return StateBuffer();
    return StateBuffer(static_cast<BYTE*>(std::calloc(static_cast<size_t>(cbState), 1)));
}

// Fills the whole buffer, however the stream splits its reads. A stream that ends first
// is malformed, and one that reports more bytes than it was asked for is broken: the
// plug-in is then never handed the block.
HRESULT ReadFully(IStream* pStream, BYTE* pBuffer, ULONG cbWanted)
{
    ULONG cbTotal = 0;
    while (cbTotal < cbWanted)
    {
        const ULONG cbAsked = cbWanted - cbTotal;
        ULONG cbRead = 0;
        const HRESULT hr = pStream->Read(pBuffer + cbTotal, cbAsked, &cbRead);
        if (FAILED(hr)) return hr;
        if (cbRead > cbAsked) return STG_E_READFAULT;
        if (cbRead == 0) return VFW_E_INVALID_FILE_FORMAT;
        cbTotal += cbRead;
    }
    return S_OK;
}
// A memory stream made by CreateStreamOnHGlobal: the block moves between the plug-in
// and the stream's own memory, with no buffer and no copy of ours. S_FALSE when pStream
// is another kind of stream, or (reading) holds fewer than cbState bytes after its
// position: the caller then takes the general road, which gives the same results.
class CHGlobalStreamState
{
public:
    explicit CHGlobalStreamState(IStream* pStream) : m_pStream(pStream) {}

    template <typename TFill>
    HRESULT Write(ULONG cbState, TFill fill)
    {
        ULONGLONG llPos = 0;
        ULONGLONG llSize = 0;
        HGLOBAL hGlobal = nullptr;
        if (!Locate(&hGlobal, &llPos, &llSize)) return S_FALSE;
        const ULONGLONG llEnd = llPos + cbState;
        if (llEnd > 0xFFFFFFFFull) return S_FALSE;
        HRESULT hr = S_OK;
        if (llEnd > llSize)
        {
            hr = m_pStream->SetSize(ULargeInteger(llEnd));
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

    template <typename TTake>
    HRESULT Read(ULONG cbState, TTake take)
    {
        ULONGLONG llPos = 0;
        ULONGLONG llSize = 0;
        HGLOBAL hGlobal = nullptr;
        if (!Locate(&hGlobal, &llPos, &llSize)) return S_FALSE;
        if (llPos > llSize || llSize - llPos < cbState) return S_FALSE;
        const BYTE* pMemory = static_cast<const BYTE*>(GlobalLock(hGlobal));
        if (!pMemory) return E_OUTOFMEMORY;
        const bool bTaken = take(pMemory + llPos);
        GlobalUnlock(hGlobal);
        const HRESULT hr = Seek(llPos + cbState);
        if (FAILED(hr)) return hr;
        return bTaken ? S_OK : E_FAIL;
    }

private:
    static ULARGE_INTEGER ULargeInteger(ULONGLONG ll)
    {
        ULARGE_INTEGER u;
        u.QuadPart = ll;
        return u;
    }

    bool Locate(HGLOBAL* phGlobal, ULONGLONG* pllPos, ULONGLONG* pllSize)
    {
        if (FAILED(GetHGlobalFromStream(m_pStream, phGlobal)) || !*phGlobal) return false;
        LARGE_INTEGER zero = {};
        ULARGE_INTEGER pos = {};
        if (FAILED(m_pStream->Seek(zero, STREAM_SEEK_CUR, &pos))) return false;
        STATSTG stat = {};
        if (FAILED(m_pStream->Stat(&stat, STATFLAG_NONAME))) return false;
        *pllPos = pos.QuadPart;
        *pllSize = stat.cbSize.QuadPart;
        return true;
    }

    HRESULT Seek(ULONGLONG llPos)
    {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(llPos);
        return m_pStream->Seek(li, STREAM_SEEK_SET, nullptr);
    }

    IStream* const m_pStream;
};
}  // namespace

int CPlugInFilter::SizeMax()
{
    if (!m_pProcessor) return 0;
    return static_cast<int>(PlugInResult(0L, [&] { return m_pProcessor->GetStateSize(); }));
}

HRESULT CPlugInFilter::WriteToStream(IStream* pStream)
{
    if (!m_pProcessor) return E_UNEXPECTED;
    LONG cbState = 0;
    HRESULT hr = PlugInCall(&cbState, [&] { return m_pProcessor->GetStateSize(); });
    if (FAILED(hr)) return hr;
    if (cbState == 0) return S_OK;
    if (cbState > 0)
    {
        IPlugInProcessor* const pProcessor = m_pProcessor;
        HRESULT hrCall = S_OK;
        const HRESULT hrBlock = CHGlobalStreamState(pStream).Write(
            static_cast<ULONG>(cbState),
            [pProcessor, cbState, &hrCall](BYTE* pBlock)
            {
                hrCall =
                    PlugInAnswer(E_FAIL, [&] { return pProcessor->GetState(pBlock, cbState); });
                return SUCCEEDED(hrCall);
            });
        if (hrBlock != S_FALSE) return FAILED(hrCall) ? hrCall : hrBlock;
    }
    StateBuffer pState = AllocateState(cbState);
    if (!pState) return E_OUTOFMEMORY;
    hr = PlugInAnswer(E_FAIL, [&] { return m_pProcessor->GetState(pState.get(), cbState); });
    if (FAILED(hr)) return hr;
    return pStream->Write(pState.get(), static_cast<ULONG>(cbState), nullptr);
}

HRESULT CPlugInFilter::ReadFromStream(IStream* pStream)
{
    if (!m_pProcessor) return E_UNEXPECTED;
    LONG cbState = 0;
    HRESULT hr = PlugInCall(&cbState, [&] { return m_pProcessor->GetStateSize(); });
    if (FAILED(hr)) return hr;
    if (cbState == 0) return S_OK;
    if (cbState > 0)
    {
        IPlugInProcessor* const pProcessor = m_pProcessor;
        HRESULT hrCall = S_OK;
        const HRESULT hrBlock = CHGlobalStreamState(pStream).Read(
            static_cast<ULONG>(cbState),
            [pProcessor, cbState, &hrCall](const BYTE* pBlock)
            {
                hrCall =
                    PlugInAnswer(E_FAIL, [&] { return pProcessor->SetState(pBlock, cbState); });
                return SUCCEEDED(hrCall);
            });
        if (hrBlock != S_FALSE) return FAILED(hrCall) ? hrCall : hrBlock;
    }
    StateBuffer pState = AllocateState(cbState);
    if (!pState) return E_OUTOFMEMORY;
    hr = ReadFully(pStream, pState.get(), static_cast<ULONG>(cbState));
    if (FAILED(hr)) return hr;
    return PlugInAnswer(E_FAIL, [&] { return m_pProcessor->SetState(pState.get(), cbState); });
}
