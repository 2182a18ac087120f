// The one message registration shows a user.
#pragma once

// Shows "DirectShow not installed", caption "Plug-In Error", with no owner window and
// an OK button, and returns when the user closes it. [application thread]
void ShowDirectShowMissing();
