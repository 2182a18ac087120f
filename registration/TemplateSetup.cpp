// IAMovieSetup::Register and Unregister on a freshly created filter.
#include "TemplateSetup.h"

#include <strmif.h>

// Lets a filter register or unregister itself: it is created through COM, gets the one call
// bRegister selects, and is released before that call's result is returned.
HRESULT CallFilterSetup(const CFactoryTemplate& rTemplate, BOOL bRegister)
{
    IAMovieSetup* pSetup = nullptr;
    HRESULT hr = CoCreateInstance(*rTemplate.m_ClsID, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IAMovieSetup, reinterpret_cast<void**>(&pSetup));
    if (FAILED(hr)) return hr;
    if (!pSetup) return E_NOINTERFACE;
    hr = bRegister ? pSetup->Register() : pSetup->Unregister();
    pSetup->Release();
    return hr;
}
