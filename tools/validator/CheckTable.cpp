// The validator's check list, in the order the checks run.
#include <cwchar>

#include "ActiveMovieManager.h"
#include "ValidatorChecks.h"

// Ties each check's name to the class kinds it applies to, the function that runs it and a
// sentence on what it demands. The second column is a bit mask indexed by kind, as the rows built
// with 1u << FK_ASYNC show, so a row for several kinds ORs their bits together. FindCheck looks a
// row up by name and hands out a pointer into this constant array, valid for the whole run. Names
// must stay unique, since the lookup stops at the first match.
const SCheckInfo g_Checks[] = {
    {L"class-name", kFilterKinds | kPageKinds, CheckClassName,
     L"the factory's name and class identifier are not null"},
    {L"class-object", kFilterKinds | kPageKinds, CheckClassObject,
     L"the class object's answers to null pointers, wrong interfaces, aggregation, locks"},
    {L"create-release", kFilterKinds | kPageKinds, CheckCreateRelease,
     L"create/release cycles return every object (last Release 0, DllCanUnloadNow S_OK)"},
    {L"connect-formats", kFilterKinds, CheckConnectFormats,
     L"11.025-192 kHz x 1-2 channels x 16-bit/float: connects cleanly or refuses cleanly"},
    {L"buffer-sizes", kFilterKinds, CheckBufferSizes,
     L"buffers of 1 to 65536 frames stream to the end in whole frames"},
    {L"output-finite", kFilterKinds, CheckOutputFinite,
     L"no NaN or Inf in the output for silence, full-scale noise and impulses"},
    {L"tail-bounded", kFilterKinds, CheckTailBounded,
     L"the output after the input's end stops within 30 s of audio"},
    {L"output-capacity", (1u << FK_BUFTOBUF) | (1u << FK_ASYNC), CheckOutputCapacity,
     L"frames written within the output capacity, and the end of stream delivered"},
    {L"state-roundtrip", kFilterKinds, CheckStateRoundTrip,
     L"a saved state loads into a new filter: same bytes saved, same output"},
    {L"state-invalid", kFilterKinds, CheckStateInvalid,
     L"empty, truncated and random state streams refused without harm"},
    {L"state-while-processing", kFilterKinds, CheckStateWhileProcessing,
     L"state saved and loaded from another thread while processing"},
    {L"transport-cycles", kFilterKinds, CheckTransportCycles,
     L"stop/pause/run/seek while streaming; processor calls only inside start/stop"},
    {L"async-after-stop", 1u << FK_ASYNC, CheckAsyncAfterStop,
     L"no output operation from the processor once its filter has stopped"},
    {L"parameters", kFilterKinds, CheckParameters,
     L"declared values taken and read back, outside ones refused or clamped, set while "
     L"streaming, kept by the state"},
    {L"pages-while-processing", kFilterKinds, CheckPagesWhileProcessing,
     L"the filter's pages created, activated and released while it streams"},
    {L"page-lifecycle", kPageKinds, CheckPageLifecycle,
     L"the page's SetObjects, Activate, Show, Deactivate and release answer as documented"},
};
// Taken from the array itself, so a new row needs no count edited by hand.
const int g_cChecks = sizeof(g_Checks) / sizeof(g_Checks[0]);

// Compares whole names with case, so "Parameters" does not find "parameters". Returns null when no
// row matches, which the caller must test; pName must not be null, since wcscmp reads it.
const SCheckInfo* FindCheck(const wchar_t* pName)
{
    for (int i = 0; i < g_cChecks; ++i)
    {
        if (std::wcscmp(g_Checks[i].m_pName, pName) == 0) return &g_Checks[i];
    }
    return nullptr;
}
