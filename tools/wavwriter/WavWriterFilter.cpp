// WAV writer renderer: file name, seeking pass-through, state changes, and the file's
// header, data and sizes.
#include "WavWriterFilter.h"

#include <evcode.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "WavHeader.h"
#include "WavWriterPin.h"
#include "mediatype.h"
#include "seekingpassthru.h"

// {26E71E20-0E40-40DB-9967-2CADA962780A}
const CLSID CLSID_DspWavWriter = {
    0x26e71e20, 0x0e40, 0x40db, {0x99, 0x67, 0x2c, 0xad, 0xa9, 0x62, 0x78, 0x0a}};

namespace
{

// Data is gathered into blocks of this size before it is written; a sample at least
// this long goes to the file directly once the block before it is written.
const DWORD kcbWriteBlock = 1u << 20;

// The E_FAIL fallback covers a last error of 0, which HRESULT_FROM_WIN32 turns into S_OK; without
// it a failed call would be reported as a success.
HRESULT LastError()
{
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    return FAILED(hr) ? hr : E_FAIL;
}

// Every write names its absolute offset, so patching the header does not disturb where the next
// data goes. Moving the file pointer and writing are two steps, so callers must keep other file
// operations out, which m_csReceive does. A short write counts as a failure.
HRESULT WriteAt(HANDLE hFile, LONGLONG llOffset, const void* pData, DWORD cbData)
{
    LARGE_INTEGER pos = {};
    pos.QuadPart = llOffset;
    DWORD cbDone = 0;
    if (!SetFilePointerEx(hFile, pos, nullptr, FILE_BEGIN)) return LastError();
    if (!WriteFile(hFile, pData, cbData, &cbDone, nullptr)) return LastError();
    return cbDone == cbData ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CWavWriterFilter::Create(LPUNKNOWN pUnkOuter, CWavWriterFilter** ppWriter)
{
    return CreateCountedObject(pUnkOuter, ppWriter);
}

CWavWriterFilter::CWavWriterFilter(LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CBaseFilter(L"WAV writer", pUnkOuter, &m_csFilter, CLSID_DspWavWriter, phr),
      m_pPin(nullptr),
      m_pFileName(nullptr),
      m_pSeeking(nullptr),
      m_hFile(INVALID_HANDLE_VALUE),
      m_cbHeader(0),
      m_cbFactOffset(0),
      m_cbData(0),
      m_pBlock(nullptr),
      m_cbBlock(0),
      m_nBlockAlign(0),
      m_eReceived(SampleNone),
      m_eWritten(SampleNone),
      m_nReceivedAlign(0),
      m_nChannels(0),
      m_wWrittenValidBits(0),
      m_llFramesWritten(0),
      m_OutputFormat(),
      m_cbOutputFormat(0),
      m_bDither(true),
      m_bRunning(false),
      m_bEndOfStream(false),
      m_bCompletePending(false)
{
    // A failed base constructor leaves m_pPin null; the destructor copes with that, since deleting
    // null does nothing.
    if (FAILED(*phr)) return;
    m_pPin = new (std::nothrow) CWavWriterPin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
}

CWavWriterFilter::~CWavWriterFilter()
{
    // Comes first because closing writes out the gathered block, which is freed below.
    CloseFile();
    // The pass-through's interfaces count on our owner, so none is in use any more.
    CPosPassThru* pSeeking = m_pSeeking.exchange(nullptr);
    if (pSeeking) pSeeking->NonDelegatingRelease();
    delete m_pPin;
    delete[] m_pFileName;
    delete[] m_pBlock;
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetSeeking(ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Two first requests at once may both build one; the loser releases its own.
HRESULT CWavWriterFilter::GetSeeking(void** ppv)
{
    *ppv = nullptr;
    CPosPassThru* pSeeking = m_pSeeking.load();
    if (!pSeeking)
    {
        HRESULT hr = S_OK;
        CPosPassThru* pNew = new (std::nothrow)
            CPosPassThru(L"WAV writer seeking", GetOwner(), &hr, static_cast<IPin*>(m_pPin));
        if (!pNew) return E_OUTOFMEMORY;
        // No reference has been counted yet, so a failed object is deleted directly instead of
        // released.
        if (FAILED(hr))
        {
            delete pNew;
            return hr;
        }
        // Taken before publishing, so that another thread can never find the object without the
        // reference the member stands for. The destructor gives it back.
        pNew->NonDelegatingAddRef();
        // pSeeking is null here, so the exchange succeeds only for the first builder. The strong
        // form matters: a spurious failure would leave pSeeking null for the call below.
        if (m_pSeeking.compare_exchange_strong(pSeeking, pNew))
        {
            pSeeking = pNew;
        }
        else
        {
            pNew->NonDelegatingRelease();  // pSeeking now holds the winner
        }
    }
    return pSeeking->NonDelegatingQueryInterface(IID_IMediaSeeking, ppv);
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (!pszFileName) return E_POINTER;
    if (!*pszFileName) return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    const size_t cch = std::wcslen(pszFileName) + 1;
    WCHAR* pCopy = new (std::nothrow) WCHAR[cch];
    if (!pCopy) return E_OUTOFMEMORY;
    std::memcpy(pCopy, pszFileName, cch * sizeof(WCHAR));
    // The old name goes only after the copy has succeeded, so running out of memory keeps the
    // previous name.
    delete[] m_pFileName;
    m_pFileName = pCopy;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (!ppszFileName) return E_POINTER;
    *ppszFileName = nullptr;
    CAutoLock lock(&m_csFilter);
    // Cleared before the first failure return, so that the caller can free the type whatever the
    // result.
    if (pmt) *pmt = AM_MEDIA_TYPE{};
    if (!m_pFileName) return E_FAIL;

    const size_t cb = (std::wcslen(m_pFileName) + 1) * sizeof(WCHAR);
    WCHAR* pName = static_cast<WCHAR*>(CoTaskMemAlloc(cb));
    if (!pName) return E_OUTOFMEMORY;
    std::memcpy(pName, m_pFileName, cb);
    if (pmt && m_pPin->IsConnected())
    {
        const HRESULT hr = CopyMediaType(pmt, &m_pPin->ConnectionType());
        if (FAILED(hr))
        {
            CoTaskMemFree(pName);
            return hr;
        }
    }
    *ppszFileName = pName;
    return S_OK;
}

ULONG STDMETHODCALLTYPE CWavWriterFilter::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

int CWavWriterFilter::GetPinCount()
{
    return 1;
}

CBasePin* CWavWriterFilter::GetPin(int n)
{
    return n == 0 ? m_pPin : nullptr;
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    {
        // Cleared before the base class stops, so that an end of stream arriving meanwhile is only
        // marked pending and does not send EC_COMPLETE.
        CAutoLock state(&m_csState);
        m_bRunning = false;
    }
    const HRESULT hr = CBaseFilter::Stop();
    // Must follow the base Stop: until that returns, the streaming thread may still set the
    // end-of-stream flags, and a leftover pending completion would be sent by a later Run.
    ClearEndOfStream();
    return hr;
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    {
        // From here an end of stream is held as pending until the next Run.
        CAutoLock state(&m_csState);
        m_bRunning = false;
    }
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE CWavWriterFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_csFilter);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr)) return hr;
    bool bSend = false;
    {
        // Setting m_bRunning and taking the pending flag form one locked step. OnEndOfStream
        // therefore either ran before and left the completion to be sent here, or runs after, sees
        // m_bRunning and sends it itself; it is neither lost nor sent twice.
        CAutoLock state(&m_csState);
        m_bRunning = true;
        bSend = m_bCompletePending;
        m_bCompletePending = false;
    }
    if (bSend) SendComplete();
    return hr;
}

HRESULT CWavWriterFilter::SetOutputFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat)
{
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!pwfx)
    {
        m_cbOutputFormat = 0;
        return S_OK;
    }
    SAudioFormat format;
    if (FAILED(ReadAudioFormat(pwfx, cbFormat, &format))) return E_INVALIDARG;
    // Built in locals and stored only on success, so a refused format leaves the earlier choice in
    // force. Channels and rate are compared with the connection later, in ChooseFileFormat.
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONG cbFile = 0;
    const HRESULT hr = BuildAudioFormat(format, &wfx, &cbFile);
    if (FAILED(hr)) return hr;
    m_OutputFormat = wfx;
    m_cbOutputFormat = cbFile;
    return S_OK;
}

