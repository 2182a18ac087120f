// The template plug-in's processor: halves every sample in place, for 16-bit integer PCM
// and 32-bit float PCM. It keeps no state and shows no pages, so the base's empty slots
// serve for those.
#pragma once

#include <windows.h>

#include "PlugInBases.h"

class CTemplateProcessor final : public CInPlaceProcessorBase<CTemplateProcessor>
{
public:
    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;

private:
    // Set by SetInputFormat while stopped, read while streaming; never at once.
    bool m_bFloat = false;
    WORD m_nChannels = 0;
};
