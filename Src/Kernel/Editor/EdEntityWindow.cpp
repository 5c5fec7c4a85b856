#include "Editor/EdEntityWindow.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "Core/ControlBind.h"
#include "Core/Controls.h"
#include "Core/Lib.h"
#include "Core/Profiler.h"
#include "Core/TabControl.h"
#include "Core/TypedName.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdEntityPages.h"
#include "Editor/EdMain.h"
#include "Editor/EdModeless.h"
#include "Editor/EdResources.h"
#include "Ent/EntAgent.h"
#include "Ent/EntScript.h"
#include "Ent/EntScriptDriver.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbWorkspace.h"
#include "Core/TypedField.h"
#include "View/EdRenderWindowBase.h"
#include "View/InBindMap.h"
#include "View/InKeys.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

bool RegisterEntityWindowTemplate() {
  namespace dlg = win32::dlg;
  win32::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
  dialog.cx = 242;
  dialog.cy = 305;
  dialog.caption = "Entity";
  dialog.items = {
      dlg::GroupBox("Entity", IDC_STATIC, 4, 2, 234, 48),
      dlg::EditText(int(IDC_ED_ENTITY_NAME), 10, 14, 170, 14, ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_ED_ENTITY_CHANGE), 184, 14, 48, 14),
      dlg::LText("Params", IDC_STATIC, 10, 33, 26, 10),
      dlg::EditText(int(IDC_ED_ENTITY_PARAMS), 38, 31, 142, 14, ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_ED_ENTITY_PARAMS_CHANGE), 184, 31, 48, 14),
      dlg::GroupBox("Satellite Node Name", IDC_STATIC, 4, 52, 234, 30),
      dlg::EditText(int(IDC_ED_ENTITY_SATELLITE_NAME), 10, 63, 170, 14, ES_READONLY | ES_AUTOHSCROLL),
      dlg::PushButton("Change", int(IDC_ED_ENTITY_SATELLITE_CHANGE), 184, 63, 48, 14),
      dlg::Control("", int(IDC_ED_ENTITY_TABS), WC_TABCONTROLA, WS_TABSTOP, 4, 86, 234, 196),
      dlg::PushButton("Refresh", int(IDC_ED_ENTITY_REFRESH), 4, 286, 234, 15),
  };
  return win32::RegisterDialogTemplate(LIB_GetLibraryHandle(), int(IDD_ED_ENTITY_WINDOW), std::move(dialog));
}

// The entity is chosen in a box of blueprints, which its field only shows; the
// parameters are free text for the blueprint to read; the satellite is a node's
// name.
const STypedField kParamsField{IDD_ED_ENTITY_WINDOW, IDC_ED_ENTITY_PARAMS, IDC_ED_ENTITY_PARAMS_CHANGE,
                               "entity parameters", EFieldHolds::kFreeText};
const STypedField kSatelliteField{IDD_ED_ENTITY_WINDOW, IDC_ED_ENTITY_SATELLITE_NAME, IDC_ED_ENTITY_SATELLITE_CHANGE,
                                  "satellite node", EFieldHolds::kName};
const bool sEntityWindowFieldsDeclared =
    FIELD_Declare(kParamsField) && FIELD_Declare(kSatelliteField) &&
    FIELD_Declare({IDD_ED_ENTITY_WINDOW, IDC_ED_ENTITY_NAME, 0, "entity", EFieldHolds::kShown});

const bool sEdEntityWindowTemplateRegistered = RegisterEntityWindowTemplate();

WEdEntityWindow* Window(RObject* object) { return static_cast<WEdEntityWindow*>(object); }

WEdRenderWindowBase* RenderWindow() { return ObjCast<WEdRenderWindowBase>(ED_GetRenderWindow()); }

// The blueprints of the workspace, depth first in tree order. Objects are leaves:
// only folders and files are looked into.
std::vector<ROrbBlueprintBase*> CollectBlueprints(ROrbTreeItem* root) {
  std::vector<ROrbBlueprintBase*> found;
  if (!root) return found;
  // Children are pushed last first, so the first child is taken next.
  std::vector<ROrbTreeItem*> stack{root};
  while (!stack.empty()) {
    ROrbTreeItem* item = stack.back();
    stack.pop_back();
    if (item != root && ObjCast<ROrbObject>(item)) {
      if (ROrbBlueprintBase* blueprint = ObjCast<ROrbBlueprintBase>(item)) found.push_back(blueprint);
      continue;
    }
    for (TDatTreeIter<ROrbTreeItem> child(item, true); child; ++child) stack.push_back(*child);
  }
  return found;
}

