// The quality tap: a sink set on the plug-in's input pin.
#include "QualityTap.h"

#include <vfwmsgs.h>

HRESULT CQualityTap::Attach(IPin* pInput)
{
    Detach();
    TComPtr<IPin> pPeer;
    HRESULT hr = pInput->ConnectedTo(pPeer.Out());
    if (FAILED(hr)) return hr;
    // An upstream pin without quality control ends the messages here, as it would at the
    // input pin.
    pPeer->QueryInterface(IID_IQualityControl, m_pUpstream.OutVoid());
    hr = pInput->QueryInterface(IID_IQualityControl, m_pInputControl.OutVoid());
    if (SUCCEEDED(hr)) hr = m_pInputControl->SetSink(this);
    if (FAILED(hr)) Detach();
    return hr;
}

void CQualityTap::Detach()
{
    if (m_pInputControl) m_pInputControl->SetSink(nullptr);
    m_pInputControl.Reset();
    m_pUpstream.Reset();
}

HRESULT STDMETHODCALLTYPE CQualityTap::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IQualityControl)
    {
        *ppv = static_cast<IQualityControl*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE CQualityTap::Notify(IBaseFilter* pSelf, Quality q)
{
    ++m_cMessages;
    if (q.Late > 0) ++m_cLate;
    m_rtLastLate.store(q.Late);
    return m_pUpstream ? m_pUpstream->Notify(pSelf, q) : VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CQualityTap::SetSink(IQualityControl*)
{
    return E_NOTIMPL;
}
