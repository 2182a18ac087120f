// The one filter setup record that describes every filter of the library to the
// filter mapper: constant merit, pins and media types; class and name filled per use.
#pragma once

#include <windows.h>

#include "setup.h"

// Written without a lock: each user (registration, unregistration, a filter's
// GetSetupData) fills clsID and strName and consumes the record before the next user
// fills it, so those users must not overlap. The pointers are borrowed from the
// factory that supplied them and stay valid while the plug-in module is loaded.
extern AMOVIESETUP_FILTER g_FilterSetup;
