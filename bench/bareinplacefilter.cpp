// Bare pass-through in-place filter.
#include "bareinplacefilter.h"

namespace
{

// {6E1D3C56-8B0A-4F6B-9C41-2A7D5E93B0C1}
const CLSID g_clsidBareInPlace = {
    0x6E1D3C56, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};

}  // namespace

// Supplies the two overrides that CTransInPlaceFilter needs to run without touching any audio: a
// type check and a Transform that reports success at once.
CBareInPlaceFilter::CBareInPlaceFilter(HRESULT* phr)
    : CTransInPlaceFilter(L"Bare in-place filter", nullptr, g_clsidBareInPlace, phr, true)
{
}

HRESULT CBareInPlaceFilter::CheckInputType(const CMediaType* pmt)
{
    if (pmt == nullptr) return E_POINTER;
    // PCMWAVEFORMAT is 16 bytes, so a shorter or absent block is refused.
    if (*pmt->Type() != MEDIATYPE_Audio || pmt->IsTemporalCompressed() ||
        pmt->FormatLength() < sizeof(PCMWAVEFORMAT) || pmt->Format() == nullptr)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CBareInPlaceFilter::Transform(IMediaSample*)
{
    return S_OK;
}
