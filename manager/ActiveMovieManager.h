// DShowProxy: the declarations a plug-in author needs. A plug-in DLL implements the
// factory, processor and page interfaces below, hands its factories to
// CActiveMovieManager::AddFactory while it loads, and forwards its COM entry points to
// the matching CActiveMovieManager members. The library does the DirectShow and COM work.
// This header is the raw contract. PlugInBases.h beside it holds bases that write the
// reference counting, QueryInterface, the slots a plug-in leaves empty and the factories,
// so that a plug-in is mostly its processing code.
//
// Thread and state tags used on every method:
//   [loader thread]            inside the plug-in's own DLL initialisation
//   [application thread]       the host's thread that creates, connects and changes state
//   [stopped]                  the filter is stopped (connection time)
//   [streaming thread]         the upstream filter's thread that delivers samples
//   [receive lock held]        no other processing, start or stop call of this filter runs
//   [flushing thread]          the thread that flushes the graph
//   [user-interface thread]    the thread that drives the host's property page
//   [any thread]               any host thread, again and again over the DLL's life; no
//                              lock of the filter is held, so the call may overlap any
//                              other, processing included
//   [may overlap processing]   may run while a call tagged [receive lock held] runs on
//                              another thread: share data with it through atomics or a
//                              lock of the plug-in's own
//   [never called]             the slot only keeps the later slots in place
// A processor may be called on different threads over its life, but the calls tagged
// [receive lock held] never overlap one another.
//
// Results marked BOOL: nonzero means success, zero means failure.
//
// Audio: buffers hold whole frames of the format set with SetInputFormat (or
// SetOutputFormat); a frame is one sample of every channel, channels interleaved in the
// format's channel order. No alignment is guaranteed: a buffer is aligned as the
// allocator of the connection aligns it, which may be to one byte only, so read and
// write samples with unaligned access (memcpy) unless the address is checked first.
//
// Exceptions: let none out of a method. A C++ exception that a processor or page method
// or a factory's CreateInstance of a plug-in built with GCC (MinGW) throws stops at the
// library's call, which then counts as failed with RPC_E_SERVERFAULT (while streaming,
// reported to the graph with EC_ERRORABORT; a null object for CreateInstance). An
// exception of a plug-in built with Microsoft's compiler, like any hardware fault, is a
// structured exception the library does not catch: it ends the host's process.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <ocidl.h>
#include <mmreg.h>
#include <strmif.h>

/// The contract's version: DSHOWPROXY_VERSION is major * 1000 + minor, so that a plug-in
/// can test for what it needs in the preprocessor (DSHOWPROXY_VERSION >= 1). Within a 0.x major a
/// new minor version may change the contract; from 1.0 on a new minor version only adds.
#define DSHOWPROXY_VERSION_MAJOR 0
/// The minor part of the contract's version.
#define DSHOWPROXY_VERSION_MINOR 1
/// major * 1000 + minor.
#define DSHOWPROXY_VERSION (DSHOWPROXY_VERSION_MAJOR * 1000 + DSHOWPROXY_VERSION_MINOR)

#if defined(DSHOWPROXY_BUILD)
#define DSHOWPROXY_API __declspec(dllexport)
#else
#define DSHOWPROXY_API __declspec(dllimport)
#endif

class CTransformOutputPin;  // opaque to plug-ins: only passed back to CAsyncOutput
struct IPropPageStatusAdvise;

// Interface identifiers.
/// {F7FDEB83-B94C-11CF-BBF8-00AA00A8658E}
static const IID IID_IPlugInProcessor = {
    0xF7FDEB83, 0xB94C, 0x11CF, {0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E}};
/// {F22EA93E-1F81-4D97-8AB3-1DFD6FA7F9A6}
static const IID IID_IPlugInTimedProcessor = {
    0xF22EA93E, 0x1F81, 0x4D97, {0x8A, 0xB3, 0x1D, 0xFD, 0x6F, 0xA7, 0xF9, 0xA6}};
/// {B801CE21-67D7-11D0-953F-00AA00A76449}
static const IID IID_IPlugInPage = {
    0xB801CE21, 0x67D7, 0x11D0, {0x95, 0x3F, 0x00, 0xAA, 0x00, 0xA7, 0x64, 0x49}};
/// {B27846C0-2F49-11D1-9A70-00A0C90DA1EF}
static const IID IID_IPlugInPageWindow = {
    0xB27846C0, 0x2F49, 0x11D1, {0x9A, 0x70, 0x00, 0xA0, 0xC9, 0x0D, 0xA1, 0xEF}};
