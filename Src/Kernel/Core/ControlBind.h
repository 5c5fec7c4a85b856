// Binding a dialog's items to the toolkit's control objects.
#pragma once

#include <cstdint>

#include "Core/Window.h"

namespace TRV {

// A new control object of type T (a WControl) on item `id` of `dialog`, named `name`
// (null: no name). The dialog owns it and deletes it with itself.
template <typename T>
T* WIN_BindControl(WWindow* dialog, uint32_t id, const char* name) {
  T* control = new T;
  control->ControlCreate(dialog, id);
  if (name) control->ControlSetName(name);
  return control;
}

}  // namespace TRV
