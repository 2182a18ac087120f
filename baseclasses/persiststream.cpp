// IPersistStream frame with its version header, and the header's integer format.
#include "persiststream.h"

#include <string.h>
#include <vfwmsgs.h>

#include "hglobalstream.h"

CPersistStream::CPersistStream(IUnknown* /*punk*/, HRESULT* /*phr*/)
    : mPS_dwFileVersion(0), mPS_fDirty(FALSE)
{
}

CPersistStream::~CPersistStream() = default;

HRESULT STDMETHODCALLTYPE CPersistStream::IsDirty()
{
    return mPS_fDirty ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CPersistStream::Load(LPSTREAM pStm)
{
    if (!pStm) return E_POINTER;
    HRESULT hr = S_OK;
    mPS_dwFileVersion = static_cast<DWORD>(ReadInt(pStm, hr));
    if (FAILED(hr)) return hr;
    return ReadFromStream(pStm);
}

HRESULT STDMETHODCALLTYPE CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty)
{
    if (!pStm) return E_POINTER;
    HRESULT hr = WriteInt(pStm, static_cast<int>(GetSoftwareVersion()));
    if (FAILED(hr)) return hr;
    hr = WriteToStream(pStm);
    if (FAILED(hr)) return hr;
    mPS_fDirty = !fClearDirty;
    return hr;
}

HRESULT STDMETHODCALLTYPE CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (!pcbSize) return E_POINTER;
    pcbSize->QuadPart = static_cast<ULONGLONG>(24LL + static_cast<LONGLONG>(SizeMax()));
    return S_OK;
}

DWORD CPersistStream::GetSoftwareVersion()
{
    return 0;
}

int CPersistStream::SizeMax()
{
    return 0;
}

HRESULT CPersistStream::WriteToStream(IStream* /*pStream*/)
{
    return S_OK;
}

HRESULT CPersistStream::ReadFromStream(IStream* /*pStream*/)
{
    return S_OK;
}

// "%011d " by hand: sign, zero padding to 11 characters, one space. The widest value,
// -2147483648, takes exactly 11 characters.
HRESULT WriteInt(IStream* pIStream, int n)
{
    if (!pIStream) return E_POINTER;
    WCHAR text[12];
    unsigned int magnitude =
        n < 0 ? 0u - static_cast<unsigned int>(n) : static_cast<unsigned int>(n);
    int pos = 10;
    do
    {
        text[pos--] = static_cast<WCHAR>(L'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && pos >= 0);
    while (pos >= 0) text[pos--] = L'0';
    if (n < 0) text[0] = L'-';
    text[11] = L' ';
    return pIStream->Write(text, sizeof(text), nullptr);
}

static bool IsTerminator(WCHAR wch)
{
    return wch == L' ' || wch == L'\t' || wch == L'\r' || wch == L'\n' || wch == L'\0';
}

// The number's grammar over the units next(WCHAR*) gives: S_OK with a unit, S_FALSE when
// the stream ended (inside a unit or before it), or a failure, which ends the reading.
template <class TNext>
static int ParseInt(TNext next, HRESULT& hr)
{
    bool bNegative = false;
    bool bFirst = true;
    unsigned int value = 0;
    for (;;)
    {
        WCHAR wch = 0;
        const HRESULT hrNext = next(&wch);
        if (hrNext != S_OK)
        {
            hr = FAILED(hrNext) ? hrNext : VFW_E_INVALID_FILE_FORMAT;
            return 0;
        }
        if (bFirst && wch == L'-')
        {
            bNegative = true;
        }
        else if (wch >= L'0' && wch <= L'9')
        {
            value = value * 10u + static_cast<unsigned int>(wch - L'0');
        }
        else if (IsTerminator(wch))
        {
            break;
        }
        else
        {
            hr = VFW_E_INVALID_FILE_FORMAT;
            return 0;
        }
        bFirst = false;
    }
    return static_cast<int>(bNegative ? 0u - value : value);
}

// One UTF-16 unit per Read; a read that delivers fewer than two bytes means the stream
// ended inside the number, which fails like a bad character. A memory stream has its
// units taken from its memory instead, with the same value, result and final position
// (a trailing odd byte is consumed, as the short read would consume it).
int ReadInt(IStream* pIStream, HRESULT& hr)
{
    if (!pIStream)
    {
        hr = E_POINTER;
        return 0;
    }
    int value = 0;
    HRESULT hrParse = S_OK;
    const HRESULT hrMemory = CHGlobalStream(pIStream).Scan(
        [&value, &hrParse](const BYTE* pMemory, ULONGLONG cbLeft)
        {
            ULONGLONG cbUsed = 0;
            value = ParseInt(
                [pMemory, cbLeft, &cbUsed](WCHAR* pwch)
                {
                    if (cbLeft - cbUsed < sizeof(WCHAR))
                    {
                        cbUsed = cbLeft;
                        return S_FALSE;
                    }
                    memcpy(pwch, pMemory + cbUsed, sizeof(WCHAR));
                    cbUsed += sizeof(WCHAR);
                    return S_OK;
                },
                hrParse);
            return cbUsed;
        });
    if (hrMemory != S_FALSE)
    {
        if (FAILED(hrMemory)) hrParse = hrMemory;
        if (FAILED(hrParse)) hr = hrParse;
        return FAILED(hrParse) ? 0 : value;
    }
    return ParseInt(
        [pIStream](WCHAR* pwch)
        {
            ULONG cbRead = 0;
            const HRESULT hrRead = pIStream->Read(pwch, sizeof(WCHAR), &cbRead);
            if (FAILED(hrRead)) return hrRead;
            return cbRead == sizeof(WCHAR) ? S_OK : S_FALSE;
        },
        hr);
}
