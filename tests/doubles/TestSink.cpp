// Test sink that records and dirties samples.
#include "TestSink.h"

#include <new>

#include "PcmTypes.h"
#include "AllocatorDouble.h"
#include "TestSinkPin.h"

// Takes samples in through one input pin, copies what each accepted sample reports into a list,
// and can then overwrite that sample's properties before handing it back. The filter's constructor
// creates the pin and, when configured, the allocator the pin proposes at connection. While
// streaming, the pin's Receive and EndOfStream report to the filter through Record and
// RecordEndOfStream; tests fetch the results through Records and EndOfStreamCount. Those four
// methods share m_csRecords, separate from the filter lock given to the base classes.
const CLSID CLSID_DspTestSink = {
    0x0b1b0e52, 0x4a8c, 0x4a53, {0x9d, 0x6e, 0x3c, 0x1f, 0x1e, 0x6a, 0x2b, 0x04}};

CTestSink* CTestSink::Make(const Config& config)
{
    HRESULT hr = S_OK;
    CTestSink* pSink = new (std::nothrow) CTestSink(config, &hr);
    // The constructor reports failure through hr, so a partly built filter is deleted here; a
    // failed allocation simply returns its null pointer.
    if (pSink && FAILED(hr))
    {
        delete pSink;
        return nullptr;
    }
    return pSink;
}

CTestSink::CTestSink(const Config& config, HRESULT* phr)
    : CBaseFilter(L"Test sink", nullptr, &m_csFilter, CLSID_DspTestSink),
      m_Config(config),
      m_pPin(nullptr),
      m_pGate(nullptr),
      m_cEndOfStream(0)
{
    m_pPin = new (std::nothrow) CTestSinkPin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
    if (config.m_bGatedAllocator)
    {
        CAllocatorDouble::Options gate;
        gate.m_bPlatformBuffers = true;
        m_pGate = CAllocatorDouble::Make(gate);
        if (!m_pGate) *phr = E_OUTOFMEMORY;
    }
}

CTestSink::~CTestSink()
{
    delete m_pPin;
    if (m_pGate) m_pGate->Release();
}

CBasePin* CTestSink::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

std::vector<SampleRecord> CTestSink::Records()
{
    CAutoLock lock(&m_csRecords);
    // The returned copy is made before the lock is released, so later samples cannot change it.
    return m_Records;
}

LONG CTestSink::EndOfStreamCount()
{
    CAutoLock lock(&m_csRecords);
    return m_cEndOfStream;
}

void CTestSink::Record(const SampleRecord& record)
{
    CAutoLock lock(&m_csRecords);
    m_Records.push_back(record);
}

void CTestSink::RecordEndOfStream()
{
    CAutoLock lock(&m_csRecords);
    m_cEndOfStream++;
}

CTestSinkPin::CTestSinkPin(CTestSink* pSink, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Test sink pin", pSink, pLock, phr, L"In"), m_pSink(pSink)
{
}

HRESULT CTestSinkPin::CheckMediaType(const CMediaType* pmt)
{
    return IsPcm16(pmt, m_pSink->GetConfig().m_nChannels) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTestSinkPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0) return E_INVALIDARG;
    const CMediaType& preferred = m_pSink->GetConfig().m_mtPreferred;
    // A preferred type left unset ends the enumeration at position 0 already.
    if (iPosition > 0 || !preferred.IsValid()) return VFW_S_NO_MORE_ITEMS;
    *pmt = preferred;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Success codes other than S_OK also end here, so a sample refused with S_FALSE is neither
    // recorded nor dirtied.
    if (hr != S_OK) return hr;

    SampleRecord record;
    record.m_pSample = pSample;
    record.m_hrTime = pSample->GetTime(&record.m_tStart, &record.m_tStop);
    record.m_hrMediaTime = pSample->GetMediaTime(&record.m_llMediaStart, &record.m_llMediaStop);
    record.m_hrSyncPoint = pSample->IsSyncPoint();
    record.m_hrPreroll = pSample->IsPreroll();
    record.m_hrDiscontinuity = pSample->IsDiscontinuity();
    AM_MEDIA_TYPE* pmt = nullptr;
    record.m_hrMediaType = pSample->GetMediaType(&pmt);
    if (pmt)
    {
        if (const WAVEFORMATEX* pwfx = WaveFormat(pmt)) record.m_nTypeChannels = pwfx->nChannels;
        // GetMediaType allocates the type it hands out, so it is freed here after the channel
        // count is read.
        DeleteMediaType(pmt);
    }
    record.m_cbActual = pSample->GetActualDataLength();
    BYTE* pData = nullptr;
    if (SUCCEEDED(pSample->GetPointer(&pData)) && record.m_cbActual > 0)
        record.m_Data.assign(pData, pData + record.m_cbActual);
    // Recording comes before dirtying, so the record holds what upstream set and not the values
    // below.
    m_pSink->Record(record);

    if (m_pSink->GetConfig().m_bDirty)
    {
        REFERENCE_TIME tStart = 987654321;
        REFERENCE_TIME tStop = 987654322;
        LONGLONG llStart = 4242;
        LONGLONG llStop = 4243;
        CMediaType foreign = PcmType(6, 8000);
        pSample->SetTime(&tStart, &tStop);
        pSample->SetMediaTime(&llStart, &llStop);
        pSample->SetSyncPoint(TRUE);
        pSample->SetPreroll(TRUE);
        pSample->SetDiscontinuity(TRUE);
        pSample->SetMediaType(&foreign);
        // The length becomes the whole buffer: 16 bytes received in a 64-byte buffer go back
        // reported as 64.
        pSample->SetActualDataLength(pSample->GetSize());
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    m_pSink->RecordEndOfStream();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::GetAllocator(IMemAllocator** ppAllocator)
{
    CAllocatorDouble* const pGate = m_pSink->GatedAllocator();
    if (!pGate) return CBaseInputPin::GetAllocator(ppAllocator);
    if (!ppAllocator) return E_POINTER;
    // The caller gets a reference of its own; the sink keeps the one its destructor releases.
    pGate->AddRef();
    *ppAllocator = pGate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    IMemAllocator* const pGate = m_pSink->GatedAllocator();
    // With m_bGateOnly but no gate, pGate is null, so every real allocator is refused.
    if (m_pSink->GetConfig().m_bGateOnly && pAllocator != pGate) return VFW_E_NO_ALLOCATOR;
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

HRESULT STDMETHODCALLTYPE CTestSinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) return E_POINTER;
    if (!m_pSink->GetConfig().m_bHasRequirements) return E_NOTIMPL;
    *pProps = m_pSink->GetConfig().m_Requirements;
    return S_OK;
}
