// The words a tool prints about a file's format: what it is, what the reader converted,
// and why no form of it reaches a plug-in.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <string>

#include "SampleType.h"

// For example "24-bit PCM, 2 channels, 44100 Hz", with ", 20 valid bits" and
// ", channel mask 0x3F" where an extensible block gives them.
std::wstring DescribeAudioFormat(const SAudioFormat& format);

// "read as 24-bit PCM" when nothing was converted, else "converted from 24-bit PCM to
// 32-bit float".
std::wstring DescribeConversion(ESampleType eFile, ESampleType eDelivered);

// The encodings pPin accepts (IPin::QueryAccept answering S_OK) for the file's channels
// and rate, each tried in the plain and in the extensible form, in SampleType order.
// Writes up to cMax and returns how many there are; 0 for a null pin.
int AcceptedSampleTypes(IPin* pPin, const SAudioFormat& file, ESampleType* pTypes, int cMax);

// Why a file reaches no plug-in: "the plug-in takes none of 24-bit PCM, 32-bit float
// (the forms of 24-bit PCM, 2 channels, 44100 Hz); it accepts 16-bit PCM at 2 channels,
// 44100 Hz", or "...; it accepts no PCM or float encoding at 2 channels, 44100 Hz".
std::wstring DescribeRefusal(const SAudioFormat& file, IPin* pPlugInInput);
