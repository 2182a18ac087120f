// Test source filter: creation, format and the signal it renders.
#include "PushSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "PushSourcePin.h"

// {38A6113A-5E54-4631-8660-F1B09FB40A96}
const CLSID CLSID_DspPushSource = {
    0x38a6113a, 0x5e54, 0x4631, {0x86, 0x60, 0xf1, 0xb0, 0x9f, 0xb4, 0x0a, 0x96}};

namespace
{

const double kPi = 3.14159265358979323846;

// Rejects what would later divide by zero or make empty buffers. A total of 0 frames passes: such
// a stream goes straight to its end.
bool IsValid(const CPushSource::Config& config)
{
    if (config.m_nChannels == 0 || config.m_nSamplesPerSec == 0) return false;
    if (config.m_cFramesPerBuffer <= 0 || config.m_cBuffers <= 0) return false;
    if (config.m_llTotalFrames < 0) return false;
    return config.m_eFormat == CPushSource::FormatPcm16 ||
           config.m_eFormat == CPushSource::FormatFloat32;
}

// The ramp's value for interleaved sample n.
SHORT RampValue(LONGLONG n)
{
    // The low 16 bits reinterpreted as signed: 32767 stays, 32768 becomes -32768, 65535 becomes -1
    // and 65536 starts again at 0.
    return static_cast<SHORT>(static_cast<USHORT>(n & 0xFFFF));
}

}  // namespace

// Construction reports failure through hr, as constructors return nothing. Until
// NonDelegatingAddRef below nobody holds a reference, so a half-built source is deleted directly
// instead of released.
HRESULT CPushSource::Create(const Config& config, LPUNKNOWN pUnkOuter, CPushSource** ppSource)
{
    if (!ppSource) return E_POINTER;
    *ppSource = nullptr;
    if (!IsValid(config)) return E_INVALIDARG;

    HRESULT hr = S_OK;
    CPushSource* pSource = new (std::nothrow) CPushSource(config, pUnkOuter, &hr);
    if (!pSource) return E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        delete pSource;
        return hr;
    }
    pSource->NonDelegatingAddRef();
    *ppSource = pSource;
    return S_OK;
}

CPushSource::CPushSource(const Config& config, LPUNKNOWN pUnkOuter, HRESULT* phr)
    : CBaseFilter(L"Push source", pUnkOuter, &m_csFilter, CLSID_DspPushSource, phr),
      m_Config(config),
      m_pPin(nullptr)
{
    if (FAILED(*phr)) return;
    // The pin's constructor reads the configuration through GetConfig, so m_Config has to be
    // initialised by now.
    m_pPin = new (std::nothrow) CPushSourcePin(this, &m_csFilter, phr);
    if (!m_pPin) *phr = E_OUTOFMEMORY;
}

CPushSource::~CPushSource()
{
    // The pin's destructor ends a streaming thread that still runs, so this can block until that
    // thread is done.
    delete m_pPin;
}

int CPushSource::GetPinCount()
{
    return 1;
}

CBasePin* CPushSource::GetPin(int n)
{
    // The pointer is borrowed: no reference is added for the caller.
    return n == 0 ? m_pPin : nullptr;
}

WAVEFORMATEX CPushSource::Format(const Config& config)
{
    WAVEFORMATEX wfx = {};
    const bool bFloat = config.m_eFormat == FormatFloat32;
    wfx.wFormatTag = bFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    wfx.nChannels = config.m_nChannels;
    wfx.nSamplesPerSec = config.m_nSamplesPerSec;
    wfx.wBitsPerSample = bFloat ? 32 : 16;
    // Stereo float gives 2 * (32 / 8) = 8 bytes a frame, and at 44100 Hz 352800 bytes a second.
    wfx.nBlockAlign = static_cast<WORD>(wfx.nChannels * (wfx.wBitsPerSample / 8));
    wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
    wfx.cbSize = 0;
    return wfx;
}

