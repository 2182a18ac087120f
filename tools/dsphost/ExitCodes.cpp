// The exit-code table shown by dsphost --help.
#include "ExitCodes.h"

// Pairs exit codes with wide-string descriptions in a constant array. It has no terminating entry,
// so a loop over it has to take its bound from the count defined after it.
const SExitCodeInfo g_ExitCodes[] = {
    {kExitOk, L"success"},
    {kExitFailure, L"unexpected failure (COM, memory, graph manager)"},
    {kExitBadArguments, L"bad arguments: unknown subcommand or option, missing or bad value"},
    {kExitInputMissing, L"the input file does not exist or cannot be opened"},
    {kExitBadWav, L"the input is not a RIFF/WAVE file, or its format is not supported"},
    {kExitDllNotLoadable, L"the plug-in DLL does not exist or cannot be loaded"},
    {kExitNotAPlugIn, L"the DLL is no plug-in: it exports no DllGetClassObject"},
    {kExitUnknownClass, L"the DLL serves no class with that identifier"},
    {kExitFormatRefused, L"the filters cannot be connected: a format was refused"},
    {kExitProcessingFailed, L"processing failed, was aborted, or timed out"},
    {kExitStateError, L"a state file cannot be read or written, or the plug-in refused it"},
    {kExitOutputError, L"the output file cannot be written"},
};
// The division takes the count from the array itself, 12 for the rows above, so adding or removing
// a row needs no second edit.
const int g_cExitCodes = sizeof(g_ExitCodes) / sizeof(g_ExitCodes[0]);
