// What the platform's filter mapper holds for a set of classes: name, merit, pins and
// pin media types, as unpacked from the mapper's own filter data.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SMapperPinType
{
    GUID m_major;
    GUID m_minor;
};

struct SMapperPin
{
    DWORD m_dwFlags = 0;  // REG_PINFLAG_B_* of the mapper's record
    UINT m_cInstances = 0;
    std::vector<SMapperPinType> m_types;
};

struct SMapperFilter
{
    CLSID m_clsid = {};
    std::wstring m_name;      // "FriendlyName"
    bool m_bHasData = false;  // false when the mapper's filter data could not be read
    DWORD m_dwMerit = 0;
    std::vector<SMapperPin> m_pins;
};

// The mapper's entries, at any merit, whose class is one of cClasses in pClasses, looked
// up class by class in the mapper's filter category. No enumeration: it is exact while
// other processes change the registry, and quiet, where IFilterMapper2::
// EnumMatchingFilters has the platform probe its audio devices, whose driver then
// writes its complaints to the process's stderr. S_OK (possibly none found), or the
// failure that kept the lookup from starting. COM must be initialised.
HRESULT LookUpMapperFilters(const CLSID* pClasses, size_t cClasses,
                            std::vector<SMapperFilter>* pFilters);

// "MERIT_DO_NOT_USE (0x00200000)" and the like.
std::wstring MeritText(DWORD dwMerit);
// "Audio/PCM", "Audio/any" or the GUIDs.
std::wstring MediaTypeGuidsText(const GUID& major, const GUID& minor);
