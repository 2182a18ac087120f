// The class of SameRateFloat.dll, a buffer-to-buffer plug-in that turns 16-bit PCM into
// 32-bit float at the same rate and channel count, for dsphost's format messages: of the
// catalogue's float formats it offers, only the one at its input's rate can be made.
#pragma once

#include <windows.h>

// {3C8E4A12-5B7D-4F60-9A1B-2C3D4E5F6071}
const CLSID CLSID_SameRateFloat = {
    0x3c8e4a12, 0x5b7d, 0x4f60, {0x9a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x60, 0x71}};
const wchar_t kSameRateFloatClsid[] = L"{3C8E4A12-5B7D-4F60-9A1B-2C3D4E5F6071}";
