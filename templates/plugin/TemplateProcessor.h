// The template plug-in's processor: scales every sample in place by its one parameter,
// "Factor" (0 to 1, a half by default), for 16-bit integer PCM and 32-bit float PCM. It
// keeps no state and shows no pages of its own (the library's generic page edits the
// parameter), so the base's empty slots serve for those.
#pragma once

#include <windows.h>

#include "PlugInBases.h"

class CTemplateProcessor final
    : public CInPlaceProcessorBase<CTemplateProcessor, CParameterTableOf<1>>
{
public:
    CTemplateProcessor();

    // IPlugInParameters, answered beside the processor.
    void* QueryOwnInterface(REFIID riid) { return AnswerParameters(riid); }

    BOOL STDMETHODCALLTYPE CheckInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE SetInputFormat(const WAVEFORMATEX* pwfx) override;
    BOOL STDMETHODCALLTYPE ProcessInPlace(BYTE* pBuffer, LONG cFrames) override;

private:
    // Set by SetInputFormat while stopped, read while streaming; never at once.
    bool m_bFloat = false;
    WORD m_nChannels = 0;
};
