// What the transform layer called on a test filter, and the answers the test chose for
// the streaming hooks. Written on the streaming, flushing and application threads; read
// from any thread.
#pragma once

#include <windows.h>

#include <atomic>

struct StreamingCounters
{
    std::atomic<HRESULT> m_hrStartStreaming{S_OK};
    std::atomic<HRESULT> m_hrStopStreaming{S_OK};
    std::atomic<HRESULT> m_hrAlterQuality{S_FALSE};  // S_FALSE: pass the message upstream

    std::atomic<LONG> m_cStartStreaming{0};
    std::atomic<LONG> m_cStopStreaming{0};
    std::atomic<LONG> m_cTransform{0};
    std::atomic<LONG> m_cCopies{0};  // in-place Transform given a copy, not the received sample
    std::atomic<LONG> m_cEndOfStream{0};
    std::atomic<LONG> m_cBeginFlush{0};
    std::atomic<LONG> m_cEndFlush{0};
    std::atomic<LONG> m_cNewSegment{0};
    std::atomic<LONG> m_cAlterQuality{0};
};
