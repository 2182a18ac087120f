// A gain processor that declares parameters, for the media-parameter tests: 16-bit PCM
// scaled by its "Gain" in dB, in place or from buffer to buffer, with further
// parameters of every kind that change nothing but their own value.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

#include "ActiveMovieManager.h"

// The class the factory below gives its filters.
// {5E6A0C51-7D2B-4C1E-9F30-112233445577}
static const CLSID kClsidParameterGain = {
    0x5E6A0C51, 0x7D2B, 0x4C1E, {0x9F, 0x30, 0x11, 0x22, 0x33, 0x44, 0x55, 0x77}};

// The declaration: index, then what PlugInParameterInfo says.
enum ParameterGainIndex
{
    ParamGain = 0,    // "Gain", "dB", -60 to 12, default 0, continuous
    ParamSteps = 1,   // "Steps", no unit, 0 to 8, default 2, integer
    ParamBypass = 2,  // "Bypass", 0 or 1, default 0, boolean
    ParamMode = 3,    // "Mode", 0 to 2 ("Soft", "Medium", "Hard"), default 1, enumerated
    ParamCutoff = 4,  // "Cutoff", "Hz", 20 to 20000, default 1000, continuous, logarithmic
    kParameterGainCount = 5,
};

// Reference counted; every processing call's frame count and every SetParameter value
// of the gain are recorded (under a lock of their own, so tests read them from any
// thread). Values live in atomics, as the contract asks.
class CParameterGain : public IPlugInParameters
{
public:
    struct Run
    {
        LONG m_cFrames;
        float m_fGainDb;  // the gain the run was processed with
    };

    CParameterGain();
    virtual ~CParameterGain();
    CParameterGain(const CParameterGain&) = delete;
    CParameterGain& operator=(const CParameterGain&) = delete;

    // IPlugInParameters.
    LONG STDMETHODCALLTYPE GetParameterCount() override;
    BOOL STDMETHODCALLTYPE GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) override;
    const WCHAR* STDMETHODCALLTYPE GetParameterLabel(LONG nIndex, LONG lValue) override;
    float STDMETHODCALLTYPE GetParameter(LONG nIndex) override;
    BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) override;

    std::vector<Run> Runs();
    std::vector<float> GainsSet();
    // The declared info of parameter nIndex, as GetParameterInfo gives it.
    static const PlugInParameterInfo& Declared(LONG nIndex);

protected:
    // cFrames interleaved 16-bit samples of nChannels channels from pIn to pOut (may be
    // the same buffer), scaled by the current gain; records the run.
    void Scale(const BYTE* pIn, BYTE* pOut, LONG cFrames);
    HRESULT QueryCommon(REFIID riid, IUnknown* pProcessor, void** ppv);
    ULONG AddRefCommon() { return static_cast<ULONG>(InterlockedIncrement(&m_cRef)); }
    ULONG ReleaseCommon();

    LONG m_nChannels;

private:
    volatile LONG m_cRef;
    std::atomic<float> m_afValues[kParameterGainCount];
    CRITICAL_SECTION m_csRecords;
    std::vector<Run> m_Runs;
    std::vector<float> m_GainsSet;
};

// The in-place kind.
class CParameterGainInPlace : public CParameterGain, public IInPlaceProcessor
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCommon(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCommon(); }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG*) override { return FALSE; }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
};

// The buffer-to-buffer kind: the output format is the input's.
class CParameterGainBufToBuf : public CParameterGain, public IBufToBufProcessor
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCommon(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCommon(); }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG*) override { return FALSE; }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override;
};

// The asynchronous kind: each sample is recorded as one run with the gain at the call,
// and nothing is delivered.
class CParameterGainAsync : public CParameterGain, public IAsyncProcessor
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefCommon(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseCommon(); }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    BOOL STDMETHODCALLTYPE GetState(BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override { return FALSE; }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG*) override { return FALSE; }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;
    HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin*) override { return S_OK; }
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) override;
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override { return TRUE; }
};

// Makes one processor of TProcessor per CreateInstance and keeps a reference to the
// last, so a test can read its records; single-threaded, as factories are called.
template <class TFactory, class TProcessor>
class TParameterGainFactory : public TFactory
{
public:
    ~TParameterGainFactory()
    {
        if (m_pLast) m_pLast->Release();
    }
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &m_Clsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Parameter gain"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        if (m_pLast) m_pLast->Release();
        m_pLast = new TProcessor();
        m_pLast->AddRef();
        return static_cast<IPlugInParameters*>(m_pLast);
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }

    TProcessor* Last() const { return m_pLast; }

private:
    CLSID m_Clsid = kClsidParameterGain;
    TProcessor* m_pLast = nullptr;
};
