// The recording test sink's pin is the shared one.
#pragma once

#include "ProbeSink.h"
#include "TestSinkPin.h"

using CProbeSinkPin = CTestSinkPin;
