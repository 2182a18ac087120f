// CProcessorDouble: recorded calls and configured answers.
#include "ProcessorDouble.h"

#include <float.h>

#include <algorithm>

namespace
{
// Processors alive in the whole process. It is changed with interlocked operations because the
// last Release may come from any thread.
volatile LONG g_cLiveProcessors = 0;

// A lock scope for the double's critical section.
class CSection
{
public:
    // Holds the section until the end of the enclosing scope, early returns included. Copying is
    // ruled out because a copy would leave the section a second time.
    explicit CSection(CRITICAL_SECTION* pcs) : m_pcs(pcs) { EnterCriticalSection(m_pcs); }
    ~CSection() { LeaveCriticalSection(m_pcs); }
    CSection(const CSection&) = delete;
    CSection& operator=(const CSection&) = delete;

private:
    CRITICAL_SECTION* const m_pcs;
};

// Notes the calling thread, so a test can tell which thread the filter used for a call.
ProcessorCall MakeCall(int nSlot)
{
    ProcessorCall call;
    call.m_nSlot = nSlot;
    call.m_dwThread = GetCurrentThreadId();
    return call;
}

// The flag is set only for a non-null pointer, which keeps a missing format apart from one full of
// zeros. Extra bytes behind the fixed structure are not recorded.
ProcessorCall FormatCall(int nSlot, const WAVEFORMATEX* pwfx)
{
    ProcessorCall call = MakeCall(nSlot);
    if (pwfx)
    {
        call.m_bHasFormat = true;
        CopyMemory(&call.m_Format, pwfx,
                   sizeof(WAVEFORMATEX));  // the library hands over 18 bytes at least
    }
    return call;
}
}  // namespace

// The count starts at 0, so the creator has to take the first reference. The other defaults make
// an agreeable plug-in: every answer is TRUE, all sixteen output checks pass, sample data stays
// unchanged and conversions fill the whole output capacity.
CProcessorDouble::CProcessorDouble(const Options& options)
    : m_Options(options),
      m_cRef(0),
      m_hrPages(S_OK),
      m_cbState(0),
      m_bProcessAdd(0),
      m_nBlockAlign(1),
      m_nOutputBlockAlign(1),
      m_uAcceptedOutputs(0xFFFF),
      m_cOutputChecks(0),
      m_cOutputBufferFrames(-1),
      m_cFramesWritten(kWriteCapacity),
      m_bWrittenFill(0x5A),
      m_pPin(nullptr)
{
    InitializeCriticalSection(&m_cs);
    InitializeConditionVariable(&m_cvCalls);
    std::fill(std::begin(m_abAnswers), std::end(m_abAnswers), TRUE);
    InterlockedIncrement(&g_cLiveProcessors);
}

// Reached from Release when the count drops to 0. No thread may still be waiting for calls or
// inside the section at that point.
CProcessorDouble::~CProcessorDouble()
{
    DeleteCriticalSection(&m_cs);
    InterlockedDecrement(&g_cLiveProcessors);
}

// An unlocked snapshot. It is exact only while no other thread is creating or releasing a
// processor.
LONG CProcessorDouble::Live()
{
    return g_cLiveProcessors;
}

// nSlot indexes the table directly and must be a valid slot. The methods record a call before they
// read its answer, so a call hook can still change the answer to the call in progress.
void CProcessorDouble::SetAnswer(int nSlot, BOOL bAnswer)
{
    CSection lock(&m_cs);
    m_abAnswers[nSlot] = bAnswer;
}

// The pages are handed out only with a success code; with a failure code they are ignored.
void CProcessorDouble::SetPagesAnswer(HRESULT hr, const std::vector<GUID>& pages)
{
    CSection lock(&m_cs);
    m_hrPages = hr;
    m_Pages = pages;
}

// The reported size is independent of the bytes given to SetStateBytes, so a test can make the two
// disagree.
void CProcessorDouble::SetStateSize(LONG cbState)
{
    CSection lock(&m_cs);
    m_cbState = cbState;
}

void CProcessorDouble::SetStateBytes(const std::vector<BYTE>& bytes)
{
    CSection lock(&m_cs);
    m_StateBytes = bytes;
}

