// What a processor's recorded calls say about its processing runs.
#pragma once

#include <string>
#include <vector>

#include "ProcessorDouble.h"

struct ProcessingStory
{
    size_t m_cStarts = 0;
    size_t m_cStops = 0;
    size_t m_cProcessed = 0;            // ProcessInPlace(At), ProcessBuffers, ProcessSample
    bool m_bRunning = false;            // a start not yet matched by a stop
    std::vector<std::string> m_Faults;  // a start while running, a stop or a processing
                                        // call while not running, with the call's index
};

ProcessingStory TellStory(const std::vector<ProcessorCall>& calls);
