// The output format dsphost process asks the plug-in for (--format RATE:CHANNELS:ENCODING),
// the media type that carries it to the connection, and how formats are shown.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <strmif.h>

#include <string>

#include "ExitCodes.h"

// "48000:2:float", "22050:1:16" or "44100:2:pcm": a rate from 1000 to 384000 Hz, 1 to 8
// channels, 16-bit PCM ("16", "pcm", "pcm16") or 32-bit float ("float", "float32").
// kExitOk with the plain format block, or kExitBadArguments after saying what is wrong.
EExitCode ParseOutputFormat(const wchar_t* pText, WAVEFORMATEX* pwfx);

// The audio media type for the format (subtype PCM or IEEE float, format type
// WAVEFORMATEX); its format block is allocated with CoTaskMemAlloc and freed by
// FreeOutputType. E_OUTOFMEMORY when the block cannot be allocated.
HRESULT MakeOutputType(const WAVEFORMATEX& wfx, AM_MEDIA_TYPE* pmt);
void FreeOutputType(AM_MEDIA_TYPE* pmt);

// For example "2 channels, 48000 Hz, 32-bit float"; extensible blocks by their subformat.
std::wstring DescribeFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat);
