// The two pages of the entity window's tab control: Processes (the entity's first
// 64 process channels, the script each runs, a script chosen by hand, and channels
// held frame by frame with buttons that step their frame) and Agent (whether the
// entity's agent drives the channels, with the agent's inputs and actions on pages
// of their own and an immediate action typed by the user). The entity window hands
// every new entity to both pages, reads their flags on each pass and refreshes the
// three lists every pass in their changes-only mode.
//
// Pages and lists hold the entity weakly: once it is gone the lists show nothing
// and the handlers do nothing. Enter and Escape (ids 1 and 2) never close a page.
//
// Application thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/DatString.h"
#include "Core/Dialog.h"
#include "Core/ListView.h"
#include "Core/RefPtr.h"

namespace TRV {

class IEntAgent;
class IEntScript;
class IEntScriptProcess;
class REntEntity;
class WCheckBox;
class WEditBox;
class WLabel;
class WTabControl;

// Makes `page` (new) a modeless child dialog of `tabs`, shown as the tab `text` and
// resizing with the tabs in both directions. Returns the page; null, with the page
// deleted, when its dialog cannot be made.
WDialog* ED_EntityAddPage(WTabControl* tabs, WDialog* page, const char* text);

// Channels that the Processes page lists and can hold frame by frame; later
// channels always advance.
constexpr uint32_t ED_ENTITY_LISTED_CHANNELS = 64;

// The list of process channels ("WEdEntityScriptsListView", item 1096 of the
// Processes page): row r (1-based) is channel r - 1, with the channel's number, the
// script it runs ("Walk -> Run" while Walk blends out) and how far the script is.
// A click selects the channel, and so does a row the keys reach; a double or right
// click in the "Script" column, or Enter or F2 on a row, offers the entity's
// scripts and starts the chosen one in that channel.
class WEdEntityScriptsListView : public WListView {
  TRV_DECLARE_CLASS(WEdEntityScriptsListView, WClass)

 public:
  WEdEntityScriptsListView() = default;
  WEdEntityScriptsListView(const WEdEntityScriptsListView&) = delete;
  WEdEntityScriptsListView& operator=(const WEdEntityScriptsListView&) = delete;

  // Shows `entity` (null: none), all rows written anew, and takes its scripts
  // sorted by name without regard to case.
  void EntityListSetEntity(REntEntity* entity);
  // Brings the rows up to date; `changesOnly` writes only the cells whose text
  // changed since they were last written.
  void EntityListRefresh(bool changesOnly);
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // Enter and F2 choose the row's script.
  uint32_t ListGetKeyColumn() override { return 1; }

  REntEntity* EntityListGetEntity();
  // The entity's scripts in the order the "Select Script" box offers them.
  const std::vector<IEntScript*>& ScriptsGetSorted() const { return mScripts; }

 private:
  // The "Select Script" box for `channel` and, on OK, the chosen script started there.
  void ScriptsChoose(uint32_t channel);
  void ScriptsCollect(REntEntity* entity);

