// Transform filter that processes each sample in its own buffer and passes the same
// sample downstream, with one allocator shared by both connections where possible.
#pragma once

#include "transformfilter.h"

class CTransInPlaceInputPin;
class CTransInPlaceOutputPin;

// Both pins carry the same media type; each pin offers the types of the other side's
// peer and judges proposals with CheckInputType. With m_bModifiesData TRUE and a
// read-only upstream allocator, Receive copies each sample into a buffer of the output
// allocator before Transform.
//
// Hooks beyond CTransformFilter's:
//   Transform(sample)   Receive, on the sample itself; S_FALSE drops it (pure). For
//                       the received sample itself (not a copy), ReceivedProperties
//                       gives what the input pin has just read from it.
class CTransInPlaceFilter : public CTransformFilter
{
    friend class CTransInPlaceInputPin;
    friend class CTransInPlaceOutputPin;

public:
    CTransInPlaceFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr,
                        bool bModifiesData = true);

    // In-place pins offer their peers' types, so the filter has none of its own.
    HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
    // Sizes the output allocator from the upstream allocator; 1 byte until it exists.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    // Reconnects the other pin when its type differs from the new connection's.
    HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;

    // [streaming thread, m_csReceive held] Copies if needed, Transform, Deliver.
    HRESULT Receive(IMediaSample* pSample) override;

    using CTransformFilter::Transform;
    virtual HRESULT Transform(IMediaSample* pSample) = 0;

protected:
    // The in-place pins, named "Input" and "Output".
    CTransformInputPin* CreateInputPin(HRESULT* phr) override;
    CTransformOutputPin* CreateOutputPin(HRESULT* phr) override;

    // [streaming thread, m_csReceive held, inside Transform] The input pin's properties
    // of the sample Receive got, when pSample is that sample itself; null for a copy or
    // outside Receive.
    const AM_SAMPLE2_PROPERTIES* ReceivedProperties(IMediaSample* pSample) const
    {
        return pSample && pSample == m_pReceived ? m_pReceivedProps : nullptr;
    }

    // A buffer of the output allocator holding the source's data and every property.
    IMediaSample* Copy(IMediaSample* pSource);
    BOOL TypesMatch();
    BOOL UsingDifferentAllocators() const;

    CTransInPlaceInputPin* InputPin() const;
    CTransInPlaceOutputPin* OutputPin() const;

    bool m_bModifiesData;

private:
    // The sample handed to Transform uncopied and the input pin's properties of it, while
    // that Transform runs; null otherwise. Written and read under m_csReceive.
    IMediaSample* m_pReceived;  // not counted
    const AM_SAMPLE2_PROPERTIES* m_pReceivedProps;
};
