// The multiple-document frame: a client window below the bars holds the child
// frames; the frame keeps which child is active.
#include <algorithm>
#include <string>

#include "WndMaps.h"
#include "mfc/AfxWin.h"

namespace {

const char kClientClass[] = "AfxMDIClient";

// The Window menu lists this many windows at most.
constexpr UINT kListedWindows = 9;

// Example: with nine listed windows, the ids run from AFX_IDM_FIRST_MDICHILD to
// AFX_IDM_FIRST_MDICHILD + 8.
bool IsListEntry(UINT id) { return id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kListedWindows; }

// The pop-up of bar that holds the window commands; null when none does.
HMENU WindowMenuOf(HMENU bar) {
  if (!bar) return nullptr;
  // The first top-level pop-up holding any id in the numeric range ID_WINDOW_NEW to
  // ID_WINDOW_TILE_VERT counts as the Window menu.
  for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
    HMENU popup = ::GetSubMenu(bar, i);
    if (!popup) continue;
    for (int k = 0; k < ::GetMenuItemCount(popup); ++k) {
      UINT id = ::GetMenuItemID(popup, k);
      if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT) return popup;
    }
  }
  return nullptr;
}

// The client keeps maximised children filling it and lines minimised ones up
// again along its new foot, where they can be reached.
LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The default handling runs first, and the fix-ups below are applied only on WM_SIZE.
  LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
  if (msg == WM_SIZE) {
    bool iconic = false;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      // Showing a zoomed child maximised again fits it to the client's new size.
      if (IsZoomed(c)) ShowWindow(c, SW_SHOWMAXIMIZED);
      iconic = iconic || IsIconic(c);
    }
    // Minimised windows are arranged once, and only when at least one child is minimised.
    if (iconic) ArrangeIconicWindows(hwnd);
  }
  return r;
}

void RegisterClientClass() {
  static bool done = false;
  // The static flag means the class is registered at most once per process.
  if (done) return;
  done = true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = kClientClass;
  // A system colour index plus one is the Win32 way to give a class a system-colour brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  RegisterClassExA(&wc);
}

}  // namespace

// ---- CMDIFrameWnd ----------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
  ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
  ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
  ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_ARRANGE, ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
  ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
  ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
  ON_COMMAND_EX_RANGE(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + kListedWindows - 1, OnWindowSelect)
  ON_WM_SETFOCUS()
  ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

void CMDIFrameWnd::OnSetFocus(CWnd* old) {
  // Focus goes to the active child only while it is visible. Otherwise the frame's own rule
  // applies.
  if (m_pActiveChild && m_pActiveChild->m_hWnd && m_pActiveChild->IsWindowVisible())
    m_pActiveChild->SetFocus();
  else
    CFrameWnd::OnSetFocus(old);
}

