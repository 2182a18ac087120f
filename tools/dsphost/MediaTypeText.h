// Audio media types in words, and the candidate input formats dsphost info offers a
// filter's input pin.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

#include <string>

// "2 ch, 44100 Hz, 16-bit PCM" for an audio type with a WAVEFORMATEX block; the major
// and minor types otherwise.
std::wstring DescribeMediaType(const AM_MEDIA_TYPE& mt);

// Fills *pwfx with integer PCM (bFloat false) or IEEE float of the given shape.
void MakeWaveFormat(bool bFloat, WORD wBits, WORD nChannels, DWORD nSamplesPerSec,
                    WAVEFORMATEX* pwfx);
// An audio media type whose format block is pwfx (not copied: valid while pwfx lives).
AM_MEDIA_TYPE AudioMediaType(WAVEFORMATEX* pwfx);
// Frees the format block and the unknown of a media type from an enumerator, and the
// structure itself.
void DeleteEnumeratedType(AM_MEDIA_TYPE* pmt);
