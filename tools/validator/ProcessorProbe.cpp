// Method-table and import-table interposition for the validator's contract checks.
// The slots and their signatures are the plug-in contract's; both compilers lay out
// these interfaces (no virtual destructor) and call them the same way on x64.
#include "ProcessorProbe.h"

#include <mmreg.h>
#include <strmif.h>

#include <cwchar>

#include "ActiveMovieManager.h"

// Watches a plug-in's processor by swapping entries of its method tables, and for asynchronous
// ones also the plug-in's import addresses, for functions that count, check and then forward to
// the original. The start and stop probes keep a streaming flag per object; the processing probes
// test that flag, and the output probes test whether any object has it set. Results gather in
// process-wide counters and in one text, the first violation. Installation must come first,
// because it sets up the locks and records the originals that the probes forward to; the counters
// are then reset before a run and read after it.
class CTransformOutputPin;

namespace
{
// Slots of IPlugInProcessor and its tails.
enum
{
    // Numbers are indexes into the method table, counted from 0, with the three IUnknown methods
    // first. Slots from 14 up belong to particular processor interfaces, so which of them may be
    // replaced depends on the processor's kind.
    kSlotStart = 11,
    kSlotTail = 12,
    kSlotStop = 13,
    kSlotProcessInPlace = 14,
    kSlotProcessAt = 15,  // of IPlugInTimedProcessor
    kSlotProcessBuffers = 18,
    kSlotProcessSample = 19,
    kSlotEndOfStream = 20,
    // Sizes m_pOriginal and the range whose protection is changed, so it must stay above the
    // highest slot in use.
    kSlotCount = 21,
};

// In these types the object pointer is written out as the first parameter, which is how a method
// receives it on x64; a plain function can therefore stand in a method's slot.
typedef BOOL(STDMETHODCALLTYPE* PFNNoArgs)(void*);
typedef BOOL(STDMETHODCALLTYPE* PFNTail)(void*, BYTE*, LONG, LONG*);
typedef BOOL(STDMETHODCALLTYPE* PFNInPlace)(void*, BYTE*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PFNInPlaceAt)(void*, LONGLONG, BYTE*, LONG);
typedef BOOL(STDMETHODCALLTYPE* PFNBuffers)(void*, const BYTE*, LONG, BYTE*, LONG, LONG*);
typedef BOOL(STDMETHODCALLTYPE* PFNSample)(void*, IMediaSample*);

// One interposed method table (the processor's, and the timed interface's when it has
// its own). The validator's child process watches one class, so a few suffice.
struct STable
{
    // The table's address, which is the key Original searches by.
    void** m_ppTable = nullptr;
    // Indexed by slot number, not by order of patching; slots that were not replaced stay null.
    void* m_pOriginal[kSlotCount] = {};
};
const int kMaxTables = 4;
STable g_Tables[kMaxTables];
// Entries below this count are complete. PatchSlots raises it after filling an entry, so a probe
// on another thread never finds one half written.
volatile LONG g_cTables = 0;

// Streaming state per processor object (the library holds one per filter).
struct SObject
{
    // Null marks a free entry. Entries are not given back, so a new processor at a former one's
    // address takes over that entry.
    void* m_pThis = nullptr;
    volatile LONG m_bStreaming = 0;
    // How many watched calls are inside this object right now; above 1 means an overlap.
    volatile LONG m_cInside = 0;
};
const int kMaxObjects = 64;
SObject g_Objects[kMaxObjects];
CRITICAL_SECTION g_csObjects;
bool g_bInstalled = false;

// Changed by interlocked operations from whichever threads call the processor, and cleared as a
// whole by ResetProbeCounts.
SProbeCounts g_Counts;
wchar_t g_szFirst[256] = L"";
CRITICAL_SECTION g_csFirst;

// Keeps the first text and drops later ones until the next reset, since one violation often brings
// others after it. pFormat is a printf format taking up to two long values; a text without them
// leaves lA and lB unused.
void Note(const wchar_t* pFormat, long lA = 0, long lB = 0)
{
    EnterCriticalSection(&g_csFirst);
    if (g_szFirst[0] == L'\0') std::swprintf(g_szFirst, 256, pFormat, lA, lB);
    LeaveCriticalSection(&g_csFirst);
}

void* Original(void* pThis, int iSlot)
{
    // The first pointer in an object with virtual methods is the address of its method table, so
    // the object itself tells which saved originals apply.
    void** ppTable = *static_cast<void***>(pThis);
    const LONG cTables = g_cTables;
    for (LONG i = 0; i < cTables; ++i)
    {
        if (g_Tables[i].m_ppTable == ppTable) return g_Tables[i].m_pOriginal[iSlot];
    }
    // An object reached through another table of the same class: the first one's.
    return g_Tables[0].m_pOriginal[iSlot];
}

// Finds the entry of an object or claims a free one, all under the lock, so two threads meeting a
// new object at once share one entry. The result is never null, and callers use it unchecked.
SObject* ObjectOf(void* pThis)
{
    EnterCriticalSection(&g_csObjects);
    SObject* pFound = nullptr;
    for (int i = 0; i < kMaxObjects && pFound == nullptr; ++i)
    {
        if (g_Objects[i].m_pThis == pThis) pFound = &g_Objects[i];
    }
    for (int i = 0; i < kMaxObjects && pFound == nullptr; ++i)
    {
        if (g_Objects[i].m_pThis == nullptr)
        {
            g_Objects[i].m_pThis = pThis;
            pFound = &g_Objects[i];
        }
    }
    LeaveCriticalSection(&g_csObjects);
    return pFound != nullptr ? pFound : &g_Objects[0];
}

// Asks about all objects together because an output call brings a pin and not the processor, so it
// cannot be tied to one entry.
bool AnyStreaming()
{
    for (int i = 0; i < kMaxObjects; ++i)
    {
        if (g_Objects[i].m_bStreaming != 0) return true;
    }
    return false;
}

// Around a call that belongs inside a streaming pair.
class CPairedCall
{
public:
    // pName is the whole message for a call outside the pair, not just a method name. The call is
    // still forwarded after a violation; the probe records and does not block.
    CPairedCall(void* pThis, const wchar_t* pName) : m_pObject(ObjectOf(pThis))
    {
        if (m_pObject->m_bStreaming == 0)
        {
            InterlockedIncrement(&g_Counts.m_cOutsidePair);
            Note(pName);
        }
        // The increment returns the new value, so the first call in gets 1 and a second one,
        // arriving before the first has left, gets 2 and is counted as overlapping.
        if (InterlockedIncrement(&m_pObject->m_cInside) > 1)
        {
            InterlockedIncrement(&g_Counts.m_cOverlapping);
            Note(L"two processing calls of one processor overlapped");
        }
    }
    // Runs after the original has returned, including where the forwarding call stands in the
    // return statement, so m_cInside covers the full length of the call.
    ~CPairedCall() { InterlockedDecrement(&m_pObject->m_cInside); }
    // A copy would lower m_cInside a second time for one entry, so copying is ruled out.
    CPairedCall(const CPairedCall&) = delete;
    CPairedCall& operator=(const CPairedCall&) = delete;

private:
    SObject* m_pObject;
};

BOOL STDMETHODCALLTYPE ProbeStart(void* pThis)
{
    SObject* pObject = ObjectOf(pThis);
    InterlockedIncrement(&g_Counts.m_cStarts);
    // This leaves a text but raises no counter of its own; it is found through
    // FirstProbeViolation.
    if (pObject->m_bStreaming != 0) Note(L"StartProcessing came twice without StopProcessing");
    // Streaming from the call on: a processor's own thread may deliver before it returns.
    InterlockedExchange(&pObject->m_bStreaming, 1);
    const BOOL bOk = reinterpret_cast<PFNNoArgs>(Original(pThis, kSlotStart))(pThis);
    // A start that failed opens no pair, so processing calls after it count as outside.
    if (!bOk) InterlockedExchange(&pObject->m_bStreaming, 0);
    return bOk;
}

BOOL STDMETHODCALLTYPE ProbeStop(void* pThis)
{
    SObject* pObject = ObjectOf(pThis);
    InterlockedIncrement(&g_Counts.m_cStops);
    // Stopped once the call returns: until then the processor may still wind down.
    const BOOL bOk = reinterpret_cast<PFNNoArgs>(Original(pThis, kSlotStop))(pThis);
    // Cleared whatever the result. Output made while StopProcessing runs is still allowed, and
    // from here on it counts as made while stopped, unless another object is streaming.
    InterlockedExchange(&pObject->m_bStreaming, 0);
    return bOk;
}

BOOL STDMETHODCALLTYPE ProbeTail(void* pThis, BYTE* pBuffer, LONG cFrames, LONG* pcWritten)
{
    CPairedCall call(pThis, L"RenderTail was called outside StartProcessing/StopProcessing");
    const BOOL bOk =
        reinterpret_cast<PFNTail>(Original(pThis, kSlotTail))(pThis, pBuffer, cFrames, pcWritten);
    // The reported count is examined only after success. With room for 1024 frames, 0 and 1024
    // pass, while 1025 and -1 are counted.
    if (bOk && pcWritten != nullptr && (*pcWritten < 0 || *pcWritten > cFrames))
    {
        InterlockedIncrement(&g_Counts.m_cBeyondCapacity);
        Note(L"RenderTail reported %ld frames written into room for %ld", *pcWritten, cFrames);
    }
    return bOk;
}

BOOL STDMETHODCALLTYPE ProbeInPlace(void* pThis, BYTE* pBuffer, LONG cFrames)
{
    CPairedCall call(pThis, L"ProcessInPlace was called outside StartProcessing/StopProcessing");
    InterlockedIncrement(&g_Counts.m_cProcessCalls);
    return reinterpret_cast<PFNInPlace>(Original(pThis, kSlotProcessInPlace))(pThis, pBuffer,
                                                                              cFrames);
}

// Goes to slot 15 and passes llPosition through unexamined; the pairing and overlap rules are
// those of the untimed call, and both raise the same counter.
BOOL STDMETHODCALLTYPE ProbeInPlaceAt(void* pThis, LONGLONG llPosition, BYTE* pBuffer, LONG cFrames)
{
    CPairedCall call(pThis, L"ProcessInPlaceAt was called outside StartProcessing/StopProcessing");
    InterlockedIncrement(&g_Counts.m_cProcessCalls);
    return reinterpret_cast<PFNInPlaceAt>(Original(pThis, kSlotProcessAt))(pThis, llPosition,
                                                                           pBuffer, cFrames);
}

BOOL STDMETHODCALLTYPE ProbeBuffers(void* pThis, const BYTE* pIn, LONG cIn, BYTE* pOut,
                                    LONG cCapacity, LONG* pcWritten)
{
    CPairedCall call(pThis, L"ProcessBuffers was called outside StartProcessing/StopProcessing");
    InterlockedIncrement(&g_Counts.m_cProcessCalls);
    const BOOL bOk = reinterpret_cast<PFNBuffers>(Original(pThis, kSlotProcessBuffers))(
        pThis, pIn, cIn, pOut, cCapacity, pcWritten);
    // Measured against the output capacity, not cIn, because a processor may write more or fewer
    // frames than it was given.
    if (bOk && pcWritten != nullptr && (*pcWritten < 0 || *pcWritten > cCapacity))
    {
        InterlockedIncrement(&g_Counts.m_cBeyondCapacity);
        Note(L"ProcessBuffers reported %ld frames written into a capacity of %ld", *pcWritten,
             cCapacity);
    }
    return bOk;
}

BOOL STDMETHODCALLTYPE ProbeSample(void* pThis, IMediaSample* pSample)
{
    CPairedCall call(pThis, L"ProcessSample was called outside StartProcessing/StopProcessing");
    InterlockedIncrement(&g_Counts.m_cProcessCalls);
    return reinterpret_cast<PFNSample>(Original(pThis, kSlotProcessSample))(pThis, pSample);
}

// Must lie inside the pair like a processing call, but is not added to m_cProcessCalls.
BOOL STDMETHODCALLTYPE ProbeEndOfStream(void* pThis)
{
    CPairedCall call(pThis, L"NotifyEndOfStream was called outside StartProcessing/StopProcessing");
    return reinterpret_cast<PFNNoArgs>(Original(pThis, kSlotEndOfStream))(pThis);
}

// Replaces cSlots entries, pProbes[i] going into slot pSlots[i]. Objects of a class share the
// table, so filters made later from the same class are watched without another call.
bool PatchSlots(void** ppTable, const int* pSlots, void* const* pProbes, int cSlots)
{
    for (LONG i = 0; i < g_cTables; ++i)
    {
        // A table already patched is left alone: patching it again would save the probes as the
        // originals, and each probe would then call itself without end.
        if (g_Tables[i].m_ppTable == ppTable) return true;
    }
    if (g_cTables >= kMaxTables) return false;
    STable& table = g_Tables[g_cTables];
    DWORD dwOld = 0;
    // Method tables normally lie in read-only memory. The range covers all 21 slots, 168 bytes
    // with 8-byte pointers, and gets its former protection back below.
    if (!VirtualProtect(ppTable, sizeof(void*) * kSlotCount, PAGE_READWRITE, &dwOld)) return false;
    table.m_ppTable = ppTable;
    for (int i = 0; i < cSlots; ++i)
    {
        table.m_pOriginal[pSlots[i]] = ppTable[pSlots[i]];
    }
    // Comes after the originals are saved and before the first slot is replaced, because a probe
    // may be called on another thread the moment its slot is written and must then find its
    // original.
    InterlockedIncrement(&g_cTables);
    for (int i = 0; i < cSlots; ++i)
    {
        ppTable[pSlots[i]] = pProbes[i];
    }
    VirtualProtect(ppTable, sizeof(void*) * kSlotCount, dwOld, &dwOld);
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
    return true;
}

// ---- the asynchronous output operations, as the plug-in imports them ----
typedef long (*PFNGetBuffer)(CTransformOutputPin*, IMediaSample**, REFERENCE_TIME*, REFERENCE_TIME*,
                             DWORD);
typedef long (*PFNDeliver)(CTransformOutputPin*, IMediaSample*);
typedef long (*PFNPinOnly)(CTransformOutputPin*);
typedef long (*PFNNewSegment)(CTransformOutputPin*, REFERENCE_TIME, REFERENCE_TIME, double);

// Ties one exported output operation to its probe and to the real address that the probe forwards
// to.
struct SOutputImport
{
    const char* m_pGccName;
    void* m_pProbe;
    // Null until PatchOutputImports looks it up, and still null if the library does not export the
    // name; such an entry is skipped, so its probe is never reached through the import table.
    void* m_pOriginal;
};

// Counts each output call, and separately those made while no processor is streaming. ProbeStart
// sets the flag before the real start and ProbeStop clears it after the real stop, so output
// during either call is not held against the processor.
void CountOutputCall(const wchar_t* pName)
{
    InterlockedIncrement(&g_Counts.m_cOutputCalls);
    if (!AnyStreaming())
    {
        InterlockedIncrement(&g_Counts.m_cOutputWhileStopped);
        Note(pName);
    }
}

long ProbeGetBuffer(CTransformOutputPin* pPin, IMediaSample** ppSample, REFERENCE_TIME* pStart,
                    REFERENCE_TIME* pEnd, DWORD dwFlags);
long ProbeDeliver(CTransformOutputPin* pPin, IMediaSample* pSample);
long ProbeDeliverEos(CTransformOutputPin* pPin);
long ProbeNewSegment(CTransformOutputPin* pPin, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                     double dRate);

// The order is fixed: each probe below forwards through its own index, 0 to 3, so a new entry
// belongs at the end.
SOutputImport g_Imports[] = {
    {"_ZN12CAsyncOutput17GetDeliveryBufferEP19CTransformOutputPinPP12IMediaSamplePxS5_m",
     reinterpret_cast<void*>(&ProbeGetBuffer), nullptr},
    {"_ZN12CAsyncOutput7DeliverEP19CTransformOutputPinP12IMediaSample",
     reinterpret_cast<void*>(&ProbeDeliver), nullptr},
    {"_ZN12CAsyncOutput18DeliverEndOfStreamEP19CTransformOutputPin",
     reinterpret_cast<void*>(&ProbeDeliverEos), nullptr},
    {"_ZN12CAsyncOutput17DeliverNewSegmentEP19CTransformOutputPinxxd",
     reinterpret_cast<void*>(&ProbeNewSegment), nullptr},
};
const int kImports = sizeof(g_Imports) / sizeof(g_Imports[0]);

// Forwards even after noting a violation, so the graph behaves as it would unwatched and a late
// sample can still show up at the sink.
long ProbeGetBuffer(CTransformOutputPin* pPin, IMediaSample** ppSample, REFERENCE_TIME* pStart,
                    REFERENCE_TIME* pEnd, DWORD dwFlags)
{
    CountOutputCall(L"the processor asked for an output buffer while its filter was stopped");
    return reinterpret_cast<PFNGetBuffer>(g_Imports[0].m_pOriginal)(pPin, ppSample, pStart, pEnd,
                                                                    dwFlags);
}

long ProbeDeliver(CTransformOutputPin* pPin, IMediaSample* pSample)
{
    CountOutputCall(L"the processor delivered a sample while its filter was stopped");
    return reinterpret_cast<PFNDeliver>(g_Imports[1].m_pOriginal)(pPin, pSample);
}

long ProbeDeliverEos(CTransformOutputPin* pPin)
{
    CountOutputCall(L"the processor delivered the end of stream while its filter was stopped");
    return reinterpret_cast<PFNPinOnly>(g_Imports[2].m_pOriginal)(pPin);
}

long ProbeNewSegment(CTransformOutputPin* pPin, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                     double dRate)
{
    CountOutputCall(L"the processor delivered a new segment while its filter was stopped");
    return reinterpret_cast<PFNNewSegment>(g_Imports[3].m_pOriginal)(pPin, tStart, tStop, dRate);
}

// Rewrites the plug-in's import addresses of the output operations (by address, so
// both name schemes are covered: they are aliases of one function).
void PatchOutputImports(HMODULE hPlugIn)
{
    // Finds the library only if it is already loaded and takes no reference to it; without it
    // there are no originals to compare with and nothing is changed.
    HMODULE hLibrary = GetModuleHandleW(L"DShowProxy.dll");
    if (hLibrary == nullptr) return;
    for (SOutputImport& import : g_Imports)
    {
        import.m_pOriginal = reinterpret_cast<void*>(GetProcAddress(hLibrary, import.m_pGccName));
    }
    // A module handle is the address the module is loaded at, and the offsets in its headers are
    // relative to that address.
    BYTE* pBase = reinterpret_cast<BYTE*>(hPlugIn);
    const IMAGE_DOS_HEADER* pDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase);
    const IMAGE_NT_HEADERS* pNt = reinterpret_cast<const IMAGE_NT_HEADERS*>(pBase + pDos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        pNt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    for (const IMAGE_IMPORT_DESCRIPTOR* pDesc =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pBase + dir.VirtualAddress);
         pDesc->Name != 0; ++pDesc)
    {
        // Module names in an import table may differ in case, so the comparison ignores it.
        if (_stricmp(reinterpret_cast<const char*>(pBase + pDesc->Name), "DShowProxy.dll") != 0)
        {
            continue;
        }
        // In a loaded module the FirstThunk array holds the resolved function addresses, which can
        // be compared with what GetProcAddress returned; a zero entry ends it.
        for (IMAGE_THUNK_DATA* pThunk =
                 reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDesc->FirstThunk);
             pThunk->u1.Function != 0; ++pThunk)
        {
            for (const SOutputImport& import : g_Imports)
            {
                if (import.m_pOriginal == nullptr ||
                    reinterpret_cast<void*>(pThunk->u1.Function) != import.m_pOriginal)
                {
                    continue;
                }
                DWORD dwOld = 0;
                // The import addresses may be write-protected, so each one is opened for the
                // single write and then restored; if that is refused, the entry keeps the real
                // function.
                if (VirtualProtect(&pThunk->u1.Function, sizeof(pThunk->u1.Function),
                                   PAGE_READWRITE, &dwOld))
                {
                    pThunk->u1.Function = reinterpret_cast<ULONG_PTR>(import.m_pProbe);
                    VirtualProtect(&pThunk->u1.Function, sizeof(pThunk->u1.Function), dwOld,
                                   &dwOld);
                }
            }
        }
    }
}
}  // namespace

