// ProcessingStory: one walk over the calls, in the order they were recorded.
#include "ProcessingStory.h"

namespace
{
// Replays a recorded list of processor calls through a two-state machine, stopped or running, and
// collects counts and faults. TellStory walks the calls once, and Fault turns each breach into
// text carrying the call's position in the whole list.
std::string Fault(const char* pWhat, size_t nCall)
{
    return std::string(pWhat) + " at call " + std::to_string(nCall);
}
}  // namespace

ProcessingStory TellStory(const std::vector<ProcessorCall>& calls)
{
    ProcessingStory story;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        switch (calls[i].m_nSlot)
        {
            case SlotStartProcessing:
                ++story.m_cStarts;
                // The fault is noted but the state still moves on, so one slip gives one fault:
                // start, start, stop yields a single fault at call 1, two starts, one stop and a
                // story that is not running.
                if (story.m_bRunning)
                    story.m_Faults.push_back(Fault("StartProcessing while processing", i));
                story.m_bRunning = true;
                break;
            case SlotStopProcessing:
                ++story.m_cStops;
                if (!story.m_bRunning)
                    story.m_Faults.push_back(Fault("StopProcessing while stopped", i));
                story.m_bRunning = false;
                break;
            case SlotProcessInPlace:
            case SlotProcessInPlaceAt:
            case SlotRenderTail:
            case SlotProcessBuffers:
            case SlotProcessSample:
            case SlotNotifyEndOfStream:
                // The tail and end-of-stream calls need a running processor too, but carry no
                // input to count.
                if (calls[i].m_nSlot != SlotRenderTail && calls[i].m_nSlot != SlotNotifyEndOfStream)
                    ++story.m_cProcessed;
                if (!story.m_bRunning)
                    story.m_Faults.push_back(Fault("processing call while stopped", i));
                break;
            default:
                break;
        }
    }
    return story;
}