// The value is added to each byte modulo 256: adding 10 to 250 stores 4. Zero leaves the buffer
// alone.
void CProcessorDouble::SetProcessAdd(BYTE bAdd)
{
    CSection lock(&m_cs);
    m_bProcessAdd = bAdd;
}

// This step answers whenever the queue from SetTail is empty. Queued steps go first, and SetTail
// leaves the endless step in force.
void CProcessorDouble::SetEndlessTail(const TailStep& step)
{
    CSection lock(&m_cs);
    m_bEndlessTail = true;
    m_EndlessStep = step;
}

// Replaces whatever is left in the queue. Each RenderTail call uses up one step.
void CProcessorDouble::SetTail(const std::vector<TailStep>& steps)
{
    CSection lock(&m_cs);
    m_Tail.assign(steps.begin(), steps.end());
}

// Returns a copy made under the lock, so a test can read it while other threads go on recording.
// Buffer and object pointers in it serve for comparison, since what they point to may be gone.
std::vector<ProcessorCall> CProcessorDouble::Calls()
{
    CSection lock(&m_cs);
    return m_Calls;
}

// Leaves out AddRef and Release on request, so that a test can compare the order of the real work.
// Queries stay in the list.
std::vector<int> CProcessorDouble::Slots(bool bWithRefs)
{
    CSection lock(&m_cs);
    std::vector<int> slots;
    for (const ProcessorCall& call : m_Calls)
    {
        if (bWithRefs || (call.m_nSlot != SlotAddRef && call.m_nSlot != SlotRelease))
            slots.push_back(call.m_nSlot);
    }
    return slots;
}

size_t CProcessorDouble::CountOf(int nSlot)
{
    CSection lock(&m_cs);
    return static_cast<size_t>(std::count_if(m_Calls.begin(), m_Calls.end(),
                                             [nSlot](const ProcessorCall& c)
                                             { return c.m_nSlot == nSlot; }));
}

void CProcessorDouble::ClearCalls()
{
    CSection lock(&m_cs);
    m_Calls.clear();
}

// Waits until at least cCalls calls to the slot are in the list, counting those already there. The
// count is checked before the time, so a wait of 0 ms is a single look.
bool CProcessorDouble::WaitForCalls(int nSlot, size_t cCalls, DWORD dwMs)
{
    const ULONGLONG ullDeadline = GetTickCount64() + dwMs;
    CSection lock(&m_cs);
    for (;;)
    {
        const size_t cSeen = static_cast<size_t>(std::count_if(m_Calls.begin(), m_Calls.end(),
                                                               [nSlot](const ProcessorCall& c)
                                                               { return c.m_nSlot == nSlot; }));
        if (cSeen >= cCalls) return true;
        const ULONGLONG ullNow = GetTickCount64();
        if (ullNow >= ullDeadline) return false;
        // Sleeping gives up the section so that Record can add calls. A wake-up may be for another
        // slot or for nothing, so the loop counts again and sleeps for the rest: a 1000 ms wait
        // woken after 300 ms goes on for 700.
        SleepConditionVariableCS(&m_cvCalls, &m_cs, static_cast<DWORD>(ullDeadline - ullNow));
    }
}

WORD CProcessorDouble::BlockAlign()
{
    CSection lock(&m_cs);
    return m_nBlockAlign;
}

// Each interface method comes through here before doing its work. The hook is copied under the
// lock but run after it is released, so it may block or call back into the double without holding
// up other threads. Callers must not hold the section, or that would be lost.
void CProcessorDouble::Record(ProcessorCall call)
{
    const int nSlot = call.m_nSlot;
    std::function<void()> hook;
    {
        CSection lock(&m_cs);
        m_Calls.push_back(std::move(call));
        WakeAllConditionVariable(&m_cvCalls);
        if (nSlot >= 0 && nSlot < kProcessorSlots) hook = m_aCallHooks[nSlot];
    }
    if (hook) hook();
}

// An empty function removes the hook. A call whose hook has already been copied out still runs the
// old one.
void CProcessorDouble::SetCallHook(int nSlot, std::function<void()> hook)
{
    CSection lock(&m_cs);
    m_aCallHooks[nSlot] = std::move(hook);
}