/// {71118260-89D4-11D1-B2DE-444553540000}
static const IID IID_IPerformanceMonitor = {
    0x71118260, 0x89D4, 0x11D1, {0xB2, 0xDE, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// ---------------------------------------------------------------------------------------
// Factories. Plain method tables without reference counting: a factory object must live
// until the plug-in DLL unloads, and the library never frees it. The pointers GetClsid
// and GetName return are stored without copying and must stay valid as long.

/// Second base of the four filter factories; read only by registration, once per filter
/// class, in slot order. [application thread]
struct IPlugInInfo
{
    /// 0: written as the host key's "Description"; null writes no value.
    virtual const WCHAR* STDMETHODCALLTYPE GetDescription() = 0;
    /// 1: written as "HelpFilePath"; null writes no value.
    virtual const WCHAR* STDMETHODCALLTYPE GetHelpFilePath() = 0;
    /// 2: written as "HelpFileTopic" (REG_DWORD).
    virtual DWORD STDMETHODCALLTYPE GetHelpFileTopic() = 0;
};

/// First base of the four filter factories.
struct IFilterFactory
{
    /// 0: the class identifier of the filter this factory makes; non-null, always the same.
    /// Asked by AddFactory and again by the filters it makes. [any thread]
    virtual const CLSID* STDMETHODCALLTYPE GetClsid() = 0;
    /// 1: the display name (class key, filter mapper, page title); non-null, always the
    /// same. Asked by AddFactory and again by the filters it makes. [any thread]
    virtual const WCHAR* STDMETHODCALLTYPE GetName() = 0;
    /// 2: a new processor object with no reference for the caller: the library calls
    /// AddRef, QueryInterface(IID_IPlugInProcessor) and Release, and keeps the queried
    /// pointer. Null means out of memory. [application thread, once per filter]
    virtual IUnknown* STDMETHODCALLTYPE CreateInstance() = 0;
};

/// Makes processors implementing IInPlaceProcessor (optionally IPlugInTimedProcessor).
struct IInPlaceFactory : public IFilterFactory, public IPlugInInfo
{
};
/// Makes processors implementing IBufToBufProcessor.
struct IBufToBufFactory : public IFilterFactory, public IPlugInInfo
{
};
/// Makes processors implementing IAsyncProcessor.
struct IAsyncFactory : public IFilterFactory, public IPlugInInfo
{
};
/// A soft synth: driven exactly like an in-place processor; registered under the
/// soft-synth host key as well.
struct ISynthFactory : public IFilterFactory, public IPlugInInfo
{
};

/// Makes page objects implementing IPlugInPage (optionally IPlugInPageWindow).
struct IPropPageFactory
{
    /// 0: the page's class identifier; non-null, always the same. [any thread]
    virtual const CLSID* STDMETHODCALLTYPE GetClsid() = 0;
    /// 1: the page title; non-null, always the same. [any thread]
    virtual const WCHAR* STDMETHODCALLTYPE GetName() = 0;
    /// 2: a new page object, with no reference for the caller (as above); null means out
    /// of memory. [the thread that creates the page, normally the user-interface thread]
    virtual IUnknown* STDMETHODCALLTYPE CreateInstance() = 0;
    /// 3: the module holding the page's dialog template. [user-interface thread]
    virtual HINSTANCE STDMETHODCALLTYPE GetResourceInstance() = 0;
    /// 4: the template's resource identifier; only the low 16 bits are used.
    /// [user-interface thread]
    virtual int STDMETHODCALLTYPE GetDialogID() = 0;
};

// ---------------------------------------------------------------------------------------
// Processors. Reference counted; the filter holds one reference from its construction
// to its destruction. Buffers are valid only during the call, and no reference is added
// to anything handed to the processor.

/// Slots 0 to 13, the same for every kind. All kinds answer IID_IPlugInProcessor; the
/// kind of the factory decides which tail the library calls. QueryInterface (slot 0)
/// also answers, on the filter's behalf, every interface the filter itself does not
/// implement, so the plug-in's control interfaces are reachable from the filter.
struct IPlugInProcessor : public IUnknown
{
    /// 3: the property-page classes, as ISpecifyPropertyPages::GetPages: an array from
    /// CoTaskMemAlloc that the caller frees. A plug-in without pages sets cElems to 0 and
    /// pElems to null and returns S_OK. [any thread]
    virtual HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) = 0;
    /// 4: keeps the later slots in place. [never called]
    virtual HRESULT STDMETHODCALLTYPE Reserved4() { return E_NOTIMPL; }
    /// 5: keeps the later slots in place. [never called]
    virtual HRESULT STDMETHODCALLTYPE Reserved5() { return E_NOTIMPL; }
    /// 6: bytes of persistent state, 0 for none; asked before every save and load. The
    /// stream does not record the size, so keep it fixed for as long as stored streams
    /// must load. [any thread, may overlap processing]
    virtual LONG STDMETHODCALLTYPE GetStateSize() = 0;
    /// 7: fill exactly cbState bytes (the size just returned). BOOL.
    /// [any thread, may overlap processing]
    virtual BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) = 0;
    /// 8: take a block of cbState bytes read from a stream; a host may load state into a
    /// playing filter, so the new values reach the processing side through atomics or a
    /// lock of the plug-in's own. BOOL. [any thread, may overlap processing]
    /// The block may be foreign: a host can load a stream saved by another plug-in or by
    /// an older version of this one, as long as it holds cbState bytes. Start the block
    /// with a magic and a version of your own, check both and the values here, and answer
    /// zero for anything else.
    virtual BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) = 0;
    /// 9: is this input format acceptable? Asked only after the common audio checks have
    /// passed: major type audio, not temporally compressed, a format block of 16 bytes or
    /// more, nBlockAlign not zero. Nothing else is checked (not the subtype, format type,
    /// tag, channels, bits or rate): check what the processor relies on. Only the first
    /// 16 bytes of the block are guaranteed; read cbSize and what follows only when the
    /// tag says the block is longer. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) = 0;
    /// 10: this input format has been set; zero rejects it. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) = 0;
    /// 11: streaming starts, also after a flush; zero stops the graph with an error.
    /// Floating-point exceptions are masked on the calling thread first.
    /// [application or flushing thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE StartProcessing() = 0;
    /// 12: at end of stream, output still held: write up to cFramesAvailable frames and
    /// set *pcFramesWritten. Nonzero delivers the buffer and asks again; zero ends the
    /// drain. [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                              LONG* pcFramesWritten) = 0;
    /// 13: streaming stops, also at the start of a flush; zero stops the graph with an
    /// error. An asynchronous processor's threads must have stopped delivering when it
    /// returns: the output operations check that the filter streams before they deliver,
    /// so a delivery its thread has begun can still reach downstream after the stop (with
    /// audio from before a seek) unless StopProcessing waits for it to finish.
    /// [application or flushing thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE StopProcessing() = 0;
};

