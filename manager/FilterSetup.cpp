// The library's filter setup record: merit "do not use", an audio input pin "Input" and
// an audio output pin "Output".
#include "FilterSetup.h"

#include <uuids.h>

namespace
{
WCHAR g_wszInputPin[] = L"Input";
WCHAR g_wszOutputPin[] = L"Output";

const AMOVIESETUP_MEDIATYPE g_AudioType = {&MEDIATYPE_Audio, &GUID_NULL};

const AMOVIESETUP_PIN g_SetupPins[] = {
    {g_wszInputPin, FALSE, FALSE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &g_AudioType},
    {g_wszOutputPin, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, &g_AudioType},
};
}  // namespace

AMOVIESETUP_FILTER g_FilterSetup = {nullptr, nullptr, MERIT_DO_NOT_USE, 2, g_SetupPins};