HRESULT CWavWriterFilter::SetDither(bool bDither)
{
    CAutoLock lock(&m_csFilter);
    if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
    m_bDither = bDither;
    return S_OK;
}

HRESULT CWavWriterFilter::GetConversion(ESampleType* peReceived, ESampleType* peWritten)
{
    if (!peReceived || !peWritten) return E_POINTER;
    CAutoLock receive(&m_csReceive);
    *peReceived = m_eReceived;
    *peWritten = m_eWritten;
    // The block alignment is 0 until a file has first been opened and is kept after the close, so
    // the answer stays available once the filter has stopped.
    return m_nBlockAlign ? S_OK : E_FAIL;
}

// Decides both the file's format block and how WriteData treats the samples. There are three
// cases: an unreadable connection block is copied, a requested output format is used if channels
// and rate agree, and otherwise the received encoding is kept. OpenFile calls it under
// m_csReceive.
HRESULT CWavWriterFilter::ChooseFileFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat,
                                           WAVEFORMATEXTENSIBLE* pFile, ULONG* pcbFile)
{
    SAudioFormat received;
    m_eReceived = SampleNone;
    if (FAILED(ReadAudioFormat(pwfx, cbFormat, &received)))
    {
        // Not an encoding we convert: written as the block says, if nothing else was asked.
        if (m_cbOutputFormat) return VFW_E_TYPE_NOT_ACCEPTED;
        const ULONG cbCopy = std::min<ULONG>(cbFormat, sizeof(*pFile));
        *pFile = WAVEFORMATEXTENSIBLE{};
        std::memcpy(pFile, pwfx, cbCopy);
        *pcbFile = cbCopy;
        // With both types SampleNone, WriteData takes the plain byte path.
        m_eWritten = SampleNone;
        return S_OK;
    }
    m_eReceived = received.m_eType;
    m_wWrittenValidBits = 0;
    m_nReceivedAlign = received.BlockAlign();
    m_nChannels = received.m_nChannels;
    if (m_cbOutputFormat)
    {
        SAudioFormat written;
        const HRESULT hr = ReadAudioFormat(&m_OutputFormat.Format, m_cbOutputFormat, &written);
        if (FAILED(hr)) return hr;
        // Conversion changes the sample encoding only; nothing here resamples or remixes, so
        // channels and rate have to be equal.
        if (written.m_nChannels != received.m_nChannels ||
            written.m_nSamplesPerSec != received.m_nSamplesPerSec)
        {
            return VFW_E_TYPE_NOT_ACCEPTED;
        }
        m_eWritten = written.m_eType;
        m_wWrittenValidBits = written.m_wValidBits;
        *pFile = m_OutputFormat;
        *pcbFile = m_cbOutputFormat;
        return S_OK;
    }
    m_eWritten = received.m_eType;
    if (!received.m_bExtensible) return BuildAudioFormat(received, pFile, pcbFile);
    const SAudioFormat file =
        FileFormatFor(received.m_eType, received.m_nChannels, received.m_nSamplesPerSec,
                      received.m_dwChannelMask, received.m_wValidBits);
    return BuildAudioFormat(file, pFile, pcbFile);
}

