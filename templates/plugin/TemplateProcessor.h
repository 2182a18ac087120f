// The template plug-in's processor: halves every sample in place, for 16-bit integer PCM
// and 32-bit float PCM. It keeps no state and shows no pages.
#pragma once

#include <windows.h>

#include "ActiveMovieManager.h"

class CTemplateProcessor final : public IInPlaceProcessor
{
public:
    // A new processor with no reference, as factories hand them out; null when out of
    // memory.
    static IUnknown* Create();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPlugInProcessor
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pPages) override;
    LONG STDMETHODCALLTYPE GetStateSize() override;
    BOOL STDMETHODCALLTYPE GetState(BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE SetState(const BYTE* pState, LONG cbState) override;
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE StartProcessing() override;
    BOOL STDMETHODCALLTYPE RenderTail(BYTE* pBuffer, LONG cFramesAvailable,
                                      LONG* pcFramesWritten) override;
    BOOL STDMETHODCALLTYPE StopProcessing() override;

    // IInPlaceProcessor
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;

private:
    CTemplateProcessor() = default;
    ~CTemplateProcessor() = default;

    volatile LONG m_cRef = 0;
    // Set by SetInputFormat while stopped, read while streaming; never at once.
    bool m_bFloat = false;
    WORD m_nChannels = 0;
};
