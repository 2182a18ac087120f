// The exit-code table shown by dsphost --help.
#include "ExitCodes.h"

const SExitCodeInfo g_ExitCodes[] = {
    {kExitOk, L"success"},
    {kExitFailure, L"unexpected failure (COM, memory, graph manager)"},
    {kExitBadArguments, L"bad arguments: unknown subcommand or option, missing or bad value"},
    {kExitInputMissing, L"the input file does not exist or cannot be opened"},
    {kExitBadWav, L"the input is not a RIFF/WAVE file, or its format is not supported"},
    {kExitDllNotLoadable, L"the plug-in DLL does not exist or cannot be loaded"},
    {kExitNotAPlugIn, L"the DLL is no plug-in: no DllGetClassObject, or not built on DShowProxy"},
    {kExitUnknownClass, L"the DLL serves no filter class with that identifier"},
    {kExitFormatRefused, L"the filters cannot be connected: a format was refused"},
    {kExitProcessingFailed, L"processing failed: a filter reported an error or aborted"},
    {kExitStateError,
     L"a state file cannot be read or written, belongs to another class, or was refused"},
    {kExitOutputError, L"the output file cannot be written"},
    {kExitPlugInCrashed, L"a thread crashed (access violation or another fault)"},
    {kExitTimedOut, L"processing did not end within --timeout; the process was ended"},
    {kExitPlugInThrew, L"the plug-in threw a C++ exception"},
    {kExitNoPages, L"the filter names no property pages: there is nothing to edit"},
    {kExitNoFactory, L"the plug-in DLL added no factory while it loaded"},
    {kExitRegistrationFailed,
     L"registration or unregistration failed, or left a key missing or behind"},
    {kExitNotRegistered, L"no registered class has that identifier or name"},
};
const int g_cExitCodes = sizeof(g_ExitCodes) / sizeof(g_ExitCodes[0]);
