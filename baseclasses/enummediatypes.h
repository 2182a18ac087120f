// IEnumMediaTypes over a CBasePin's GetMediaType list.
#pragma once

#include <windows.h>
#include <strmif.h>

class CBasePin;

// Holds a reference to the pin (hence its filter). Next hands out types allocated with
// CoTaskMemAlloc, which the caller frees with DeleteMediaType.
class CEnumMediaTypes : public IEnumMediaTypes
{
public:
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);
    virtual ~CEnumMediaTypes();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // VFW_E_ENUM_OUT_OF_SYNC after the pin's type list changed, until Reset.
    HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

private:
    CBasePin* const m_pPin;
    LONG m_cRef;
    int m_Position;
    LONG m_Version;
};
