// CPosPassThru: every IMediaSeeking call goes to the pin connected to our input pin.
#include "seekingpassthru.h"

#include <dshow.h>

// Serves IMediaSeeking by borrowing another pin's interface for the length of a single call. Each
// forwarding method expands one macro, which gets a counted pointer from GetPeerSeeking, makes the
// same-named call on it, releases it and returns that call's result. Without a peer the method
// returns E_NOTIMPL and leaves its out parameters unwritten. The only state added here is m_pPin,
// which is set once, is used without a null test and must outlive this object. *phr is written
// only for a null pin, so the caller sets it to S_OK beforehand.
CPosPassThru::CPosPassThru(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin)
{
    if (!pPin && phr) *phr = E_POINTER;
}

HRESULT STDMETHODCALLTYPE CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMediaSeeking)
    {
        if (!ppv) return E_POINTER;
        // The cast selects the IMediaSeeking base; with two bases, a bare this could hand out the
        // wrong vtable.
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Asked afresh on every call, so a reconnection upstream is followed at once.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS)
{
    *ppMS = nullptr;
    IPin* pConnected = nullptr;
    // An unconnected input gives the same E_NOTIMPL as a peer that cannot seek, so callers see one
    // code for both.
    if (FAILED(m_pPin->ConnectedTo(&pConnected)) || !pConnected) return E_NOTIMPL;
    const HRESULT hr =
        pConnected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
    // The pin reference can go now, because the queried interface carries its own.
    pConnected->Release();
    if (FAILED(hr) || !*ppMS)
    {
        *ppMS = nullptr;
        return E_NOTIMPL;
    }
    return S_OK;
}

// Declares locals and ends in a return, so it has to be the last statement of a body, and an
// argument named pMS or hr would bind to the macro's locals. Commas inside the call's own
// parentheses do not split the macro argument.
#define DSP_PASS_SEEKING_CALL(call)    \
    IMediaSeeking* pMS = nullptr;      \
    HRESULT hr = GetPeerSeeking(&pMS); \
    if (FAILED(hr)) return hr;         \
    hr = pMS->call;                    \
    pMS->Release();                    \
    return hr

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCapabilities(DWORD* pCapabilities)
{
    DSP_PASS_SEEKING_CALL(GetCapabilities(pCapabilities));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::CheckCapabilities(DWORD* pCapabilities)
{
    DSP_PASS_SEEKING_CALL(CheckCapabilities(pCapabilities));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsFormatSupported(const GUID* pFormat)
{
    DSP_PASS_SEEKING_CALL(IsFormatSupported(pFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::QueryPreferredFormat(GUID* pFormat)
{
    DSP_PASS_SEEKING_CALL(QueryPreferredFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetTimeFormat(GUID* pFormat)
{
    DSP_PASS_SEEKING_CALL(GetTimeFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::IsUsingTimeFormat(const GUID* pFormat)
{
    DSP_PASS_SEEKING_CALL(IsUsingTimeFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetTimeFormat(const GUID* pFormat)
{
    DSP_PASS_SEEKING_CALL(SetTimeFormat(pFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetDuration(LONGLONG* pDuration)
{
    DSP_PASS_SEEKING_CALL(GetDuration(pDuration));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetStopPosition(LONGLONG* pStop)
{
    DSP_PASS_SEEKING_CALL(GetStopPosition(pStop));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent)
{
    DSP_PASS_SEEKING_CALL(GetCurrentPosition(pCurrent));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget,
                                                          const GUID* pTargetFormat,
                                                          LONGLONG Source,
                                                          const GUID* pSourceFormat)
{
    DSP_PASS_SEEKING_CALL(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                     LONGLONG* pStop, DWORD dwStopFlags)
{
    DSP_PASS_SEEKING_CALL(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

// Both values come from one peer in one call; separate position calls could reach different pins
// if the input is reconnected between them.
HRESULT STDMETHODCALLTYPE CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop)
{
    DSP_PASS_SEEKING_CALL(GetPositions(pCurrent, pStop));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest)
{
    DSP_PASS_SEEKING_CALL(GetAvailable(pEarliest, pLatest));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::SetRate(double dRate)
{
    DSP_PASS_SEEKING_CALL(SetRate(dRate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetRate(double* pdRate)
{
    DSP_PASS_SEEKING_CALL(GetRate(pdRate));
}

HRESULT STDMETHODCALLTYPE CPosPassThru::GetPreroll(LONGLONG* pllPreroll)
{
    DSP_PASS_SEEKING_CALL(GetPreroll(pllPreroll));
}

#undef DSP_PASS_SEEKING_CALL
