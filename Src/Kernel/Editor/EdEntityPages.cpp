/*
 * Builds the entity-inspection pages: a Processes page listing the entity's script channels, and
 * an Agent page holding Inputs and Actions tabs. Each is a child dialog whose template is
 * registered here. Each page holds its entity through an owned reference and passes it on to its
 * list view. The list view's EntityListRefresh redraws the rows, and with changesOnly it rewrites
 * only the cells whose text changed. Double or right clicks open selection boxes whose answers go
 * back to the entity or its agent. Each such box runs messages, so the entity is fetched again
 * before use. Starting a script, or switching agent mode, ends the entity's running processes at
 * once.
 */
#include "Editor/EdEntityPages.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "Core/ControlBind.h"
#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/TabControl.h"
#include "Core/TypedField.h"
#include "Core/WinBoxes.h"
#include "Editor/EdResources.h"
#include "Ent/EntAgent.h"
#include "Ent/EntScript.h"
#include "Ent/OrbEntAgent.h"
#include "Ent/OrbScripts.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/OrbImageList.h"
#include "Orb/OrbObject.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// What the Agent page says of an agent without the action agent mode runs every
// tick: its channels are emptied each tick, and only "Default" claims one again.
constexpr const char* kNoDefaultText = "No \"Default\" action: in agent mode this agent plays nothing";

// Each template is a DS_CONTROL child, so a page sits inside its tab control as part of the parent
// dialog. The && stops at the first template that fails to register.
bool RegisterPageTemplates() {
  namespace dlg = win32::dlg;
  constexpr DWORD kPage = WS_CHILD | DS_CONTROL;
  // Report view with one selected row at a time, kept visible even when the list loses focus.
  constexpr DWORD kList = WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
  win32::DialogTemplate scripts;
  scripts.style = kPage;
  scripts.cx = 222;
  scripts.cy = 158;
  scripts.items = {
      dlg::Control("", int(IDC_ED_ENTITY_SCRIPTS_LIST), WC_LISTVIEWA, kList, 4, 4, 214, 118),
      dlg::LText("#: ScriptName", int(IDC_ED_ENTITY_CHANNEL_TEXT), 4, 126, 150, 8),
      dlg::AutoCheckBox("Frame-by-frame", int(IDC_ED_ENTITY_FRAME_MANUAL), 4, 140, 70, 10),
      dlg::PushButton("<<", int(IDC_ED_ENTITY_FRAME_PREV_FAST), 78, 138, 20, 14),
      dlg::PushButton("<", int(IDC_ED_ENTITY_FRAME_PREV), 100, 138, 20, 14),
      dlg::LText("## / ##", int(IDC_ED_ENTITY_FRAME_TEXT), 124, 141, 50, 8),
      dlg::PushButton(">", int(IDC_ED_ENTITY_FRAME_NEXT), 176, 138, 20, 14),
      dlg::PushButton(">>", int(IDC_ED_ENTITY_FRAME_NEXT_FAST), 198, 138, 20, 14),
  };
  win32::DialogTemplate agent;
  agent.style = kPage;
  agent.cx = 222;
  agent.cy = 158;
  agent.items = {
      dlg::AutoCheckBox("Enable Agent Mode", int(IDC_ED_ENTITY_AGENT_ENABLE), 4, 4, 84, 10),
      dlg::LText(kNoDefaultText, int(IDC_ED_ENTITY_AGENT_NO_DEFAULT), 92, 1, 126, 16),
      dlg::Control("", int(IDC_ED_ENTITY_AGENT_TABS), WC_TABCONTROLA, WS_TABSTOP, 4, 18, 214, 136),
  };
  win32::DialogTemplate inputs;
  inputs.style = kPage;
  inputs.cx = 202;
  inputs.cy = 113;
  inputs.items = {
      dlg::Control("", int(IDC_ED_ENTITY_INPUTS_LIST), WC_LISTVIEWA, kList, 4, 4, 194, 105),
  };
  win32::DialogTemplate actions;
  actions.style = kPage;
  actions.cx = 202;
  actions.cy = 113;
  actions.items = {
      dlg::Control("", int(IDC_ED_ENTITY_ACTIONS_LIST), WC_LISTVIEWA, kList, 4, 4, 194, 76),
      dlg::LText("Immediate Action", IDC_STATIC, 4, 84, 80, 8),
      dlg::EditText(int(IDC_ED_ENTITY_IMMEDIATE_TEXT), 4, 95, 132, 14, ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_ED_ENTITY_IMMEDIATE_CHANGE), 140, 95, 28, 14),
      dlg::PushButton("Call", int(IDC_ED_ENTITY_IMMEDIATE_CALL), 170, 95, 28, 14),
  };
  // All four pages are registered in the library module, the instance handle their classes are
  // given in StaticClassInit.
  const auto module = LIB_GetLibraryHandle();
  return win32::RegisterDialogTemplate(module, int(IDD_ED_ENTITY_SCRIPTS), std::move(scripts)) &&
         win32::RegisterDialogTemplate(module, int(IDD_ED_ENTITY_AGENT), std::move(agent)) &&
         win32::RegisterDialogTemplate(module, int(IDD_ED_ENTITY_INPUTS), std::move(inputs)) &&
         win32::RegisterDialogTemplate(module, int(IDD_ED_ENTITY_ACTIONS), std::move(actions));
}

