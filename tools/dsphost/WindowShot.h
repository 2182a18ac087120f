// A PNG of a window as the display shows it, for dsphost edit --screenshot.
#pragma once

#include <windows.h>

// Repaints hwnd with its children, reads its screen rectangle from the display and
// writes it to pPath as a PNG through the Windows Imaging Component. S_OK;
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) when the display gives no pixels (it cannot be
// read, or every pixel is alike, as on a display-less graphics driver); otherwise the failing
// call's result.
HRESULT SaveWindowPng(HWND hwnd, const wchar_t* pPath);