BOOL CMDIFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  return CFrameWnd::LoadFrame(id, style, parent, context);
}

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext*) {
  RegisterClientClass();
  // The client takes id AFX_IDW_PANE_FIRST, so RecalcLayout sizes it into the space the bars
  // leave.
  m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, kClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                      0, 0, 0, 0, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                      AfxGetInstanceHandle(), nullptr);
  // Failing to create the client makes OnCreate return -1, which aborts the frame.
  return m_hWndMDIClient != nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::Children() const {
  std::vector<CMDIChildWnd*> out;
  if (!m_hWndMDIClient) return out;
  // Children are listed in z-order, topmost first. Only windows with a permanent CMDIChildWnd
  // wrapper are included.
  for (HWND c = ::GetWindow(m_hWndMDIClient, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    CWnd* w = CWnd::FromHandlePermanent(c);
    if (w && w->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) out.push_back(static_cast<CMDIChildWnd*>(w));
  }
  return out;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const {
  if (maximized) *maximized = m_pActiveChild && m_pActiveChild->IsZoomed();
  return m_pActiveChild;
}

void CMDIFrameWnd::MDIActivate(CWnd* wnd) {
  // Passing a window that is not a child frame, or null, deactivates every child.
  CMDIChildWnd* child = wnd && wnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(wnd) : nullptr;
  CMDIChildWnd* old = m_pActiveChild;
  // Activating the child that is already active does nothing.
  if (child == old) return;
  m_pActiveChild = child;
  // The children's captions show which one is active.
  if (old && old->m_hWnd) old->SendMessage(WM_NCACTIVATE, FALSE, 0);
  if (child) child->SendMessage(WM_NCACTIVATE, TRUE, 0);
  // The old child is told before the menu and status text change. The new one is told only after
  // it is brought to the top.
  if (old && old->m_hWnd) old->OnMDIActivate(FALSE, child, old);
  // The menu bar shows the active document type's menu, or the frame's own.
  HMENU menu = child && child->m_hMenuShared ? child->m_hMenuShared : m_hMenuDefault;
  // The menu is set only when it differs from the current one.
  if (menu && ::GetMenu(m_hWnd) != menu) ::SetMenu(m_hWnd, menu);
  // What the status bar said belonged to the window before; the new one's view
  // may say its own as it activates.
  SetMessageText(AFX_IDS_IDLEMESSAGE);
  if (child) {
    ::BringWindowToTop(child->m_hWnd);
    child->OnMDIActivate(TRUE, child, old);
  }
  // The caption, the layout and the Window menu's check mark are updated last, once the new child
  // is in place.
  OnUpdateFrameTitle(TRUE);
  RecalcLayout();
  RefreshWindowMenu();
}

void CMDIFrameWnd::ChildDestroyed(CMDIChildWnd* child) {
  // Taking the window out of the open order comes first, so the renumbering below leaves it out.
  m_opened.erase(std::remove(m_opened.begin(), m_opened.end(), child), m_opened.end());
  // The windows left are numbered again without it (a title that stays the same
  // is not set again).
  for (CMDIChildWnd* c : std::vector<CMDIChildWnd*>(m_opened))
    if (c->m_hWnd) c->OnUpdateFrameTitle(TRUE);
  // When a child other than the active one closes, only the Window menu list changes.
  if (m_pActiveChild != child) {
    RefreshWindowMenu();
    return;
  }
  m_pActiveChild = nullptr;
  CMDIChildWnd* next = nullptr;
  // The topmost remaining child becomes active. The closing child may still be listed, since its
  // window is being destroyed, so it is skipped.
  for (CMDIChildWnd* c : Children())
    if (c != child && c->m_hWnd) {
      next = c;
      break;
    }
  if (next) {
    MDIActivate(next);
  } else if (m_hWnd) {
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault) ::SetMenu(m_hWnd, m_hMenuDefault);
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    OnUpdateFrameTitle(TRUE);
    RefreshWindowMenu();
  }
}

void CMDIFrameWnd::MDINext() {
  // The active window goes behind the others, and the one after it comes forward:
  // pressed again and again, each window comes in turn.
  std::vector<CMDIChildWnd*> children = Children();
  // With fewer than two children there is nothing to cycle.
  if (children.size() < 2) return;
  CMDIChildWnd* next = children[1];
  ::SetWindowPos(children.front()->m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  MDIActivate(next);
}

void CMDIFrameWnd::MDIPrev() {
  std::vector<CMDIChildWnd*> children = Children();
  // The bottom-most child is activated and brought to the top. From A, B, C this activates C,
  // giving C, A, B, so repeated presses run the reverse order.
  if (children.size() > 1) MDIActivate(children.back());
}

CRect CMDIFrameWnd::ArrangeArea() const {
  CRect area;
  ::GetClientRect(m_hWndMDIClient, &area);
  // Minimised windows lie in rows along the client's foot: the area ends above the
  // highest of them, so that what is arranged covers none.
  for (CMDIChildWnd* c : Children()) {
    if (!c->IsIconic() || !c->IsWindowVisible()) continue;
    CRect strip;
    c->GetWindowRect(&strip);
    POINT top{strip.left, strip.top};
    ::ScreenToClient(m_hWndMDIClient, &top);
    // Example: a client 500 high with icons whose tops are at 460 gives a bottom of 460. The clamp
    // keeps the bottom from going above the top.
    area.bottom = std::max(area.top, std::min(area.bottom, top.y));
  }
  return area;
}

void CMDIFrameWnd::MDICascade() {
  int offset = 0;
  ::ArrangeIconicWindows(m_hWndMDIClient);
  const CRect area = ArrangeArea();
  std::vector<CMDIChildWnd*> children = Children();
  // Windows are placed from the bottom of the z-order upwards, so the topmost gets the largest
  // offset. Example: three windows at 0, 20 and 40, each three quarters of the area.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->IsIconic()) continue;  // minimised windows keep their place at the foot
    (*it)->MDIRestore();
    (*it)->MoveWindow(offset, offset, area.Width() * 3 / 4, area.Height() * 3 / 4);
    offset += 20;
  }
}

void CMDIFrameWnd::MDITile() {
  ::ArrangeIconicWindows(m_hWndMDIClient);
  const CRect area = ArrangeArea();
  std::vector<CMDIChildWnd*> children;
  for (CMDIChildWnd* c : Children())
    if (!c->IsIconic()) children.push_back(c);  // minimised windows keep their place at the foot
  if (children.empty()) return;
  // The area is split into equal strips from the top, and integer division leaves any remainder
  // unused. Example: a height of 400 and 3 windows give 133 each, at 0, 133 and 266.
  int height = area.Height() / static_cast<int>(children.size());
  int top = 0;
  for (CMDIChildWnd* c : children) {
    c->MDIRestore();
    c->MoveWindow(0, top, area.Width(), height);
    top += height;
  }
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT id) {
  if (id == ID_WINDOW_CASCADE) MDICascade();
  if (id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT) MDITile();
  // Arrange moves only the minimised icons.
  if (id == ID_WINDOW_ARRANGE) ::ArrangeIconicWindows(m_hWndMDIClient);
  return TRUE;
}

// Every window command, New Window included, is enabled only while a child is active.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* cmdUI) { cmdUI->Enable(m_pActiveChild != nullptr); }

BOOL CMDIFrameWnd::OnWindowSelect(UINT id) {
  // Live windows are counted in m_opened order, the same order RefreshWindowMenu numbers them in,
  // so entry &1 maps to index 0.
  const size_t index = id - AFX_IDM_FIRST_MDICHILD;
  std::vector<CMDIChildWnd*> opened;
  for (CMDIChildWnd* c : m_opened)
    if (c->m_hWnd) opened.push_back(c);
  // An entry with no matching live window is reported as handled and does nothing.
  if (index >= opened.size()) return TRUE;
  CMDIChildWnd* child = opened[index];
  // A minimised window is restored before it is activated.
  if (child->IsIconic()) child->ShowWindow(SW_RESTORE);
  MDIActivate(child);
  return TRUE;
}

void CMDIFrameWnd::RefreshWindowMenu() {
  if (!m_hWnd) return;
  HMENU menu = WindowMenuOf(::GetMenu(m_hWnd));
  if (!menu) return;
  // Our entries, and the separator before them, go; then come again as they are now.
  for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i)
    if (IsListEntry(::GetMenuItemID(menu, i))) ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  int count = ::GetMenuItemCount(menu);
  // Only a trailing separator is removed; one elsewhere in the menu stays.
  if (count > 0 && (::GetMenuState(menu, static_cast<UINT>(count - 1), MF_BYPOSITION) & MF_SEPARATOR))
    ::DeleteMenu(menu, static_cast<UINT>(count - 1), MF_BYPOSITION);
  UINT listed = 0;
  for (CMDIChildWnd* c : m_opened) {
    // Windows after the ninth live one are left off the menu.
    if (!c->m_hWnd || listed == kListedWindows) continue;
    // The separator is added only when at least one window is listed.
    if (listed == 0) ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    CString title;
    c->GetWindowText(title);
    // Example: the second listed window gets "&2 " followed by its caption passed through
    // afx::MenuText, with id AFX_IDM_FIRST_MDICHILD + 1.
    std::string text = "&" + std::to_string(listed + 1) + " " + afx::MenuText(title);
    ::AppendMenuA(menu, MF_STRING | (c == m_pActiveChild ? MF_CHECKED : MF_UNCHECKED), AFX_IDM_FIRST_MDICHILD + listed,
                  text.c_str());
    ++listed;
  }
}