  CRefPtr mEntity;  // the entity belongs to the entity window
  CDatString mShownScript[ED_ENTITY_LISTED_CHANNELS];  // the "Script" text last written
  CDatString mShownTime[ED_ENTITY_LISTED_CHANNELS];    // the "Time" text last written
  std::vector<IEntScript*> mScripts;  // of the entity, sorted by name
};

// The Processes page ("WEdEntityScriptsDialog", template 175).
class WEdEntityScriptsDialog : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityScriptsDialog, WDialogClass)

 public:
  // Channels that can be held frame by frame; later channels always advance.
  static constexpr uint32_t kFrameManualChannels = ED_ENTITY_LISTED_CHANNELS;

  WEdEntityScriptsDialog() = default;
  WEdEntityScriptsDialog(const WEdEntityScriptsDialog&) = delete;
  WEdEntityScriptsDialog& operator=(const WEdEntityScriptsDialog&) = delete;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  // Ids 1 and 2 (Enter and Escape) are taken, so the page stays.
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The entity the page shows from now on (null: none).
  void EntityPageSetEntity(REntEntity* entity);
  REntEntity* EntityPageGetEntity();
  // Brings the channel list up to date; `changesOnly` touches only cells that changed.
  void EntityListRefresh(bool changesOnly);
  // The channel list; null before the dialog is made.
  WEdEntityScriptsListView* ScriptsGetList() { return mList; }

  // Whether `channel` is held frame by frame; false from channel 64 on.
  bool ScriptsGetFrameManual(uint32_t channel) const;
  // Holds or releases `channel`; ignored from channel 64 on.
  void ScriptsSetFrameManual(uint32_t channel, bool manual);
  // Bit i set: channel i is held frame by frame.
  uint64_t ScriptsGetFrameManualMask() const { return mFrameManual; }

  // The channel the labels, the check box and the step buttons act on (0 at first).
  uint32_t ScriptsGetSelected() const { return mSelected; }
  // Makes `channel` the selected one ("ProcessClick"); an index outside the listed
  // channels is ignored.
  void ScriptsSelect(int32_t channel);
  // Shows the selected channel ("%d: %s", or "%d: (no script)" when it runs none),
  // its frame-by-frame state and its frame.
  void ScriptsUpdateSelection();
  // Shows "frame / frame count" of the selected channel while it is held frame by
  // frame and runs a script, else nothing.
  void ScriptsUpdateTime();
  // Steps the selected channel's current process from the whole frame it is on by
  // one frame (`fast`: one second's worth of frames) forward (`direction` > 0) or
  // back, wrapping within the script. Nothing happens without a process or for a
  // script of no length. Without frame-by-frame the next pass advances it again.
  void ScriptsStep(int32_t direction, bool fast);

 private:
  // The current process of the selected channel, null when none.
  IEntScriptProcess* SelectedProcess();

  CRefPtr mEntity;  // the entity belongs to the entity window
  uint64_t mFrameManual = 0;  // bit per channel 0 ... 63
  uint32_t mSelected = 0;     // channel
  WEdEntityScriptsListView* mList = nullptr;  // controls belong to the page's window
  WLabel* mChannelText = nullptr;
  WLabel* mFrameText = nullptr;
  WCheckBox* mFrameManualBox = nullptr;
};

// The list of the agent's inputs ("WEdEntityAgentInputListView", item 1175 of the
// Inputs page): row r is input r - 1 with its name ("(L) name" for a local input)
// and value. A double or right click on the value of an input that is not local
// offers its allowed values.
class WEdEntityAgentInputListView : public WListView {
  TRV_DECLARE_CLASS(WEdEntityAgentInputListView, WClass)

 public:
  WEdEntityAgentInputListView() = default;
  WEdEntityAgentInputListView(const WEdEntityAgentInputListView&) = delete;
  WEdEntityAgentInputListView& operator=(const WEdEntityAgentInputListView&) = delete;

  // Shows `entity`'s agent (null: none); the rows are built anew.
  void EntityListSetEntity(REntEntity* entity);
  // Rebuilds the rows when the agent was recompiled (or `changesOnly` is false),
  // then writes the values that changed.
  void EntityListRefresh(bool changesOnly);
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  // Enter and F2 choose the row's value.
  uint32_t ListGetKeyColumn() override { return 2; }

 private:
  void ValueChoose(uint32_t input);

  CRefPtr mEntity;  // the entity belongs to the entity window
  uint32_t mGeneration = 0xFFFFFFFFu;  // of the agent shown; all ones: rebuild
  std::vector<CDatString> mShownValue;  // per row, the value last written
};

