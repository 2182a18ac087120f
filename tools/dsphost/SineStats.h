// dsphost stats --fundamental: the sine fit of every channel of a WAV file, for level and
// THD+N.
#pragma once

#include "ExitCodes.h"

// Prints, per channel, the fitted frequency, the sine's RMS level and THD+N, fitted over
// the file without its first and last tenth (where a processed tone starts and stops).
// kExitBadWav when the file is too short or a channel holds no sine near dHz.
EExitCode PrintSineFit(const wchar_t* pPath, double dHz);
