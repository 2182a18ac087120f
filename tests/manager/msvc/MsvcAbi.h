// What the Microsoft-ABI test plug-ins share, with no system headers and no C run time:
// the types and interfaces of the library's public header as they lay them out, the
// library's imports, and the COM entry points every plug-in forwards. Include once per DLL.
#pragma once

typedef long HRESULT;
typedef long LONG;
typedef unsigned long ULONG;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned char BYTE;
typedef wchar_t WCHAR;

struct _GUID
{
    unsigned long Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};

const HRESULT S_OK = 0;
const HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002L);
const HRESULT E_POINTER = static_cast<HRESULT>(0x80004003L);

// {00000000-0000-0000-C000-000000000046}
const _GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {F7FDEB83-B94C-11CF-BBF8-00AA00A8658E}
const _GUID IID_IPlugInProcessor = {
    0xF7FDEB83, 0xB94C, 0x11CF, {0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E}};

inline bool SameGuid(const _GUID& a, const _GUID& b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(&b);
    for (int i = 0; i < 16; ++i)
        if (pa[i] != pb[i]) return false;
    return true;
}

struct IUnknown
{
    virtual HRESULT __stdcall QueryInterface(const _GUID& riid, void** ppv) = 0;
    virtual ULONG __stdcall AddRef() = 0;
    virtual ULONG __stdcall Release() = 0;
};

struct IPlugInInfo
{
    virtual const WCHAR* __stdcall GetDescription() = 0;
    virtual const WCHAR* __stdcall GetHelpFilePath() = 0;
    virtual DWORD __stdcall GetHelpFileTopic() = 0;
};

struct IFilterFactory
{
    virtual const _GUID* __stdcall GetClsid() = 0;
    virtual const WCHAR* __stdcall GetName() = 0;
    virtual IUnknown* __stdcall CreateInstance() = 0;
};

struct IInPlaceFactory : public IFilterFactory, public IPlugInInfo
{
};

struct IAsyncFactory : public IFilterFactory, public IPlugInInfo
{
};

struct CAUUID
{
    ULONG cElems;
    _GUID* pElems;
};

struct IPlugInProcessor : public IUnknown
{
    virtual HRESULT __stdcall GetPages(CAUUID* pPages) = 0;
    virtual HRESULT __stdcall Reserved4() = 0;
    virtual HRESULT __stdcall Reserved5() = 0;
    virtual LONG __stdcall GetStateSize() = 0;
    virtual BOOL __stdcall GetState(BYTE* pState, LONG cbState) = 0;
    virtual BOOL __stdcall SetState(const BYTE* pState, LONG cbState) = 0;
    virtual BOOL __stdcall CheckInputFormat(const void* pwfx) = 0;
    virtual BOOL __stdcall SetInputFormat(const void* pwfx) = 0;
    virtual BOOL __stdcall StartProcessing() = 0;
    virtual BOOL __stdcall RenderTail(BYTE* pBuffer, LONG cFrames, LONG* pcWritten) = 0;
    virtual BOOL __stdcall StopProcessing() = 0;
};

// {3D0B7E52-6C1A-4F8E-9B47-A2E5D3C81F06}
const _GUID IID_IPlugInParameters = {
    0x3D0B7E52, 0x6C1A, 0x4F8E, {0x9B, 0x47, 0xA2, 0xE5, 0xD3, 0xC8, 0x1F, 0x06}};

struct PlugInParameterInfo
{
    const WCHAR* pName;
    const WCHAR* pUnit;
    float fMinimum;
    float fMaximum;
    float fDefault;
    LONG lKind;
    LONG lFlags;
};
// The layout the MinGW side asserts as well.
static_assert(sizeof(PlugInParameterInfo) == 40, "PlugInParameterInfo size");
static_assert(__builtin_offsetof(PlugInParameterInfo, pUnit) == 8, "pUnit");
static_assert(__builtin_offsetof(PlugInParameterInfo, fMinimum) == 16, "fMinimum");
static_assert(__builtin_offsetof(PlugInParameterInfo, fDefault) == 24, "fDefault");
static_assert(__builtin_offsetof(PlugInParameterInfo, lKind) == 28, "lKind");
static_assert(__builtin_offsetof(PlugInParameterInfo, lFlags) == 32, "lFlags");

