// The gain example's page factories and their registration with the library at load time.
#include "GainPageFactories.h"

#include "GainControl.h"
#include "GainMeterPage.h"
#include "GainPage.h"
#include "GainPageIds.h"

// The linker's symbol for this module's own base address, its module handle.
extern "C" IMAGE_DOS_HEADER __ImageBase;

const CLSID* STDMETHODCALLTYPE CGainPageFactory::GetClsid()
{
    return &CLSID_GainPage;
}

const WCHAR* STDMETHODCALLTYPE CGainPageFactory::GetName()
{
    return L"Gain";
}

IUnknown* STDMETHODCALLTYPE CGainPageFactory::CreateInstance()
{
    return CGainPage::Create();
}

HINSTANCE STDMETHODCALLTYPE CGainPageFactory::GetResourceInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

int STDMETHODCALLTYPE CGainPageFactory::GetDialogID()
{
    return IDD_GAIN_PAGE;
}

const CLSID* STDMETHODCALLTYPE CGainMeterPageFactory::GetClsid()
{
    return &CLSID_GainMeterPage;
}

const WCHAR* STDMETHODCALLTYPE CGainMeterPageFactory::GetName()
{
    return L"Level Meter";
}

IUnknown* STDMETHODCALLTYPE CGainMeterPageFactory::CreateInstance()
{
    return CGainMeterPage::Create();
}

HINSTANCE STDMETHODCALLTYPE CGainMeterPageFactory::GetResourceInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

int STDMETHODCALLTYPE CGainMeterPageFactory::GetDialogID()
{
    return 0;
}

namespace
{
// Both live until the DLL unloads; registered among the DLL's static initialisers.
CGainPageFactory g_GainPageFactory;
CGainMeterPageFactory g_GainMeterPageFactory;
[[maybe_unused]] const long g_hrGainPageRegistered =
    CActiveMovieManager::AddFactory(&g_GainPageFactory);
[[maybe_unused]] const long g_hrGainMeterPageRegistered =
    CActiveMovieManager::AddFactory(&g_GainMeterPageFactory);
}  // namespace
