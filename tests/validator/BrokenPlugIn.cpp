// A plug-in that breaks the contract in exactly one way, chosen by VALIDATOR_FAULT at
// build time (BrokenIds.h); otherwise it is a sound pass-through of each kind.
#include <windows.h>
#include <process.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "ActiveMovieManager.h"
#include "BrokenIds.h"

#ifndef VALIDATOR_FAULT
#error VALIDATOR_FAULT names the fault this build has
#endif

namespace
{
// Builds one DLL around a single global factory, picked by the preprocessor from the fault number,
// and registers it from a static object's constructor. The host asks that factory for a name and
// for instances. The processors get reference counting, format checks and state from shared
// templates, while the page takes only the counting. SetInputFormat has to come before processing,
// because the frame size it stores turns frame counts into byte counts. The faults sit either in
// #if blocks or in conditions on the constant, so code outside the chosen fault behaves the same
// in each build that uses it.
const CLSID kClsid = DSP_BROKEN_CLSID(VALIDATOR_FAULT);

// Reference counting shared by the plug-in's objects.
template <class TBase>
class TCounted : public TBase
{
public:
    // The count starts at 0, not 1, so whoever receives a new object from CreateInstance has to
    // call this before the first Release.
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local because the object may be gone by the time the count is
        // returned.
        const LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0) delete this;
        return static_cast<ULONG>(cRef);
    }
    // Release deletes through this template's type, so the destructor must be virtual for a
    // derived one, such as that of CAsync which joins its thread, to run.
    virtual ~TCounted() = default;

protected:
    // Does the QueryInterface work for the derived classes: own is the one interface they answer
    // to besides IUnknown. Both give the same TBase pointer, so the object keeps one identity. A
    // refused request leaves null in *ppv.
    HRESULT Answer(REFIID riid, REFIID own, void** ppv)
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own))
        {
            *ppv = static_cast<TBase*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    volatile LONG m_cRef = 0;
};

// The parts every processor kind shares: no pages, 8 bytes of state, any PCM or float.
template <class TBase>
class TProcessorCommon : public TCounted<TBase>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return this->Answer(riid, IID_IPlugInProcessor, ppv);
    }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        // An empty page list is a success with a count of 0 and a null array, so the caller has
        // nothing to free.
        if (pPages == nullptr) return E_POINTER;
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetStateSize() override { return sizeof(m_abState); }
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override
    {
        // Only a size of exactly 8 is taken. Any other size returns FALSE before a byte is copied,
        // so a failed call leaves the buffer as it was, and in SetState the stored state.
        if (cbState != sizeof(m_abState)) return FALSE;
        std::memcpy(pState, m_abState, sizeof(m_abState));
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override
    {
        if (cbState != sizeof(m_abState)) return FALSE;
        std::memcpy(m_abState, pState, sizeof(m_abState));
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override
    {
        // Accepts just 16-bit PCM and 32-bit float, judged by the plain format tag. A
        // WAVE_FORMAT_EXTENSIBLE header is refused even if its samples are of those kinds.
        return (pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16) ||
               (pwfx->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && pwfx->wBitsPerSample == 32);
    }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        m_wfx = *pwfx;
        // Only the fixed part of the header is copied, so cbSize is cleared to keep the copy from
        // announcing extra bytes that do not follow it.
        m_wfx.cbSize = 0;
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    // Reports through *pcWritten how many frames it wrote, and by its result whether more is to
    // come. The sound build ends at once with 0 frames and FALSE. The faulty one fills each buffer
    // it is given: 480 frames of stereo float at 8 bytes a frame clear 3840 bytes.
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFrames, LONG* pcWritten) override
    {
#if VALIDATOR_FAULT == 4
        // Never done: silence for ever.
        std::memset(pBuffer, 0, static_cast<size_t>(cFrames) * m_wfx.nBlockAlign);
        *pcWritten = cFrames;
        return TRUE;
#else
        (void)pBuffer;
        (void)cFrames;
        *pcWritten = 0;
        return FALSE;
#endif
    }
    BOOL STDMETHODCALLTYPE StopProcessing() override
    {
        return TRUE;
    }

protected:
    WAVEFORMATEX m_wfx = {};
    BYTE m_abState[8] = {};
};

