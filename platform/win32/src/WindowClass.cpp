// Window classes: registration, look-up and class data.
#include <algorithm>
#include <cstring>

#include "Controls.h"

namespace win32::detail {

// An integer resource value is matched against class atoms, and a string is matched against class
// names ignoring case. The first match in registration order wins, and a null name finds nothing.
WindowClass* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : S().classes) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))) return c.get();
    } else if (EqualNoCase(c->name, name)) {
      return c.get();
    }
  }
  return nullptr;
}

// System classes skip the validation and duplicate check of RegisterClassExA and allocate no class
// extra bytes, so GetClassLongPtrA rejects every non-negative index on them.
WindowClass* AddSystemClass(const char* name, WNDPROC proc, UINT style, int wndExtra, HBRUSH background,
                            HCURSOR cursor) {
  Session& s = S();
  auto c = std::make_unique<WindowClass>();
  c->name = name;
  // The dialog class has its well-known atom; the others get the next free one.
  c->atom = std::strcmp(name, "#32770") == 0 ? 0x8002 : s.nextAtom++;
  c->style = style;
  c->proc = proc;
  c->wndExtra = wndExtra;
  c->background = background;
  c->cursor = cursor;
  s.classes.push_back(std::move(c));
  return s.classes.back().get();
}

// The desktop window is created only after every system class is registered.
void RegisterSystemClasses() {
  RegisterDialogClass();
  RegisterStaticClass();
  RegisterButtonClass();
  RegisterEditClass();
  RegisterListBoxClass();
  RegisterComboBoxClass();
  RegisterListViewClass();
  RegisterTreeViewClass();
  RegisterTabControlClass();
  RegisterProgressClass();
  RegisterToolTipsClass();
  CreateDesktopWindow();
}

}  // namespace win32::detail

using namespace win32::detail;

namespace {

// A null menu name becomes an empty string, which GetClassInfoExA turns back into nullptr. An
// integer resource becomes "#" and its number, so MAKEINTRESOURCE(101) is stored as "#101".
std::string MenuNameOf(LPCSTR name) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return name;
}

}  // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  Session& s = S();
  // The class name must be a non-empty string, not an atom. Class extra bytes must be 0 to 40 and
  // window extra bytes 0 to 4096.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbClsExtra > 40 || wc->cbWndExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Duplicates are found by name regardless of case and of hInstance.
  if (FindClass(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  // nextAtom only grows, so an unregistered class's atom is not handed out again.
  c->atom = s.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->menuName = MenuNameOf(wc->lpszMenuName);
  // The zero-filled class bytes back the non-negative indexes of GetClassLongPtrA and
  // SetClassLongPtrA.
  c->classExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  s.classes.push_back(std::move(c));
  return s.classes.back()->atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Value-initialisation leaves hIconSm null. cbSize is set so that the size check in
  // RegisterClassExA passes.
  WNDCLASSEXA ex{};
  ex.cbSize = sizeof(ex);
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

// The instance argument is ignored. A class still counted as having windows cannot be removed.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  auto& classes = S().classes;
  WindowClass* c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The search cannot reach end() because c was found in this same list. Erasing destroys the
  // class, so pointers to it, including strings handed out by GetClassInfoExA, become invalid.
  classes.erase(std::find_if(classes.begin(), classes.end(), [c](auto& p) { return p.get() == c; }));
  return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc) {
  WindowClass* c = FindClass(className);
  // A null output structure is reported as ERROR_CLASS_DOES_NOT_EXIST.
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  wc->cbSize = sizeof(WNDCLASSEXA);
  wc->style = c->style;
  wc->lpfnWndProc = c->proc;
  wc->cbClsExtra = c->clsExtra;
  wc->cbWndExtra = c->wndExtra;
  wc->hInstance = c->instance;
  wc->hIcon = c->icon;
  wc->hCursor = c->cursor;
  wc->hbrBackground = c->background;
  // Both strings point into the stored class and stay valid only while it remains registered.
  wc->lpszMenuName = c->menuName.empty() ? nullptr : c->menuName.c_str();
  wc->lpszClassName = c->name.c_str();
  wc->hIconSm = c->iconSm;
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  Window* w = WinOrError(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  return CopyOut(w->cls->name, buffer, size);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  WindowClass* c = w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c->iconSm);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE: return c->style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->clsExtra);
    case GCW_ATOM: return c->atom;
    default:
      // A non-negative index is a byte offset into the class bytes and needs a whole ULONG_PTR to
      // fit. With 16 bytes and an 8-byte ULONG_PTR, offsets 0 to 8 are accepted. memcpy allows
      // offsets that are not aligned.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->classExtra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, c->classExtra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = WinOrError(hwnd);
  if (!w) return 0;
  WindowClass* c = w->cls;
  // The old value is read first. Read-only indexes such as the module, extra sizes and atom are
  // negative, so they reach the default branch and fail with ERROR_INVALID_INDEX.
  ULONG_PTR old = GetClassLongPtrA(hwnd, index);
  switch (index) {
    case GCLP_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: c->icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HICONSM: c->iconSm = reinterpret_cast<HICON>(value); break;
    case GCLP_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c->style = static_cast<UINT>(value); break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->classExtra.size()) {
        std::memcpy(c->classExtra.data() + index, &value, sizeof value);
        break;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
  return old;
}
