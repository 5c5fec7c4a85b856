// Dialogs: made from templates, the dialog manager's default procedure, modal
// runs, keyboard navigation and the dialog-item helpers.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Controls.h"
#include "Modal.h"

namespace win32::detail {

namespace {

bool SameId(UINT_PTR have, int want) {
  if (static_cast<UINT>(have) == static_cast<UINT>(want)) return true;
  return have <= 0xFFFF && static_cast<WORD>(have) == static_cast<WORD>(want);
}

DialogState* StateOfDialog(HWND hwnd) {
  Window* w = Win(hwnd);
  return w ? w->dialog.get() : nullptr;
}

// The identifier of the default push button: DM_SETDEFID's, else the first
// BS_DEFPUSHBUTTON child; 0 when there is none.
int DefaultId(Window* d) {
  if (d->dialog && d->dialog->defId) return d->dialog->defId;
  for (Window* c : d->children) {
    WindowClass* button = FindClass("Button");
    if (c->cls == button && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return static_cast<int>(c->id);
  }
  return 0;
}

void RestoreFocus(HWND dialog) {
  Window* d = Win(dialog);
  if (!d || !d->dialog) return;
  Window* saved = Win(d->dialog->savedFocus);
  if (saved && IsDescendant(d, saved) && IsEnabledTree(saved)) DialogSetFocus(saved->hwnd);
}

INT_PTR CallDialogProc(DLGPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Session& s = S();
  ++s.sendDepth;
  struct Leave {
    Session& s;
    ~Leave() { --s.sendDepth; }
  } leave{s};
  return proc(hwnd, msg, wParam, lParam);
}

// A container of controls (a page of a box, made from a template with DS_CONTROL,
// or a control that holds such pages) whose controls the box's keys reach as its
// own, after the container itself where it is a tab stop.
bool HoldsControls(const Window* c) {
  return (c->exStyle & WS_EX_CONTROLPARENT) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

// The controls of the dialog in their order, those of its shown pages in the place
// of the page.
void ControlsInOrder(Window* parent, std::vector<Window*>& order) {
  for (Window* c : parent->children) {
    order.push_back(c);
    if (HoldsControls(c)) ControlsInOrder(c, order);
  }
}

// The visible, enabled controls of the dialog whose labels mark ch, in order.
std::vector<HWND> MnemonicControls(HWND dialog, char ch) {
  std::vector<HWND> marked;
  Window* d = Win(dialog);
  if (!d || !std::isalnum(static_cast<unsigned char>(ch))) return marked;
  const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  WindowClass* label = FindClass("Static");
  std::vector<Window*> controls;
  ControlsInOrder(d, controls);
  for (Window* c : controls) {
    if (!(c->style & WS_VISIBLE) || !IsEnabledTree(c)) continue;
    if (c->cls == label && (c->style & SS_NOPREFIX)) continue;  // text shown as it is, '&' and all
    if (MnemonicOf(c->text) == key) marked.push_back(c->hwnd);
  }
  return marked;
}

// A letter that several controls mark presses none of them: the keyboard goes to
// the next of them after the one holding it (for a label, the control after it),
// each time the letter is struck.
void FocusNextMarked(HWND dialog, const std::vector<HWND>& marked) {
  std::vector<HWND> stops;
  for (HWND c : marked) {
    const bool label = (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) != 0;
    const HWND stop = label ? GetNextDlgTabItem(dialog, c, FALSE) : c;
    if (stop) stops.push_back(stop);
  }
  if (stops.empty()) return;
  const HWND focus = GetFocus();
  size_t next = 0;
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i] == focus || IsChild(stops[i], focus)) next = (i + 1) % stops.size();
  SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(stops[next]), TRUE);
}

// A push button is clicked, a check box or radio button clicked and focused; a
// label (a static or a group box) hands the focus to the control after it.
void PressMnemonic(HWND dialog, HWND control) {
  LRESULT code = SendMessageA(control, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    if (HWND next = GetNextDlgTabItem(dialog, control, FALSE)) SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    return;
  }
  if (!(code & DLGC_BUTTON)) {
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    return;
  }
  if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  if (IsWindow(control)) SendMessageA(control, BM_CLICK, 0, 0);
}

}  // namespace

