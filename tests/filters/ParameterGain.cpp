// CParameterGain: the declaration, the values and the scaling of both kinds.
#include "ParameterGain.h"

#include <cmath>
#include <cstring>

namespace
{
// Rows are looked up by ParameterGainIndex, so their order must follow that enum. The constructor
// takes the starting values from the fDefault column.
const PlugInParameterInfo g_Declared[kParameterGainCount] = {
    {L"Gain", L"dB", -60.0f, 12.0f, 0.0f, PPK_CONTINUOUS, 0},
    {L"Steps", nullptr, 0.0f, 8.0f, 2.0f, PPK_INTEGER, 0},
    {L"Bypass", nullptr, 0.0f, 1.0f, 0.0f, PPK_BOOLEAN, 0},
    {L"Mode", nullptr, 0.0f, 2.0f, 1.0f, PPK_ENUMERATED, 0},
    {L"Cutoff", L"Hz", 20.0f, 20000.0f, 1000.0f, PPK_CONTINUOUS, PPF_LOGARITHMIC},
};
// The value of Mode is the index here; the number of labels must agree with the range 0 to 2 in
// g_Declared and with the check in GetParameterLabel.
const WCHAR* const g_ModeLabels[] = {L"Soft", L"Medium", L"Hard"};

// Needs a non-null format. The tag must be plain WAVE_FORMAT_PCM, so 16-bit audio described as
// extensible is refused. Requiring a channel matters because ProcessSample divides by the channel
// count.
bool IsPcm16(const WAVEFORMATEX* pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_PCM && pwfx->wBitsPerSample == 16 && pwfx->nChannels > 0;
}
}  // namespace

// The reference count starts at 0, so whoever creates the object must call AddRef before handing
// it out, as TParameterGainFactory does. Two channels are assumed until SetInputFormat is called.
CParameterGain::CParameterGain() : m_nChannels(2), m_cRef(0)
{
    for (LONG i = 0; i < kParameterGainCount; ++i) m_afValues[i] = g_Declared[i].fDefault;
    InitializeCriticalSection(&m_csRecords);
}

CParameterGain::~CParameterGain()
{
    DeleteCriticalSection(&m_csRecords);
}

// Hands out a reference into the static table without checking the index, which must be below
// kParameterGainCount and not negative.
const PlugInParameterInfo& CParameterGain::Declared(LONG nIndex)
{
    return g_Declared[nIndex];
}

LONG STDMETHODCALLTYPE CParameterGain::GetParameterCount()
{
    return kParameterGainCount;
}

BOOL STDMETHODCALLTYPE CParameterGain::GetParameterInfo(LONG nIndex, PlugInParameterInfo* pInfo)
{
    if (nIndex < 0 || nIndex >= kParameterGainCount || !pInfo) return FALSE;
    *pInfo = g_Declared[nIndex];
    return TRUE;
}

// Only Mode has labels; every other index or an unknown value gives null. The returned text is
// static, so the caller must not free it.
const WCHAR* STDMETHODCALLTYPE CParameterGain::GetParameterLabel(LONG nIndex, LONG lValue)
{
    if (nIndex != ParamMode || lValue < 0 || lValue > 2) return nullptr;
    return g_ModeLabels[lValue];
}

// An index out of range reads as 0.0, which cannot be told from a parameter that really is 0.
float STDMETHODCALLTYPE CParameterGain::GetParameter(LONG nIndex)
{
    if (nIndex < 0 || nIndex >= kParameterGainCount) return 0.0f;
    return m_afValues[nIndex];
}

BOOL STDMETHODCALLTYPE CParameterGain::SetParameter(LONG nIndex, float fValue)
{
    if (nIndex < 0 || nIndex >= kParameterGainCount) return FALSE;
    m_afValues[nIndex] = fValue;
    // Only the gain keeps a history. The atomic store above needs no lock, but push_back may move
    // the vector's memory while GainsSet copies it on another thread.
    if (nIndex == ParamGain)
    {
        EnterCriticalSection(&m_csRecords);
        m_GainsSet.push_back(fValue);
        LeaveCriticalSection(&m_csRecords);
    }
    return TRUE;
}

