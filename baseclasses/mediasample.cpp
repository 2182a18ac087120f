// CMediaSample: the properties of one pooled buffer, and its return to the allocator.
#include "mediasample.h"

#include <vfwmsgs.h>

#include "mediatype.h"
#include "memallocator.h"

namespace
{

// The bits SetProperties accepts in dwSampleFlags; a request with any bit outside this set is
// refused.
const DWORD kKnownSampleFlags =
    AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_PREROLL | AM_SAMPLE_DATADISCONTINUITY |
    AM_SAMPLE_TYPECHANGED | AM_SAMPLE_TIMEVALID | AM_SAMPLE_TIMEDISCONTINUITY |
    AM_SAMPLE_FLUSH_ON_PAUSE | AM_SAMPLE_STOPVALID | AM_SAMPLE_ENDOFSTREAM;

HRESULT FlagState(DWORD dwFlags, DWORD dwFlag)
{
    return (dwFlags & dwFlag) ? S_OK : S_FALSE;
}

void SetFlag(DWORD* pdwFlags, DWORD dwFlag, BOOL bSet)
{
    if (bSet)
        *pdwFlags |= dwFlag;
    else
        *pdwFlags &= ~dwFlag;
}

}  // namespace

// A new sample has a count of 0 and no buffer. Attach ties it to its allocator, and GetBuffer sets
// the count to 1.
CMediaSample::CMediaSample()
    : CBaseObject(L"Media sample"),
      m_pAllocator(nullptr),
      m_pNext(nullptr),
      m_pBuffer(nullptr),
      m_cbBuffer(0),
      m_cRef(0),
      m_bOut(false),
      m_dwFlags(0),
      m_dwTypeSpecificFlags(0),
      m_dwStreamId(AM_STREAM_MEDIA),
      m_lActual(0),
      m_tStart(0),
      m_tStop(0),
      m_bMediaTime(false),
      m_llMediaStart(0),
      m_llMediaStop(0),
      m_pMediaType(nullptr)
{
}

