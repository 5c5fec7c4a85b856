// Command targets, update items, windows and their procedure, menus.
#include <cstring>
#include <unordered_map>

#include "WndMaps.h"
#include "mfc/AfxWin.h"

// ---- CCmdTarget ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // Root of every map chain: one terminating entry with a null pfn and no base map.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT msg, UINT code, UINT id) const {
  // Walks from the most derived class's map through pfnGetBaseMap, and the first match wins, so
  // derived entries override base ones. IDs match as an inclusive range: an entry covering 100–105
  // accepts 103.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
      if (e->nMessage == msg && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, static_cast<UINT>(nCode), id);
  if (!e) return FALSE;
  // With handlerInfo the call only probes: it records the target and runs nothing.
  if (handlerInfo) {
    handlerInfo->pTarget = this;
    return TRUE;
  }
  // The handler gets the CCmdUI through lParam, and m_bContinueRouting is cleared first. A handler
  // that sets it makes this return FALSE, so routing goes on to the next target.
  if (nCode == CN_UPDATE_COMMAND_UI) {
    auto* cmdUI = static_cast<CCmdUI*>(pExtra);
    cmdUI->m_bContinueRouting = FALSE;
    e->pfn(this, id, reinterpret_cast<LPARAM>(cmdUI));
    return !cmdUI->m_bContinueRouting;
  }
  // ON_COMMAND_EX handlers say whether they took the command; plain ones always do.
  return e->pfn(this, id, 0) != 0;
}

// ---- CCmdUI -------------------------------------------------------------------------

void CCmdUI::Enable(BOOL on) {
  // Set even for pop-ups, so DoUpdate can tell that a handler took care of the enable state.
  m_bEnableChanged = TRUE;
  if (m_pMenu) {
    if (m_pSubMenu) return;  // pop-ups stay enabled
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // Calls EnableWindow only when the state really changes.
    if ((m_pOther->IsWindowEnabled() != 0) != (on != 0)) m_pOther->EnableWindow(on);
  }
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) {
    if (!m_pSubMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0);
  }
}

void CCmdUI::SetText(LPCTSTR text) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // Carries the gray, disabled and check bits into the new flags, so changing the text keeps
    // them.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
  } else if (m_pOther) {
    m_pOther->SetWindowText(text);
  }
}

void CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  // ID 0 (separators, for example) and a null target are skipped.
  if (m_nID == 0 || !target) return;
  m_bEnableChanged = FALSE;
  BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  // When no update handler called Enable, a probe for a command handler decides: items with no
  // handler end up disabled.
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    BOOL hasHandler = target->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(hasHandler);
  }
  (void)handled;
}

// ---- The window maps -------------------------------------------------------------------

namespace afx {

// Handles whose window objects were attached through Attach; these objects own their windows.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Wrappers made by FromHandle for handles no object owns; AfxDeleteTempObjects frees them.
std::unordered_map<HWND, CWnd*>& TemporaryMap() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

std::unordered_map<HMENU, CMenu*>& TemporaryMenus() {
  static std::unordered_map<HMENU, CMenu*> map;
  return map;
}

std::unordered_map<HDC, CDC*>& TemporaryDCs() {
  static std::unordered_map<HDC, CDC*> map;
  return map;
}

// Hands the object from CreateEx to AfxWndProc, which claims it on the new window's first message.
CWnd*& WindowBeingCreated() {
  static CWnd* wnd = nullptr;
  return wnd;
}

bool& LastCreateAttached() {
  static bool attached = false;
  return attached;
}

// The message now being dispatched; Default replays it.
MSG& CurrentMessage() {
  static MSG msg{};
  return msg;
}

}  // namespace afx

// Each wrapper's handle is nulled before delete, so its destructor cannot destroy the real window,
// menu or DC. Every pointer handed out by FromHandle is invalid afterwards.
void AfxDeleteTempObjects() {
  auto& wnds = afx::TemporaryMap();
  for (auto& [h, w] : wnds) {
    w->m_hWnd = nullptr;
    delete w;
  }
  wnds.clear();
  for (auto& [h, m] : afx::TemporaryMenus()) {
    m->m_hMenu = nullptr;
    delete m;
  }
  afx::TemporaryMenus().clear();
  for (auto& [h, d] : afx::TemporaryDCs()) {
    d->m_hDC = nullptr;
    delete d;
  }
  afx::TemporaryDCs().clear();
}