void RegisterDialogClass() {
  AddSystemClass("#32770", DefDlgProcA, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA,
                 reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_3DFACE + 1)), nullptr);
}

bool EnterPressesDefaultButton(HWND control) {
  Window* w = Win(control);
  for (Window* a = w ? w->parent : nullptr; a; a = a->parent) {
    if (DefaultId(a)) return true;
    if (!(a->style & WS_CHILD)) break;
  }
  return false;
}

void DialogSetFocus(HWND control) {
  if (!SetFocus(control) && GetFocus() != control) return;
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
}

HWND MakeDialog(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  Window* parentWindow = nullptr;
  if (parent) {
    parentWindow = WinOrError(parent);
    if (!parentWindow) return nullptr;
  }
  DWORD style = t.style;
  bool child = (style & WS_CHILD) != 0;
  if (child && !parentWindow) {
    Diagnostic("a child dialog template (\"%s\") needs a parent window", t.caption.c_str());
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HWND owner = child ? parent : (parentWindow ? TopLevelOf(parentWindow)->hwnd : nullptr);
  const char* className = t.windowClass.empty() ? "#32770" : t.windowClass.c_str();
  WindowClass* cls = FindClass(className);
  if (!cls || cls->wndExtra < DLGWINDOWEXTRA) {
    Diagnostic("dialog class \"%s\" is unknown or lacks DLGWINDOWEXTRA bytes", className);
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HMENU menu = (t.menu && !child) ? LoadMenuA(instance, MAKEINTRESOURCEA(t.menu)) : nullptr;
  // A box made to sit inside another is a container of controls: the Tab key and
  // the marked letters of the box around it reach its controls.
  DWORD exStyle = t.exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0) |
                  ((style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  RECT r{0, 0, t.cx * 2, t.cy * 2};
  AdjustWindowRectEx(&r, style, menu != nullptr, exStyle);
  int width = Width(r), height = Height(r);
  int x = t.x * 2, y = t.y * 2;
  if (style & DS_CENTER) {
    RECT area{0, 0, ScreenWidth(), ScreenHeight()};
    if (child) GetClientRect(parent, &area);
    x = (Width(area) - width) / 2;
    y = (Height(area) - height) / 2;
  } else if (!child && !(style & DS_ABSALIGN) && owner) {
    RECT c = ClientRectOnScreen(Win(owner));
    x += c.left;
    y += c.top;
  }
  HWND dialog = CreateWindowExA(exStyle, className, t.caption.c_str(), style & ~WS_VISIBLE, x, y, width, height,
                                child ? parent : owner, menu, instance, nullptr);
  if (!dialog) return nullptr;
  Window* d = Win(dialog);
  if (!d->dialog) d->dialog = std::make_unique<DialogState>();
  d->dialog->modal = modal;
  for (const DialogItemTemplate& item : t.items) {
    HWND control = CreateWindowExA(item.exStyle, item.windowClass.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                   item.x * 2, item.y * 2, item.cx * 2, item.cy * 2, dialog,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(static_cast<WORD>(item.id))),
                                   instance, nullptr);
    if (!IsWindow(dialog)) return nullptr;
    if (!control && !(style & DS_NOFAILCREATE)) {
      Diagnostic("dialog \"%s\": control %d of class \"%s\" could not be made", t.caption.c_str(), item.id,
                 item.windowClass.c_str());
      DestroyWindow(dialog);
      return nullptr;
    }
  }
  SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  LRESULT focusFirst = SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!(d = Win(dialog))) return nullptr;
  if (focusFirst && Win(first)) {
    d->dialog->savedFocus = first;
  } else if (Window* f = Win(GetFocus()); f && IsDescendant(d, f)) {
    d->dialog->savedFocus = f->hwnd;
  }
  // The focus moves in when the dialog is shown and activated.
  if (!modal && (style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOWNORMAL);
  if ((d = Win(dialog)) != nullptr && d->hwnd == GetActiveWindow()) RestoreFocus(dialog);
  return IsWindow(dialog) ? dialog : nullptr;
}

CommonDialogOwner DisableCommonDialogOwner(HWND owner) {
  CommonDialogOwner held;
  held.openedFrom = GetActiveWindow();
  if (Window* o = Win(owner)) held.owner = TopLevelOf(o)->hwnd;
  held.disabled = held.owner && IsWindowEnabled(held.owner);
  if (held.disabled) EnableWindow(held.owner, FALSE);
  return held;
}

void CloseCommonDialog(const CommonDialogOwner& held, HWND dialog) {
  bool wasActive = dialog && GetActiveWindow() == dialog;
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  if (held.disabled && IsWindow(held.owner)) EnableWindow(held.owner, TRUE);
  ReturnFromBox(wasActive, held.openedFrom, held.owner);
  if (IsWindow(dialog)) DestroyWindow(dialog);
}

void ReturnFromBox(bool boxWasActive, HWND openedFrom, HWND owner) {
  // A box whose window a person answered went before its owner was enabled again
  // (a print box's window, destroyed by its caller): nobody took the activation
  // then, and nobody has it now, so the keys would reach no window.
  if (boxWasActive || !GetActiveWindow()) ReturnActivation(openedFrom, owner);
}

INT_PTR RunDialog(HWND dialog, HWND owner, ModalKind kind, const std::string& what, HWND openedFrom) {
  Window* d = Win(dialog);
  if (!d || !d->dialog) return -1;
  d->dialog->modal = true;
  bool disabledOwner = false;
  if (owner && Win(owner) && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabledOwner = true;
  }
  INT_PTR result = 0;
  // Leaves the owner enabled, the window it was opened from active again and the
  // dialog destroyed, also when an exception ends the loop.
  auto finish = [&]() {
    bool wasActive = GetActiveWindow() == dialog;
    if (Win(dialog)) ShowWindow(dialog, SW_HIDE);
    if (disabledOwner && Win(owner)) EnableWindow(owner, TRUE);
    ReturnFromBox(wasActive, openedFrom, owner);
    if (Win(dialog)) DestroyWindow(dialog);
  };
  try {
    ModalFrame frame(kind, dialog, what);
    if (!d->dialog->ended) {
      ShowWindow(dialog, SW_SHOWNORMAL);
      RestoreFocus(dialog);
      RunModalLoop(frame);
    }
    if (DialogState* state = StateOfDialog(dialog); state && state->ended) result = state->result;
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // A second failure while unwinding: the first exception is the one to see.
    }
    throw;
  }
  finish();
  return result;
}

}  // namespace win32::detail