// Initialising a namespace-scope constant registers the templates once, when this file's statics
// initialise.
const bool sEdEntityPagesTemplatesRegistered = RegisterPageTemplates();

// The immediate action is the text of an action, kept as typed for the agent to
// compile when Call runs it.
const STypedField kImmediateField{IDD_ED_ENTITY_ACTIONS, IDC_ED_ENTITY_IMMEDIATE_TEXT, IDC_ED_ENTITY_IMMEDIATE_CHANGE,
                                  "immediate action", EFieldHolds::kFreeText};
// Declared once at static initialisation; ActionsEditImmediate asks through this same field.
const bool sEdEntityPagesFieldsDeclared = FIELD_Declare(kImmediateField);

// A column of a page's list: its title and its share of the list's width.
struct SPageColumn {
  const char* title;
  // A fraction of the list's width. Each table's shares add up to 0.93, so the columns leave part
  // of the width free.
  float share;
};
constexpr SPageColumn kScriptsColumns[] = {{"#", 0.15f}, {"Script", 0.63f}, {"Time", 0.15f}};
constexpr SPageColumn kInputsColumns[] = {{"#", 0.15f}, {"Input Name", 0.39f}, {"Value", 0.39f}};
constexpr SPageColumn kActionsColumns[] = {{"#", 0.15f}, {"Action Name", 0.78f}};

// Full-row selection, images in sub-items and grid lines, the object pictures as
// small images, and the columns sized by the list's width now.
template <size_t N>
void SetUpList(WListView* list, const SPageColumn (&columns)[N]) {
  // A list without a window is left as it is.
  HWND hwnd = list->WindowGetHandle();
  if (!hwnd) return;
  const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
  // The same bits are given as mask and as value, so exactly these extended styles are switched on
  // and the others keep their state.
  SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  // The window rectangle includes the border. The width is read once here, so the columns do not
  // follow a later resize.
  const float width = float(rect.right - rect.left);
  if (RWinImageList* images = ORB_GetImageList()) list->ListSetImageList(images, true);
  // For a 400-pixel list the Scripts columns get 60, 252 and 60 pixels, each product truncated.
  for (const SPageColumn& column : columns) list->ListAddColumn(column.title, uint32_t(width * column.share));
}

// Never returns null, so the result can go straight to %s or strcasecmp; a missing process, script
// or name gives "".
const char* ScriptName(IEntScriptProcess* process) {
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  const char* name = script ? script->EntScriptGetName() : nullptr;
  return name ? name : "";
}

// Ends `process` of `channel` in `slot` (may be empty) and stores `next` (may be null).
void ReplaceProcess(REntEntity* entity, uint32_t channel, bool slot, IEntScriptProcess* next) {
  IEntScriptProcess* old = entity->EntityGetProcess(channel, slot);
  // Storing the same process again must not delete it, because it is still the one stored.
  if (old == next) return;
  // The new process is stored before the old one is deleted, so the entity never holds a freed
  // process.
  entity->EntitySetProcess(channel, next, slot);
  delete old;
}

// Starts `script` (null: nothing) in `channel` of `entity` at once, without a blend:
// whatever the channel ran, current or blending out, ends.
void StartInChannel(REntEntity* entity, uint32_t channel, IEntScript* script) {
  // The current slot gets the new process (deleting the old current one), then the blending-out
  // slot is emptied and its process deleted.
  ReplaceProcess(entity, channel, false, script ? script->EntScriptSpawnProcess(entity) : nullptr);
  ReplaceProcess(entity, channel, true, nullptr);
}

// The entity's agent, null without entity or agent.
IEntAgent* AgentOf(REntEntity* entity) { return entity ? entity->EntityGetAgent() : nullptr; }

// The entries of a select box, each followed by ';'.
template <typename NameAt>
CDatString SelectList(uint32_t count, NameAt nameAt) {
  CDatString list;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = nameAt(i);
    // Names "Walk", null and "Run" give "Walk;;Run;"; a null name still takes an entry, so
    // positions stay aligned with the indices.
    list.Appendf("%s;", name ? name : "");
  }
  return list;
}

WEdEntityScriptsDialog* ScriptsPage(RObject* object) { return static_cast<WEdEntityScriptsDialog*>(object); }
WEdEntityAgentDialog* AgentPage(RObject* object) { return static_cast<WEdEntityAgentDialog*>(object); }
WEdEntityAgentActionDialog* ActionsPage(RObject* object) { return static_cast<WEdEntityAgentActionDialog*>(object); }

// inProcessIndex is a 0-based channel; ScriptsSelect ignores values outside the flag range.
void ProcessClick(RObject* object, int32_t inProcessIndex) { ScriptsPage(object)->ScriptsSelect(inProcessIndex); }

}  // namespace

WDialog* ED_EntityAddPage(WTabControl* tabs, WDialog* page, const char* text) {
  // On failure the page is deleted here. Callers hand over ownership and must not touch the page
  // when null comes back.
  if (!page->DialogCreate(tabs, false)) {
    delete page;
    return nullptr;
  }
  tabs->TabAddItem(page, text);
  page->WindowSetAutoResize(true, true);
  return page;
}

// --- Process channels --------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityScriptsListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityScriptsListView)
void WEdEntityScriptsListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

