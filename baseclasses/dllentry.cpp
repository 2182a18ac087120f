// Module entry points of a COM server: class-object lookup in g_Templates, the unload
// rule and the process attach and detach work.
#include "dllentry.h"

#include <new>

#include "classfactory.h"

// Connects COM and the loader to the module's class table. Process attach stores the module handle
// and runs the init routines; DllGetClassObject then searches the table by class ID and returns a
// new factory for the matching entry. DllCanUnloadNow refuses while a server lock or a live
// base-class object remains.
HINSTANCE g_hInst = nullptr;

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    if (!ppv) return E_POINTER;

    for (int i = 0; i < g_cTemplates; i++)
    {
        const CFactoryTemplate* pTemplate = &g_Templates[i];
        if (!pTemplate->IsClassID(rclsid)) continue;
        CClassFactory* pFactory = new (std::nothrow) CClassFactory(pTemplate);
        if (!pFactory)
        {
            *ppv = nullptr;
            return E_OUTOFMEMORY;
        }
        // The factory is built with count zero; this first reference belongs to the caller.
        pFactory->AddRef();
        *ppv = static_cast<IClassFactory*>(pFactory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    // A factory counts as a live object too, so a client holding only a factory also keeps the
    // module loaded.
    if (CClassFactory::IsLocked() || CBaseObject::ObjectsActive() != 0) return S_FALSE;
    return S_OK;
}

static void CallInitRoutines(BOOL bLoading)
{
    for (int i = 0; i < g_cTemplates; i++)
    {
        const CFactoryTemplate* pTemplate = &g_Templates[i];
        if (pTemplate->m_lpfnInit) pTemplate->m_lpfnInit(bLoading, pTemplate->m_ClsID);
    }
}

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID /*pv*/)
{
    switch (ulReason)
    {
        case DLL_PROCESS_ATTACH:
            DisableThreadLibraryCalls(hInstance);
            // Set before the init routines run, so they can already use the handle.
            g_hInst = hInstance;
            CallInitRoutines(TRUE);
            break;
        case DLL_PROCESS_DETACH:
            CallInitRoutines(FALSE);
            break;
        default:
            break;
    }
    return TRUE;
}
