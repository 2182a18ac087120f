// The watchdog the reliability suites call the graph under (kWatchdogMs, CallWithin).
#pragma once

#include "WatchedCall.h"
