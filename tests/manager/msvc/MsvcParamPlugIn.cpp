// An in-place plug-in built for Microsoft's ABI that declares parameters: its "Level"
// scales every 16-bit sample, read once per processing call; "Invert" and "Shape" (with
// labels) are kept and read back. No system headers and no C run time.
#include "MsvcAbi.h"

// Microsoft's compiler marks every object that uses floating point with a reference to
// this symbol, which the C run time defines; without one, the plug-in defines it.
extern "C" int _fltused = 0;

// {5B2E4D72-93A0-4C6F-8E15-7A0B3C9D2E48}
const _GUID CLSID_MsvcParamInPlace = {
    0x5B2E4D72, 0x93A0, 0x4C6F, {0x8E, 0x15, 0x7A, 0x0B, 0x3C, 0x9D, 0x2E, 0x48}};

// ProcessInPlace takes the slot after the inherited ones, so its place and __stdcall signature are
// part of the binary contract.
struct IInPlaceProcessor : public IPlugInProcessor
{
    virtual BOOL __stdcall ProcessInPlace(BYTE* pBuffer, LONG cFrames) = 0;
};

// A row's position is the parameter's index everywhere: it also picks the value in m_afValues,
// whose start values repeat the fifth column (1, 0, 0). Adding a row means changing kCount and
// those values too.
const PlugInParameterInfo g_Declared[] = {
    {L"Level", L"x", 0.0f, 2.0f, 1.0f, 0, 0},
    {L"Invert", nullptr, 0.0f, 1.0f, 0.0f, 2, 0},
    {L"Shape", nullptr, 0.0f, 1.0f, 0.0f, 3, 0},
};
const LONG kCount = 3;
const WCHAR* const g_ShapeLabels[] = {L"Flat", L"Round"};

class CProcessor final : public TStatelessProcessor<IInPlaceProcessor>, public IPlugInParameters
{
public:
    constexpr CProcessor() {}

    HRESULT __stdcall QueryInterface(const _GUID& riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        // Both bases derive from IUnknown, so IUnknown always goes out through the first one: a
        // COM object must give the same identity pointer each time. The casts matter, since the
        // two bases lie at different addresses.
        if (SameGuid(riid, IID_IUnknown) || SameGuid(riid, IID_IPlugInProcessor))
            *ppv = static_cast<IInPlaceProcessor*>(this);
        else if (SameGuid(riid, IID_IPlugInParameters))
            *ppv = static_cast<IPlugInParameters*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ++m_cRef;
        return S_OK;
    }
    ULONG __stdcall AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Reaching zero frees nothing; the object is only counted.
    ULONG __stdcall Release() override { return static_cast<ULONG>(--m_cRef); }

    BOOL __stdcall StartProcessing() override { return 1; }
    BOOL __stdcall StopProcessing() override { return 1; }
    BOOL __stdcall ProcessInPlace(BYTE* pBuffer, LONG cFrames) override
    {
        // Both values are taken before the loop, so a SetParameter during the call cannot change
        // the gain midway through a buffer. Level 0.5 with Invert 1 gives -0.5, and a sample of
        // 1000 becomes -500.
        const float fLevel = Load(0) * (Load(1) != 0.0f ? -1.0f : 1.0f);
        short* pSamples = reinterpret_cast<short*>(pBuffer);
        // A frame is two 16-bit samples, so pBuffer must hold 4 * cFrames bytes.
        for (LONG i = 0; i < 2 * cFrames; ++i)
        {
            float f = pSamples[i] * fLevel;
            // The clamp comes before the cast because converting an out-of-range float to short is
            // undefined: 20000 at Level 2 is 40000 and is stored as 32767.
            f = f > 32767.0f ? 32767.0f : (f < -32768.0f ? -32768.0f : f);
            pSamples[i] = static_cast<short>(f);
        }
        return 1;
    }

    LONG __stdcall GetParameterCount() override { return kCount; }
    BOOL __stdcall GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) override
    {
        if (nIndex < 0 || nIndex >= kCount || !pInfo) return 0;
        *pInfo = g_Declared[nIndex];
        return 1;
    }
    const WCHAR* __stdcall GetParameterLabel(LONG nIndex, LONG lValue) override
    {
        return nIndex == 2 && lValue >= 0 && lValue <= 1 ? g_ShapeLabels[lValue] : nullptr;
    }
    float __stdcall GetParameter(LONG nIndex) override
    {
        return nIndex >= 0 && nIndex < kCount ? Load(nIndex) : 0.0f;
    }
    BOOL __stdcall SetParameter(LONG nIndex, float fValue) override
    {
        if (nIndex < 0 || nIndex >= kCount) return 0;
        // The release store pairs with the acquire load in Load, so a reader sees a whole value.
        __atomic_store(&m_afValues[nIndex], &fValue, __ATOMIC_RELEASE);
        return 1;
    }

private:
    float Load(LONG nIndex)
    {
        float fValue;
        __atomic_load(&m_afValues[nIndex], &fValue, __ATOMIC_ACQUIRE);
        return fValue;
    }

    LONG m_cRef = 0;
    float m_afValues[kCount] = {1.0f, 0.0f, 0.0f};
};

// constinit forces compile-time construction, which needs the constexpr constructors: no C run
// time is there to run initialisers before the entry point.
constinit TSingleProcessorFactory<IInPlaceFactory, CProcessor, IInPlaceProcessor> g_factory(
    &CLSID_MsvcParamInPlace, L"Microsoft-ABI plug-in with parameters");
// Negative, so it reads as a failure until AddOnAttach has stored a result.
HRESULT g_hrAdded = -1;

extern "C"
{
    int __stdcall MsvcParamPlugInEntry(void*, unsigned long ulReason, void*)
    {
        return AddOnAttach(ulReason, &g_factory, &g_hrAdded);
    }

    __declspec(dllexport) HRESULT __stdcall MsvcParamPlugInAddResult()
    {
        return g_hrAdded;
    }
}
