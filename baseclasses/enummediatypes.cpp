// IEnumMediaTypes over a CBasePin's GetMediaType list.
#include "enummediatypes.h"

#include <new>
#include <vfwmsgs.h>

#include "basepin.h"
#include "mediatype.h"

// Created with one reference, which the creator hands out. A clone starts where the
// original stands.
CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes)
    : m_pPin(pPin), m_cRef(1), m_Position(0), m_Version(0)
{
    m_pPin->AddRef();
    if (pEnumMediaTypes)
    {
        m_Position = pEnumMediaTypes->m_Position;
        // The clone takes the original's version, not the pin's current one, so a position from an
        // older type list can't pass as up to date.
        m_Version = pEnumMediaTypes->m_Version;
    }
    else
    {
        m_Version = m_pPin->GetMediaTypeVersion();
    }
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    m_pPin->Release();
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumMediaTypes))
    {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CEnumMediaTypes::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    // Returns the local copy, since the member is gone once the object has been deleted.
    return static_cast<ULONG>(cRef);
}

// A type that cannot be copied out stays unread; with nothing fetched that is
// E_OUTOFMEMORY.
HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                                ULONG* pcFetched)
{
    if (!ppMediaTypes) return E_POINTER;
    // Without pcFetched the caller learns the count only from S_OK or S_FALSE, which is enough for
    // one item but not for several.
    if (!pcFetched && cMediaTypes != 1) return E_INVALIDARG;
    if (pcFetched) *pcFetched = 0;
    // m_Position indexes the list as it was at the recorded version, so it means nothing after a
    // change.
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG cFetched = 0;
    while (cFetched < cMediaTypes)
    {
        CMediaType mt;
        // Compared with S_OK rather than tested with FAILED, because the end marker
        // VFW_S_NO_MORE_ITEMS is itself a success code.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
        AM_MEDIA_TYPE* pmt = CreateMediaType(&mt);
        if (!pmt)
        {
            if (cFetched == 0) return E_OUTOFMEMORY;
            break;
        }
        // Advanced only after the copy succeeded, so the next call retries a type that couldn't be
        // copied.
        m_Position++;
        ppMediaTypes[cFetched++] = pmt;
    }
    if (pcFetched) *pcFetched = cFetched;
    // Asking for 4 with 3 left stores 3 types and returns S_FALSE.
    return cFetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    for (ULONG i = 0; i < cMediaTypes; i++)
    {
        CMediaType mt;
        // The pin gives no list length, so skipping probes each position. From position 1 of 3
        // types, Skip(2) ends at 3 with S_OK; Skip(3) also ends at 3 but returns S_FALSE.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
        m_Position++;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Reset()
{
    m_Position = 0;
    // Taking the current version is what makes an out-of-sync enumerator usable again.
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumMediaTypes* pClone = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (!pClone) return E_OUTOFMEMORY;
    *ppEnum = pClone;
    return S_OK;
}
