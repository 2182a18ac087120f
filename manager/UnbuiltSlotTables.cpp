// Slot tables of the kinds whose wrappers this build does not contain: they have no
// creation entry points, so AddFactoryEntry refuses their factories with E_NOTIMPL.
#include "FactoryRegistry.h"

FactorySlotTable<IPropPageFactory> g_PropPageSlots;
