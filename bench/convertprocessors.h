// Processors and factories of the converting benchmarks: a stereo 16-bit Q15 gain from
// one buffer into another, as a buffer-to-buffer processor, and as an asynchronous
// processor that delivers one output sample per input from inside ProcessSample.
#pragma once

#include "streams.h"

#include "ActiveMovieManager.h"

// The work both processors do: cFrames stereo 16-bit frames from pIn, scaled by the Q15
// gains, rounded and saturated, into pOut.
void GainCopy(const BYTE* pIn, BYTE* pOut, LONG cFrames, LONG lGainLeft, LONG lGainRight);

// Slots 0 to 17, shared by both kinds: 44.1 kHz stereo 16-bit in and out, no state.
template <class TInterface>
class TBenchConvertingProcessor : public TInterface
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;

protected:
    TBenchConvertingProcessor();
    virtual ~TBenchConvertingProcessor() = default;

    // The bench gains in Q15, read at run time (see ScaleStereoFrames).
    const LONG m_lGainLeft;
    const LONG m_lGainRight;

private:
    volatile LONG m_cRef;
};

class CBenchBufToBufProcessor : public TBenchConvertingProcessor<IBufToBufProcessor>
{
public:
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override;
};

class CBenchAsyncProcessor : public TBenchConvertingProcessor<IAsyncProcessor>
{
public:
    HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin* pPin) override;
    // One output sample from CAsyncOutput per input sample, with the input's times.
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) override;
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override;
    // ProcessSample's own work on the same buffers, without the pin: the floor.
    BOOL DirectWork(IMediaSample* pInput, BYTE* pOutput);

    LONG Failures() const { return m_cFailures; }

private:
    CTransformOutputPin* m_pPin = nullptr;
    LONG m_cFailures = 0;
};

// Factories of both kinds; each remembers its last processor for the direct contender.
class CBenchBufToBufFactory : public IBufToBufFactory
{
public:
    virtual ~CBenchBufToBufFactory() = default;
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Bench buffer-to-buffer gain"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
    CBenchBufToBufProcessor* LastProcessor() const { return m_pLast; }

private:
    CBenchBufToBufProcessor* m_pLast = nullptr;
};

class CBenchAsyncFactory : public IAsyncFactory
{
public:
    virtual ~CBenchAsyncFactory() = default;
    const CLSID* STDMETHODCALLTYPE GetClsid() override;
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Bench asynchronous gain"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override;
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
    CBenchAsyncProcessor* LastProcessor() const { return m_pLast; }

private:
    CBenchAsyncProcessor* m_pLast = nullptr;
};