CMediaSample::~CMediaSample()
{
    if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

// Takes no reference on the allocator: an idle sample holding one would keep the allocator, and so
// itself, alive. GetBuffer adds the reference when the sample goes out. The buffer size is set
// before Reset, which copies it into the data length.
void CMediaSample::Attach(CMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
{
    m_pAllocator = pAllocator;
    m_pBuffer = pBuffer;
    m_cbBuffer = cbBuffer;
    Reset();
}

// Leaves the buffer, the reference count, m_bOut and the list link alone; those belong to the
// pooling, not to the holder's properties.
void CMediaSample::Reset()
{
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    m_lActual = m_cbBuffer;
    m_tStart = 0;
    m_tStop = 0;
    m_bMediaTime = false;
    m_llMediaStart = 0;
    m_llMediaStop = 0;
    // The type is freed on each return to the pool, so the next holder does not inherit it.
    if (m_pMediaType)
    {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE CMediaSample::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) ||
        IsEqualIID(riid, IID_IMediaSample2))
    {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CMediaSample::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

// The allocator pointer is read before the sample goes back: once it is in the free list
// the sample may be handed out again or freed.
ULONG STDMETHODCALLTYPE CMediaSample::Release()
{
    // Only the thread that brings the count to 0 goes on to return the sample.
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef != 0) return static_cast<ULONG>(cRef);
    CMemAllocator* const pAllocator = m_pAllocator;
    // Runs while the count is 0 and the sample is not yet in the free list. After ReleaseBuffer it
    // could wipe the properties set by the next holder.
    Reset();
    // ReleaseBuffer takes the sample back because its count is now 0 and m_bOut is still set.
    pAllocator->ReleaseBuffer(this);
    // Balances the AddRef in GetBuffer. If this was the last reference, the allocator goes too,
    // with its samples.
    pAllocator->Release();
    return 0;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetPointer(BYTE** ppBuffer)
{
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

long STDMETHODCALLTYPE CMediaSample::GetSize()
{
    return m_cbBuffer;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetTime(REFERENCE_TIME* pTimeStart,
                                                REFERENCE_TIME* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_tStart;
    // With a start of 1000 and no stop the caller gets 1000 and 1001, and a success code that
    // tells the end is made up.
    if (!(m_dwFlags & AM_SAMPLE_STOPVALID))
    {
        *pTimeEnd = m_tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_tStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetTime(REFERENCE_TIME* pTimeStart,
                                                REFERENCE_TIME* pTimeEnd)
{
    if (!pTimeStart)
    {
        // The old values stay in m_tStart and m_tStop, but GetTime does not report them while the
        // flags are clear.
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
        return S_OK;
    }
    m_tStart = *pTimeStart;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    // Clearing the bit for a null stop matters: m_tStop may still hold the stop of an earlier
    // call.
    SetFlag(&m_dwFlags, AM_SAMPLE_STOPVALID, pTimeEnd != nullptr);
    if (pTimeEnd) m_tStop = *pTimeEnd;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsSyncPoint()
{
    return FlagState(m_dwFlags, AM_SAMPLE_SPLICEPOINT);
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetSyncPoint(BOOL bIsSyncPoint)
{
    SetFlag(&m_dwFlags, AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsPreroll()
{
    return FlagState(m_dwFlags, AM_SAMPLE_PREROLL);
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetPreroll(BOOL bIsPreroll)
{
    SetFlag(&m_dwFlags, AM_SAMPLE_PREROLL, bIsPreroll);
    return S_OK;
}

long STDMETHODCALLTYPE CMediaSample::GetActualDataLength()
{
    return m_lActual;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetActualDataLength(long lLen)
{
    // Both ends are allowed: a 4096-byte buffer takes lengths from 0 to 4096. A refused length
    // leaves the old one in place.
    if (lLen < 0 || lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType)
{
    if (!ppMediaType) return E_POINTER;
    *ppMediaType = nullptr;
    if (!m_pMediaType) return S_FALSE;
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType)
{
    // The copy is made before the old type is deleted, so a failed allocation changes nothing, and
    // the sample's own type may be passed in.
    AM_MEDIA_TYPE* pCopy = nullptr;
    if (pMediaType)
    {
        pCopy = CreateMediaType(pMediaType);
        if (!pCopy) return E_OUTOFMEMORY;
    }
    if (m_pMediaType) DeleteMediaType(m_pMediaType);
    m_pMediaType = pCopy;
    // Keeps the rule that AM_SAMPLE_TYPECHANGED is set exactly while m_pMediaType is not null;
    // Reset and SetProperties keep it as well.
    SetFlag(&m_dwFlags, AM_SAMPLE_TYPECHANGED, pCopy != nullptr);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::IsDiscontinuity()
{
    return FlagState(m_dwFlags, AM_SAMPLE_DATADISCONTINUITY);
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetDiscontinuity(BOOL bDiscontinuity)
{
    SetFlag(&m_dwFlags, AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!m_bMediaTime) return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_llMediaStart;
    *pTimeEnd = m_llMediaStop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd)
{
    if (!pTimeStart)
    {
        m_bMediaTime = false;
        return S_OK;
    }
    // Tested after the null start, so clearing needs no stop. On this error the earlier media
    // times remain.
    if (!pTimeEnd) return E_POINTER;
    m_llMediaStart = *pTimeStart;
    m_llMediaStop = *pTimeEnd;
    m_bMediaTime = true;
    return S_OK;
}

void CMediaSample::FillProperties(AM_SAMPLE2_PROPERTIES* pProps) const
{
    pProps->cbData = sizeof(AM_SAMPLE2_PROPERTIES);
    pProps->dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    pProps->dwSampleFlags = m_dwFlags;
    pProps->lActual = m_lActual;
    pProps->tStart = m_tStart;
    pProps->tStop = m_tStop;
    pProps->dwStreamId = m_dwStreamId;
    pProps->pMediaType = m_pMediaType;
    pProps->pbBuffer = m_pBuffer;
    pProps->cbBuffer = m_cbBuffer;
}

HRESULT STDMETHODCALLTYPE CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties)
{
    if (cbProperties == 0) return S_OK;
    if (!pbProperties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES props;
    FillProperties(&props);
    // A caller asking for 8 bytes gets cbData and dwTypeSpecificFlags only; cbData still states
    // the full structure size.
    const DWORD cb = cbProperties < sizeof(props) ? cbProperties : sizeof(props);
    CopyMemory(pbProperties, &props, cb);
    return S_OK;
}

// The request is laid over the current properties and checked whole before any of it
// is applied.
HRESULT STDMETHODCALLTYPE CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties)
{
    if (cbProperties == 0) return S_OK;
    if (!pbProperties) return E_POINTER;
    if (cbProperties > sizeof(AM_SAMPLE2_PROPERTIES)) return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props;
    FillProperties(&props);
    // Fields beyond cbProperties keep the sample's present values. A 12-byte request, for example,
    // replaces cbData, dwTypeSpecificFlags and dwSampleFlags and leaves the length and times as
    // they were.
    CopyMemory(&props, pbProperties, cbProperties);

    if ((props.pbBuffer && props.pbBuffer != m_pBuffer) ||
        (props.cbBuffer && props.cbBuffer != m_cbBuffer))
        return E_INVALIDARG;
    if (props.dwSampleFlags & ~kKnownSampleFlags) return E_INVALIDARG;
    if (props.lActual < 0 || props.lActual > m_cbBuffer) return E_INVALIDARG;
    const bool bTypeChanged = (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) != 0;
    if (bTypeChanged && !props.pMediaType) return E_INVALIDARG;

    // pType ends as null, as the current type, or as a new copy, depending on the flag and on
    // whether the request names another type.
    AM_MEDIA_TYPE* pType = m_pMediaType;
    if (!bTypeChanged)
        pType = nullptr;
    else if (props.pMediaType != m_pMediaType)
    {
        // The last step that can fail; the sample has not been changed up to here.
        pType = CreateMediaType(props.pMediaType);
        if (!pType) return E_OUTOFMEMORY;
    }
    // The second test keeps the current type from being freed when the request names it again, or
    // a short request leaves its pointer in place.
    if (m_pMediaType && m_pMediaType != pType) DeleteMediaType(m_pMediaType);
    m_pMediaType = pType;

    // cbData, pbBuffer and cbBuffer are not stored, and the media times are not part of this
    // structure, so they stay.
    m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    m_dwFlags = props.dwSampleFlags;
    m_lActual = props.lActual;
    m_tStart = props.tStart;
    m_tStop = props.tStop;
    m_dwStreamId = props.dwStreamId;
    return S_OK;
}
