// The in-place bench's gain as a DirectX Media Object, for the platform's DMO Wrapper
// Filter: the peer a user would pick instead of our in-place filter.
#pragma once

#include <windows.h>
#include <mediaobj.h>

// {6E1D3C60-8B0A-4F6B-9C41-2A7D5E93B0C1}
static const CLSID CLSID_BenchGainDmo = {
    0x6E1D3C60, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};

// One input and one output stream of 16-bit PCM, the output type equal to the input's.
// ProcessOutput writes the gained input into the wrapper's output buffer, splitting an
// input larger than the buffer. Aggregatable (the wrapper aggregates it). Called on the
// wrapper's threads; the wrapper serialises the streaming calls, the state is unlocked.
class CGainDmo : public IMediaObject
{
public:
    // A new object with one reference on its inner unknown, or null.
    static IUnknown* Create(IUnknown* pUnkOuter);
    static LONG Live() { return s_cLive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* pcInputStreams,
                                             DWORD* pcOutputStreams) override;
    HRESULT STDMETHODCALLTYPE GetInputStreamInfo(DWORD dwInputStreamIndex,
                                                 DWORD* pdwFlags) override;
    HRESULT STDMETHODCALLTYPE GetOutputStreamInfo(DWORD dwOutputStreamIndex,
                                                  DWORD* pdwFlags) override;
    HRESULT STDMETHODCALLTYPE GetInputType(DWORD dwInputStreamIndex, DWORD dwTypeIndex,
                                           DMO_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetOutputType(DWORD dwOutputStreamIndex, DWORD dwTypeIndex,
                                            DMO_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE SetInputType(DWORD dwInputStreamIndex, const DMO_MEDIA_TYPE* pmt,
                                           DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE SetOutputType(DWORD dwOutputStreamIndex, const DMO_MEDIA_TYPE* pmt,
                                            DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE GetInputCurrentType(DWORD dwInputStreamIndex,
                                                  DMO_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetOutputCurrentType(DWORD dwOutputStreamIndex,
                                                   DMO_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE GetInputSizeInfo(DWORD dwInputStreamIndex, DWORD* pcbSize,
                                               DWORD* pcbMaxLookahead,
                                               DWORD* pcbAlignment) override;
    HRESULT STDMETHODCALLTYPE GetOutputSizeInfo(DWORD dwOutputStreamIndex, DWORD* pcbSize,
                                                DWORD* pcbAlignment) override;
    HRESULT STDMETHODCALLTYPE GetInputMaxLatency(DWORD dwInputStreamIndex,
                                                 REFERENCE_TIME* prtMaxLatency) override;
    HRESULT STDMETHODCALLTYPE SetInputMaxLatency(DWORD dwInputStreamIndex,
                                                 REFERENCE_TIME rtMaxLatency) override;
    HRESULT STDMETHODCALLTYPE Flush() override;
    HRESULT STDMETHODCALLTYPE Discontinuity(DWORD dwInputStreamIndex) override;
    HRESULT STDMETHODCALLTYPE AllocateStreamingResources() override;
    HRESULT STDMETHODCALLTYPE FreeStreamingResources() override;
    HRESULT STDMETHODCALLTYPE GetInputStatus(DWORD dwInputStreamIndex, DWORD* dwFlags) override;
    HRESULT STDMETHODCALLTYPE ProcessInput(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer,
                                           DWORD dwFlags, REFERENCE_TIME rtTimestamp,
                                           REFERENCE_TIME rtTimelength) override;
    HRESULT STDMETHODCALLTYPE ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount,
                                            DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                                            DWORD* pdwStatus) override;
    HRESULT STDMETHODCALLTYPE Lock(LONG bLock) override;

private:
    // The object's own identity: QueryInterface, AddRef and Release that do not delegate.
    class CInner : public IUnknown
    {
    public:
        explicit CInner(CGainDmo* pOwner) : m_pOwner(pOwner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        CGainDmo* const m_pOwner;
    };

    explicit CGainDmo(IUnknown* pUnkOuter);
    virtual ~CGainDmo();
    CGainDmo(const CGainDmo&) = delete;
    CGainDmo& operator=(const CGainDmo&) = delete;

    void ReleaseInput();

    static LONG s_cLive;
    CInner m_Inner;
    IUnknown* const m_pOuter;  // the aggregating object, or our own inner unknown
    LONG m_cRef;
    bool m_bInputSet;
    bool m_bOutputSet;
    DMO_MEDIA_TYPE m_mtInput;
    DMO_MEDIA_TYPE m_mtOutput;
    WORD m_nBlockAlign;
    WORD m_nChannels;
    IMediaBuffer* m_pInput;  // counted while data of it is left
    BYTE* m_pbInput;
    DWORD m_cbInput;
    DWORD m_cbConsumed;
    DWORD m_dwInputFlags;
    REFERENCE_TIME m_rtStart;
    REFERENCE_TIME m_rtLength;
    const LONG m_lGainLeft;  // Q15, read at run time (see ScaleStereoFrames)
    const LONG m_lGainRight;
};
