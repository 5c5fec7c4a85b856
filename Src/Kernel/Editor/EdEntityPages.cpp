#include "Editor/EdEntityPages.h"

#include "Core/ControlBind.h"
#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Editor/EdResources.h"
#include "Ent/EntScript.h"
#include "Orb/EntEntity.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterPageTemplates() {
  namespace dlg = win32::dlg;
  constexpr DWORD kPage = WS_CHILD | DS_CONTROL;
  win32::DialogTemplate scripts;
  scripts.style = kPage;
  scripts.cx = 222;
  scripts.cy = 158;
  scripts.items = {
      dlg::Control("", int(IDC_ED_ENTITY_SCRIPTS_LIST), WC_LISTVIEWA,
                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 4, 4, 214, 118),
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
      dlg::AutoCheckBox("Enable Agent Mode", int(IDC_ED_ENTITY_AGENT_ENABLE), 4, 4, 120, 10),
      dlg::Control("", int(IDC_ED_ENTITY_AGENT_TABS), WC_TABCONTROLA, WS_TABSTOP, 4, 18, 214, 136),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_ENTITY_SCRIPTS), std::move(scripts)) &&
         win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_ENTITY_AGENT), std::move(agent));
}

const bool sTemplatesRegistered = RegisterPageTemplates();

WEdEntityAgentDialog* AgentPage(RObject* object) { return static_cast<WEdEntityAgentDialog*>(object); }

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityScriptsDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityScriptsDialog)
void WEdEntityScriptsDialog::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_SCRIPTS);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
}

LRESULT WEdEntityScriptsDialog::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

bool WEdEntityScriptsDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

void WEdEntityScriptsDialog::EntityPageSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  EntityListRefresh(false);
}

REntEntity* WEdEntityScriptsDialog::EntityPageGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdEntityScriptsDialog::EntityListRefresh(bool) {}

bool WEdEntityScriptsDialog::ScriptsGetFrameManual(uint32_t channel) const {
  return channel < kFrameManualChannels && ((mFrameManual >> channel) & 1u) != 0;
}

void WEdEntityScriptsDialog::ScriptsSetFrameManual(uint32_t channel, bool manual) {
  if (channel >= kFrameManualChannels) return;
  const uint64_t bit = uint64_t(1) << channel;
  mFrameManual = manual ? mFrameManual | bit : mFrameManual & ~bit;
}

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
  mEnable = WIN_BindControl<WCheckBox>(this, IDC_ED_ENTITY_AGENT_ENABLE, "AgentEnable");
  // Without an entity there is no agent to switch on.
  EnableWindow(GetDlgItem(hwnd, int(IDC_ED_ENTITY_AGENT_ENABLE)), FALSE);
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

bool WEdEntityAgentDialog::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

void WEdEntityAgentDialog::EntityPageSetEntity(REntEntity* entity) {
  mEntity.SetOwner(this);
  mEntity.Set(entity);
  EntityInputsRefresh(false);
  EntityActionsRefresh(false);
  mAgentMode = false;
  if (mEnable) {
    // Unticking a ticked box empties the new entity's channels through its handler.
    mEnable->CheckBoxSetChecked(false);
    EnableWindow(mEnable->WindowGetHandle(), entity && entity->EntityGetAgent() ? TRUE : FALSE);
  }
}

REntEntity* WEdEntityAgentDialog::EntityPageGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdEntityAgentDialog::EntityInputsRefresh(bool) {}

void WEdEntityAgentDialog::EntityActionsRefresh(bool) {}

void WEdEntityAgentDialog::AgentSetMode(bool on) {
  REntEntity* entity = EntityPageGetEntity();
  if (!entity) return;
  // Only the entity's own channels: attached entities keep what they run.
  for (uint32_t i = 0; i < entity->EntityGetProcessCount(); ++i) {
    for (bool outgoing : {false, true}) {
      if (IEntScriptProcess* process = entity->EntityGetProcess(i, outgoing)) {
        entity->EntitySetProcess(i, nullptr, outgoing);
        delete process;
      }
    }
  }
  mAgentMode = on;
}

}  // namespace TRV
