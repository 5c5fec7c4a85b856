// The entity window as the rest of the editor sees it: the test bench that builds
// an entity from a blueprint, drives it every editor pass and sees the render
// window's input first. The main window makes one with ED_EntityCreateWindow when a
// workspace opens and destroys it when the workspace closes.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"

namespace TRV {

class IInTracker;
class REntEntity;
class ROrbBlueprintBase;
struct SInEvent;

// Registered as "WEdEntityWindowBase"; its class makes no objects by name.
class WEdEntityWindowBase : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityWindowBase, WDialogClass)

 public:
  // Makes `blueprint` the current blueprint and builds a new entity from it (the
  // window owns the entity); null removes the entity. True.
  virtual bool EntitySetBlueprint(RObject* blueprint) = 0;
  // The current blueprint, null when none (or when it was deleted).
  virtual ROrbBlueprintBase* EntityGetBlueprint() = 0;
  // Builds the entity again from the current blueprint; false when there is none.
  virtual bool EntityRefresh() = 0;
  // The current entity, null when none.
  virtual REntEntity* EntityGetEntity() = 0;
  // Drives the entity for one editor pass of `dt` seconds; false without an entity.
  virtual bool EntityTick(float dt) = 0;
  // Whether the window is shown.
  virtual bool EntityIsShown() = 0;
  // Shows the window (making its dialog on first use, owned by the main window) or
  // hides it.
  virtual void EntityShow(bool show) = 0;
  // An input event of the render window, offered before the window's own key
  // bindings; true when the entity consumed it.
  virtual bool EntityOnInputEvent(SInEvent* event, IInTracker* tracker) = 0;
};

// A new entity window placed at (x, y) with an outer size of w x h (x and y both 0
// keep the dialog's own position; w or h 0 its own size), and shown. Null when it
// cannot be made. The caller owns it (delete).
WEdEntityWindowBase* ED_EntityCreateWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h);

}  // namespace TRV