/// In-place tail (IInPlaceFactory and ISynthFactory processors).
struct IInPlaceProcessor : public IPlugInProcessor
{
    /// 14: rewrite cFrames whole frames at pBuffer in place, in the format last given to
    /// SetInputFormat; the sample goes downstream with its length unchanged. Zero is a
    /// streaming error. [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) = 0;
};

/// Optional, asked of in-place processors at every start of streaming and released at
/// every stop. Deriving it from the in-place tail puts ProcessInPlaceAt at slot 15.
struct IPlugInTimedProcessor : public IInPlaceProcessor
{
    /// 15: as ProcessInPlace, for every sample with a start time; llPosition is the
    /// stream position of the buffer's first frame: (rate * start + 5000000) / 10000000,
    /// start in 100 ns units, in signed 64-bit arithmetic with the division truncating
    /// toward zero. For start times of zero or more that is the start time in frames,
    /// rounded to the nearest frame (halves up); a negative start time comes out one
    /// frame nearer zero than the nearest frame would be, at most (-1 s at 44100 Hz gives
    /// -44099).
    /// [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG llPosition, BYTE* pBuffer,
                                                    LONG cFrames) = 0;
};

/// Buffer-to-buffer tail (IBufToBufFactory processors).
struct IBufToBufProcessor : public IPlugInProcessor
{
    /// 14: can this catalogue format be produced? Asked for the 16 catalogue entries in
    /// order, once per filter. The catalogue, positions 0 to 15, every entry with cbSize 0
    /// and nBlockAlign = channels * bytes per sample:
    ///   0-3    16-bit PCM (WAVE_FORMAT_PCM), stereo, 11025, 22050, 44100, 48000 Hz
    ///   4-7    16-bit PCM, mono, the same four rates
    ///   8-11   32-bit float (WAVE_FORMAT_IEEE_FLOAT), stereo, the same four rates
    ///   12-15  32-bit float, mono, the same four rates
    /// The output pin offers the accepted ones in this order. BOOL.
    /// [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) = 0;
    /// 15: can this input be turned into this output? BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                   const WAVEFORMATEX* pwfxOut) = 0;
    /// 16: this output format has been set; zero rejects it. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) = 0;
    /// 17: output frames one buffer must hold for cInputFrames input frames: the frames
    /// one upstream buffer can hold (its allocator's buffer size over the input block
    /// alignment), not any one sample's; *pcOutputFrames enters equal to cInputFrames.
    /// Zero fails the connection. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames,
                                                         LONG* pcOutputFrames) = 0;
    /// 18: read one input buffer, write at most cOutputCapacity frames and set
    /// *pcFramesWritten. Zero is a streaming error. [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE* pInput, LONG cInputFrames,
                                                  BYTE* pOutput, LONG cOutputCapacity,
                                                  LONG* pcFramesWritten) = 0;
};

