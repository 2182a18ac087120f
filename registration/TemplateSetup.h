// A filter's own IAMovieSetup registration, reached through COM.
#pragma once

#include "combase.h"

// Creates one instance of the template's class (in-process, no outer unknown) for
// IAMovieSetup, calls Register (bRegister TRUE) or Unregister and releases it. The
// instance comes through the class's COM keys, so they must exist. Returns the creation
// failure or the call's result; registration ignores both.
HRESULT CallFilterSetup(const CFactoryTemplate& rTemplate, BOOL bRegister);
