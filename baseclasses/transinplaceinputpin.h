// Input pin of CTransInPlaceFilter: proposes the downstream allocator and passes the
// downstream pin's requirements upstream.
#pragma once

#include "transforminputpin.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin
{
public:
    CTransInPlaceInputPin(const WCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                          LPCWSTR pName);

    // The output peer's types when the output is connected, otherwise none.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    // CheckInputType, and the output peer's QueryAccept when the output is connected.
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // The downstream allocator when the output is connected, else one of our own.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    // Passes the allocator on downstream when it can be shared; a read-only one with
    // m_bModifiesData makes the output keep an allocator of its own.
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // Downstream's requirements; E_NOTIMPL while the output is unconnected.
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    IMemAllocator* PeekAllocator() const { return m_pAllocator; }  // borrowed
    BOOL ReadOnly() const { return m_bReadOnly; }

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};
