// Frame windows: creation from resources, layout of bars and client, activation,
// command routing and menu updates, closing.
#include "WndMaps.h"
#include "mfc/AfxWin.h"

// ---- CControlBar ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

CControlBar::~CControlBar() {
  // A bar destroyed while still docked is taken off its frame's list, so the frame's layout and
  // keyboard walks do not reach it through that list.
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

// Horizontal bars report a width of 32767 and their stored height, and vertical ones swap the two.
// RepositionBars always asks for the horizontal form and reads only cy.
CSize CControlBar::CalcFixedLayout(BOOL, BOOL horizontal) {
  return horizontal ? CSize(32767, m_nHeight) : CSize(m_nHeight, 32767);
}

namespace {

// The places the keyboard goes round by F6: the active view of top's active frame,
// then the controls of top's shown bars that are tab stops, in the bars' order.
std::vector<HWND> KeyboardStops(CFrameWnd* top) {
  std::vector<HWND> stops;
  // With no frame there are no stops, and MoveAmongStops then does nothing.
  if (!top) return stops;
  CFrameWnd* active = top->GetActiveFrame();
  // The view goes in first. When the focus is on none of the stops, the first move from
  // MoveAmongStops therefore lands on the view.
  if (CView* view = active ? active->GetActiveView() : nullptr; view && view->m_hWnd) stops.push_back(view->m_hWnd);
  for (CControlBar* bar : top->m_listControlBars) {
    // A bar with no window, or one that is hidden, adds nothing.
    if (!bar->m_hWnd || !::IsWindowVisible(bar->m_hWnd)) continue;
    // Only the bar's direct children are looked at, in z-order. Controls nested deeper are not
    // reached.
    for (HWND c = ::GetWindow(bar->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if ((::GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && ::IsWindowVisible(c) && ::IsWindowEnabled(c))
        stops.push_back(c);
  }
  // Example: a view plus a shown toolbar with two enabled tab-stop buttons gives three stops, with
  // the view at index 0.
  return stops;
}

// Gives the keyboard to the stop after (back: before) the one holding it; the
// first stop when none does.
void MoveAmongStops(CFrameWnd* top, bool back) {
  // The stops are rebuilt on every move, so bars shown, hidden or disabled since the last move
  // count as they are now.
  const std::vector<HWND> stops = KeyboardStops(top);
  if (stops.empty()) return;
  const HWND focus = ::GetFocus();
  // at equal to the size means that no stop holds the focus.
  size_t at = stops.size();
  // The loop ends at the first match. IsChild lets a focus inside a stop, such as a child of the
  // view, count as that stop.
  for (size_t i = 0; i < stops.size() && at == stops.size(); ++i)
    if (stops[i] == focus || ::IsChild(stops[i], focus)) at = i;
  const size_t n = stops.size();
  // Example with n = 3: from 0, forward gives 1 and back gives (0+3-1)%3 = 2; from 2, forward
  // wraps to 0. With no stop holding the focus, both directions give 0.
  const size_t next = at == n ? 0 : back ? (at + n - 1) % n : (at + 1) % n;
  ::SetFocus(stops[next]);
}

}  // namespace

BOOL CControlBar::PreTranslateMessage(MSG* msg) {
  // Only key-downs aimed at a window inside the bar are taken. Keys on the bar itself, or
  // elsewhere, go on unhandled.
  if (msg->message != WM_KEYDOWN || !m_hWnd || msg->hwnd == m_hWnd || !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // The frame the bar is docked in decides the top-level frame. A bar that is not docked falls
  // back to its own.
  CFrameWnd* top = m_pDockSite ? m_pDockSite->GetTopLevelFrame() : GetTopLevelFrame();
  if (!top) return FALSE;
  // Ctrl+Tab is the frame's (the next document window).
  if (msg->wParam == VK_TAB && ::GetKeyState(VK_CONTROL) >= 0) {
    // GetKeyState is negative while a key is held, so Shift reverses the direction.
    MoveAmongStops(top, ::GetKeyState(VK_SHIFT) < 0);
    return TRUE;
  }
  // Keys other than Tab, Escape and Enter are left to the control.
  if (msg->wParam != VK_ESCAPE && msg->wParam != VK_RETURN) return FALSE;
  CFrameWnd* active = top->GetActiveFrame();
  CView* view = active ? active->GetActiveView() : nullptr;
  // With no active view there is nowhere to send the focus, so Escape and Enter stay with the
  // control.
  if (!view || !view->m_hWnd) return FALSE;
  // An open list closes first, by the control's own handling of the key (Enter
  // keeps the item it lights); the keyboard then goes back to the view all the
  // same, as it does from the closed control.
  char cls[16] = {};
  ::GetClassNameA(msg->hwnd, cls, sizeof cls);
  // Class names are compared without regard to case. Any other class fails the match, including
  // longer names, which the 16-byte buffer cuts short.
  if (lstrcmpiA(cls, "ComboBox") == 0 && ::SendMessageA(msg->hwnd, CB_GETDROPPEDSTATE, 0, 0)) {
    ::DispatchMessageA(msg);
    // The key may have closed the document, its view with it.
    active = top->GetActiveFrame();
    // The active frame and view are looked up again after the dispatch, not reused.
    view = active ? active->GetActiveView() : nullptr;
    // The key has already been handled, so TRUE is returned even when there is no view left to
    // focus.
    if (!view || !view->m_hWnd) return TRUE;
  }
  ::SetFocus(view->m_hWnd);
  // TRUE tells the caller the message is consumed. A closed control therefore does not also get
  // the Escape or Enter.
  return TRUE;
}

void CControlBar::PostNcDestroy() {
  // This is the same unlinking as the destructor. Clearing m_pDockSite afterwards makes the
  // destructor's call skip.
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
  m_pDockSite = nullptr;
}

// ---- CFrameWnd ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

// The toolbar and status-bar commands share one update handler and one command handler, and the
// two pane commands share OnNextPane. Each handler tells its commands apart by id.
BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_INITMENUPOPUP()
  ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
  ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
  ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
  ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheck)
  ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheck)
  ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_EXT, ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
  ON_COMMAND_EX(ID_NEXT_PANE, OnNextPane)
  ON_COMMAND_EX(ID_PREV_PANE, OnNextPane)
END_MESSAGE_MAP()

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTA& cs) {
  // A frame created without a class name gets the library's frame class.
  if (!cs.lpszClass) cs.lpszClass = afx::FrameClass();
  return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
  // The id is stored before CreateEx, so handlers that run during creation can see it.
  m_nIDResource = id;
  CString text;
  text.LoadString(id);
  // The string resource may hold several fields separated by newlines, and only the first becomes
  // the title. Example: "Editor\nDoc" gives "Editor".
  int newline = text.Find('\n');
  m_strTitle = newline < 0 ? text : text.Left(newline);
  HINSTANCE instance = AfxGetResourceHandle();
  HMENU menu = ::LoadMenuA(instance, MAKEINTRESOURCEA(id));
  m_hMenuDefault = menu;
  // An accelerator table set before this call is kept. Only a frame without one loads the table
  // with the same id.
  if (!m_hAccelTable) m_hAccelTable = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(id));
  // The context is held only while the window is being created and is cleared on both outcomes.
  m_pCreateContext = context;
  // Position and size are left to the system.
  BOOL ok = CreateEx(0, nullptr, m_strTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                     parent ? parent->m_hWnd : nullptr, menu, context);
  if (!ok) {
    if (afx::LastCreateAttached()) return FALSE;  // gone with its window (and menu)
    m_pCreateContext = nullptr;
    // The menu is destroyed here only on the failure path where afx::LastCreateAttached() reports
    // false.
    if (menu) ::DestroyMenu(menu);
    m_hMenuDefault = nullptr;
    return FALSE;
  }
  m_pCreateContext = nullptr;
  // Once created, the caption takes the active document's title, if the style asks for it.
  OnUpdateFrameTitle(TRUE);
  return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCTSTR menuName, DWORD exStyle, CCreateContext* context) {
  // A null menu name means a frame without a menu.
  HMENU menu = menuName ? ::LoadMenuA(AfxGetResourceHandle(), menuName) : nullptr;
  m_strTitle = title;
  m_hMenuDefault = menu;
  // Only rect.left chooses the default. rectDefault has left CW_USEDEFAULT, so both sizes default.
  // Otherwise (10,20,410,320) gives a 400 by 300 window.
  int cx = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left;
  int cy = rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top;
  return CreateEx(exStyle, className, title, style, rect.left, rect.top, cx, cy, parent ? parent->m_hWnd : nullptr,
                  menu, context);
}

int CFrameWnd::OnCreate(LPCREATESTRUCTA cs) {
  // The default handling runs first. Its -1 aborts creation before any client is made.
  if (Default() == -1) return -1;
  // LoadFrame and Create pass the context as the last argument of CreateEx, and here it is read
  // back from lpCreateParams.
  auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
  if (!OnCreateClient(cs, context)) return -1;
  // Layout runs after the client exists, so the pane gets whatever space the bars leave.
  RecalcLayout();
  return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) {
  // Without a view class the frame starts with no pane, and creation still succeeds.
  if (context && context->m_pNewViewClass) return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
  return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
  if (!context || !context->m_pNewViewClass) return nullptr;
  CObject* object = context->m_pNewViewClass->CreateObject();
  if (!object) return nullptr;
  // An object that is not a window is deleted, and null is returned.
  if (!object->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete object;
    return nullptr;
  }
  auto* view = static_cast<CWnd*>(object);
  // The view starts with zero size. RecalcLayout sizes it later when its id is AFX_IDW_PANE_FIRST,
  // as OnCreateClient passes.
  if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) {
    // The view object is deleted only when afx::LastCreateAttached() reports false, matching
    // LoadFrame's failure path.
    if (!afx::LastCreateAttached()) delete view;
    return nullptr;
  }
  return view;
}

