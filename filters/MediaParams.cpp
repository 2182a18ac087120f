// CMediaParams: the parameter declaration as MP_PARAMINFO and text, values, envelopes
// and the time format.
#include "MediaParams.h"

#include <cmath>
#include <cstring>
#include <new>

#include "MediaParamConstants.h"

namespace
{
// The default branch also takes kinds outside the enumeration, because Attach calls this before it
// acts on a refused declaration; the result is then thrown away with the array.
MP_TYPE TypeOfKind(LONG lKind)
{
    switch (lKind)
    {
        case PPK_INTEGER:
            return MPT_INT;
        case PPK_BOOLEAN:
            return MPT_BOOL;
        case PPK_ENUMERATED:
            return MPT_ENUM;
        default:
            return MPT_FLOAT;
    }
}

// Up to 31 characters of pText (null: none) into a 32-character field.
void CopyField(WCHAR (&field)[32], const WCHAR* pText)
{
    size_t n = 0;
    if (pText)
        for (; n < 31 && pText[n]; ++n) field[n] = pText[n];
    field[n] = 0;
}

// The whole kinds have whole bounds and default; a boolean runs from 0 to 1; an
// enumerated parameter has at most kMaxLabels values, since each gets a label.
const float kMaxLabels = 256.0f;
bool WholeKindInBounds(const PlugInParameterInfo& info)
{
    if (info.lKind == PPK_CONTINUOUS) return true;
    // A value is whole when floor leaves it alone: 3.0 passes, 2.5 becomes 2.0 and is refused.
    if (info.fMinimum != std::floor(info.fMinimum) || info.fMaximum != std::floor(info.fMaximum) ||
        info.fDefault != std::floor(info.fDefault))
        return false;
    if (info.lKind == PPK_BOOLEAN) return info.fMinimum == 0.0f && info.fMaximum == 1.0f;
    // The difference is one less than the number of values: 0 to 255 is 256 labels and passes, 0
    // to 256 is 257 and does not.
    if (info.lKind == PPK_ENUMERATED) return info.fMaximum - info.fMinimum < kMaxLabels;
    // The comparison is strict because float cannot hold 2147483647: it rounds up to 2147483648,
    // one past the largest LONG. The same test also refuses -2147483648.
    return std::fabs(info.fMinimum) < 2147483648.0f && std::fabs(info.fMaximum) < 2147483648.0f;
}

size_t TextLength(const WCHAR* pText)
{
    size_t n = 0;
    if (pText)
        while (pText[n]) ++n;
    return n;
}
}  // namespace

CMediaParams::CMediaParams(IUnknown* pOwner)
    : m_pOwner(pOwner), m_pParameters(nullptr), m_cParameters(0), m_Decl(nullptr), m_llNextFrame(0)
{
}

CMediaParams::~CMediaParams()
{
    if (m_pParameters) m_pParameters->Release();
    delete[] m_Decl;
}

