// The fixed catalogue of 16 uncompressed output formats that the converting filters
// offer, and the per-filter record of which of them the processor can produce.
#pragma once

#include <windows.h>
#include <mmreg.h>
#include <vfwmsgs.h>

#include "mediatype.h"
#include "PlugInCall.h"

// Positions 0-7 are 16-bit PCM (tag 1), 8-15 IEEE float (tag 3, 32 bits); within each
// half, stereo then mono, each over 11025, 22050, 44100 and 48000 samples per second.
// So every format is offered once. Subtype GUID_NULL always.
//
// One object per filter. It takes no lock: the probe and the map are used from the
// thread that enumerates the output pin's types.
class CAudioCatalogue
{
public:
    static constexpr int ENTRIES = 16;

    // Writes position nPosition (0-15) field by field into an 18-byte record.
    static void Entry(int nPosition, WAVEFORMATEX* pwfx);

    CAudioCatalogue();

    // [application thread, stopped] The output pin's type at iPosition: E_INVALIDARG
    // below 0 and VFW_S_NO_MORE_ITEMS from 16 on, both without probing; otherwise the
    // first call probes (CheckOutputFormat for the 16 positions in order, once per
    // object), and iPosition indexes the accepted positions: S_OK with the type,
    // VFW_S_NO_MORE_ITEMS past them, E_OUTOFMEMORY when the format block cannot be had.
    // TProcessor is a converting tail with CheckOutputFormat at slot 14.
    template <class TProcessor>
    HRESULT GetMediaType(int iPosition, CMediaType* pmt, TProcessor* pProcessor)
    {
        if (iPosition < 0) return E_INVALIDARG;
        if (iPosition >= ENTRIES) return VFW_S_NO_MORE_ITEMS;
        if (!m_bProbed)
        {
            int cAccepted = 0;
            for (int nPosition = 0; nPosition < ENTRIES; ++nPosition)
            {
                WAVEFORMATEX wfx;
                Entry(nPosition, &wfx);
                if (PlugInAnswer(S_FALSE, [&] { return pProcessor->CheckOutputFormat(&wfx); }) ==
                    S_OK)
                    m_anMap[cAccepted++] = nPosition;
            }
            m_bProbed = TRUE;
        }
        return MediaTypeAt(iPosition, pmt);
    }

    // [after the probe] The index in the map of the accepted position whose format
    // pwfx (a block of cbFormat bytes) is: the same encoding (a PCM or float tag, or an
    // extensible block of that subformat), channels, rate and bits per sample. -1 when
    // none is.
    int IndexOf(const WAVEFORMATEX* pwfx, ULONG cbFormat) const;

private:
    HRESULT MediaTypeAt(int iPosition, CMediaType* pmt) const;

    int m_anMap[ENTRIES];  // accepted positions in ascending order, then -1
    BOOL m_bProbed;
};
