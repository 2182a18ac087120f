// Output pin of the WAV reader: types, allocator, streaming thread and the file reads.
#include "WavReaderPin.h"

#include <evcode.h>
#include <process.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "SampleConvert.h"
#include "memallocator.h"

namespace
{

// Offers a loaded file's audio to a downstream pin and pushes it there from a thread. Connecting
// fixes m_eDelivered, from which the buffers are sized. Active prepares a read buffer if samples
// need converting, goes back to the segment start and starts the thread; Stream then repeats
// position, free sample, FillSample and Deliver until the stop frame. Inactive raises the stop
// flag before it waits for the thread. m_csPosition guards the frame positions, while the file and
// format are read without a lock because they stay fixed during streaming.
const int kMaxTypes = 4;

}  // namespace

CWavReaderPin::CWavReaderPin(CWavReaderFilter* pReader, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"WAV reader output", pReader, pLock, phr, L"Out"),
      m_pReader(pReader),
      m_eDelivered(SampleNone),
      m_pReadBuffer(nullptr),
      m_cbReadBuffer(0),
      m_hThread(nullptr),
      m_lStopRequested(0),
      m_llSegmentStart(0),
      m_llNextFrame(0),
      m_llStopFrame(0)
{
}

CWavReaderPin::~CWavReaderPin()
{
    if (m_hThread)
    {
        // Released while active: end the thread as Inactive would.
        InterlockedExchange(&m_lStopRequested, 1);
        // Wakes the thread if it is blocked waiting for a free sample; the flag alone would not
        // reach it there.
        if (m_pAllocator) m_pAllocator->Decommit();
        if (FAILED(JoinThread()))
        {
            // The thread would run on in freed memory; end the program loudly instead.
            std::fputs("WAV reader: streaming thread did not end\n", stderr);
            std::abort();
        }
    }
    // Only after the join, as the thread reads the file into this buffer.
    delete[] m_pReadBuffer;
}

HRESULT STDMETHODCALLTYPE CWavReaderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Makes the whole file the segment, from frame 0 to the frame count of the new layout, and so
// drops positions left from an earlier file.
void CWavReaderPin::OnLoad()
{
    CAutoLock lock(&m_csPosition);
    m_llSegmentStart = 0;
    m_llNextFrame = 0;
    m_llStopFrame = m_pReader->m_Layout.Frames();
}

// Position 0 is the file's encoding, and position n is entry n - 1 of the adapted list, so
// position 3 reads aTypes[2]. Past the end it gives SampleNone. The position must not be negative.
// It takes no lock, because CheckMediaType relies on that.
ESampleType CWavReaderPin::TypeAt(int iPosition) const
{
    const ESampleType eFile = m_pReader->m_Layout.m_Format.m_eType;
    if (iPosition == 0) return eFile;
    ESampleType aTypes[kMaxTypes] = {};
    const int cTypes = AdaptedSampleTypes(eFile, aTypes, kMaxTypes);
    return iPosition - 1 < cTypes ? aTypes[iPosition - 1] : SampleNone;
}

HRESULT CWavReaderPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (iPosition < 0) return E_INVALIDARG;
    CAutoLock lock(m_pLock);
    // This is a success code, so a caller that walks the list must compare with S_OK and not just
    // test FAILED.
    if (!m_pReader->m_pFileName) return VFW_S_NO_MORE_ITEMS;
    const ESampleType eType = TypeAt(iPosition);
    if (eType == SampleNone) return VFW_S_NO_MORE_ITEMS;

    const SAudioFormat& file = m_pReader->m_Layout.m_Format;
    SAudioFormat format = file;
    // The file's own entry keeps its valid bits and its plain or extensible form. The others are
    // built afresh from channels, rate and mask, with 0 passed for the valid bits.
    if (iPosition > 0)
    {
        format =
            FileFormatFor(eType, file.m_nChannels, file.m_nSamplesPerSec, file.m_dwChannelMask, 0);
    }
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONG cbFormat = 0;
    const HRESULT hr = BuildAudioFormat(format, &wfx, &cbFormat);
    if (FAILED(hr)) return hr;

    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(IsFloatSample(eType) ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(format.BlockAlign());
    if (!pmt->SetFormat(reinterpret_cast<const BYTE*>(&wfx), cbFormat)) return E_OUTOFMEMORY;
    return S_OK;
}

