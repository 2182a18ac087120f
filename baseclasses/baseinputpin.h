// Input pin with IMemInputPin: allocator agreement, flushing state and the streaming check.
#pragma once

#include "basepin.h"

// Receive runs on the upstream streaming thread; BeginFlush/EndFlush on the flushing
// thread with the filter lock held. m_bFlushing is read by Receive without a lock.
class CBaseInputPin : public CBasePin, public IMemInputPin
{
public:
    CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin. GetAllocator proposes m_pAllocator, creating the platform's memory
    // allocator on first use. NotifyAllocator keeps the allocator upstream chose.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // Checks streaming and copies the sample's properties into m_SampleProps; the
    // derived class processes the sample after this returns S_OK.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                              long* nSamplesProcessed) override;
    // S_OK: Receive may block (it delivers downstream on the caller's thread).
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    // IPin: set and clear the flushing flag; derived pins pass the flush on.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    // S_OK while samples may flow: VFW_E_WRONG_STATE when stopped, S_FALSE while
    // flushing, VFW_E_RUNTIME_ERROR after a run-time error.
    virtual HRESULT CheckStreaming();
    // Sends a quality message upstream, to the sink if one was set.
    HRESULT PassNotify(Quality& q);

    HRESULT BreakConnect() override;
    HRESULT Inactive() override;
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator;  // counted reference, or null
    BOOL m_bReadOnly;
    volatile BOOL m_bFlushing;
    AM_SAMPLE2_PROPERTIES m_SampleProps;  // of the sample being received
};
