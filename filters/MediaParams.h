// The platform's IMediaParamInfo and IMediaParams for a processor that declares
// parameters (IPlugInParameters), with the envelopes applied on the stream's timeline.
#pragma once

#include <windows.h>
#include <medparam.h>

#include "ActiveMovieManager.h"
#include "ParameterEnvelopes.h"
#include "PlugInCall.h"

// A member of the filter, not an object of its own: IUnknown goes to the filter's
// identity (m_pOwner, borrowed, no reference). It holds one reference to the
// processor's IPlugInParameters from Attach to its destruction.
//
// Threads: the COM methods on any thread; the declaration is read once in Attach, so
// they call the processor only for values (GetParameter, SetParameter) and never take a
// filter lock. Start, Flush and Process run on the filter's streaming side, as the
// filter's processing calls do.
class CMediaParams : public IMediaParamInfo, public IMediaParams
{
public:
    explicit CMediaParams(IUnknown* pOwner);
    ~CMediaParams();
    CMediaParams(const CMediaParams&) = delete;
    CMediaParams& operator=(const CMediaParams&) = delete;

    // [application thread, construction] Asks pProcessor for IID_IPlugInParameters and
    // reads its declaration: S_OK with parameters, S_FALSE without (no interface, or a
    // count of 0), E_OUTOFMEMORY. A declaration out of bounds (more than 64 parameters, a
    // null name, a range upside down, a default outside it, an unknown kind, fractions in
    // a whole kind's bounds, a boolean other than 0 to 1, more than 256 enumerated
    // values) is taken as no parameters: S_FALSE.
    HRESULT Attach(IUnknown* pProcessor);
    bool HasParameters() const { return m_pParameters != nullptr; }
    // The processor's interface, borrowed; null without parameters.
    IPlugInParameters* Parameters() const { return m_pParameters; }

    // IUnknown: the owner's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaParamInfo [any thread].
    HRESULT STDMETHODCALLTYPE GetParamCount(DWORD* pdwParams) override;
    HRESULT STDMETHODCALLTYPE GetParamInfo(DWORD dwParamIndex, MP_PARAMINFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE GetParamText(DWORD dwParamIndex, WCHAR** ppwchText) override;
    HRESULT STDMETHODCALLTYPE GetNumTimeFormats(DWORD* pdwNumTimeFormats) override;
    HRESULT STDMETHODCALLTYPE GetSupportedTimeFormat(DWORD dwFormatIndex,
                                                     GUID* pguidTimeFormat) override;
    HRESULT STDMETHODCALLTYPE GetCurrentTimeFormat(GUID* pguidTimeFormat,
                                                   MP_TIMEDATA* pTimeData) override;

    // IMediaParams [any thread]. SetParam refuses (E_INVALIDARG) a value outside the
    // declared range, not a number, or not whole for the whole kinds; so does AddEnvelope
    // for such a segment value, a curve the parameter does not offer, or an end before
    // the start. The processor's refusal of a value is E_FAIL.
    HRESULT STDMETHODCALLTYPE AddEnvelope(DWORD dwParamIndex, DWORD cSegments,
                                          MP_ENVELOPE_SEGMENT* pEnvelope) override;
    HRESULT STDMETHODCALLTYPE FlushEnvelope(DWORD dwParamIndex, REFERENCE_TIME refTimeStart,
                                            REFERENCE_TIME refTimeEnd) override;
    HRESULT STDMETHODCALLTYPE GetParam(DWORD dwParamIndex, MP_DATA* pValue) override;
    HRESULT STDMETHODCALLTYPE SetParam(DWORD dwParamIndex, MP_DATA value) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA mpTimeData) override;

    // [streaming side, receive lock held] A new stream: untimed buffers count on from
    // frame 0.
    void StartStream() { m_llNextFrame = 0; }
    // [flushing thread] A seek or flush: every envelope goes; values stay where they are.
    void FlushStream();

    // [streaming thread, receive lock held] Runs process(llFrame, nOffset, cRun) over
    // the cFrames frames of one buffer whose first frame has start time *prtStart (null:
    // the frame after the last buffer), in runs split where an envelope changes a value,
    // the values set before each run. Without segments: one call over the whole buffer.
    // Stops at the first failure and returns it, else S_OK.
    template <class TProcess>
    HRESULT Process(const REFERENCE_TIME* prtStart, LONG nSamplesPerSec, LONG cFrames,
                    TProcess process)
    {
        const LONGLONG llFirst =
            prtStart ? CParameterEnvelopes::FrameAt(*prtStart, nSamplesPerSec) : m_llNextFrame;
        m_llNextFrame = llFirst + (cFrames > 0 ? cFrames : 0);
        if (!m_pParameters || !m_Envelopes.HasSegments() || cFrames <= 0 || nSamplesPerSec <= 0)
            return process(llFirst, 0, cFrames);
        for (LONG nOffset = 0; nOffset < cFrames;)
        {
            const LONG cRun = PlanRun(llFirst + nOffset, cFrames - nOffset, nSamplesPerSec);
            const HRESULT hr = process(llFirst + nOffset, nOffset, cRun);
            if (FAILED(hr)) return hr;
            nOffset += cRun;
        }
        return S_OK;
    }

    // [streaming thread, receive lock held] For a processor that takes whole buffers:
    // the values at the buffer's first frame are set, and the position moves past its
    // cFrames frames. *prtStart as for Process.
    void ApplyAt(const REFERENCE_TIME* prtStart, LONG nSamplesPerSec, LONG cFrames)
    {
        const LONGLONG llFirst =
            prtStart ? CParameterEnvelopes::FrameAt(*prtStart, nSamplesPerSec) : m_llNextFrame;
        m_llNextFrame = llFirst + (cFrames > 0 ? cFrames : 0);
        if (m_pParameters && m_Envelopes.HasSegments() && nSamplesPerSec > 0)
            PlanRun(llFirst, cFrames > 0 ? cFrames : 1, nSamplesPerSec);
    }

private:
    struct CParamDecl
    {
        PlugInParameterInfo m_Info;
        MP_TYPE m_eType;
    };

    // Plans one run and hands its values to the processor.
    LONG PlanRun(LONGLONG llFrame, LONG cFrames, LONG nSamplesPerSec);
    // S_OK for a value parameter nIndex takes, else E_INVALIDARG.
    HRESULT CheckValue(LONG nIndex, float fValue) const;
    HRESULT CheckSegment(LONG nIndex, const MP_ENVELOPE_SEGMENT& segment) const;

    IUnknown* const m_pOwner;
    IPlugInParameters* m_pParameters;  // counted, or null
    LONG m_cParameters;
    CParamDecl* m_Decl;  // owned; m_cParameters entries, made in Attach
    CParameterEnvelopes m_Envelopes;
    LONGLONG m_llNextFrame;  // [streaming side] the frame after the last buffer
};
