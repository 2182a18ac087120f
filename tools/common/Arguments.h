// Options of one subcommand: "--name value" pairs and "--flag" switches, checked against
// the subcommand's list; the typed getters report bad values with the option's name.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "ExitCodes.h"

struct SOptionSpec
{
    const wchar_t* m_pName;  // with the leading "--"
    bool m_bTakesValue;
    bool m_bRequired;
};

class CArguments
{
public:
    // Parses argv[iFirst..argc-1] against the cSpecs options. kExitOk, or
    // kExitBadArguments after printing what is wrong (unknown, repeated or missing
    // option, option without its value, stray word).
    EExitCode Parse(int argc, wchar_t** argv, int iFirst, const SOptionSpec* pSpecs, int cSpecs);

    bool Has(const wchar_t* pName) const;
    // The option's value, or null when it was not given.
    const wchar_t* Value(const wchar_t* pName) const;

    // The getters leave *pValue at its default when the option is absent; a present value
    // outside [min, max] or not a number fails with kExitBadArguments and a message.
    EExitCode GetDouble(const wchar_t* pName, double dMin, double dMax, double* pValue) const;
    EExitCode GetInt(const wchar_t* pName, long lMin, long lMax, long* pValue) const;
    // A class identifier, with or without braces.
    EExitCode GetGuid(const wchar_t* pName, GUID* pValue) const;

private:
    std::map<std::wstring, std::wstring> m_Values;
};