// Makes `process` (may be null) the current one of `channel`, ending the one it
// replaces: the entity does not end it, and an attached entity's factory may have
// started one there.
void PlaceProcess(REntEntity* entity, uint32_t channel, IEntScriptProcess* process) {
  IEntScriptProcess* old = entity->EntityGetProcess(channel, false);
  if (old == process) return;
  entity->EntitySetProcess(channel, process, false);
  delete old;
}

// A new process of the script `name` of `entity` (at its first frame, full
// weight); null when the entity has no such script.
IEntScriptProcess* SpawnByName(REntEntity* entity, const char* name) {
  IEntScript* script = entity->EntityGetScriptNamed(name);
  return script ? script->EntScriptSpawnProcess(entity) : nullptr;
}

}  // namespace

VCoords3 ED_EntityRelativeFrame(const VCoords3& entity, const VCoords3& satellite) {
  VCoords3 frame;
  const VVec3 offset = satellite.origin - entity.origin;
  for (uint32_t k = 0; k < 3; ++k) {
    const float scale = entity.scale[k];
    // A flattened entity has no extent along that axis to measure in.
    frame.origin[k] = scale != 0.0f ? (offset | entity.axes[k]) / scale : 0.0f;
    frame.scale[k] = scale != 0.0f ? satellite.scale[k] / scale : 0.0f;
    for (uint32_t j = 0; j < 3; ++j) frame.axes[j][k] = satellite.axes[j] | entity.axes[k];
  }
  return frame;
}

TRV_IMPLEMENT_ABSTRACT_CLASS(WEdEntityWindowBase, WDialog, WDialogClass)

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityWindow, WEdEntityWindowBase, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityWindow)
void WEdEntityWindow::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_WINDOW);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // The window lives as long as the workspace: its close box only hides it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    Window(object)->EntityShow(false);
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("Refresh_Clicked", [](RObject* object, uint32_t, char**) {
    Window(object)->EntityRefresh();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("CurEntity_Clicked", [](RObject* object, uint32_t, char**) {
    Window(object)->EntityChooseBlueprint();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("CurEntityParams_Clicked", [](RObject* object, uint32_t, char**) {
    Window(object)->EntityEditParams();
    return false;
  });
  sClass->WindowClassRegisterCommandHandler("Satellite_Clicked", [](RObject* object, uint32_t, char**) {
    Window(object)->EntityEditSatelliteName();
    return false;
  });
}

WEdEntityWindow::WEdEntityWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h) : mX(x), mY(y), mW(w), mH(h) {}

WEdEntityWindow::~WEdEntityWindow() { EntitySetBlueprint(nullptr); }

LRESULT WEdEntityWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) {
  if (msg != WM_INITDIALOG || hwnd != WindowGetHandle()) return WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_REFRESH, "Refresh");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_CHANGE, "CurEntity");
  mNameEdit = WIN_BindControl<WEditBox>(this, IDC_ED_ENTITY_NAME, nullptr);
  mNameEdit->WindowSetText("(No entity)");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_PARAMS_CHANGE, "CurEntityParams");
  mParamsEdit = WIN_BindControl<WEditBox>(this, IDC_ED_ENTITY_PARAMS, nullptr);
  mParamsEdit->WindowSetText("%s", "");
  WIN_BindControl<WButton>(this, IDC_ED_ENTITY_SATELLITE_CHANGE, "Satellite");
  mSatelliteEdit = WIN_BindControl<WEditBox>(this, IDC_ED_ENTITY_SATELLITE_NAME, "SatelliteName");
  mSatelliteEdit->WindowSetText("%s", *mSatelliteName);
  mTabs = WIN_BindControl<WTabControl>(this, IDC_ED_ENTITY_TABS, nullptr);
  mTabs->WindowSetAutoResize(true, true);
  mScriptsPage.Set(ED_EntityAddPage(mTabs, new WEdEntityScriptsDialog, "Processes"));
  mAgentPage.Set(ED_EntityAddPage(mTabs, new WEdEntityAgentDialog, "Agent"));
  WDialog::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  return 1;
}

WEdEntityScriptsDialog* WEdEntityWindow::EntityGetScriptsPage() {
  return ObjCast<WEdEntityScriptsDialog>(mScriptsPage.GetObject());
}

WEdEntityAgentDialog* WEdEntityWindow::EntityGetAgentPage() { return ObjCast<WEdEntityAgentDialog>(mAgentPage.GetObject()); }

REntNode* WEdEntityWindow::EntityGetSatelliteNode() {
  // The node goes with its entity, also when the entity is deleted elsewhere.
  return EntityGetEntity() ? ObjCast<REntNode>(mSatelliteNode.GetObject()) : nullptr;
}