/// Asynchronous tail (IAsyncFactory processors). The filter makes no output sample of its
/// own and copies nothing onto the processor's: the processor sets the times, lengths and
/// flags of what it delivers. Give every output sample a start and stop time on the
/// output's clock (renderers schedule by them and play an untimed sample at once) and
/// mark the first after a start or a flush a discontinuity.
struct IAsyncProcessor : public IPlugInProcessor
{
    /// 14: as the buffer-to-buffer slot 14, over the same catalogue.
    /// BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX* pwfxOut) = 0;
    /// 15: as the buffer-to-buffer slot 15. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                   const WAVEFORMATEX* pwfxOut) = 0;
    /// 16: as the buffer-to-buffer slot 16. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX* pwfxOut) = 0;
    /// 17: the output frames one delivery buffer must hold. cInputFrames (and the value
    /// *pcOutputFrames enters with) is the frames one upstream buffer can hold, which
    /// says nothing of when or how much the processor delivers: answer the largest
    /// sample it will deliver. Two buffers of that size are requested, so a thread that
    /// holds both blocks in GetDeliveryBuffer until one comes back. Zero fails the
    /// connection. BOOL. [application thread, stopped]
    virtual BOOL STDMETHODCALLTYPE GetOutputBufferFrames(LONG cInputFrames,
                                                         LONG* pcOutputFrames) = 0;
    /// 18: at every start, before StartProcessing: the pin through which all output and
    /// the end of stream go, called through CAsyncOutput (below), from any thread. Valid
    /// for the filter's life; no reference is added. The result is ignored.
    /// [application or flushing thread, receive lock held]
    virtual HRESULT STDMETHODCALLTYPE SetOutputPin(CTransformOutputPin* pPin) = 0;
    /// 19: one input sample; the filter makes no output itself. The sample is the
    /// upstream filter's and valid for the call only: read what is needed (data, length,
    /// times) before returning; to keep the sample itself, AddRef it, and Release it
    /// before StopProcessing returns. BOOL. [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample* pSample) = 0;
    /// 20: end of stream: deliver what is held, then the end of stream, through the pin.
    /// It may return before a thread of the processor's has delivered them; the
    /// delivery must then still come, at the latest before StopProcessing returns (after
    /// it the pin delivers nothing). BOOL. [streaming thread, receive lock held]
    virtual BOOL STDMETHODCALLTYPE NotifyEndOfStream() = 0;
};

// ---------------------------------------------------------------------------------------
// Pages. [user-interface thread] for every method.

/// The library's callback to a page; not reference counted. Valid from the
/// SetStatusAdvise that hands it over until the SetStatusAdvise(null) that takes it back
/// (at deactivation, or when the page is released while still active).
struct IPropPageStatusAdvise
{
    /// 0: the page's values changed; the page becomes dirty and the site is told.
    virtual HRESULT STDMETHODCALLTYPE NotifyDirty() = 0;
};