LONGLONG CWavWriterFilter::FramesWritten()
{
    // Swapping 0 for 0 changes nothing and returns the old value, which makes it an atomic 64-bit
    // read on 32-bit builds too.
    return InterlockedCompareExchange64(&m_llFramesWritten, 0, 0);
}

HRESULT CWavWriterFilter::OpenFile(const WAVEFORMATEX* pwfx, ULONG cbFormat)
{
    CAutoLock receive(&m_csReceive);
    if (!m_pFileName) return E_UNEXPECTED;
    if (!pwfx || cbFormat < sizeof(PCMWAVEFORMAT)) return VFW_E_TYPE_NOT_ACCEPTED;
    // Finishes a file that is still open, sizes included, before its state is replaced.
    CloseFile();
    ClearEndOfStream();
    // The block is kept from file to file and freed by the destructor.
    if (!m_pBlock)
    {
        m_pBlock = new (std::nothrow) BYTE[kcbWriteBlock];
        if (!m_pBlock) return E_OUTOFMEMORY;
    }

    WAVEFORMATEXTENSIBLE fileFormat = {};
    ULONG cbFileFormat = 0;
    HRESULT hrFormat = ChooseFileFormat(pwfx, cbFormat, &fileFormat, &cbFileFormat);
    // The format is settled and the header built before CreateFileW, since CREATE_ALWAYS empties
    // an existing file; a refused format leaves that file as it was.
    if (FAILED(hrFormat)) return hrFormat;
    m_Dither = SDither();

    // Written with empty sizes; PatchSizes fills them in as data arrives and at the close.
    SWavHeader wavHeader;
    if (!BuildWavHeader(&fileFormat.Format, cbFileFormat, 0, &wavHeader))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const std::vector<BYTE>& header = wavHeader.m_Bytes;
    const DWORD cbFactOffset = wavHeader.m_cbFactOffset;

    HANDLE hFile = CreateFileW(m_pFileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return LastError();
    const HRESULT hr = WriteAt(hFile, 0, header.data(), static_cast<DWORD>(header.size()));
    if (FAILED(hr))
    {
        CloseHandle(hFile);
        return hr;
    }
    // The members change only after the header is written. On an earlier failure m_hFile stays
    // INVALID_HANDLE_VALUE, and WriteData answers VFW_E_WRONG_STATE.
    m_hFile = hFile;
    m_cbHeader = static_cast<DWORD>(header.size());
    m_cbFactOffset = cbFactOffset;
    m_cbData = 0;
    m_cbBlock = 0;
    // The file's frame size, which differs from m_nReceivedAlign when samples are converted to
    // another width.
    m_nBlockAlign = fileFormat.Format.nBlockAlign;
    InterlockedExchange64(&m_llFramesWritten, 0);
    return S_OK;
}

HRESULT CWavWriterFilter::WriteData(const BYTE* pData, LONG cbData)
{
    if (m_hFile == INVALID_HANDLE_VALUE) return VFW_E_WRONG_STATE;
    {
        CAutoLock state(&m_csState);
        // By now the sizes may already have been patched for a finished file, so late samples are
        // refused.
        if (m_bEndOfStream) return VFW_E_SAMPLE_REJECTED_EOS;
    }
    if (cbData <= 0) return S_OK;
    const HRESULT hr = m_eReceived != m_eWritten && m_eWritten != SampleNone
                           ? AppendConverted(pData, static_cast<DWORD>(cbData))
                           : AppendBytes(pData, static_cast<DWORD>(cbData));
    if (FAILED(hr)) NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
}

// Converts straight into the gathering block, as many whole frames at a time as fit. For stereo
// float in (8 bytes a frame) and 16-bit out (4 bytes), a 4100-byte sample holds 512 frames, or
// 1024 samples; they add 2048 bytes to the block and the last 4 input bytes are dropped.
HRESULT CWavWriterFilter::AppendConverted(const BYTE* pData, DWORD cbData)
{
    const DWORD cbSampleIn = m_nReceivedAlign / m_nChannels;
    const DWORD cbSampleOut = m_nBlockAlign / m_nChannels;
    SDither* pDither = m_bDither ? &m_Dither : nullptr;
    // Whole frames only: a torn frame at the end of a sample is dropped.
    size_t cSamples = size_t(cbData / m_nReceivedAlign) * m_nChannels;
    while (cSamples > 0)
    {
        // Dividing by the frame size before multiplying by the channels keeps frames whole across
        // blocks. With 6-byte frames an empty block takes 174762 of them and its last 4 bytes stay
        // unused.
        size_t cFit = (kcbWriteBlock - m_cbBlock) / m_nBlockAlign * m_nChannels;
        if (cFit == 0)
        {
            const HRESULT hr = FlushBlock();
            if (FAILED(hr)) return hr;
            // The block is empty after a flush and a frame is at most 65535 bytes, so the next
            // round always fits at least one and the loop moves on.
            continue;
        }
        const size_t cNow = std::min(cFit, cSamples);
        ConvertSamplesToValidBits(m_eReceived, pData, m_eWritten, m_wWrittenValidBits,
                                  m_pBlock + m_cbBlock, cNow, pDither);
        const DWORD cbOut = static_cast<DWORD>(cNow * cbSampleOut);
        m_cbBlock += cbOut;
        // Counts converted bytes still in the block as well; FlushBlock takes them off again if
        // their write fails.
        m_cbData += cbOut;
        pData += cNow * cbSampleIn;
        cSamples -= cNow;
    }
    if (m_nBlockAlign) InterlockedExchange64(&m_llFramesWritten, m_cbData / m_nBlockAlign);
    return S_OK;
}

HRESULT CWavWriterFilter::AppendBytes(const BYTE* pData, DWORD cb)
{
    HRESULT hr = S_OK;
    // Gathered bytes come earlier in the stream, so they go out first. With 1000000 bytes in the
    // block and 100000 arriving, the sum passes 1048576: the block is written and the new bytes
    // start the next one.
    if (m_cbBlock + cb > kcbWriteBlock) hr = FlushBlock();
    if (SUCCEEDED(hr) && cb >= kcbWriteBlock)
    {
        // The block is empty here, because any gathered byte plus a sample this long exceeds the
        // block size and forced the flush above. The data written so far therefore ends at
        // m_cbData.
        hr = WriteAt(m_hFile, static_cast<LONGLONG>(m_cbHeader) + m_cbData, pData, cb);
    }
    else if (SUCCEEDED(hr))
    {
        std::memcpy(m_pBlock + m_cbBlock, pData, cb);
        m_cbBlock += cb;
    }
    if (FAILED(hr)) return hr;
    // Reached only on success, so a failed direct write is not counted and the next write starts
    // at the same offset.
    m_cbData += cb;
    if (m_nBlockAlign) InterlockedExchange64(&m_llFramesWritten, m_cbData / m_nBlockAlign);
    return S_OK;
}

// The block's bytes are the last m_cbBlock of m_cbData. A failed write drops them, so
// that the sizes patched afterwards describe only what the file holds.
HRESULT CWavWriterFilter::FlushBlock()
{
    if (m_cbBlock == 0) return S_OK;
    // With 3000000 bytes accepted and 500000 of them in the block, the file holds 2500000, and
    // that is where the block goes after the header.
    const DWORD cbFlushed = m_cbData - m_cbBlock;
    const HRESULT hr =
        WriteAt(m_hFile, static_cast<LONGLONG>(m_cbHeader) + cbFlushed, m_pBlock, m_cbBlock);
    m_cbBlock = 0;
    if (FAILED(hr))
    {
        m_cbData = cbFlushed;
        if (m_nBlockAlign) InterlockedExchange64(&m_llFramesWritten, m_cbData / m_nBlockAlign);
    }
    return hr;
}

// Leaves the file open and may be called repeatedly: at end of stream and again when closing.
// After a failed flush the sizes are skipped, but the block is then empty, so a later call can
// still write them for the data that did arrive.
HRESULT CWavWriterFilter::PatchSizes()
{
    if (m_hFile == INVALID_HANDLE_VALUE) return S_OK;
    HRESULT hr = FlushBlock();
    // RIFF chunks are padded to an even length. The pad byte counts in the RIFF size but not in
    // the data size, and m_cbData leaves it out, so data appended later would overwrite it.
    const DWORD cbPad = m_cbData & 1;
    const BYTE zero = 0;
    if (SUCCEEDED(hr) && cbPad)
        hr = WriteAt(m_hFile, static_cast<LONGLONG>(m_cbHeader) + m_cbData, &zero, 1);
    // The RIFF size excludes the 8 bytes of its own tag and size. A 44-byte header with 101 data
    // bytes gives 44 - 8 + 101 + 1 = 138, in a file of 146 bytes.
    const DWORD cbRiff = m_cbHeader - 8 + m_cbData + cbPad;
    if (SUCCEEDED(hr)) hr = WriteAt(m_hFile, 4, &cbRiff, sizeof(cbRiff));
    // The data chunk's size is the last field of the header, hence the 4 bytes just before the
    // data.
    if (SUCCEEDED(hr)) hr = WriteAt(m_hFile, m_cbHeader - 4, &m_cbData, sizeof(m_cbData));
    if (SUCCEEDED(hr) && m_cbFactOffset != 0 && m_nBlockAlign != 0)
    {
        const DWORD cFrames = m_cbData / m_nBlockAlign;
        hr = WriteAt(m_hFile, m_cbFactOffset, &cFrames, sizeof(cFrames));
    }
    return hr;
}

// The handle is closed even when patching fails, and that error is returned. A second call finds
// no file and returns S_OK. The frame count is kept for FramesWritten.
HRESULT CWavWriterFilter::CloseFile()
{
    if (m_hFile == INVALID_HANDLE_VALUE) return S_OK;
    const HRESULT hr = PatchSizes();
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    return hr;
}

void CWavWriterFilter::OnEndOfStream(HRESULT hrWrite)
{
    bool bSend = false;
    {
        CAutoLock state(&m_csState);
        m_bEndOfStream = true;
        // A successful end of stream is either sent now or left pending for Run, never both; a
        // failed one is neither, and only the error event goes out.
        bSend = SUCCEEDED(hrWrite) && m_bRunning;
        m_bCompletePending = SUCCEEDED(hrWrite) && !bSend;
    }
    if (FAILED(hrWrite)) NotifyEvent(EC_ERRORABORT, hrWrite, 0);
    // Sent after m_csState is released, since the notification calls out of the filter.
    if (bSend) SendComplete();
}

// Also drops a completion not yet sent, so one stream's end cannot be reported in the next.
// m_bRunning is left to the state changes.
void CWavWriterFilter::ClearEndOfStream()
{
    CAutoLock state(&m_csState);
    m_bEndOfStream = false;
    m_bCompletePending = false;
}

void CWavWriterFilter::SendComplete()
{
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}
