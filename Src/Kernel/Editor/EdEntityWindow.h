// The editor's entity window: the modeless dialog "Entity" (template 163) that
// builds an entity from a blueprint of the open workspace, hands it to the render
// window, drives its script processes every editor pass (by hand, or from its
// agent's channels in agent mode), hangs a node on it that follows the render
// window's satellite, and passes keys to its agent. Closing it only hides it; Enter
// and Escape do not close it.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Editor/EdEntityWindowBase.h"

namespace TRV {

class REntNode;
class WEdEntityAgentDialog;
class WEdEntityScriptsDialog;
class WEditBox;
class WTabControl;

// The satellite frame `satellite` seen from an entity placed at `entity`: the
// origin and the axes in the entity's axes, origin and scale divided by the
// entity's scale. A scale component of 0 gives 0 for that origin and scale
// component instead of an infinity.
VCoords3 ED_EntityRelativeFrame(const VCoords3& entity, const VCoords3& satellite);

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
  // is no blueprint) leaves neither. A rebuild of the current blueprint starts the
  // scripts its channels ran, by name, from their first frame at full weight, and
  // the same in the mimicking attachments. A new entity gets the satellite node
  // and goes to the render window and both pages (agent mode off).
  bool EntitySetBlueprint(RObject* blueprint) override;
  ROrbBlueprintBase* EntityGetBlueprint() override;
  bool EntityRefresh() override;
  REntEntity* EntityGetEntity() override;
  // Drives the scripts (ENT_DriveScripts with the held channels of the Processes
  // page and the agent mode of the Agent page), moves the satellite node to the
  // render window's satellite and refreshes the pages' lists.
  bool EntityTick(float dt) override;
  bool EntityIsShown() override { return mShown; }
  void EntityShow(bool show) override;
  // In agent mode, key presses and releases go to the agent by key name; true when
  // one of its bindings took it. Moves and drags are never taken.
  bool EntityOnInputEvent(SInEvent* event, IInTracker* tracker) override;

  // Builds the controls and the pages when the dialog starts.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // Ids 1 and 2 (Enter and Escape) are taken, so the modeless window stays.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The text handed to the blueprint's factory; "" at first.
  const char* EntityGetParams() const { return *mParams; }
  void EntitySetParams(const char* params) { mParams = params; }
  // The name of the node that follows the render window's satellite frame.
  const char* EntityGetSatelliteName() const { return *mSatelliteName; }
  // Names the satellite node, renaming the live one at once.
  void EntitySetSatelliteName(const char* name);
  // The satellite node of the current entity (owned by it); null without one.
  REntNode* EntityGetSatelliteNode();

  // The handlers of the window's buttons: choose the blueprint from the open
  // workspace's blueprints, and edit the parameter string and the satellite name
  // in input boxes. Cancel changes nothing.
  void EntityChooseBlueprint();
  void EntityEditParams();
  void EntityEditSatelliteName();

  // The pages; null before the dialog is made.
  WEdEntityScriptsDialog* EntityGetScriptsPage();
  WEdEntityAgentDialog* EntityGetAgentPage();

 private:
  uint32_t mX = 0, mY = 0;  // outer position on the screen; both 0: the dialog's own
  uint32_t mW = 0, mH = 0;  // outer size; either 0: the dialog's own
  bool mShown = false;
  CDatString mSatelliteName{"TorvaSatellite"};
  CDatString mParams;
  CRefPtr mBlueprint;  // the blueprint belongs to the workspace
  CRefPtr mEntity;     // the entity belongs to this window
  CRefPtr mSatelliteNode;              // owned by the entity; lives as long as it
  CRefPtr mScriptsPage;                // the pages are child windows of the tab control
  CRefPtr mAgentPage;
  WEditBox* mNameEdit = nullptr;       // controls belong to the dialog's window
  WEditBox* mParamsEdit = nullptr;
  WEditBox* mSatelliteEdit = nullptr;
  WTabControl* mTabs = nullptr;
};

}  // namespace TRV