// Takes no lock: a downstream pin may ask (QueryAccept) on the streaming thread, which
// Stop joins under the filter lock. The file's layout changes only while unconnected.
HRESULT CWavReaderPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt) return E_POINTER;
    if (!m_pReader->m_pFileName) return VFW_E_TYPE_NOT_ACCEPTED;
    if (pmt->majortype != MEDIATYPE_Audio || pmt->formattype != FORMAT_WaveFormatEx)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (!pmt->pbFormat) return VFW_E_TYPE_NOT_ACCEPTED;
    SAudioFormat offered;
    if (FAILED(ReadAudioFormat(reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat), pmt->cbFormat,
                               &offered)))
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    const GUID& subtype =
        IsFloatSample(offered.m_eType) ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    // A null subtype counts as unspecified; the format block has already named the encoding.
    if (pmt->subtype != subtype && pmt->subtype != GUID_NULL) return VFW_E_TYPE_NOT_ACCEPTED;
    const SAudioFormat& file = m_pReader->m_Layout.m_Format;
    // Only the encoding can be converted here; there is no resampling or channel mixing, so both
    // values must match the file's.
    if (offered.m_nChannels != file.m_nChannels ||
        offered.m_nSamplesPerSec != file.m_nSamplesPerSec)
    {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The bound is inclusive: position 0 for the file plus up to kMaxTypes adapted encodings.
    for (int i = 0; i <= kMaxTypes; ++i)
    {
        if (TypeAt(i) == offered.m_eType) return S_OK;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWavReaderPin::SetMediaType(const CMediaType* pmt)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    SAudioFormat format;
    // Reads the type back from m_mt and keeps its encoding, so the buffer sizing and the thread
    // need not parse the format again.
    if (SUCCEEDED(ReadAudioFormat(reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format()),
                                  m_mt.FormatLength(), &format)))
    {
        m_eDelivered = format.m_eType;
    }
    return hr;
}

// Our allocator first: a peer that takes it gets buffers without a kernel object per
// sample. Otherwise the peer's or the platform's, as the base negotiates.
HRESULT CWavReaderPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc) return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    // A peer need not state requirements. Clearing the struct also drops anything a failed call
    // left in it.
    if (FAILED(pPin->GetAllocatorRequirements(&request))) request = ALLOCATOR_PROPERTIES();
    if (request.cbAlign == 0) request.cbAlign = 1;

    IMemAllocator* pOwn = nullptr;
    if (SUCCEEDED(CMemAllocator::Create(&pOwn)))
    {
        HRESULT hr = DecideBufferSize(pOwn, &request);
        // FALSE tells the peer that the samples are not read-only, so it may change them in place.
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(pOwn, FALSE);
        if (SUCCEEDED(hr))
        {
            *ppAlloc = pOwn;
            // The reference from Create passes to the caller with the pointer; on the refusal path
            // it is released instead.
            return S_OK;
        }
        pOwn->Release();
    }
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CWavReaderPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAlloc || !pRequest) return E_POINTER;
    const WORD nBlockAlign =
        static_cast<WORD>(SampleBytes(m_eDelivered) * m_pReader->m_Layout.m_Format.m_nChannels);
    if (nBlockAlign == 0) return VFW_E_NO_TYPES;
    // The frame count is kept within the byte limit for wide multichannel formats.
    const LONG cFrames = std::min<LONG>(m_pReader->m_cFramesPerBuffer,
                                        CWavReaderFilter::kMaxBufferBytes / nBlockAlign);
    ALLOCATOR_PROPERTIES want = {};
    want.cBuffers = std::max(kBuffers, pRequest->cBuffers);
    // The product stays within kMaxBufferBytes and so fits a LONG. With 128-byte frames, 1048576
    // requested frames are cut to 67108864 / 128 = 524288. A larger size asked for by the peer
    // still wins.
    want.cbBuffer = std::max(cFrames * static_cast<LONG>(nBlockAlign), pRequest->cbBuffer);
    want.cbAlign = std::max(1L, pRequest->cbAlign);
    want.cbPrefix = std::max(0L, pRequest->cbPrefix);

    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    // A smaller buffer than requested will do as long as it holds one frame, because Stream fits
    // each read to the sample's real size. The buffer count must be met in full.
    if (actual.cBuffers < want.cBuffers || actual.cbBuffer < nBlockAlign) return E_FAIL;
    return S_OK;
}