struct IPlugInParameters : public IUnknown
{
    virtual LONG __stdcall GetParameterCount() = 0;
    virtual BOOL __stdcall GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) = 0;
    virtual const WCHAR* __stdcall GetParameterLabel(LONG nIndex, LONG lValue) = 0;
    virtual float __stdcall GetParameter(LONG nIndex) = 0;
    virtual BOOL __stdcall SetParameter(LONG nIndex, float fValue) = 0;
};

struct IPropPageFactory;  // declared by the page plug-in

class __declspec(dllimport) CActiveMovieManager
{
public:
    static long AddFactory(IInPlaceFactory* pFactory);
    static long AddFactory(IAsyncFactory* pFactory);
    static long AddFactory(IPropPageFactory* pFactory);
    static long GetClassObject(const _GUID& rclsid, const _GUID& riid, void** ppv);
    static long CanUnloadNow();
};

// The stateless defaults of a test processor that implements TInterface (an
// IPlugInProcessor): no pages, no state, every input format, no tail.
template <class TInterface>
class TStatelessProcessor : public TInterface
{
public:
    constexpr TStatelessProcessor() {}

    HRESULT __stdcall GetPages(CAUUID* pPages) override
    {
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        return S_OK;
    }
    HRESULT __stdcall Reserved4() override { return S_OK; }
    HRESULT __stdcall Reserved5() override { return S_OK; }
    LONG __stdcall GetStateSize() override { return 0; }
    BOOL __stdcall GetState(BYTE*, LONG) override { return 1; }
    BOOL __stdcall SetState(const BYTE*, LONG) override { return 1; }
    BOOL __stdcall CheckInputFormat(const void*) override { return 1; }
    BOOL __stdcall SetInputFormat(const void*) override { return 1; }
    BOOL __stdcall RenderTail(BYTE*, LONG, LONG* pcWritten) override
    {
        *pcWritten = 0;
        return 0;
    }
};

// A factory (TFactory: IInPlaceFactory or IAsyncFactory) that serves its one processor,
// made with it: without a C run time there is no heap. pcCreated, when given, counts the
// CreateInstance calls.
template <class TFactory, class TProcessor, class TInterface>
class TSingleProcessorFactory final : public TFactory
{
public:
    constexpr TSingleProcessorFactory(const _GUID* pClsid, const WCHAR* pName,
                                      LONG* pcCreated = nullptr)
        : m_pClsid(pClsid), m_pName(pName), m_pcCreated(pcCreated)
    {
    }

    const _GUID* __stdcall GetClsid() override { return m_pClsid; }
    const WCHAR* __stdcall GetName() override { return m_pName; }
    IUnknown* __stdcall CreateInstance() override
    {
        if (m_pcCreated) ++*m_pcCreated;
        return static_cast<TInterface*>(&m_processor);
    }
    const WCHAR* __stdcall GetDescription() override { return nullptr; }
    const WCHAR* __stdcall GetHelpFilePath() override { return nullptr; }
    DWORD __stdcall GetHelpFileTopic() override { return 0; }

private:
    const _GUID* const m_pClsid;
    const WCHAR* const m_pName;
    LONG* const m_pcCreated;
    TProcessor m_processor;
};

// The plug-in's module entry (no C run time) calls this: the factory is added on
// process attach, and the result kept for the test to read.
template <class TFactory>
int AddOnAttach(unsigned long ulReason, TFactory* pFactory, HRESULT* phrAdded)
{
    if (ulReason == 1) *phrAdded = CActiveMovieManager::AddFactory(pFactory);
    return 1;
}

extern "C"
{
    __declspec(dllexport) HRESULT
        __stdcall DllGetClassObject(const _GUID& rclsid, const _GUID& riid, void** ppv)
    {
        return CActiveMovieManager::GetClassObject(rclsid, riid, ppv);
    }

    __declspec(dllexport) HRESULT __stdcall DllCanUnloadNow()
    {
        return CActiveMovieManager::CanUnloadNow();
    }
}
