// Names the tool tests pass to dsphost: the sample plug-ins' files and class identifiers.
#pragma once

#include <string>

#include "ToolRunner.h"

inline std::wstring GainPlugInPath()
{
    return BinDirectory() + L"\\ExampleGain.dll";
}
inline std::wstring SynthPlugInPath()
{
    return BinDirectory() + L"\\ExampleSynth.dll";
}
inline std::wstring BrokenPlugInPath()
{
    return BinDirectory() + L"\\BrokenPlugIns.dll";
}
static const wchar_t kGainClsid[] = L"{F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}";
static const wchar_t kSynthClsid[] = L"{225FAC00-FBFD-478B-BF04-DCEB1BA25799}";