void CMDIFrameWnd::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
  // The list is rebuilt before the base class updates the items, so the new entries get their
  // states in the same pass.
  if (!sysMenu && popup && popup->m_hMenu == WindowMenuOf(::GetMenu(m_hWnd))) RefreshWindowMenu();
  CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
}

void CMDIFrameWnd::OnWindowNew() {
  CMDIChildWnd* active = MDIGetActive();
  CDocument* doc = active ? active->GetActiveDocument() : nullptr;
  CDocTemplate* docTemplate = doc ? doc->GetDocTemplate() : nullptr;
  // With no active document, or no template, no window is opened.
  if (!docTemplate) return;
  CFrameWnd* frame = docTemplate->CreateNewFrame(doc, active);
  if (!frame) return;
  // The new frame shows the same document, and the document then updates its frame counts.
  docTemplate->InitialUpdateFrame(frame, doc);
  doc->UpdateFrameCounts();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  // Without an active child the MDI frame is its own active frame. It has no view of its own, so
  // KeyboardStops finds no view there.
  return m_pActiveChild ? static_cast<CFrameWnd*>(m_pActiveChild) : this;
}

// The MDI frame holds no view of its own; views live in the child frames.
CView* CMDIFrameWnd::GetActiveView() const { return nullptr; }

CDocument* CMDIFrameWnd::GetActiveDocument() {
  return m_pActiveChild ? m_pActiveChild->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::RecalcLayout(BOOL notify) { CFrameWnd::RecalcLayout(notify); }

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  // doc is non-null only when an active child exists, so m_pActiveChild is valid below.
  if (addToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc) {
    // The active child's caption (the document title, with its window number).
    CString childTitle;
    m_pActiveChild->GetWindowText(childTitle);
    // Example: frame "Editor" and child caption "a.txt:2" give "Editor - a.txt:2". An empty child
    // caption falls back to the document title.
    UpdateFrameTitleForDocument(childTitle.IsEmpty() ? doc->GetTitle() : childTitle);
  } else {
    UpdateFrameTitleForDocument(nullptr);
  }
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  // The active child (its view, document and the child frame itself) first.
  if (m_pActiveChild && m_pActiveChild->m_hWnd && m_pActiveChild->OnCmdMsg(id, nCode, pExtra, handlerInfo))
    return TRUE;
  // The frame's own map comes next, then the application, because this frame is not an MDI child.
  return CFrameWnd::OnCmdMsg(id, nCode, pExtra, handlerInfo);
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* msg) {
  // Messages other than keyboard messages are never translated here.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  // Ctrl+F4 closes the active document window as its close box does.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F4 && ::GetKeyState(VK_CONTROL) < 0 &&
      ::GetKeyState(VK_MENU) >= 0 && m_pActiveChild && m_pActiveChild->m_hWnd) {
    // While the frame is disabled the key is swallowed and nothing closes.
    if (::IsWindowEnabled(m_hWnd)) m_pActiveChild->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  // Ctrl+F6 and Ctrl+Tab go to the next document window, with Shift to the one
  // before.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_F6 || msg->wParam == VK_TAB) &&
      ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0 && m_pActiveChild && m_pActiveChild->m_hWnd) {
    if (::IsWindowEnabled(m_hWnd)) {
      // Shift goes to the window before, through MDIPrev.
      if (::GetKeyState(VK_SHIFT) < 0) MDIPrev();
      else MDINext();
    }
    return TRUE;
  }
  // The active document type's table first, then the frame's own.
  if (m_pActiveChild && m_pActiveChild->m_hAccelTable &&
      ::TranslateAcceleratorA(m_hWnd, m_pActiveChild->m_hAccelTable, msg))
    return TRUE;
  // When no table of the child matches, the frame's own accelerators are tried.
  return CFrameWnd::PreTranslateMessage(msg);
}

