/*
 * Makes a topmost tool-tip popup owned by a parent window and registers that parent's controls
 * that have tip text as tools. Each tool is identified by its control's window handle, and its
 * text is asked for by callback. The TTN_NEEDTEXTA handler maps the handle back to its control
 * object and hands out that control's current tip. Since the tip is read on each request, changing
 * it needs no re-registration.
 */
#include "Core/ToolTips.h"

#include "Core/Lib.h"
#include "win32/Windows.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(WToolTips, WControl, WClass)
TRV_IMPLEMENT_CLASS_NEW(WToolTips)
void WToolTips::StaticClassInit() { sClass->WindowClassRegisterExisting(TOOLTIPS_CLASSA); }

namespace {

// Handed out for a tool window that has no control object.
char sNoControlObject[] = "No control object";

}  // namespace

// The qualified call runs this class's WindowDestroy, so the tool-tip window goes with the object.
WToolTips::~WToolTips() { WToolTips::WindowDestroy(); }

bool WToolTips::WindowDestroy() {
  // The tool-tip window is the object's own, not an item of the dialog.
  return WWindow::WindowDestroy();
}

bool WToolTips::ControlCreate(WWindow* parent, uint32_t) {
  // The parent is set before the window is made, because ToolTipsAddControl compares each
  // control's parent with this object's parent.
  if (!ObjCast<WClass>(GetClass()) || !parent || !parent->WindowGetHandle()) return false;
  TreeSetParent(parent);
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent->WindowGetHandle(),
                              nullptr, LIB_GetApplicationHandle(), this);
  if (!hwnd) return false;
  WindowSetHandle(hwnd);
  // The topmost order is set again after creation so the tips show above the other windows.
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageA(hwnd, TTM_SETMAXTIPWIDTH, 0, LPARAM(kMaxTipWidth));
  // The loop skips this object, since it is itself a child of the parent.
  for (TDatTreeIter<WWindow> child(parent); child; ++child)
    if (WControl* control = ObjCast<WControl>(*child))
      if (control != this && control->ControlGetToolTip()) ToolTipsAddControl(control);
  return true;
}

LRESULT WToolTips::ControlOnWmNotify(uint32_t code, void* header) {
  if (code != TTN_NEEDTEXTA || !header) return 0;
  NMTTDISPINFOA* info = static_cast<NMTTDISPINFOA*>(header);
  // The tool is identified by its window.
  WControl* control = ObjCast<WControl>(StaticWindowGetObject(reinterpret_cast<HWND>(info->hdr.idFrom)));
  // TTF_IDISHWND in ToolTipsAddControl makes idFrom the control's window handle, which is mapped
  // back to its object here.
  info->lpszText = control ? const_cast<char*>(control->ControlGetToolTip()) : sNoControlObject;
  return 0;
}

bool WToolTips::ToolTipsAddControl(WControl* control) {
  HWND hwnd = WindowGetHandle();
  if (!hwnd || !control || !control->WindowGetHandle() || !control->ControlGetToolTip()) return false;
  WWindow* parent = TreeGetParent();
  if (!parent || control->TreeGetParent() != parent) return false;
  TOOLINFOA tool{};
  tool.cbSize = sizeof(tool);
  // TTF_SUBCLASS lets the tool-tip control watch the control's mouse messages itself.
  // LPSTR_TEXTCALLBACKA makes it send TTN_NEEDTEXTA for the text on each display.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = parent->WindowGetHandle();
  tool.uId = reinterpret_cast<UINT_PTR>(control->WindowGetHandle());
  tool.lpszText = LPSTR_TEXTCALLBACKA;
  return SendMessageA(hwnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
}

}  // namespace TRV