BOOL CProcessorDouble::Answer(int nSlot)
{
    CSection lock(&m_cs);
    return m_abAnswers[nSlot];
}

// The settings are read under the lock, and the buffer is changed outside it. The length comes
// from the input format: 100 frames at a block alignment of 4 are 400 bytes.
void CProcessorDouble::Touch(BYTE* pBuffer, LONG cFrames)
{
    BYTE bAdd;
    LONG cbTouched;
    {
        CSection lock(&m_cs);
        bAdd = m_bProcessAdd;
        cbTouched = cFrames * m_nBlockAlign;
    }
    if (!pBuffer || bAdd == 0) return;
    for (LONG i = 0; i < cbTouched; ++i) pBuffer[i] = static_cast<BYTE>(pBuffer[i] + bAdd);
}

// Refused queries are recorded too. IUnknown and IPlugInProcessor share one pointer, which keeps
// the object's identity the same whichever of them is asked for.
HRESULT STDMETHODCALLTYPE CProcessorDouble::QueryInterface(REFIID riid, void** ppv)
{
    ProcessorCall call = MakeCall(SlotQueryInterface);
    call.m_iid = riid;
    void* pInterface = nullptr;
    if (riid == IID_IUnknown || (riid == IID_IPlugInProcessor && m_Options.m_bOffersProcessor))
        pInterface = Identity();
    else if (riid == IID_IPlugInTimedProcessor && m_Options.m_bOffersTimed)
        pInterface = static_cast<IPlugInTimedProcessor*>(this);
    else if (riid == IID_ITestControl && m_Options.m_bOffersControl)
        pInterface = static_cast<ITestControl*>(this);
    call.m_hr = pInterface ? S_OK : E_NOINTERFACE;
    Record(call);
    if (!ppv) return E_POINTER;
    *ppv = pInterface;
    if (!pInterface) return E_NOINTERFACE;
    // The count is raised here and not through AddRef, so the list shows only the AddRef calls
    // made from outside.
    InterlockedIncrement(&m_cRef);
    return S_OK;
}

