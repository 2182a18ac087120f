// CPlugInFilter's persistence hooks: the plug-in's opaque state block after the version
// header that CPersistStream writes and reads.
#include "PlugInFilter.h"

#include "PlugInCall.h"
#include "hglobalstream.h"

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
}  // namespace

int CPlugInFilter::SizeMax()
{
    if (!m_pProcessor) return 0;
    return static_cast<int>(PlugInResult(0L, [&] { return m_pProcessor->GetStateSize(); }));
}

// A memory stream made by CreateStreamOnHGlobal has the block move between the plug-in
// and the stream's own memory, with no buffer and no copy of ours; any other stream, or
// one holding fewer bytes than the block (reading), takes the general road, which gives
// the same results.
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
        const HRESULT hrBlock = CHGlobalStream(pStream).Write(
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
        const HRESULT hrBlock = CHGlobalStream(pStream).Read(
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
