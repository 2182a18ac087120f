// Reading the filter mapper's entries through its monikers and their packed filter data.
#include "FilterMapperView.h"

#include <dshow.h>

#include <strsafe.h>

#include <cstring>

#include "ComPtr.h"
#include "PlugInClasses.h"

namespace
{
class CVariant
{
public:
    CVariant() { VariantInit(&m_v); }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
    ~CVariant() { VariantClear(&m_v); }
    VARIANT* Get() { return &m_v; }

private:
    VARIANT m_v;
};

// The mapper's packed filter data, read with every offset checked against its size.
// IAMFilterData::ParseFilterData would unpack it, but on this runtime it faults in some
// processes, so the tool reads the version-2 layout itself: a header (version, merit,
// pin count, reserved), then per pin a record ("0pi3" tag, flags, instances, media-type
// count, medium count, category offset) followed by its media-type records ("0ty3" tag,
// reserved, major-type offset, subtype offset) and its medium offsets. GUIDs are stored
// once, at offsets from the start of the data.
class CFilterDataReader
{
public:
    CFilterDataReader(const BYTE* pData, ULONG cb) : m_pData(pData), m_cb(cb) {}

    bool Read(SMapperFilter* pFilter)
    {
        DWORD dwVersion = 0, cPins = 0;
        if (!Dword(0, &dwVersion) || dwVersion != 2 || !Dword(4, &pFilter->m_dwMerit) ||
            !Dword(8, &cPins) || cPins > 64)
        {
            return false;
        }
        ULONG nAt = 16;
        for (DWORD i = 0; i < cPins; ++i)
        {
            SMapperPin pin;
            DWORD nTypes = 0, nMediums = 0;
            if (!Tag(nAt, "pi3") || !Dword(nAt + 4, &pin.m_dwFlags) ||
                !Dword(nAt + 8, reinterpret_cast<DWORD*>(&pin.m_cInstances)) ||
                !Dword(nAt + 12, &nTypes) || !Dword(nAt + 16, &nMediums) || nTypes > 256 ||
                nMediums > 256)
            {
                return false;
            }
            nAt += 24;
            for (DWORD t = 0; t < nTypes; ++t, nAt += 16)
            {
                DWORD nMajor = 0, nMinor = 0;
                SMapperPinType type;
                if (!Tag(nAt, "ty3") || !Dword(nAt + 8, &nMajor) || !Dword(nAt + 12, &nMinor) ||
                    !Guid(nMajor, &type.m_major) || !Guid(nMinor, &type.m_minor))
                {
                    return false;
                }
                pin.m_types.push_back(type);
            }
            nAt += 4 * nMediums;
            pFilter->m_pins.push_back(pin);
        }
        return true;
    }

private:
    bool Dword(ULONG nAt, DWORD* pdw) const
    {
        if (nAt > m_cb || m_cb - nAt < sizeof(DWORD)) return false;
        memcpy(pdw, m_pData + nAt, sizeof(DWORD));
        return true;
    }
    // Tags are a digit (the index, modulo 10) and three letters.
    bool Tag(ULONG nAt, const char* pLetters) const
    {
        return nAt <= m_cb && m_cb - nAt >= 4 && memcmp(m_pData + nAt + 1, pLetters, 3) == 0;
    }
    // Offset 0 stands for no GUID.
    bool Guid(DWORD nAt, GUID* pGuid) const
    {
        if (nAt == 0)
        {
            *pGuid = GUID_NULL;
            return true;
        }
        if (nAt > m_cb || m_cb - nAt < sizeof(GUID)) return false;
        memcpy(pGuid, m_pData + nAt, sizeof(GUID));
        return true;
    }

