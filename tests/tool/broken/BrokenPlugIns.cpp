// BrokenPlugIns.dll: in-place plug-ins that misbehave on purpose, one class per fault,
// written as an author outside the library would write them.
#include <windows.h>

#include <stdexcept>

#include "ActiveMovieManager.h"
#include "BrokenPlugIns.h"

namespace
{
// Serves in-place processors that misbehave on purpose, so that a host's handling of bad plug-ins
// can be tested. While the DLL's globals are initialised, AddAll hands the library one factory per
// EBrokenFault. A factory keeps its fault and passes it to the processors it creates, whose
// methods compare it to decide whether to misbehave. SetInputFormat must come before
// ProcessInPlace for FaultTooSlow, whose sleep is worked out from the stored sample rate.
class CBrokenProcessor final : public IInPlaceProcessor
{
public:
    explicit CBrokenProcessor(EBrokenFault eFault) : m_eFault(eFault) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPlugInProcessor))
        {
            *ppv = static_cast<IInPlaceProcessor*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because m_cRef no longer exists once delete this has
        // run.
        const LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0) delete this;
        return static_cast<ULONG>(cRef);
    }
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        if (pPages == nullptr) return E_POINTER;
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetStateSize() override { return 8; }
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override
    {
        // Fills the state with its own byte offsets, 0 to 7 for the 8 bytes GetStateSize reports.
        for (LONG i = 0; i < cbState; ++i) pState[i] = static_cast<BYTE>(i);
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE SetState(const BYTE*, LONG) override
    {
        // TerminateProcess runs no destructors or exception handlers, so the host process ends
        // with code 77 as soon as any state reaches this fault's SetState.
        if (m_eFault == FaultTrustsState)
            TerminateProcess(GetCurrentProcess(), kBrokenSetStateExitCode);
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override
    {
        m_nSamplesPerSec = pwfx != nullptr ? pwfx->nSamplesPerSec : 0;
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE StartProcessing() override
    {
        if (m_eFault == FaultThrowsOnStart) throw std::logic_error("the broken plug-in throws");
        return TRUE;
    }
    BOOL STDMETHODCALLTYPE RenderTail(BYTE*, LONG, LONG* pcFramesWritten) override
    {
        if (m_eFault == FaultThrowsInTail) throw std::runtime_error("the broken plug-in throws");
        *pcFramesWritten = 0;
        return FALSE;
    }
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override
    {
        switch (m_eFault)
        {
            case FaultFailsProcessing:
                return FALSE;
            case FaultCrashes:
                *m_pNowhere = pBuffer[0];
                return TRUE;
            case FaultNeverReturns:
                for (;;) m_dwSpin = m_dwSpin + 1;
            case FaultThrows:
                throw std::runtime_error("the broken plug-in throws");
            case FaultRaisesMsvcThrow:
                // The structured exception of Microsoft's C++ runtime for a throw: no handler
                // of the library may take it.
                RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr);
                return TRUE;
            case FaultSlow:
                Sleep(20);
                return cFrames >= 0;
            case FaultTooSlow:
                if (m_nSamplesPerSec != 0 && cFrames > 0)
                {
                    // Twice the buffer's duration in milliseconds: 4410 frames at 44100 Hz last
                    // 100 ms and sleep 200 ms. The LL constant makes the product 64-bit, as 2000
                    // times more than 1073741 frames would overflow a LONG.
                    Sleep(static_cast<DWORD>(2000LL * cFrames / m_nSamplesPerSec));
                }
                return TRUE;
            default:
                return TRUE;
        }
    }

private:
    // Private, so that an instance can only live on the heap and end through Release.
    ~CBrokenProcessor() = default;

    // Starts at zero: whoever receives a new object must take the first reference with AddRef or
    // QueryInterface.
    LONG m_cRef = 0;
    EBrokenFault m_eFault;
    // The pointer itself is volatile, so the compiler has to load it at run time and cannot drop
    // the write as a known null access.
    BYTE* volatile m_pNowhere = nullptr;
    // Volatile accesses keep the endless loop alive; a loop without side effects may be assumed to
    // end and be removed.
    volatile DWORD m_dwSpin = 0;
    DWORD m_nSamplesPerSec = 0;
};

class CBrokenFactory final : public IInPlaceFactory
{
public:
    explicit CBrokenFactory(EBrokenFault eFault)
        : m_eFault(eFault), m_clsid(BrokenPlugInClsid(eFault))
    {
    }
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return &m_clsid; }
    const WCHAR* STDMETHODCALLTYPE GetName() override { return L"Broken test plug-in"; }
    IUnknown* STDMETHODCALLTYPE CreateInstance() override
    {
        return static_cast<IInPlaceProcessor*>(new CBrokenProcessor(m_eFault));
    }
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return nullptr; }
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return nullptr; }
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return 0; }

private:
    EBrokenFault m_eFault;
    CLSID m_clsid;
};

// CBrokenFactory has no default constructor, so a new EBrokenFault value without an entry here
// fails to compile.
CBrokenFactory g_Factories[kBrokenFaultCount] = {
    CBrokenFactory(FaultFailsProcessing), CBrokenFactory(FaultCrashes),
    CBrokenFactory(FaultNeverReturns),    CBrokenFactory(FaultThrows),
    CBrokenFactory(FaultTrustsState),     CBrokenFactory(FaultSlow),
    CBrokenFactory(FaultThrowsOnStart),   CBrokenFactory(FaultThrowsInTail),
    CBrokenFactory(FaultRaisesMsvcThrow), CBrokenFactory(FaultTooSlow),
};

bool AddAll()
{
    for (CBrokenFactory& factory : g_Factories) CActiveMovieManager::AddFactory(&factory);
    return true;
}
// Defined after g_Factories because globals of one source file are initialised in order: AddAll
// must see constructed factories.
[[maybe_unused]] const bool g_bAdded = AddAll();
}  // namespace
