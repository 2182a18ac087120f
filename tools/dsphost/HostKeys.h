// What registration leaves under HKEY_CLASSES_ROOT for a class: its COM class key and its
// host key ("TarnwickPlugIns\{clsid}", or "ZelSoftSynths\{clsid}" for soft synths) with
// the description and help data an audio host reads.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct SClassKey
{
    bool m_bExists = false;
    std::wstring m_name;       // the key's default value
    std::wstring m_server;     // InprocServer32's default value
    std::wstring m_threading;  // InprocServer32's "ThreadingModel"
};

struct SHostEntry
{
    CLSID m_clsid = {};
    const wchar_t* m_pHostKey = L"";  // "TarnwickPlugIns" or "ZelSoftSynths"
    bool m_bHasDescription = false;
    std::wstring m_description;
    bool m_bHasHelpPath = false;
    std::wstring m_helpPath;
    bool m_bHasTopic = false;
    DWORD m_dwTopic = 0;
};

extern const wchar_t g_szPlugInHostKey[];  // "TarnwickPlugIns"
extern const wchar_t g_szSynthHostKey[];   // "ZelSoftSynths"

SClassKey ReadClassKey(REFCLSID clsid);
// The host key of the class under pHostKey; false when it does not exist.
bool ReadHostEntry(const wchar_t* pHostKey, REFCLSID clsid, SHostEntry* pEntry);
// Every class under both host keys, plug-ins first; sub keys that are no class
// identifier are skipped.
std::vector<SHostEntry> ReadHostEntries();
// The full path of a module as the registry should name it, compared without case.
bool SamePath(const std::wstring& a, const std::wstring& b);