using namespace win32::detail;

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const win32::DialogTemplate* found = win32::FindDialogTemplate(instance, templateName);
  if (!found) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  win32::DialogTemplate t = *found;
  HWND owner = nullptr;
  if (parent) {
    Window* p = WinOrError(parent);
    if (!p) return -1;
    owner = TopLevelOf(p)->hwnd;
  }
  // Taken before the dialog is made: its initialisation may activate it.
  const HWND openedFrom = GetActiveWindow();
  HWND dialog = MakeDialog(instance, t, parent, proc, param, true);
  if (!dialog) return -1;
  return RunDialog(dialog, owner, ModalKind::Dialog, "dialog '" + t.caption + "'", openedFrom);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  const win32::DialogTemplate* found = win32::FindDialogTemplate(instance, templateName);
  if (!found) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  win32::DialogTemplate t = *found;
  return MakeDialog(instance, t, parent, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* state = StateOfDialog(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  state->ended = true;
  state->result = result;
  return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* d = Win(dialog);
  if (!d) return 0;
  if (!d->dialog) d->dialog = std::make_unique<DialogState>();
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
  if (proc) {
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = CallDialogProc(proc, dialog, msg, wParam, lParam);
    if (!Win(dialog)) return handled;
    if (handled) {
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
          return handled;
        default:
          return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
      }
    }
    d = Win(dialog);
  }
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      int id = DefaultId(d);
      return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      int old = DefaultId(d);
      d->dialog->defId = static_cast<int>(wParam);
      if (HWND b = GetDlgItem(dialog, old); b && old != static_cast<int>(wParam))
        SendMessageA(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (HWND b = GetDlgItem(dialog, static_cast<int>(wParam)))
        SendMessageA(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                   : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      if (target) DialogSetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (Window* f = Win(GetFocus()); f && IsDescendant(d, f) && f != d) d->dialog->savedFocus = f->hwnd;
      } else {
        RestoreFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(dialog);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(dialog, &rc);
      HBRUSH brush = d->cls->background ? d->cls->background : GetSysColorBrush(COLOR_3DFACE);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    default:
      return DefWindowProcA(dialog, msg, wParam, lParam);
  }
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  Window* d = Win(dialog);
  if (!d || !msg) return FALSE;
  Window* target = Win(msg->hwnd);
  if (!target || !IsDescendant(d, target)) return FALSE;
  // A page of a dialog (a dialog inside it) is part of it: the keys are the outer
  // dialog's, whichever of the two is asked first.
  if (Window* top = TopLevelOf(d); top != d && top->dialog) {
    d = top;
    dialog = top->hwnd;
  }
  // A modeless dialog is one of the program's windows, not a box being answered:
  // Ctrl+Tab and Ctrl+F6 go on to the next window, and Alt with a letter no control
  // marks reaches the program's menu bar.
  const bool modeless = d->dialog && !d->dialog->modal && !ModalBoxWindow();
  if (modeless && msg->message == WM_KEYDOWN) {
    if (UINT command = WindowSwitchCommand(msg->message, msg->wParam)) {
      SendMessageA(dialog, WM_SYSCOMMAND, command, 0);
      return TRUE;
    }
  }
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!Win(dialog)) return TRUE;
    bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
    switch (msg->wParam) {
      case VK_TAB: {
        if (wantsAll || (code & DLGC_WANTTAB)) break;
        HWND focus = GetFocus();
        Window* f = Win(focus);
        HWND next = GetNextDlgTabItem(dialog, f && IsDescendant(d, f) && f != d ? focus : nullptr,
                                      GetKeyState(VK_SHIFT) < 0);
        if (next) SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        return TRUE;
      }
      case VK_RETURN: {
        if (wantsAll) break;
        int id;
        HWND control;
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          control = msg->hwnd;
          id = GetDlgCtrlID(control);
        } else {
          LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
          id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
          control = GetDlgItem(dialog, id);
        }
        if (control && !IsWindowEnabled(control)) return TRUE;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
        return TRUE;
      }
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN: {
        // The arrows go round the group of the control with the focus; an
        // automatic radio button they reach is checked, as a click checks it.
        if (wantsAll || (code & DLGC_WANTARROWS)) break;
        HWND focus = GetFocus();
        Window* f = Win(focus);
        if (!f || f == d || !IsDescendant(d, f)) break;
        HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        if (!next || next == focus) return TRUE;
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        if (IsWindow(next) && (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
            (GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            SendMessageA(next, BM_GETCHECK, 0, 0) != BST_CHECKED)
          SendMessageA(next, BM_CLICK, 0, 0);
        return TRUE;
      }
      case VK_ESCAPE: {
        if (wantsAll) break;
        HWND control = GetDlgItem(dialog, IDCANCEL);
        if (control && !IsWindowEnabled(control)) return TRUE;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(control));
        return TRUE;
      }
      default:
        break;
    }
  }
  if (msg->message == WM_CHAR || msg->message == WM_SYSCHAR) {
    // A letter a control's label marks (Alt with it, or alone where the focus takes
    // no characters) presses that button or moves to the control after that label.
    // Alt with a letter stays with the dialog either way: it is the box the person
    // is answering, not a window behind it.
    LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!Win(dialog)) return TRUE;
    const bool system = msg->message == WM_SYSCHAR;
    if (system || !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) {
      const std::vector<HWND> marked = MnemonicControls(dialog, static_cast<char>(msg->wParam));
      if (marked.size() == 1) {
        PressMnemonic(dialog, marked.front());
        return TRUE;
      }
      if (marked.size() > 1) {
        FocusNextMarked(dialog, marked);
        return TRUE;
      }
      if (system && !modeless) return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageA(msg);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  Window* d = WinOrError(dialog);
  if (!d) return nullptr;
  for (Window* c : d->children)
    if (SameId(c->id, id)) return c->hwnd;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = WinOrError(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageA(control, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextA(control, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<UINT>(GetWindowTextA(control, buffer, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  return SetDlgItemTextA(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buffer[64];
  HWND control = GetDlgItem(dialog, id);
  if (!control) return 0;
  GetWindowTextA(control, buffer, sizeof buffer);
  const char* p = buffer;
  while (*p == ' ') ++p;
  bool negative = false;
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
  unsigned long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
    if (value > (isSigned ? static_cast<unsigned long long>(INT_MAX) + (negative ? 1 : 0) : UINT_MAX)) return 0;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (translated) *translated = TRUE;
  if (negative) return static_cast<UINT>(-static_cast<long long>(value));
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  SendMessageA(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<UINT>(SendMessageA(control, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!WinOrError(dialog)) return FALSE;
  for (int id = first; id <= last; ++id)
    if (HWND b = GetDlgItem(dialog, id)) SendMessageA(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

namespace win32::detail {
namespace {

// The controls of w's group among its siblings: from the one with WS_GROUP at or
// before it up to the next one with WS_GROUP.
std::vector<Window*> GroupOf(Window* w) {
  std::vector<Window*> group;
  if (!w || !w->parent) return group;
  const auto& siblings = w->parent->children;
  auto at = std::find(siblings.begin(), siblings.end(), w);
  if (at == siblings.end()) return group;
  auto first = at;
  while (first != siblings.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->style & WS_GROUP)) break;
    group.push_back(*it);
  }
  return group;
}

bool IsRadio(const Window* w) {
  const DWORD type = w->style & BS_TYPEMASK;
  return w->cls == FindClass("Button") && (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// A radio group is one tab stop, at its checked button: the stop `stop` stands
// for the checked radio button of its group when it is a radio button itself.
HWND CheckedInGroup(Window* stop) {
  if (!stop || !IsRadio(stop)) return stop ? stop->hwnd : nullptr;
  for (Window* c : GroupOf(stop))
    if (c != stop && IsRadio(c) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
        SendMessageA(c->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED)
      return c->hwnd;
  return stop->hwnd;
}

}  // namespace
}  // namespace win32::detail

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = WinOrError(dialog);
  Window* c = Win(control);
  if (!d || !c || c == d || !IsDescendant(d, c)) return nullptr;
  std::vector<Window*> group = GroupOf(c);
  const size_t n = group.size();
  const size_t at = static_cast<size_t>(std::find(group.begin(), group.end(), c) - group.begin());
  for (size_t step = 1; step < n; ++step) {
    Window* w = group[previous ? (at + n - step) % n : (at + step) % n];
    if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) && !(SendMessageA(w->hwnd, WM_GETDLGCODE, 0, 0) & DLGC_STATIC))
      return w->hwnd;
  }
  return control;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* d = WinOrError(dialog);
  if (!d) return nullptr;
  std::vector<Window*> order;
  ControlsInOrder(d, order);
  const auto isStop = [](const Window* c) {
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
  };
  if (std::none_of(order.begin(), order.end(), isStop)) return nullptr;
  // A window inside a control (a combo box's field) stands for that control.
  Window* from = Win(control);
  auto it = order.end();
  for (; from && from != d && (it = std::find(order.begin(), order.end(), from)) == order.end(); from = from->parent) {
  }
  if (it == order.end()) {
    auto first = previous ? std::find_if(order.rbegin(), order.rend(), isStop).base() - 1
                          : std::find_if(order.begin(), order.end(), isStop);
    return CheckedInGroup(*first);
  }
  // Walk the controls from the control onwards (or backwards), wrapping around;
  // a radio button's own group is the stop being left.
  const std::vector<Window*> own = IsRadio(*it) ? GroupOf(*it) : std::vector<Window*>{};
  size_t n = order.size(), at = static_cast<size_t>(it - order.begin());
  for (size_t step = 1; step <= n; ++step) {
    size_t i = previous ? (at + n - step) % n : (at + step) % n;
    if (isStop(order[i]) && std::find(own.begin(), own.end(), order[i]) == own.end()) return CheckedInGroup(order[i]);
  }
  return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  rect->left *= 2;
  rect->top *= 2;
  rect->right *= 2;
  rect->bottom *= 2;
  return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(kCharWidth, kCharHeight); }
