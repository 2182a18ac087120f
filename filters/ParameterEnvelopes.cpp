// CParameterEnvelopes: adding and flushing segments, and planning a buffer into runs.
#include "ParameterEnvelopes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "MediaParamConstants.h"

struct CParameterEnvelopes::CTable
{
    float m_fNeutral = 0.0f;
    float m_fLast = 0.0f;  // the value the processor was last given
    bool m_bWhole = false;
    LONG m_cSegments = 0;
    MP_ENVELOPE_SEGMENT* m_Segments = nullptr;  // kMaxSegments, in m_pSegments; null before

    void RemoveAt(LONG i)
    {
        std::memmove(&m_Segments[i], &m_Segments[i + 1],
                     static_cast<size_t>(m_cSegments - i - 1) * sizeof(m_Segments[0]));
        --m_cSegments;
    }
};

CParameterEnvelopes::CParameterEnvelopes()
    : m_pTables(nullptr), m_pSegments(nullptr), m_cParameters(0), m_cTotal(0)
{
}

CParameterEnvelopes::~CParameterEnvelopes()
{
    delete[] m_pSegments;
    delete[] m_pTables;
}

HRESULT CParameterEnvelopes::Init(LONG cParameters)
{
    if (cParameters < 1 || cParameters > kMaxParameters) return E_INVALIDARG;
    m_pTables = new (std::nothrow) CTable[cParameters];
    if (!m_pTables) return E_OUTOFMEMORY;
    m_cParameters = cParameters;
    return S_OK;
}

void CParameterEnvelopes::Describe(LONG nIndex, float fNeutral, bool bWhole)
{
    if (nIndex < 0 || nIndex >= m_cParameters) return;
    m_pTables[nIndex].m_fNeutral = fNeutral;
    m_pTables[nIndex].m_fLast = fNeutral;
    m_pTables[nIndex].m_bWhole = bWhole;
}

HRESULT CParameterEnvelopes::Add(LONG nIndex, DWORD cSegments, const MP_ENVELOPE_SEGMENT* pSegments)
{
    if (nIndex < 0 || nIndex >= m_cParameters) return E_INVALIDARG;
    CAutoLock lock(&m_csTable);
    // Most filters never get an envelope: the segment tables come with the first one.
    if (!m_pSegments)
    {
        m_pSegments = new (std::nothrow)
            MP_ENVELOPE_SEGMENT[static_cast<size_t>(m_cParameters) * kMaxSegments];
        if (!m_pSegments) return E_OUTOFMEMORY;
        for (LONG p = 0; p < m_cParameters; ++p)
            m_pTables[p].m_Segments = m_pSegments + static_cast<size_t>(p) * kMaxSegments;
    }
    CTable& table = m_pTables[nIndex];
    if (cSegments > static_cast<DWORD>(kMaxSegments - table.m_cSegments)) return E_OUTOFMEMORY;
    const LONG cBefore = table.m_cSegments;
    for (DWORD n = 0; n < cSegments; ++n)
    {
        MP_ENVELOPE_SEGMENT segment = pSegments[n];
        if (segment.flags & kEnvelopeBeginNeutral)
        {
            segment.valStart = table.m_fNeutral;
            segment.flags &= ~(kEnvelopeBeginNeutral | kEnvelopeBeginCurrent);
        }
        // The later segment takes precedence: the ones it overlaps go, and one that
        // starts where it starts goes as well.
        for (LONG i = table.m_cSegments - 1; i >= 0; --i)
        {
            const MP_ENVELOPE_SEGMENT& old = table.m_Segments[i];
            const bool bOverlaps = (old.rtStart < segment.rtEnd && segment.rtStart < old.rtEnd) ||
                                   old.rtStart == segment.rtStart;
            if (bOverlaps) table.RemoveAt(i);
        }
        LONG nAt = table.m_cSegments;
        while (nAt > 0 && table.m_Segments[nAt - 1].rtStart > segment.rtStart) --nAt;
        std::memmove(&table.m_Segments[nAt + 1], &table.m_Segments[nAt],
                     static_cast<size_t>(table.m_cSegments - nAt) * sizeof(segment));
        table.m_Segments[nAt] = segment;
        ++table.m_cSegments;
    }
    m_cTotal += table.m_cSegments - cBefore;
    return S_OK;
}

