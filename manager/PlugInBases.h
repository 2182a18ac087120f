/// @file PlugInBases.h
/// Header-only bases for writing a plug-in: reference counting and QueryInterface for
/// processors and pages, the optional processor slots left empty, and one factory
/// template per factory kind. Everything here is compiled into the plug-in itself, so
/// nothing of the compiler's C++ ABI crosses to the library: the library still sees only
/// the method tables of ActiveMovieManager.h, and a plug-in of GCC (MinGW) or of clang's
/// Microsoft target uses the same code.
///
/// A processor derives from the base of its kind, naming itself first (the base calls
/// the derived class without virtual functions of its own, so the method table stays
/// the contract's) and adding any control interfaces of its own after the kind:
/// @code
/// class CMyProcessor final : public CInPlaceProcessorBase<CMyProcessor>
/// {
/// public:
///     BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
///     BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
///     BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;
/// };
/// static const CLSID CLSID_MyPlugIn = {...};
/// static CInPlaceFactoryOf<CMyProcessor> g_Factory(CLSID_MyPlugIn, L"My Filter",
///                                                  L"What it does");
/// static const long g_hrAdded = CActiveMovieManager::AddFactory(&g_Factory);
/// @endcode
/// Requirements on a derived class: it is `final`, it has a default constructor and a
/// destructor the base can reach (public), it is made only through Create, and a
/// control interface it adds derives from IUnknown and is answered by a public
/// QueryOwnInterface (see CPlugInObject). The bases use no C or C++ run time.
#pragma once

#include <windows.h>

#include "ActiveMovieManager.h"

/// Selects the allocation below, which takes plug-in objects from the process heap
/// without the C++ run time's operator new, so that a plug-in built without a C or C++
/// run time can use these bases.
struct SPlugInHeap
{
};

/// Process-heap allocation for `new (SPlugInHeap{}) T()`: null when out of memory, and
/// then no constructor runs. [any thread]
inline void* operator new(decltype(sizeof(0)) cbSize, SPlugInHeap) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, cbSize);
}

/// Frees a block from the allocation above; called only when a constructor throws.
inline void operator delete(void* pBlock, SPlugInHeap) noexcept
{
    HeapFree(GetProcessHeap(), 0, pBlock);
}

/// The interface identifiers a plug-in object answers for its first interface, chosen by
/// overload on that interface's type: a processor answers IID_IPlugInProcessor, a timed
/// processor IID_IPlugInTimedProcessor as well, a page IID_IPlugInPage, a page with its
/// own window IID_IPlugInPageWindow as well; every object answers IID_IUnknown.
/// Comparisons are made here, without memcmp or the uuid library's IID_IUnknown.
class CPlugInInterfaceIds
{
public:
    /// Whether two interface identifiers are the same.
    static bool Equal(REFIID riidA, REFIID riidB)
    {
        if (riidA.Data1 != riidB.Data1 || riidA.Data2 != riidB.Data2 || riidA.Data3 != riidB.Data3)
        {
            return false;
        }
        for (int i = 0; i < 8; ++i)
        {
            if (riidA.Data4[i] != riidB.Data4[i]) return false;
        }
        return true;
    }
    /// True for IUnknown's identifier, {00000000-0000-0000-C000-000000000046}.
    static bool IsUnknown(REFIID riid)
    {
        static const IID kUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        return Equal(riid, kUnknown);
    }
    /// True for IID_IPlugInProcessor.
    static bool Answers(const IPlugInProcessor*, REFIID riid)
    {
        return Equal(riid, IID_IPlugInProcessor);
    }
    /// True for IID_IPlugInProcessor and IID_IPlugInTimedProcessor.
    static bool Answers(const IPlugInTimedProcessor*, REFIID riid)
    {
        return Equal(riid, IID_IPlugInProcessor) || Equal(riid, IID_IPlugInTimedProcessor);
    }
    /// True for IID_IPlugInPage.
    static bool Answers(const IPlugInPage*, REFIID riid) { return Equal(riid, IID_IPlugInPage); }
    /// True for IID_IPlugInPage and IID_IPlugInPageWindow.
    static bool Answers(const IPlugInPageWindow*, REFIID riid)
    {
        return Equal(riid, IID_IPlugInPage) || Equal(riid, IID_IPlugInPageWindow);
    }
};

