// Deletes a registry key with everything below it.
#pragma once

#include <windows.h>

// Deletes pszName under hParent, deepest keys first. Returns the Win32 error of the
// operation that ended it (0 on success): the open's error if the key cannot be opened
// (nothing is deleted), or a subtree's error, which stops the deletion there and leaves
// the rest in place.
LONG DeleteKeyTree(HKEY hParent, const WCHAR* pszName);
