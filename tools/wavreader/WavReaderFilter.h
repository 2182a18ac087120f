// Source filter that reads RIFF/WAVE files itself and pushes their samples in large
// buffers from a streaming thread of its own.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "basefilter.h"
#include "critsec.h"
#include "WavParser.h"

class CWavReaderPin;

// {6B0F2C64-3A5E-4C7B-9D1E-58A2F07C3E91}
extern const CLSID CLSID_DspWavReader;

// One output pin (CWavReaderPin). Its media types are the file's own format first, then
// the same audio in other encodings in order of preference (AdaptedSampleTypes), so that
// a downstream pin that refuses the file's encoding connects with the first it takes;
// the pin converts each buffer as it reads it.
//
// Load opens the file shared for reading and deletion and parses its header
// (ParseWavFile's results); it needs the filter stopped and the pin unconnected. The
// file stays open until the next Load or the filter's release.
//
// Locks: m_csFilter is the filter lock (state changes, Load, the options, seeking). The
// streaming thread reads the file and never takes it.
class CWavReaderFilter : public CBaseFilter, public IFileSourceFilter
{
public:
    static constexpr LONG kDefaultFramesPerBuffer = 65536;
    // The largest buffer the reader makes, in frames and in bytes.
    static constexpr LONG kMaxFramesPerBuffer = 1 << 20;
    static constexpr LONG kMaxBufferBytes = 64 << 20;

    // Makes a reader with one reference on its non-delegating unknown (the caller's).
    static HRESULT Create(LPUNKNOWN pUnkOuter, CWavReaderFilter** ppReader);

    DECLARE_IUNKNOWN
    // Adds IFileSourceFilter.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IFileSourceFilter [application thread]. pmt is ignored: the file says its format.
    // VFW_E_NOT_STOPPED unless stopped, VFW_E_ALREADY_CONNECTED while the pin is
    // connected, CreateFileW's error, or ParseWavFile's. A failed Load leaves no file.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    // A CoTaskMemAlloc copy of the name and, when pmt is given, the file's own media type
    // (its format block also from CoTaskMemAlloc); E_FAIL before a Load.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    // [application thread, pin unconnected] Frames per delivered buffer (every buffer but
    // the last of a stream holds this many). E_INVALIDARG outside 1 to
    // kMaxFramesPerBuffer; VFW_E_ALREADY_CONNECTED while connected.
    HRESULT SetFramesPerBuffer(LONG cFrames);
    LONG FramesPerBuffer();

    // The loaded file's layout; E_FAIL before a Load.
    HRESULT GetLayout(SWavLayout* pLayout);
    // The encodings of the file and of the connection (the same when nothing is
    // converted); E_FAIL before a Load, VFW_E_NOT_CONNECTED while unconnected.
    HRESULT GetConversion(ESampleType* peFile, ESampleType* peDelivered);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // Borrowed; lives as long as the filter.
    CWavReaderPin* OutputPin() const { return m_pPin; }

private:
    friend class CWavReaderPin;

    CWavReaderFilter(LPUNKNOWN pUnkOuter, HRESULT* phr);
    template <class T>
    friend HRESULT CreateCountedObject(LPUNKNOWN pUnkOuter, T** ppObject);
    ~CWavReaderFilter() override;
    void CloseFile();

    CCritSec m_csFilter;
    CWavReaderPin* m_pPin;  // owned
    // Set by Load while stopped; read by the pin under the filter lock or, while active,
    // by the streaming thread, when Load cannot run.
    WCHAR* m_pFileName;  // owned, or null
    HANDLE m_hFile;      // INVALID_HANDLE_VALUE before a Load
    SWavLayout m_Layout;
    LONG m_cFramesPerBuffer;
};
