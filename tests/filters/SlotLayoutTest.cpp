// The method tables of the plug-in contract and of the filter's own interfaces, called
// by slot number, so that the layouts plug-ins are built against cannot drift.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "FilterTestSupport.h"
#include "ParameterGain.h"

namespace
{
// Slot nSlot of the method table of pInterface, as a function of the given type taking
// the interface pointer first.
template <typename TFn>
TFn SlotOf(const void* pInterface, int nSlot)
{
    // A COM interface pointer addresses an object whose first word points to its method table, so
    // one dereference gives the table. The pointer must already be of the wanted interface, since
    // each base with virtual methods can have its own table.
    void* const* pTable = *static_cast<void* const* const*>(pInterface);
    TFn pfn;
    // The slot's bits are copied because static_cast does not turn a void* into a function
    // pointer. TFn must therefore be a plain function pointer, the size of one table entry;
    // nothing checks it against the method's real signature.
    std::memcpy(&pfn, &pTable[nSlot], sizeof(pfn));
    return pfn;
}

// In these types the object is an explicit first void* argument. STDMETHODCALLTYPE has to stay: on
// 32-bit x86 the callee pops the arguments, so a wrong convention or argument list would unbalance
// the stack.
typedef HRESULT(STDMETHODCALLTYPE* PfnQueryInterface)(void*, REFIID, void**);
typedef ULONG(STDMETHODCALLTYPE* PfnRefCount)(void*);
typedef HRESULT(STDMETHODCALLTYPE* PfnGetPages)(void*, CAUUID*);
// Shared by methods of the same shape: both reserved processor slots and the performance monitor's
// Reset.
typedef HRESULT(STDMETHODCALLTYPE* PfnNoArgsHr)(void*);
typedef LONG(STDMETHODCALLTYPE* PfnGetStateSize)(void*);
typedef BOOL(STDMETHODCALLTYPE* PfnGetState)(void*, BYTE*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PfnSetState)(void*, const BYTE*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PfnFormat)(void*, const WAVEFORMATEX*);
typedef BOOL(STDMETHODCALLTYPE* PfnNoArgsBool)(void*);
typedef BOOL(STDMETHODCALLTYPE* PfnRenderTail)(void*, BYTE*, LONG, LONG*);
typedef BOOL(STDMETHODCALLTYPE* PfnProcessInPlace)(void*, BYTE*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PfnProcessInPlaceAt)(void*, LONGLONG, BYTE*, LONG);
typedef LONG(STDMETHODCALLTYPE* PfnEcho)(void*, LONG);
typedef const CLSID*(STDMETHODCALLTYPE* PfnGetClsid)(void*);
// Serves the factory's name as well as the info table's description and help file path.
typedef const WCHAR*(STDMETHODCALLTYPE* PfnGetString)(void*);
typedef IUnknown*(STDMETHODCALLTYPE* PfnCreateInstance)(void*);
typedef DWORD(STDMETHODCALLTYPE* PfnGetTopic)(void*);
typedef BOOL(STDMETHODCALLTYPE* PfnEnable)(void*, BOOL);
typedef float(STDMETHODCALLTYPE* PfnGetLoad)(void*);
typedef HRESULT(STDMETHODCALLTYPE* PfnGetSizeMax)(void*, ULARGE_INTEGER*);

typedef LONG(STDMETHODCALLTYPE* PfnParameterCount)(void*);
typedef BOOL(STDMETHODCALLTYPE* PfnParameterInfo)(void*, LONG, PlugInParameterInfo*);
typedef const WCHAR*(STDMETHODCALLTYPE* PfnParameterLabel)(void*, LONG, LONG);
typedef float(STDMETHODCALLTYPE* PfnGetParameter)(void*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PfnSetParameter)(void*, LONG, float);

// The declaration record crosses the boundary by value: the Microsoft-ABI test plug-in
// asserts the same offsets.
static_assert(sizeof(PlugInParameterInfo) == 40, "PlugInParameterInfo size");
// Checked at compile time, so a moved or widened field stops the build instead of failing a test.
// The eight bytes between pUnit and fMinimum are one 64-bit pointer.
static_assert(offsetof(PlugInParameterInfo, pUnit) == 8, "pUnit");
static_assert(offsetof(PlugInParameterInfo, fMinimum) == 16, "fMinimum");
static_assert(offsetof(PlugInParameterInfo, fDefault) == 24, "fDefault");
static_assert(offsetof(PlugInParameterInfo, lKind) == 28, "lKind");
static_assert(offsetof(PlugInParameterInfo, lFlags) == 32, "lFlags");

class SlotLayoutTest : public FilterTest
{
};

// The reference count is traced through the table: 1 after the direct AddRef, 2 after
// QueryInterface, 3 after slot 1, then 2 and 1 through slot 2, and 0 at the closing Release.
TEST_F(SlotLayoutTest, EveryParametersSlotReachesTheMethodOfItsNumber)
{
    CParameterGainInPlace* pGain = new CParameterGainInPlace();
    IPlugInParameters* pParameters = pGain;
    // Converted from the interface pointer, not from pGain: a void* loses its type, so no later
    // conversion could adjust it to the base that holds this table.
    void* const p = pParameters;
    pGain->AddRef();

    void* pv = nullptr;
    EXPECT_EQ(S_OK, SlotOf<PfnQueryInterface>(p, 0)(p, IID_IPlugInParameters, &pv));
    EXPECT_EQ(p, pv);
    EXPECT_EQ(3u, SlotOf<PfnRefCount>(p, 1)(p));
    EXPECT_EQ(2u, SlotOf<PfnRefCount>(p, 2)(p));
    EXPECT_EQ(1u, SlotOf<PfnRefCount>(p, 2)(p));
    EXPECT_EQ(kParameterGainCount, SlotOf<PfnParameterCount>(p, 3)(p));
    PlugInParameterInfo info = {};
    EXPECT_TRUE(SlotOf<PfnParameterInfo>(p, 4)(p, ParamCutoff, &info));
    EXPECT_EQ(0, wcscmp(L"Cutoff", info.pName));
    EXPECT_EQ(20000.0f, info.fMaximum);
    EXPECT_EQ(PPF_LOGARITHMIC, info.lFlags);
    EXPECT_EQ(0, wcscmp(L"Hard", SlotOf<PfnParameterLabel>(p, 5)(p, ParamMode, 2)));
    EXPECT_EQ(0.0f, SlotOf<PfnGetParameter>(p, 6)(p, ParamGain));
    // The value is written through the table and read back by an ordinary C++ call, so a wrong
    // slot that merely answered TRUE would still be caught. -3.5 is exact in a float, which allows
    // the equality test.
    EXPECT_TRUE(SlotOf<PfnSetParameter>(p, 7)(p, ParamGain, -3.5f));
    EXPECT_EQ(-3.5f, pGain->GetParameter(ParamGain));
    EXPECT_EQ(0u, pGain->Release());
}

TEST_F(SlotLayoutTest, EveryProcessorSlotReachesTheMethodOfItsNumber)
{
    CProcessorDouble::Options options;
    options.m_bOffersTimed = true;
    options.m_bOffersControl = true;
    CProcessorDouble* pDouble = new CProcessorDouble(options);
    IPlugInTimedProcessor* pTimed = pDouble;
    void* const p = pTimed;
    pDouble->AddRef();
    pDouble->SetStateSize(12);
    // One step only: a second RenderTail call would find the list used up and answer FALSE.
    pDouble->SetTail({{TRUE, 3, 0x11}});
    // Room for the largest capacity offered below: RenderTail's 16 frames of 4 bytes, two 16-bit
    // channels each.
    BYTE buffer[64] = {};
    const WAVEFORMATEX wfx = PcmFormat(2, 48000, 16);

    struct SlotCase
    {
        // The number the call must be recorded under. The literal given to SlotOf inside each
        // lambda is the table position under test, kept apart from the enum on purpose so that the
        // two check each other.
        int m_nSlot;
        // A plain function pointer, which only lambdas without captures convert to; the object,
        // buffer and format therefore come in as arguments.
        void (*m_pfnCall)(void* p, BYTE* pBuffer, const WAVEFORMATEX* pwfx);
        LONG m_lCount;          // recorded count argument
        LONGLONG m_llPosition;  // recorded position (RenderTail: the preset frames)
    };
    // Row order matters. QueryInterface raises the count from 1 to 2, AddRef makes it 3, and the
    // two Release rows bring it back to 1. SetInputFormat also precedes the processing rows, which
    // use its frame size.
    const SlotCase cases[] = {
        {SlotQueryInterface,
         [](void* q, BYTE*, const WAVEFORMATEX*)
         {
             void* pv = nullptr;
             EXPECT_EQ(S_OK, SlotOf<PfnQueryInterface>(q, 0)(q, IID_IPlugInProcessor, &pv));
             EXPECT_EQ(q, pv);
         },
         0, 0},
        {SlotAddRef,
         [](void* q, BYTE*, const WAVEFORMATEX*) { EXPECT_EQ(3u, SlotOf<PfnRefCount>(q, 1)(q)); },
         0, 0},
        {SlotRelease,
         [](void* q, BYTE*, const WAVEFORMATEX*) { EXPECT_EQ(2u, SlotOf<PfnRefCount>(q, 2)(q)); },
         0, 0},
        {SlotRelease,
         [](void* q, BYTE*, const WAVEFORMATEX*) { EXPECT_EQ(1u, SlotOf<PfnRefCount>(q, 2)(q)); },
         0, 0},
        {SlotGetPages,
         [](void* q, BYTE*, const WAVEFORMATEX*)
         {
             CAUUID pages = {};
             EXPECT_EQ(S_OK, SlotOf<PfnGetPages>(q, 3)(q, &pages));
         },
         0, 0},
        {SlotReserved4,
         [](void* q, BYTE*, const WAVEFORMATEX*)
         { EXPECT_EQ(E_NOTIMPL, SlotOf<PfnNoArgsHr>(q, 4)(q)); },
         0, 0},
        {SlotReserved5,
         [](void* q, BYTE*, const WAVEFORMATEX*)
         { EXPECT_EQ(E_NOTIMPL, SlotOf<PfnNoArgsHr>(q, 5)(q)); },
         0, 0},
        {SlotGetStateSize,
         [](void* q, BYTE*, const WAVEFORMATEX*)
         { EXPECT_EQ(12, SlotOf<PfnGetStateSize>(q, 6)(q)); },
         0, 0},
        {SlotGetState,
         [](void* q, BYTE* b, const WAVEFORMATEX*)
         { EXPECT_TRUE(SlotOf<PfnGetState>(q, 7)(q, b, 12)); },
         12, 0},
        {SlotSetState,
         [](void* q, BYTE* b, const WAVEFORMATEX*)
         { EXPECT_TRUE(SlotOf<PfnSetState>(q, 8)(q, b, 5)); },
         5, 0},
        {SlotCheckInputFormat,
         [](void* q, BYTE*, const WAVEFORMATEX* f) { EXPECT_TRUE(SlotOf<PfnFormat>(q, 9)(q, f)); },
         0, 0},
        {SlotSetInputFormat,
         [](void* q, BYTE*, const WAVEFORMATEX* f) { EXPECT_TRUE(SlotOf<PfnFormat>(q, 10)(q, f)); },
         0, 0},
        {SlotStartProcessing,
         [](void* q, BYTE*, const WAVEFORMATEX*) { EXPECT_TRUE(SlotOf<PfnNoArgsBool>(q, 11)(q)); },
         0, 0},
        {SlotRenderTail,
         [](void* q, BYTE* b, const WAVEFORMATEX*)
         {
             // The preset 9 must appear in the record and the tail step's 3 must replace it, which
             // shows that the pointer works in both directions.
             LONG cFrames = 9;
             EXPECT_TRUE(SlotOf<PfnRenderTail>(q, 12)(q, b, 16, &cFrames));
             EXPECT_EQ(3, cFrames);
         },
         16, 9},
        {SlotStopProcessing,
         [](void* q, BYTE*, const WAVEFORMATEX*) { EXPECT_TRUE(SlotOf<PfnNoArgsBool>(q, 13)(q)); },
         0, 0},
        {SlotProcessInPlace,
         [](void* q, BYTE* b, const WAVEFORMATEX*)
         { EXPECT_TRUE(SlotOf<PfnProcessInPlace>(q, 14)(q, b, 7)); },
         7, 0},
        {SlotProcessInPlaceAt,
         [](void* q, BYTE* b, const WAVEFORMATEX*)
         { EXPECT_TRUE(SlotOf<PfnProcessInPlaceAt>(q, 15)(q, -123456789012LL, b, 8)); },
         8, -123456789012LL},
    };

    for (const SlotCase& c : cases)
    {
        SCOPED_TRACE(c.m_nSlot);
        // Drops the set-up's AddRef and the previous row's call, so that calls[0] belongs to this
        // row.
        pDouble->ClearCalls();
        c.m_pfnCall(p, buffer, &wfx);
        const std::vector<ProcessorCall> calls = pDouble->Calls();
        // Exactly one record also means that QueryInterface does not log the reference it takes as
        // a separate AddRef. The assertion guards the indexing below.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.m_nSlot, calls[0].m_nSlot);
        EXPECT_EQ(c.m_lCount, calls[0].m_lCount);
        // The timed row's -123456789012 does not fit in 32 bits, so a truncated or shifted
        // position argument would show here.
        EXPECT_EQ(c.m_llPosition, calls[0].m_llPosition);
        if (c.m_nSlot == SlotCheckInputFormat || c.m_nSlot == SlotSetInputFormat)
        {
            ASSERT_TRUE(calls[0].m_bHasFormat);
            // Sixteen bytes cover the fields up to wBitsPerSample and leave out cbSize.
            EXPECT_EQ(0, memcmp(&calls[0].m_Format, &wfx, 16));
        }
        // Leaves the slots that take a buffer: GetState, SetState, RenderTail and the two in-place
        // calls. A new row numbered 7 or above without a buffer must be excluded here too.
        if (c.m_nSlot >= SlotGetState && c.m_nSlot != SlotCheckInputFormat &&
            c.m_nSlot != SlotSetInputFormat && c.m_nSlot != SlotStartProcessing &&
            c.m_nSlot != SlotStopProcessing)
        {
            EXPECT_EQ(buffer, calls[0].m_pBuffer);
        }
    }

    // The control interface's own table: its slot 3 after IUnknown.
    ITestControl* pControl = pDouble;
    pDouble->ClearCalls();
    // Slot 3 of this table is Echo, while slot 3 of the processor table is GetPages; the record's
    // separate number tells them apart.
    EXPECT_EQ(6, SlotOf<PfnEcho>(pControl, 3)(pControl, 5));
    ASSERT_EQ(1u, pDouble->Calls().size());
    EXPECT_EQ(SlotControlEcho, pDouble->Calls()[0].m_nSlot);

    // Zero shows that the rows left the count balanced; this Release deletes the double.
    EXPECT_EQ(0u, pDouble->Release());
}

TEST_F(SlotLayoutTest, FactoryAndInfoSlotsReachTheMethodsOfTheirNumbers)
{
    CInPlaceFactoryDouble factory(kClsidTestFilter, L"Slots");
    factory.m_bKeepObjects = false;
    // CreateInstance then answers null, so its slot can be called without an object to clean up.
    factory.m_eMake = CInPlaceFactoryDouble::MakeNothing;
    IFilterFactory* pFactory = &factory;
    IPlugInInfo* pInfo = &factory;

    // Neither table begins with IUnknown, so their own methods start at slot 0. The address is
    // compared here, not the CLSID's value.
    EXPECT_EQ(&factory.m_Clsid, SlotOf<PfnGetClsid>(pFactory, 0)(pFactory));
    EXPECT_EQ(std::wstring(L"Slots"), SlotOf<PfnGetString>(pFactory, 1)(pFactory));
    EXPECT_EQ(nullptr, SlotOf<PfnCreateInstance>(pFactory, 2)(pFactory));
    EXPECT_EQ(std::wstring(L"description"), SlotOf<PfnGetString>(pInfo, 0)(pInfo));
    EXPECT_EQ(std::wstring(L"help.chm"), SlotOf<PfnGetString>(pInfo, 1)(pInfo));
    EXPECT_EQ(7u, SlotOf<PfnGetTopic>(pInfo, 2)(pInfo));
    // One log serves both tables, so two swapped methods of the same signature would show as a
    // wrong order. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(
        (std::vector<FactoryCall>{CallGetClsid, CallGetName, CallCreateInstance, CallGetDescription,
                                  CallGetHelpFilePath, CallGetHelpFileTopic}),
        factory.m_Calls);
    // The info table is the second base: reached by conversion, at a different address.
    EXPECT_NE(static_cast<void*>(pFactory), static_cast<void*>(pInfo));
}

