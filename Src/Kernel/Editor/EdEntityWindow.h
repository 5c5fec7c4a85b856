// The editor's entity window: the modeless dialog "Entity" (template 163) that
// builds an entity from a blueprint of the open workspace and hands it to the
// render window. Closing it only hides it; Enter and Escape do not close it.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Editor/EdEntityWindowBase.h"

namespace TRV {

class WEdEntityWindow : public WEdEntityWindowBase {
  TRV_DECLARE_CLASS(WEdEntityWindow, WDialogClass)

 public:
  WEdEntityWindow() = default;
  // The placement of ED_EntityCreateWindow.
  WEdEntityWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
  // Deletes the entity (EntitySetBlueprint with null).
  ~WEdEntityWindow() override;
  WEdEntityWindow(const WEdEntityWindow&) = delete;
  WEdEntityWindow& operator=(const WEdEntityWindow&) = delete;

  // Deletes the current entity, then builds one through the blueprint's factory
  // with the parameter string; a blueprint that yields no entity (or an object that
  // is no blueprint) leaves neither. The render window, when there is one, is given
  // the new entity or null.
  bool EntitySetBlueprint(RObject* blueprint) override;
  ROrbBlueprintBase* EntityGetBlueprint() override;
  bool EntityRefresh() override;
  REntEntity* EntityGetEntity() override;
  bool EntityTick(float dt) override;
  bool EntityIsShown() override { return mShown; }
  void EntityShow(bool show) override;
  bool EntityOnInputEvent(SInEvent* event, IInTracker* tracker) override;

  // Ids 1 and 2 (Enter and Escape) are taken, so the modeless window stays.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The text handed to the blueprint's factory; "" at first.
  const char* EntityGetParams() const { return *mParams; }
  void EntitySetParams(const char* params) { mParams = params; }
  // The name of the node that follows the render window's satellite frame.
  const char* EntityGetSatelliteName() const { return *mSatelliteName; }

 private:
  uint32_t mX = 0, mY = 0;  // outer position on the screen; both 0: the dialog's own
  uint32_t mW = 0, mH = 0;  // outer size; either 0: the dialog's own
  bool mShown = false;
  CDatString mSatelliteName{"TorvaSatellite"};
  CDatString mParams;
  CRefPtr mBlueprint;  // the blueprint belongs to the workspace
  CRefPtr mEntity;     // the entity belongs to this window
};

}  // namespace TRV