void CFrameWnd::OnDestroy() {
  // The active view is forgotten before default destruction, so the destroyed view is not reached
  // through m_pViewActive afterwards.
  if (m_pViewActive) m_pViewActive = nullptr;
  Default();
}

void CFrameWnd::PostNcDestroy() {
  CWinApp* app = AfxGetApp();
  // When the main frame goes, the application's pointer is cleared and a quit message is posted,
  // which ends the message loop.
  if (app && app->m_pMainWnd == this) {
    app->m_pMainWnd = nullptr;
    ::PostQuitMessage(0);
  }
  // The frame deletes itself once its window is gone, so a frame must be allocated with new.
  delete this;
}

void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // The user may cancel at the save prompt, and the window then stays open.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    DestroyWindow();
    return;
  }
  CDocument* doc = GetActiveDocument();
  if (doc) {
    if (!doc->CanCloseFrame(this)) return;
    // The last frame of a document takes the document with it.
    int frames = 0;
    // The loop counts the document's views in other frames. Example: views in frames A and B;
    // closing A counts 1, so only A is destroyed; closing B later counts 0 and closes the
    // document.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;) {
      CView* v = doc->GetNextView(pos);
      if (v->GetParentFrame() != this) ++frames;
    }
    if (frames == 0) {
      // The function returns without calling DestroyWindow, leaving this frame to the document's
      // close.
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

void CFrameWnd::OnSize(UINT type, int, int) {
  Default();
  // A minimised frame keeps its last layout. Restoring it sends another WM_SIZE, which lays it out
  // again.
  if (type != SIZE_MINIMIZED) RecalcLayout();
}

void CFrameWnd::OnSetFocus(CWnd*) {
  // Focus given to the frame is passed to its active view. Without one, the default handling
  // applies.
  if (m_pViewActive && m_pViewActive->m_hWnd) {
    m_pViewActive->SetFocus();
  } else {
    Default();
  }
}

// client goes in as the whole area and comes back shrunk by each shown bar.
void CFrameWnd::RepositionBars(CRect& client) {
  // Top bars first, in the order they were added, then bottom bars from the
  // bottom up; the client takes what is left.
  for (int pass = 0; pass < 2; ++pass) {
    for (CControlBar* bar : m_listControlBars) {
      // The bar's own visibility: the frame itself may not be shown yet.
      if (!bar->m_hWnd || !(bar->GetStyle() & WS_VISIBLE)) continue;
      // Any bar without CBRS_ALIGN_BOTTOM is placed at the top.
      bool bottom = (bar->m_dwStyle & CBRS_ALIGN_BOTTOM) != 0;
      // Pass 0 places the top bars and pass 1 the bottom bars.
      if (bottom != (pass == 1)) continue;
      // Example: a client 600 high, with a 28-high toolbar at the top and a 20-high status bar at
      // the bottom, leaves top 28 and bottom 580 for the pane.
      int height = bar->CalcFixedLayout(TRUE, TRUE).cy;
      if (bottom) {
        bar->MoveWindow(client.left, client.bottom - height, client.Width(), height);
        client.bottom -= height;
      } else {
        bar->MoveWindow(client.left, client.top, client.Width(), height);
        client.top += height;
      }
    }
  }
  // Bars taller than the client would leave a negative height. The clamp makes it zero instead.
  if (client.bottom < client.top) client.bottom = client.top;
}

void CFrameWnd::RecalcLayout(BOOL) {
  // Before the window exists there is nothing to lay out.
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  RepositionBars(client);
  // Only the child with id AFX_IDW_PANE_FIRST is sized, whether that is a view or the MDI client.
  // Other children keep their place.
  if (HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST))
    ::MoveWindow(pane, client.left, client.top, client.Width(), client.Height(), TRUE);
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
  CView* old = m_pViewActive;
  // Setting the view that is already active does nothing, and sends no notifications.
  if (view == old) return;
  m_pViewActive = view;
  // With notify false the view is swapped silently.
  if (!notify) return;
  // The old view hears first that it lost activation, then the new one that it gained it. Both get
  // the same (new, old) pair.
  if (old) old->OnActivateView(FALSE, view, old);
  if (view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

// OnCmdMsg uses this test to skip the application step for child frames.
BOOL CFrameWnd::IsMDIChildFrame() const { return IsKindOf(RUNTIME_CLASS(CMDIChildWnd)); }

void CFrameWnd::InitialUpdateFrame(CDocument* doc, BOOL makeVisible) {
  CView* view = GetActiveView();
  // With no active view, the AFX_IDW_PANE_FIRST pane becomes active if it is a view. No activation
  // notifications are sent for it.
  if (!view) {
    CWnd* pane = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST));
    if (pane && pane->IsKindOf(RUNTIME_CLASS(CView))) {
      view = static_cast<CView*>(pane);
      SetActiveView(view, FALSE);
    }
  }
  // Every view of the frame, shown or not, gets its initial update.
  std::vector<HWND> all;
  // The walk goes breadth-first over every descendant window: each level's children form the next
  // level. Views nested below the pane are reached too.
  std::vector<HWND> level{m_hWnd};
  while (!level.empty()) {
    std::vector<HWND> next;
    for (HWND h : level)
      for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        all.push_back(c);
        next.push_back(c);
      }
    level.swap(next);
  }
  for (HWND h : all) {
    // Only windows with a permanent wrapper that is a view get OnInitialUpdate, in the order they
    // were collected.
    CWnd* w = CWnd::FromHandlePermanent(h);
    if (w && w->IsKindOf(RUNTIME_CLASS(CView))) static_cast<CView*>(w)->OnInitialUpdate();
  }
  (void)doc;
  if (makeVisible) {
    // The frame is shown and activated before the view is told it is active.
    ActivateFrame();
    if (view) view->OnActivateView(TRUE, view, view);
  }
  OnUpdateFrameTitle(TRUE);
  // A child frame also updates its top-level frame's caption, which shows the active document.
  if (CFrameWnd* top = GetTopLevelFrame(); top && top != this) top->OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int command) {
  // -1 stands for a plain SW_SHOW.
  ShowWindow(command == -1 ? SW_SHOW : command);
  ::BringWindowToTop(m_hWnd);
  // Only a frame that is not a child window is made the active window.
  if (!(GetStyle() & WS_CHILD)) ::SetActiveWindow(m_hWnd);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
  CDocument* doc = GetActiveDocument();
  // The document title is added only when asked to, when the style has FWS_ADDTOTITLE, and when
  // there is an active document. In every other case the caption is the plain frame title.
  if (addToTitle && (GetStyle() & FWS_ADDTOTITLE) && doc) {
    UpdateFrameTitleForDocument(doc->GetTitle());
  } else {
    UpdateFrameTitleForDocument(nullptr);
  }
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCTSTR docTitle) {
  CString text = m_strTitle;
  // Example: frame title "Editor" and document "a.txt" give "Editor - a.txt". An empty frame title
  // gives "a.txt". A null or empty document title keeps "Editor".
  if (docTitle && *docTitle) text = m_strTitle.IsEmpty() ? CString(docTitle) : m_strTitle + " - " + docTitle;
  CString now;
  GetWindowText(now);
  // The text is written only when it changed, so repeated updates leave the caption alone.
  if (now != text) SetWindowText(text);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) {
  // The active view (which passes on to its document), then the frame, then - for
  // a frame that is not an MDI child - the application.
  CView* view = GetActiveView();
  if (view && view->OnCmdMsg(id, nCode, pExtra, handlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(id, nCode, pExtra, handlerInfo)) return TRUE;
  // The MDI frame's OnCmdMsg tries its active child before itself. Skipping the application for
  // children means the application is reached once, through the MDI frame's routing.
  if (!IsMDIChildFrame()) {
    CWinApp* app = AfxGetApp();
    if (app && app->OnCmdMsg(id, nCode, pExtra, handlerInfo)) return TRUE;
  }
  return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // lParam holds the control's handle. It is null for menu items and accelerators.
  HWND control = reinterpret_cast<HWND>(lParam);
  UINT id = LOWORD(wParam);
  // A menu item, an accelerator or a button: its update handler decides first,
  // and a disabled command does not run.
  if (!control || HIWORD(wParam) == BN_CLICKED) {
    LRESULT ignored = 0;
    // A button that handles its own reflected click ends the command here. The reflected result
    // value is not used.
    if (control && ReflectChildNotify(control, WM_COMMAND, wParam, lParam, &ignored)) return TRUE;
    CTestCmdUI probe;
    probe.m_nID = id;
    // A CTestCmdUI is run through the update handlers, and its m_bEnabled afterwards decides
    // whether the command runs.
    probe.DoUpdate(this, TRUE);
    // A disabled command is reported as handled, so it does not fall through to other handling
    // either.
    if (!probe.m_bEnabled) return TRUE;
    return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
  }
  // Other control notifications take the base class's path.
  return CWnd::OnCommand(wParam, lParam);
}

BOOL CFrameWnd::OnNextPane(UINT id) {
  // Moving from the top-level frame means a child frame's view and the main frame's bars are
  // cycled as one list.
  MoveAmongStops(GetTopLevelFrame(), id == ID_PREV_PANE);
  return TRUE;
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
  // Only keyboard messages are translated, and a frame with no table passes everything on.
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable &&
      ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg))
    return TRUE;
  // FALSE lets the message go on to normal translation and dispatch.
  return FALSE;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL sysMenu) {
  // The default handling runs before the items are updated.
  Default();
  if (sysMenu || !popup) return;
  CCmdUI state;
  state.m_pMenu = popup;
  for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
    UINT id = popup->GetMenuItemID(i);
    if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators and nested pop-ups
    state.m_nID = id;
    state.m_nIndex = static_cast<UINT>(i);
    // The count is read again for each item, since the update handlers may add items to the menu.
    state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
    state.m_pSubMenu = nullptr;
    // Items are disabled automatically only when m_bAutoMenuEnable is set, and never for ids of
    // 0xF000 and above.
    state.DoUpdate(this, m_bAutoMenuEnable && id < 0xF000);
    i = static_cast<int>(state.m_nIndex);  // an update may have added items
  }
}