HRESULT CWavReaderPin::Active()
{
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    if (m_pReader->m_hFile == INVALID_HANDLE_VALUE) return E_UNEXPECTED;

    // The read buffer holds what fills one sample.
    delete[] m_pReadBuffer;
    m_pReadBuffer = nullptr;
    m_cbReadBuffer = 0;
    const ESampleType eFile = m_pReader->m_Layout.m_Format.m_eType;
    // Without conversion the pointer stays null, which tells Stream and FillSample to read
    // straight into the sample.
    if (m_eDelivered != eFile)
    {
        ALLOCATOR_PROPERTIES props = {};
        hr = m_pAllocator ? m_pAllocator->GetProperties(&props) : E_UNEXPECTED;
        if (FAILED(hr)) return hr;
        const LONG nOutAlign = m_pReader->m_Layout.m_Format.m_nChannels * SampleBytes(m_eDelivered);
        // Sized by what one output sample can hold. For 24-bit stereo delivered as 32-bit float, a
        // 524288-byte buffer holds 524288 / 8 = 65536 frames, which take 65536 * 6 = 393216 bytes
        // in the file's encoding.
        const LONGLONG cFrames =
            std::min<LONGLONG>(props.cbBuffer / nOutAlign, m_pReader->m_cFramesPerBuffer);
        m_cbReadBuffer = static_cast<DWORD>(cFrames * m_pReader->m_Layout.m_Format.BlockAlign());
        m_pReadBuffer = new (std::nothrow) BYTE[m_cbReadBuffer];
        if (!m_pReadBuffer) return E_OUTOFMEMORY;
    }
    {
        CAutoLock lock(&m_csPosition);
        // Each activation begins at the segment start, not where the last run stopped. It has to
        // be set before the thread starts, since the thread reads it at once.
        m_llNextFrame = m_llSegmentStart;
    }
    return StartThread();
}

HRESULT CWavReaderPin::Inactive()
{
    // The flag goes up first, so that a thread released from a wait by the base's Inactive sees
    // it. The join runs even if the base fails, and a failed join is the result that gets
    // reported.
    InterlockedExchange(&m_lStopRequested, 1);
    const HRESULT hr = CBaseOutputPin::Inactive();
    const HRESULT hrJoin = JoinThread();
    return FAILED(hrJoin) ? hrJoin : hr;
}

HRESULT CWavReaderPin::StartThread()
{
    // A handle is still here if an earlier join timed out. That thread must be gone before the
    // flag is cleared below, or it would miss its stop request and stream alongside the new one.
    if (m_hThread)
    {
        const HRESULT hr = JoinThread();
        if (FAILED(hr)) return hr;
    }
    InterlockedExchange(&m_lStopRequested, 0);
    const uintptr_t h = _beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr);
    // _beginthreadex reports failure as 0. On success the handle belongs to the pin, and
    // JoinThread closes it.
    if (h == 0) return E_OUTOFMEMORY;
    m_hThread = reinterpret_cast<HANDLE>(h);
    return S_OK;
}

HRESULT CWavReaderPin::JoinThread()
{
    if (!m_hThread) return S_OK;
    // On a timeout the handle is kept, so a later call can wait again. Never call this on the
    // streaming thread, which would be waiting for itself.
    if (WaitForSingleObject(m_hThread, kJoinTimeoutMs) != WAIT_OBJECT_0) return VFW_E_TIMEOUT;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return S_OK;
}

unsigned __stdcall CWavReaderPin::ThreadProc(void* pv)
{
    CWavReaderPin* pPin = static_cast<CWavReaderPin*>(pv);
    // Downstream code runs on this thread during Deliver and may need COM. S_FALSE also counts as
    // success and needs its CoUninitialize; a failed call must not be paired with one.
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    pPin->Stream();
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return 0;
}

HRESULT CWavReaderPin::Stream()
{
    const LONG cFramesPerBuffer = m_pReader->m_cFramesPerBuffer;
    const LONG nOutAlign = m_pReader->m_Layout.m_Format.m_nChannels * SampleBytes(m_eDelivered);
    bool bFirst = true;
    for (;;)
    {
        // Exchanging 0 for 0 changes nothing and serves as an atomic read of the flag.
        if (InterlockedCompareExchange(&m_lStopRequested, 0, 0) != 0) return S_FALSE;
        LONGLONG llFrame = 0;
        LONGLONG llLeft = 0;
        {
            // Both values are taken under one lock so that they belong together. The lock is
            // dropped before the calls below, which may block.
            CAutoLock lock(&m_csPosition);
            llFrame = m_llNextFrame;
            llLeft = m_llStopFrame - m_llNextFrame;
        }
        // Also the path for a file without frames: the stream ends with no sample delivered.
        if (llLeft <= 0) return DeliverEndOfStream();

        IMediaSample* pSample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
        // Decommitting the allocator makes this call fail, which is how a stop normally ends a
        // waiting thread, so no error event is sent.
        if (FAILED(hr)) return hr;
        if (!pSample) return E_POINTER;
        LONG cFit = pSample->GetSize() / nOutAlign;
        if (m_pReadBuffer)
        {
            cFit = std::min<LONG>(cFit, m_cbReadBuffer / m_pReader->m_Layout.m_Format.BlockAlign());
        }
        // The smallest of what is left, the configured count and what fits. With 100000 frames and
        // 65536 per buffer, the passes deliver 65536 and then 34464, and the third finds nothing
        // left.
        const LONG cWant = static_cast<LONG>(
            std::min<LONGLONG>(std::min<LONGLONG>(llLeft, cFramesPerBuffer), cFit));
        LONG cFrames = 0;
        // cWant is 0 when the sample cannot hold even one frame. Treating that as an error keeps
        // it from being taken for the end of the file.
        hr = cWant > 0 ? FillSample(pSample, llFrame, cWant, bFirst, &cFrames)
                       : VFW_E_BUFFER_OVERFLOW;
        if (SUCCEEDED(hr) && cFrames == 0)
        {
            // The file ended early (it shrank since it was parsed): end the stream here.
            pSample->Release();
            {
                CAutoLock lock(&m_csPosition);
                // With the stop frame moved back to the current one, the next pass finds nothing
                // left and delivers the end of stream.
                m_llStopFrame = llFrame;
            }
            continue;
        }
        if (FAILED(hr))
        {
            pSample->Release();
            // The event tells the application why the stream broke off; the end of stream after it
            // lets downstream filters finish.
            m_pReader->NotifyEvent(EC_ERRORABORT, hr, 0);
            DeliverEndOfStream();
            return hr;
        }
        hr = Deliver(pSample);
        pSample->Release();
        // S_FALSE counts too: it is how a downstream pin asks for no more data. The thread then
        // ends without delivering an end of stream.
        if (hr != S_OK) return hr;

        bFirst = false;
        CAutoLock lock(&m_csPosition);
        m_llNextFrame = llFrame + cFrames;
    }
}