/// IUnknown for a plug-in object: a thread-safe reference count, QueryInterface for the
/// first interface (and IID_IUnknown, both as TFirst) and for what the derived class
/// answers itself, and creation with no reference, as factories hand objects out.
/// Create takes the object from the process heap and the last Release destroys it and
/// frees it there, so counted objects are made only through Create.
/// @tparam TDerived the plug-in's own class, `final`, deriving from this base.
/// @tparam TFirst the contract interface the library asks for (a processor tail or a
///         page interface).
/// @tparam TOthers further interfaces of the plug-in's own, each derived from IUnknown;
///         one QueryInterface, AddRef and Release serve them all.
template <class TDerived, class TFirst, class... TOthers>
class CPlugInObject : public TFirst, public TOthers...
{
public:
    /// A new object with no reference for the caller, as a factory's CreateInstance
    /// returns it; null when out of memory. A derived class may hide it with a Create of
    /// its own that does more and calls this one (the factory templates call
    /// TDerived::Create).
    static IUnknown* Create()
    {
        TDerived* pObject = new (SPlugInHeap{}) TDerived();
        return static_cast<TFirst*>(pObject);
    }

    /// IID_IUnknown and the first interface's identifiers give the TFirst pointer; any
    /// other identifier goes to TDerived::QueryOwnInterface. E_POINTER for a null ppv.
    /// [any thread]
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        void* pInterface = nullptr;
        if (CPlugInInterfaceIds::IsUnknown(riid) ||
            CPlugInInterfaceIds::Answers(static_cast<TFirst*>(this), riid))
        {
            pInterface = static_cast<TFirst*>(this);
        }
        else
        {
            pInterface = static_cast<TDerived*>(this)->QueryOwnInterface(riid);
        }
        *ppv = pInterface;
        if (pInterface == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    /// Adds a reference; returns the new count. [any thread]
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
    }

    /// Drops a reference; at zero destroys the object (as TDerived) and frees it to the
    /// process heap. Returns the new count. [any thread]
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0)
        {
            TDerived* pObject = static_cast<TDerived*>(this);
            pObject->~TDerived();
            HeapFree(GetProcessHeap(), 0, pObject);
        }
        return static_cast<ULONG>(cRef);
    }

    /// The hook for interfaces of the plug-in's own: the interface pointer (already cast
    /// to that interface) for riid, or null for an identifier the object does not
    /// answer. A derived class hides it with a public member of the same signature; this
    /// one answers nothing. Through the filter's fallback, what it answers is reachable
    /// from the filter too. [any thread]
    void* QueryOwnInterface(REFIID riid)
    {
        (void)riid;
        return nullptr;
    }

protected:
    /// Starts with no reference.
    CPlugInObject() : m_cRef(0) {}
    /// Not virtual: Release deletes through TDerived.
    ~CPlugInObject() = default;

private:
    CPlugInObject(const CPlugInObject&) = delete;
    CPlugInObject& operator=(const CPlugInObject&) = delete;

    /// The reference count, changed only with interlocked operations.
    volatile LONG m_cRef;
};

