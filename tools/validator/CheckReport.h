// The validator's result lines: "PASS|FAIL|WARN <check>: detail", one per check, on
// stdout as they happen, with the counts for the closing line.
#pragma once

#include <windows.h>

class CCheckReport
{
public:
    void Pass(const wchar_t* pCheck, const wchar_t* pFormat, ...);
    void Fail(const wchar_t* pCheck, const wchar_t* pFormat, ...);
    void Warn(const wchar_t* pCheck, const wchar_t* pFormat, ...);

    int Passed() const { return m_cPassed; }
    int Failed() const { return m_cFailed; }
    int Warned() const { return m_cWarned; }

private:
    void Line(const wchar_t* pVerdict, const wchar_t* pCheck, const wchar_t* pFormat, va_list args);

    int m_cPassed = 0;
    int m_cFailed = 0;
    int m_cWarned = 0;
};