void CFrameWnd::AddControlBar(CControlBar* bar) {
  // A null bar is ignored, and so is one already on the list, so no bar is laid out twice.
  if (!bar) return;
  for (CControlBar* b : m_listControlBars)
    if (b == bar) return;
  m_listControlBars.push_back(bar);
  // Recording the frame lets the bar take itself off the list when it is destroyed.
  bar->m_pDockSite = this;
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
  auto& list = m_listControlBars;
  // Every copy of the bar is removed. A bar not on the list leaves it unchanged.
  list.erase(std::remove(list.begin(), list.end(), bar), list.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) {
  for (CControlBar* b : m_listControlBars)
    if (b->m_hWnd && static_cast<UINT>(b->GetDlgCtrlID()) == id) return b;
  return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL) {
  if (!bar || !bar->m_hWnd) return;
  // SW_SHOWNA shows the bar without activating it. The layout is redone so the pane grows or
  // shrinks to match.
  bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  RecalcLayout();
}

void CFrameWnd::EnableDocking(DWORD) {}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT, LPCRECT) {
  // The docking position and rectangle are not used. The bar is placed by its own alignment style.
  AddControlBar(bar);
  RecalcLayout();
}

void CFrameWnd::UpdateControlBars() {
  // The loop runs over a copy, so an update that adds or removes bars does not disturb it.
  for (CControlBar* bar : std::vector<CControlBar*>(m_listControlBars))
    if (bar->m_hWnd && (bar->GetStyle() & WS_VISIBLE)) bar->OnUpdateCmdUI(this, TRUE);
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* cmdUI) {
  CControlBar* bar = GetControlBar(cmdUI->m_nID);
  // When no bar has this command's id, ContinueRouting leaves the item to another handler.
  if (!bar) {
    cmdUI->ContinueRouting();
    return;
  }
  // The check mark follows the bar's own WS_VISIBLE style.
  cmdUI->SetCheck((bar->GetStyle() & WS_VISIBLE) ? 1 : 0);
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
  CControlBar* bar = GetControlBar(id);
  // FALSE lets ON_COMMAND_EX route the command on.
  if (!bar) return FALSE;
  // The bar's visibility is toggled: a shown bar is hidden and a hidden one is shown.
  ShowControlBar(bar, !(bar->GetStyle() & WS_VISIBLE), FALSE);
  return TRUE;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* cmdUI) {
  // Ids in the range that match none of the three keys, such as ID_INDICATOR_EXT, map to 0 and are
  // disabled.
  int key = cmdUI->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL
            : cmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
            : cmdUI->m_nID == ID_INDICATOR_SCRL ? VK_SCROLL
                                                 : 0;
  // The low bit of GetKeyState is the toggle state. The indicator is enabled while that lock is
  // on.
  cmdUI->Enable(key && (::GetKeyState(key) & 1));
}

