// What the COM side of the layer needs from the database objects.
#pragma once

#include "vss/SsAuto.h"

// A new, closed database object as interface `riid` (IUnknown or IVSSDatabase).
HRESULT VssCreateDatabaseObject(REFIID riid, void** ppv);
// Whether the class is registered (VssServerSetRegistered).
bool VssServerIsRegistered();
