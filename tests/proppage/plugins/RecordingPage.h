// The recording page plug-in's public facts for the frame tests: its page class and the
// log of every call its factory and page objects received, in order.
#pragma once

#include <windows.h>

// {D6CE6982-7128-4746-8AA5-5088EE2264B7}
static const CLSID CLSID_RecordingPage = {
    0xD6CE6982, 0x7128, 0x4746, {0x8A, 0xA5, 0x50, 0x88, 0xEE, 0x22, 0x64, 0xB7}};

#define IDD_RECORDING_PAGE 300

// Exported by the plug-in: the log as one call per line ("SetObject", "OnShow 5",
// "DialogProc WM_INITDIALOG", ...), and a way to empty it.
typedef const char*(__cdecl* PFNRecordedPageCalls)();
typedef void(__cdecl* PFNClearRecordedPageCalls)();
