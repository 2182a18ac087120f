// Test plug-in objects of every kind on the authoring bases, with their factories: one
// definition for the suite that drives them and for the Microsoft-ABI compile check. The
// classes count their live instances in g_cLive. Include once per program.
#pragma once

#include "PlugInBases.h"

namespace
{
// {6A1D4E0B-3C52-4F0E-9B1A-2E7C5D9F8A41}
const IID IID_ITestControl = {
    0x6A1D4E0B, 0x3C52, 0x4F0E, {0x9B, 0x1A, 0x2E, 0x7C, 0x5D, 0x9F, 0x8A, 0x41}};
// {0D6F3B7A-91E4-4C28-8E5B-7A2C1F4D6E93}
const CLSID CLSID_TestPlugIn = {
    0x0D6F3B7A, 0x91E4, 0x4C28, {0x8E, 0x5B, 0x7A, 0x2C, 0x1F, 0x4D, 0x6E, 0x93}};

// An interface of the tests' own, outside the library's set, so that a plug-in class can show how
// it adds an interface to those its base already answers.
struct ITestControl : public IUnknown
{
    // S_OK from here shows the caller that a queried pointer reaches the right vtable, not merely
    // that it is non-null.
    virtual HRESULT STDMETHODCALLTYPE Ping() = 0;
};

// Objects alive, over every class below.
int g_cLive = 0;

// Held as a member, so the count follows the whole object: up when the object is constructed, down
// when it is destroyed, whether by its last Release or by leaving a test's scope. g_cLive is a
// plain int, so objects must be created and destroyed on one thread. Only default construction
// counts up, so an object holding one must not be copied.
template <class TDerived>
struct SLiveCount
{
    SLiveCount() { ++g_cLive; }
    ~SLiveCount() { --g_cLive; }
};

class CInPlace final : public CInPlaceProcessorBase<CInPlace, ITestControl>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }
    // Gives the address of the ITestControl part, or null for an identifier this class does not
    // know. The static_cast matters because the result travels as void*: a bare this could point
    // at another base's vtable, and Ping would then call the wrong slot. No reference is added
    // here.
    void* QueryOwnInterface(REFIID riid)
    {
        return CPlugInInterfaceIds::Equal(riid, IID_ITestControl) ? static_cast<ITestControl*>(this)
                                                                  : nullptr;
    }

private:
    SLiveCount<CInPlace> m_Live;
};

// The soft synth's two parameters: a continuous one and an enumerated one with labels.
const WCHAR* const g_TimedModeLabels[3] = {L"Sine", L"Square", L"Saw"};
// Each row holds name, unit, minimum, maximum, default, kind and flags, then the labels. An
// enumerated row needs one label for each whole value in its range: Shape runs from 1 to 3, so it
// has three, and its default 2 is labelled Square. Pitch is continuous and passes null instead.
const SParameterDecl g_TimedParameters[2] = {
    {{L"Pitch", L"Hz", 20.0f, 2000.0f, 440.0f, PPK_CONTINUOUS, PPF_LOGARITHMIC}, nullptr},
    {{L"Shape", nullptr, 1.0f, 3.0f, 2.0f, PPK_ENUMERATED, 0}, g_TimedModeLabels},
};

// The 2 in the table type must agree with the length of g_TimedParameters; change both together.
class CTimed final : public CTimedProcessorBase<CTimed, CParameterTableOf<2>>
{
public:
    // Declaring in the constructor means the defaults can be read before anything is set: a new
    // object reports 440 and 2.
    CTimed() { DeclareParameters(g_TimedParameters); }
    void* QueryOwnInterface(REFIID riid) { return AnswerParameters(riid); }
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE*, LONG) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessInPlaceAt(LONGLONG, BYTE*, LONG) override { return TRUE; }

private:
    SLiveCount<CTimed> m_Live;
};

class CBufToBuf final : public CBufToBufProcessorBase<CBufToBuf>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    // Succeeds without touching the output buffer or the count of frames written, so a caller must
    // not read a result from either.
    BOOL STDMETHODCALLTYPE ProcessBuffers(const BYTE*, LONG, BYTE*, LONG, LONG*) override
    {
        return TRUE;
    }

private:
    SLiveCount<CBufToBuf> m_Live;
};

class CAsync final : public CAsyncProcessorBase<CAsync>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE CheckOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE SetOutputFormat(const WAVEFORMATEX*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE ProcessSample(IMediaSample*) override { return TRUE; }
    BOOL STDMETHODCALLTYPE NotifyEndOfStream() override { return TRUE; }
    // Opens the base's pin pointer to the tests, which check that it starts null and then holds
    // what SetOutputPin was given.
    CTransformOutputPin* Pin() const { return m_pOutputPin; }

private:
    SLiveCount<CAsync> m_Live;
};

class CDialogPage final : public CPageBase<CDialogPage>
{
public:
    // Opens the base's NotifyDirty to the tests, in place of a user changing a control on the
    // page.
    void Changed() { NotifyDirty(); }

private:
    SLiveCount<CDialogPage> m_Live;
};

class CWindowPage final : public CPageBase<CWindowPage, IPlugInPageWindow>
{
public:
    // No window is made; the class exists for the extra interface it answers.
    HWND STDMETHODCALLTYPE CreatePageWindow(HWND) override { return nullptr; }
    BOOL STDMETHODCALLTYPE DestroyPageWindow() override { return TRUE; }

private:
    SLiveCount<CWindowPage> m_Live;
};

// All six factories share one class identifier, so a test picks a kind by its factory object and
// not by CLSID. The arguments left out here, the help file and topic, read back as null and 0.
CInPlaceFactoryOf<CInPlace> g_InPlaceFactory(CLSID_TestPlugIn, L"In place", L"Described");
CSynthFactoryOf<CTimed> g_SynthFactory(CLSID_TestPlugIn, L"Synth", nullptr, L"help.chm", 7);
CBufToBufFactoryOf<CBufToBuf> g_BufToBufFactory(CLSID_TestPlugIn, L"Buf", L"B");
CAsyncFactoryOf<CAsync> g_AsyncFactory(CLSID_TestPlugIn, L"Async", L"A");
CPropPageFactoryOf<CDialogPage> g_DialogPageFactory(CLSID_TestPlugIn, L"Dialog", 101);
CPropPageFactoryOf<CWindowPage> g_WindowPageFactory(CLSID_TestPlugIn, L"Window");
}  // namespace
