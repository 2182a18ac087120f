// Benchmark source filter.
#include "benchsource.h"

#include <new>

#include "benchsourcepin.h"

namespace
{

// {6E1D3C54-8B0A-4F6B-9C41-2A7D5E93B0C1}
const CLSID g_clsidBenchSource = {
    0x6E1D3C54, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};

}  // namespace

// The pin shares the filter's lock. If it cannot be allocated, m_pPin stays null and only phr
// tells, so the caller must check phr before using the filter.
CBenchSource::CBenchSource(LONG cFramesPerBuffer, HRESULT* phr)
    : CBaseFilter(L"Bench source", nullptr, &m_csFilter, g_clsidBenchSource), m_pPin(nullptr)
{
    m_pPin = new (std::nothrow) CBenchSourcePin(this, &m_csFilter, cFramesPerBuffer, phr);
    if (m_pPin == nullptr && phr != nullptr) *phr = E_OUTOFMEMORY;
}

CBenchSource::~CBenchSource()
{
    delete m_pPin;
}

CBasePin* CBenchSource::GetPin(int n)
{
    // The pointer carries no reference for the caller.
    return n == 0 ? m_pPin : nullptr;
}
