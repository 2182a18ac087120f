// The hand-pushed test source's pin is the shared one.
#pragma once

#include "ManualSource.h"
#include "TestSourcePin.h"

using CManualSourcePin = CTestSourcePin;
