// Console output of the host tool.
#include "Console.h"

#include <vfwmsgs.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace
{
std::wstring FormatV(const wchar_t* pFormat, va_list args)
{
    wchar_t szBuffer[2048];
    int cch = std::vswprintf(szBuffer, sizeof(szBuffer) / sizeof(szBuffer[0]), pFormat, args);
    if (cch < 0)
    {
        return std::wstring(L"(message too long)");
    }
    return std::wstring(szBuffer, static_cast<size_t>(cch));
}

void WriteUtf8(FILE* pFile, const std::wstring& text)
{
    if (text.empty())
    {
        return;
    }
    int cb = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
    if (cb <= 0)
    {
        return;
    }
    std::string utf8(static_cast<size_t>(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], cb,
                        nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), pFile);
    std::fflush(pFile);
}

std::wstring g_failContext;
}  // namespace

void PrintOut(const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::wstring text = FormatV(pFormat, args);
    va_end(args);
    WriteUtf8(stdout, text);
}

void PrintErr(const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::wstring text = FormatV(pFormat, args);
    va_end(args);
    WriteUtf8(stderr, text);
}

EExitCode Fail(EExitCode eCode, const wchar_t* pFormat, ...)
{
    va_list args;
    va_start(args, pFormat);
    std::wstring text = FormatV(pFormat, args);
    va_end(args);
    const std::wstring context = g_failContext.empty() ? std::wstring() : g_failContext + L": ";
    WriteUtf8(stderr, L"dsphost: " + context + text + L"\n");
    return eCode;
}

void SetFailContext(const wchar_t* pContext)
{
    g_failContext = pContext == nullptr ? L"" : pContext;
}

namespace
{
// DirectShow's own codes, which the system message table does not hold.
struct SKnownError
{
    HRESULT m_hr;
    const wchar_t* m_pText;
};
const SKnownError kKnownErrors[] = {
    {VFW_E_NO_ACCEPTABLE_TYPES, L"no media type that both pins accept"},
    {VFW_E_TYPE_NOT_ACCEPTED, L"the media type was refused"},
    {VFW_E_INVALID_FILE_FORMAT, L"the file format is invalid"},
    {VFW_E_UNSUPPORTED_STREAM, L"the stream format is not supported"},
    {VFW_E_CANNOT_CONNECT, L"no combination of filters connects the pins"},
    {VFW_E_NOT_CONNECTED, L"a pin is not connected"},
    {VFW_E_WRONG_STATE, L"the filter is in the wrong state"},
    {VFW_E_NOT_FOUND, L"a pin or filter was not found"},
    {VFW_E_TIMEOUT, L"a wait timed out"},
    {RPC_E_SERVERFAULT, L"the call threw an exception"},
};
}  // namespace

namespace
{
// The message with every insert (%1 to %99, with or without a !format! part) replaced by
// pSubject; other text as it is.
std::wstring FillInserts(const wchar_t* pMessage, const wchar_t* pSubject)
{
    std::wstring text;
    for (const wchar_t* p = pMessage; *p != L'\0'; ++p)
    {
        if (p[0] != L'%' || p[1] < L'1' || p[1] > L'9')
        {
            text += *p;
            continue;
        }
        p += p[2] >= L'0' && p[2] <= L'9' ? 2 : 1;
        if (p[1] == L'!')
        {
            const wchar_t* pEnd = std::wcschr(p + 2, L'!');
            if (pEnd != nullptr) p = pEnd;
        }
        text += pSubject;
    }
    return text;
}
}  // namespace

const wchar_t* DescribeError(HRESULT hr, const wchar_t* pSubject)
{
    static wchar_t s_szText[1024];
    const size_t cchText = sizeof(s_szText) / sizeof(s_szText[0]);
    for (const SKnownError& known : kKnownErrors)
    {
        if (known.m_hr == hr)
        {
            std::swprintf(s_szText, cchText, L"%ls (0x%08lX)", known.m_pText,
                          static_cast<unsigned long>(hr));
            return s_szText;
        }
    }
    // The inserts are left in place and filled here: the system's text may hold more
    // of them than any argument list given to it.
    wchar_t szMessage[512];
    DWORD cch = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(hr), 0, szMessage,
                               sizeof(szMessage) / sizeof(szMessage[0]), nullptr);
    while (cch > 0 && (szMessage[cch - 1] == L'\n' || szMessage[cch - 1] == L'\r' ||
                       szMessage[cch - 1] == L' ' || szMessage[cch - 1] == L'.'))
    {
        --cch;
    }
    if (cch == 0)
    {
        std::swprintf(s_szText, cchText, L"error 0x%08lX", static_cast<unsigned long>(hr));
        return s_szText;
    }
    szMessage[cch] = L'\0';
    std::wstring text = FillInserts(szMessage, pSubject != nullptr ? pSubject : L"the file");
    const size_t cchCode = 16;  // " (0x12345678)" and the terminator
    if (text.size() > cchText - cchCode) text.resize(cchText - cchCode);
    std::swprintf(s_szText, cchText, L"%ls (0x%08lX)", text.c_str(),
                  static_cast<unsigned long>(hr));
    return s_szText;
}

std::wstring CountText(unsigned long nCount, const wchar_t* pOne, const wchar_t* pMany)
{
    return std::to_wstring(nCount) + L" " + (nCount == 1 ? pOne : pMany);
}