/// A processor with the common slots (3 to 13) a plug-in need not write: no property
/// pages, no persistent state, nothing to do at start and stop, no tail. What is left
/// to write is the format checks (CheckInputFormat, SetInputFormat) and the kind's
/// processing tail. Any of these defaults may be overridden.
/// @tparam TDerived the plug-in's own class, `final`.
/// @tparam TProcessor the kind's tail: IInPlaceProcessor, IPlugInTimedProcessor,
///         IBufToBufProcessor or IAsyncProcessor.
/// @tparam TOthers control interfaces of the plug-in's own (see CPlugInObject).
template <class TDerived, class TProcessor, class... TOthers>
class CProcessorBase : public CPlugInObject<TDerived, TProcessor, TOthers...>
{
public:
    /// No pages: an empty array and S_OK; E_POINTER for null. [any thread]
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override
    {
        if (pPages == nullptr) return E_POINTER;
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    /// No persistent state: 0 bytes, so GetState and SetState are never asked.
    /// [any thread]
    LONG STDMETHODCALLTYPE GetStateSize() override { return 0; }
    /// Succeeds only for an empty block. [any thread]
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override
    {
        (void)pState;
        return cbState == 0;
    }
    /// Succeeds only for an empty block. [any thread]
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override
    {
        (void)pState;
        return cbState == 0;
    }
    /// Nothing to prepare: succeeds. [application or flushing thread, receive lock held]
    BOOL STDMETHODCALLTYPE StartProcessing() override { return TRUE; }
    /// Nothing held back: writes no frames and ends the drain at once.
    /// [streaming thread, receive lock held]
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override
    {
        (void)pBuffer;
        (void)cFramesAvailable;
        if (pcFramesWritten != nullptr) *pcFramesWritten = 0;
        return FALSE;
    }
    /// Nothing to release: succeeds. [application or flushing thread, receive lock held]
    BOOL STDMETHODCALLTYPE StopProcessing() override { return TRUE; }

protected:
    /// Starts with no reference.
    CProcessorBase() = default;
    /// Not virtual: Release deletes through TDerived.
    ~CProcessorBase() = default;
};

/// An in-place processor: write CheckInputFormat, SetInputFormat and ProcessInPlace.
template <class TDerived, class... TOthers>
using CInPlaceProcessorBase = CProcessorBase<TDerived, IInPlaceProcessor, TOthers...>;

/// An in-place processor that is told each timed buffer's stream position: write
/// CheckInputFormat, SetInputFormat, ProcessInPlace (untimed buffers) and
/// ProcessInPlaceAt (timed ones). Also the base of a soft synth's processor.
template <class TDerived, class... TOthers>
using CTimedProcessorBase = CProcessorBase<TDerived, IPlugInTimedProcessor, TOthers...>;

/// The format slots the buffer-to-buffer and asynchronous tails share, with the two
/// that a plug-in often need not write: every accepted input pairs with every accepted
/// output, and one output buffer holds as many frames as one input buffer.
/// @tparam TTail IBufToBufProcessor or IAsyncProcessor.
template <class TDerived, class TTail, class... TOthers>
class CConvertingProcessorBase : public CProcessorBase<TDerived, TTail, TOthers...>
{
public:
    /// Any input that passed CheckInputFormat with any output that passed
    /// CheckOutputFormat: succeeds. [application thread, stopped]
    BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                           const WAVEFORMATEX* pwfxOut) override
    {
        (void)pwfxIn;
        (void)pwfxOut;
        return TRUE;
    }
    /// As many output frames as input frames: leaves *pcOutputFrames at the value it
    /// enters with (cInputFrames) and succeeds. Override it when the output rate
    /// differs or output comes in blocks of another size. [application thread, stopped]
    BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames, LONG* pcOutputFrames) override
    {
        if (pcOutputFrames == nullptr) return FALSE;
        *pcOutputFrames = cInputFrames;
        return TRUE;
    }

protected:
    /// Starts with no reference.
    CConvertingProcessorBase() = default;
    /// Not virtual: Release deletes through TDerived.
    ~CConvertingProcessorBase() = default;
};

