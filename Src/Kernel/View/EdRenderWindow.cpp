#include "View/EdRenderWindow.h"

#include "Core/WinApp.h"
#include "Editor/EdPrefs.h"
#include "Orb/EntEntity.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(WEdRenderWindowBase, WD3DUWindow, WClass)

TRV_IMPLEMENT_CLASS_RECORD(WEdRenderWindow, WEdRenderWindowBase, WClass)
TRV_IMPLEMENT_CLASS_NEW(WEdRenderWindow)
void WEdRenderWindow::StaticClassInit() {
  sClass->WindowClassSetStyle(CS_OWNDC | CS_DBLCLKS);
  // The window lives as long as the workspace: its close box only hides it.
  sClass->WindowClassRegisterCommandHandler("OnWindowClose", [](RObject* object, uint32_t, char**) {
    static_cast<WEdRenderWindow*>(object)->RenderShow(false);
    return false;
  });
}

WEdRenderWindow::WEdRenderWindow() { RenderShow(true); }

bool WEdRenderWindow::D3DUWindowInit() {
  mBackgroundColor = ED_PrefGetDword("RenderWindowColor", 0);
  return true;
}

bool WEdRenderWindow::D3DUWindowRender() {
  const uint32_t c = mBackgroundColor;
  const CD3DUColor colour(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                          float(c >> 24) / 255.0f);
  D3DU_Clear(true, colour, true, 1.0f, false, 0);
  if (mFramesToDraw > 0) --mFramesToDraw;
  return true;
}

void WEdRenderWindow::RenderSetEntity(RObject* entity) { mEntity.Set(entity); }

REntEntity* WEdRenderWindow::RenderGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

void WEdRenderWindow::RenderShow(bool show) {
  if (HWND hwnd = WindowGetHandle()) {
    if (show) {
      ShowWindow(hwnd, SW_SHOWNORMAL);
      EnableWindow(hwnd, TRUE);
    } else {
      EnableWindow(hwnd, FALSE);
      ShowWindow(hwnd, SW_HIDE);
    }
  }
  mShown = show;
}

bool WEdRenderWindow::RenderIsActive() { return mShown && (RenderGetEntity() || mFramesToDraw > 0); }

void WEdRenderWindow::RenderUpdate(float dt) { mFrameTime = dt; }

WEdRenderWindowBase* ED_RenderCreateWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  constexpr uint32_t kStyle = WS_OVERLAPPEDWINDOW, kExStyle = WS_EX_TOOLWINDOW;
  // The window is made at an outer position, while the layout keeps the client
  // area's: without the frame taken off, the window would creep by its frame each
  // time a workspace opens.
  if (x != WWindow::kDefault && y != WWindow::kDefault) {
    RECT rect = {LONG(int32_t(x)), LONG(int32_t(y)), LONG(int32_t(x)) + LONG(width), LONG(int32_t(y)) + LONG(height)};
    if (AdjustWindowRectEx(&rect, kStyle, FALSE, kExStyle)) {
      x = uint32_t(int32_t(rect.left));
      y = uint32_t(int32_t(rect.top));
    }
  }
  WD3DUWindow* window = D3DU_CreateWindow(WEdRenderWindow::StaticGetClass(), 0, WIN_GetMainWindow(), x, y, width,
                                          height, 16, "(No Entity)", kStyle, kExStyle, false);
  WEdRenderWindowBase* render = ObjCast<WEdRenderWindowBase>(window);
  if (window && !render) delete window;
  return render;
}

}  // namespace TRV
