// Test doubles built from the base classes.
#include "testfilters.h"

#include <new>

// Implements a filter whose single pin follows a CPinScript. The pin overrides log what the base
// classes ask of them in the script, then return a scripted result or pass the call on to the base
// class. A test gets a filter from CTestFilter::Create, sets up its script, runs the code under
// test and reads the script back. The small allocator and graph fakes stand in for the pin's and
// filter's partners, and the functions here make distinct media types for the scripts.
const GUID& TestSubtype(int n)
{
    static GUID s_Subtypes[8];
    // The index wraps at 8, so 9 gives the same subtype as 1. The slot is static, so the returned
    // reference stays valid, and a repeated call writes the same value again.
    GUID& guid = s_Subtypes[n & 7];
    guid = {0x5e570000u + static_cast<unsigned>(n & 7),
            0x1234,
            0x4321,
            {0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71}};
    return guid;
}

CMediaType MakeTestType(int n)
{
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&TestSubtype(n));
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    // The first byte is the low byte of n, so types 1 and 9 share a subtype but still differ in
    // their format blocks.
    const BYTE block[4] = {static_cast<BYTE>(n), 1, 2, 3};
    mt.SetFormat(block, sizeof(block));
    return mt;
}

// Logs the subtype before deciding, so refused types appear in checked as well. With the default
// hrRefuse of S_FALSE a refusal is not a FAILED code; callers have to compare with S_OK.
static HRESULT ScriptCheck(CPinScript* pScript, const CMediaType* pmt)
{
    pScript->checked.push_back(pmt->subtype);
    if (pScript->accepted.empty()) return S_OK;
    for (const GUID& guid : pScript->accepted)
    {
        if (IsEqualGUID(guid, pmt->subtype)) return S_OK;
    }
    return pScript->hrRefuse;
}

// With three offered types, positions 0 to 2 return them, 3 returns VFW_S_NO_MORE_ITEMS and -1 is
// an error. The negative test comes first because the cast would turn -1 into a huge index.
static HRESULT ScriptType(CPinScript* pScript, int iPosition, CMediaType* pMediaType)
{
    if (iPosition < 0) return E_INVALIDARG;
    if (static_cast<size_t>(iPosition) >= pScript->offered.size()) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(pScript->offered[static_cast<size_t>(iPosition)]);
}

// The script is borrowed and has to outlive the pin.
CTestOutputPin::CTestOutputPin(CBaseFilter* pFilter, CCritSec* pLock, CPinScript* pScript,
                               HRESULT* phr)
    : CBaseOutputPin(L"Test output pin", pFilter, pLock, phr, L"Out"), m_pScript(pScript)
{
}

HRESULT CTestOutputPin::CheckMediaType(const CMediaType* pmt)
{
    return ScriptCheck(m_pScript, pmt);
}

HRESULT CTestOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    return ScriptType(m_pScript, iPosition, pMediaType);
}

HRESULT CTestOutputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = CBaseOutputPin::CheckConnect(pPin);
    // A base class failure wins; the scripted result applies only once the real check has passed.
    return FAILED(hr) ? hr : m_pScript->hrCheckConnect;
}

HRESULT CTestOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // Counted before the base call, so failed attempts are included. The scripted failure comes
    // after the base class has done its work, which imitates a connection that breaks at the last
    // step.
    m_pScript->cCompleteConnect++;
    const HRESULT hr = CBaseOutputPin::CompleteConnect(pReceivePin);
    return FAILED(hr) ? hr : m_pScript->hrCompleteConnect;
}

HRESULT CTestOutputPin::BreakConnect()
{
    m_pScript->cBreakConnect++;
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTestOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    // Saved before the script's minimums are applied, so tests see what the caller really asked
    // for.
    m_pScript->lastRequest = *pRequest;
    ALLOCATOR_PROPERTIES want = *pRequest;
    // Raises the request, never lowers it: one buffer of 8192 bytes with the default script
    // becomes two of 8192.
    if (want.cBuffers < m_pScript->cBuffers) want.cBuffers = m_pScript->cBuffers;
    if (want.cbBuffer < m_pScript->cbBuffer) want.cbBuffer = m_pScript->cbBuffer;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    // An allocator can succeed and still grant less than requested. CStingyAllocator grants 1 byte
    // where at least 4096 is wanted by default, which ends here as E_FAIL.
    if (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT CTestOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    m_pScript->cInitAllocator++;
    if (FAILED(m_pScript->hrInitAllocator)) return m_pScript->hrInitAllocator;
    return CBaseOutputPin::InitAllocator(ppAlloc);
}

HRESULT CTestOutputPin::Active()
{
    m_pScript->cActive++;
    // A scripted failure returns before the base class is called, but the attempt has been
    // counted.
    if (FAILED(m_pScript->hrActive)) return m_pScript->hrActive;
    return CBaseOutputPin::Active();
}

HRESULT CTestOutputPin::Inactive()
{
    m_pScript->cInactive++;
    return CBaseOutputPin::Inactive();
}

CTestInputPin::CTestInputPin(CBaseFilter* pFilter, CCritSec* pLock, CPinScript* pScript,
                             HRESULT* phr)
    : CBaseInputPin(L"Test input pin", pFilter, pLock, phr, L"In"), m_pScript(pScript)
{
}

HRESULT STDMETHODCALLTYPE CTestInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Makes the pin look like one without memory transport; other interfaces still come from the
    // base class.
    if (m_pScript->bNoMemInputPin && IsEqualIID(riid, IID_IMemInputPin))
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT STDMETHODCALLTYPE CTestInputPin::ReceiveConnection(IPin* pConnector,
                                                           const AM_MEDIA_TYPE* pmt)
{
    // Logs each proposed type before the base class judges it, so the list shows the order of
    // attempts, including rejected ones. A null type is left for the base class to answer.
    if (pmt) m_pScript->received.push_back(pmt->subtype);
    return CBaseInputPin::ReceiveConnection(pConnector, pmt);
}

HRESULT STDMETHODCALLTYPE CTestInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (FAILED(m_pScript->hrGetAllocator)) return m_pScript->hrGetAllocator;
    if (m_pScript->pOfferedAllocator)
    {
        // The caller receives its own reference, while the script's pointer stays borrowed from
        // the test.
        m_pScript->pOfferedAllocator->AddRef();
        *ppAllocator = m_pScript->pOfferedAllocator;
        return S_OK;
    }
    return CBaseInputPin::GetAllocator(ppAllocator);
}