void CParameterEnvelopes::Flush(LONG nIndex, REFERENCE_TIME rtStart, REFERENCE_TIME rtEnd)
{
    CAutoLock lock(&m_csTable);
    for (LONG p = 0; p < m_cParameters; ++p)
    {
        if (nIndex >= 0 && p != nIndex) continue;
        CTable& table = m_pTables[p];
        const LONG cBefore = table.m_cSegments;
        for (LONG i = table.m_cSegments - 1; i >= 0; --i)
        {
            const MP_ENVELOPE_SEGMENT& old = table.m_Segments[i];
            if (old.rtStart < rtEnd && rtStart < old.rtEnd) table.RemoveAt(i);
        }
        m_cTotal -= cBefore - table.m_cSegments;
    }
}

void CParameterEnvelopes::FlushAll()
{
    CAutoLock lock(&m_csTable);
    for (LONG p = 0; p < m_cParameters; ++p) m_pTables[p].m_cSegments = 0;
    m_cTotal = 0;
}

void CParameterEnvelopes::NoteValue(LONG nIndex, float fValue)
{
    if (nIndex < 0 || nIndex >= m_cParameters) return;
    CAutoLock lock(&m_csTable);
    m_pTables[nIndex].m_fLast = fValue;
}

LONGLONG CParameterEnvelopes::FrameAt(REFERENCE_TIME rt, LONG nSamplesPerSec)
{
    const LONGLONG llScaled = static_cast<LONGLONG>(nSamplesPerSec) * rt;
    return llScaled >= 0 ? (llScaled + 5000000) / 10000000 : -((-llScaled + 5000000) / 10000000);
}

float CParameterEnvelopes::CurveValue(const MP_ENVELOPE_SEGMENT& segment, double dFraction)
{
    double dShape;
    switch (segment.iCurve)
    {
        case MP_CURVE_LINEAR:
            dShape = dFraction;
            break;
        case MP_CURVE_SQUARE:
            dShape = dFraction * dFraction;
            break;
        case MP_CURVE_INVSQUARE:
            dShape = std::sqrt(dFraction);
            break;
        case MP_CURVE_SINE:
            dShape = (std::sin(3.14159265358979323846 * (dFraction - 0.5)) + 1.0) / 2.0;
            break;
        default:
            return segment.valEnd;
    }
    return static_cast<float>(segment.valStart + (segment.valEnd - segment.valStart) * dShape);
}

LONG CParameterEnvelopes::Plan(LONGLONG llFrame, LONG cFrames, LONG nSamplesPerSec,
                               Change* pChanges, LONG* pcChanges)
{
    *pcChanges = 0;
    LONGLONG llRun = cFrames;
    CAutoLock lock(&m_csTable);
    for (LONG p = 0; p < m_cParameters; ++p)
    {
        CTable& table = m_pTables[p];
        if (table.m_cSegments == 0) continue;
        bool bSet = false;
        float fValue = table.m_fLast;
        // Segments the stream has passed leave their end value.
        while (table.m_cSegments > 0 &&
               FrameAt(table.m_Segments[0].rtEnd, nSamplesPerSec) <= llFrame)
        {
            fValue = table.m_Segments[0].valEnd;
            bSet = true;
            table.RemoveAt(0);
            --m_cTotal;
        }
        if (table.m_cSegments > 0)
        {
            MP_ENVELOPE_SEGMENT& segment = table.m_Segments[0];
            const LONGLONG llStart = FrameAt(segment.rtStart, nSamplesPerSec);
            const LONGLONG llEnd = FrameAt(segment.rtEnd, nSamplesPerSec);
            if (llStart <= llFrame)
            {
                if (segment.flags & kEnvelopeBeginCurrent)
                {
                    segment.valStart = fValue;
                    segment.flags &= ~kEnvelopeBeginCurrent;
                }
                fValue = CurveValue(segment, static_cast<double>(llFrame - llStart) /
                                                 static_cast<double>(llEnd - llStart));
                bSet = true;
                if (segment.iCurve != MP_CURVE_JUMP && segment.valStart != segment.valEnd &&
                    llRun > kRampStep)
                    llRun = kRampStep;
                if (llEnd - llFrame < llRun) llRun = llEnd - llFrame;
            }
            else if (llStart - llFrame < llRun)
                llRun = llStart - llFrame;
        }
        if (!bSet) continue;
        if (table.m_bWhole) fValue = std::floor(fValue + 0.5f);
        table.m_fLast = fValue;
        pChanges[*pcChanges].m_nIndex = p;
        pChanges[*pcChanges].m_fValue = fValue;
        ++*pcChanges;
    }
    return static_cast<LONG>(llRun);
}