/// A buffer-to-buffer processor: write CheckInputFormat, SetInputFormat,
/// CheckOutputFormat, SetOutputFormat and ProcessBuffers.
template <class TDerived, class... TOthers>
using CBufToBufProcessorBase = CConvertingProcessorBase<TDerived, IBufToBufProcessor, TOthers...>;

/// An asynchronous processor: write CheckInputFormat, SetInputFormat, CheckOutputFormat,
/// SetOutputFormat, ProcessSample, NotifyEndOfStream, StartProcessing and StopProcessing
/// (which start and stop the thread that delivers), with output through CAsyncOutput
/// and the pin this base keeps from SetOutputPin.
template <class TDerived, class... TOthers>
class CAsyncProcessorBase : public CConvertingProcessorBase<TDerived, IAsyncProcessor, TOthers...>
{
public:
    /// Keeps the pin in m_pOutputPin and returns S_OK.
    /// [application or flushing thread, receive lock held]
    HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin* pPin) override
    {
        m_pOutputPin = pPin;
        return S_OK;
    }

protected:
    /// Starts with no reference and no pin.
    CAsyncProcessorBase() : m_pOutputPin(nullptr) {}
    /// Not virtual: Release deletes through TDerived.
    ~CAsyncProcessorBase() = default;

    /// The filter's output pin from the last SetOutputPin, null before the first; set
    /// under the receive lock before StartProcessing, so a thread started there may read
    /// it without a lock of its own. Not counted.
    CTransformOutputPin* m_pOutputPin;
};

/// A property page whose methods, but for the dialog's, need not all be written: it
/// keeps the status callback and offers NotifyDirty; every other slot succeeds doing
/// nothing. Override SetObject (query the filter for the control interface the page
/// edits and keep it) and ReleaseObject (release it), DialogProc for a dialog page,
/// OnObjectSet to show the object's values and Apply to commit them.
/// @tparam TPage IPlugInPage, or IPlugInPageWindow for a page that makes its own window
///         (then also write CreatePageWindow and DestroyPageWindow).
template <class TDerived, class TPage = IPlugInPage, class... TOthers>
class CPageBase : public CPlugInObject<TDerived, TPage, TOthers...>
{
public:
    /// Keeps nothing: succeeds for any object. [user-interface thread]
    BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) override
    {
        (void)pObject;
        return TRUE;
    }
    /// Nothing kept: succeeds. [user-interface thread]
    BOOL STDMETHODCALLTYPE ReleaseObject() override { return TRUE; }
    /// Handles no message: FALSE, as a dialog procedure answers for the defaults.
    /// [user-interface thread]
    INT_PTR STDMETHODCALLTYPE DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam,
                                         LPARAM lParam) override
    {
        (void)hwnd;
        (void)uMsg;
        (void)wParam;
        (void)lParam;
        return FALSE;
    }
    /// Succeeds. [user-interface thread]
    BOOL STDMETHODCALLTYPE OnActivate() override { return TRUE; }
    /// Lets the page go: succeeds. [user-interface thread]
    BOOL STDMETHODCALLTYPE OnDeactivate() override { return TRUE; }
    /// Succeeds. [user-interface thread]
    BOOL STDMETHODCALLTYPE OnShow(UINT nCmdShow) override
    {
        (void)nCmdShow;
        return TRUE;
    }
    /// Nothing to commit: succeeds, which clears the dirty state. [user-interface thread]
    BOOL STDMETHODCALLTYPE Apply() override { return TRUE; }
    /// Succeeds. [user-interface thread]
    BOOL STDMETHODCALLTYPE OnObjectSet() override { return TRUE; }
    /// Keeps the callback (null at deactivation) for NotifyDirty. [user-interface thread]
    BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise* pAdvise) override
    {
        m_pStatusAdvise = pAdvise;
        return TRUE;
    }