// Null when the reference is empty or its object is not an REntEntity.
REntEntity* WEdEntityScriptsListView::EntityListGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdEntityScriptsListView::ScriptsCollect(REntEntity* entity) {
  mScripts.clear();
  if (!entity) return;
  // Null scripts are skipped, so mScripts holds only real scripts.
  for (uint32_t i = 0; i < entity->EntityGetScriptCount(); ++i)
    if (IEntScript* script = entity->EntityGetScript(i)) mScripts.push_back(script);
  // A stable sort keeps the entity's order among names equal case-insensitively; a null name sorts
  // as "".
  std::stable_sort(mScripts.begin(), mScripts.end(), [](IEntScript* a, IEntScript* b) {
    const char* x = a->EntScriptGetName();
    const char* y = b->EntScriptGetName();
    return strcasecmp(x ? x : "", y ? y : "") < 0;
  });
}

void WEdEntityScriptsListView::EntityListSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  // The refresh does not use mScripts, so it can run before the scripts are collected.
  EntityListRefresh(false);
  ScriptsCollect(EntityListGetEntity());
}

void WEdEntityScriptsListView::EntityListRefresh(bool changesOnly) {
  REntEntity* entity = EntityListGetEntity();
  CDatString text;
  // Rows are 1-based, and row r shows channel r − 1. The rows must already exist; WindowProc adds
  // one per listed channel.
  for (uint32_t row = 1; row <= ED_ENTITY_LISTED_CHANNELS; ++row) {
    const uint32_t channel = row - 1;
    // A full refresh rewrites the channel numbers and empties the cached texts, so every cell
    // below is written again.
    if (!changesOnly) {
      ListSetItemText(row, 0, STR_Va("%d", int(channel)));
      mShownScript[channel] = "";
      mShownTime[channel] = "";
    }
    IEntScriptProcess* cur = entity ? entity->EntityGetProcess(channel, false) : nullptr;
    IEntScriptProcess* out = entity ? entity->EntityGetProcess(channel, true) : nullptr;
    // A channel blending "Walk" out into "Run" shows "Walk -> Run"; a channel with no current
    // process shows "(no script)".
    text = "";
    if (out) text.Appendf("%s -> ", ScriptName(out));
    text.Appendf("%s", cur ? ScriptName(cur) : "(no script)");
    // The comparison ignores case, so a name that changes only in case is not redrawn.
    if (strcasecmp(*text, *mShownScript[channel]) != 0) {
      mShownScript[channel] = text;
      ListSetItemText(row, 1, *text);
      // An empty channel loses its image and its time, and skips the position.
      if (!cur) {
        ListSetItemImage(row, 0, -1);
        ListSetItemText(row, 2, "");
        mShownTime[channel] = "";
        continue;
      }
      ListSetItemImage(row, 0, int32_t(ROrbObject::StaticGetClass()->OrbObjClassGetImageListIndex()));
    }
    // Also reached when the text was unchanged but the channel is empty.
    if (!cur) continue;
    // A script of no length has no position to show.
    IEntScript* script = cur->EntScriptProcessGetScript();
    const float count = script ? script->EntScriptGetFrameCount() : 0.0f;
    // Frame 30 of a 120-frame script gives 25%.
    const float share = count > 0.0f ? cur->EntScriptProcessGetFrame() / count * 100.0f : 0.0f;
    // NaN, infinities and huge values show as 0% rather than going through an out-of-range int
    // conversion.
    const int percent = std::isfinite(share) && std::fabs(share) < 1e9f ? int(share) : 0;
    text.Setf("%d%%", percent);
    if (strcmp(*text, *mShownTime[channel]) != 0) {
      mShownTime[channel] = text;
      ListSetItemText(row, 2, *text);
    }
  }
}

LRESULT WEdEntityScriptsListView::ControlOnWmNotify(uint32_t code, void* header) {
  WWindow* page = TreeGetParent();
  if (code == uint32_t(LVN_ITEMCHANGED) && header && page) {
    // The row lit, by the keys as by the mouse, is the channel the page names.
    const NMLISTVIEW* change = static_cast<const NMLISTVIEW*>(header);
    // Only a row becoming selected counts; deselections and repeated states are ignored. iItem is
    // already the 0-based channel.
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
        !(change->uOldState & LVIS_SELECTED) && change->iItem >= 0)
      page->ExecuteCommandf("ProcessClick %d", change->iItem);
  } else if (code == uint32_t(NM_CLICK)) {
    // ListGetMouseItem answers with a 1-based row, or 0 when the mouse is over none.
    if (const uint32_t item = ListGetMouseItem(nullptr); item && page)
      page->ExecuteCommandf("ProcessClick %d", int(item - 1));
  } else if ((code == uint32_t(NM_DBLCLK) || code == uint32_t(NM_RCLICK)) && EntityListGetEntity()) {
    uint32_t column = 0;
    if (const uint32_t item = ListGetMouseItem(&column)) {
      const uint32_t channel = item - 1;
      // Only the Script column opens the box; clicks on the other columns just select the channel.
      if (column == 1 && !mScripts.empty()) ScriptsChoose(channel);
      if (page) page->ExecuteCommandf("ProcessClick %d", int(channel));
    }
  }
  return WListView::ControlOnWmNotify(code, header);
}

