// The names of the DLLs a 64-bit PE file imports, read from the file itself (nothing is
// loaded): the host tool names the missing one when the loader refuses a plug-in, and
// tells a plug-in built on DShowProxy.dll from another COM server.
#pragma once

#include <string>
#include <vector>

// The import directory's DLL names in file order; false when the file is no readable
// 64-bit PE image.
bool ReadImportedDllNames(const wchar_t* pPath, std::vector<std::string>* pNames);
