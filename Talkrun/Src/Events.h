// Raising the script events of the package: the script function of the event's
// name on the object, run with the event's parameter block.
#pragma once

#include "engine/Engine.h"

inline void RaiseDialogEvent(UObject* Object, const TCHAR* Event, void* Parms) {
  Object->ProcessEvent(Object->FindFunctionChecked(FName(Event, FNAME_Intrinsic)), Parms);
}
