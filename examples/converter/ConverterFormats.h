// Which formats the converter takes and makes, and where an output format sits in the
// library's output catalogue.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "SampleFormat.h"

struct SStreamFormat
{
    ESampleFormat m_eFormat = SampleFormatUnsupported;
    WORD m_nChannels = 0;
    DWORD m_nSamplesPerSec = 0;
    WORD m_nBlockAlign = 0;
};

// true with the stream's description when pwfx is 16-bit PCM or 32-bit float (plain or
// extensible), mono or stereo, at kConverterMinRate to kConverterMaxRate.
bool DescribeConverterFormat(const WAVEFORMATEX* pwfx, SStreamFormat* pFormat);

// The catalogue position of the format (encoding, channels and rate; an extensible block
// counts as its plain tag), or -1 when it is none.
int CataloguePositionOf(const WAVEFORMATEX* pwfx);

// Whether input can become output: both converter formats, and an output in the
// catalogue only at a position the mask offers. Outputs outside the catalogue (another
// rate a downstream filter asks for) are accepted.
bool CanConvert(const WAVEFORMATEX* pwfxIn, const WAVEFORMATEX* pwfxOut, DWORD dwOffered);

// Output frames one buffer must hold for cInputFrames at the two rates, with room for the
// instants a buffer boundary can add; 0 when the count does not fit.
LONG ConvertedFrameBound(LONG cInputFrames, DWORD nInRate, DWORD nOutRate);
