// Renderer that writes the PCM it receives to a RIFF WAVE file named through
// IFileSinkFilter.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "SampleConvert.h"
#include "SampleType.h"
#include "basefilter.h"
#include "critsec.h"

class CPosPassThru;
class CWavWriterPin;

// {26E71E20-0E40-40DB-9967-2CADA962780A}
extern const CLSID CLSID_DspWavWriter;

// File format: by default the connection's encoding. A plain connection block is
// written plainly; an extensible one is written plainly (WAVE_FORMAT_PCM or
// WAVE_FORMAT_IEEE_FLOAT) where its layout is the default one (one or two channels, the
// default mask, every bit valid), else as WAVE_FORMAT_EXTENSIBLE with its mask and valid
// bits. SetOutputFormat names another encoding; each sample is then
// converted as it arrives (ConvertSamples: rounding, saturation, and TPDF dither on
// reductions to 8 or 16 bits unless SetDither turns it off; the dither restarts from the
// same seed with each file). A connection format the writer cannot read is written as
// its block says, unconverted.
//
// Accepts MEDIATYPE_Audio of subtype MEDIASUBTYPE_PCM or MEDIASUBTYPE_IEEE_FLOAT with a
// WAVEFORMATEX block whose tag matches the subtype, or is WAVE_FORMAT_EXTENSIBLE with the
// matching sub-format (the platform's WAVE Parser describes float files that way), and
// subtype GUID_NULL with either encoding; other types are refused with
// VFW_E_TYPE_NOT_ACCEPTED. The file's "fmt " chunk is the connection's format block;
// formats other than plain PCM add a "fact" chunk with the length in frames.
//
// File life: leaving Stopped creates (or truncates) the file, shared for reading and
// deletion (a host may delete it while it is open), and writes the header with the
// connection's format; a bad path fails Pause with CreateFileW's error, no file name
// with E_UNEXPECTED. Receive appends the sample's bytes, gathered in blocks of 1 MiB so
// that the file sees few large writes. End of stream writes what is gathered, patches the
// RIFF and data sizes (the file is complete from then on) and sends EC_COMPLETE, at once
// when running or on Run when paused; when that write fails it sends EC_ERRORABORT
// instead. Stop writes and patches again and closes the file. The
// sizes are 32-bit: streams of 4 GB or more are not supported. A write failure fails
// Receive with the error and sends EC_ERRORABORT.
//
// Locks: m_csFilter is the filter lock (state changes, IFileSinkFilter); m_csReceive
// serialises Receive, EndOfStream and every file operation. The streaming thread writes
// under m_csReceive only, never the filter lock; Pause (header) and Stop (sizes, close)
// write on the application thread, Stop after the streaming thread has been released.
// The renderer is counted by the graph: IAMFilterMiscFlags says so.
//
// Seeking: as a renderer, the filter object answers IMediaSeeking, so that the graph
// finds a seeking target; every call goes to the pin upstream of the input pin (E_NOTIMPL
// while unconnected or when that pin cannot seek). The pass-through is aggregated with
// the filter's owner as its outer unknown, made on the first request.
class CWavWriterFilter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags
{
public:
    // Makes a writer with one reference on its non-delegating unknown (the caller's).
    static HRESULT Create(LPUNKNOWN pUnkOuter, CWavWriterFilter** ppWriter);

