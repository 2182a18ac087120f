// The direct contenders' buffers.
#include "directbuffers.h"

#include <cstring>

#include "benchformat.h"
#include "cheapallocator.h"

namespace
{

// Creates one allocator and commits kMaxBuffers buffers of cb bytes. If a later step fails, the
// allocator stays in *ppAllocator, where the destructor of CDirectBuffers finds it.
HRESULT CommitCheap(LONG cb, CCheapAllocator** ppAllocator)
{
    HRESULT hr = CCheapAllocator::Create(ppAllocator);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = {CCheapAllocator::kMaxBuffers, cb, 16, 0};
    ALLOCATOR_PROPERTIES actual = {};
    hr = (*ppAllocator)->SetProperties(&request, &actual);
    return SUCCEEDED(hr) ? (*ppAllocator)->Commit() : hr;
}

}  // namespace

CDirectBuffers::~CDirectBuffers()
{
    // The samples go back before Decommit, while the allocator they came from still has its
    // reference. After a partly failed Init the list holds just the samples obtained.
    for (IMediaSample* pSample : m_apInputs) pSample->Release();
    for (CCheapAllocator* pAllocator : {m_pInputs, m_pOutputs})
    {
        if (pAllocator == nullptr) continue;
        pAllocator->Decommit();
        pAllocator->Release();
    }
}

HRESULT CDirectBuffers::Init(LONG cFrames)
{
    // One Init per object, even after a failure: m_pInputs may already be set.
    if (m_pInputs != nullptr || cFrames <= 0) return E_UNEXPECTED;
    const LONG cb = cFrames * g_cbBenchFrame;
    HRESULT hr = CommitCheap(cb, &m_pInputs);
    if (SUCCEEDED(hr)) hr = CommitCheap(cb, &m_pOutputs);
    for (LONG i = 0; SUCCEEDED(hr) && i < CCheapAllocator::kMaxBuffers; ++i)
    {
        IMediaSample* pSample = nullptr;
        hr = m_pInputs->GetBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr)) break;
        m_apInputs.push_back(pSample);
        BYTE* p = nullptr;
        hr = pSample->GetPointer(&p);
        if (SUCCEEDED(hr)) hr = pSample->SetActualDataLength(cb);
        // Bytes of 1 make each 16-bit sample 0x0101, or 257, so the input is not silence.
        if (SUCCEEDED(hr)) std::memset(p, 1, static_cast<size_t>(cb));
        // Pushed even if a step above failed, which keeps m_apData as long as m_apInputs.
        m_apData.push_back(p);
    }
    return hr;
}

BYTE* CDirectBuffers::Output(LONG i) const
{
    return m_pOutputs->Buffer(i);
}