/// A page object, from IPropPageFactory::CreateInstance.
struct IPlugInPage : public IUnknown
{
    /// 0: asked once for IID_IPlugInPageWindow after construction; a refusal is no error.
    /// 3: the object the page is shown for, normally the filter (as the host passed it;
    /// no reference is added for the page). It is valid until the ReleaseObject that
    /// follows; to use it after this call returns (or an interface queried from it),
    /// hold a reference of the page's own and release it in ReleaseObject. BOOL.
    virtual BOOL STDMETHODCALLTYPE SetObject(IUnknown* pObject) = 0;
    /// 4: the host detaches the page, or the page goes away. BOOL.
    virtual BOOL STDMETHODCALLTYPE ReleaseObject() = 0;
    /// 5: every message of the page's dialog from WM_INITDIALOG (whose LPARAM is the
    /// library's page) to WM_NCDESTROY. Messages of the dialog the library makes only to
    /// measure the template never come here. DWLP_USER holds the library's page at
    /// WM_INITDIALOG; from then on the dialog's DWLP_USER is the page's to use
    /// (SetWindowLongPtr(hwnd, DWLP_USER, ...)): the library keeps its own reference
    /// elsewhere.
    virtual INT_PTR STDMETHODCALLTYPE DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam,
                                                 LPARAM lParam) = 0;
    /// 6: the page window exists and the status callback is set. Result ignored.
    virtual BOOL STDMETHODCALLTYPE OnActivate() = 0;
    /// 7: zero keeps the page active. BOOL.
    virtual BOOL STDMETHODCALLTYPE OnDeactivate() = 0;
    /// 8: the window was shown or hidden; zero fails Show. BOOL.
    virtual BOOL STDMETHODCALLTYPE OnShow(UINT nCmdShow) = 0;
    /// 9: commit the page's values to the object; nonzero clears the dirty state. BOOL.
    /// Some frames (Wine's) never call it: changes meant to last there must reach the
    /// object as they are made.
    virtual BOOL STDMETHODCALLTYPE Apply() = 0;
    /// 10: right after a successful SetObject; zero fails SetObjects. BOOL.
    virtual BOOL STDMETHODCALLTYPE OnObjectSet() = 0;
    /// 11: the callback while the page is active, null when it is deactivated.
    /// Result ignored.
    virtual BOOL STDMETHODCALLTYPE SetStatusAdvise(IPropPageStatusAdvise* pAdvise) = 0;
};

/// Optional: the page makes its own window instead of a dialog from a template.
/// Deriving it from IPlugInPage puts its two methods at slots 12 and 13.
struct IPlugInPageWindow : public IPlugInPage
{
    /// 12: a child window of hwndParent; null is a failure. Also called with the desktop
    /// as parent to measure the page, and that window is destroyed at once (slot 13).
    virtual HWND STDMETHODCALLTYPE CreatePageWindow(HWND hwndParent) = 0;
    /// 13: destroy the window the last CreatePageWindow made. Result ignored.
    virtual BOOL STDMETHODCALLTYPE DestroyPageWindow() = 0;
};

// ---------------------------------------------------------------------------------------
// Parameters. Optional for a processor of any kind: the library asks the processor's
// QueryInterface for IID_IPlugInParameters once, when the filter is made, and keeps one
// reference until the filter goes. With it the filter offers the platform's
// IMediaParamInfo and IMediaParams (values, ranges, envelopes on the stream's timeline)
// and, when the processor names no page of its own, the library's generic page.
//
/// The identifier of IPlugInParameters: {3D0B7E52-6C1A-4F8E-9B47-A2E5D3C81F06}
static const IID IID_IPlugInParameters = {
    0x3D0B7E52, 0x6C1A, 0x4F8E, {0x9B, 0x47, 0xA2, 0xE5, 0xD3, 0xC8, 0x1F, 0x06}};

/// The library's generic page: one control per parameter, for a plug-in with parameters
/// whose GetPages names no page; the filter's ISpecifyPropertyPages then names this
/// class, which every plug-in module serves (through GetClassObject) and registers.
/// {3D0B7E53-6C1A-4F8E-9B47-A2E5D3C81F06}
static const CLSID CLSID_DspParameterPage = {
    0x3D0B7E53, 0x6C1A, 0x4F8E, {0x9B, 0x47, 0xA2, 0xE5, 0xD3, 0xC8, 0x1F, 0x06}};

/// What a parameter's values mean (PlugInParameterInfo::lKind).
enum PlugInParameterKind
{
    PPK_CONTINUOUS = 0,  ///< any value from fMinimum to fMaximum
    PPK_INTEGER = 1,     ///< whole numbers from fMinimum to fMaximum
    PPK_BOOLEAN = 2,     ///< 0 (off) or 1 (on); fMinimum 0, fMaximum 1
    PPK_ENUMERATED = 3,  ///< whole numbers from fMinimum to fMaximum, each with a label
};
/// PlugInParameterInfo::lFlags.
enum PlugInParameterFlag
{
    PPF_LOGARITHMIC = 0x1,  ///< an editor spaces values logarithmically (fMinimum > 0)
};

