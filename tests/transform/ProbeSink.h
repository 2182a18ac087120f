// The recording test sink is the shared one.
#pragma once

#include "TestSink.h"

using CProbeSink = CTestSink;
