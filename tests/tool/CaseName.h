// Test names for parameterised cases from their labels: the letters and digits only.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// For cases with a const char* m_pLabel.
template <typename TCase>
std::string LabelledCaseName(const ::testing::TestParamInfo<TCase>& caseInfo)
{
    std::string name;
    for (const char* p = caseInfo.param.m_pLabel; *p != '\0'; ++p)
    {
        if (std::isalnum(static_cast<unsigned char>(*p)))
        {
            name += *p;
        }
    }
    return name;
}
