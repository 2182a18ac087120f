// The COM checks: the factory's names, the class object's answers, and create/release
// cycles that must return every object.
#include <ocidl.h>

#include <cwchar>

#include "ActiveMovieManager.h"
#include "ComPtr.h"
#include "Console.h"
#include "PlugInModule.h"
#include "ValidatorChecks.h"

namespace
{
// Tests one plug-in class at the COM level and writes the findings to the context's report. The
// name check only judges what was already read into ctx.m_class, while the other two create and
// release real objects. Both of those end by asking DllCanUnloadNow, whose answer covers the whole
// DLL, so each must drop every reference of its own before it asks. An object left alive by
// anything else in the process would show up there as well.
typedef HRESULT(STDAPICALLTYPE* PFNDllGetClassObject)(REFCLSID, REFIID, void**);

// {5C8F2A61-4E0B-4B7D-9C33-7A1E0D6B2F94}: no plug-in serves it.
const CLSID kUnservedClsid = {
    0x5C8F2A61, 0x4E0B, 0x4B7D, {0x9C, 0x33, 0x7A, 0x1E, 0x0D, 0x6B, 0x2F, 0x94}};

// A non-null marker that is compared but never dereferenced. It tells an output left untouched
// from one set to null, which a null start value could not.
void* const kSentinel = reinterpret_cast<void*>(static_cast<ULONG_PTR>(0x5A5A5A5A));

// A stand-in outer object for aggregation: counts references, answers IUnknown only.
class COuterUnknown : public IUnknown
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown))
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    // Only counts and never deletes, because the object lives on CheckClassObject's stack and its
    // count is read after the aggregated object has gone.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }
    // Starts at 1 for the stack frame's own reference, so balanced use ends at 1 again: 2 would
    // mean a leaked reference, 0 one release too many.
    long m_cRef = 1;
};

// Any kind other than FK_PROPPAGE is treated as a filter.
REFIID ObjectIid(const SCheckContext& ctx)
{
    return ctx.m_class.m_lKind == FK_PROPPAGE ? IID_IPropertyPage : IID_IBaseFilter;
}
}  // namespace

// Each case returns straight after its report, so one run gives exactly one result. The order
// matters: without enumeration there is no name to judge, and a null name is told apart from an
// empty one by being tested first.
void CheckClassName(SCheckContext& ctx, const wchar_t* pName)
{
    if (!ctx.m_bEnumerated)
    {
        ctx.m_pReport->Warn(pName,
                            L"the library offers no enumeration of its classes; the name "
                            L"cannot be read");
        return;
    }
    if (ctx.m_class.m_bNullName)
    {
        ctx.m_pReport->Fail(pName,
                            L"the factory's GetName returned null (a name is required "
                            L"for the class key, the filter mapper and page titles)");
        return;
    }
    if (ctx.m_class.m_name.empty())
    {
        ctx.m_pReport->Fail(pName, L"the factory's GetName returned an empty name");
        return;
    }
    // A null pointer from the factory and a GUID_NULL value count as the same failure.
    if (ctx.m_class.m_bNullClsid || IsEqualCLSID(ctx.m_class.m_clsid, GUID_NULL))
    {
        ctx.m_pReport->Fail(pName, L"the factory's GetClsid returned a null class identifier");
        return;
    }
    // The name is passed as an argument and not as the format, so a percent sign in it prints as
    // it stands.
    ctx.m_pReport->Pass(pName, L"\"%ls\"", ctx.m_class.m_name.c_str());
}

