// The envelope segments of a filter's parameters, in fixed tables, and the planning of
// a buffer into runs over which every parameter holds one value.
#pragma once

#include <windows.h>
#include <medparam.h>

#include "critsec.h"

// Segments are kept per parameter in start-time order, times in 100 ns units on the
// stream's timeline (the samples' start times); they are turned into frames at the
// stream's rate when a buffer is planned. A segment the stream has passed is dropped
// once its end value has been applied.
//
// Ramps (every curve but the jump, between different values) are applied in steps of at
// most kRampStep frames, each step holding the curve's value at its first frame; segment
// starts and ends split a buffer at their exact frame. A jump segment holds its end value
// from its first frame.
//
// Threads: Add and Flush on any thread, Plan on the streaming thread; m_csTable guards
// the tables and is never held across a plug-in call. HasSegments reads one count
// without the lock: a segment added while a buffer is planned applies from the next.
class CParameterEnvelopes
{
public:
    static constexpr LONG kMaxParameters = 64;
    static constexpr LONG kMaxSegments = 64;  // per parameter
    static constexpr LONG kRampStep = 32;

    // A value to hand the processor before the run Plan returns.
    struct Change
    {
        LONG m_nIndex;
        float m_fValue;
    };

    CParameterEnvelopes();
    ~CParameterEnvelopes();
    CParameterEnvelopes(const CParameterEnvelopes&) = delete;
    CParameterEnvelopes& operator=(const CParameterEnvelopes&) = delete;

    // [construction] Tables for cParameters (1 to kMaxParameters) parameters: S_OK or
    // E_OUTOFMEMORY. Before it, and after a failure, the object holds no parameter.
    HRESULT Init(LONG cParameters);
    // [construction] The neutral value (neutral starts) and whether values are whole.
    void Describe(LONG nIndex, float fNeutral, bool bWhole);

    // [any thread] The values already checked by the caller: S_OK, or E_OUTOFMEMORY (no
    // segment added) when the parameter's table cannot take them all. A new segment
    // replaces the segments it overlaps.
    HRESULT Add(LONG nIndex, DWORD cSegments, const MP_ENVELOPE_SEGMENT* pSegments);
    // [any thread] Removes the segments that overlap [rtStart, rtEnd]; a segment that
    // only touches it at an end stays. nIndex < 0: every parameter.
    void Flush(LONG nIndex, REFERENCE_TIME rtStart, REFERENCE_TIME rtEnd);
    // [any thread] Removes every segment of every parameter.
    void FlushAll();
    // [any thread] The value the processor was last given, by the host or an envelope.
    void NoteValue(LONG nIndex, float fValue);

    bool HasSegments() const { return m_cTotal != 0; }

    // [streaming thread] Plans the run that starts at stream frame llFrame, at most
    // cFrames (> 0) frames long, at nSamplesPerSec (> 0): writes the values to set before
    // it into pChanges (room for kMaxParameters) and their count into *pcChanges, and
    // returns the run's length, 1 to cFrames.
    LONG Plan(LONGLONG llFrame, LONG cFrames, LONG nSamplesPerSec, Change* pChanges,
              LONG* pcChanges);

    // The stream frame of a time at nSamplesPerSec: rounded to the nearest frame.
    static LONGLONG FrameAt(REFERENCE_TIME rt, LONG nSamplesPerSec);

private:
    struct CTable;

    static float CurveValue(const MP_ENVELOPE_SEGMENT& segment, double dFraction);

    CCritSec m_csTable;
    CTable* m_pTables;                 // owned; m_cParameters entries
    MP_ENVELOPE_SEGMENT* m_pSegments;  // owned; every table's segments, made by the first Add
    LONG m_cParameters;
    volatile LONG m_cTotal;  // segments in all tables
};