// Returns a copy made under the lock, so a test can walk through it while processing goes on
// adding runs.
std::vector<CParameterGain::Run> CParameterGain::Runs()
{
    EnterCriticalSection(&m_csRecords);
    std::vector<Run> runs = m_Runs;
    LeaveCriticalSection(&m_csRecords);
    return runs;
}

std::vector<float> CParameterGain::GainsSet()
{
    EnterCriticalSection(&m_csRecords);
    std::vector<float> gains = m_GainsSet;
    LeaveCriticalSection(&m_csRecords);
    return gains;
}

// The gain and bypass are read once per call: a SetParameter during the loop takes effect with the
// next buffer, and the recorded gain is the one read here.
void CParameterGain::Scale(const BYTE* pIn, BYTE* pOut, LONG cFrames)
{
    const float fGainDb = m_afValues[ParamGain];
    const bool bBypass = m_afValues[ParamBypass] != 0.0f;
    // Decibels of amplitude become a factor: 0 dB gives 1.0, -6 dB about 0.501 and 12 dB about
    // 3.98.
    const double dGain = bBypass ? 1.0 : std::pow(10.0, fGainDb / 20.0);
    const LONG cSamples = cFrames * m_nChannels;
    for (LONG i = 0; i < cSamples; ++i)
    {
        // Copying the bytes avoids any demand on the buffer's alignment. Each sample is read
        // before its own place is written, which is what allows pIn and pOut to be the same
        // buffer.
        short s;
        std::memcpy(&s, pIn + 2 * i, 2);
        // Rounds to the nearest integer for both signs: -3 at -6 dB is about -1.504, plus 0.5 is
        // -1.004, and floor gives -2.
        double d = std::floor(s * dGain + 0.5);
        // The limit has to come before the cast, since converting a double outside the range of
        // short is undefined. A sample of 20000 at 12 dB would be about 79600 and becomes 32767.
        d = d > 32767.0 ? 32767.0 : (d < -32768.0 ? -32768.0 : d);
        s = static_cast<short>(d);
        std::memcpy(pOut + 2 * i, &s, 2);
    }
    EnterCriticalSection(&m_csRecords);
    // The gain parameter is recorded even when bypass made the factor 1.0.
    m_Runs.push_back({cFrames, fGainDb});
    LeaveCriticalSection(&m_csRecords);
}

// Each derived class inherits IUnknown along two paths, so it passes in its processor interface as
// the one pointer for IUnknown. COM identity needs that answer to be the same every time,
// whichever interface was asked.
HRESULT CParameterGain::QueryCommon(REFIID riid, IUnknown* pProcessor, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPlugInProcessor)
        *ppv = pProcessor;
    else if (riid == IID_IPlugInParameters)
        *ppv = static_cast<IPlugInParameters*>(this);
    else
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The caller receives a reference of its own and must release it; the failing paths above add
    // none.
    AddRefCommon();
    return S_OK;
}

// The new count is kept in a local because m_cRef no longer exists after the delete. The virtual
// destructor lets this base class delete the derived object.
ULONG CParameterGain::ReleaseCommon()
{
    const LONG cRef = InterlockedDecrement(&m_cRef);
    if (cRef == 0) delete this;
    return static_cast<ULONG>(cRef);
}

HRESULT STDMETHODCALLTYPE CParameterGainInPlace::QueryInterface(REFIID riid, void** ppv)
{
    return QueryCommon(riid, static_cast<IInPlaceProcessor*>(this), ppv);
}

// Succeeds with an empty list instead of failing; for such a processor the filter names the
// library's generic parameter page.
HRESULT STDMETHODCALLTYPE CParameterGainInPlace::GetPages(CAUUID* pPages)
{
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

BOOL STDMETHODCALLTYPE CParameterGainInPlace::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return IsPcm16(pwfx);
}

