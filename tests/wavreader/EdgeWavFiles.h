// RIFF/WAVE files built chunk by chunk, to the edge of what the format allows, in the
// temporary folder.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <string>
#include <vector>

#include "SampleType.h"

struct SChunk
{
    std::string m_Tag;  // four characters
    std::vector<BYTE> m_Body;
    bool m_bPad = true;     // write the pad byte after an odd body
    DWORD m_cbClaimed = 0;  // the size field; the body's size when m_bClaim is false
    bool m_bClaim = false;
};

// A plain "fmt " body: 16 bytes, or 18 with a cbSize of 0 when bCbSize. The block
// alignment is whole bytes per sample times channels. The extensible body is 40 bytes.
std::vector<BYTE> FmtBody(WORD wTag, WORD nChannels, DWORD nRate, WORD wBits, bool bCbSize = false);
std::vector<BYTE> ExtensibleFmtBody(bool bFloat, WORD nChannels, DWORD nRate, WORD wBits,
                                    WORD wValidBits, DWORD dwMask);
// The body of a fmt chunk describing format (plain or extensible as it says).
std::vector<BYTE> FmtBodyFor(const SAudioFormat& format);

// "RIFF" (or another form tag) size "WAVE" and the chunks; the RIFF size is the true one
// unless cbRiffClaimed is given.
std::vector<BYTE> RiffFile(const std::vector<SChunk>& chunks, const char* pRiffTag = "RIFF",
                           DWORD cbRiffClaimed = 0);

// Deterministic bytes: a fixed function of seed and index.
std::vector<BYTE> PatternBytes(size_t cb, unsigned uSeed);
// cSamples values of eType, full-scale pseudo-random, every value valid (floats in
// [-1, 1)).
std::vector<BYTE> SignalBytes(ESampleType eType, size_t cSamples, unsigned uSeed);

// A file in the temporary folder, deleted with the object.
class CTempWav
{
public:
    explicit CTempWav(const std::vector<BYTE>& bytes);
    CTempWav(const CTempWav&) = delete;
    CTempWav& operator=(const CTempWav&) = delete;
    ~CTempWav();
    const wchar_t* Path() const { return m_Path.c_str(); }

    // A name for a file a test writes, deleted with the object.
    static std::wstring NewPath();

private:
    std::wstring m_Path;
};

// A plain file of one data chunk after its fmt chunk.
std::vector<BYTE> SimpleWav(const SAudioFormat& format, const std::vector<BYTE>& data);
SAudioFormat MakeFormat(ESampleType eType, WORD nChannels, DWORD nRate);

// Reads a whole file; empty when it cannot be read.
std::vector<BYTE> ReadWholeFile(const wchar_t* pPath);
