// Registration of a filter setup record with the version-2 and version-1 filter mappers.
#include "setup.h"

#include <uuids.h>

// Unregistering a filter that the mapper does not know fails with this code.
static const HRESULT kHrNotRegistered = static_cast<HRESULT>(0x80070002);

// Removing a filter that is absent already gives the wanted state, so 0x80070002 becomes S_OK;
// another failure, such as E_ACCESSDENIED, passes through unchanged.
static HRESULT UnregisteredResult(HRESULT hr)
{
    return hr == kHrNotRegistered ? S_OK : hr;
}

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2,
                                   BOOL bRegister)
{
    if (!psetupdata || !pIFM2 || !psetupdata->clsID) return E_POINTER;

    // The old record goes first even when registering, so its pins do not linger. This result
    // counts only when bRegister is FALSE; otherwise RegisterFilter's replaces it.
    HRESULT hr = UnregisteredResult(
        pIFM2->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *psetupdata->clsID));
    if (!bRegister) return hr;

    REGFILTER2 rf2 = {};
    // Version 1 tells the mapper to read the cPins and rgPins member of the union.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    // A null pin array forces the count to 0, whatever nPins says.
    rf2.cPins = psetupdata->lpPin ? psetupdata->nPins : 0;
    rf2.rgPins = psetupdata->lpPin;
    // The null instance name matches the one in UnregisterFilter above, so a later call finds this
    // record.
    hr = pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr,
                               &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
    return hr;
}

// Registers each pin before its types, which refer to it by name: two pins with 1 and 3 types make
// 2 RegisterPin and 4 RegisterPinType calls. It stops at the first failure and leaves the undoing
// to the caller.
static HRESULT RegisterPins(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM)
{
    const CLSID& clsid = *psetupdata->clsID;
    for (UINT i = 0; psetupdata->lpPin && i < psetupdata->nPins; i++)
    {
        const AMOVIESETUP_PIN& pin = psetupdata->lpPin[i];
        // This interface takes the CLSID by value, so an absent one is passed as GUID_NULL.
        const CLSID connectsTo = pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : GUID_NULL;
        HRESULT hr = pIFM->RegisterPin(clsid, pin.strName, pin.bRendered, pin.bOutput, pin.bZero,
                                       pin.bMany, connectsTo, pin.strConnectsToPin);
        if (FAILED(hr)) return hr;
        for (UINT j = 0; pin.lpMediaType && j < pin.nMediaTypes; j++)
        {
            const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[j];
            hr = pIFM->RegisterPinType(clsid, pin.strName,
                                       type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                                       type.clsMinorType ? *type.clsMinorType : GUID_NULL);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// A registration that fails part-way is removed again, so that no filter is left
// registered with only some of its pins.
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper* pIFM,
                                  BOOL bRegister)
{
    if (!psetupdata || !pIFM || !psetupdata->clsID) return E_POINTER;

    HRESULT hr = UnregisteredResult(pIFM->UnregisterFilter(*psetupdata->clsID));
    if (!bRegister) return hr;

    hr = pIFM->RegisterFilter(*psetupdata->clsID, psetupdata->strName, psetupdata->dwMerit);
    if (FAILED(hr)) return hr;
    hr = RegisterPins(psetupdata, pIFM);
    if (FAILED(hr))
    {
        // The result is dropped so that the caller gets the failure from RegisterPins.
        pIFM->UnregisterFilter(*psetupdata->clsID);
        return hr;
    }
    return S_OK;
}