protected:
    /// Starts with no reference and no callback.
    CPageBase() : m_pStatusAdvise(nullptr) {}
    /// Not virtual: Release deletes through TDerived.
    ~CPageBase() = default;

    /// Tells the library the page's values changed (the page becomes dirty); nothing
    /// while the page is not active. [user-interface thread]
    void NotifyDirty()
    {
        if (m_pStatusAdvise != nullptr) m_pStatusAdvise->NotifyDirty();
    }

    /// The callback from SetStatusAdvise: set while the page is active, null otherwise.
    IPropPageStatusAdvise* m_pStatusAdvise;
};

/// One entry of a fixed table of parameter declarations (see CParameterTableOf): what
/// GetParameterInfo gives, and for an enumerated parameter its labels, one per value
/// from fMinimum to fMaximum (null for the other kinds).
struct SParameterDecl
{
    PlugInParameterInfo m_Info;      ///< what GetParameterInfo answers for this entry
    const WCHAR* const* m_ppLabels;  ///< an enumerated entry's labels, or null
};

/// IPlugInParameters over a fixed table of cParameters declarations, each value kept in
/// an aligned 32-bit float that is read and written whole, as the contract asks. A
/// processor names it among its control interfaces, hands it the table in its
/// constructor (every value then starts at its default), answers IID_IPlugInParameters
/// through AnswerParameters in its QueryOwnInterface, and reads ParameterValue at the
/// start of each processing call:
/// @code
/// static const SParameterDecl g_MyParameters[1] = {
///     {{L"Level", L"dB", -60.0f, 0.0f, -6.0f, PPK_CONTINUOUS, 0}, nullptr}};
/// class CMyProcessor final
///     : public CInPlaceProcessorBase<CMyProcessor, CParameterTableOf<1>>
/// {
/// public:
///     CMyProcessor() { DeclareParameters(g_MyParameters); }
///     void* QueryOwnInterface(REFIID riid) { return AnswerParameters(riid); }
///     ...
/// };
/// @endcode
/// A processor whose value lives elsewhere (another control interface sets it too)
/// overrides GetParameter and SetParameter for that index.
/// Built for Microsoft's ABI without a C run time, a plug-in using it defines the
/// compiler's floating-point marker itself: `extern "C" int _fltused = 0;`.
/// @tparam cParameters the table's length, 1 to 64.
template <LONG cParameters>
class CParameterTableOf : public IPlugInParameters
{
    static_assert(cParameters >= 1 && cParameters <= 64, "1 to 64 parameters");

public:
    /// cParameters, 0 before DeclareParameters. [any thread]
    LONG STDMETHODCALLTYPE GetParameterCount() override
    {
        return m_pDecl != nullptr ? cParameters : 0;
    }
    /// The table's entry; zero for an index out of range or a null pInfo. [any thread]
    BOOL STDMETHODCALLTYPE GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) override
    {
        if (!IsIndex(nIndex) || pInfo == nullptr) return FALSE;
        *pInfo = m_pDecl[nIndex].m_Info;
        return TRUE;
    }
    /// The label of lValue for an enumerated entry with labels, else null. [any thread]
    const WCHAR* STDMETHODCALLTYPE GetParameterLabel(LONG nIndex, LONG lValue) override
    {
        if (!IsIndex(nIndex) || m_pDecl[nIndex].m_ppLabels == nullptr) return nullptr;
        const PlugInParameterInfo& info = m_pDecl[nIndex].m_Info;
        const LONG lFirst = static_cast<LONG>(info.fMinimum);
        if (lValue < lFirst || lValue > static_cast<LONG>(info.fMaximum)) return nullptr;
        return m_pDecl[nIndex].m_ppLabels[lValue - lFirst];
    }
    /// The value last stored; 0 for an index out of range. [any thread]
    float STDMETHODCALLTYPE GetParameter(LONG nIndex) override
    {
        return IsIndex(nIndex) ? m_afValues[nIndex] : 0.0f;
    }
    /// Stores a value within the declared range; zero for anything else (an index out
    /// of range, a value outside the range or not a number). [any thread]
    BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) override
    {
        if (!IsIndex(nIndex)) return FALSE;
        const PlugInParameterInfo& info = m_pDecl[nIndex].m_Info;
        if (!(fValue >= info.fMinimum && fValue <= info.fMaximum)) return FALSE;
        m_afValues[nIndex] = fValue;
        return TRUE;
    }