// Reads up to cFrames frames at llFrame, converts them if needed and stamps the sample. S_OK with
// *pcFrames at 0 means that the file had no whole frame there. The sample stays the caller's to
// release, on failure too.
HRESULT CWavReaderPin::FillSample(IMediaSample* pSample, LONGLONG llFrame, LONG cFrames,
                                  bool bFirst, LONG* pcFrames)
{
    *pcFrames = 0;
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr)) return hr;

    const SWavLayout& layout = m_pReader->m_Layout;
    const WORD nFileAlign = layout.m_Format.BlockAlign();
    BYTE* pTarget = m_pReadBuffer ? m_pReadBuffer : pData;
    DWORD cbRead = 0;
    // Widened to 64 bits before multiplying, so that large files do not overflow. With data at
    // offset 44 and 4-byte frames, frame 65536 is at 44 + 262144 = 262188.
    hr = ReadFileAt(m_pReader->m_hFile, layout.m_llDataOffset + ULONGLONG(llFrame) * nFileAlign,
                    pTarget, static_cast<DWORD>(cFrames) * nFileAlign, &cbRead);
    if (FAILED(hr)) return hr;
    // A short read is cut to whole frames, and a partial last frame is dropped.
    cFrames = static_cast<LONG>(cbRead / nFileAlign);
    if (cFrames == 0) return S_OK;

    const size_t cSamples = size_t(cFrames) * layout.m_Format.m_nChannels;
    if (m_pReadBuffer && !ConvertSamples(layout.m_Format.m_eType, m_pReadBuffer, m_eDelivered,
                                         pData, cSamples, nullptr))
    {
        return E_UNEXPECTED;
    }
    // The length is in delivered bytes, not file bytes: 65536 stereo frames are 131072 samples, or
    // 524288 bytes as 32-bit float.
    hr = pSample->SetActualDataLength(static_cast<LONG>(cSamples * SampleBytes(m_eDelivered)));
    if (FAILED(hr)) return hr;

    LONGLONG llBase = 0;
    {
        CAutoLock lock(&m_csPosition);
        llBase = m_llSegmentStart;
    }
    // Stream times count from the segment start, so its first frame has time 0, while the media
    // times below are frame numbers in the file. Both ends are computed from frame positions
    // instead of adding up durations, so rounding does not build up and each stop equals the next
    // start.
    REFERENCE_TIME tStart = FrameToTime(llFrame - llBase);
    REFERENCE_TIME tStop = FrameToTime(llFrame + cFrames - llBase);
    hr = pSample->SetTime(&tStart, &tStop);
    if (FAILED(hr)) return hr;
    LONGLONG llMediaStart = llFrame;
    LONGLONG llMediaStop = llFrame + cFrames;
    hr = pSample->SetMediaTime(&llMediaStart, &llMediaStop);
    if (FAILED(hr)) return hr;
    // Recycled samples may keep old flags, so every flag is set.
    pSample->SetSyncPoint(TRUE);
    pSample->SetPreroll(FALSE);
    // Only the first sample after the thread starts is marked, since what follows continues it
    // without a gap.
    pSample->SetDiscontinuity(bFirst ? TRUE : FALSE);
    // Null means that the format has not changed since the connection; a recycled sample could
    // otherwise still carry a type.
    pSample->SetMediaType(nullptr);
    *pcFrames = cFrames;
    return S_OK;
}