// ---- The window procedure ------------------------------------------------------------

namespace {

// Runs one message through the object, keeping the current message for Default().
LRESULT CallWndProc(CWnd* wnd, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Saves the outer message so that a message sent during a handler puts it back on return. The
  // Restore destructor also runs on the early return below.
  MSG saved = afx::CurrentMessage();
  afx::CurrentMessage() = MSG{hwnd, msg, wParam, lParam, 0, {}};
  struct Restore {
    MSG saved;
    ~Restore() { afx::CurrentMessage() = saved; }
  } restore{saved};
  if (msg != WM_NCDESTROY) return wnd->WindowProc(msg, wParam, lParam);
  LRESULT r = wnd->WindowProc(msg, wParam, lParam);
  // The window is gone: forget it, then let the object end (frames and views
  // delete themselves).
  if (afx::PermanentMap().count(hwnd) && afx::PermanentMap()[hwnd] == wnd) {
    afx::PermanentMap().erase(hwnd);
    wnd->m_hWnd = nullptr;
    wnd->PostNcDestroy();
  }
  return r;
}

}  // namespace

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // A window made by CreateEx gets messages before CreateWindowExA returns. With no mapping yet,
  // the pending object is attached, and clearing the slot tells CreateEx that this happened.
  if (!wnd && afx::WindowBeingCreated()) {
    wnd = afx::WindowBeingCreated();
    afx::WindowBeingCreated() = nullptr;
    wnd->Attach(hwnd);
    if (!wnd->m_pfnSuper) wnd->m_pfnSuper = DefWindowProcA;
  }
  // Windows with no object get default handling.
  if (!wnd) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return CallWndProc(wnd, hwnd, msg, wParam, lParam);
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::unordered_map<std::string, std::string> made;
  char name[96];
  // The name encodes all four parameters, so each combination is registered once. The map keeps
  // the name string alive, so the returned pointer stays valid.
  snprintf(name, sizeof name, "Afx:%x:%lx:%lx:%lx", classStyle, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
           static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  auto it = made.find(name);
  if (it != made.end()) return it->second.c_str();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = classStyle;
  wc.lpfnWndProc = AfxWndProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
  // The name is stored as the map's value, and unordered_map nodes do not move, so its c_str()
  // stays valid.
  return made.emplace(name, name).first->second.c_str();
}

// Default class when PreCreateWindow leaves no class name: double-clicks, arrow cursor, and the
// system window colour (COLOR_WINDOW + 1, following the Win32 brush convention).
const char* afx::FrameClass() {
  return AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                             reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1)));
}

// ---- CWnd -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Destroys the window only when this object owns the mapping. The entry is erased and m_hWnd
  // cleared first, so messages sent during DestroyWindow never reach a half-destroyed object.
  if (m_hWnd && afx::PermanentMap().count(m_hWnd) && afx::PermanentMap()[m_hWnd] == this) {
    HWND h = m_hWnd;
    afx::PermanentMap().erase(h);
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = afx::PermanentMap().find(hwnd);
  return it == afx::PermanentMap().end() ? nullptr : it->second;
}

// Looks in the permanent map, then the temporary one, and otherwise makes a temporary wrapper.
// Callers must not keep that wrapper past AfxDeleteTempObjects.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  auto& temps = afx::TemporaryMap();
  auto it = temps.find(hwnd);
  if (it != temps.end()) return it->second;
  CWnd* w = new CWnd;
  w->m_hWnd = hwnd;
  temps[hwnd] = w;
  return w;
}

