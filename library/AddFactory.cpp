// The five AddFactory overloads: each picks its kind's slot table, IPlugInInfo pointer
// and kind code for the registry's common routine.
#include "ActiveMovieManager.h"

#include "FactoryRegistry.h"
#include "KindSlotTables.h"

// The filter factories reach IPlugInInfo as their second base; a null factory gives a
// null pointer, and AddFactoryEntry answers E_POINTER.
long CActiveMovieManager::AddFactory(IInPlaceFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_InPlaceSlots, pFactory, FK_INPLACE);
}

long CActiveMovieManager::AddFactory(IBufToBufFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_BufToBufSlots, pFactory, FK_BUFTOBUF);
}

long CActiveMovieManager::AddFactory(IAsyncFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_AsyncSlots, pFactory, FK_ASYNC);
}

long CActiveMovieManager::AddFactory(ISynthFactory* pFactory)
{
    return AddFactoryEntry<IFilterFactory>(pFactory, g_InPlaceSlots, pFactory, FK_SYNTH);
}

long CActiveMovieManager::AddFactory(IPropPageFactory* pFactory)
{
    return AddFactoryEntry<IPropPageFactory>(pFactory, g_PropPageSlots, nullptr, FK_PROPPAGE);
}