ULONG STDMETHODCALLTYPE CProcessorDouble::AddRef()
{
    Record(MakeCall(SlotAddRef));
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CProcessorDouble::Release()
{
    // Recording has to come before the decrement. Once this reference is given up, another
    // thread's Release may destroy the object and its list. The return value comes from a local
    // for the same reason.
    Record(MakeCall(SlotRelease));
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

// A configured failure is returned before the structure is looked at, so the caller's fields stay
// as they were. An empty list succeeds with a null array; otherwise the caller owns the array and
// frees it with CoTaskMemFree.
HRESULT STDMETHODCALLTYPE CProcessorDouble::GetPages(CAUUID* pPages)
{
    Record(MakeCall(SlotGetPages));
    CSection lock(&m_cs);
    if (FAILED(m_hrPages)) return m_hrPages;
    if (!pPages) return E_POINTER;
    pPages->cElems = static_cast<ULONG>(m_Pages.size());
    pPages->pElems = nullptr;
    if (!m_Pages.empty())
    {
        pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(m_Pages.size() * sizeof(GUID)));
        if (!pPages->pElems) return E_OUTOFMEMORY;
        std::copy(m_Pages.begin(), m_Pages.end(), pPages->pElems);
    }
    return m_hrPages;
}

HRESULT STDMETHODCALLTYPE CProcessorDouble::Reserved4()
{
    Record(MakeCall(SlotReserved4));
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CProcessorDouble::Reserved5()
{
    Record(MakeCall(SlotReserved5));
    return E_NOTIMPL;
}

LONG STDMETHODCALLTYPE CProcessorDouble::GetStateSize()
{
    Record(MakeCall(SlotGetStateSize));
    CSection lock(&m_cs);
    return m_cbState;
}

// Fills the buffer by repeating the configured bytes: with 1, 2, 3 and a size of 5 it writes 1, 2,
// 3, 1, 2. Without any it writes zeros, and with a FALSE answer it writes nothing.
BOOL STDMETHODCALLTYPE CProcessorDouble::GetState(BYTE* pState, LONG cbState)
{
    ProcessorCall call = MakeCall(SlotGetState);
    call.m_pBuffer = pState;
    call.m_lCount = cbState;
    Record(call);
    CSection lock(&m_cs);
    if (m_abAnswers[SlotGetState] && pState)
    {
        for (LONG i = 0; i < cbState; ++i)
            pState[i] = m_StateBytes.empty()
                            ? 0
                            : m_StateBytes[static_cast<size_t>(i) % m_StateBytes.size()];
    }
    return m_abAnswers[SlotGetState];
}

BOOL STDMETHODCALLTYPE CProcessorDouble::SetState(const BYTE* pState, LONG cbState)
{
    ProcessorCall call = MakeCall(SlotSetState);
    call.m_pBuffer = pState;
    call.m_lCount = cbState;
    // The content is copied because the caller's buffer may be gone when the test looks. A null
    // pointer or a size of zero or less leaves the copy empty.
    if (pState && cbState > 0) call.m_Bytes.assign(pState, pState + cbState);
    Record(call);
    return Answer(SlotSetState);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    Record(FormatCall(SlotCheckInputFormat, pwfx));
    return Answer(SlotCheckInputFormat);
}

// The block alignment changes only when the format is accepted and its value is not zero. A
// refused format leaves the previous one in use for Touch and RenderTail.
BOOL STDMETHODCALLTYPE CProcessorDouble::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    Record(FormatCall(SlotSetInputFormat, pwfx));
    CSection lock(&m_cs);
    if (m_abAnswers[SlotSetInputFormat] && pwfx && pwfx->nBlockAlign)
        m_nBlockAlign = pwfx->nBlockAlign;
    return m_abAnswers[SlotSetInputFormat];
}

BOOL STDMETHODCALLTYPE CProcessorDouble::StartProcessing()
{
    ProcessorCall call = MakeCall(SlotStartProcessing);
    // A mask of 0 reads the floating-point control word without changing it, so the record shows
    // the state in which the filter made the call.
    call.m_uControl87 = _control87(0, 0);
    Record(call);
    return Answer(SlotStartProcessing);
}

// Plays one scripted step, or the endless one. With neither, it answers FALSE and leaves both the
// buffer and the caller's count untouched.
BOOL STDMETHODCALLTYPE CProcessorDouble::RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                                    LONG* pcFramesWritten)
{
    ProcessorCall call = MakeCall(SlotRenderTail);
    call.m_pBuffer = pBuffer;
    call.m_lCount = cFramesAvailable;
    call.m_llPosition = pcFramesWritten ? *pcFramesWritten : -1;  // what the filter preset
    Record(call);
    TailStep step;
    step.m_bAnswer = FALSE;
    WORD nBlockAlign;
    {
        CSection lock(&m_cs);
        if (!m_Tail.empty())
        {
            step = m_Tail.front();
            m_Tail.pop_front();
        }
        else if (m_bEndlessTail)
        {
            step = m_EndlessStep;
        }
        nBlockAlign = m_nBlockAlign;
    }
    // A negative frame count stands for all that is available. A larger count than that is still
    // reported in full although the fill stops at the buffer's end: a step of 500 with 100
    // available writes 100 frames and reports 500.
    const LONG cFrames = step.m_cFrames < 0 ? cFramesAvailable : step.m_cFrames;
    if (step.m_bAnswer && pBuffer)
        FillMemory(pBuffer, static_cast<SIZE_T>(std::min(cFrames, cFramesAvailable)) * nBlockAlign,
                   step.m_bFill);
    if (pcFramesWritten && step.m_bAnswer) *pcFramesWritten = cFrames;
    return step.m_bAnswer;
}

BOOL STDMETHODCALLTYPE CProcessorDouble::StopProcessing()
{
    Record(MakeCall(SlotStopProcessing));
    return Answer(SlotStopProcessing);
}

// The buffer is changed even when the answer is FALSE, so a test can see what the filter does with
// data from a failed call.
BOOL STDMETHODCALLTYPE CProcessorDouble::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    ProcessorCall call = MakeCall(SlotProcessInPlace);
    call.m_pBuffer = pBuffer;
    call.m_lCount = cFrames;
    Record(call);
    Touch(pBuffer, cFrames);
    return Answer(SlotProcessInPlace);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                                          LONG cFrames)
{
    ProcessorCall call = MakeCall(SlotProcessInPlaceAt);
    call.m_pBuffer = pBuffer;
    call.m_lCount = cFrames;
    call.m_llPosition = llPosition;
    Record(call);
    Touch(pBuffer, cFrames);
    return Answer(SlotProcessInPlaceAt);
}