// The list of the agent's actions ("WEdEntityAgentActionListView", item 1180 of the
// Actions page): row r is action r - 1. A double or right click on a name, or Enter
// or F2 on a row, runs it.
class WEdEntityAgentActionListView : public WListView {
  TRV_DECLARE_CLASS(WEdEntityAgentActionListView, WClass)

 public:
  WEdEntityAgentActionListView() = default;
  WEdEntityAgentActionListView(const WEdEntityAgentActionListView&) = delete;
  WEdEntityAgentActionListView& operator=(const WEdEntityAgentActionListView&) = delete;

  void EntityListSetEntity(REntEntity* entity);
  // Rebuilds the rows when the agent was recompiled or `changesOnly` is false.
  void EntityListRefresh(bool changesOnly);
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;
  uint32_t ListGetKeyColumn() override { return 1; }

 private:
  CRefPtr mEntity;  // the entity belongs to the entity window
  uint32_t mGeneration = 0xFFFFFFFFu;  // of the agent shown; all ones: rebuild
};

// The Inputs page ("WEdEntityAgentInputDialog", template 178).
class WEdEntityAgentInputDialog : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityAgentInputDialog, WDialogClass)

 public:
  WEdEntityAgentInputDialog() = default;
  WEdEntityAgentInputDialog(const WEdEntityAgentInputDialog&) = delete;
  WEdEntityAgentInputDialog& operator=(const WEdEntityAgentInputDialog&) = delete;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;
  // Null before the dialog is made.
  WEdEntityAgentInputListView* InputsGetList() { return mList; }

 private:
  WEdEntityAgentInputListView* mList = nullptr;  // belongs to the page's window
};

// The Actions page ("WEdEntityAgentActionDialog", template 179), with the immediate
// action: a text the user types ("Change") and runs as an action body ("Call").
class WEdEntityAgentActionDialog : public WDialog {
  TRV_DECLARE_CLASS(WEdEntityAgentActionDialog, WDialogClass)

 public:
  WEdEntityAgentActionDialog() = default;
  WEdEntityAgentActionDialog(const WEdEntityAgentActionDialog&) = delete;
  WEdEntityAgentActionDialog& operator=(const WEdEntityAgentActionDialog&) = delete;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  void ActionsSetEntity(REntEntity* entity);
  // Null before the dialog is made.
  WEdEntityAgentActionListView* ActionsGetList() { return mList; }
  const char* ActionsGetImmediateText() const { return *mImmediate; }
  // Asks for the immediate action's text; only for an entity with an agent. Cancel
  // keeps the text.
  void ActionsEditImmediate();
  // Runs the immediate action on the entity's agent; nothing without an agent or
  // without text.
  void ActionsCallImmediate();

 private:
  IEntAgent* Agent();

  CRefPtr mEntity;  // the entity belongs to the entity window
  CDatString mImmediate;
  WEdEntityAgentActionListView* mList = nullptr;  // controls belong to the page's window
  WEditBox* mImmediateEdit = nullptr;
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

  // Whether the entity has an agent without a "Default" action: agent mode empties
  // its channels every tick and nothing claims them again, so it plays nothing.
  // The page then shows a line that says so (control
  // IDC_ED_ENTITY_AGENT_NO_DEFAULT), whatever the mode; the agent plays as it does.
  bool AgentLacksDefault();

  // The sub-pages; null before the dialog is made.
  WEdEntityAgentInputDialog* AgentGetInputsPage();
  WEdEntityAgentActionDialog* AgentGetActionsPage();

 private:
  CRefPtr mEntity;       // the entity belongs to the entity window
  CRefPtr mInputsPage;   // the sub-pages are child windows of the tab control
  CRefPtr mActionsPage;
  WCheckBox* mEnable = nullptr;  // "AgentEnable"; owned by the page's window
  WTabControl* mTabs = nullptr;
  bool mAgentMode = false;

  // Shows or hides the "no Default action" line as AgentLacksDefault says.
  void AgentShowDefaultWarning();
};

}  // namespace TRV
