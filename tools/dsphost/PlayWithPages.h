// dsphost play with the plug-in's pages open in the platform's property frame while the
// graph plays.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "ExitCodes.h"
#include "PlayGraph.h"

class CKeyInput;
class CPlayStatus;

// [main thread, OLE initialised] Plays the built graph on a thread of its own while the
// frame shows pFilter's pages (nPage at the front) on this one; the run ends when either
// ends: the frame closing stops the graph, the end of the stream closes the frame with
// OK. The playing thread's exit code, else the frame's. hModule serves the page classes.
EExitCode PlayWithPages(CPlayGraph* pGraph, SPlayOptions options, CKeyInput* pKeys,
                        CPlayStatus* pStatus, HMODULE hModule, IBaseFilter* pFilter, ULONG nPage);