void WEdEntityScriptsListView::ScriptsChoose(uint32_t channel) {
  REntEntity* entity = EntityListGetEntity();
  // The scripts may have changed since the entity came (a script group edited).
  ScriptsCollect(entity);
  // An entity without scripts, or no entity at all, leaves mScripts empty, so no box appears.
  if (mScripts.empty()) return;
  IEntScriptProcess* running = entity->EntityGetProcess(channel, false);
  IEntScript* current = running ? running->EntScriptProcessGetScript() : nullptr;
  // index is the 1-based entry to preselect, 0 for none, and is read afterwards as the box's
  // answer.
  uint32_t index = 0;
  for (uint32_t i = 0; i < mScripts.size() && current; ++i)
    if (mScripts[i] == current) index = i + 1;
  const CDatString list = SelectList(uint32_t(mScripts.size()), [&](uint32_t i) { return mScripts[i]->EntScriptGetName(); });
  // A copy, so the answer maps onto the scripts that were offered even if mScripts is collected
  // again while the box runs.
  const std::vector<IEntScript*> offered = mScripts;
  const bool chosen =
      WIN_SelectBox(index, "Select Script", *list, "Please select a new script to execute:");
  entity = EntityListGetEntity();  // the box ran messages: the entity may be gone
  // A name holding ';' shows as several entries, so the box can answer past the
  // scripts: such an answer is ignored. OK with no entry empties the channel and
  // the mimicking attachments' same channel, whatever the box started on.
  IEntScript* script = chosen && index >= 1 && index <= offered.size() ? offered[index - 1] : nullptr;
  uint32_t notifies = 0;
  CDatString refusal;
  // The script's attributes are checked first. When the check fails, its refusal text is shown and
  // the channel keeps what it runs.
  if (script && !SCRIPTS_NotifyCount(script->EntScriptGetAttributes(), script->EntScriptGetName(), notifies, refusal)) {
    WIN_OkBox("Select Script", "%s; the script is not started.", *refusal);
    entity = nullptr;  // nothing changes
  }
  // An answer of 0 with OK gives a null script here, so the channel and the mimicking children's
  // channel are emptied.
  if (chosen && entity && index <= offered.size()) {
    StartInChannel(entity, channel, script);
    // Mimicking attachments follow with their script of the same name, or stop.
    const char* name = script ? script->EntScriptGetName() : nullptr;
    // Only the entity's direct attachments are visited; the children's own attachments are not
    // followed.
    for (uint32_t a = 0; a < entity->EntityGetAttachmentCount(); ++a) {
      REntAttachment* attachment = entity->EntityGetAttachment(a);
      REntEntity* child = attachment ? attachment->AttachmentGetChildEntity() : nullptr;
      if (!child || !(attachment->AttachmentGetFlags() & REntAttachment::ATTACHMENT_SCRIPT_MIMIC)) continue;
      // A child with no script of that name has the channel emptied.
      StartInChannel(child, channel, name ? child->EntityGetScriptNamed(name) : nullptr);
    }
  }
  // A full refresh, so the rows show the channels as they now are, whether or not anything was
  // started.
  EntityListRefresh(false);
}

