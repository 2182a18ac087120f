// Buffers for the direct contenders of the picture: four input samples held from one
// cheap allocator and the four buffers of another, as many as the graphs' source cycles
// through.
#pragma once

#include <vector>

#include "streams.h"

class CCheapAllocator;

class CDirectBuffers
{
public:
    CDirectBuffers() = default;
    ~CDirectBuffers();

    CDirectBuffers(const CDirectBuffers&) = delete;
    CDirectBuffers& operator=(const CDirectBuffers&) = delete;

    // Commits both allocators with cFrames-frame buffers and takes every input sample,
    // its actual data length cFrames frames and its data set to a constant.
    HRESULT Init(LONG cFrames);

    LONG Count() const { return static_cast<LONG>(m_apInputs.size()); }
    // Valid for 0 <= i < Count() after Init succeeded; borrowed.
    IMediaSample* InputSample(LONG i) const { return m_apInputs[static_cast<size_t>(i)]; }
    BYTE* Input(LONG i) const { return m_apData[static_cast<size_t>(i)]; }
    BYTE* Output(LONG i) const;

private:
    CCheapAllocator* m_pInputs = nullptr;   // counted
    CCheapAllocator* m_pOutputs = nullptr;  // counted
    std::vector<IMediaSample*> m_apInputs;  // counted
    std::vector<BYTE*> m_apData;
};