    const BYTE* m_pData;
    ULONG m_cb;
};

void ReadFilterData(IPropertyBag* pBag, SMapperFilter* pFilter)
{
    CVariant data;
    if (FAILED(pBag->Read(L"FilterData", data.Get(), nullptr)) ||
        data.Get()->vt != (VT_ARRAY | VT_UI1) || data.Get()->parray == nullptr)
    {
        return;
    }
    SAFEARRAY* pArray = data.Get()->parray;
    void* pBytes = nullptr;
    if (SafeArrayGetDim(pArray) != 1 || FAILED(SafeArrayAccessData(pArray, &pBytes)))
    {
        return;
    }
    SMapperFilter read;
    CFilterDataReader reader(static_cast<const BYTE*>(pBytes), pArray->rgsabound[0].cElements);
    if (reader.Read(&read))
    {
        pFilter->m_dwMerit = read.m_dwMerit;
        pFilter->m_pins = read.m_pins;
        pFilter->m_bHasData = true;
    }
    SafeArrayUnaccessData(pArray);
}

bool IsWanted(REFCLSID clsid, const CLSID* pClasses, size_t cClasses)
{
    for (size_t i = 0; i < cClasses; ++i)
    {
        if (IsEqualCLSID(clsid, pClasses[i])) return true;
    }
    return false;
}

// Reads the moniker's entry when its class is wanted; false otherwise.
bool ReadMoniker(IMoniker* pMoniker, const CLSID* pClasses, size_t cClasses, SMapperFilter* pFilter)
{
    TComPtr<IPropertyBag> pBag;
    if (FAILED(pMoniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, pBag.OutVoid())))
    {
        return false;
    }
    CVariant clsid;
    if (FAILED(pBag->Read(L"CLSID", clsid.Get(), nullptr)) || clsid.Get()->vt != VT_BSTR ||
        FAILED(CLSIDFromString(clsid.Get()->bstrVal, &pFilter->m_clsid)) ||
        !IsWanted(pFilter->m_clsid, pClasses, cClasses))
    {
        return false;
    }
    CVariant name;
    if (SUCCEEDED(pBag->Read(L"FriendlyName", name.Get(), nullptr)) && name.Get()->vt == VT_BSTR)
    {
        pFilter->m_name = name.Get()->bstrVal;
    }
    ReadFilterData(pBag.Get(), pFilter);
    return true;
}
}  // namespace

HRESULT LookUpMapperFilters(const CLSID* pClasses, size_t cClasses,
                            std::vector<SMapperFilter>* pFilters)
{
    pFilters->clear();
    TComPtr<IBindCtx> pContext;
    HRESULT hr = CreateBindCtx(0, pContext.Out());
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i < cClasses; ++i)
    {
        // The entry IFilterMapper2::RegisterFilter makes without a category.
        const std::wstring name =
            L"@device:sw:" + GuidText(CLSID_LegacyAmFilterCategory) + L"\\" + GuidText(pClasses[i]);
        TComPtr<IMoniker> pMoniker;
        ULONG cchEaten = 0;
        if (FAILED(MkParseDisplayName(pContext.Get(), name.c_str(), &cchEaten, pMoniker.Out())))
            continue;
        SMapperFilter filter;
        if (ReadMoniker(pMoniker.Get(), &pClasses[i], 1, &filter)) pFilters->push_back(filter);
    }
    return S_OK;
}

std::wstring MeritText(DWORD dwMerit)
{
    static const struct
    {
        DWORD m_dwMerit;
        const wchar_t* m_pName;
    } kMerits[] = {
        {MERIT_PREFERRED, L"MERIT_PREFERRED"},
        {MERIT_NORMAL, L"MERIT_NORMAL"},
        {MERIT_UNLIKELY, L"MERIT_UNLIKELY"},
        {MERIT_DO_NOT_USE, L"MERIT_DO_NOT_USE"},
        {MERIT_SW_COMPRESSOR, L"MERIT_SW_COMPRESSOR"},
        {MERIT_HW_COMPRESSOR, L"MERIT_HW_COMPRESSOR"},
    };
    wchar_t szHex[16];
    StringCchPrintfW(szHex, 16, L"0x%08lX", static_cast<unsigned long>(dwMerit));
    for (const auto& m : kMerits)
    {
        if (m.m_dwMerit == dwMerit) return std::wstring(m.m_pName) + L" (" + szHex + L")";
    }
    return szHex;
}

std::wstring MediaTypeGuidsText(const GUID& major, const GUID& minor)
{
    std::wstring text;
    if (IsEqualGUID(major, MEDIATYPE_Audio))
        text = L"Audio";
    else if (IsEqualGUID(major, MEDIATYPE_Video))
        text = L"Video";
    else if (IsEqualGUID(major, GUID_NULL))
        text = L"any";
    else
        text = GuidText(major);
    text += L"/";
    if (IsEqualGUID(minor, GUID_NULL))
        text += L"any";
    else if (IsEqualGUID(minor, MEDIASUBTYPE_PCM))
        text += L"PCM";
    else if (IsEqualGUID(minor, MEDIASUBTYPE_IEEE_FLOAT))
        text += L"IEEE float";
    else
        text += GuidText(minor);
    return text;
}
