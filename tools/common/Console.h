// Console output of the host tool: printf-style wide formatting, written as UTF-8.
#pragma once

#include <windows.h>

#include <string>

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

// Sets the failure context for the life of a step. [the thread that reports]
class CFailContextScope
{
public:
    explicit CFailContextScope(const std::wstring& context) { SetFailContext(context.c_str()); }
    ~CFailContextScope() { SetFailContext(nullptr); }
    CFailContextScope(const CFailContextScope&) = delete;
    CFailContextScope& operator=(const CFailContextScope&) = delete;
};
// The system's text for an HRESULT or Win32 error, without the trailing line end, or
// the code in hexadecimal when the system has none; lives until the next call. The
// message's inserts (%1 and on) name pSubject, or "the file" without one.
const wchar_t* DescribeError(HRESULT hr, const wchar_t* pSubject = nullptr);
// "1 class", "3 classes": the count and the noun in the number it takes.
std::wstring CountText(unsigned long nCount, const wchar_t* pOne, const wchar_t* pMany);
