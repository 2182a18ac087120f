// Formatting of the validator's result lines.
#include "CheckReport.h"

#include <cstdarg>
#include <cwchar>

#include "Console.h"

// Formats a check's detail, turns its line breaks into spaces and prints it behind the verdict and
// the check's name. Pass, Fail and Warn each open a va_list, hand it to Line, close it and then
// raise their own counter.
void CCheckReport::Line(const wchar_t* pVerdict, const wchar_t* pCheck, const wchar_t* pFormat,
                        va_list args)
{
    wchar_t szDetail[1024];
    std::vswprintf(szDetail, 1024, pFormat, args);
    // One line per check, whatever the detail holds.
    for (wchar_t* p = szDetail; *p != L'\0'; ++p)
    {
        if (*p == L'\r' || *p == L'\n') *p = L' ';
    }
    // The detail is an argument, not the format, so a percent sign in it prints as it is.
    PrintOut(L"%ls %ls: %ls\n", pVerdict, pCheck, szDetail);
}

void CCheckReport::Pass(const wchar_t* pCheck, const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    Line(L"PASS", pCheck, pFormat, args);
    va_end(args);
    ++m_cPassed;
}

void CCheckReport::Fail(const wchar_t* pCheck, const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    Line(L"FAIL", pCheck, pFormat, args);
    va_end(args);
    ++m_cFailed;
}

void CCheckReport::Warn(const wchar_t* pCheck, const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    Line(L"WARN", pCheck, pFormat, args);
    va_end(args);
    ++m_cWarned;
}
