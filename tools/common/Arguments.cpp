// Option parsing and typed option values for the host tool's subcommands.
#include "Arguments.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "Console.h"

// Turns command line words into a map from option name to text, which the getters convert and
// check when asked. Parse has to run first; it accepts just the options in the given table and
// stops at the first error, keeping what it has stored so far. For an absent option the typed
// getters return kExitOk and leave the output alone, so callers set their default beforehand.
// Errors are reported through Fail, whose exit code is passed up.
EExitCode CArguments::Parse(int argc, wchar_t** argv, int iFirst, const SOptionSpec* pSpecs,
                            int cSpecs)
{
    for (int i = iFirst; i < argc; ++i)
    {
        const wchar_t* pArg = argv[i];
        const SOptionSpec* pSpec = nullptr;
        for (int s = 0; s < cSpecs; ++s)
        {
            if (std::wcscmp(pArg, pSpecs[s].m_pName) == 0)
            {
                pSpec = &pSpecs[s];
                break;
            }
        }
        if (pSpec == nullptr)
        {
            return Fail(kExitBadArguments, L"unknown option '%ls' (see dsphost --help)", pArg);
        }
        // The map is not cleared at the start, so an option stored by an earlier Parse on the same
        // object also counts as given.
        if (m_Values.count(pArg) != 0)
        {
            return Fail(kExitBadArguments, L"option %ls given twice", pArg);
        }
        if (!pSpec->m_bTakesValue)
        {
            // A flag is stored with empty text, so Has finds it and Value returns an empty string
            // instead of null.
            m_Values[pArg] = L"";
            continue;
        }
        if (i + 1 >= argc)
        {
            return Fail(kExitBadArguments, L"option %ls needs a value", pArg);
        }
        // Takes the next word as it stands, even if it begins with a dash, so negative numbers
        // work as values.
        m_Values[pArg] = argv[++i];
    }
    // Checked only after all words are read, because options may come in any order.
    for (int s = 0; s < cSpecs; ++s)
    {
        if (pSpecs[s].m_bRequired && !Has(pSpecs[s].m_pName))
        {
            return Fail(kExitBadArguments, L"option %ls is required", pSpecs[s].m_pName);
        }
    }
    return kExitOk;
}

bool CArguments::Has(const wchar_t* pName) const
{
    return m_Values.count(pName) != 0;
}

const wchar_t* CArguments::Value(const wchar_t* pName) const
{
    auto it = m_Values.find(pName);
    // The pointer refers to text owned by the map, so it must not outlive this object or a change
    // to that entry.
    return it == m_Values.end() ? nullptr : it->second.c_str();
}

EExitCode CArguments::GetDouble(const wchar_t* pName, double dMin, double dMax,
                                double* pValue) const
{
    const wchar_t* pText = Value(pName);
    if (pText == nullptr)
    {
        return kExitOk;
    }
    wchar_t* pEnd = nullptr;
    double dValue = std::wcstod(pText, &pEnd);
    // Refuses text without a number, text with something after it such as 3dB, and infinity or
    // NaN. An overflow such as 1e999 becomes infinite and is caught here too.
    if (pEnd == pText || *pEnd != L'\0' || !std::isfinite(dValue))
    {
        return Fail(kExitBadArguments, L"%ls: '%ls' is not a number", pName, pText);
    }
    // Both limits are allowed values. NaN would pass these comparisons, so it has to be ruled out
    // above.
    if (dValue < dMin || dValue > dMax)
    {
        return Fail(kExitBadArguments, L"%ls: %ls is outside %g to %g", pName, pText, dMin, dMax);
    }
    *pValue = dValue;
    return kExitOk;
}

EExitCode CArguments::GetInt(const wchar_t* pName, long lMin, long lMax, long* pValue) const
{
    const wchar_t* pText = Value(pName);
    if (pText == nullptr)
    {
        return kExitOk;
    }
    wchar_t* pEnd = nullptr;
    // The base is fixed at 10, so 010 is ten, and 0x10 stops at the x and is refused.
    long lValue = std::wcstol(pText, &pEnd, 10);
    if (pEnd == pText || *pEnd != L'\0')
    {
        return Fail(kExitBadArguments, L"%ls: '%ls' is not a whole number", pName, pText);
    }
    if (lValue < lMin || lValue > lMax)
    {
        return Fail(kExitBadArguments, L"%ls: %ls is outside %ld to %ld", pName, pText, lMin, lMax);
    }
    *pValue = lValue;
    return kExitOk;
}

EExitCode CArguments::GetGuid(const wchar_t* pName, GUID* pValue) const
{
    const wchar_t* pText = Value(pName);
    if (pText == nullptr)
    {
        return kExitOk;
    }
    std::wstring braced = pText;
    // 36 characters is the length without braces, so both ways of writing it are accepted.
    if (braced.size() == 36)
    {
        braced = L"{" + braced + L"}";
    }
    // 8-4-4-4-12 hexadecimal digits inside braces.
    bool bWellFormed = braced.size() == 38 && braced.front() == L'{' && braced.back() == L'}';
    // The loop runs only if the length is already known to be 38, which keeps every index inside
    // the string.
    for (size_t i = 1; bWellFormed && i < 37; ++i)
    {
        bool bDash = i == 9 || i == 14 || i == 19 || i == 24;
        bWellFormed = bDash ? braced[i] == L'-' : std::iswxdigit(braced[i]) != 0;
    }
    // Converted into a local first, so a failure leaves the caller's value unchanged.
    GUID guid = {};
    if (!bWellFormed || FAILED(IIDFromString(braced.c_str(), &guid)))
    {
        return Fail(kExitBadArguments,
                    L"%ls: '%ls' is not a class identifier like "
                    L"{01234567-89AB-CDEF-0123-456789ABCDEF}",
                    pName, pText);
    }
    *pValue = guid;
    return kExitOk;
}