bool WEdEntityWindow::EntitySetBlueprint(RObject* blueprint) {
  // Script names of the current slots, kept across a rebuild of the same blueprint.
  std::vector<CDatString> kept;
  if (REntEntity* old = EntityGetEntity()) {
    if (blueprint && blueprint == mBlueprint.GetObject()) {
      kept.resize(old->EntityGetProcessCount());
      for (uint32_t i = 0; i < kept.size(); ++i) {
        IEntScriptProcess* process = old->EntityGetProcess(i, false);
        IEntScript* script = process ? process->EntScriptProcessGetScript() : nullptr;
        if (script) kept[i] = script->EntScriptGetName();
      }
    }
  }
  mSatelliteNode.Set(nullptr);
  if (RObject* old = mEntity.GetObject()) {
    mEntity.Set(nullptr);
    delete old;
  }
  mBlueprint.SetOwner(this);
  mEntity.SetOwner(this);
  mBlueprint.Set(blueprint);
  if (ROrbBlueprintBase* factory = ObjCast<ROrbBlueprintBase>(blueprint))
    mEntity.Set(factory->EntityFactoryNew(*mParams));
  REntEntity* entity = EntityGetEntity();
  if (!entity) {
    // Whatever the factory gave that is no entity is not kept either.
    if (RObject* stray = mEntity.GetObject()) {
      mEntity.Set(nullptr);
      delete stray;
    }
    mBlueprint.Set(nullptr);
  }
  if (entity) {
    auto* node = new ROrbBoneHierarchyNode;
    node->NodeSetName(*mSatelliteName);
    // An entity that keeps no nodes of its callers leaves the node to us.
    if (entity->EntitySetNode(entity->EntityGetNodeCount(), node))
      mSatelliteNode.Set(node);
    else
      delete node;
    for (uint32_t i = 0; i < kept.size(); ++i) {
      IEntScriptProcess* process = *kept[i] ? SpawnByName(entity, *kept[i]) : nullptr;
      if (!process) continue;
      PlaceProcess(entity, i, process);
      // Mimicking attachments follow the carrier's choice, or stop when they lack it.
      const char* name = process->EntScriptProcessGetScript()->EntScriptGetName();
      for (uint32_t a = 0; a < entity->EntityGetAttachmentCount(); ++a) {
        REntAttachment* attachment = entity->EntityGetAttachment(a);
        REntEntity* child = attachment ? attachment->AttachmentGetChildEntity() : nullptr;
        if (child && (attachment->AttachmentGetFlags() & REntAttachment::ATTACHMENT_SCRIPT_MIMIC))
          PlaceProcess(child, i, SpawnByName(child, name));
      }
    }
  }
  if (WEdRenderWindowBase* render = RenderWindow()) render->RenderSetEntity(entity);
  if (WEdEntityScriptsDialog* page = EntityGetScriptsPage()) page->EntityPageSetEntity(entity);
  if (WEdEntityAgentDialog* page = EntityGetAgentPage()) page->EntityPageSetEntity(entity);
  return true;
}

ROrbBlueprintBase* WEdEntityWindow::EntityGetBlueprint() { return ObjCast<ROrbBlueprintBase>(mBlueprint.GetObject()); }

bool WEdEntityWindow::EntityRefresh() {
  RObject* blueprint = mBlueprint.GetObject();
  if (!blueprint) return false;
  EntitySetBlueprint(blueprint);
  return true;
}

REntEntity* WEdEntityWindow::EntityGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

bool WEdEntityWindow::EntityTick(float dt) {
  REntEntity* entity = EntityGetEntity();
  if (!entity) return false;
  WEdEntityScriptsDialog* scripts = EntityGetScriptsPage();
  WEdEntityAgentDialog* agent = EntityGetAgentPage();
  {
    CProfScope scope("Tick");
    ENT_DriveScripts(entity, dt, agent && agent->AgentGetMode(), scripts ? scripts->ScriptsGetFrameManualMask() : 0);
  }
  REntNode* satellite = EntityGetSatelliteNode();
  WEdRenderWindowBase* render = RenderWindow();
  if (satellite && render)
    satellite->NodeSetCoords(ED_EntityRelativeFrame(entity->EntityGetCoords(), render->RenderGetCamera()), true);
  if (scripts) scripts->EntityListRefresh(true);
  if (agent) {
    agent->EntityInputsRefresh(true);
    agent->EntityActionsRefresh(true);
  }
  return true;
}

void WEdEntityWindow::EntityShow(bool show) { mShown = ED_ShowModeless(this, show, mX, mY, mW, mH); }

