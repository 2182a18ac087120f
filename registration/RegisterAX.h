// Registration of another plug-in DLL by its path.
#pragma once

#include "ActiveMovieManager.h"

// Initialises COM on the calling thread (and leaves it initialised), loads the DLL at
// pszPath (ANSI code page), calls its DllRegisterServer, unloads it and empties the
// factory registry. 1 when DllRegisterServer was found and returned a success code,
// else 0; a null path or a DLL that does not load returns 0 and leaves the registry as
// it was. Must not overlap other use of the registry. [application thread]
extern "C" DSHOWPROXY_API int RegisterAX(const char* pszPath);