protected:
    /// No table yet: no parameters until DeclareParameters.
    CParameterTableOf() : m_pDecl(nullptr)
    {
        for (LONG i = 0; i < cParameters; ++i) m_afValues[i] = 0.0f;
    }
    /// Not virtual: Release deletes through the processor's own class.
    ~CParameterTableOf() = default;

    /// Takes the table, cParameters entries kept by address for the object's life (a
    /// static constant), and sets every value to its default. [the constructor]
    void DeclareParameters(const SParameterDecl* pDecl)
    {
        m_pDecl = pDecl;
        for (LONG i = 0; i < cParameters; ++i) m_afValues[i] = pDecl[i].m_Info.fDefault;
    }

    /// This interface for IID_IPlugInParameters, else null: for QueryOwnInterface.
    void* AnswerParameters(REFIID riid)
    {
        if (!CPlugInInterfaceIds::Equal(riid, IID_IPlugInParameters)) return nullptr;
        return static_cast<IPlugInParameters*>(this);
    }
    /// The current value of parameter nIndex (0 to cParameters - 1). [any thread]
    float ParameterValue(LONG nIndex) const { return m_afValues[nIndex]; }
    /// Stores a value the processor chose itself, such as one from its state; it must
    /// be within the declared range. [any thread]
    void StoreParameter(LONG nIndex, float fValue) { m_afValues[nIndex] = fValue; }
    /// The table given at construction.
    const SParameterDecl* Declarations() const { return m_pDecl; }

private:
    bool IsIndex(LONG nIndex) const
    {
        return m_pDecl != nullptr && nIndex >= 0 && nIndex < cParameters;
    }

    const SParameterDecl* m_pDecl;
    volatile float m_afValues[cParameters];
};

/// What every factory kind shares: the class identifier and name it is given, and
/// TObject::Create for every object. Both are kept as pointers, so they must last as long
/// as the DLL (string literals and static constants do); the factory itself must too
/// (define it at namespace scope).
/// @tparam TFactory the factory interface: a filter factory or IPropPageFactory.
/// @tparam TObject the processor or page class; its Create makes the objects.
template <class TFactory, class TObject>
class CFactoryBase : public TFactory
{
public:
    /// The class identifier given at construction. [any thread]
    const CLSID* STDMETHODCALLTYPE GetClsid() override { return m_pClsid; }
    /// The name given at construction. [any thread]
    const WCHAR* STDMETHODCALLTYPE GetName() override { return m_pszName; }
    /// TObject::Create(): a new object with no reference, null when out of memory.
    /// [application or user-interface thread]
    IUnknown* STDMETHODCALLTYPE CreateInstance() override { return TObject::Create(); }

protected:
    /// @param clsid the class identifier (kept by address).
    /// @param pszName the display name or page title; non-null.
    CFactoryBase(const CLSID& clsid, const WCHAR* pszName) : m_pClsid(&clsid), m_pszName(pszName) {}
    /// Not virtual: factories are never deleted through an interface.
    ~CFactoryBase() = default;

private:
    const CLSID* m_pClsid;
    const WCHAR* m_pszName;
};