REFERENCE_TIME CPushSource::FrameToTime(const Config& config, LONGLONG llFrame)
{
    // Multiplying first keeps the precision: at 44100 Hz frame 441 is 100000 and frame 1 is 226.
    // Times come from the absolute frame, so the truncation does not add up over a stream. The
    // product has to fit in 64 bits, which holds up to about 9.2e11 frames.
    return llFrame * 10000000 / static_cast<LONGLONG>(config.m_nSamplesPerSec);
}

namespace
{
// Full-scale noise in [-1, 1), a hash of the seed and the interleaved sample index.
double NoiseValue(unsigned uSeed, LONGLONG n)
{
    // Unsigned arithmetic, so overflow wraps in a defined way. There is no state from one sample
    // to the next, which lets rendering begin at any frame and still give the same noise.
    unsigned long long x = static_cast<unsigned long long>(n) * 0x9E3779B97F4A7C15ull + uSeed;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    // Maps the low 16 bits to the range: 0 gives -1.0, 32768 gives 0.0 and 65535 gives 32767 /
    // 32768.
    return static_cast<double>(static_cast<LONG>(x & 0xFFFF) - 32768) / 32768.0;
}
}  // namespace

// The output depends only on the configuration and the absolute frame number, so one stream has
// the same bytes however it is cut into buffers. A checker can therefore render any stretch itself
// and compare. pDst must have room for all frames asked for.
void CPushSource::Render(const Config& config, LONGLONG llFirstFrame, LONG cFrames, BYTE* pDst)
{
    const LONG nChannels = config.m_nChannels;
    for (LONG f = 0; f < cFrames; ++f)
    {
        const LONGLONG llFrame = llFirstFrame + f;
        bool bComputed = true;  // dValue holds the sample, not the ramp
        double dValue = 0.0;
        switch (config.m_eSignal)
        {
            case SignalSine:
            {
                const double dPhase = 2.0 * kPi * config.m_dFrequency *
                                      static_cast<double>(llFrame) /
                                      static_cast<double>(config.m_nSamplesPerSec);
                dValue = config.m_dAmplitude * std::sin(dPhase);
                break;
            }
            case SignalImpulse:
                // The spacing is tested first, so 0 or a negative value yields silence instead of
                // a modulo by zero.
                dValue = config.m_cImpulseSpacing > 0 && llFrame % config.m_cImpulseSpacing == 0
                             ? 1.0
                             : 0.0;
                break;
            case SignalSilence:
            // Noise differs from channel to channel, so its value is computed in the channel loop
            // below.
            case SignalNoise:
                break;
            // The ramp, and any value not listed above, takes the integer path through RampValue.
            default:
                bComputed = false;
                break;
        }
        for (LONG c = 0; c < nChannels; ++c)
        {
            // For stereo, channel 1 of frame 3 is sample 3 * 2 + 1 = 7.
            const LONGLONG n = llFrame * nChannels + c;
            double dSample = dValue;
            if (config.m_eSignal == SignalNoise) dSample = NoiseValue(config.m_uNoiseSeed, n);
            if (config.m_eFormat == FormatPcm16)
            {
                SHORT s = RampValue(n);
                if (bComputed)
                {
                    // Clamping comes before scaling, so an amplitude above 1 saturates instead of
                    // wrapping around. The scale is 32767: 1.0 gives 32767 and -1.0 gives -32767,
                    // so only the ramp reaches -32768.
                    s = static_cast<SHORT>(
                        std::lround(std::max(-1.0, std::min(1.0, dSample)) * 32767.0));
                }
                std::memcpy(pDst, &s, sizeof(s));
                pDst += sizeof(s);
            }
            else
            {
                float v = static_cast<float>(RampValue(n)) / 32768.0f;
                // Float samples are not clamped, so a sine with an amplitude above 1 keeps its
                // peaks here but loses them in 16-bit output.
                if (bComputed) v = static_cast<float>(dSample);
                // memcpy lets pDst have any alignment.
                std::memcpy(pDst, &v, sizeof(v));
                pDst += sizeof(v);
            }
        }
    }
}
