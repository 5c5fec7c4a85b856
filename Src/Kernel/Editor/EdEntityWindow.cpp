#include "Editor/EdEntityWindow.h"

#include "Core/Lib.h"
#include "Core/WinApp.h"
#include "Editor/EdMain.h"
#include "Editor/EdModeless.h"
#include "Editor/EdResources.h"
#include "Orb/EntEntity.h"
#include "Orb/OrbEntityBases.h"
#include "View/EdRenderWindowBase.h"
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

const bool sTemplateRegistered = RegisterEntityWindowTemplate();

}  // namespace

TRV_IMPLEMENT_ABSTRACT_CLASS(WEdEntityWindowBase, WDialog, WDialogClass)

TRV_IMPLEMENT_CLASS_RECORD(WEdEntityWindow, WEdEntityWindowBase, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WEdEntityWindow)
void WEdEntityWindow::StaticClassInit() {
  sClass->DialogClassSetDialogID(IDD_ED_ENTITY_WINDOW);
  sClass->DialogClassSetInstanceHandle(LIB_GetLibraryHandle());
  // The window lives as long as the workspace: its close box only hides it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdEntityWindow*>(object)->EntityShow(false);
    return false;
  });
}

WEdEntityWindow::WEdEntityWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h) : mX(x), mY(y), mW(w), mH(h) {}

WEdEntityWindow::~WEdEntityWindow() { EntitySetBlueprint(nullptr); }

bool WEdEntityWindow::EntitySetBlueprint(RObject* blueprint) {
  if (RObject* old = mEntity.GetObject()) {
    mEntity.Set(nullptr);
    delete old;
  }
  mBlueprint.Set(blueprint);
  if (ROrbBlueprintBase* factory = ObjCast<ROrbBlueprintBase>(blueprint))
    mEntity.Set(factory->EntityFactoryNew(*mParams));
  if (!mEntity.GetObject()) mBlueprint.Set(nullptr);
  if (WEdRenderWindowBase* render = ObjCast<WEdRenderWindowBase>(ED_GetRenderWindow()))
    render->RenderSetEntity(mEntity.GetObject());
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

bool WEdEntityWindow::EntityTick(float) { return EntityGetEntity() != nullptr; }

void WEdEntityWindow::EntityShow(bool show) { mShown = ED_ShowModeless(this, show, mX, mY, mW, mH); }

bool WEdEntityWindow::EntityOnInputEvent(SInEvent*, IInTracker*) { return false; }

bool WEdEntityWindow::OnWmCommand(uint32_t id, WWindow*, uint32_t) { return id == IDOK || id == IDCANCEL; }

WEdEntityWindowBase* ED_EntityCreateWindow(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  WEdEntityWindow* window = new WEdEntityWindow(x, y, w, h);
  window->EntityShow(true);
  return window;
}

}  // namespace TRV
