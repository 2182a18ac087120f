// CAudioCatalogue: the catalogue's fields and the media type of an accepted position.
#include "AudioCatalogue.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace
{
// Turns a catalogue position into a wave format by its bits, and wraps accepted positions in media
// types. Position 13, binary 1101, is float, mono and 22050 Hz, with 4 bytes per frame and 88200
// per second.
const DWORD g_adwRates[] = {11025, 22050, 44100, 48000};
}  // namespace

void CAudioCatalogue::Entry(int nPosition, WAVEFORMATEX* pwfx)
{
    const bool bFloat = nPosition >= 8;
    pwfx->wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    pwfx->nChannels = (nPosition & 4) ? 1 : 2;
    pwfx->nSamplesPerSec = g_adwRates[nPosition & 3];
    pwfx->wBitsPerSample = bFloat ? 32 : 16;
    // Must follow the channel and bit counts, and precede the byte rate that multiplies it.
    pwfx->nBlockAlign = static_cast<WORD>(pwfx->wBitsPerSample / 8 * pwfx->nChannels);
    pwfx->nAvgBytesPerSec = pwfx->nBlockAlign * pwfx->nSamplesPerSec;
    pwfx->cbSize = 0;
}

CAudioCatalogue::CAudioCatalogue() : m_bProbed(FALSE)
{
    // Entries the probe does not fill stay -1, which MediaTypeAt reads as the end of the list.
    for (int& nPosition : m_anMap) nPosition = -1;
}

HRESULT CAudioCatalogue::MediaTypeAt(int iPosition, CMediaType* pmt) const
{
    // Not range-checked here; GetMediaType has already limited iPosition to 0-15.
    const int nPosition = m_anMap[iPosition];
    if (nPosition < 0) return VFW_S_NO_MORE_ITEMS;
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&GUID_NULL);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    pmt->SetTemporalCompression(FALSE);
    BYTE* pFormat = pmt->AllocFormatBuffer(sizeof(WAVEFORMATEX));
    if (!pFormat) return E_OUTOFMEMORY;
    Entry(nPosition, reinterpret_cast<WAVEFORMATEX*>(pFormat));
    return S_OK;
}
