// An asynchronous plug-in built for Microsoft's ABI (clang, x86_64-pc-windows-msvc) with
// no system headers and no C run time. Its own thread delivers every input sample,
// negated, through DShowProxy.dll's CAsyncOutput exports, and the end of stream after
// NotifyEndOfStream; StopProcessing ends the thread. MsvcAbi.h mirrors the public header.
#include "MsvcAbi.h"

typedef __int64 REFERENCE_TIME;
typedef void* HANDLE;

// The class this plug-in serves. {8D3C21A4-6F0B-4E7D-9A52-3C18E07B5F91}
const _GUID CLSID_MsvcAsync = {
    0x8D3C21A4, 0x6F0B, 0x4E7D, {0x9A, 0x52, 0x3C, 0x18, 0xE0, 0x7B, 0x5F, 0x91}};
// The plug-in's counters, reached through the filter. {2E6B9F13-7C45-4A08-B1D2-95E4C3A70F6B}
const _GUID IID_IMsvcAsyncProbe = {
    0x2E6B9F13, 0x7C45, 0x4A08, {0xB1, 0xD2, 0x95, 0xE4, 0xC3, 0xA7, 0x0F, 0x6B}};

extern "C"
{
    __declspec(dllimport) HANDLE
        __stdcall CreateThread(void*, unsigned __int64, DWORD(__stdcall*)(void*), void*, DWORD,
                               DWORD*);
    __declspec(dllimport) DWORD __stdcall WaitForSingleObject(HANDLE, DWORD);
    __declspec(dllimport) BOOL __stdcall CloseHandle(HANDLE);
    __declspec(dllimport) HANDLE __stdcall CreateEventW(void*, BOOL, BOOL, const WCHAR*);
    __declspec(dllimport) BOOL __stdcall SetEvent(HANDLE);
    __declspec(dllimport) void __stdcall AcquireSRWLockExclusive(void**);
    __declspec(dllimport) void __stdcall ReleaseSRWLockExclusive(void**);
}

// The platform's sample interface: a COM interface, laid out alike by every compiler.
struct IMediaSample : public IUnknown
{
    virtual HRESULT __stdcall GetPointer(BYTE** ppBuffer) = 0;
    virtual LONG __stdcall GetSize() = 0;
    virtual HRESULT __stdcall GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT __stdcall SetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd) = 0;
    virtual HRESULT __stdcall IsSyncPoint() = 0;
    virtual HRESULT __stdcall SetSyncPoint(BOOL b) = 0;
    virtual HRESULT __stdcall IsPreroll() = 0;
    virtual HRESULT __stdcall SetPreroll(BOOL b) = 0;
    virtual LONG __stdcall GetActualDataLength() = 0;
    virtual HRESULT __stdcall SetActualDataLength(LONG l) = 0;
};

class CTransformOutputPin;  // the library's; only ever passed back to it

struct IAsyncProcessor : public IPlugInProcessor
{
    virtual BOOL __stdcall CheckOutputFormat(const void* pwfxOut) = 0;
    virtual BOOL __stdcall CheckFormatPair(const void* pwfxIn, const void* pwfxOut) = 0;
    virtual BOOL __stdcall SetOutputFormat(const void* pwfxOut) = 0;
    virtual BOOL __stdcall GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) = 0;
    virtual HRESULT __stdcall SetOutputPin(CTransformOutputPin* pPin) = 0;
    virtual BOOL __stdcall ProcessSample(IMediaSample* pSample) = 0;
    virtual BOOL __stdcall NotifyEndOfStream() = 0;
};

struct IMsvcAsyncProbe : public IUnknown
{
    virtual LONG __stdcall Calls(int nWhich) = 0;  // a MsvcAsyncCall
    virtual LONG __stdcall References() = 0;
};

enum MsvcAsyncCall
{
    CALL_SET_OUTPUT_PIN,
    CALL_START,
    CALL_STOP,
    CALL_SAMPLES,
    CALL_DELIVERED,      // deliveries the pin accepted
    CALL_REFUSED,        // buffer requests or deliveries the pin refused
    CALL_END_OF_STREAM,  // ends of stream the pin accepted
    CALL_DROPPED,        // input bytes that did not fit the queue
    CALL_PIN_CHANGED,    // SetOutputPin with another pin than before
    CALL_STOP_TIMEOUT,   // StopProcessing gave up waiting for the thread
    CALL_COUNT,
};

