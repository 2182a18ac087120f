// The hand-pushed test source is the shared one.
#pragma once

#include "TestSource.h"

using CManualSource = CTestSource;
