// CPlugInFilter: construction, interface routing, format checks and recording, the
// start, stop and flush shapes, and the end-of-stream tail drain.
#include "PlugInFilter.h"

#include <float.h>
#include <evcode.h>
#include <mmreg.h>
#include <uuids.h>

#include "FilterSetup.h"
#include "PlugInCall.h"
#include "WaveFormatBlock.h"
#include "transforminputpin.h"

CPlugInFilter::CPlugInFilter(IFilterFactory* pFactory, LPUNKNOWN pUnk, HRESULT* phr)
    : CPersistStream(pUnk, phr),
      m_pFactory(pFactory),
      m_pProcessor(nullptr),
      m_nBlockAlign(1),
      m_nBlockShift(0),
      m_nSamplesPerSec(0),
      m_bMonitorEnabled(FALSE),
      m_llFrequency(0),
      m_llTicks(0),
      m_llFrames(0),
      m_MediaParams(static_cast<ISpecifyPropertyPages*>(this)),
      m_pTransform(nullptr),
      m_pFilterLock(nullptr),
      m_pReceiveLock(nullptr)
{
    IUnknown* pObject =
        pFactory ? PlugInResult<IUnknown*>(nullptr, [&] { return pFactory->CreateInstance(); })
                 : nullptr;
    if (!pObject)
    {
        *phr = E_OUTOFMEMORY;
        return;
    }
    // The object comes without a reference for us: hold it across the query, and keep
    // only the reference the query adds.
    pObject->AddRef();
    const HRESULT hr =
        pObject->QueryInterface(IID_IPlugInProcessor, reinterpret_cast<void**>(&m_pProcessor));
    pObject->Release();
    if (FAILED(hr)) m_pProcessor = nullptr;
    *phr = FAILED(hr) ? hr : (m_pProcessor ? S_OK : E_NOINTERFACE);
    if (FAILED(*phr)) return;
    const HRESULT hrParameters = m_MediaParams.Attach(m_pProcessor);
    if (FAILED(hrParameters)) *phr = hrParameters;
}

CPlugInFilter::~CPlugInFilter()
{
    if (m_pProcessor)
    {
        m_pProcessor->Release();
        m_pProcessor = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CPlugInFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID) return E_POINTER;
    const CLSID* pFactoryClsid = m_pFactory->GetClsid();
    if (!pFactoryClsid) return E_FAIL;  // a factory without a class identifier
    *pClsID = *pFactoryClsid;
    return S_OK;
}

// A processor with parameters that names no page gets the library's generic page.
HRESULT STDMETHODCALLTYPE CPlugInFilter::GetPages(CAUUID* pPages)
{
    const HRESULT hr =
        PlugInResult(RPC_E_SERVERFAULT, [&] { return m_pProcessor->GetPages(pPages); });
    if (FAILED(hr) || !pPages || pPages->cElems != 0 || !m_MediaParams.HasParameters()) return hr;
    CoTaskMemFree(pPages->pElems);
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) return E_OUTOFMEMORY;
    pPages->pElems[0] = CLSID_DspParameterPage;
    pPages->cElems = 1;
    return S_OK;
}

// None for a factory without a class identifier or a name: such a filter cannot be
// registered, and IAMovieSetup answers E_NOTIMPL.
LPAMOVIESETUP_FILTER CPlugInFilter::GetSetupData()
{
    const CLSID* pClsid = m_pFactory->GetClsid();
    const WCHAR* pName = m_pFactory->GetName();
    if (!pClsid || !pName) return nullptr;
    g_FilterSetup.clsID = pClsid;
    g_FilterSetup.strName = pName;
    return &g_FilterSetup;
}

void CPlugInFilter::AttachTransform(CTransformFilter* pTransform, CCritSec* pFilterLock,
                                    CCritSec* pReceiveLock)
{
    m_pTransform = pTransform;
    m_pFilterLock = pFilterLock;
    m_pReceiveLock = pReceiveLock;
}

