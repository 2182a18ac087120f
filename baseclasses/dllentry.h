// Module entry points of a COM server built on the base classes. The module supplies
// g_Templates and g_cTemplates; the functions here walk them.
#pragma once

#include "combase.h"

extern HINSTANCE g_hInst;               // module handle, set on process attach
extern CFactoryTemplate g_Templates[];  // supplied by the module
extern int g_cTemplates;                // entries of g_Templates in use

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
STDAPI DllCanUnloadNow();
// Turns off thread notifications, records g_hInst and calls every template's init routine.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
