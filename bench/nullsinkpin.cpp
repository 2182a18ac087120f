// Counting sink pin.
#include "nullsinkpin.h"

CNullSinkPin::CNullSinkPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Null sink pin", pFilter, pLock, phr, L"In"),
      m_cReceived(0),
      m_pLast(nullptr)
{
}

HRESULT CNullSinkPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    return *pmt->Type() == MEDIATYPE_Audio ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::Receive(IMediaSample* pSample)
{
    m_pLast = pSample;
    m_cReceived = m_cReceived + 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CNullSinkPin::EndOfStream()
{
    return m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
}
