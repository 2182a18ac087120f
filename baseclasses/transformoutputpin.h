// Output pin of CTransformFilter: offers the filter's output types, sizes its buffers
// through the filter and passes seeking upstream.
#pragma once

#include "baseoutputpin.h"

class CTransformFilter;

// Asynchronous plug-ins receive this object and call GetDeliveryBuffer, Deliver and
// DeliverEndOfStream on threads of their own; those take no filter lock.
class CTransformOutputPin : public CBaseOutputPin
{
    friend class CTransformFilter;

public:
    CTransformOutputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                        LPCWSTR pName);
    ~CTransformOutputPin() override;

    // Adds IMediaSeeking, served by a pass-through to the pin upstream of the input.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;

    // E_UNEXPECTED while the input pin is unconnected.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // E_INVALIDARG while the input pin is unconnected, else the filter's CheckTransform.
    HRESULT CheckMediaType(const CMediaType* mtOut) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    // Our own memory allocator first, sized by DecideBufferSize, if the input pin takes
    // it; else the base class's negotiation (the input pin's allocator, then
    // InitAllocator's).
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // Quality from downstream: the filter's AlterQuality, else passed upstream.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;

    const CMediaType& CurrentMediaType() const { return m_mt; }

protected:
    // The seeking pass-through, made on first request and published with an interlocked
    // exchange (no lock); owned, released by the destructor.
    LPUNKNOWN volatile m_pPosition;
    CTransformFilter* m_pTransformFilter;
};