// The object reaches IUnknown through several bases, so one path has to be chosen. The choice
// depends on the kind alone, as COM expects the same identity pointer each time.
IUnknown* CProcessorDouble::Identity()
{
    switch (m_Options.m_eKind)
    {
        case KindBufToBuf:
            return static_cast<IBufToBufProcessor*>(this);
        case KindAsync:
            return static_cast<IAsyncProcessor*>(this);
        default:
            return static_cast<IPlugInTimedProcessor*>(this);
    }
}

// Bit n decides output check n, counting from 0: a value of 5 accepts the first and third checks
// and refuses the second. Setting it does not restart the counter.
void CProcessorDouble::SetAcceptedOutputs(UINT uAccepted)
{
    CSection lock(&m_cs);
    m_uAcceptedOutputs = uAccepted;
}

// A negative count makes GetOutputBufferFrames leave the caller's value as it was.
void CProcessorDouble::SetOutputBufferFrames(LONG cFrames)
{
    CSection lock(&m_cs);
    m_cOutputBufferFrames = cFrames;
}

// Takes a frame count or one of two special values: kWriteCapacity fills the whole output, and
// kCopyInput copies the input and ignores bFill.
void CProcessorDouble::SetFramesWritten(LONG cFrames, BYTE bFill)
{
    CSection lock(&m_cs);
    m_cFramesWritten = cFrames;
    m_bWrittenFill = bFill;
}

void CProcessorDouble::SetSampleHook(SampleHook hook)
{
    CSection lock(&m_cs);
    m_SampleHook = std::move(hook);
}

void CProcessorDouble::SetEndOfStreamHook(SampleHook hook)
{
    CSection lock(&m_cs);
    m_EndOfStreamHook = std::move(hook);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    ProcessorCall call = FormatCall(SlotCheckOutputFormat, pwfxOut);
    if (pwfxOut) call.m_Format.cbSize = pwfxOut->cbSize;
    Record(call);
    CSection lock(&m_cs);
    // The counter moves on even when the slot's own answer is FALSE. After sixteen checks the mask
    // repeats, so the seventeenth uses bit 0 again.
    const LONG nCall = m_cOutputChecks++;
    return m_abAnswers[SlotCheckOutputFormat] && ((m_uAcceptedOutputs >> (nCall % 16)) & 1);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                         const WAVEFORMATEX* pwfxOut)
{
    ProcessorCall call = FormatCall(SlotCheckFormatPair, pwfxIn);
    // Sixteen bytes stop just before cbSize, so the output's cbSize does not reach the record.
    if (pwfxOut) CopyMemory(&call.m_Output, pwfxOut, 16);
    Record(call);
    return Answer(SlotCheckFormatPair);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::SetOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    Record(FormatCall(SlotSetOutputFormat, pwfxOut));
    CSection lock(&m_cs);
    // Kept apart from the input's alignment because ProcessBuffers sizes what it writes by the
    // output format.
    if (m_abAnswers[SlotSetOutputFormat] && pwfxOut && pwfxOut->nBlockAlign)
        m_nOutputBlockAlign = pwfxOut->nBlockAlign;
    return m_abAnswers[SlotSetOutputFormat];
}

BOOL STDMETHODCALLTYPE CProcessorDouble::GetOutputBufferFrames(LONG cInputFrames,
                                                               LONG* pcOutputFrames)
{
    ProcessorCall call = MakeCall(SlotGetOutputBufferFrames);
    call.m_lCount = cInputFrames;
    // The caller's value is noted before it may be overwritten below; -1 marks a null pointer.
    call.m_lCapacity = pcOutputFrames ? *pcOutputFrames : -1;
    Record(call);
    CSection lock(&m_cs);
    if (m_abAnswers[SlotGetOutputBufferFrames] && pcOutputFrames && m_cOutputBufferFrames >= 0)
        *pcOutputFrames = m_cOutputBufferFrames;
    return m_abAnswers[SlotGetOutputBufferFrames];
}