// Leaves the buffer untouched, which for in-place processing is the pass-through.
class CInPlace final : public TProcessorCommon<IInPlaceProcessor>
{
public:
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override
    {
#if VALIDATOR_FAULT == 3
        // Only float buffers can hold a NaN, so 16-bit input passes unchanged even in the faulty
        // build. The frame test keeps the write out of an empty buffer. One value, the first
        // sample of the first channel, is overwritten in each call.
        if (m_wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && cFrames > 0)
        {
            const float fNan = std::numeric_limits<float>::quiet_NaN();
            std::memcpy(pBuffer, &fNan, sizeof(fNan));
        }
#else
        (void)pBuffer;
        (void)cFrames;
#endif
        return TRUE;
    }
};

// An in-place pass-through with two parameters: "Depth" keeps what it is given, "Drive"
// (the fault) takes every value and keeps none, reading its default for ever.
class CParameterInPlace final : public TProcessorCommon<IInPlaceProcessor>, public IPlugInParameters
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // IPlugInParameters is a second base with its own pointer value, so it needs its own cast
        // here. IUnknown still goes through Answer, and so gives the same pointer whichever
        // interface is asked.
        if (ppv != nullptr && IsEqualIID(riid, IID_IPlugInParameters))
        {
            *ppv = static_cast<IPlugInParameters*>(this);
            AddRef();
            return S_OK;
        }
        return Answer(riid, IID_IPlugInProcessor, ppv);
    }
    // Overrides the counting for both bases, so that references taken through either interface
    // land in the one m_cRef. Release is forwarded for the same reason.
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return TProcessorCommon<IInPlaceProcessor>::AddRef();
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return TProcessorCommon<IInPlaceProcessor>::Release();
    }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }

    LONG STDMETHODCALLTYPE GetParameterCount() override { return 2; }
    BOOL STDMETHODCALLTYPE GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) override
    {
        // The limits here are repeated as literals in SetParameter, and the defaults in
        // GetParameter and m_fDepth, so a change to a row has to be made there too.
        static const PlugInParameterInfo kInfo[2] = {
            {L"Depth", L"%", 0.0f, 100.0f, 50.0f, PPK_CONTINUOUS, 0},
            {L"Drive", L"dB", 0.0f, 24.0f, 6.0f, PPK_CONTINUOUS, 0},
        };
        if (nIndex < 0 || nIndex > 1 || pInfo == nullptr) return FALSE;
        *pInfo = kInfo[nIndex];
        return TRUE;
    }
    const WCHAR* STDMETHODCALLTYPE GetParameterLabel(LONG, LONG) override { return nullptr; }
    float STDMETHODCALLTYPE GetParameter(LONG nIndex) override
    {
        // Drive is answered with its constant default: after SetParameter(1, 0.0f) has returned
        // TRUE, this still gives 6.
        return nIndex == 0 ? m_fDepth : 6.0f;
    }
    BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) override
    {
        // The range test is written as a negated "inside", so a NaN, for which both comparisons
        // are false, is refused as well. Depth takes 0 to 100 and Drive 0 to 24, ends included.
        if (nIndex < 0 || nIndex > 1 || !(fValue >= 0.0f && fValue <= (nIndex ? 24.0f : 100.0f)))
            return FALSE;
        if (nIndex == 0) m_fDepth = fValue;
        return TRUE;
    }

private:
    volatile float m_fDepth = 50.0f;
};

// Output in the input's format, when the catalogue has it.
template <class TBase>
class TConverting : public TProcessorCommon<TBase>
{
public:
    // Accepts any output format on its own, and leaves the real restriction to CheckFormatPair,
    // which sees both sides.
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pIn,
                                           const WAVEFORMATEX* pOut) override
    {
        return pIn->wFormatTag == pOut->wFormatTag && pIn->nChannels == pOut->nChannels &&
               pIn->nSamplesPerSec == pOut->nSamplesPerSec &&
               pIn->wBitsPerSample == pOut->wBitsPerSample;
    }
    // Nothing needs storing: a pair that passes CheckFormatPair has the same sample layout on both
    // sides, so m_wfx serves for the output too.
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cIn, LONG* pcOut) override
    {
        *pcOut = cIn;
        return TRUE;
    }
};

