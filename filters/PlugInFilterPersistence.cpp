// CPlugInFilter's persistence hooks: the plug-in's opaque state block after the version
// header that CPersistStream writes and reads.
#include "PlugInFilter.h"

#include <memory>
#include <new>

#include <vfwmsgs.h>

namespace
{
// A zeroed per-call buffer for the state block; null for a size that cannot be
// allocated, negative sizes included. Zeroed, so that bytes a stream claims but never
// writes are zeros and never what the heap held before.
std::unique_ptr<BYTE[]> AllocateState(LONG cbState)
{
    if (cbState < 0) return nullptr;
    return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[static_cast<size_t>(cbState)]());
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
    return m_pProcessor ? static_cast<int>(m_pProcessor->GetStateSize()) : 0;
}

HRESULT CPlugInFilter::WriteToStream(IStream* pStream)
{
    if (!m_pProcessor) return E_UNEXPECTED;
    const LONG cbState = m_pProcessor->GetStateSize();
    if (cbState == 0) return S_OK;
    std::unique_ptr<BYTE[]> pState = AllocateState(cbState);
    if (!pState) return E_OUTOFMEMORY;
    if (!m_pProcessor->GetState(pState.get(), cbState)) return E_FAIL;
    return pStream->Write(pState.get(), static_cast<ULONG>(cbState), nullptr);
}

HRESULT CPlugInFilter::ReadFromStream(IStream* pStream)
{
    if (!m_pProcessor) return E_UNEXPECTED;
    const LONG cbState = m_pProcessor->GetStateSize();
    if (cbState == 0) return S_OK;
    std::unique_ptr<BYTE[]> pState = AllocateState(cbState);
    if (!pState) return E_OUTOFMEMORY;
    const HRESULT hr = ReadFully(pStream, pState.get(), static_cast<ULONG>(cbState));
    if (FAILED(hr)) return hr;
    return m_pProcessor->SetState(pState.get(), cbState) ? S_OK : E_FAIL;
}
