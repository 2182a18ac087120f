// The registration error box.
#include "ErrorBox.h"

#include <windows.h>

void ShowDirectShowMissing()
{
    MessageBoxW(nullptr, L"DirectShow not installed", L"Plug-In Error", MB_OK);
}
