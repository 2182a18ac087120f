// Registry and filter-mapper reads for the registration suites, and the removal of
// everything a registration may have written for a class.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One value as stored: the read's result, its type and its bytes.
struct CRegValue
{
    LONG lResult = ERROR_FILE_NOT_FOUND;
    DWORD dwType = REG_NONE;
    std::vector<BYTE> data;

    // The bytes as a string, without the terminator the value holds.
    std::wstring String() const;
    // True when the bytes end with one null character.
    bool IsTerminated() const;
    DWORD Dword() const;
};

// The value pszValue (null: the default value) of hRoot\key.
CRegValue ReadValue(HKEY hRoot, const std::wstring& key, const WCHAR* pszValue);
bool KeyExists(HKEY hRoot, const std::wstring& key);
// Number of values the key holds, -1 if it cannot be opened.
int ValueCount(HKEY hRoot, const std::wstring& key);

// "{XXXXXXXX-...}"
std::wstring ClsidString(REFGUID guid);
// Keys under HKEY_CLASSES_ROOT.
std::wstring ClassKey(REFCLSID clsid);
std::wstring PlugInHostKey(REFCLSID clsid);
std::wstring SynthHostKey(REFCLSID clsid);
// The version-2 mapper's entry in the legacy filter category, and the version-1 entry.
std::wstring MapperInstanceKey(REFCLSID clsid);
std::wstring MapperV1Key(REFCLSID clsid);

// True when IFilterMapper2::EnumMatchingFilters, asked for audio input at any merit,
// names the class.
bool MapperFindsFilter(REFCLSID clsid);

// Full path of a loaded module; the directory of this program, with a trailing "\".
std::wstring ModulePath(HMODULE hModule);
std::wstring ProgramDirectory();

// Removes the class's COM keys, both host keys and both mapper entries, whatever exists.
// COM must be initialised on the calling thread.
void RemoveClassRegistration(REFCLSID clsid);
// Deletes the host-key parents if nothing is left below them.
void RemoveEmptyHostKeyParents();