// Expects a format that CheckInputFormat accepted. Only the channel count is kept, as Scale works
// on 16-bit samples and does not depend on the rate.
BOOL STDMETHODCALLTYPE CParameterGainInPlace::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterGainInPlace::ProcessInPlace(BYTE* pBuffer, LONG cFrames)
{
    Scale(pBuffer, pBuffer, cFrames);
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CParameterGainBufToBuf::QueryInterface(REFIID riid, void** ppv)
{
    return QueryCommon(riid, static_cast<IBufToBufProcessor*>(this), ppv);
}

HRESULT STDMETHODCALLTYPE CParameterGainBufToBuf::GetPages(CAUUID* pPages)
{
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return IsPcm16(pwfx);
}

BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    return IsPcm16(pwfxOut);
}

// Scaling neither mixes nor resamples, so channels and rate must agree: stereo to mono is refused
// even when both formats are 16-bit PCM.
BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                               const WAVEFORMATEX* pwfxOut)
{
    return IsPcm16(pwfxIn) && IsPcm16(pwfxOut) && pwfxIn->nChannels == pwfxOut->nChannels &&
           pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec;
}

BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::GetOutputBufferFrames(LONG cInputFrames,
                                                                     LONG* pcOutputFrames)
{
    *pcOutputFrames = cInputFrames;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterGainBufToBuf::ProcessBuffers(const BYTE* pInput, LONG cInputFrames,
                                                              BYTE* pOutput, LONG cOutputCapacity,
                                                              LONG* pcFramesWritten)
{
    // Refused before anything is written, so the output, the written count and the recorded runs
    // stay as they were.
    if (cInputFrames > cOutputCapacity) return FALSE;
    Scale(pInput, pOutput, cInputFrames);
    *pcFramesWritten = cInputFrames;
    return TRUE;
}

HRESULT STDMETHODCALLTYPE CParameterGainAsync::QueryInterface(REFIID riid, void** ppv)
{
    return QueryCommon(riid, static_cast<IAsyncProcessor*>(this), ppv);
}

HRESULT STDMETHODCALLTYPE CParameterGainAsync::GetPages(CAUUID* pPages)
{
    pPages->cElems = 0;
    pPages->pElems = nullptr;
    return S_OK;
}

BOOL STDMETHODCALLTYPE CParameterGainAsync::CheckInputFormat(const WAVEFORMATEX* pwfx)
{
    return IsPcm16(pwfx);
}

BOOL STDMETHODCALLTYPE CParameterGainAsync::SetInputFormat(const WAVEFORMATEX* pwfx)
{
    m_nChannels = pwfx->nChannels;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterGainAsync::CheckOutputFormat(const WAVEFORMATEX* pwfxOut)
{
    return IsPcm16(pwfxOut);
}

BOOL STDMETHODCALLTYPE CParameterGainAsync::CheckFormatPair(const WAVEFORMATEX* pwfxIn,
                                                            const WAVEFORMATEX* pwfxOut)
{
    return IsPcm16(pwfxIn) && IsPcm16(pwfxOut) && pwfxIn->nChannels == pwfxOut->nChannels &&
           pwfxIn->nSamplesPerSec == pwfxOut->nSamplesPerSec;
}

// One frame comes out for each that goes in, so the output needs exactly the input's frame count.
BOOL STDMETHODCALLTYPE CParameterGainAsync::GetOutputBufferFrames(LONG cInputFrames,
                                                                  LONG* pcOutputFrames)
{
    *pcOutputFrames = cInputFrames;
    return TRUE;
}

BOOL STDMETHODCALLTYPE CParameterGainAsync::ProcessSample(IMediaSample* pSample)
{
    BYTE* pBuffer = nullptr;
    pSample->GetPointer(&pBuffer);
    // The length is in bytes and a frame takes 2 bytes per channel: 4096 bytes of stereo are 1024
    // frames. The division drops an incomplete frame at the end, and the sample's own memory is
    // scaled in place.
    Scale(pBuffer, pBuffer, pSample->GetActualDataLength() / (2 * m_nChannels));
    return TRUE;
}