/// One parameter's declaration. The strings are the plug-in's own, valid as long as its
/// DLL stays loaded; the library copies what it hands on.
struct PlugInParameterInfo
{
    const WCHAR* pName;  ///< non-null; shown by editors and hosts; up to 31 characters kept
    const WCHAR* pUnit;  ///< the unit's text ("dB", "Hz"), or null for none
    float fMinimum;      ///< the lowest value, fMinimum <= fMaximum
    float fMaximum;      ///< the highest value
    float fDefault;      ///< the value of a new processor, within the range
    LONG lKind;          ///< a PlugInParameterKind
    LONG lFlags;         ///< PlugInParameterFlag bits
};

/// Values cross this interface as 32-bit floats in the declared unit. The declaration
/// (count, info, labels) never changes over a processor's life.
///
/// Threads: GetParameter and SetParameter come from any thread, while processing runs
/// too: from the host, the generic page, and the streaming thread applying envelopes
/// right before a processing call. The processor keeps each value in a variable read and
/// written whole (an aligned 32-bit float or std::atomic<float>), reads the values it
/// needs at the start of each processing call, and never holds a lock across its
/// processing that SetParameter would wait for. A value set before a processing call
/// takes effect from that call's first frame.
struct IPlugInParameters : public IUnknown
{
    /// 3: how many parameters, 0 to 64; indices run from 0 to the count less 1.
    /// [any thread]
    virtual LONG STDMETHODCALLTYPE GetParameterCount() = 0;
    /// 4: fills *pInfo for parameter nIndex. BOOL; zero for an index out of range.
    /// [any thread]
    virtual BOOL STDMETHODCALLTYPE GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo) = 0;
    /// 5: the label of value lValue of an enumerated parameter (fMinimum to fMaximum), or
    /// null; valid as the info strings are. Asked only for PPK_ENUMERATED. [any thread]
    virtual const WCHAR* STDMETHODCALLTYPE GetParameterLabel(LONG nIndex, LONG lValue) = 0;
    /// 6: the current value of parameter nIndex. [any thread, may overlap processing]
    virtual float STDMETHODCALLTYPE GetParameter(LONG nIndex) = 0;
    /// 7: the new value of parameter nIndex. The library passes only values within the
    /// declared range, whole for the integer, boolean and enumerated kinds. BOOL; zero
    /// refuses the value and keeps the old one. [any thread, may overlap processing]
    virtual BOOL STDMETHODCALLTYPE SetParameter(LONG nIndex, float fValue) = 0;
};

// ---------------------------------------------------------------------------------------
/// What every filter offers a host besides DirectShow's interfaces: the processing load.
/// [any thread]; no lock is taken.
struct IPerformanceMonitor : public IUnknown
{
    /// Switches the meter on (nonzero) or off; returns the resulting state. Zero when
    /// the performance counter is unavailable.
    virtual BOOL STDMETHODCALLTYPE Enable(BOOL bEnable) = 0;
    /// Clears the totals.
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    /// Processing time divided by audio time since the last reset; 0 before any.
    virtual float STDMETHODCALLTYPE GetLoad() = 0;
};

// ---------------------------------------------------------------------------------------
/// Kind code of a registered factory, as EnumClasses reports it: which wrapper the
/// class's objects get and, for a soft synth, which host key registration writes.
enum FactoryKind : LONG
{
    FK_INPLACE = 0,   ///< IInPlaceFactory, in-place filter
    FK_BUFTOBUF = 1,  ///< IBufToBufFactory, buffer-to-buffer filter
    FK_ASYNC = 2,     ///< IAsyncFactory, asynchronous filter
    FK_SYNTH = 3,     ///< ISynthFactory, in-place filter under the soft-synth host key
    FK_PROPPAGE = 4,  ///< IPropPageFactory, property page
};

// ---------------------------------------------------------------------------------------
/// The library's exported frame. No data; every member is static and returns an HRESULT.
class DSHOWPROXY_API CActiveMovieManager
{
public:
    /// Holds nothing. [any thread]
    CActiveMovieManager() = default;
    /// Copies nothing. [any thread]
    CActiveMovieManager(const CActiveMovieManager&) = default;
    /// Exported for binary compatibility; returns *this and does nothing else.
    /// [any thread]
    CActiveMovieManager& operator=(const CActiveMovieManager&);