// Works on local variables and sets m_pParameters and m_cParameters only once everything has
// succeeded. After any other outcome the count is still 0, so the index checks of the COM methods
// turn every index away before m_Decl is touched. The reference from QueryInterface is either kept
// in m_pParameters or released before returning.
HRESULT CMediaParams::Attach(IUnknown* pProcessor)
{
    IPlugInParameters* pParameters = nullptr;
    if (FAILED(pProcessor->QueryInterface(IID_IPlugInParameters,
                                          reinterpret_cast<void**>(&pParameters))) ||
        !pParameters)
        return S_FALSE;
    const LONG cParameters = PlugInResult(0L, [&] { return pParameters->GetParameterCount(); });
    // The upper limit also protects PlanRun, whose array of changes on the stack has
    // kMaxParameters entries.
    bool bSound = cParameters > 0 && cParameters <= CParameterEnvelopes::kMaxParameters;
    if (bSound)
    {
        m_Decl = new (std::nothrow) CParamDecl[cParameters];
        if (!m_Decl)
        {
            pParameters->Release();
            return E_OUTOFMEMORY;
        }
    }
    for (LONG i = 0; bSound && i < cParameters; ++i)
    {
        PlugInParameterInfo& info = m_Decl[i].m_Info;
        // new[] may leave the entry unset, so it gets a defined value before the plug-in fills it;
        // fields the plug-in does not write are then not read as garbage.
        info = PlugInParameterInfo();
        // Only S_OK counts, so S_FALSE refuses the declaration too. The default needs no isfinite
        // of its own: a NaN fails both comparisons, and an infinity lies outside bounds already
        // known to be finite. One bad parameter ends the loop and rejects the whole set.
        bSound =
            PlugInAnswer(E_FAIL, [&] { return pParameters->GetParameterInfo(i, &info); }) == S_OK &&
            info.pName && info.lKind >= PPK_CONTINUOUS && info.lKind <= PPK_ENUMERATED &&
            std::isfinite(info.fMinimum) && std::isfinite(info.fMaximum) &&
            info.fMinimum <= info.fMaximum && info.fDefault >= info.fMinimum &&
            info.fDefault <= info.fMaximum && WholeKindInBounds(info);
        m_Decl[i].m_eType = TypeOfKind(info.lKind);
    }
    if (bSound)
    {
        // On failure m_Decl stays allocated and is freed by the destructor; the count is still 0,
        // so nothing reads it meanwhile.
        const HRESULT hr = m_Envelopes.Init(cParameters);
        if (FAILED(hr))
        {
            pParameters->Release();
            return hr;
        }
        // Each envelope track is given the declared default and whether its parameter is one of
        // the whole kinds, so this has to follow the loop that read the declarations.
        for (LONG i = 0; i < cParameters; ++i)
            m_Envelopes.Describe(i, m_Decl[i].m_Info.fDefault,
                                 m_Decl[i].m_Info.lKind != PPK_CONTINUOUS);
    }
    if (!bSound)
    {
        delete[] m_Decl;
        m_Decl = nullptr;
        pParameters->Release();
        return S_FALSE;
    }
    m_pParameters = pParameters;
    m_cParameters = cParameters;
    return S_OK;
}