class CAsyncOutput
{
public:
    __declspec(dllimport) static long GetDeliveryBuffer(CTransformOutputPin* pPin,
                                                        IMediaSample** ppSample,
                                                        REFERENCE_TIME* pStartTime,
                                                        REFERENCE_TIME* pEndTime, DWORD dwFlags);
    __declspec(dllimport) static long Deliver(CTransformOutputPin* pPin, IMediaSample* pSample);
    __declspec(dllimport) static long DeliverEndOfStream(CTransformOutputPin* pPin);
};

volatile LONG g_cCalls[CALL_COUNT];

void Count(int nWhich, LONG cAdd = 1)
{
    __atomic_add_fetch(&g_cCalls[nWhich], cAdd, __ATOMIC_SEQ_CST);
}

// Input bytes waiting for the thread; no heap without a C run time.
const LONG kQueueBytes = 1 << 20;
BYTE g_abQueue[kQueueBytes];

// One processor object, made once. Guarded by m_lock: the queue, its counts and the
// end-of-stream flag; the thread handle and pin change only with the thread stopped.
class CProcessor final : public TStatelessProcessor<IAsyncProcessor>, public IMsvcAsyncProbe
{
public:
    constexpr CProcessor() {}

    HRESULT __stdcall QueryInterface(const _GUID& riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IPlugInProcessor))
            *ppv = static_cast<IAsyncProcessor*>(this);
        else if (SameGuid(riid, IID_IMsvcAsyncProbe))
            *ppv = static_cast<IMsvcAsyncProbe*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        __atomic_add_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST);
        return S_OK;
    }
    ULONG __stdcall AddRef() override
    {
        return static_cast<ULONG>(__atomic_add_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST));
    }
    ULONG __stdcall Release() override
    {
        return static_cast<ULONG>(__atomic_sub_fetch(&m_cRef, 1, __ATOMIC_SEQ_CST));
    }

    // Only the input's own format: 16-bit stereo at 44.1 kHz is catalogue position 2.
    BOOL __stdcall CheckOutputFormat(const void* pwfxOut) override { return IsCdFormat(pwfxOut); }
    BOOL __stdcall CheckFormatPair(const void*, const void* pwfxOut) override
    {
        return IsCdFormat(pwfxOut);
    }
    BOOL __stdcall SetOutputFormat(const void*) override { return 1; }
    BOOL __stdcall GetOutputBufferFrames(LONG, LONG*) override { return 1; }

    HRESULT __stdcall SetOutputPin(CTransformOutputPin* pPin) override
    {
        Count(CALL_SET_OUTPUT_PIN);
        if (m_pPin && m_pPin != pPin) Count(CALL_PIN_CHANGED);
        m_pPin = pPin;
        return S_OK;
    }
    BOOL __stdcall StartProcessing() override
    {
        Count(CALL_START);
        if (m_hThread) return 0;  // started twice without a stop
        m_bQuit = false;
        m_cbQueued = 0;
        m_bEndOfStream = false;
        if (!m_hWork) m_hWork = CreateEventW(nullptr, 0, 0, nullptr);
        m_hThread = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
        return m_hThread != nullptr;
    }
    BOOL __stdcall StopProcessing() override
    {
        Count(CALL_STOP);
        if (!m_hThread) return 1;
        __atomic_store_n(&m_bQuit, true, __ATOMIC_SEQ_CST);
        SetEvent(m_hWork);
        // Bounded, so that a delivery held downstream can never hang the test.
        if (WaitForSingleObject(m_hThread, 10000) != 0) Count(CALL_STOP_TIMEOUT);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
        return 1;
    }
    BOOL __stdcall ProcessSample(IMediaSample* pSample) override
    {
        Count(CALL_SAMPLES);
        BYTE* pData = nullptr;
        if (pSample->GetPointer(&pData) != S_OK) return 0;
        const LONG cbData = pSample->GetActualDataLength();
        AcquireSRWLockExclusive(&m_lock);
        const LONG cbFree = kQueueBytes - m_cbQueued;
        const LONG cbTaken = cbData < cbFree ? cbData : cbFree;
        for (LONG i = 0; i < cbTaken; ++i) g_abQueue[m_cbQueued + i] = pData[i];
        m_cbQueued += cbTaken;
        ReleaseSRWLockExclusive(&m_lock);
        if (cbTaken < cbData) Count(CALL_DROPPED, cbData - cbTaken);
        SetEvent(m_hWork);
        return 1;
    }
    BOOL __stdcall NotifyEndOfStream() override
    {
        AcquireSRWLockExclusive(&m_lock);
        m_bEndOfStream = true;
        ReleaseSRWLockExclusive(&m_lock);
        SetEvent(m_hWork);
        return 1;
    }

    LONG __stdcall Calls(int nWhich) override
    {
        return (nWhich >= 0 && nWhich < CALL_COUNT)
                   ? __atomic_load_n(&g_cCalls[nWhich], __ATOMIC_SEQ_CST)
                   : -1;
    }
    LONG __stdcall References() override { return __atomic_load_n(&m_cRef, __ATOMIC_SEQ_CST); }