    /// [loader thread] Adds a factory to the process-wide registry: S_OK, E_POINTER for
    /// null, E_UNEXPECTED when the kind's table (32 factories; in-place and soft-synth
    /// share one) or the registry (160) is full. Calls GetName, then GetClsid, once each.
    static long AddFactory(IInPlaceFactory* pFactory);
    /// Adds a buffer-to-buffer factory, as the in-place overload. [loader thread]
    static long AddFactory(IBufToBufFactory* pFactory);
    /// Adds an asynchronous factory, as the in-place overload. [loader thread]
    static long AddFactory(IAsyncFactory* pFactory);
    /// Adds a soft-synth factory, as the in-place overload. [loader thread]
    static long AddFactory(ISynthFactory* pFactory);
    /// Adds a property-page factory, as the in-place overload. [loader thread]
    static long AddFactory(IPropPageFactory* pFactory);

    /// Forward the plug-in's DllGetClassObject and DllCanUnloadNow here. CanUnloadNow
    /// answers for every plug-in of the process: S_FALSE while any object or server lock
    /// of any plug-in lives. [any thread, no AddFactory running]
    static long GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
    /// The plug-in's DllCanUnloadNow: S_OK when no object or server lock of any plug-in
    /// of the process lives, else S_FALSE. [any thread]
    static long CanUnloadNow();

    /// Forward DllRegisterServer (with the plug-in's own module handle) and
    /// DllUnregisterServer here. [application thread, COM initialised]
    static long RegisterServer(HINSTANCE hModule);
    /// The plug-in's DllUnregisterServer. [application thread, COM initialised]
    static long UnregisterServer();

    /// For host tools: class nIndex (from 0, in the order the factories were added) of
    /// the process-wide registry: its class identifier, name and kind code (a FactoryKind
    /// value). The pointers are the plug-in's own, valid while its DLL stays loaded. S_OK;
    /// S_FALSE past the last class, E_INVALIDARG for a negative index, E_POINTER for a
    /// null output; the outputs are written only on S_OK. [application thread, no
    /// AddFactory running]
    static long EnumClasses(long nIndex, const CLSID** ppClsid, const WCHAR** ppName, long* plKind);
};

/// Output-pin operations for asynchronous processors: the same call from a plug-in
/// built by either compiler. Each takes the pin handed to SetOutputPin and does what the
/// pin's operation of the same name does. [any thread; the processor's own threads too]
/// While the filter streams they reach the allocator and downstream; outside streaming
/// they return at once without touching either: stopped (or after StopProcessing),
/// GetDeliveryBuffer answers VFW_E_NOT_COMMITTED and the others VFW_E_WRONG_STATE;
/// during a flush, GetDeliveryBuffer answers VFW_E_WRONG_STATE and the others S_FALSE.
/// A null pin gives E_POINTER. A sample from GetDeliveryBuffer carries one reference
/// for the caller, who releases it after Deliver (or instead of it).
class CAsyncOutput
{
public:
    /// An empty sample from the output allocator, with one reference for the caller.
    DSHOWPROXY_API static long GetDeliveryBuffer(CTransformOutputPin* pPin, IMediaSample** ppSample,
                                                 REFERENCE_TIME* pStartTime,
                                                 REFERENCE_TIME* pEndTime, DWORD dwFlags);
    /// Delivers a filled sample downstream; the caller keeps its reference.
    DSHOWPROXY_API static long Deliver(CTransformOutputPin* pPin, IMediaSample* pSample);
    /// Delivers the end of stream downstream.
    DSHOWPROXY_API static long DeliverEndOfStream(CTransformOutputPin* pPin);
    /// Passes the start of a flush downstream.
    DSHOWPROXY_API static long DeliverBeginFlush(CTransformOutputPin* pPin);
    /// Passes the end of a flush downstream.
    DSHOWPROXY_API static long DeliverEndFlush(CTransformOutputPin* pPin);
    /// Passes a new segment (start, stop, rate) downstream.
    DSHOWPROXY_API static long DeliverNewSegment(CTransformOutputPin* pPin, REFERENCE_TIME tStart,
                                                 REFERENCE_TIME tStop, double dRate);
};