TEST_F(SlotLayoutTest, TheFiltersOwnInterfacesAnswerAtTheirSlotNumbers)
{
    CInPlaceFactoryDouble factory(kClsidTestFilter, L"Slots");
    HRESULT hr;
    CInPlaceFilterProbe* pFilter = NewFilter(&factory, &hr);
    ASSERT_NE(nullptr, pFilter);
    CProcessorDouble* pProcessor = factory.Last();
    pProcessor->SetStateSize(4);

    IPerformanceMonitor* pMonitor = nullptr;
    ISpecifyPropertyPages* pPages = nullptr;
    IPersistStream* pPersist = nullptr;
    // These are assertions because the calls below read the method table through each pointer.
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_IPerformanceMonitor,
                                            reinterpret_cast<void**>(&pMonitor)));
    ASSERT_EQ(S_OK, pFilter->QueryInterface(IID_ISpecifyPropertyPages,
                                            reinterpret_cast<void**>(&pPages)));
    ASSERT_EQ(S_OK,
              pFilter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&pPersist)));

    // IPerformanceMonitor: 3 Enable, 4 Reset, 5 GetLoad.
    pFilter->SetMeter(10000000, 2500000, 44100, 44100);
    // The meter's figures give 2500000 / 10000000 = 0.25, with the two 44100s cancelling; a float
    // holds that exactly.
    EXPECT_EQ(0.25f, SlotOf<PfnGetLoad>(pMonitor, 5)(pMonitor));
    EXPECT_EQ(S_OK, SlotOf<PfnNoArgsHr>(pMonitor, 4)(pMonitor));
    // The meter was preset with non-zero figures, so zero frames shows that slot 4 really reset
    // it.
    EXPECT_EQ(0, pFilter->Frames());
    EXPECT_NE(FALSE, SlotOf<PfnEnable>(pMonitor, 3)(pMonitor, TRUE));
    EXPECT_LT(0, pFilter->Frequency());

    // ISpecifyPropertyPages: 3 GetPages.
    pProcessor->ClearCalls();
    CAUUID pages = {};
    EXPECT_EQ(S_OK, SlotOf<PfnGetPages>(pPages, 3)(pPages, &pages));
    // The filter must pass the request on to its processor exactly once; Slots() leaves out
    // reference counting. The braces make a list of one element, not a vector of SlotGetPages
    // elements.
    EXPECT_EQ(std::vector<int>{SlotGetPages}, pProcessor->Slots());

    // IPersistStream: 7 GetSizeMax.
    pProcessor->ClearCalls();
    ULARGE_INTEGER cbMax;
    // A non-zero preset, so a call that left the output untouched could not pass.
    cbMax.QuadPart = 0xDEADBEEF;
    EXPECT_EQ(S_OK, SlotOf<PfnGetSizeMax>(pPersist, 7)(pPersist, &cbMax));
    // 24 bytes more than the 4 the processor reports as its state size.
    EXPECT_EQ(28u, cbMax.QuadPart);
    EXPECT_EQ(std::vector<int>{SlotGetStateSize}, pProcessor->Slots());

    // The three queried references go first, so that the filter's own Release can reach zero.
    pMonitor->Release();
    pPages->Release();
    pPersist->Release();
    EXPECT_EQ(0u, pFilter->Release());
    // Called after the filter has gone, so a reference it had kept on the processor would show in
    // the count.
    EXPECT_EQ(0u, factory.ReleaseObjects());
}
}  // namespace
