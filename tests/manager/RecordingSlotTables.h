// Slot tables for the registry's tests: every entry point of every kind's table records
// which table (by kind code) and slot it was asked for, and fails with E_RECORDED.
#pragma once

#include "KindSlotTables.h"

extern const HRESULT E_RECORDED;
extern int g_nCreatedTable;  // -1 until an entry point is called
extern int g_nCreatedSlot;