class CBufToBuf final : public TConverting<IBufToBufProcessor>
{
public:
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pIn, LONG cIn, BYTE* pOut, LONG cCapacity,
                                          LONG* pcWritten) override
    {
        // Copies no more than the smaller of the two frame counts, in every build. The capacity
        // fault lies only in the count reported afterwards: with 480 frames in and room for 480,
        // 480 are written and 481 claimed.
        const LONG cCopy = cIn < cCapacity ? cIn : cCapacity;
        std::memcpy(pOut, pIn, static_cast<size_t>(cCopy) * m_wfx.nBlockAlign);
        *pcWritten = cCopy;
#if VALIDATOR_FAULT == 5
        // Claims a frame more than the buffer holds.
        *pcWritten = cCapacity + 1;
#endif
        return TRUE;
    }
};

// Delivers each input sample as it comes. The faulty build also runs a thread that,
// for a short while after every stop, goes on asking for buffers and delivering.
class CAsync final : public TConverting<IAsyncProcessor>
{
public:
    CAsync()
    {
        // An auto-reset event, at first unset, so one SetEvent lets the thread through its wait
        // once. It must exist before the thread starts, since waiting on it is the first thing the
        // thread does.
        m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hThread =
            reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadProc, this, 0, nullptr));
    }
    ~CAsync() override
    {
        // The flag is set before the event, so that the thread, once woken, sees it and leaves its
        // loop. The other way round it could wake, find no flag and wait again with nobody left to
        // signal.
        InterlockedExchange(&m_bQuit, 1);
        SetEvent(m_hWake);
        if (m_hThread != nullptr)
        {
            // The thread works on this object's members, so the destructor waits for it to end
            // before closing the event. A burst under way tests the flag between its turns and so
            // is cut short.
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
        }
        CloseHandle(m_hWake);
    }
    HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin* pPin) override
    {
        // The pointer is kept without a reference of its own. It has to be set before samples or
        // the end of the stream arrive, as both are delivered through it.
        m_pPin = pPin;
        return S_OK;
    }
    BOOL STDMETHODCALLTYPE StopProcessing() override
    {
        // Wakes the thread and returns without waiting for it. With fault 6 this starts the late
        // burst; otherwise the thread finds an empty loop body and waits again.
        SetEvent(m_hWake);
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pIn) override
    {
        IMediaSample* pOut = nullptr;
        if (FAILED(CAsyncOutput::GetDeliveryBuffer(m_pPin, &pOut, nullptr, nullptr, 0)))
            return FALSE;
        BYTE* pSrc = nullptr;
        BYTE* pDst = nullptr;
        pIn->GetPointer(&pSrc);
        pOut->GetPointer(&pDst);
        LONG cb = pIn->GetActualDataLength();
        // Input longer than the delivery buffer is cut to what fits, and the length set on the
        // output is that of the bytes really copied.
        if (cb > pOut->GetSize()) cb = pOut->GetSize();
        std::memcpy(pDst, pSrc, static_cast<size_t>(cb));
        pOut->SetActualDataLength(cb);
        REFERENCE_TIME tStart = 0;
        REFERENCE_TIME tStop = 0;
        // Times are passed on only when the input has them, so an untimed sample does not go out
        // stamped with zeros.
        if (SUCCEEDED(pIn->GetTime(&tStart, &tStop))) pOut->SetTime(&tStart, &tStop);
        const HRESULT hr = CAsyncOutput::Deliver(m_pPin, pOut);
        // GetDeliveryBuffer gave a reference to this method, which is given back whether or not
        // the delivery succeeded.
        pOut->Release();
        return SUCCEEDED(hr);
    }
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override
    {
        return SUCCEEDED(CAsyncOutput::DeliverEndOfStream(m_pPin));
    }

private:
    static unsigned __stdcall ThreadProc(void* pContext)
    {
        CAsync* pThis = static_cast<CAsync*>(pContext);
        // Leaves when m_bQuit is set, and also when the wait itself fails, so a bad event handle
        // cannot make the loop spin.
        while (WaitForSingleObject(pThis->m_hWake, INFINITE) == WAIT_OBJECT_0 && !pThis->m_bQuit)
        {
#if VALIDATOR_FAULT == 6
            // 30 ms of deliveries after the stop; the pin lives as long as the filter.
            for (int i = 0; i < 6 && !pThis->m_bQuit; ++i)
            {
                IMediaSample* pOut = nullptr;
                if (SUCCEEDED(
                        CAsyncOutput::GetDeliveryBuffer(pThis->m_pPin, &pOut, nullptr, nullptr, 0)))
                {
                    CAsyncOutput::Deliver(pThis->m_pPin, pOut);
                    pOut->Release();
                }
                // Sent on each turn, even when no buffer was to be had, so the pin still gets a
                // late call if the stopped stream hands out no more buffers.
                CAsyncOutput::DeliverEndOfStream(pThis->m_pPin);
                Sleep(5);
            }
#endif
        }
        return 0;
    }

    CTransformOutputPin* m_pPin = nullptr;
    HANDLE m_hWake = nullptr;
    HANDLE m_hThread = nullptr;
    volatile LONG m_bQuit = 0;
};