// --- Processes page ----------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityScriptsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityScriptsDialog)
void WEdEntityScriptsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_SCRIPTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // Registered as a command, so the list view's "ProcessClick %d" text reaches ScriptsSelect
  // through the page.
  sClass->RegisterCommand(&ProcessClick, "void", "ProcessClick", "(int inProcessIndex)");
  sClass->WindowClassRegisterCommandHandler("FrameManual_Checked", [](RObject* object, uint32_t, char**) {
    WEdEntityScriptsDialog* page = ScriptsPage(object);
    // The flag belongs to the selected channel; updating the time then shows or hides that
    // channel's frame numbers.
    page->ScriptsSetFrameManual(page->ScriptsGetSelected(), true);
    page->ScriptsUpdateTime();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("FrameManual_Unchecked", [](RObject* object, uint32_t, char**) {
    WEdEntityScriptsDialog* page = ScriptsPage(object);
    page->ScriptsSetFrameManual(page->ScriptsGetSelected(), false);
    page->ScriptsUpdateTime();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("FrameNext_Clicked", [](RObject* object, uint32_t, char**) {
    // A plain step moves one frame, and a fast step moves the script's frame rate in frames.
    ScriptsPage(object)->ScriptsStep(1, false);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("FrameNextFast_Clicked", [](RObject* object, uint32_t, char**) {
    ScriptsPage(object)->ScriptsStep(1, true);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("FramePrev_Clicked", [](RObject* object, uint32_t, char**) {
    ScriptsPage(object)->ScriptsStep(-1, false);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("FramePrevFast_Clicked", [](RObject* object, uint32_t, char**) {
    ScriptsPage(object)->ScriptsStep(-1, true);
    return false;
  });
}

LRESULT WEdEntityScriptsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  // Only this page's own WM_INITDIALOG is handled here; every other message goes straight to the
  // base.
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  mList = WIN_BindControl<WEdEntityScriptsListView>(this, IDC_ED_ENTITY_SCRIPTS_LIST, "Scripts");
  SetUpList(mList, kScriptsColumns);
  // One row per listed channel is added before the entity is set, because the refresh writes into
  // existing rows.
  for (uint32_t i = 0; i < ED_ENTITY_LISTED_CHANNELS; ++i) mList->ListAddItem();
  // The page starts with no entity, so every row reads "(no script)" until one is set.
  mList->EntityListSetEntity(nullptr);
  mChannelText = WIN_BindControl<WLabel>(this, IDC_ED_ENTITY_CHANNEL_TEXT, nullptr);
  mFrameManualBox = WIN_BindControl<WCheckBox>(this, IDC_ED_ENTITY_FRAME_MANUAL, "FrameManual");
  mFrameText = WIN_BindControl<WLabel>(this, IDC_ED_ENTITY_FRAME_TEXT, nullptr);
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_FRAME_PREV, "FramePrev");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_FRAME_PREV_FAST, "FramePrevFast");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_FRAME_NEXT, "FrameNext");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_FRAME_NEXT_FAST, "FrameNextFast");
  ScriptsUpdateSelection();
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  // Returning 1 lets the dialog manager set the default focus.
  return 1;
}

// Enter and Escape are swallowed, so they do not end the page.
bool WEdEntityScriptsDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

void WEdEntityScriptsDialog::EntityPageSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  // Before WM_INITDIALOG there is no list; the entity is still kept for later.
  if (mList) mList->EntityListSetEntity(entity);
  ScriptsUpdateSelection();
}

REntEntity* WEdEntityScriptsDialog::EntityPageGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdEntityScriptsDialog::EntityListRefresh(bool changesOnly) {
  if (mList) mList->EntityListRefresh(changesOnly);
}

bool WEdEntityScriptsDialog::ScriptsGetFrameManual(uint32_t channel) const {
  // The flags are bits of mFrameManual: with 0b1010, channels 1 and 3 are frame-by-frame. Channels
  // past the range read as not manual.
  return channel < kFrameManualChannels && ((mFrameManual >> channel) & 1u) != 0;
}

void WEdEntityScriptsDialog::ScriptsSetFrameManual(uint32_t channel, bool manual) {
  if (channel >= kFrameManualChannels) return;
  // Channel 3, for example, sets or clears bit 8. Channels outside the range are ignored.
  const uint64_t bit = uint64_t(1) << channel;
  mFrameManual = manual ? mFrameManual | bit : mFrameManual & ~bit;
}

void WEdEntityScriptsDialog::ScriptsSelect(int32_t channel) {
  // The list sends only its own rows; the flags exist for those channels alone.
  if (channel < 0 || uint32_t(channel) >= kFrameManualChannels) return;
  // The selection is kept even when the entity has fewer channels; SelectedProcess then answers
  // null.
  mSelected = uint32_t(channel);
  ScriptsUpdateSelection();
}

IEntScriptProcess* WEdEntityScriptsDialog::SelectedProcess() {
  REntEntity* entity = EntityPageGetEntity();
  // Null without an entity, or when the selected channel is past the entity's process count.
  if (!entity || mSelected >= entity->EntityGetProcessCount()) return nullptr;
  return entity->EntityGetProcess(mSelected, false);
}

void WEdEntityScriptsDialog::ScriptsUpdateSelection() {
  IEntScriptProcess* process = SelectedProcess();
  if (mChannelText) {
    if (process)
      mChannelText->WindowSetText("%d: %s", int(mSelected), ScriptName(process));
    else
      mChannelText->WindowSetText("%d: (no script)", int(mSelected));
  }
  // A change of state runs the box's own handler, which stores the same value.
  if (mFrameManualBox) mFrameManualBox->CheckBoxSetChecked(ScriptsGetFrameManual(mSelected));
  ScriptsUpdateTime();
}

void WEdEntityScriptsDialog::ScriptsUpdateTime() {
  if (!mFrameText) return;
  IEntScriptProcess* process = SelectedProcess();
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  // Frame numbers show only for a frame-by-frame channel running a script; otherwise the text is
  // emptied.
  if (script && ScriptsGetFrameManual(mSelected))
    mFrameText->WindowSetText("%.1f / %.1f", double(process->EntScriptProcessGetFrame()),
                              double(script->EntScriptGetFrameCount()));
  else
    mFrameText->WindowSetText("%s", "");
}

void WEdEntityScriptsDialog::ScriptsStep(int32_t direction, bool fast) {
  IEntScriptProcess* process = SelectedProcess();
  IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
  if (!script) return;
  const float count = script->EntScriptGetFrameCount();
  // A script of no length has no frame to go to (and wrapping by adding its length
  // would never end).
  if (!(count > 0.0f)) return;
  const float step = fast ? script->EntScriptGetFrameRate() : 1.0f;
  // The remainder wraps in one go, however many lengths the step spans.
  float frame = std::fmod(std::trunc(process->EntScriptProcessGetFrame()) + (direction < 0 ? -step : step), count);
  if (frame < 0.0f) frame += count;
  if (frame >= count) frame = 0.0f;  // a remainder just below 0 rounds up to the length
  // A non-finite result, such as one from a non-finite frame rate, leaves the frame as it is.
  if (!std::isfinite(frame)) return;
  process->EntScriptProcessSetFrame(frame);
  ScriptsUpdateTime();
}

// --- Inputs ------------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityAgentInputListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityAgentInputListView)
void WEdEntityAgentInputListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

void WEdEntityAgentInputListView::EntityListSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  // An impossible generation, so a later change-only refresh does not mistake the new agent for
  // the one shown before.
  mGeneration = 0xFFFFFFFFu;
  EntityListRefresh(false);
}

void WEdEntityAgentInputListView::EntityListRefresh(bool changesOnly) {
  IEntAgent* agent = AgentOf(ObjCast<REntEntity>(mEntity.GetObject()));
  // A full refresh, or no agent, always rebuilds; with no agent the rebuild only empties the list.
  bool rebuild = !changesOnly || !agent;
  if (agent && agent->EntAgentGetGeneration() != mGeneration) {
    mGeneration = agent->EntAgentGetGeneration();
    rebuild = true;
  }
  if (rebuild) {
    // mShownValue holds one entry per row, so rows are deleted only when some were shown.
    if (!mShownValue.empty()) {
      mShownValue.clear();
      ListDeleteAllItems();
    }
    if (!agent) return;
    for (uint32_t i = 0; i < agent->EntAgentGetInputCount(); ++i) {
      const uint32_t row = ListAddItem();
      // ListAddItem answers 0 on failure; the loop stops, and mShownValue then counts only the
      // rows actually added.
      if (!row) break;
      ListSetItemText(row, 0, STR_Va("%d", int(i)));
      IEntAgentInput* input = agent->EntAgentGetInput(i);
      const char* name = input ? input->EntAgentInputGetName() : nullptr;
      if (!input)
        ListSetItemText(row, 1, "(no input)");
      else if (input->EntAgentInputGetFlags() & AGENT_INPUT_LOCAL)
        ListSetItemText(row, 1, STR_Va("(L) %s", name ? name : ""));
      else
        ListSetItemText(row, 1, name ? name : "");
      // An empty cached value, so the loop below writes every row's value.
      mShownValue.emplace_back();
    }
  }
  for (uint32_t i = 0; i < mShownValue.size(); ++i) {
    // The agent is never null here: without one, the rebuild above has already returned.
    IEntAgentInput* input = agent->EntAgentGetInput(i);
    // A missing input shows "(no value)", and a null value shows as empty.
    const char* value = input ? input->EntAgentInputGetValue() : "(no value)";
    if (!value) value = "";
    if (strcasecmp(value, *mShownValue[i]) == 0) continue;
    mShownValue[i] = value;
    // Row i + 1 shows input i.
    ListSetItemText(i + 1, 2, value);
  }
}

LRESULT WEdEntityAgentInputListView::ControlOnWmNotify(uint32_t code, void* header) {
  if ((code == uint32_t(NM_DBLCLK) || code == uint32_t(NM_RCLICK)) && AgentOf(ObjCast<REntEntity>(mEntity.GetObject()))) {
    uint32_t column = 0;
    // Only the Value column opens the box.
    if (const uint32_t item = ListGetMouseItem(&column); item && column == 2) ValueChoose(item - 1);
  }
  return WListView::ControlOnWmNotify(code, header);
}

void WEdEntityAgentInputListView::ValueChoose(uint32_t index) {
  IEntAgent* agent = AgentOf(ObjCast<REntEntity>(mEntity.GetObject()));
  IEntAgentInput* input = agent ? agent->EntAgentGetInput(index) : nullptr;
  // Inputs with no values to choose from, and local inputs, are left unchanged.
  if (!input || input->EntAgentInputGetValueCount() == 0 || (input->EntAgentInputGetFlags() & AGENT_INPUT_LOCAL))
    return;
  const uint32_t count = input->EntAgentInputGetValueCount();
  const char* current = input->EntAgentInputGetValue();
  uint32_t preselect = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* value = input->EntAgentInputGetValueName(i);
    // preselect is the 1-based entry of the current value, 0 when it matches none; with duplicate
    // names the last one wins.
    if (current && value && strcasecmp(value, current) == 0) preselect = i + 1;
  }
  const CDatString list = SelectList(count, [&](uint32_t i) { return input->EntAgentInputGetValueName(i); });
  std::vector<CDatString> offered(count);
  // The names are copied before the box runs, so the answer maps onto what was offered.
  for (uint32_t i = 0; i < count; ++i) offered[i] = input->EntAgentInputGetValueName(i);
  // The generation is kept, so an agent rebuilt while the box was open can be told apart.
  const uint32_t generation = agent->EntAgentGetGeneration();
  const bool chosen =
      WIN_SelectBox(preselect, "Select Input Value", *list, "Please select a new value for this input:");
  // The box ran messages: take the input again, and only from the same script.
  agent = AgentOf(ObjCast<REntEntity>(mEntity.GetObject()));
  input = agent && agent->EntAgentGetGeneration() == generation ? agent->EntAgentGetInput(index) : nullptr;
  // A value holding ';' shows as several entries, so the box can answer past the
  // values: such an answer is ignored. The input may refuse the value.
  if (chosen && input && preselect >= 1 && preselect <= offered.size())
    input->EntAgentInputSetValue(*offered[preselect - 1]);
  // A full refresh, so the list shows the input's value whether or not it took the one chosen.
  EntityListRefresh(false);
}

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityAgentInputDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityAgentInputDialog)
void WEdEntityAgentInputDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_INPUTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

