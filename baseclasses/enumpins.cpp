// IEnumPins over a CBaseFilter's pins.
#include "enumpins.h"

#include <new>
#include <vfwmsgs.h>

#include "basefilter.h"
#include "basepin.h"

// Created with one reference, which the creator hands out. A clone starts where the
// original stands, with its pin count and version.
CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins)
    : m_pFilter(pFilter), m_cRef(1), m_Position(0), m_PinCount(0), m_Version(0)
{
    m_pFilter->AddRef();
    if (pEnumPins)
    {
        m_Position = pEnumPins->m_Position;
        // Count and version are copied together with the position, so the clone goes out of sync
        // at the same pin change as the original.
        m_PinCount = pEnumPins->m_PinCount;
        m_Version = pEnumPins->m_Version;
    }
    else
    {
        // The count is a snapshot; the version recorded beside it shows later whether the snapshot
        // still holds.
        m_PinCount = m_pFilter->GetPinCount();
        m_Version = m_pFilter->GetPinVersion();
    }
}

CEnumPins::~CEnumPins()
{
    m_pFilter->Release();
}

HRESULT STDMETHODCALLTYPE CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumPins))
    {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CEnumPins::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CEnumPins::Release()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (!ppPins) return E_POINTER;
    // A null pcFetched is accepted only for a single pin, where the return code alone tells
    // whether one was fetched.
    if (!pcFetched && cPins != 1) return E_INVALIDARG;
    if (pcFetched) *pcFetched = 0;
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;

    ULONG cFetched = 0;
    while (cFetched < cPins && m_Position < m_PinCount)
    {
        CBasePin* pPin = m_pFilter->GetPin(m_Position);
        // A missing pin ends the fetch early without advancing; pins already stored are still
        // counted and returned.
        if (!pPin) break;
        m_Position++;
        // The caller owns this reference. The pin forwards it to its filter, so holding the pin
        // keeps the whole filter alive.
        pPin->AddRef();
        ppPins[cFetched++] = pPin;
    }
    if (pcFetched) *pcFetched = cFetched;
    return cFetched == cPins ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Skip(ULONG cPins)
{
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    // m_Position never passes m_PinCount, so the difference isn't negative and the cast is exact.
    // With 5 pins at position 3, cLeft is 2: Skip(2) moves to 5 with S_OK, while Skip(3) stops at
    // 5 with S_FALSE.
    const ULONG cLeft = static_cast<ULONG>(m_PinCount - m_Position);
    if (cPins > cLeft)
    {
        m_Position = m_PinCount;
        return S_FALSE;
    }
    // cPins is at most cLeft here, so it fits an int and the sum can't pass m_PinCount.
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Reset()
{
    m_Position = 0;
    // Count and version are both refreshed, since pins may have been added or removed since the
    // last snapshot.
    m_PinCount = m_pFilter->GetPinCount();
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    // A stale enumerator isn't cloned, because the copy would inherit the old version and fail on
    // its first Next; Reset must come first.
    if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
    CEnumPins* pClone = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!pClone) return E_OUTOFMEMORY;
    *ppEnum = pClone;
    return S_OK;
}