// ---- CMDIChildWnd -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
  ON_WM_DESTROY()
  ON_WM_SIZE()
  ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  // The child styles are added whatever the caller passed.
  cs.style |= WS_CHILD;
  cs.dwExStyle |= WS_EX_MDICHILD;
  return CFrameWnd::PreCreateWindow(cs);
}

BOOL CMDIChildWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  m_nIDResource = id;
  CString text;
  text.LoadString(id);
  int newline = text.Find('\n');
  // The title comes from the first line of the string resource, as in CFrameWnd::LoadFrame. No
  // menu or accelerator table is loaded here.
  m_strTitle = newline < 0 ? text : text.Left(newline);
  CMDIFrameWnd* frame = nullptr;
  // An MDI parent is used first, then the application's main window. Without either, creation
  // fails.
  if (parent && parent->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) {
    frame = static_cast<CMDIFrameWnd*>(parent);
  } else if (CWnd* main = AfxGetMainWnd(); main && main->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) {
    frame = static_cast<CMDIFrameWnd*>(main);
  }
  if (!frame) return FALSE;
  // rectDefault selects the cascading placement in Create.
  return Create(nullptr, m_strTitle, style, rectDefault, frame, context);
}

BOOL CMDIChildWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
                          CCreateContext* context) {
  // A parent without a client window cannot hold children.
  if (!parent || !parent->m_hWndMDIClient) return FALSE;
  m_pMDIFrame = parent;
  // New children cascade from the client's corner.
  int index = static_cast<int>(parent->Children().size());
  CRect client;
  ::GetClientRect(parent->m_hWndMDIClient, &client);
  int x = rect.left == CW_USEDEFAULT ? (index % 8) * 20 : rect.left;
  int y = rect.left == CW_USEDEFAULT ? (index % 8) * 20 : rect.top;
  // Three quarters of the client: an 800 by 600 client gives 600 by 450.
  int cx = rect.left == CW_USEDEFAULT ? client.Width() * 3 / 4 : rect.right - rect.left;
  int cy = rect.left == CW_USEDEFAULT ? client.Height() * 3 / 4 : rect.bottom - rect.top;
  static UINT nextId = 0xFF00;
  // Ids cycle from 0xFF00 to 0xFFFE and wrap on reaching 0xFFFF, so 0xFFFF is not handed out.
  UINT id = nextId++;
  if (nextId == 0xFFFF) nextId = 0xFF00;
  // The child joins m_opened before creation, so title numbering during creation already counts
  // it. A failed creation removes it again.
  parent->m_opened.push_back(this);
  if (!CreateEx(0, className, title, style | WS_CHILD, x, y, cx, cy, parent->m_hWndMDIClient,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context)) {
    auto& opened = parent->m_opened;
    opened.erase(std::remove(opened.begin(), opened.end(), this), opened.end());
    return FALSE;
  }
  return TRUE;
}