LRESULT WEdEntityAgentInputDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  mList = WIN_BindControl<WEdEntityAgentInputListView>(this, IDC_ED_ENTITY_INPUTS_LIST, "Inputs");
  SetUpList(mList, kInputsColumns);
  // The page starts with no entity, so the list is empty until the agent page passes one on.
  mList->EntityListSetEntity(nullptr);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

// Enter and Escape in the sub-page reach it first: they must not end it either.
bool WEdEntityAgentInputDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

// --- Actions -----------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityAgentActionListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityAgentActionListView)
void WEdEntityAgentActionListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

void WEdEntityAgentActionListView::EntityListSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  // An impossible generation, so the next change-only refresh compares against a fresh value.
  mGeneration = 0xFFFFFFFFu;
  EntityListRefresh(false);
}

void WEdEntityAgentActionListView::EntityListRefresh(bool changesOnly) {
  IEntAgent* agent = AgentOf(ObjCast<REntEntity>(mEntity.GetObject()));
  // A changed generation rebuilds the list. A change-only refresh of an unchanged agent does
  // nothing. A full refresh, or no agent, rebuilds, and with no agent the list ends up empty.
  if (agent && agent->EntAgentGetGeneration() != mGeneration)
    mGeneration = agent->EntAgentGetGeneration();
  else if (changesOnly && agent)
    return;
  if (ListGetItemCount() > 0) ListDeleteAllItems();
  if (!agent) return;
  for (uint32_t i = 0; i < agent->EntAgentGetActionCount(); ++i) {
    const uint32_t row = ListAddItem();
    if (!row) break;
    ListSetItemText(row, 0, STR_Va("%d", int(i)));
    IEntAgentAction* action = agent->EntAgentGetAction(i);
    // A missing action shows "(no action)", and a null name shows as empty.
    const char* name = action ? action->EntAgentActionGetName() : "(no action)";
    ListSetItemText(row, 1, name ? name : "");
  }
}

