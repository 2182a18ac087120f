// The host tool's subcommands; each parses argv from iFirst on and returns its exit code.
#pragma once

#include "ExitCodes.h"

// dsphost tone: writes a sine tone WAV file.
EExitCode RunToneCommand(int argc, wchar_t** argv, int iFirst);
// dsphost stats: peak and RMS level of a WAV file, optionally against a reference.
EExitCode RunStatsCommand(int argc, wchar_t** argv, int iFirst);
// dsphost process: a WAV file through a plug-in filter in a filter graph.
EExitCode RunProcessCommand(int argc, wchar_t** argv, int iFirst);

// dsphost edit: a plug-in filter's property pages in the platform's property frame.
EExitCode RunEditCommand(int argc, wchar_t** argv, int iFirst);

// dsphost play: a WAV file through a plug-in filter on the platform's audio renderer.
EExitCode RunPlayCommand(int argc, wchar_t** argv, int iFirst);

// The options of each subcommand, for dsphost --help.
void PrintToneUsage();
void PrintStatsUsage();
void PrintProcessUsage();
void PrintEditUsage();
void PrintPlayUsage();
