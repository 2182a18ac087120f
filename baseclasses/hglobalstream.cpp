// CHGlobalStream: the stream's memory, position and size.
#include "hglobalstream.h"

bool CHGlobalStream::Locate(HGLOBAL* phGlobal, ULONGLONG* pllPos, ULONGLONG* pllSize)
{
    // GetHGlobalFromStream fails for a stream not backed by an HGLOBAL, which sorts out the other
    // kinds.
    if (!m_pStream || FAILED(GetHGlobalFromStream(m_pStream, phGlobal)) || !*phGlobal) return false;
    LARGE_INTEGER zero = {};
    ULARGE_INTEGER pos = {};
    // A move of zero from the current place reports the position without changing it.
    if (FAILED(m_pStream->Seek(zero, STREAM_SEEK_CUR, &pos))) return false;
    STATSTG stat = {};
    // STATFLAG_NONAME leaves out the name, which would have to be freed.
    if (FAILED(m_pStream->Stat(&stat, STATFLAG_NONAME))) return false;
    *pllPos = pos.QuadPart;
    *pllSize = stat.cbSize.QuadPart;
    return true;
}

HRESULT CHGlobalStream::Seek(ULONGLONG llPos)
{
    LARGE_INTEGER li;
    li.QuadPart = static_cast<LONGLONG>(llPos);
    return m_pStream->Seek(li, STREAM_SEEK_SET, nullptr);
}