void CheckClassObject(SCheckContext& ctx, const wchar_t* pName)
{
    // The export is called directly and not through CoCreateInstance, so registration plays no
    // part and the DLL's own answers are seen.
    PFNDllGetClassObject pfn = reinterpret_cast<PFNDllGetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(ctx.m_pModule->Handle(), "DllGetClassObject")));
    const CLSID& clsid = ctx.m_class.m_clsid;
    int cFailures = 0;
    // Reports a failure and carries on, so one run can list several; cFailures decides at the end
    // whether a pass is written. The hr is only printed, not tested, which lets callers pass a
    // reference count instead: 2 left over prints as 0x00000002.
    auto expect = [&](bool bGood, const wchar_t* pWhat, HRESULT hr)
    {
        if (!bGood)
        {
            ctx.m_pReport->Fail(pName, L"%ls: got 0x%08lX (%ls)", pWhat,
                                static_cast<unsigned long>(hr), DescribeError(hr));
            ++cFailures;
        }
    };
    void* pv = kSentinel;
    HRESULT hr = pfn(clsid, IID_IPersist, &pv);
    expect(hr == E_NOINTERFACE && pv == kSentinel,
           L"DllGetClassObject for IPersist must give E_NOINTERFACE and leave the output", hr);
    // Set again because a faulty first call may have overwritten it, which would otherwise be
    // blamed on this one too.
    pv = kSentinel;
    hr = pfn(kUnservedClsid, IID_IClassFactory, &pv);
    expect(hr == CLASS_E_CLASSNOTAVAILABLE && pv == kSentinel,
           L"an unserved class must give CLASS_E_CLASSNOTAVAILABLE and leave the output", hr);
    TComPtr<IClassFactory> pFactory;
    hr = pfn(clsid, IID_IClassFactory, pFactory.OutVoid());
    expect(hr == S_OK && pFactory, L"DllGetClassObject for IClassFactory", hr);
    // Everything below needs the class object; the failure has already been reported by the line
    // above.
    if (!pFactory)
    {
        return;
    }
    TComPtr<IUnknown> pUnknown;
    hr = pfn(clsid, IID_IUnknown, pUnknown.OutVoid());
    expect(hr == S_OK && pUnknown, L"DllGetClassObject for IUnknown", hr);
    // Released here and not at the end of the function, where it would still be held during the
    // unload questions below.
    pUnknown.Reset();

    pv = kSentinel;
    hr = pFactory->QueryInterface(IID_IPersist, &pv);
    // Unlike DllGetClassObject above, QueryInterface must clear its output when it refuses, so
    // null is expected here and not the marker.
    expect(hr == E_NOINTERFACE && pv == nullptr,
           L"the class object's QueryInterface(IPersist) must give E_NOINTERFACE and null", hr);
    hr = pFactory->QueryInterface(IID_IUnknown, nullptr);
    expect(hr == E_POINTER, L"the class object's QueryInterface with a null output", hr);
    hr = pFactory->CreateInstance(nullptr, ObjectIid(ctx), nullptr);
    expect(hr == E_POINTER, L"CreateInstance with a null output must give E_POINTER", hr);

    // Aggregation: only for IUnknown; any other interface creates nothing.
    COuterUnknown outer;
    pv = kSentinel;
    hr = pFactory->CreateInstance(&outer, ObjectIid(ctx), &pv);
    expect((hr == E_NOINTERFACE || hr == CLASS_E_NOAGGREGATION) && pv == kSentinel,
           L"aggregation with a non-IUnknown interface must give E_NOINTERFACE or "
           L"CLASS_E_NOAGGREGATION and leave the output",
           hr);
    // Under aggregation this is the inner object's own IUnknown, whose count is separate from the
    // outer object's.
    IUnknown* pInner = nullptr;
    hr = pFactory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&pInner));
    // Refusing aggregation is allowed, so it gives a warning without raising cFailures, and the
    // check can still pass.
    if (hr == CLASS_E_NOAGGREGATION)
    {
        ctx.m_pReport->Warn(pName, L"the class refuses aggregation (CLASS_E_NOAGGREGATION)");
    }
    else
    {
        expect(hr == S_OK && pInner != nullptr, L"aggregated creation with IUnknown", hr);
        if (pInner != nullptr)
        {
            // The creation reference is the only one taken, so this release must destroy the inner
            // object and return 0.
            const ULONG cLast = pInner->Release();
            expect(cLast == 0, L"the aggregated object's last Release must return 0",
                   static_cast<HRESULT>(cLast));
        }
    }
    // Reached whether aggregation was refused or carried out; it catches an inner object that kept
    // or over-released a reference to its outer.
    expect(outer.m_cRef == 1, L"the outer object's references must be back at 1",
           static_cast<HRESULT>(outer.m_cRef));

    // The server lock holds the DLL; the live count returns to zero.
    hr = pFactory->LockServer(TRUE);
    expect(hr == S_OK, L"LockServer(TRUE)", hr);
    // The class object goes first, so that only the lock is left to hold the DLL and S_FALSE can
    // be put down to it.
    pFactory.Reset();
    hr = DllCanUnloadNowOf(ctx);
    expect(hr == S_FALSE, L"DllCanUnloadNow must give S_FALSE while the server is locked", hr);
    // A fresh class object undoes the lock, which works because the lock counts for the DLL and
    // not for the class object that took it. If none can be had, the lock stays and the next
    // question reports it.
    hr = pfn(clsid, IID_IClassFactory, pFactory.OutVoid());
    if (pFactory)
    {
        pFactory->LockServer(FALSE);
        pFactory.Reset();
    }
    hr = DllCanUnloadNowOf(ctx);
    expect(hr == S_OK, L"DllCanUnloadNow must give S_OK after the lock and every object are gone",
           hr);
    if (cFailures == 0)
    {
        ctx.m_pReport->Pass(pName,
                            L"wrong interfaces, unserved class, null outputs, "
                            L"aggregation and server lock answered as documented");
    }
}