void CMDIChildWnd::ActivateFrame(int command) {
  BOOL wasVisible = IsWindowVisible();
  // -1 keeps a window maximised if it is zoomed or was created with WS_MAXIMIZE.
  if (command == -1) command = IsZoomed() || (GetStyle() & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW;
  // A window that is already visible is shown again only to maximise it, so a restored or
  // minimised state is otherwise kept.
  if (!wasVisible || command == SW_SHOWMAXIMIZED) ShowWindow(command);
  if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIActivate() {
  if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize() { ShowWindow(SW_SHOWMAXIMIZED); }
void CMDIChildWnd::MDIRestore() {
  // Only a maximised window is restored. Normal and minimised windows are left as they are.
  if (IsZoomed()) ShowWindow(SW_RESTORE);
}

void CMDIChildWnd::OnMDIActivate(BOOL activate, CWnd*, CWnd*) {
  CView* view = GetActiveView();
  if (!view) return;
  if (activate) {
    // The view gets the focus before it is told it is active.
    view->SetFocus();
    view->OnActivateView(TRUE, view, view);
  } else {
    view->OnActivateView(FALSE, view, view);
  }
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  if (addToTitle && doc) {
    // A document shown in more than one window numbers them in the order they
    // were opened: "Dialog1:1", "Dialog1:2". Only the windows still open count, so
    // the one left when the others close is plain "Dialog1" again.
    int windows = 0, mine = 0;
    // Windows showing this document are counted in open order, and mine is this window's 1-based
    // place among them.
    if (m_pMDIFrame)
      for (CMDIChildWnd* c : m_pMDIFrame->m_opened)
        if (c->m_hWnd && c->GetActiveDocument() == doc) {
          ++windows;
          if (c == this) mine = windows;
        }
    CString text = doc->GetTitle();
    if (windows > 1 && mine > 0) text.AppendFormat(":%d", mine);
    CString now;
    GetWindowText(now);
    if (now != text) SetWindowText(text);
  } else {
    CString now;
    GetWindowText(now);
    // Without a document the caption is the plain frame title.
    if (now != m_strTitle) SetWindowText(m_strTitle);
  }
  // Only the active child's caption feeds the frame's caption.
  if (m_pMDIFrame && m_pMDIFrame->MDIGetActive() == this) m_pMDIFrame->OnUpdateFrameTitle(TRUE);
  // The Window menu lists the captions, so it is rebuilt after any caption change.
  if (m_pMDIFrame) m_pMDIFrame->RefreshWindowMenu();
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  return CFrameWnd::OnCmdMsg(id, nCode, pExtra, handlerInfo);
}

BOOL CMDIChildWnd::DestroyWindow() { return CFrameWnd::DestroyWindow(); }

void CMDIChildWnd::OnDestroy() {
  CFrameWnd::OnDestroy();
  // The frame is told while this window still exists. ChildDestroyed removes it from m_opened
  // before renumbering the rest.
  if (m_pMDIFrame) m_pMDIFrame->ChildDestroyed(this);
}

void CMDIChildWnd::OnSize(UINT type, int cx, int cy) {
  CFrameWnd::OnSize(type, cx, cy);
  // Only a minimised active child hands activation on, to the topmost other child that is not
  // minimised. When every child is minimised, activation stays.
  if (type != SIZE_MINIMIZED || !m_pMDIFrame || m_pMDIFrame->MDIGetActive() != this) return;
  for (CMDIChildWnd* c : m_pMDIFrame->Children())
    if (c != this && c->m_hWnd && !c->IsIconic()) {
      m_pMDIFrame->MDIActivate(c);
      return;
    }
}

int CMDIChildWnd::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
  int how = CFrameWnd::OnMouseActivate(top, hit, message);
  // When mouse activation is refused, the frame's active child stays as it was.
  if (how == MA_NOACTIVATE || how == MA_NOACTIVATEANDEAT || !m_hWnd) return how;
  MDIActivate();
  return how;
}
