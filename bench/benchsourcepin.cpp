// Benchmark source pin and its streaming thread.
#include "benchsourcepin.h"

#include <cstring>

#include "benchformat.h"

// Sends a set number of buffers downstream and times that loop. Run resets the counters and starts
// a thread, which fetches, stamps and delivers samples in Push and then signals the end of the
// stream. The thread writes the counters without a lock, so they may be read only after Inactive
// has joined it.
CBenchSourcePin::CBenchSourcePin(CBaseFilter* pFilter, CCritSec* pLock, LONG cFramesPerBuffer,
                                 HRESULT* phr)
    : CBaseOutputPin(L"Bench source pin", pFilter, pLock, phr, L"Out"),
      m_cFrames(cFramesPerBuffer),
      m_cPush(0),
      m_bReuse(FALSE),
      m_hThread(nullptr),
      m_cDelivered(0),
      m_cFetched(0),
      m_llTicks(0),
      m_hrLast(S_OK)
{
}

CBenchSourcePin::~CBenchSourcePin()
{
    if (m_hThread != nullptr)
    {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
}

HRESULT CBenchSourcePin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr) return E_POINTER;
    CMediaType mt;
    HRESULT hr = BuildBenchType(&mt);
    if (FAILED(hr)) return hr;
    return *pmt == mt ? S_OK : S_FALSE;
}

HRESULT CBenchSourcePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return BuildBenchType(pmt);
}

HRESULT CBenchSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (pAlloc == nullptr || pRequest == nullptr) return E_POINTER;
    const LONG cbBuffer = m_cFrames * g_cbBenchFrame;
    ALLOCATOR_PROPERTIES want = *pRequest;
    // Raises the request to at least four buffers and 16-byte alignment; larger wishes from
    // downstream are kept.
    want.cBuffers = want.cBuffers > 4 ? want.cBuffers : 4;
    want.cbBuffer = want.cbBuffer > cbBuffer ? want.cbBuffer : cbBuffer;
    want.cbAlign = want.cbAlign > 16 ? want.cbAlign : 16;
    ALLOCATOR_PROPERTIES got = {};
    HRESULT hr = pAlloc->SetProperties(&want, &got);
    if (FAILED(hr)) return hr;
    // An allocator may grant something other than what was asked, so the actual values decide. A
    // single buffer is enough to run.
    return got.cbBuffer >= cbBuffer && got.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT CBenchSourcePin::Run(REFERENCE_TIME tStart)
{
    HRESULT hr = CBaseOutputPin::Run(tStart);
    // A thread that has not been joined yet is not started a second time.
    if (FAILED(hr) || m_cPush <= 0 || m_hThread != nullptr) return hr;
    // Reset before the thread exists, because from then on it writes these fields.
    m_cDelivered = 0;
    m_cFetched = 0;
    m_llTicks = 0;
    m_hrLast = S_OK;
    m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hThread != nullptr ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

HRESULT CBenchSourcePin::Inactive()
{
    // The base class decommits the allocator, which wakes a thread waiting for a buffer. Joining
    // first could wait forever.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (m_hThread != nullptr)
    {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    return hr;
}

void CBenchSourcePin::FillOnce(IMediaSample* pSample, LONG cbBuffer, BYTE** apFilled, int* pcFilled)
{
    BYTE* p = nullptr;
    if (FAILED(pSample->GetPointer(&p)) || pSample->GetSize() < cbBuffer) return;
    for (int i = 0; i < *pcFilled; ++i)
        if (apFilled[i] == p) return;
    // Samples of 257: no gain of the benchmarks saturates them.
    std::memset(p, 1, static_cast<size_t>(cbBuffer));
    // Once the table is full, further buffers are not remembered and are written again at each
    // fetch.
    if (*pcFilled < kMaxFilled) apFilled[(*pcFilled)++] = p;
}

DWORD WINAPI CBenchSourcePin::ThreadProc(void* pv)
{
    static_cast<CBenchSourcePin*>(pv)->Push();
    return 0;
}

void CBenchSourcePin::Push()
{
    const LONG cbBuffer = m_cFrames * g_cbBenchFrame;
    BYTE* apFilled[kMaxFilled] = {};
    int cFilled = 0;
    IMediaSample* pKept = nullptr;
    LARGE_INTEGER liStart, liEnd;
    QueryPerformanceCounter(&liStart);
    for (LONG i = 0; i < m_cPush; ++i)
    {
        IMediaSample* pSample = pKept;
        pKept = nullptr;
        if (pSample == nullptr)
        {
            const HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
            if (FAILED(hr))
            {
                m_hrLast = hr;
                break;
            }
            ++m_cFetched;
            FillOnce(pSample, cbBuffer, apFilled, &cFilled);
        }
        pSample->SetActualDataLength(cbBuffer);
        // Times are computed from the index and not added up, so rounding errors do not accumulate
        // and one buffer's stop equals the next one's start. The cast comes first to keep the
        // product in 64 bits.
        REFERENCE_TIME tStart = static_cast<LONGLONG>(i) * m_cFrames * 10000000 / g_nBenchRate;
        REFERENCE_TIME tStop = static_cast<LONGLONG>(i + 1) * m_cFrames * 10000000 / g_nBenchRate;
        pSample->SetTime(&tStart, &tStop);
        const HRESULT hr = Deliver(pSample);
        if (hr == S_OK && m_bReuse)
        {
            // Release returns the remaining count, so this pair reads it without changing it; 1
            // means that only this loop still holds the sample.
            pSample->AddRef();
            if (pSample->Release() == 1) pKept = pSample;
        }
        if (pKept == nullptr) pSample->Release();
        // S_FALSE ends the loop too: downstream wants no more data.
        if (hr != S_OK)
        {
            m_hrLast = hr;
            break;
        }
        ++m_cDelivered;
    }
    QueryPerformanceCounter(&liEnd);
    m_llTicks = liEnd.QuadPart - liStart.QuadPart;
    // The last kept sample goes back to the allocator after the clock has stopped.
    if (pKept != nullptr) pKept->Release();
    // Sent after an early break as well, so that downstream learns that no more data will come.
    DeliverEndOfStream();
}
