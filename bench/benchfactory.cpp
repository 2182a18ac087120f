// Factory of the benchmark processors.
#include "benchfactory.h"

#include <new>

#include "gainarithmetic.h"
#include "gainprocessor.h"
#include "nullprocessor.h"
#include "stateprocessor.h"

namespace
{

// {6E1D3C52-8B0A-4F6B-9C41-2A7D5E93B0C1}
const CLSID g_clsidBenchGain = {
    0x6E1D3C52, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};
// {6E1D3C53-8B0A-4F6B-9C41-2A7D5E93B0C1}
const CLSID g_clsidBenchNull = {
    0x6E1D3C53, 0x8B0A, 0x4F6B, {0x9C, 0x41, 0x2A, 0x7D, 0x5E, 0x93, 0xB0, 0xC1}};

}  // namespace

// Chooses by the kind fixed at construction which processor CreateInstance makes and which
// identity is reported. The filter obtains its processor through CreateInstance, and the benchmark
// can then reach the same object through LastProcessor.
CBenchFactory::CBenchFactory(EKind eKind) : m_eKind(eKind), m_pLast(nullptr) {}

const CLSID* STDMETHODCALLTYPE CBenchFactory::GetClsid()
{
    // KIND_STATE reports the null kind's CLSID, and likewise its name below.
    return m_eKind == KIND_GAIN ? &g_clsidBenchGain : &g_clsidBenchNull;
}

const WCHAR* STDMETHODCALLTYPE CBenchFactory::GetName()
{
    return m_eKind == KIND_GAIN ? L"Bench Gain" : L"Bench Null";
}

IUnknown* STDMETHODCALLTYPE CBenchFactory::CreateInstance()
{
    CBenchProcessor* pProcessor = nullptr;
    if (m_eKind == KIND_GAIN)
        pProcessor = new (std::nothrow) CGainProcessor(g_lBenchGainLeft, g_lBenchGainRight);
    else if (m_eKind == KIND_STATE)
        pProcessor = new (std::nothrow) CStateProcessor();
    else
        pProcessor = new (std::nothrow) CNullProcessor();
    // Stored without a reference and overwritten by each call; a failed allocation leaves it null.
    m_pLast = pProcessor;
    return pProcessor;
}