bool WEdEntityWindow::EntityOnInputEvent(SInEvent* event, IInTracker*) {
  if (!event || event->type == IN_EVENT_MOVE || event->type == IN_EVENT_DRAG) return false;
  if (event->type != IN_EVENT_PRESS && event->type != IN_EVENT_RELEASE) return false;
  REntEntity* entity = EntityGetEntity();
  IEntAgent* agent = entity ? entity->EntityGetAgent() : nullptr;
  WEdEntityAgentDialog* page = EntityGetAgentPage();
  if (!agent || !page || !page->AgentGetMode()) return false;
  return agent->EntAgentKeyEvent(IN_NameForKey(event->key, event->modifiers), event->type == IN_EVENT_RELEASE);
}

bool WEdEntityWindow::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

void WEdEntityWindow::EntitySetSatelliteName(const char* name) {
  mSatelliteName = name;
  if (REntNode* node = EntityGetSatelliteNode()) node->NodeSetName(*mSatelliteName);
  if (mSatelliteEdit) mSatelliteEdit->WindowSetText("%s", *mSatelliteName);
}

void WEdEntityWindow::EntityChooseBlueprint() {
  std::vector<ROrbBlueprintBase*> blueprints = CollectBlueprints(ED_GetWorkspace());
  if (blueprints.empty()) return;
  std::stable_sort(blueprints.begin(), blueprints.end(), [](ROrbBlueprintBase* a, ROrbBlueprintBase* b) {
    return strcasecmp(a->OrbItemGetName(), b->OrbItemGetName()) < 0;
  });
  CDatString list;
  uint32_t index = 0;
  RObject* current = mBlueprint.GetObject();
  for (uint32_t i = 0; i < blueprints.size(); ++i) {
    list.Appendf("%s;", blueprints[i]->OrbItemGetName());
    if (static_cast<RObject*>(blueprints[i]) == current) index = i + 1;
  }
  if (!WIN_SelectBox(index, "Select Entity Blueprint", *list, "Please select an Entity Blueprint to activate:")) return;
  // A name holding ';' shows as several entries, so the box can offer more entries
  // than there are blueprints; those pick nothing, and the entity stays as it is.
  // OK with no entry chosen takes the entity away, whatever the box started on.
  if (index > blueprints.size()) return;
  ROrbBlueprintBase* chosen = index >= 1 ? blueprints[index - 1] : nullptr;
  // Kept before the build: a factory may run workspace code.
  const CDatString name(chosen ? chosen->OrbItemGetName() : "(No entity)");
  EntitySetBlueprint(chosen);
  if (mNameEdit) mNameEdit->WindowSetText("%s", *name);
  if (WEdRenderWindowBase* render = RenderWindow()) {
    render->WindowSetText("%s", *name);
    render->RenderRequestFrames();
  }
}

void WEdEntityWindow::EntityEditParams() {
  CDatString text;
  double unused = 0.0;
  if (!FIELD_Ask(kParamsField, "Entity Parameters", *mParams,
                 "Please enter the parameter string to use during entity creation by your blueprint:", text, unused))
    return;
  mParams = text;
  if (mParamsEdit) mParamsEdit->WindowSetText("%s", *mParams);
}

void WEdEntityWindow::EntityEditSatelliteName() {
  CDatString name;
  double unused = 0.0;
  if (!FIELD_Ask(kSatelliteField, "Satellite Node Name", *mSatelliteName,
                 "Please enter the new name of the satellite node:", name, unused))
    return;
  // Nodes are found by name, letter case aside: under the name of another node of
  // the entity the satellite would never be found, and that node would be found in
  // its place.
  REntEntity* entity = EntityGetEntity();
  REntNode* other = entity ? entity->EntityGetNodeNamed(*name, false) : nullptr;
  if (other && other != EntityGetSatelliteNode()) {
    WIN_OkBox("Satellite Node Name", "The entity has a node named \"%s\" already; nothing is changed.",
              other->NodeGetName());
    return;
  }
  // The node's name is a shared text: one the workspace holds in other letters
  // would be given in those.
  REntNode* satellite = EntityGetSatelliteNode();
  const CDatString current(satellite ? satellite->NodeGetName() : *mSatelliteName);
  if (const char* spelling = ORB_TypedSpellingRefused(*name, *current)) {
    NAME_ShowRefusal("Satellite Node Name", spelling, "; nothing is changed.");
    return;
  }
  ORB_SetTypedName(*current, *name, [this](const char* typed) { EntitySetSatelliteName(typed); });
}

WEdEntityWindowBase* ED_EntityCreateWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  WEdEntityWindow* window = new WEdEntityWindow(x, y, w, h);
  window->EntityShow(true);
  return window;
}

}  // namespace TRV
