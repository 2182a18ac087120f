// IEnumPins over a CBaseFilter's pins; resynchronises when the pin version changes.
#pragma once

#include <windows.h>
#include <strmif.h>

class CBaseFilter;

// Holds a reference to the filter. Next hands out counted pins.
class CEnumPins : public IEnumPins
{
public:
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);
    virtual ~CEnumPins();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // VFW_E_ENUM_OUT_OF_SYNC after the filter's pins changed, until Reset.
    HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

private:
    CBaseFilter* const m_pFilter;
    LONG m_cRef;
    int m_Position;
    int m_PinCount;
    LONG m_Version;
};