HRESULT CPlugInFilter::RouteInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IPersistStream) return GetInterface(static_cast<IPersistStream*>(this), ppv);
    if (riid == IID_IPerformanceMonitor)
        return GetInterface(static_cast<IPerformanceMonitor*>(this), ppv);
    if (m_MediaParams.HasParameters())
    {
        if (riid == IID_IMediaParamInfo)
            return GetInterface(static_cast<IMediaParamInfo*>(&m_MediaParams), ppv);
        if (riid == IID_IMediaParams)
            return GetInterface(static_cast<IMediaParams*>(&m_MediaParams), ppv);
    }
    const HRESULT hr = m_pTransform->CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    if (SUCCEEDED(hr) || !m_pProcessor) return hr;
    return m_pProcessor->QueryInterface(riid, ppv);
}

HRESULT CPlugInFilter::CheckInputType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (*pmt->Type() != MEDIATYPE_Audio) return E_INVALIDARG;
    if (pmt->IsTemporalCompressed()) return E_INVALIDARG;
    if (pmt->FormatLength() < 16) return E_INVALIDARG;
    // A malformed block is refused here, before it can be set on either pin or reach the
    // plug-in.
    const CPlugInFormat format(pmt);
    const HRESULT hr = CheckWaveBlock(pmt, format.Get());
    if (FAILED(hr)) return hr;
    return PlugInAnswer(E_INVALIDARG, [&] { return m_pProcessor->CheckInputFormat(format.Get()); });
}

HRESULT CPlugInFilter::OnSetMediaType(PIN_DIRECTION dir, const CMediaType* pmt)
{
    CBasePin* pInput = m_pTransform->GetPin(0);
    CBasePin* pOutput = m_pTransform->GetPin(1);
    const CPlugInFormat format(pmt);
    const WAVEFORMATEX* pwfx = format.Get();
    if (!pwfx) return E_INVALIDARG;
    if (dir == PINDIR_INPUT)
    {
        const HRESULT hr =
            PlugInAnswer(E_INVALIDARG, [&] { return m_pProcessor->SetInputFormat(pwfx); });
        if (FAILED(hr)) return hr;
    }
    SetBlockAlign(pwfx->nBlockAlign);
    m_nSamplesPerSec = static_cast<LONG>(pwfx->nSamplesPerSec);

    if (!pInput || !pOutput || !pInput->IsConnected() || !pOutput->IsConnected()) return S_OK;
    FILTER_INFO info = {};
    if (FAILED(m_pTransform->QueryFilterInfo(&info)) || !info.pGraph) return S_OK;
    if (dir == PINDIR_OUTPUT &&
        *pmt != static_cast<CTransformInputPin*>(pInput)->CurrentMediaType())
        info.pGraph->Reconnect(pInput);
    info.pGraph->Release();
    return S_OK;
}

void CPlugInFilter::SetBlockAlign(LONG nBlockAlign)
{
    m_nBlockAlign = nBlockAlign;
    m_nBlockShift = -1;
    if (nBlockAlign <= 0 || (nBlockAlign & (nBlockAlign - 1)) != 0) return;
    m_nBlockShift = 0;
    while ((1L << m_nBlockShift) != nBlockAlign) ++m_nBlockShift;
}

HRESULT CPlugInFilter::StartProcessor()
{
    _control87(_MCW_EM, _MCW_EM);
    m_MediaParams.StartStream();
    const HRESULT hr = PlugInAnswer(E_FAIL, [&] { return m_pProcessor->StartProcessing(); });
    return ReportFailure(hr);
}

HRESULT CPlugInFilter::StopProcessor()
{
    return PlugInAnswer(E_FAIL, [&] { return m_pProcessor->StopProcessing(); });
}

REFCLSID CPlugInFilter::ClassOf(IFilterFactory* pFactory)
{
    const CLSID* pClsid = pFactory ? pFactory->GetClsid() : nullptr;
    return pClsid ? *pClsid : GUID_NULL;
}