/// A filter factory of any of the four filter kinds: the class identifier, name,
/// description and help file it is given (no help file by default), and
/// TProcessor::Create for every filter. Kept like CFactoryBase's arguments: by address,
/// for the DLL's life.
/// @tparam TFactory IInPlaceFactory, ISynthFactory, IBufToBufFactory or IAsyncFactory.
/// @tparam TProcessor the processor class; its Create answers for the kind's tail.
template <class TFactory, class TProcessor>
class CFilterFactoryOf final : public CFactoryBase<TFactory, TProcessor>
{
public:
    /// @param clsid the filter's class identifier (kept by address).
    /// @param pszName the display name; non-null.
    /// @param pszDescription the host key's "Description"; null writes none.
    /// @param pszHelpFilePath the host key's "HelpFilePath"; null writes none.
    /// @param dwHelpFileTopic the host key's "HelpFileTopic".
    CFilterFactoryOf(const CLSID& clsid, const WCHAR* pszName, const WCHAR* pszDescription,
                     const WCHAR* pszHelpFilePath = nullptr, DWORD dwHelpFileTopic = 0)
        : CFactoryBase<TFactory, TProcessor>(clsid, pszName),
          m_pszDescription(pszDescription),
          m_pszHelpFilePath(pszHelpFilePath),
          m_dwHelpFileTopic(dwHelpFileTopic)
    {
    }

    /// The description given at construction. [application thread]
    const WCHAR* STDMETHODCALLTYPE GetDescription() override { return m_pszDescription; }
    /// The help file given at construction, null by default. [application thread]
    const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() override { return m_pszHelpFilePath; }
    /// The help topic given at construction, 0 by default. [application thread]
    DWORD STDMETHODCALLTYPE GetHelpFileTopic() override { return m_dwHelpFileTopic; }

private:
    const WCHAR* m_pszDescription;
    const WCHAR* m_pszHelpFilePath;
    DWORD m_dwHelpFileTopic;
};

/// The factory of an in-place plug-in whose processor is TProcessor.
template <class TProcessor>
using CInPlaceFactoryOf = CFilterFactoryOf<IInPlaceFactory, TProcessor>;
/// The factory of a soft synth whose processor is TProcessor (an in-place processor,
/// registered under the soft-synth host key as well).
template <class TProcessor>
using CSynthFactoryOf = CFilterFactoryOf<ISynthFactory, TProcessor>;
/// The factory of a buffer-to-buffer plug-in whose processor is TProcessor.
template <class TProcessor>
using CBufToBufFactoryOf = CFilterFactoryOf<IBufToBufFactory, TProcessor>;
/// The factory of an asynchronous plug-in whose processor is TProcessor.
template <class TProcessor>
using CAsyncFactoryOf = CFilterFactoryOf<IAsyncFactory, TProcessor>;

/// The linker's symbol for the base address of the module it is linked into, which is
/// that module's handle (both MinGW's linker and lld-link define it).
extern "C" IMAGE_DOS_HEADER __ImageBase;

/// A property-page factory: the class identifier, title and dialog template it is
/// given, the template found in the plug-in's own module, and TPage::Create for every
/// page. Kept like CFactoryBase's arguments: by address, for the DLL's life.
/// @tparam TPage the page class.
template <class TPage>
class CPropPageFactoryOf final : public CFactoryBase<IPropPageFactory, TPage>
{
public:
    /// @param clsid the page's class identifier (kept by address).
    /// @param pszName the page title; non-null.
    /// @param nDialogId the dialog template's resource identifier in this module; any
    ///        value for a page that makes its own window.
    CPropPageFactoryOf(const CLSID& clsid, const WCHAR* pszName, int nDialogId = 0)
        : CFactoryBase<IPropPageFactory, TPage>(clsid, pszName), m_nDialogId(nDialogId)
    {
    }

    /// The module this factory is compiled into. [user-interface thread]
    HINSTANCE STDMETHODCALLTYPE GetResourceInstance() override
    {
        return reinterpret_cast<HINSTANCE>(&__ImageBase);
    }
    /// The dialog identifier given at construction. [user-interface thread]
    int STDMETHODCALLTYPE GetDialogID() override { return m_nDialogId; }

private:
    int m_nDialogId;
};