void CheckCreateRelease(SCheckContext& ctx, const wchar_t* pName)
{
    const long cCycles = Scaled(ctx, 5, 100);
    // Asked before anything is created: if the DLL were already held, the same answer after a
    // cycle would say nothing about that cycle.
    HRESULT hr = DllCanUnloadNowOf(ctx);
    if (hr != S_OK)
    {
        ctx.m_pReport->Fail(pName, L"DllCanUnloadNow gives 0x%08lX before any object lives",
                            static_cast<unsigned long>(hr));
        return;
    }
    for (long i = 0; i < cCycles; ++i)
    {
        IUnknown* pObject = nullptr;
        hr = CreateClassObject(ctx, ObjectIid(ctx), reinterpret_cast<void**>(&pObject));
        if (FAILED(hr) || pObject == nullptr)
        {
            ctx.m_pReport->Fail(
                pName,
                L"cycle %ld: the class object's CreateInstance failed with "
                L"0x%08lX (%ls)%ls",
                i + 1, static_cast<unsigned long>(hr), DescribeError(hr),
                hr == E_OUTOFMEMORY ? L"; the factory's CreateInstance returned null?" : L"");
            return;
        }
        // A few interfaces every object of the kind has, each released again.
        const IID* const pFilterIids[] = {&IID_IPersistStream, &IID_ISpecifyPropertyPages,
                                          &IID_IMediaFilter};
        const IID* const pPageIids[] = {&IID_IPropertyPage};
        const bool bPage = ctx.m_class.m_lKind == FK_PROPPAGE;
        const IID* const* ppIids = bPage ? pPageIids : pFilterIids;
        // Must match the lengths of the two arrays above; an interface added there is not tried
        // until this number grows.
        const int cIids = bPage ? 1 : 3;
        for (int k = 0; k < cIids; ++k)
        {
            IUnknown* pOther = nullptr;
            hr = pObject->QueryInterface(*ppIids[k], reinterpret_cast<void**>(&pOther));
            if (FAILED(hr) || pOther == nullptr)
            {
                // The object is released before returning, so that this failure does not leave it
                // alive for whatever asks about the DLL next.
                pObject->Release();
                ctx.m_pReport->Fail(pName,
                                    L"cycle %ld: the object lacks an interface of its "
                                    L"kind (0x%08lX)",
                                    i + 1, static_cast<unsigned long>(hr));
                return;
            }
            // Given back at once; a reference still held here would keep the object's last Release
            // from reaching 0.
            pOther->Release();
        }
        const ULONG cLast = pObject->Release();
        if (cLast != 0)
        {
            ctx.m_pReport->Fail(pName, L"cycle %ld: the last Release returned %lu, not 0", i + 1,
                                static_cast<unsigned long>(cLast));
            return;
        }
        // A last Release of 0 covers this object only. The DLL-wide answer also finds helper
        // objects it made and left behind, and asking in each cycle names the first cycle that
        // leaks.
        hr = DllCanUnloadNowOf(ctx);
        if (hr != S_OK)
        {
            ctx.m_pReport->Fail(pName,
                                L"cycle %ld: DllCanUnloadNow gives 0x%08lX after the last "
                                L"release: an object of the library is still alive",
                                i + 1, static_cast<unsigned long>(hr));
            return;
        }
    }
    ctx.m_pReport->Pass(pName, L"%ld cycles, every object returned", cCycles);
}
