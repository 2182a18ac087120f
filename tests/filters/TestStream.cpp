// CTestStream: a byte vector with chunked reads and injected failures.
#include "TestStream.h"

#include <algorithm>
#include <cstring>

// Keeps a growable byte vector and one position shared by Read, Write and Seek, so a test can
// store data, seek back and read it again. Read and Write first log the requested size; the log's
// length before that entry is the call's index, which is compared with the index chosen to fail. A
// call failed in this way reports zero bytes and moves neither data nor position.
HRESULT STDMETHODCALLTYPE CTestStream::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream)
    {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Like a stream at its end, a read past the data delivers what is left with S_FALSE.
HRESULT STDMETHODCALLTYPE CTestStream::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    const int nCall = static_cast<int>(m_ReadRequests.size());
    m_ReadRequests.push_back(cb);
    if (pcbRead) *pcbRead = 0;
    if (nCall == m_nFailReadAt) return m_hrFailure;
    // Seek accepts positions past the end, where the unsigned subtraction would wrap to a huge
    // count: with 10 bytes and position 12, nothing is left.
    const size_t cbLeft = m_nPosition < m_Bytes.size() ? m_Bytes.size() - m_nPosition : 0;
    ULONG cbGive = std::min<ULONG>(cb, static_cast<ULONG>(cbLeft));
    if (m_cbReadChunk) cbGive = std::min(cbGive, m_cbReadChunk);
    if (cbGive) std::memcpy(pv, m_Bytes.data() + m_nPosition, cbGive);
    m_nPosition += cbGive;
    // The surplus goes only into the reported count; the position advances by the bytes really
    // copied.
    if (pcbRead) *pcbRead = cbGive + (nCall >= m_nOverReportFrom ? m_cbOverReport : 0);
    return cbGive == cb ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CTestStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    const int nCall = static_cast<int>(m_WriteSizes.size());
    m_WriteSizes.push_back(cb);
    if (pcbWritten) *pcbWritten = 0;
    if (nCall == m_nFailWriteAt) return m_hrFailure;
    const BYTE* pBytes = static_cast<const BYTE*>(pv);
    // A write beyond the end fills the gap with zeros: 4 bytes, position 6 and cb 2 give 8 bytes,
    // with bytes 4 and 5 zero.
    if (m_nPosition + cb > m_Bytes.size()) m_Bytes.resize(m_nPosition + cb);
    std::copy(pBytes, pBytes + cb, m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_nPosition));
    m_nPosition += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                            ULARGE_INTEGER* plibNewPosition)
{
    LONGLONG llBase = 0;
    if (dwOrigin == STREAM_SEEK_CUR)
        llBase = static_cast<LONGLONG>(m_nPosition);
    else if (dwOrigin == STREAM_SEEK_END)
        llBase = static_cast<LONGLONG>(m_Bytes.size());
    else if (dwOrigin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    const LONGLONG llNew = llBase + dlibMove.QuadPart;
    if (llNew < 0) return STG_E_INVALIDFUNCTION;
    m_nPosition = static_cast<size_t>(llNew);
    if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(llNew);
    return S_OK;
}
