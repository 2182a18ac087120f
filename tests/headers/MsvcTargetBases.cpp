// The test plug-ins of every kind on the authoring bases, exercised slot by slot and
// compiled for Microsoft's ABI without a C or C++ run time: what the object still needs
// from outside is checked by msvc_target_test.sh.
#include "BasesTestPlugIns.h"

// Every slot of every object, called once.
extern "C" void ExerciseBases()
{
    IFilterFactory* const filterFactories[] = {&g_InPlaceFactory, &g_SynthFactory,
                                               &g_BufToBufFactory, &g_AsyncFactory};
    for (IFilterFactory* pFactory : filterFactories)
    {
        IUnknown* pObject = pFactory->CreateInstance();
        if (pObject == nullptr) continue;
        pObject->AddRef();
        IPlugInProcessor* pProcessor = nullptr;
        if (SUCCEEDED(pObject->QueryInterface(IID_IPlugInProcessor,
                                              reinterpret_cast<void**>(&pProcessor))))
        {
            CAUUID pages;
            pProcessor->GetPages(&pages);
            pProcessor->GetState(nullptr, pProcessor->GetStateSize());
            pProcessor->SetState(nullptr, 0);
            pProcessor->StartProcessing();
            LONG cWritten = 0;
            pProcessor->RenderTail(nullptr, 0, &cWritten);
            pProcessor->StopProcessing();
            pProcessor->Release();
        }
        pObject->Release();
    }
    IUnknown* pPage = g_WindowPageFactory.CreateInstance();
    if (pPage != nullptr)
    {
        pPage->AddRef();
        pPage->Release();
    }
    g_WindowPageFactory.GetResourceInstance();
}
