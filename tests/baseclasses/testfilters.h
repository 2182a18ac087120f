// Test doubles built from the base classes: a filter with one scripted output or input
// pin and reference-count helpers; the fake graph and the allocator are the shared ones.
#pragma once

#include <vector>

#include <windows.h>
#include <dshow.h>

#include "AllocatorDouble.h"
#include "ComScope.h"  // COM for the life of one test program's fixture
#include "FakeGraph.h"
#include "RefCount.h"
#include "basefilter.h"
#include "baseinputpin.h"
#include "baseoutputpin.h"
#include "mediatype.h"

// Audio type with a 4-byte format block; n picks the subtype and the block's contents.
CMediaType MakeTestType(int n);
const GUID& TestSubtype(int n);

// What a test pin offers, accepts and fails, and what was asked of it.
struct CPinScript
{
    std::vector<CMediaType> offered;   // GetMediaType list, in order
    std::vector<GUID> accepted;        // subtypes CheckMediaType accepts; empty: all
    HRESULT hrRefuse = S_FALSE;        // CheckMediaType's answer to a refused type
    HRESULT hrCheckConnect = S_OK;     // after the base class's check succeeded
    HRESULT hrCompleteConnect = S_OK;  // after the base class's CompleteConnect
    HRESULT hrActive = S_OK;           // before the base class's Active
    bool bNoMemInputPin = false;       // input pin hides IMemInputPin
    bool bHasRequirements = false;     // input pin answers GetAllocatorRequirements
    ALLOCATOR_PROPERTIES requirements = {};
    HRESULT hrGetAllocator = S_OK;               // input pin's GetAllocator fails with this
    IMemAllocator* pOfferedAllocator = nullptr;  // input pin proposes this one (borrowed)
    HRESULT hrInitAllocator = S_OK;              // output pin's InitAllocator fails with this
    long cBuffers = 2;                           // output pin's DecideBufferSize minimum
    long cbBuffer = 4096;

    std::vector<GUID> checked;   // subtypes given to CheckMediaType, in order
    std::vector<GUID> received;  // subtypes given to ReceiveConnection, in order
    int cBreakConnect = 0;
    int cCompleteConnect = 0;
    int cActive = 0;
    int cInactive = 0;
    int cInitAllocator = 0;
    ALLOCATOR_PROPERTIES lastRequest = {};  // what DecideBufferSize was given
    IMemAllocator* pNotified = nullptr;     // NotifyAllocator's allocator (not counted)
    BOOL bNotifiedReadOnly = FALSE;
    int cReceived = 0;
    int cEndOfStream = 0;
    AM_SAMPLE2_PROPERTIES lastProps = {};
};

class CTestOutputPin : public CBaseOutputPin
{
public:
    CTestOutputPin(CBaseFilter* pFilter, CCritSec* pLock, CPinScript* pScript, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }
    const CMediaType& ConnectionType() const { return m_mt; }
    void SetTryMyTypesFirst(bool bMine) { m_bTryMyTypesFirst = bMine; }

private:
    CPinScript* m_pScript;
};

class CTestInputPin : public CBaseInputPin
{
public:
    CTestInputPin(CBaseFilter* pFilter, CCritSec* pLock, CPinScript* pScript, HRESULT* phr);

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector,
                                                const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }
    const CMediaType& ConnectionType() const { return m_mt; }

private:
    CPinScript* m_pScript;
};

// A filter with one pin of the given direction, driven by its script.
class CTestFilter : public CBaseFilter
{
public:
    // Returns the filter with one reference, which the caller releases.
    static CTestFilter* Create(PIN_DIRECTION dir, LPUNKNOWN pOuter = nullptr,
                               REFCLSID clsid = GUID_NULL);
    ~CTestFilter() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
    LPAMOVIESETUP_FILTER GetSetupData() override { return m_pSetup; }

    CPinScript& Script() { return m_Script; }
    IPin* Pin() { return m_pPin; }  // borrowed
    CTestOutputPin* OutputPin() { return m_pOutput; }
    CTestInputPin* InputPin() { return m_pInput; }
    void SetSetupData(LPAMOVIESETUP_FILTER pSetup) { m_pSetup = pSetup; }
    CCritSec* Lock() { return &m_csFilter; }

private:
    CTestFilter(LPUNKNOWN pOuter, REFCLSID clsid);

    CCritSec m_csFilter;
    CPinScript m_Script;
    CBasePin* m_pPin = nullptr;
    CTestOutputPin* m_pOutput = nullptr;
    CTestInputPin* m_pInput = nullptr;
    LPAMOVIESETUP_FILTER m_pSetup = nullptr;
};

// What a stingy allocator grants: one byte per buffer whatever is asked.
inline CAllocatorDouble::Options OneBytePerBuffer()
{
    CAllocatorDouble::Options options;
    options.m_cbMaxBuffer = 1;
    return options;
}
