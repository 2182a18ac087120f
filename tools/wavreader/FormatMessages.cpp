// Messages about formats, conversions and refusals.
#include "FormatMessages.h"

#include <uuids.h>

#include <cwchar>

#include "SampleConvert.h"
#include "mediatype.h"

namespace
{

// Builds the text that says which audio format a file has, whether its samples were converted and
// why a plug-in's input pin refused them. DescribeRefusal joins the pieces: it gathers the
// encodings on offer, has AcceptedSampleTypes try each entry of this table on the pin, and words
// both lists with the shared helpers. The trial asks QueryAccept alone, so no connection is made.
// The table's order is the order in which accepted encodings are reported.
const ESampleType kAllTypes[] = {SamplePcm8,  SamplePcm16,   SamplePcm24,
                                 SamplePcm32, SampleFloat32, SampleFloat64};

std::wstring ChannelsAndRate(const SAudioFormat& format)
{
    wchar_t sz[96];
    // Even with ten digits for both numbers the text is 34 characters, well inside the buffer.
    std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), L"%u channel%ls, %lu Hz",
                  unsigned(format.m_nChannels), format.m_nChannels == 1 ? L"" : L"s",
                  static_cast<unsigned long>(format.m_nSamplesPerSec));
    return sz;
}

std::wstring JoinTypes(const ESampleType* pTypes, int cTypes)
{
    std::wstring text;
    for (int i = 0; i < cTypes; ++i)
    {
        if (i) text += L", ";
        text += SampleTypeName(pTypes[i]);
    }
    return text;
}

bool Accepts(IPin* pPin, const SAudioFormat& format)
{
    WAVEFORMATEXTENSIBLE wfx = {};
    ULONG cbFormat = 0;
    if (FAILED(BuildAudioFormat(format, &wfx, &cbFormat))) return false;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    // The subtype has to agree with the encoding in the format block, or a pin may refuse a format
    // it can take.
    mt.SetSubtype(IsFloatSample(format.m_eType) ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetTemporalCompression(FALSE);
    mt.SetSampleSize(format.BlockAlign());
    if (!mt.SetFormat(reinterpret_cast<const BYTE*>(&wfx), cbFormat)) return false;
    // A refusal is S_FALSE, which is a success code, so SUCCEEDED would count it as acceptance.
    return pPin->QueryAccept(&mt) == S_OK;
}

}  // namespace

std::wstring DescribeAudioFormat(const SAudioFormat& format)
{
    std::wstring text = SampleTypeName(format.m_eType);
    text += L", ";
    text += ChannelsAndRate(format);
    wchar_t sz[64];
    // 20 valid bits in a 24-bit container are mentioned; 24 in 24, or 0 for not given, are not.
    if (format.m_bExtensible && format.m_wValidBits &&
        format.m_wValidBits != SampleBytes(format.m_eType) * 8)
    {
        std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), L", %u valid bits",
                      unsigned(format.m_wValidBits));
        text += sz;
    }
    if (format.m_bExtensible && format.m_dwChannelMask)
    {
        std::swprintf(sz, sizeof(sz) / sizeof(sz[0]), L", channel mask 0x%lX",
                      static_cast<unsigned long>(format.m_dwChannelMask));
        text += sz;
    }
    return text;
}

std::wstring DescribeConversion(ESampleType eFile, ESampleType eDelivered)
{
    if (eFile == eDelivered) return std::wstring(L"read as ") + SampleTypeName(eFile);
    return std::wstring(L"converted from ") + SampleTypeName(eFile) + L" to " +
           SampleTypeName(eDelivered);
}

int AcceptedSampleTypes(IPin* pPin, const SAudioFormat& file, ESampleType* pTypes, int cMax)
{
    if (!pPin) return 0;
    int cTypes = 0;
    for (ESampleType eType : kAllTypes)
    {
        SAudioFormat plain = file;
        plain.m_eType = eType;
        // The file's valid bits belong to its own container size and would be wrong for the other
        // encodings tried here.
        plain.m_wValidBits = 0;
        plain.m_bExtensible = false;
        SAudioFormat extensible = plain;
        extensible.m_bExtensible = true;
        if (extensible.m_dwChannelMask == 0)
        {
            extensible.m_dwChannelMask = DefaultChannelMask(file.m_nChannels);
        }
        if (Accepts(pPin, plain) || Accepts(pPin, extensible))
        {
            // Counting goes on when the array is full or null, so the result can exceed cMax; a
            // caller must not index by it unchecked.
            if (cTypes < cMax && pTypes) pTypes[cTypes] = eType;
            ++cTypes;
        }
    }
    return cTypes;
}

std::wstring DescribeRefusal(const SAudioFormat& file, IPin* pPlugInInput)
{
    ESampleType aOffered[4] = {file.m_eType};
    const int cOffered = 1 + AdaptedSampleTypes(file.m_eType, aOffered + 1, 3);
    ESampleType aAccepted[6] = {};
    // Six slots match the six entries of kAllTypes, so cAccepted cannot run past the array.
    const int cAccepted = AcceptedSampleTypes(pPlugInInput, file, aAccepted, 6);

    std::wstring text = L"the plug-in takes none of " + JoinTypes(aOffered, cOffered) +
                        L" (the forms of " + DescribeAudioFormat(file) + L"); it accepts ";
    text += cAccepted ? JoinTypes(aAccepted, cAccepted) : std::wstring(L"no PCM or float encoding");
    text += L" at " + ChannelsAndRate(file);
    return text;
}
