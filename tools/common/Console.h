// Console output of the host tool: printf-style wide formatting, written as UTF-8.
#pragma once

#include <windows.h>

#include "ExitCodes.h"

// Formatted text to stdout.
void PrintOut(const wchar_t* pFormat, ...);
// Formatted text to stderr, as is (progress lines).
void PrintErr(const wchar_t* pFormat, ...);
// "dsphost: ", the context when one is set, and the formatted message on stderr, with a
// line end; returns eCode.
EExitCode Fail(EExitCode eCode, const wchar_t* pFormat, ...);
// [application thread] What the following failures concern, put before their messages
// (for example "plug-in 2 of 3 (Gain)" gives "dsphost: plug-in 2 of 3 (Gain): ..."); the
// text is copied. Null or empty for none.
void SetFailContext(const wchar_t* pContext);
// The system's text for an HRESULT or Win32 error, without the trailing line end, or
// the code in hexadecimal when the system has none; lives until the next call.
const wchar_t* DescribeError(HRESULT hr);
