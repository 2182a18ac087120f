// Processor double for the filter tests: every slot's answer is set per test, every call
// is recorded in order with its arguments, and the timed and control interfaces are
// offered only when asked for. It is an in-place, buffer-to-buffer or asynchronous
// processor as its options say.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <vector>

#include "ActiveMovieManager.h"

// A control interface of the plug-in's own, reachable through the filter.
// {9C3E5A71-2B84-4F0D-A6E3-71D5C20B8E44}
static const IID IID_ITestControl = {
    0x9C3E5A71, 0x2B84, 0x4F0D, {0xA6, 0xE3, 0x71, 0xD5, 0xC2, 0x0B, 0x8E, 0x44}};

struct ITestControl : public IUnknown
{
    // 3: records the call; returns lValue + 1.
    virtual LONG STDMETHODCALLTYPE Echo(LONG lValue) = 0;
};

// Slot numbers of IPlugInTimedProcessor's method table (0 to 13 are IPlugInProcessor's,
// 14 the in-place tail's), the one slot of ITestControl beyond IUnknown, and the
// converting tails' methods: their real slots (14 on) overlap the in-place tail's, so
// they are recorded under numbers of their own.
enum ProcessorSlot
{
    SlotQueryInterface = 0,
    SlotAddRef = 1,
    SlotRelease = 2,
    SlotGetPages = 3,
    SlotReserved4 = 4,
    SlotReserved5 = 5,
    SlotGetStateSize = 6,
    SlotGetState = 7,
    SlotSetState = 8,
    SlotCheckInputFormat = 9,
    SlotSetInputFormat = 10,
    SlotStartProcessing = 11,
    SlotRenderTail = 12,
    SlotStopProcessing = 13,
    SlotProcessInPlace = 14,
    SlotProcessInPlaceAt = 15,
    SlotControlEcho = 16,            // ITestControl slot 3, recorded under its own number
    SlotCheckOutputFormat = 17,      // converting slot 14
    SlotCheckFormatPair = 18,        // converting slot 15
    SlotSetOutputFormat = 19,        // converting slot 16
    SlotGetOutputBufferFrames = 20,  // converting slot 17
    SlotProcessBuffers = 21,         // buffer-to-buffer slot 18
    SlotSetOutputPin = 22,           // asynchronous slot 18
    SlotProcessSample = 23,          // asynchronous slot 19
    SlotNotifyEndOfStream = 24,      // asynchronous slot 20
    kProcessorSlots = 25,
};

// Which tail the double answers IID_IPlugInProcessor with.
enum ProcessorKind
{
    KindInPlace,
    KindBufToBuf,
    KindAsync,
};

// One recorded call. Fields not used by the slot keep their defaults.
struct ProcessorCall
{
    int m_nSlot = -1;
    IID m_iid = {};                   // QueryInterface
    HRESULT m_hr = S_OK;              // QueryInterface's answer
    const BYTE* m_pBuffer = nullptr;  // state, tail and processing calls
    LONG m_lCount = 0;                // frames, capacity or state size; Echo's value
    LONGLONG m_llPosition = 0;        // ProcessInPlaceAt
    bool m_bHasFormat = false;        // CheckInputFormat, SetInputFormat
    WAVEFORMATEX m_Format = {};       // the first 16 bytes and cbSize as passed
    WAVEFORMATEX m_Output = {};       // CheckFormatPair's output format (16 bytes)
    BYTE* m_pOutput = nullptr;        // ProcessBuffers' output buffer
    LONG m_lCapacity = 0;             // ProcessBuffers' capacity; GetOutputBufferFrames' preset
    void* m_pObject = nullptr;        // SetOutputPin's pin, ProcessSample's sample
    std::vector<BYTE> m_Bytes;        // SetState's block; the buffer's first bytes otherwise
    unsigned int m_uControl87 = 0;    // StartProcessing: _control87(0, 0) on entry
    DWORD m_dwThread = 0;
};

// One RenderTail answer: the BOOL, and the frames to report (-1: the capacity offered).
// Written frames are filled with m_bFill.
struct TailStep
{
    BOOL m_bAnswer = TRUE;
    LONG m_cFrames = -1;
    BYTE m_bFill = 0x5A;
};

