// The platform objects every other suite relies on answer CoCreateInstance here.
#include <gtest/gtest.h>

#include <windows.h>
#include <dshow.h>

#include "ComScope.h"
#include "platformguids.h"

namespace
{

// Each table row names a class and an interface, and the parameterized test creates that class
// in-process and releases it again. The rows are expanded into separate tests, so one class that
// is not available fails under its own label and leaves the others to run.
struct PlatformClass
{
    const char* label;
    const CLSID* clsid;
    const IID* iid;
};

class PlatformRuntime : public ::testing::TestWithParam<PlatformClass>
{
};

TEST_P(PlatformRuntime, CreatesTheClassAndReleasesItToZero)
{
    CComScope com;
    IUnknown* pUnk = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(0xdeadbeef));
    HRESULT hr = CoCreateInstance(*GetParam().clsid, nullptr, CLSCTX_INPROC_SERVER, *GetParam().iid,
                                  reinterpret_cast<void**>(&pUnk));
    ASSERT_EQ(S_OK, hr) << GetParam().label;
    ASSERT_NE(nullptr, pUnk);
    // Zero shows that the test held the last reference; a higher count means that something still
    // keeps the object alive.
    EXPECT_EQ(0u, pUnk->Release());
}

const PlatformClass kClasses[] = {
    {"FilterGraph", &CLSID_FilterGraph, &IID_IGraphBuilder},
    {"FilterMapper2", &CLSID_FilterMapper2, &IID_IFilterMapper2},
    {"MemoryAllocator", &CLSID_MemoryAllocator, &IID_IMemAllocator},
    {"FileSourceAsync", &CLSID_AsyncReader, &IID_IBaseFilter},
    {"WaveParser", &CLSID_DspWaveParser, &IID_IBaseFilter},
    {"NullRenderer", &CLSID_DspNullRenderer, &IID_IBaseFilter},
    {"SampleGrabber", &CLSID_DspSampleGrabber, &IID_IBaseFilter},
};

// The label becomes part of the test's name, so labels must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Platform, PlatformRuntime, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<PlatformClass>& p)
                         { return std::string(p.param.label); });

}  // namespace