// Refuses a null handle or an object already attached. Any temporary wrapper for the handle is
// deleted with its handle cleared, so the window survives, but earlier FromHandle pointers for it
// dangle.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  afx::PermanentMap()[hwnd] = this;
  auto& temps = afx::TemporaryMap();
  auto it = temps.find(hwnd);
  if (it != temps.end()) {
    it->second->m_hWnd = nullptr;
    delete it->second;
    temps.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) afx::PermanentMap().erase(h);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  // The old procedure becomes m_pfnSuper for DefWindowProc.
  m_pfnSuper = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If the window already used AfxWndProc, chaining to it would loop, so default handling is used
  // instead.
  if (m_pfnSuper == AfxWndProc) m_pfnSuper = DefWindowProcA;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
  return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Puts back the original procedure before detaching.
  if (m_pfnSuper) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&) { return TRUE; }

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext* context) {
  // Always adds WS_CHILD.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
  // Turns the rectangle into position and size: {10, 20, 110, 70} gives x 10, y 20, width 100,
  // height 50.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  CREATESTRUCTA cs{};
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  cs.lpszName = windowName;
  cs.style = static_cast<LONG>(style);
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.hwndParent = parent;
  cs.hMenu = idOrMenu;
  cs.hInstance = AfxGetInstanceHandle();
  cs.lpCreateParams = param;
  // Subclasses may edit cs here; FALSE aborts before any window exists.
  if (!PreCreateWindow(cs)) return FALSE;
  if (!cs.lpszClass) cs.lpszClass = afx::FrameClass();
  // The outer slot is saved and restored, so a CreateEx run inside another window's creation
  // messages leaves it as it found it.
  CWnd* outer = afx::WindowBeingCreated();
  afx::WindowBeingCreated() = this;
  HWND hwnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // AfxWndProc clears the slot when it claims the object, so the slot no longer equals this.
  bool attached = afx::WindowBeingCreated() != this;
  afx::WindowBeingCreated() = outer;
  afx::LastCreateAttached() = attached;
  // A window that was made and then refused (WM_CREATE -1) has been through
  // WM_NCDESTROY, and frames and views have deleted themselves: touch nothing.
  if (!hwnd) return FALSE;
  // A window of a class that is not the framework's (a control): the object
  // takes its messages from now on.
  if (!attached) SubclassWindow(hwnd);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Treats the RECT as two POINTs, left/top and right/bottom.
void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&r->right));
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLengthA(m_hWnd);
  // Sized from the reported length plus the terminator, then cut to what was really copied, since
  // the copy can be shorter.
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  ::GetWindowTextA(m_hWnd, buffer.data(), n + 1);
  buffer.resize(strlen(buffer.c_str()));
  text = CString(buffer);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetStyle();
  // Example: style 0x3 with remove 0x1 and add 0x4 gives 0x6. When nothing changes, FALSE is
  // returned with no call made.
  DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  // Nonzero flags are passed to a SetWindowPos that neither moves nor resizes, so style changes
  // such as the frame take effect.
  if (flags) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | flags);
  return TRUE;
}

int CWnd::SetDlgCtrlID(int id) {
  return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, id));
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
// The explicit owner if one is set, otherwise the parent.
CWnd* CWnd::GetOwner() const { return m_pOwner ? m_pOwner : GetParent(); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }

CFrameWnd* CWnd::GetParentFrame() const {
  // Walks the Win32 parent chain and considers only windows with a permanent object; the nearest
  // CFrameWnd wins.
  for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CFrameWnd))) return static_cast<CFrameWnd*>(w);
  }
  return nullptr;
}

// Starts from this window if it is a frame, then climbs until no frame lies above.
CFrameWnd* CWnd::GetTopLevelFrame() const {
  CFrameWnd* frame = IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? const_cast<CFrameWnd*>(static_cast<const CFrameWnd*>(this))
                                                         : GetParentFrame();
  while (frame) {
    CFrameWnd* up = frame->GetParentFrame();
    if (!up) break;
    frame = up;
  }
  return frame;
}

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  // Every call reuses the same wrapper, so a pointer from an earlier call shows the latest font.
  static CFont wrapper;  // not owning: the font belongs to whoever made it
  wrapper.m_hObject = reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT));
  return wrapper.m_hObject ? &wrapper : nullptr;
}

