// Calls under a watchdog: a call that does not return in time is a hang of the code under
// test, so the failure is printed and the process ends instead of hanging the suite.
#pragma once

#include <windows.h>

#include <functional>

// The time a graph call gets before it counts as hung.
const DWORD kWatchdogMs = 20000;

// Runs call on a thread of its own and returns its result, or the failure to start that
// thread. A call still running after dwMs has hung: the process ends at once with a
// message, because nothing can be cleaned up while it runs.
HRESULT CallWithin(DWORD dwMs, const char* pWhat, std::function<HRESULT()> call);

// The same for a call without a result, given kWatchdogMs; a thread that cannot be
// started ends the process too.
void CallWithin(const char* pWhat, std::function<void()> fn);