// Reference counted like a plug-in object; deleted by its last Release. Thread-safe:
// records are kept under a lock, and waits take a timeout.
class CProcessorDouble final : public IPlugInTimedProcessor,
                               public IBufToBufProcessor,
                               public IAsyncProcessor,
                               public ITestControl
{
public:
    struct Options
    {
        bool m_bOffersProcessor = true;  // answers IID_IPlugInProcessor
        bool m_bOffersTimed = false;     // answers IID_IPlugInTimedProcessor (in-place)
        bool m_bOffersControl = false;   // answers IID_ITestControl
        ProcessorKind m_eKind = KindInPlace;
    };
    // Run inside ProcessSample and NotifyEndOfStream (asynchronous kind) with the pin
    // last handed to SetOutputPin; its answer is the call's.
    typedef std::function<BOOL(IMediaSample* pSample, CTransformOutputPin* pPin)> SampleHook;

    explicit CProcessorDouble(const Options& options);

    // Answers of the BOOL slots (default TRUE); GetPages' HRESULT and page list;
    // GetStateSize; the bytes GetState writes (cycled to fill the size asked);
    // ProcessInPlace and ProcessInPlaceAt add m_bProcessAdd to every processed byte.
    void SetAnswer(int nSlot, BOOL bAnswer);
    void SetPagesAnswer(HRESULT hr, const std::vector<GUID>& pages);
    void SetStateSize(LONG cbState);
    void SetStateBytes(const std::vector<BYTE>& bytes);
    void SetProcessAdd(BYTE bAdd);
    // RenderTail answers in order; once they run out it answers FALSE.
    void SetTail(const std::vector<TailStep>& steps);
    // Once the steps run out, RenderTail answers this step for ever (a tail that never
    // ends).
    void SetEndlessTail(const TailStep& step);
    // CheckOutputFormat's answer for the nth call (n mod 16): bit n of uAccepted.
    void SetAcceptedOutputs(UINT uAccepted);
    // GetOutputBufferFrames sets this count (-1: leaves the preset count).
    void SetOutputBufferFrames(LONG cFrames);
    // ProcessBuffers reports this many frames written (any count, negative ones too;
    // kWriteCapacity: the capacity), filling that many output frames (at most the
    // capacity) with bFill.
    static constexpr LONG kWriteCapacity = static_cast<LONG>(0x80000000);
    // kCopyInput: copies the input frames (at most the capacity) and reports that count,
    // a rate-preserving processor whose output and input formats are the same.
    static constexpr LONG kCopyInput = static_cast<LONG>(0x80000001);
    void SetFramesWritten(LONG cFrames, BYTE bFill = 0x5A);
    void SetSampleHook(SampleHook hook);
    // Run on the calling thread after each call of nSlot is recorded (null: none).
    void SetCallHook(int nSlot, std::function<void()> hook);
    void SetEndOfStreamHook(SampleHook hook);
    // The interface the double hands out for IID_IPlugInProcessor.
    IUnknown* Identity();

    std::vector<ProcessorCall> Calls();
    // The slots called, in order, leaving out AddRef and Release when bWithRefs is false.
    std::vector<int> Slots(bool bWithRefs = false);
    size_t CountOf(int nSlot);
    void ClearCalls();
    // TRUE once nSlot has been called at least cCalls times; FALSE after dwMs.
    bool WaitForCalls(int nSlot, size_t cCalls, DWORD dwMs);

    LONG RefCount() const { return m_cRef; }
    // A reference for the test's own bookkeeping, taken without being recorded.
    void Hold() { InterlockedIncrement(&m_cRef); }
    // Processor doubles alive in the process.
    static LONG Live();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IPlugInProcessor
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    HRESULT STDMETHODCALLTYPE Reserved4() override;
    HRESULT STDMETHODCALLTYPE Reserved5() override;
    LONG STDMETHODCALLTYPE GetStateSize() override;
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override;
    // IInPlaceProcessor, IPlugInTimedProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                            LONG cFrames) override;
    // IBufToBufProcessor and IAsyncProcessor
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) override;
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override;
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames, BYTE* pOutput,
                                          LONG cOutputCapacity, LONG* pcFramesWritten) override;
    HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin* pPin) override;
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) override;
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override;
    // ITestControl
    LONG STDMETHODCALLTYPE Echo(LONG lValue) override;

    // Bytes per frame the processing calls assume when they touch the buffer (set by
    // SetInputFormat; 1 before).
    WORD BlockAlign();

private:
    ~CProcessorDouble();
    void Record(ProcessorCall call);
    BOOL Answer(int nSlot);
    void Touch(BYTE* pBuffer, LONG cFrames);

    const Options m_Options;
    volatile LONG m_cRef;
    CRITICAL_SECTION m_cs;         // guards everything below
    CONDITION_VARIABLE m_cvCalls;  // woken on every record
    std::vector<ProcessorCall> m_Calls;
    BOOL m_abAnswers[kProcessorSlots];
    HRESULT m_hrPages;
    std::vector<GUID> m_Pages;
    LONG m_cbState;
    std::vector<BYTE> m_StateBytes;
    BYTE m_bProcessAdd;
    std::deque<TailStep> m_Tail;
    bool m_bEndlessTail = false;
    TailStep m_EndlessStep;
    WORD m_nBlockAlign;
    WORD m_nOutputBlockAlign;  // SetOutputFormat's; 1 before
    UINT m_uAcceptedOutputs;
    LONG m_cOutputChecks;
    LONG m_cOutputBufferFrames;
    LONG m_cFramesWritten;
    BYTE m_bWrittenFill;
    CTransformOutputPin* m_pPin;
    SampleHook m_SampleHook;
    std::function<void()> m_aCallHooks[kProcessorSlots];
    SampleHook m_EndOfStreamHook;
};