HRESULT CPlugInFilter::ReportFailure(HRESULT hr)
{
    if (FAILED(hr)) m_pTransform->NotifyEvent(EC_ERRORABORT, static_cast<LONG_PTR>(hr), 0);
    return hr;
}

// Why the downstream flush comes first: a Receive may be blocked in its delivery (a
// paused renderer holding the sample) while it holds the receive lock, and only the
// flush reaching downstream releases it. Stopping first would wait for that lock
// forever. The input pin has already set its flushing flag, so once the blocked Receive
// returns no new processing call starts, and StopStreaming's receive lock keeps the
// stop apart from the one that was running. A failing stop is therefore reported after
// the flush has gone downstream. A failing downstream flush still stops the processor:
// EndFlush starts it again, and every start must follow a stop.
HRESULT CPlugInFilter::FlushDownstreamAndStop()
{
    const HRESULT hrDownstream = m_pTransform->CTransformFilter::BeginFlush();
    const HRESULT hrStop = StopStreaming();
    m_MediaParams.FlushStream();
    if (FAILED(hrDownstream)) return ReportFailure(hrDownstream);
    if (FAILED(hrStop)) return ReportFailure(hrStop);
    return hrDownstream;
}

HRESULT CPlugInFilter::RestartAndEndFlush()
{
    CAutoLock lockFilter(m_pFilterLock);
    CAutoLock lockReceive(m_pReceiveLock);
    HRESULT hr = StartStreaming();
    if (SUCCEEDED(hr)) hr = m_pTransform->CTransformFilter::EndFlush();
    return ReportFailure(hr);
}

// The end of stream comes through the input pin, so both pins exist by then.
HRESULT CPlugInFilter::EndStreamWithTail()
{
    CAutoLock lockReceive(m_pReceiveLock);
    CBasePin* pOutput = m_pTransform->GetPin(1);
    if (!pOutput) return E_UNEXPECTED;
    return DeliverTail(static_cast<CBaseOutputPin*>(pOutput));
}

HRESULT CPlugInFilter::DeliverTail(CBaseOutputPin* pOutput)
{
    HRESULT hr = S_OK;
    BOOL bMore = TRUE;
    while (bMore)
    {
        IMediaSample* pSample = nullptr;
        const HRESULT hrBuffer = pOutput->GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hrBuffer))
        {
            hr = hrBuffer;
            break;
        }
        const LONG cCapacity = pSample->GetSize() / m_nBlockAlign;
        BYTE* pBuffer = nullptr;
        pSample->GetPointer(&pBuffer);
        LONG cFrames = cCapacity;
        const HRESULT hrTail = PlugInAnswer(
            S_FALSE, [&] { return m_pProcessor->RenderTail(pBuffer, cCapacity, &cFrames); });
        bMore = hrTail == S_OK;
        if (FAILED(hrTail))
        {
            // Reported before the end of stream goes downstream, so that the graph hears
            // of the failure before it hears of the end.
            hr = hrTail;
            ReportFailure(hrTail);
        }
        if (bMore && (cFrames < 0 || cFrames > cCapacity))
        {
            // A count outside what was offered is a failed call, as it is in Transform:
            // the buffer may hold anything, so it is not delivered and the tail ends.
            hr = E_FAIL;
            ReportFailure(E_FAIL);
            bMore = FALSE;
        }
        if (bMore)
        {
            pSample->SetActualDataLength(cFrames * m_nBlockAlign);
            hr = pOutput->Deliver(pSample);
        }
        pSample->Release();
        // S_FALSE: the downstream takes no more data (it is flushing, or at its end). A
        // tail that went on would spin under the receive lock that the flush's stop
        // waits for.
        if (hr != S_OK) break;
    }
    pOutput->DeliverEndOfStream();
    return hr;
}
