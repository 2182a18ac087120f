// The platform's property frame (OleCreatePropertyFrame) over one object, for dsphost
// edit: the plug-in's page classes served in-process from the DLL's class objects, and
// an optional timer that captures the frame and closes it without a user.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>

#include "ExitCodes.h"

struct SFrameOptions
{
    // Where to save a PNG of the frame, once it has been shown and painted; empty for
    // none. The frame is then closed with OK.
    std::wstring m_screenshotPath;
    // Close the frame with OK after this many milliseconds; 0 waits for the user.
    DWORD m_dwCloseAfterMs = 0;
    // The page (from 0) to bring to the front once the frame shows; 0 is the frame's own.
    ULONG m_nStartPage = 0;
};

// [main thread, single-threaded apartment] Shows the frame for pObject with the pages
// until it closes. The page classes the DLL hModule serves are made available to COM
// in this process for the frame's life, so the DLL needs no registration. kExitOk; a
// failure after printing why (kExitOutputError when the screenshot cannot be written).
EExitCode ShowPageFrame(HMODULE hModule, IUnknown* pObject, const wchar_t* pCaption,
                        const CAUUID& pages, const SFrameOptions& options);