HRESULT STDMETHODCALLTYPE CTestInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    // Stored without a reference, so it is meant for comparing addresses. It is set even if the
    // base class then returns an error.
    m_pScript->pNotified = pAllocator;
    m_pScript->bNotifiedReadOnly = bReadOnly;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT STDMETHODCALLTYPE CTestInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!m_pScript->bHasRequirements) return CBaseInputPin::GetAllocatorRequirements(pProps);
    *pProps = m_pScript->requirements;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestInputPin::Receive(IMediaSample* pSample)
{
    const HRESULT hr = CBaseInputPin::Receive(pSample);
    // Compared with S_OK rather than tested with SUCCEEDED, so a sample answered with S_FALSE is
    // neither counted nor copied to lastProps.
    if (hr == S_OK)
    {
        m_pScript->cReceived++;
        m_pScript->lastProps = m_SampleProps;
    }
    return hr;
}

// Only counts the call; the base class is not involved.
HRESULT STDMETHODCALLTYPE CTestInputPin::EndOfStream()
{
    m_pScript->cEndOfStream++;
    return S_OK;
}

HRESULT CTestInputPin::CheckMediaType(const CMediaType* pmt)
{
    return ScriptCheck(m_pScript, pmt);
}

HRESULT CTestInputPin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    return ScriptType(m_pScript, iPosition, pMediaType);
}

HRESULT CTestInputPin::CheckConnect(IPin* pPin)
{
    const HRESULT hr = CBaseInputPin::CheckConnect(pPin);
    return FAILED(hr) ? hr : m_pScript->hrCheckConnect;
}

HRESULT CTestInputPin::CompleteConnect(IPin* pReceivePin)
{
    m_pScript->cCompleteConnect++;
    const HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    return FAILED(hr) ? hr : m_pScript->hrCompleteConnect;
}

HRESULT CTestInputPin::BreakConnect()
{
    m_pScript->cBreakConnect++;
    return CBaseInputPin::BreakConnect();
}

HRESULT CTestInputPin::Active()
{
    m_pScript->cActive++;
    if (FAILED(m_pScript->hrActive)) return m_pScript->hrActive;
    return CBaseInputPin::Active();
}

HRESULT CTestInputPin::Inactive()
{
    m_pScript->cInactive++;
    return CBaseInputPin::Inactive();
}

// The base class is constructed before m_csFilter, so its constructor may keep this address but
// must not lock it.
CTestFilter::CTestFilter(LPUNKNOWN pOuter, REFCLSID clsid)
    : CBaseFilter(L"Test filter", pOuter, &m_csFilter, clsid)
{
}

CTestFilter::~CTestFilter()
{
    // m_pOutput or m_pInput points to this same pin, so it is deleted once. The script and lock it
    // refers to are members and still exist at this point.
    delete m_pPin;
}

CTestFilter* CTestFilter::Create(PIN_DIRECTION dir, LPUNKNOWN pOuter, REFCLSID clsid)
{
    CTestFilter* pFilter = new CTestFilter(pOuter, clsid);
    HRESULT hr = S_OK;
    if (dir == PINDIR_OUTPUT)
    {
        pFilter->m_pOutput =
            new CTestOutputPin(pFilter, &pFilter->m_csFilter, &pFilter->m_Script, &hr);
        pFilter->m_pPin = pFilter->m_pOutput;
    }
    else
    {
        pFilter->m_pInput =
            new CTestInputPin(pFilter, &pFilter->m_csFilter, &pFilter->m_Script, &hr);
        pFilter->m_pPin = pFilter->m_pInput;
    }
    // The non-delegating count belongs to the filter itself, so the caller's reference is on the
    // filter even when pOuter is given.
    pFilter->NonDelegatingAddRef();
    return pFilter;
}
