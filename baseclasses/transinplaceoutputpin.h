// Output pin of CTransInPlaceFilter: offers the input peer's types and shares the
// allocator the input pin agreed on.
#pragma once

#include "transformoutputpin.h"

class CTransInPlaceFilter;

class CTransInPlaceOutputPin : public CTransformOutputPin
{
public:
    CTransInPlaceOutputPin(const WCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr,
                           LPCWSTR pName);

    // The input peer's types when the input is connected, otherwise none.
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    // Connects first or second: unlike a converting output pin, it needs no input type.
    HRESULT CheckConnect(IPin* pPin) override;
    // CheckInputType, and the input peer's QueryAccept when the input is connected.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // The base output pin's negotiation, not the converting pins' own allocator: the
    // buffers this filter passes through are shared with its input side.
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;

    // Takes a counted reference to the allocator the input side chose.
    void SetAllocator(IMemAllocator* pAllocator);
    IMemInputPin* ConnectedIMemInputPin() const { return m_pInputPin; }  // borrowed
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }        // borrowed

protected:
    CTransInPlaceFilter* m_pTIPFilter;
};
