// Reads the names in a loaded module's export directory.
#pragma once

#include <windows.h>

#include <set>
#include <string>

// Walks a mapped module's PE headers, from the DOS header to the export directory, and copies each
// name into a set that outlives the module. Functions exported by ordinal alone don't appear.
inline std::set<std::string> ExportedNames(HMODULE hModule)
{
    std::set<std::string> names;
    const BYTE* pBase = reinterpret_cast<const BYTE*>(hModule);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.Size == 0) return names;
    const IMAGE_EXPORT_DIRECTORY* pExports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(pBase + dir.VirtualAddress);
    // The directory holds offsets from the module's base, both for this table and for its entries.
    const DWORD* pNames = reinterpret_cast<const DWORD*>(pBase + pExports->AddressOfNames);
    for (DWORD i = 0; i < pExports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char*>(pBase + pNames[i]));
    return names;
}