    DECLARE_IUNKNOWN
    // Adds IFileSinkFilter, IAMFilterMiscFlags and IMediaSeeking.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSinkFilter [application thread]. SetFileName copies the name (pmt is ignored:
    // the connection decides the format); E_INVALIDARG for an empty name, VFW_E_NOT_STOPPED
    // unless stopped. GetCurFile hands out a CoTaskMemAlloc copy of the name (null and
    // E_FAIL before SetFileName) and, when pmt is given, the connection type (zeroed when
    // unconnected), its format block also allocated with CoTaskMemAlloc.
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // [application thread, stopped] The file's format: pwfx (cbFormat bytes) must be
    // readable by ReadAudioFormat, and its channels and rate must be the connection's when
    // the file opens (else Pause fails with VFW_E_TYPE_NOT_ACCEPTED). The file gets the
    // block BuildAudioFormat makes of it: plain stays plain, extensible keeps its mask and
    // valid bits. Null goes back to the connection's encoding. E_INVALIDARG for a block
    // ReadAudioFormat refuses, VFW_E_NOT_STOPPED unless stopped.
    HRESULT SetOutputFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat);
    // [application thread, stopped] TPDF dither on reductions to 8 or 16 bits; on by default.
    HRESULT SetDither(bool bDither);
    // [any thread, after the file opened] The encodings received and written.
    HRESULT GetConversion(ESampleType* peReceived, ESampleType* peWritten);

    // AM_FILTER_MISC_FLAGS_IS_RENDERER.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Whole frames written to the current (or last) file; any thread.
    LONGLONG FramesWritten();
    // Borrowed; lives as long as the filter.
    CWavWriterPin* InputPin() const { return m_pPin; }

private:
    friend class CWavWriterPin;

    CWavWriterFilter(LPUNKNOWN pUnkOuter, HRESULT* phr);
    template <class T>
    friend HRESULT CreateCountedObject(LPUNKNOWN pUnkOuter, T** ppObject);
    ~CWavWriterFilter() override;

    // Called by the pin; see the file life above.
    HRESULT OpenFile(const WAVEFORMATEX* pwfx, ULONG cbFormat);
    HRESULT WriteData(const BYTE* pData, LONG cbData);
    // Appends cb bytes already in the file's encoding.
    HRESULT AppendBytes(const BYTE* pData, DWORD cb);
    // Converts whole frames of the received encoding into the block, block by block.
    HRESULT AppendConverted(const BYTE* pData, DWORD cbData);
    // The format block the file gets for the connection's; *pcbFile its length.
    HRESULT ChooseFileFormat(const WAVEFORMATEX* pwfx, ULONG cbFormat, WAVEFORMATEXTENSIBLE* pFile,
                             ULONG* pcbFile);
    // Writes the gathered block after the data already in the file.
    HRESULT FlushBlock();
    // Writes the gathered block, then the sizes.
    HRESULT PatchSizes();
    HRESULT CloseFile();
    // hrWrite is the result of the final write: a failure sends EC_ERRORABORT, never
    // EC_COMPLETE.
    void OnEndOfStream(HRESULT hrWrite);
    void ClearEndOfStream();
    void SendComplete();
    // The seeking pass-through's IMediaSeeking, made on the first call.
    HRESULT GetSeeking(void** ppv);

    CCritSec m_csFilter;
    CCritSec m_csReceive;
    CWavWriterPin* m_pPin;  // owned
    WCHAR* m_pFileName;     // owned, or null
    // The pass-through, holding one reference on its non-delegating unknown; published
    // once, so that a lookup needs no lock.
    std::atomic<CPosPassThru*> m_pSeeking;

    // Guarded by m_csReceive.
    HANDLE m_hFile;           // INVALID_HANDLE_VALUE when closed
    DWORD m_cbHeader;         // bytes before the data
    DWORD m_cbFactOffset;     // of the "fact" chunk's frame count; 0 for plain PCM
    DWORD m_cbData;           // accepted, in the file or in the block
    BYTE* m_pBlock;           // owned, kcbWriteBlock bytes, made by the first OpenFile
    DWORD m_cbBlock;          // accepted bytes not yet written
    WORD m_nBlockAlign;       // of the file
    ESampleType m_eReceived;  // SampleNone when the connection's block is written as is
    ESampleType m_eWritten;
    WORD m_nReceivedAlign;
    WORD m_nChannels;
    WORD m_wWrittenValidBits;  // 0: every bit of the container
    SDither m_Dither;
    volatile LONGLONG m_llFramesWritten;  // written under m_csReceive, read interlocked

    // Set while stopped (filter lock); read by OpenFile.
    WAVEFORMATEXTENSIBLE m_OutputFormat;
    ULONG m_cbOutputFormat;  // 0: the connection's encoding
    bool m_bDither;

    // Guarded by m_csState (never held across a call out).
    CCritSec m_csState;
    bool m_bRunning;
    bool m_bEndOfStream;
    bool m_bCompletePending;
};
