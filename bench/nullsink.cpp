// Benchmark renderer.
#include "nullsink.h"

#include <new>

#include "nullsinkpin.h"

namespace
{

// {6E1D3C55-8B0A-4F6B-9C41-2A7D5E93B0C1}
const CLSID g_clsidNullSink = {
    0x6E1D3C55, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};

}  // namespace

CNullSink::CNullSink(HRESULT* phr)
    : CBaseFilter(L"Null sink", nullptr, &m_csFilter, g_clsidNullSink), m_pPin(nullptr)
{
    // The pin shares the filter's lock and reports its own failure through phr; a failed
    // allocation runs no constructor, so the next line sets phr.
    m_pPin = new (std::nothrow) CNullSinkPin(this, &m_csFilter, phr);
    if (m_pPin == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CNullSink::~CNullSink()
{
    // Base-class pins forward AddRef and Release to their filter, so no count of the pin's own
    // would delete it.
    delete m_pPin;
}

HRESULT STDMETHODCALLTYPE CNullSink::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CNullSink::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}