void CWnd::CenterWindow(CWnd* alternate) {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (alternate) alternate->GetWindowRect(&area);
  RECT r;
  GetWindowRect(&r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Centers in the screen or in the alternate window: a 400×300 window on a 1920×1080 screen lands
  // at (760, 390).
  POINT at{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
  // Child windows are placed in their parent's client coordinates.
  if (GetStyle() & WS_CHILD) ::ScreenToClient(::GetParent(m_hWnd), &at);
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ::MessageBoxA(m_hWnd, text, caption ? caption : AfxGetAppName(), type);
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(msg, wParam, lParam, &result)) result = DefWindowProc(msg, wParam, lParam);
  return result;
}

// WM_COMMAND and WM_NOTIFY go through their routing methods. Other messages match entries with
// code and ID 0, and the handler's return value becomes the result.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 0;
      return TRUE;
    }
    return FALSE;
  }
  if (msg == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *result = r;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(msg, 0, 0);
  if (!e) return FALSE;
  *result = e->pfn(this, wParam, lParam);
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // m_pfnSuper is set by subclassing or by AfxWndProc; without it, default handling applies.
  if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

// Meaningful only while a message is dispatched, because CallWndProc sets CurrentMessage.
LRESULT CWnd::Default() {
  const MSG& m = afx::CurrentMessage();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* c = FromHandlePermanent(child);
  if (!c) return FALSE;
  // A control's notification is offered first to the control's own object, under msg +
  // WM_REFLECT_BASE. The code comes from HIWORD(wParam) for commands and from the NMHDR for
  // notifications.
  UINT code = msg == WM_COMMAND ? HIWORD(wParam) : reinterpret_cast<NMHDR*>(lParam)->code;
  const AFX_MSGMAP_ENTRY* e = c->FindEntry(msg + WM_REFLECT_BASE, code, 0);
  if (!e) return FALSE;
  if (msg == WM_COMMAND) {
    // Reflected commands get no arguments, while notifications get the NMHDR in wParam and a
    // result slot in lParam.
    e->pfn(c, 0, 0);
    *result = 0;
  } else {
    LRESULT r = 0;
    e->pfn(c, static_cast<WPARAM>(lParam), reinterpret_cast<LPARAM>(&r));
    *result = r;
  }
  return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  int code = HIWORD(wParam);
  if (control) {
    LRESULT ignored = 0;
    // If the control's object does not take the command, it is routed as a command carrying the
    // control's notification code.
    if (ReflectChildNotify(control, WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
  } else {
    code = CN_COMMAND;  // menu (0) and accelerator (1) alike
  }
  return OnCmdMsg(id, code, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header) return FALSE;
  if (ReflectChildNotify(header->hwndFrom, WM_NOTIFY, 0, lParam, result)) return TRUE;
  // Without reflection, the parent's own map is matched by notification code and sender ID.
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
  if (!e) return FALSE;
  LRESULT r = 0;
  e->pfn(this, static_cast<WPARAM>(lParam), reinterpret_cast<LPARAM>(&r));
  *result = r;
  return TRUE;
}

// ---- CMenu ----------------------------------------------------------------------------

CMenu::~CMenu() { DestroyMenu(); }

// Menus have only temporary wrappers: each handle gets one shared wrapper until
// AfxDeleteTempObjects, even when a CMenu object owns the handle.
CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  auto& temps = afx::TemporaryMenus();
  auto it = temps.find(menu);
  if (it != temps.end()) return it->second;
  CMenu* m = new CMenu;
  m->m_hMenu = menu;
  temps[menu] = m;
  return m;
}

BOOL CMenu::Attach(HMENU menu) {
  // Refusing null makes CreateMenu, CreatePopupMenu and LoadMenu return FALSE when the Win32 call
  // fails.
  if (!menu || m_hMenu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU m = m_hMenu;
  m_hMenu = nullptr;
  return m;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::LoadMenu(UINT id) { return Attach(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id))); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaches before destroying, so the object holds no handle whatever DestroyMenu returns.
  HMENU m = Detach();
  return ::DestroyMenu(m);
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCTSTR text) { return ::AppendMenuA(m_hMenu, flags, idOrPopup, text); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  return ::InsertMenuA(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCTSTR text) {
  return ::ModifyMenuA(m_hMenu, position, flags, idOrPopup, text);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
UINT CMenu::CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
int CMenu::GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // Text is capped at 511 characters plus the terminator; the count comes from GetMenuStringA.
  char buffer[512] = {};
  int n = ::GetMenuStringA(m_hMenu, item, buffer, sizeof buffer, flags);
  text = buffer;
  return n;
}

CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  // The 0 fills the Win32 function's reserved argument.
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}