// Takes one live processor as the sample from which the tables are found; lKind selects the slots,
// as slot 14 and above mean different methods per interface. After the first success later calls
// return true at once and change nothing. A kind not handled here returns false.
bool InstallProcessorProbe(HMODULE hPlugIn, void* pProcessor, long lKind)
{
    if (g_bInstalled) return true;
    InitializeCriticalSection(&g_csObjects);
    InitializeCriticalSection(&g_csFirst);
    void** ppTable = *static_cast<void***>(pProcessor);
    bool bOk = false;
    if (lKind == FK_INPLACE || lKind == FK_SYNTH)
    {
        // slots and probes run in parallel: the probe at each position must have the signature of
        // the slot at that position.
        const int slots[] = {kSlotStart, kSlotTail, kSlotStop, kSlotProcessInPlace};
        void* const probes[] = {
            reinterpret_cast<void*>(&ProbeStart), reinterpret_cast<void*>(&ProbeTail),
            reinterpret_cast<void*>(&ProbeStop), reinterpret_cast<void*>(&ProbeInPlace)};
        bOk = PatchSlots(ppTable, slots, probes, 4);
        // The timed interface, where the processor has one: slot 15 of its own table.
        IUnknown* pUnknown = static_cast<IUnknown*>(pProcessor);
        static const IID kTimed = {
            0xF22EA93E, 0x1F81, 0x4D97, {0x8A, 0xB3, 0x1D, 0xFD, 0x6F, 0xA7, 0xF9, 0xA6}};
        void* pTimed = nullptr;
        // Success brings a reference, released at the end of this block; the table stays patched
        // after that, since it belongs to the class and not to the reference.
        if (bOk && SUCCEEDED(pUnknown->QueryInterface(kTimed, &pTimed)) && pTimed != nullptr)
        {
            void** ppTimed = *static_cast<void***>(pTimed);
            // A separate table has its own copies of slots 11 to 14, so they are replaced along
            // with slot 15; otherwise starts and stops made through this interface would go
            // unseen.
            const int timedSlots[] = {kSlotStart, kSlotTail, kSlotStop, kSlotProcessInPlace,
                                      kSlotProcessAt};
            void* const timedProbes[] = {
                reinterpret_cast<void*>(&ProbeStart), reinterpret_cast<void*>(&ProbeTail),
                reinterpret_cast<void*>(&ProbeStop), reinterpret_cast<void*>(&ProbeInPlace),
                reinterpret_cast<void*>(&ProbeInPlaceAt)};
            if (ppTimed == ppTable)
            {
                // One table for both: add slot 15 to it.
                g_Tables[0].m_pOriginal[kSlotProcessAt] = ppTable[kSlotProcessAt];
                DWORD dwOld = 0;
                if (VirtualProtect(ppTable, sizeof(void*) * kSlotCount, PAGE_READWRITE, &dwOld))
                {
                    ppTable[kSlotProcessAt] = reinterpret_cast<void*>(&ProbeInPlaceAt);
                    VirtualProtect(ppTable, sizeof(void*) * kSlotCount, dwOld, &dwOld);
                }
            }
            else
            {
                PatchSlots(ppTimed, timedSlots, timedProbes, 5);
            }
            static_cast<IUnknown*>(pTimed)->Release();
        }
    }
    else if (lKind == FK_BUFTOBUF)
    {
        const int slots[] = {kSlotStart, kSlotTail, kSlotStop, kSlotProcessBuffers};
        void* const probes[] = {
            reinterpret_cast<void*>(&ProbeStart), reinterpret_cast<void*>(&ProbeTail),
            reinterpret_cast<void*>(&ProbeStop), reinterpret_cast<void*>(&ProbeBuffers)};
        bOk = PatchSlots(ppTable, slots, probes, 4);
    }
    else if (lKind == FK_ASYNC)
    {
        // RenderTail is not watched for this kind; the end-of-stream notice takes the fourth place
        // instead.
        const int slots[] = {kSlotStart, kSlotStop, kSlotProcessSample, kSlotEndOfStream};
        void* const probes[] = {
            reinterpret_cast<void*>(&ProbeStart), reinterpret_cast<void*>(&ProbeStop),
            reinterpret_cast<void*>(&ProbeSample), reinterpret_cast<void*>(&ProbeEndOfStream)};
        bOk = PatchSlots(ppTable, slots, probes, 4);
        // Depends on the table being patched: without ProbeStart no object would ever be marked as
        // streaming, and every output call would count as made while stopped.
        if (bOk) PatchOutputImports(hPlugIn);
    }
    g_bInstalled = bOk;
    return bOk;
}