LRESULT WEdEntityAgentActionListView::ControlOnWmNotify(uint32_t code, void* header) {
  if (code == uint32_t(NM_DBLCLK) || code == uint32_t(NM_RCLICK)) {
    IEntAgent* agent = AgentOf(ObjCast<REntEntity>(mEntity.GetObject()));
    uint32_t column = 0;
    // The mouse item is looked up only when there is an agent; 0 otherwise means no row.
    const uint32_t item = agent ? ListGetMouseItem(&column) : 0;
    // Only the Action Name column runs the action, and it runs on the agent at once.
    if (item && column == 1)
      if (IEntAgentAction* action = agent->EntAgentGetAction(item - 1)) action->EntAgentActionExecute(agent);
  }
  return WListView::ControlOnWmNotify(code, header);
}

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityAgentActionDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityAgentActionDialog)
void WEdEntityAgentActionDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_ACTIONS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  sClass->WindowClassRegisterCommandHandler("ImmediateAction_Clicked", [](RObject* object, uint32_t, char**) {
    ActionsPage(object)->ActionsEditImmediate();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("ImmediateActionCall_Clicked", [](RObject* object, uint32_t, char**) {
    ActionsPage(object)->ActionsCallImmediate();
    return false;
  });
}

LRESULT WEdEntityAgentActionDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  mList = WIN_BindControl<WEdEntityAgentActionListView>(this, IDC_ED_ENTITY_ACTIONS_LIST, "Actions");
  SetUpList(mList, kActionsColumns);
  // The page starts with no entity, so the list is empty and the buttons act on nothing.
  mList->EntityListSetEntity(nullptr);
  // The button names match the "_Clicked" commands registered in StaticClassInit.
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_IMMEDIATE_CHANGE, "ImmediateAction");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_IMMEDIATE_CALL, "ImmediateActionCall");
  mImmediateEdit = WIN_BindControl<WEditBox>(this, IDC_ED_ENTITY_IMMEDIATE_TEXT, nullptr);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

bool WEdEntityAgentActionDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

void WEdEntityAgentActionDialog::ActionsSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  // Only the reference is set here; the agent page sets the list's entity itself.
  mEntity.Set(entity);
}

IEntAgent* WEdEntityAgentActionDialog::Agent() { return AgentOf(ObjCast<REntEntity>(mEntity.GetObject())); }

void WEdEntityAgentActionDialog::ActionsEditImmediate() {
  // Without an agent the immediate text cannot be edited.
  if (!Agent()) return;
  CDatString text;
  double unused = 0.0;
  // When the user cancels, the text and the display stay as they were; the number that FIELD_Ask
  // fills is not used.
  if (!FIELD_Ask(kImmediateField, "Immediate Action", *mImmediate,
                 "Please enter the text of an action to execute when the Call button is clicked:", text, unused))
    return;
  mImmediate = text;
  if (mImmediateEdit) mImmediateEdit->WindowSetText("%s", *mImmediate);
}

void WEdEntityAgentActionDialog::ActionsCallImmediate() {
  IEntAgent* agent = Agent();
  // Nothing runs without an agent or while the text is empty.
  if (agent && mImmediate.GetLength() > 0) agent->EntAgentExecuteImmediateAction(*mImmediate);
}

