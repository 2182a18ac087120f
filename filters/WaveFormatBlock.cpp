// CPlugInFormat and CheckWaveBlock: the padding and the checks of audio format blocks.
#include "WaveFormatBlock.h"

#include <cstring>

CPlugInFormat::CPlugInFormat(const CMediaType* pmt) : m_Padded(), m_pwfx(nullptr)
{
    const BYTE* pFormat = pmt->Format();
    const ULONG cbFormat = pmt->FormatLength();
    if (!pFormat || cbFormat < 16) return;
    if (cbFormat >= sizeof(WAVEFORMATEX))
    {
        m_pwfx = reinterpret_cast<const WAVEFORMATEX*>(pFormat);
        return;
    }
    // Copying stops just before cbSize, at offset 16, so the odd last byte of a 17-byte block is
    // dropped.
    memcpy(&m_Padded, pFormat, 16);
    m_Padded.cbSize = 0;
    m_pwfx = &m_Padded;
}

HRESULT CheckWaveBlock(const CMediaType* pmt, const WAVEFORMATEX* pwfx)
{
    if (!pwfx) return E_INVALIDARG;
    if (pwfx->nBlockAlign == 0) return E_INVALIDARG;
    const ULONG cbFormat = pmt->FormatLength();
    // The length test comes first because the unsigned subtraction would wrap for a 16- or 17-byte
    // block. A 40-byte block allows a cbSize of up to 22.
    if (cbFormat >= sizeof(WAVEFORMATEX) && pwfx->cbSize > cbFormat - sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    const WORD wTag = pwfx->wFormatTag;
    if (wTag == WAVE_FORMAT_EXTENSIBLE &&
        (cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
         pwfx->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)))
        return E_INVALIDARG;
    // Other tags, such as compressed formats, pass without these frame checks.
    if (wTag == WAVE_FORMAT_PCM || wTag == WAVE_FORMAT_IEEE_FLOAT || wTag == WAVE_FORMAT_EXTENSIBLE)
    {
        if (pwfx->nChannels == 0 || pwfx->wBitsPerSample == 0 || pwfx->wBitsPerSample % 8 != 0)
            return E_INVALIDARG;
        // The product is an int, so it cannot wrap to 16 bits: 32769 channels of 16 bits give
        // 65538, which never matches an nBlockAlign of 2.
        if (pwfx->nBlockAlign != pwfx->nChannels * (pwfx->wBitsPerSample / 8)) return E_INVALIDARG;
    }
    return S_OK;
}