// A page that makes its own window; the faulty build refuses to deactivate.
class CPage final : public TCounted<IPlugInPageWindow>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        // IPlugInPageWindow is answered here, and IPlugInPage and IUnknown by Answer.
        if (ppv != nullptr && IsEqualIID(riid, IID_IPlugInPageWindow))
        {
            *ppv = static_cast<IPlugInPageWindow*>(this);
            AddRef();
            return S_OK;
        }
        return Answer(riid, IID_IPlugInPage, ppv);
    }
    BOOL STDMETHODCALLTYPE SetObject(IUnknown*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ReleaseObject() override { return TRUE; }
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    BOOL STDMETHODCALLTYPE OnActivate() override { return TRUE; }
    BOOL STDMETHODCALLTYPE OnDeactivate() override { return VALIDATOR_FAULT == 7 ? FALSE : TRUE; }
    BOOL STDMETHODCALLTYPE OnShow(UINT) override { return TRUE; }
    BOOL STDMETHODCALLTYPE Apply() override { return TRUE; }
    BOOL STDMETHODCALLTYPE OnObjectSet() override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise*) override { return TRUE; }
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND hwndParent) override
    {
        // The window is a child without WS_VISIBLE, so it stays hidden until somebody shows it.
        // STATIC is a system window class and needs no module handle. A failure returns null and
        // leaves m_hwnd null.
        m_hwnd = CreateWindowExW(0, L"STATIC", L"broken page", WS_CHILD, 0, 0, 200, 100, hwndParent,
                                 nullptr, nullptr, nullptr);
        return m_hwnd;
    }
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override
    {
        if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
        // Clearing the handle makes a second call do nothing but return TRUE.
        m_hwnd = nullptr;
        return TRUE;
    }

private:
    HWND m_hwnd = nullptr;
};

// One factory for every processor kind: TFactoryBase is the kind's factory interface and TObject
// the class it makes. Faults 1 and 2 are in here, so they need no faulty processor.
template <class TFactoryBase, class TObject>
class TFilterFactory final : public TFactoryBase
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &kClsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override
    {
        return VALIDATOR_FAULT == 1 ? nullptr : L"Validator broken plug-in";
    }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        if (VALIDATOR_FAULT == 2) return nullptr;
        // CParameterInPlace has two interface bases, so the cast names the one whose IUnknown is
        // returned. The object comes with a count of 0, and null is returned when memory runs out.
        return static_cast<IPlugInProcessor*>(new (std::nothrow) TObject());
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }
};

class CPageFactory final : public IPropPageFactory
{
public:
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &kClsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Validator broken page"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        return static_cast<IPlugInPage*>(new (std::nothrow) CPage());
    }
    // No resource module and no dialog number are given, since the page makes its window in
    // CreatePageWindow and has no dialog template.
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override { return nullptr; }
    int STDMETHODCALLTYPE GetDialogID() override { return 0; }
};

#if VALIDATOR_FAULT == 5
TFilterFactory<IBufToBufFactory, CBufToBuf> g_Factory;
#elif VALIDATOR_FAULT == 6
TFilterFactory<IAsyncFactory, CAsync> g_Factory;
#elif VALIDATOR_FAULT == 7
CPageFactory g_Factory;
#elif VALIDATOR_FAULT == 8
TFilterFactory<IInPlaceFactory, CParameterInPlace> g_Factory;
#else
// Faults 1 to 4 come here: 1 and 2 act in the factory, 3 in CInPlace and 4 in the RenderTail it
// inherits.
TFilterFactory<IInPlaceFactory, CInPlace> g_Factory;
#endif

// Its constructor runs when the DLL is loaded. Within one source file globals are constructed in
// the order of their definitions, so g_Registration has to stay below g_Factory.
struct SRegistration
{
    SRegistration() { CActiveMovieManager::AddFactory(&g_Factory); }
} g_Registration;
}  // namespace
