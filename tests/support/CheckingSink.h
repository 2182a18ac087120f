// The recording sink's configuration most graph tests use.
#pragma once

#include "RecordingSink.h"

// A sink that keeps the data and checks sizes and times.
inline CRecordingSink::Config CheckingSink()
{
    CRecordingSink::Config config;
    config.m_bRecordData = true;
    config.m_bCheckSizes = true;
    config.m_bCheckTimes = true;
    return config;
}
