// CAudioCatalogue: the catalogue's fields and the media type of an accepted position.
#include "AudioCatalogue.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

namespace
{
const DWORD g_adwRates[] = {11025, 22050, 44100, 48000};

// The tag a block's samples are encoded by: an extensible block's subformat names it
// as the tag in the first field of the base audio subformat GUID.
WORD EncodingOf(const WAVEFORMATEX* pwfx, ULONG cbFormat)
{
    if (pwfx->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return pwfx->wFormatTag;
    if (cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return 0;
    const GUID& sub = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat;
    static const BYTE abTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (sub.Data1 > 0xFFFF || sub.Data2 != 0 || sub.Data3 != 0x0010 ||
        memcmp(sub.Data4, abTail, sizeof(abTail)) != 0)
        return 0;
    return static_cast<WORD>(sub.Data1);
}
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

int CAudioCatalogue::IndexOf(const WAVEFORMATEX* pwfx, ULONG cbFormat) const
{
    if (!pwfx || cbFormat < 16) return -1;
    const WORD wEncoding = EncodingOf(pwfx, cbFormat);
    for (int i = 0; i < ENTRIES && m_anMap[i] >= 0; ++i)
    {
        WAVEFORMATEX entry;
        Entry(m_anMap[i], &entry);
        if (entry.wFormatTag == wEncoding && entry.nChannels == pwfx->nChannels &&
            entry.nSamplesPerSec == pwfx->nSamplesPerSec &&
            entry.wBitsPerSample == pwfx->wBitsPerSample)
            return i;
    }
    return -1;
}
