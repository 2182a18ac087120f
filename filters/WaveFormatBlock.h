// Audio format blocks as the wrappers judge them and as plug-ins are handed them.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include "mediatype.h"

// The format block of a media type as the plug-in sees it: a block of at least 18 bytes
// is handed over as it is; a 16- or 17-byte block (a PCMWAVEFORMAT) is copied into a
// whole WAVEFORMATEX with cbSize 0, so that a plug-in reading cbSize reads no byte past
// it. Get() is null for a type without a block of 16 bytes or more. Valid while both
// this object and the media type live.
class CPlugInFormat
{
public:
    explicit CPlugInFormat(const CMediaType* pmt);
    CPlugInFormat(const CPlugInFormat&) = delete;
    CPlugInFormat& operator=(const CPlugInFormat&) = delete;

    const WAVEFORMATEX* Get() const { return m_pwfx; }

private:
    WAVEFORMATEX m_Padded;
    const WAVEFORMATEX* m_pwfx;
};

// S_OK for a block that holds what it claims: cbSize within the block, an extensible
// format with its 22 extension bytes, and for PCM, float and extensible formats a
// nonzero frame of whole bytes that nBlockAlign matches, since frame counts divide by
// nBlockAlign and a plug-in walks nChannels samples of wBitsPerSample per frame.
// E_INVALIDARG otherwise, or for a null pwfx. pwfx is pmt's block as CPlugInFormat
// gives it.
HRESULT CheckWaveBlock(const CMediaType* pmt, const WAVEFORMATEX* pwfx);