CWnd* CFrameWnd::GetMessageBar() {
  CFrameWnd* top = GetTopLevelFrame();
  // A child frame writes to the status bar of its top-level frame.
  HWND bar = ::GetDlgItem((top ? top : this)->m_hWnd, AFX_IDW_STATUS_BAR);
  return CWnd::FromHandle(bar);
}

void CFrameWnd::SetMessageText(LPCTSTR text) {
  // Without a status bar the text is dropped.
  if (CWnd* bar = GetMessageBar()) bar->SetWindowText(text);
}

void CFrameWnd::SetMessageText(UINT id) {
  CString text;
  // The idle text comes from afx::IdleMessageText rather than from the string table.
  if (id == AFX_IDS_IDLEMESSAGE)
    text = afx::IdleMessageText();
  else
    text.LoadString(id);
  // Only the text before the first newline is shown. Example: "Open a file\nOpen" shows "Open a
  // file".
  int newline = text.Find('\n');
  SetMessageText(newline < 0 ? text : text.Left(newline));
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  // Text passed in lParam wins. Otherwise wParam is taken as a string id.
  if (lParam) {
    SetMessageText(reinterpret_cast<LPCTSTR>(lParam));
  } else {
    SetMessageText(static_cast<UINT>(wParam));
  }
  return 0;
}