// --- Agent page --------------------------------------------------------------

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityAgentDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityAgentDialog)
void WEdEntityAgentDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_AGENT);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  sClass->WindowClassRegisterCommandHandler("AgentEnable_Checked", [](RObject* object, uint32_t, char**) {
    AgentPage(object)->AgentSetMode(true);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("AgentEnable_Unchecked", [](RObject* object, uint32_t, char**) {
    AgentPage(object)->AgentSetMode(false);
    return false;
  });
}

LRESULT WEdEntityAgentDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  // The tab control resizes with the page, and so the sub-pages inside it follow.
  mTabs = WIN_BindControl<WTabControl>(this, IDC_ED_ENTITY_AGENT_TABS, nullptr);
  mTabs->WindowSetAutoResize(true, true);
  // ED_EntityAddPage answers null when a page cannot be created; the page accessors' callers check
  // for that.
  mInputsPage.Set(ED_EntityAddPage(mTabs, new WEdEntityAgentInputDialog, "Inputs"));
  mActionsPage.Set(ED_EntityAddPage(mTabs, new WEdEntityAgentActionDialog, "Actions"));
  mEnable = WIN_BindControl<WCheckBox>(this, IDC_ED_ENTITY_AGENT_ENABLE, "AgentEnable");
  // Without an entity there is no agent to switch on.
  EnableWindow(GetDlgItem(hwnd, int(IDC_ED_ENTITY_AGENT_ENABLE)), FALSE);
  // The warning stays hidden until an entity with an agent lacking "Default" is set.
  ShowWindow(GetDlgItem(hwnd, int(IDC_ED_ENTITY_AGENT_NO_DEFAULT)), SW_HIDE);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

bool WEdEntityAgentDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

WEdEntityAgentInputDialog* WEdEntityAgentDialog::AgentGetInputsPage() {
  return ObjCast<WEdEntityAgentInputDialog>(mInputsPage.GetObject());
}

WEdEntityAgentActionDialog* WEdEntityAgentDialog::AgentGetActionsPage() {
  return ObjCast<WEdEntityAgentActionDialog>(mActionsPage.GetObject());
}

void WEdEntityAgentDialog::EntityPageSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  WEdEntityAgentInputDialog* inputs = AgentGetInputsPage();
  WEdEntityAgentActionDialog* actions = AgentGetActionsPage();
  // Before the pages' WM_INITDIALOG there are no lists to pass the entity to.
  if (inputs && inputs->InputsGetList()) inputs->InputsGetList()->EntityListSetEntity(entity);
  if (actions && actions->ActionsGetList()) actions->ActionsGetList()->EntityListSetEntity(entity);
  if (actions) actions->ActionsSetEntity(entity);
  // A new entity always starts outside agent mode.
  mAgentMode = false;
  if (mEnable) {
    // Unticking a ticked box empties the new entity's channels through its handler.
    mEnable->CheckBoxSetChecked(false);
    // The box is usable only when the new entity has an agent.
    EnableWindow(mEnable->WindowGetHandle(), entity && entity->EntityGetAgent() ? TRUE : FALSE);
  }
  AgentShowDefaultWarning();
}

bool WEdEntityAgentDialog::AgentLacksDefault() {
  REntEntity* entity = EntityPageGetEntity();
  IEntAgent* agent = entity ? entity->EntityGetAgent() : nullptr;
  // Without an agent there is nothing to warn about, so the answer is false.
  return agent && !agent->EntAgentGetActionNamed("Default");
}

void WEdEntityAgentDialog::AgentShowDefaultWarning() {
  // SW_SHOWNA shows the warning without activating it; without a window nothing is shown.
  if (HWND hwnd = WindowGetHandle())
    ShowWindow(GetDlgItem(hwnd, int(IDC_ED_ENTITY_AGENT_NO_DEFAULT)), AgentLacksDefault() ? SW_SHOWNA : SW_HIDE);
}

REntEntity* WEdEntityAgentDialog::EntityPageGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdEntityAgentDialog::EntityInputsRefresh(bool changesOnly) {
  WEdEntityAgentInputDialog* inputs = AgentGetInputsPage();
  if (inputs && inputs->InputsGetList()) inputs->InputsGetList()->EntityListRefresh(changesOnly);
}

void WEdEntityAgentDialog::EntityActionsRefresh(bool changesOnly) {
  WEdEntityAgentActionDialog* actions = AgentGetActionsPage();
  if (actions && actions->ActionsGetList()) actions->ActionsGetList()->EntityListRefresh(changesOnly);
  // The agent's text may have been imported again since.
  AgentShowDefaultWarning();
}

void WEdEntityAgentDialog::AgentSetMode(bool on) {
  REntEntity* entity = EntityPageGetEntity();
  if (!entity) return;
  // Only the entity's own channels: attached entities keep what they run.
  for (uint32_t i = 0; i < entity->EntityGetProcessCount(); ++i) {
    // Both the current process and the one blending out are ended.
    for (bool outgoing : {false, true}) {
      if (IEntScriptProcess* process = entity->EntityGetProcess(i, outgoing)) {
        // The slot is emptied before the process is deleted, so the entity never holds a freed
        // process.
        entity->EntitySetProcess(i, nullptr, outgoing);
        delete process;
      }
    }
  }
  // Switching on and switching off both empty the channels first; only the flag differs.
  mAgentMode = on;
}

}  // namespace TRV
