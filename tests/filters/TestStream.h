// An IStream over a byte vector for persistence tests: reads can be split into small
// chunks, and reads or writes can be made to fail.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <vector>

#include "StreamStub.h"

// Lives on the test's stack; reference counting is tracked but never deletes.
// Single-threaded. Only Read, Write and Seek do anything; the rest is E_NOTIMPL.
class CTestStream : public CStreamStub
{
public:
    CTestStream() = default;
    explicit CTestStream(const std::vector<BYTE>& bytes) : m_Bytes(bytes) {}
    CTestStream(const CTestStream&) = delete;
    CTestStream& operator=(const CTestStream&) = delete;

    const std::vector<BYTE>& Bytes() const { return m_Bytes; }
    size_t Position() const { return m_nPosition; }
    LONG RefCount() const { return m_cRef; }

    ULONG m_cbReadChunk = 0;  // at most this many bytes per Read (0: no limit)
    int m_nFailWriteAt = -1;  // the Write call of this index (from 0) fails
    int m_nFailReadAt = -1;   // the Read call of this index (from 0) fails
    HRESULT m_hrFailure = STG_E_MEDIUMFULL;
    int m_nOverReportFrom = 0;          // from the Read call of this index on (from 0),
    ULONG m_cbOverReport = 0;           // each reports this many bytes more than it gave
    std::vector<ULONG> m_ReadRequests;  // cb of every Read, in order
    std::vector<ULONG> m_WriteSizes;    // cb of every Write, in order

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_cRef); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_cRef); }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin,
                                   ULARGE_INTEGER* plibNewPosition) override;

private:
    std::vector<BYTE> m_Bytes;
    size_t m_nPosition = 0;
    LONG m_cRef = 0;
};