private:
    static bool IsCdFormat(const void* pwfx)
    {
        const unsigned short* pw = static_cast<const unsigned short*>(pwfx);
        const DWORD* pdw = reinterpret_cast<const DWORD*>(pw + 2);
        return pw[0] == 1 && pw[1] == 2 && pdw[0] == 44100 && pw[7] == 16;
    }

    static DWORD __stdcall ThreadMain(void* pv)
    {
        static_cast<CProcessor*>(pv)->Deliver();
        return 0;
    }

    // Delivers the queue front to back, one output buffer at a time, then the end of
    // stream once the queue is empty. A refused buffer request or delivery drops the
    // data it was for, as a real plug-in outside streaming would.
    void Deliver()
    {
        LONG cbSent = 0;
        for (;;)
        {
            if (__atomic_load_n(&m_bQuit, __ATOMIC_SEQ_CST)) return;
            AcquireSRWLockExclusive(&m_lock);
            const LONG cbWaiting = m_cbQueued - cbSent;
            const bool bEndOfStream = m_bEndOfStream && cbWaiting == 0;
            if (bEndOfStream) m_bEndOfStream = false;
            ReleaseSRWLockExclusive(&m_lock);
            if (bEndOfStream)
            {
                Count(CAsyncOutput::DeliverEndOfStream(m_pPin) == S_OK ? CALL_END_OF_STREAM
                                                                       : CALL_REFUSED);
                continue;
            }
            if (cbWaiting == 0)
            {
                WaitForSingleObject(m_hWork, 20);
                continue;
            }
            IMediaSample* pOut = nullptr;
            if (CAsyncOutput::GetDeliveryBuffer(m_pPin, &pOut, nullptr, nullptr, 0) != S_OK)
            {
                Count(CALL_REFUSED);
                cbSent += cbWaiting;
                WaitForSingleObject(m_hWork, 1);
                continue;
            }
            BYTE* pDst = nullptr;
            pOut->GetPointer(&pDst);
            LONG cbChunk = pOut->GetSize();
            if (cbChunk > cbWaiting) cbChunk = cbWaiting;
            cbChunk &= ~3;
            if (cbChunk == 0) cbChunk = cbWaiting;
            const short* pSrc = reinterpret_cast<const short*>(g_abQueue + cbSent);
            short* pOutSamples = reinterpret_cast<short*>(pDst);
            for (LONG i = 0; i < cbChunk / 2; ++i) pOutSamples[i] = static_cast<short>(-pSrc[i]);
            pOut->SetActualDataLength(cbChunk);
            Count(CAsyncOutput::Deliver(m_pPin, pOut) == S_OK ? CALL_DELIVERED : CALL_REFUSED);
            pOut->Release();
            cbSent += cbChunk;
        }
    }

    LONG m_cRef = 0;
    CTransformOutputPin* m_pPin = nullptr;
    HANDLE m_hThread = nullptr;
    HANDLE m_hWork = nullptr;
    void* m_lock = nullptr;  // SRWLOCK
    LONG m_cbQueued = 0;
    bool m_bEndOfStream = false;
    bool m_bQuit = false;
};

constinit TSingleProcessorFactory<IAsyncFactory, CProcessor, IAsyncProcessor> g_factory(
    &CLSID_MsvcAsync, L"Microsoft-ABI asynchronous plug-in");
HRESULT g_hrAdded = -1;

extern "C"
{
    int __stdcall MsvcAsyncPlugInEntry(void*, unsigned long ulReason, void*)
    {
        return AddOnAttach(ulReason, &g_factory, &g_hrAdded);
    }

    // The result of the AddFactory made on load.
    __declspec(dllexport) HRESULT __stdcall MsvcAsyncPlugInAddResult()
    {
        return g_hrAdded;
    }
}
