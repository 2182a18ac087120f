// The host tool's exit codes, one per kind of failure, with the words --help shows.
#pragma once

enum EExitCode
{
    kExitOk = 0,
    kExitFailure = 1,              // anything unexpected: COM, memory, the graph manager
    kExitBadArguments = 2,         // unknown subcommand or option, missing or bad value
    kExitInputMissing = 3,         // the input WAV file does not exist or cannot be opened
    kExitBadWav = 4,               // the input is no RIFF/WAVE file or has an unsupported format
    kExitDllNotLoadable = 5,       // the plug-in DLL is missing or cannot be loaded
    kExitNotAPlugIn = 6,           // the DLL exports no DllGetClassObject
    kExitUnknownClass = 7,         // the DLL serves no class of that identifier
    kExitFormatRefused = 8,        // the filters cannot be connected (format refused)
    kExitProcessingFailed = 9,     // the graph reported an error event, or would not run
    kExitStateError = 10,          // a state file cannot be read or written, or was refused
    kExitOutputError = 11,         // the output file cannot be written
    kExitPlugInCrashed = 12,       // a thread crashed (access violation and the like)
    kExitTimedOut = 13,            // --timeout passed before the end of the stream
    kExitPlugInThrew = 14,         // the plug-in threw a C++ exception
    kExitNoPages = 15,             // edit: the filter names no property pages
    kExitNoFactory = 16,           // the plug-in DLL added no factory while it loaded
    kExitRegistrationFailed = 20,  // (un)registration failed, or a key is missing or left
    kExitNotRegistered = 21,       // no registered class has that identifier or name
};

struct SExitCodeInfo
{
    EExitCode m_eCode;
    const wchar_t* m_pMeaning;
};

// Every code in order, for the help text.
extern const SExitCodeInfo g_ExitCodes[];
extern const int g_cExitCodes;