// All three IUnknown methods go to the owner, so a client holding either media-parameter interface
// sees the filter's identity and its references keep the filter alive, not this member.
HRESULT STDMETHODCALLTYPE CMediaParams::QueryInterface(REFIID riid, void** ppv)
{
    return m_pOwner->QueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE CMediaParams::AddRef()
{
    return m_pOwner->AddRef();
}

ULONG STDMETHODCALLTYPE CMediaParams::Release()
{
    return m_pOwner->Release();
}

HRESULT STDMETHODCALLTYPE CMediaParams::GetParamCount(DWORD* pdwParams)
{
    if (!pdwParams) return E_POINTER;
    *pdwParams = static_cast<DWORD>(m_cParameters);
    return S_OK;
}

// The answer is assembled in a local structure and copied out last, so a refused call leaves the
// caller's structure untouched.
HRESULT STDMETHODCALLTYPE CMediaParams::GetParamInfo(DWORD dwParamIndex, MP_PARAMINFO* pInfo)
{
    if (!pInfo) return E_POINTER;
    if (dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    const CParamDecl& decl = m_Decl[dwParamIndex];
    MP_PARAMINFO info = {};
    info.mpType = decl.m_eType;
    // Integers may ramp because fractions on the way are rounded; booleans and enumerated values
    // can only jump. CheckSegment applies the same split, and the two must agree, or a curve
    // advertised here would be refused there.
    info.mopCaps = decl.m_Info.lKind == PPK_CONTINUOUS || decl.m_Info.lKind == PPK_INTEGER
                       ? kCapsAllCurves
                       : kCapsCurveJump;
    info.mpdMinValue = decl.m_Info.fMinimum;
    info.mpdMaxValue = decl.m_Info.fMaximum;
    // The declaration has no separate neutral value, so the default stands in for it.
    info.mpdNeutralValue = decl.m_Info.fDefault;
    CopyField(info.szUnitText, decl.m_Info.pUnit);
    CopyField(info.szLabel, decl.m_Info.pName);
    *pInfo = info;
    return S_OK;
}

// "Name\0Unit\0Label1\0...LabelN\0\0": the labels for enumerated parameters only, one
// per value from the minimum to the maximum, an empty one where the plug-in gives none.
HRESULT STDMETHODCALLTYPE CMediaParams::GetParamText(DWORD dwParamIndex, WCHAR** ppwchText)
{
    if (!ppwchText) return E_POINTER;
    *ppwchText = nullptr;
    if (dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    const LONG nIndex = static_cast<LONG>(dwParamIndex);
    const PlugInParameterInfo& info = m_Decl[nIndex].m_Info;
    const bool bLabels = info.lKind == PPK_ENUMERATED;
    const LONG lFirst = static_cast<LONG>(info.fMinimum);
    const LONG lLast = static_cast<LONG>(info.fMaximum);
    auto label = [&](LONG lValue)
    {
        return PlugInResult<const WCHAR*>(
            nullptr, [&] { return m_pParameters->GetParameterLabel(nIndex, lValue); });
    };

    // Counts the name and the unit with their terminators, plus the closing zero. For the name
    // "Mode", no unit and the labels "Off" and "On", that is 4 + 1 + 0 + 1 + 1 = 7, and the labels
    // add 4 and 3, giving 14 characters.
    size_t cch = TextLength(info.pName) + 1 + TextLength(info.pUnit) + 1 + 1;
    if (bLabels)
        for (LONG v = lFirst; v <= lLast; ++v) cch += TextLength(label(v)) + 1;
    // The caller owns the block and frees it with CoTaskMemFree, hence the COM allocator.
    WCHAR* pText = static_cast<WCHAR*>(CoTaskMemAlloc(cch * sizeof(WCHAR)));
    if (!pText) return E_OUTOFMEMORY;
    WCHAR* pAt = pText;
    auto append = [&](const WCHAR* pPart)
    {
        const size_t n = TextLength(pPart);
        // A missing unit or label arrives as null with length 0; skipping the copy keeps null out
        // of memcpy, and the terminator written below still makes an empty entry.
        if (n) std::memcpy(pAt, pPart, n * sizeof(WCHAR));
        pAt += n;
        *pAt++ = 0;
    };
    append(info.pName);
    append(info.pUnit);
    // A label that changed length between the two walks is cut to the room counted.
    if (bLabels)
        for (LONG v = lFirst; v <= lLast; ++v)
        {
            const WCHAR* pLabel = label(v);
            // The - 1 holds back the last character for the closing zero. The plug-in is asked for
            // its labels a second time here, so the lengths are checked again; a label that no
            // longer fits is left out together with those after it.
            const size_t cchLeft = static_cast<size_t>(pText + cch - 1 - pAt);
            const size_t n = TextLength(pLabel);
            if (n + 1 > cchLeft) break;
            append(pLabel);
        }
    *pAt = 0;
    *ppwchText = pText;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaParams::GetNumTimeFormats(DWORD* pdwNumTimeFormats)
{
    if (!pdwNumTimeFormats) return E_POINTER;
    *pdwNumTimeFormats = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaParams::GetSupportedTimeFormat(DWORD dwFormatIndex,
                                                               GUID* pguidTimeFormat)
{
    if (!pguidTimeFormat) return E_POINTER;
    if (dwFormatIndex != 0) return E_INVALIDARG;
    *pguidTimeFormat = GUID_DspTimeReference;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaParams::GetCurrentTimeFormat(GUID* pguidTimeFormat,
                                                             MP_TIMEDATA* pTimeData)
{
    if (!pguidTimeFormat || !pTimeData) return E_POINTER;
    *pguidTimeFormat = GUID_DspTimeReference;
    *pTimeData = 0;
    return S_OK;
}

// The finite test is needed beside the range test: a NaN compares false with both bounds and would
// otherwise pass.
HRESULT CMediaParams::CheckValue(LONG nIndex, float fValue) const
{
    const PlugInParameterInfo& info = m_Decl[nIndex].m_Info;
    if (!std::isfinite(fValue) || fValue < info.fMinimum || fValue > info.fMaximum)
        return E_INVALIDARG;
    if (info.lKind != PPK_CONTINUOUS && fValue != std::floor(fValue)) return E_INVALIDARG;
    return S_OK;
}

HRESULT CMediaParams::CheckSegment(LONG nIndex, const MP_ENVELOPE_SEGMENT& segment) const
{
    // Equal times are accepted, so a segment may have no length.
    if (segment.rtEnd < segment.rtStart) return E_INVALIDARG;
    const LONG lKind = m_Decl[nIndex].m_Info.lKind;
    const MP_CAPS caps =
        lKind == PPK_CONTINUOUS || lKind == PPK_INTEGER ? kCapsAllCurves : kCapsCurveJump;
    const DWORD dwCurve = static_cast<DWORD>(segment.iCurve);
    // Exactly one offered curve must be set. The first test refuses 0 and curves not offered; the
    // second finds a second bit: 4 & 3 is 0 and passes, 6 & 5 is 4 and is refused.
    if ((dwCurve & caps) == 0 || (dwCurve & (dwCurve - 1)) != 0) return E_INVALIDARG;
    if (segment.flags & ~(kEnvelopeBeginCurrent | kEnvelopeBeginNeutral)) return E_INVALIDARG;
    const bool bStartGiven = !(segment.flags & (kEnvelopeBeginCurrent | kEnvelopeBeginNeutral));
    // valStart is checked only when neither flag replaces it; with a flag set it may hold
    // anything.
    if (bStartGiven && FAILED(CheckValue(nIndex, segment.valStart))) return E_INVALIDARG;
    // Ramps between whole values pass through fractions, which Plan rounds.
    const PlugInParameterInfo& info = m_Decl[nIndex].m_Info;
    if (!std::isfinite(segment.valEnd) || segment.valEnd < info.fMinimum ||
        segment.valEnd > info.fMaximum)
        return E_INVALIDARG;
    return S_OK;
}

// Checks every segment against every addressed parameter before adding any, so an invalid segment
// changes nothing. For kAllParams the segments must therefore suit all parameters at once. If Add
// itself fails part of the way, the parameters before it keep their new segments. Without
// parameters, kAllParams gives an empty range (0 to -1) and S_OK.
HRESULT STDMETHODCALLTYPE CMediaParams::AddEnvelope(DWORD dwParamIndex, DWORD cSegments,
                                                    MP_ENVELOPE_SEGMENT* pEnvelope)
{
    const bool bAll = dwParamIndex == kAllParams;
    if (!bAll && dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    if (!pEnvelope && cSegments > 0) return E_POINTER;
    const LONG nFirst = bAll ? 0 : static_cast<LONG>(dwParamIndex);
    const LONG nLast = bAll ? m_cParameters - 1 : nFirst;
    for (LONG p = nFirst; p <= nLast; ++p)
        for (DWORD n = 0; n < cSegments; ++n)
            if (FAILED(CheckSegment(p, pEnvelope[n]))) return E_INVALIDARG;
    for (LONG p = nFirst; p <= nLast; ++p)
    {
        const HRESULT hr = m_Envelopes.Add(p, cSegments, pEnvelope);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CMediaParams::FlushEnvelope(DWORD dwParamIndex,
                                                      REFERENCE_TIME refTimeStart,
                                                      REFERENCE_TIME refTimeEnd)
{
    const bool bAll = dwParamIndex == kAllParams;
    if (!bAll && dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    // The envelopes are initialised only by Attach for a processor with parameters, so without any
    // they are not touched.
    if (m_cParameters == 0) return S_OK;
    m_Envelopes.Flush(bAll ? -1 : static_cast<LONG>(dwParamIndex), refTimeStart, refTimeEnd);
    return S_OK;
}

// Asks the processor instead of keeping a copy, so the answer includes values that PlanRun has set
// from an envelope. On failure the caller's value is left as it was.
HRESULT STDMETHODCALLTYPE CMediaParams::GetParam(DWORD dwParamIndex, MP_DATA* pValue)
{
    if (!pValue) return E_POINTER;
    if (dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    const LONG nIndex = static_cast<LONG>(dwParamIndex);
    float fValue = 0.0f;
    if (FAILED(PlugInCall(&fValue, [&] { return m_pParameters->GetParameter(nIndex); })))
        return RPC_E_SERVERFAULT;
    *pValue = fValue;
    return S_OK;
}

// Validates first and sets afterwards: with kAllParams, 0.5 is refused for all if one parameter is
// a boolean, and none is changed. Once setting has begun, a refusal by the processor does not stop
// the loop; the others are still set and the first failure is returned.
HRESULT STDMETHODCALLTYPE CMediaParams::SetParam(DWORD dwParamIndex, MP_DATA value)
{
    const bool bAll = dwParamIndex == kAllParams;
    if (!bAll && dwParamIndex >= static_cast<DWORD>(m_cParameters)) return E_INVALIDARG;
    const LONG nFirst = bAll ? 0 : static_cast<LONG>(dwParamIndex);
    const LONG nLast = bAll ? m_cParameters - 1 : nFirst;
    for (LONG p = nFirst; p <= nLast; ++p)
        if (FAILED(CheckValue(p, value))) return E_INVALIDARG;
    HRESULT hrResult = S_OK;
    for (LONG p = nFirst; p <= nLast; ++p)
    {
        const HRESULT hr =
            PlugInAnswer(E_FAIL, [&] { return m_pParameters->SetParameter(p, value); });
        // Only a value the processor accepted is noted, so the envelopes do not take a refused one
        // for the current value.
        if (SUCCEEDED(hr))
            m_Envelopes.NoteValue(p, value);
        else if (SUCCEEDED(hrResult))
            hrResult = hr;
    }
    return hrResult;
}

// The time data is ignored: with a single format there is nothing to switch, and the call only
// confirms it.
HRESULT STDMETHODCALLTYPE CMediaParams::SetTimeFormat(GUID guidTimeFormat, MP_TIMEDATA)
{
    return guidTimeFormat == GUID_DspTimeReference ? S_OK : E_INVALIDARG;
}

void CMediaParams::FlushStream()
{
    if (m_cParameters) m_Envelopes.FlushAll();
    // The next buffer without a start time counts from frame 0 again; one with a start time sets
    // its own position.
    m_llNextFrame = 0;
}

// Values are handed over before the run length is returned, so Process calls the processor with
// them already in force. If 480 frames are asked for and Plan answers 100, Process handles those
// 100 and comes back for 380 from offset 100. It advances by this result alone, so a run of 0
// would keep its loop from ending.
LONG CMediaParams::PlanRun(LONGLONG llFrame, LONG cFrames, LONG nSamplesPerSec)
{
    CParameterEnvelopes::Change changes[CParameterEnvelopes::kMaxParameters];
    LONG cChanges = 0;
    const LONG cRun = m_Envelopes.Plan(llFrame, cFrames, nSamplesPerSec, changes, &cChanges);
    for (LONG i = 0; i < cChanges; ++i)
    {
        const CParameterEnvelopes::Change& change = changes[i];
        // The answer is dropped on purpose: a value refused in mid-stream leaves the processor at
        // its old setting, and the audio goes on.
        PlugInAnswer(E_FAIL,
                     [&] { return m_pParameters->SetParameter(change.m_nIndex, change.m_fValue); });
    }
    return cRun;
}