bool ProcessorProbeInstalled()
{
    return g_bInstalled;
}

SProbeCounts ReadProbeCounts()
{
    SProbeCounts counts;
    // Exchanging 0 for 0 leaves the value as it is and returns it, which makes this an atomic
    // read. Each counter is read by itself, so while calls are running the set is not one moment's
    // picture.
    counts.m_cStarts = InterlockedCompareExchange(&g_Counts.m_cStarts, 0, 0);
    counts.m_cStops = InterlockedCompareExchange(&g_Counts.m_cStops, 0, 0);
    counts.m_cProcessCalls = InterlockedCompareExchange(&g_Counts.m_cProcessCalls, 0, 0);
    counts.m_cOutsidePair = InterlockedCompareExchange(&g_Counts.m_cOutsidePair, 0, 0);
    counts.m_cOverlapping = InterlockedCompareExchange(&g_Counts.m_cOverlapping, 0, 0);
    counts.m_cBeyondCapacity = InterlockedCompareExchange(&g_Counts.m_cBeyondCapacity, 0, 0);
    counts.m_cOutputCalls = InterlockedCompareExchange(&g_Counts.m_cOutputCalls, 0, 0);
    counts.m_cOutputWhileStopped =
        InterlockedCompareExchange(&g_Counts.m_cOutputWhileStopped, 0, 0);
    return counts;
}

std::wstring FirstProbeViolation()
{
    // Before installation the critical section is not yet initialized and must not be entered; an
    // empty text stands for no violation.
    if (!g_bInstalled) return std::wstring();
    EnterCriticalSection(&g_csFirst);
    std::wstring text = g_szFirst;
    LeaveCriticalSection(&g_csFirst);
    return text;
}

// Call it while no stream is running, since the counters are raised without this lock. The
// streaming flags in g_Objects are left as they are: they describe the objects' present state, not
// a result.
void ResetProbeCounts()
{
    if (!g_bInstalled) return;
    EnterCriticalSection(&g_csFirst);
    g_szFirst[0] = L'\0';
    g_Counts = SProbeCounts();
    LeaveCriticalSection(&g_csFirst);
}
