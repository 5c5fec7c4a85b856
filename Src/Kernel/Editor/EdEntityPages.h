// The two pages of the entity window's tab control: Processes (the entity's process
// channels, some of which the user holds frame by frame) and Agent (whether the
// entity's agent drives the channels). The entity window hands every new entity to
// both and reads their flags on each pass.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"
#include "Core/RefPtr.h"

namespace TRV {

class REntEntity;
class WCheckBox;

// The Processes page ("WEdEntityScriptsDialog", template 175).
class WEdEntityScriptsDialog : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityScriptsDialog, WDialogClass)

 public:
  // Channels that can be held frame by frame; later channels always advance.
  static constexpr uint32_t kFrameManualChannels = 64;

  WEdEntityScriptsDialog() = default;
  WEdEntityScriptsDialog(const WEdEntityScriptsDialog&) = delete;
  WEdEntityScriptsDialog& operator=(const WEdEntityScriptsDialog&) = delete;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // Ids 1 and 2 (Enter and Escape) are taken, so the page stays.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The entity the page shows from now on (null: none).
  void EntityPageSetEntity(REntEntity* entity);
  REntEntity* EntityPageGetEntity();
  // Brings the channel list up to date; `changesOnly` touches only rows that changed.
  void EntityListRefresh(bool changesOnly);

  // Whether `channel` is held frame by frame; false from channel 64 on.
  bool ScriptsGetFrameManual(uint32_t channel) const;
  // Holds or releases `channel`; ignored from channel 64 on.
  void ScriptsSetFrameManual(uint32_t channel, bool manual);
  // Bit i set: channel i is held frame by frame.
  uint64_t ScriptsGetFrameManualMask() const { return mFrameManual; }

 private:
  CRefPtr mEntity;          // the entity belongs to the entity window
  uint64_t mFrameManual = 0;  // bit per channel 0 ... 63
};

// The Agent page ("WEdEntityAgentDialog", template 176).
class WEdEntityAgentDialog : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityAgentDialog, WDialogClass)

 public:
  WEdEntityAgentDialog() = default;
  WEdEntityAgentDialog(const WEdEntityAgentDialog&) = delete;
  WEdEntityAgentDialog& operator=(const WEdEntityAgentDialog&) = delete;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // Ids 1 and 2 (Enter and Escape) are taken, so the page stays.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The entity the page shows from now on (null: none). Every new entity starts
  // with agent mode off: a box that was ticked is unticked, which empties the new
  // entity's channels. The box is enabled only for an entity with an agent.
  void EntityPageSetEntity(REntEntity* entity);
  REntEntity* EntityPageGetEntity();
  // Brings the input and action lists up to date; `changesOnly` touches only rows
  // that changed.
  void EntityInputsRefresh(bool changesOnly);
  void EntityActionsRefresh(bool changesOnly);

  // Whether the entity's agent drives its process channels.
  bool AgentGetMode() const { return mAgentMode; }
  // Switching either way (with an entity) first ends every process of the entity's
  // own channels, so the agent or the user starts from empty channels. Without an
  // entity nothing changes.
  void AgentSetMode(bool on);

 private:
  CRefPtr mEntity;       // the entity belongs to the entity window
  WCheckBox* mEnable = nullptr;  // "AgentEnable"; owned by the page's window
  bool mAgentMode = false;
};

}  // namespace TRV
