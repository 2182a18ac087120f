// The fixture of the converting tool tests: tones made by dsphost tone, dsphost process
// with an optional --format, and the per-channel sine fits of dsphost stats.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "ToolRunner.h"

static const wchar_t kConverterClsid[] = L"{153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}";
static const wchar_t kBlockClsid[] = L"{04568E0F-7F82-40E8-AE1B-921C9C5E6ACD}";
// A -6 dBFS peak sine is -9.03 dBFS RMS.
static const double kToneRmsDb = -6.0 - 10.0 * std::log10(2.0);

inline std::wstring ConverterPath()
{
    return BinDirectory() + L"\\ExampleConverter.dll";
}
inline std::wstring BlockPath()
{
    return BinDirectory() + L"\\ExampleBlockProcessor.dll";
}

struct SChannelFit
{
    double m_dHz = 0.0;
    double m_dLevelDb = 0.0;
    double m_dThdNDb = 0.0;
};

// The per-channel lines of dsphost stats --fundamental.
std::vector<SChannelFit> ParseFits(const std::string& text);

class DsphostConvert : public ::testing::Test
{
protected:
    SToolResult Dsphost(const std::vector<std::wstring>& args)
    {
        return RunDsphost(args, m_dir.Path());
    }
    std::wstring File(const wchar_t* pName) const { return m_dir.File(pName); }

    // A 1 kHz tone of dSeconds (WAVE_FORMAT_EXTENSIBLE with bExtensible) at -6 dBFS written by
    // dsphost tone.
    void MakeTone(const std::wstring& path, DWORD nRate, WORD nChannels, bool bFloat,
                  double dSeconds = 1.0, bool bExtensible = false)
    {
        std::vector<std::wstring> args = {L"tone",
                                          L"--out",
                                          path,
                                          L"--seconds",
                                          std::to_wstring(dSeconds),
                                          L"--rate",
                                          std::to_wstring(nRate),
                                          L"--channels",
                                          std::to_wstring(nChannels),
                                          L"--format",
                                          bFloat ? L"float32" : L"pcm16",
                                          L"--frequency",
                                          L"1000",
                                          L"--level-db",
                                          L"-6"};
        if (bExtensible)
        {
            args.push_back(L"--extensible");
        }
        SToolResult run = Dsphost(args);
        ASSERT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
    }

    SToolResult Process(const std::wstring& plugin, const wchar_t* pClsid, const std::wstring& in,
                        const std::wstring& out, const wchar_t* pFormat)
    {
        std::vector<std::wstring> args = {L"process", L"--plugin", plugin,       L"--clsid",
                                          pClsid,     L"--in",     in,           L"--out",
                                          out,        L"--quiet",  L"--timeout", L"120"};
        if (pFormat != nullptr)
        {
            args.push_back(L"--format");
            args.push_back(pFormat);
        }
        return Dsphost(args);
    }

    // The sine fits of every channel of the file, by dsphost stats.
    std::vector<SChannelFit> Fits(const std::wstring& path)
    {
        SToolResult run = Dsphost({L"stats", L"--in", path, L"--fundamental", L"1000"});
        EXPECT_EQ(0u, run.m_dwExitCode) << run.m_stderr;
        return ParseFits(run.m_stdout);
    }

    CScratchDirectory m_dir;
};