// A FALSE answer leaves the output and the count untouched. Otherwise the call copies or fills,
// always within the output capacity, and holds the lock while writing.
BOOL STDMETHODCALLTYPE CProcessorDouble::ProcessBuffers(const BYTE* pInput, LONG cInputFrames,
                                                        BYTE* pOutput, LONG cOutputCapacity,
                                                        LONG* pcFramesWritten)
{
    ProcessorCall call = MakeCall(SlotProcessBuffers);
    call.m_pBuffer = pInput;
    call.m_lCount = cInputFrames;
    call.m_pOutput = pOutput;
    call.m_lCapacity = cOutputCapacity;
    call.m_llPosition = pcFramesWritten ? *pcFramesWritten : -1;  // what the filter preset
    Record(call);
    CSection lock(&m_cs);
    if (!m_abAnswers[SlotProcessBuffers]) return FALSE;
    if (m_cFramesWritten == kCopyInput)
    {
        // The smaller of input and capacity is copied: 400 input frames with room for 512 copy
        // 400. The byte count uses the output's alignment, so this mode needs input frames of the
        // same size.
        const LONG cCopied = std::max(0L, std::min(cInputFrames, cOutputCapacity));
        if (pInput && pOutput && cCopied > 0)
            CopyMemory(pOutput, pInput, static_cast<SIZE_T>(cCopied) * m_nOutputBlockAlign);
        if (pcFramesWritten) *pcFramesWritten = cCopied;
        return TRUE;
    }
    const LONG cFrames = m_cFramesWritten == kWriteCapacity ? cOutputCapacity : m_cFramesWritten;
    if (pOutput && cFrames > 0)
        FillMemory(pOutput,
                   static_cast<SIZE_T>(std::min(cFrames, cOutputCapacity)) * m_nOutputBlockAlign,
                   m_bWrittenFill);
    // A configured count is reported unclipped: 600 with a capacity of 512 fills 512 frames and
    // reports 600.
    if (pcFramesWritten) *pcFramesWritten = cFrames;
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CProcessorDouble::SetOutputPin(CTransformOutputPin* pPin)
{
    ProcessorCall call = MakeCall(SlotSetOutputPin);
    call.m_pObject = pPin;
    Record(call);
    CSection lock(&m_cs);
    // Stored without taking a reference, so the pin has to outlive its use by the hooks.
    m_pPin = pPin;
    return S_OK;
}

BOOL STDMETHODCALLTYPE CProcessorDouble::ProcessSample(IMediaSample* pSample)
{
    ProcessorCall call = MakeCall(SlotProcessSample);
    call.m_pObject = pSample;
    // The -1 for a missing sample stays distinct from the 0 of an empty one.
    call.m_lCount = pSample ? pSample->GetActualDataLength() : -1;
    Record(call);
    SampleHook hook;
    CTransformOutputPin* pPin;
    {
        CSection lock(&m_cs);
        hook = m_SampleHook;
        pPin = m_pPin;
    }
    // The hook runs outside the lock, so it may deliver samples or block. Both the hook and the
    // configured answer have to be TRUE for the call to succeed.
    const BOOL bHook = hook ? hook(pSample, pPin) : TRUE;
    return bHook && Answer(SlotProcessSample);
}

BOOL STDMETHODCALLTYPE CProcessorDouble::NotifyEndOfStream()
{
    Record(MakeCall(SlotNotifyEndOfStream));
    SampleHook hook;
    CTransformOutputPin* pPin;
    {
        CSection lock(&m_cs);
        hook = m_EndOfStreamHook;
        pPin = m_pPin;
    }
    // The hook has the same type as the one for samples and gets a null sample here. It still
    // receives the pin, so it can send out remaining data.
    const BOOL bHook = hook ? hook(nullptr, pPin) : TRUE;
    return bHook && Answer(SlotNotifyEndOfStream);
}

// The reply differs from the argument, so a test can tell a real call from a value merely handed
// back.
LONG STDMETHODCALLTYPE CProcessorDouble::Echo(LONG lValue)
{
    ProcessorCall call = MakeCall(SlotControlEcho);
    call.m_lCount = lValue;
    Record(call);
    return lValue + 1;
}
