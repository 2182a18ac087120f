// Counts the quality messages a renderer sends up through the plug-in filter, for the
// play status line, and passes each on upstream as the filter's input pin would.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <atomic>

#include "ComPtr.h"

class CQualityTap : public IQualityControl
{
public:
    CQualityTap() = default;
    CQualityTap(const CQualityTap&) = delete;
    CQualityTap& operator=(const CQualityTap&) = delete;
    ~CQualityTap() { Detach(); }

    // [graph stopped] Becomes the quality sink of pInput (the plug-in's connected input
    // pin) and forwards to the pin's upstream peer. The tap must outlive the graph's use
    // of it: Detach, or the destructor, before the graph is released.
    HRESULT Attach(IPin* pInput);
    // [graph stopped] Gives the input pin back its own quality path.
    void Detach();

    // [any thread] Messages seen, and those that said the renderer was late.
    LONG Messages() const { return m_cMessages.load(); }
    LONG LateMessages() const { return m_cLate.load(); }
    // [any thread] The last message's lateness in 100 ns units (positive: late).
    REFERENCE_TIME LastLate() const { return m_rtLastLate.load(); }

    // IUnknown: the tap is owned by its holder, not by references.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // IQualityControl [the renderer's thread]
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

private:
    TComPtr<IQualityControl> m_pInputControl;  // the input pin whose sink this is
    TComPtr<IQualityControl> m_pUpstream;      // the upstream output pin, or null
    std::atomic<LONG> m_cMessages{0};
    std::atomic<LONG> m_cLate{0};
    std::atomic<REFERENCE_TIME> m_rtLastLate{0};
};
