// A call under a watchdog: a call that does not return in time is a hang of the code
// under test, so the failure is printed and the process ends instead of hanging.
#pragma once

#include <windows.h>

#include <functional>

const DWORD kWatchdogMs = 20000;

void CallWithin(const char* pWhat, std::function<void()> fn);
