// Windows, frames, views, documents, templates and the application.
//
// Every CWnd is a window of the platform layer: framework classes are created
// with the framework's window procedure from their first message on; windows of
// other classes (controls) are subclassed once made. The handle-to-object map
// finds the object of a window; FromHandle wraps a foreign window in a temporary
// object that lives until the next idle time.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "mfc/AfxFile.h"
#include "mfc/AfxGdi.h"
#include "mfc/AfxMsg.h"
#include "mfc/AfxRes.h"
#include "win32/Profile.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;
class CMDIFrameWnd;
class CMDIChildWnd;
class CWinApp;
class CControlBar;
class CPrintInfo;

// ---- Menus ----------------------------------------------------------------------

class CMenu : public CObject {
 public:
  ~CMenu() override;
  HMENU m_hMenu = nullptr;
  operator HMENU() const { return m_hMenu; }  // NOLINT
  HMENU GetSafeHmenu() const { return m_hMenu; }
  // Wraps a handle for the moment (until the next idle time).
  static CMenu* FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();
  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL LoadMenu(UINT id);
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCTSTR text = nullptr);
  BOOL DeleteMenu(UINT position, UINT flags);
  BOOL RemoveMenu(UINT position, UINT flags);
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int position) const;
  // Shows the pop-up and lets the user choose, as the platform's TrackPopupMenu;
  // the owner first receives WM_INITMENUPOPUP, so unhandled items show greyed.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};

// ---- Windows --------------------------------------------------------------------

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  CWnd() = default;
  // Destroys the window when it still exists.
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The permanent object of the window, or a temporary wrapper; null for null.
  static CWnd* FromHandle(HWND hwnd);
  // The object the framework made or attached for the window; null otherwise.
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object first (Default() passes them
  // on to the window's own procedure).
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                      UINT id, CCreateContext* context = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();
  virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
  virtual BOOL PreTranslateMessage(MSG* msg);

  // Window state.
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  void UpdateWindow() { ::UpdateWindow(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, rect, erase); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
  void GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
  void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
  void ScreenToClient(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
  void ClientToScreen(LPRECT r) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags);
  void SetWindowText(LPCTSTR text) { ::SetWindowTextA(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  int SetDlgCtrlID(int id);
  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner) { m_pOwner = owner; }
  CWnd* GetTopLevelParent() const;
  // The nearest frame window above this one; null when there is none.
  CFrameWnd* GetParentFrame() const;
  // The frame at the top: the MDI frame for views in child frames.
  CFrameWnd* GetTopLevelFrame() const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  static CWnd* GetActiveWindow();
  CWnd* SetCapture();
  static CWnd* GetCapture();
  CMenu* GetMenu() const;
  BOOL SetMenu(CMenu* menu);
  void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
  void DragAcceptFiles(BOOL = TRUE) {}
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  void SetRedraw(BOOL redraw = TRUE) { SendMessage(WM_SETREDRAW, redraw, 0); }
  // Centres the window on alternate or, by default, on the desktop.
  void CenterWindow(CWnd* alternate = nullptr);
  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, msg, wParam, lParam);
  }

  // Message handling. WindowProc offers a message to OnWndMsg (the message map)
  // and passes what is left to DefWindowProc.
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // The current message, passed on to the window's own procedure.
  LRESULT Default();
  // WM_COMMAND: a control's own reflected handler first, then OnCmdMsg.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // WM_NOTIFY: the control's own reflected handler first, then this map.
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Offers a child's notification to the child's own map (ON_..._REFLECT).
  static BOOL ReflectChildNotify(HWND child, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The last thing done for a window: frames and views delete themselves here.
  virtual void PostNcDestroy() {}
  virtual void OnFinalRelease() {}
  virtual void DoDataExchange(class CDataExchange*) {}

  // Standard handlers that derived maps may name.
  int OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
  void OnDestroy() { Default(); }
  void OnClose() { Default(); }
  void OnPaint() { Default(); }
  void OnSize(UINT, int, int) { Default(); }
  void OnSetFocus(CWnd*) { Default(); }
  void OnKillFocus(CWnd*) { Default(); }
  void OnLButtonDown(UINT, CPoint) { Default(); }
  void OnLButtonUp(UINT, CPoint) { Default(); }
  void OnLButtonDblClk(UINT, CPoint) { Default(); }
  void OnRButtonDown(UINT, CPoint) { Default(); }
  void OnRButtonUp(UINT, CPoint) { Default(); }
  void OnMouseMove(UINT, CPoint) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  void OnChar(UINT, UINT, UINT) { Default(); }
  void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
  void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnContextMenu(CWnd*, CPoint) { Default(); }
  void OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
  // A press in the window or a child of it (hit test, mouse message): MA_ACTIVATE
  // and kin, by default what the parent answers.
  int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
  BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnCaptureChanged(CWnd*) { Default(); }

  WNDPROC m_pfnSuper = nullptr;  // the procedure messages are passed on to

 protected:
  DECLARE_MESSAGE_MAP()
  CWnd* m_pOwner = nullptr;
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The framework's window class for the given class style (registered on first use).
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

namespace afx {
template <auto F>
LRESULT OnCreate(CCmdTarget* t, WPARAM, LPARAM l) {
  return (Self<F>(t)->*F)(reinterpret_cast<LPCREATESTRUCTA>(l));
}
template <auto F>
LRESULT OnSize(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
  return 0;
}
template <auto F>
LRESULT OnMouse(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(static_cast<UINT>(w), CPoint(l));
  return 0;
}
template <auto F>
LRESULT OnKey(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(static_cast<UINT>(w), LOWORD(l), HIWORD(l));
  return 0;
}
template <auto F>
LRESULT OnFocus(CCmdTarget* t, WPARAM w, LPARAM) {
  (Self<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
  return 0;
}
template <auto F>
LRESULT OnScroll(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(LOWORD(w), HIWORD(w), reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(l))));
  return 0;
}
template <auto F>
LRESULT OnTimer(CCmdTarget* t, WPARAM w, LPARAM) {
  (Self<F>(t)->*F)(static_cast<UINT_PTR>(w));
  return 0;
}
template <auto F>
LRESULT OnContextMenu(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), CPoint(l));
  return 0;
}
template <auto F>
LRESULT OnInitMenuPopup(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(CMenu::FromHandle(reinterpret_cast<HMENU>(w)), LOWORD(l), HIWORD(l));
  return 0;
}
template <auto F>
LRESULT OnSetCursor(CCmdTarget* t, WPARAM w, LPARAM l) {
  return (Self<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), LOWORD(l), HIWORD(l));
}
template <auto F>
LRESULT OnMouseActivate(CCmdTarget* t, WPARAM w, LPARAM l) {
  return (Self<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), LOWORD(l), HIWORD(l));
}
template <auto F>
LRESULT OnEraseBkgnd(CCmdTarget* t, WPARAM w, LPARAM) {
  return (Self<F>(t)->*F)(CDC::FromHandle(reinterpret_cast<HDC>(w)));
}
template <auto F>
LRESULT OnShowWindow(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(static_cast<BOOL>(w), static_cast<UINT>(l));
  return 0;
}
template <auto F>
LRESULT OnCaptureChanged(CCmdTarget* t, WPARAM, LPARAM l) {
  (Self<F>(t)->*F)(CWnd::FromHandle(reinterpret_cast<HWND>(l)));
  return 0;
}
}  // namespace afx

// ---- Control bars -------------------------------------------------------------------

#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_SIZE_DYNAMIC 0x0040L
#define CBRS_SIZE_FIXED 0x0080L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_FLOATING 0x0001L

// A bar docked on one side of a frame: toolbars and the status bar.
class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  ~CControlBar() override;
  // The bar's size when docked: full width (horizontal bars) and its own height.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  // Asks target's update handlers for the state of the bar's items.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {}
  void EnableDocking(DWORD style) { m_dwDockStyle = style; }
  // Keys in a control the bar holds (a toolbar's combo): Tab and Shift+Tab go on
  // to the next or previous stop as F6 and Shift+F6 do (CFrameWnd::OnNextPane);
  // Escape and Enter give the keyboard back to the active view, closing an open
  // list of the control first.
  BOOL PreTranslateMessage(MSG* msg) override;
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }
  BOOL IsVisible() const { return IsWindowVisible(); }
  CFrameWnd* GetDockingFrame() const { return m_pDockSite; }

  DWORD m_dwStyle = 0;       // CBRS_ styles
  DWORD m_dwDockStyle = 0;
  CFrameWnd* m_pDockSite = nullptr;
  int m_nHeight = 0;         // height when docked at the top or bottom, pixels

 protected:
  void PostNcDestroy() override;
};

// ---- Frames -------------------------------------------------------------------------

#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  static const CRect rectDefault;
  CFrameWnd() = default;

  // Makes the frame from resource id: its title (string id, before the first
  // '\n'), menu and accelerator table. FALSE when the window cannot be made.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);
  using CWnd::Create;
  BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
              CWnd* parent = nullptr, LPCTSTR menuName = nullptr, DWORD exStyle = 0,
              CCreateContext* context = nullptr);

  virtual CView* GetActiveView() const { return m_pViewActive; }
  // Makes view the active one: the old view's OnActivateView(FALSE), the new
  // one's OnActivateView(TRUE), which takes the focus.
  void SetActiveView(CView* view, BOOL notify = TRUE);
  virtual CDocument* GetActiveDocument();
  virtual CFrameWnd* GetActiveFrame() { return this; }
  // Places the control bars (top ones, then bottom ones), then the client.
  virtual void RecalcLayout(BOOL notify = TRUE);
  void RepositionBars(CRect& client);
  // Shows the frame and sends the views their initial update.
  void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void ActivateFrame(int command = -1);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  void SetMessageText(LPCTSTR text);
  void SetMessageText(UINT id);
  CWnd* GetMessageBar();
  CString GetTitle() const { return m_strTitle; }
  void SetTitle(LPCTSTR title) { m_strTitle = title; }
  BOOL IsMDIChildFrame() const;

  // Control bars (toolbars and the status bar) of the frame.
  void AddControlBar(CControlBar* bar);
  void RemoveControlBar(CControlBar* bar);
  CControlBar* GetControlBar(UINT id);
  void ShowControlBar(CControlBar* bar, BOOL show, BOOL delay);
  void EnableDocking(DWORD style);
  void DockControlBar(CControlBar* bar, UINT dockBarId = 0, LPCRECT rect = nullptr);
  // Asks the update handlers of every bar's items.
  void UpdateControlBars();

  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void PostNcDestroy() override;
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  virtual BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context);
  // Called with the active document's title; the main frame adds it to its own.
  virtual void UpdateFrameTitleForDocument(LPCTSTR docTitle);

  HMENU m_hMenuDefault = nullptr;  // the menu of the frame's own resource
  HACCEL m_hAccelTable = nullptr;
  BOOL m_bAutoMenuEnable = TRUE;   // items without handlers show greyed
  UINT m_nIDHelp = 0;
  CString m_strTitle;
  std::vector<CControlBar*> m_listControlBars;

  int OnCreate(LPCREATESTRUCTA cs);
  void OnDestroy();
  void OnClose();
  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  void OnUpdateControlBarMenu(CCmdUI* cmdUI);
  BOOL OnBarCheck(UINT id);
  void OnUpdateKeyIndicator(CCmdUI* cmdUI);
  // F6 (ID_NEXT_PANE) and Shift+F6 (ID_PREV_PANE): the keyboard goes round the
  // active view and the controls of the top-level frame's shown bars that are tab
  // stops (the toolbar's combo), forwards or back.
  BOOL OnNextPane(UINT id);
  LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

 protected:
  DECLARE_MESSAGE_MAP()
  CView* m_pViewActive = nullptr;
  CCreateContext* m_pCreateContext = nullptr;  // during creation
  UINT m_nIDResource = 0;
  friend class CView;
};

#define WM_SETMESSAGESTRING 0x0362

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  HWND m_hWndMDIClient = nullptr;

  BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;
  BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context) override;
  // The active child frame, or null.
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  // Activates child: deactivates the old one, raises the new, switches the menu
  // bar to its document's menu and activates its view.
  void MDIActivate(CWnd* child);
  // The next child frame in turn (the active one goes behind the others), or the
  // one before (the hindmost comes forward); nothing with fewer than two.
  void MDINext();
  void MDIPrev();
  // Cascade and tile arrange the windows that are not minimised in the client
  // area above the rows of minimised ones, which are lined up first.
  void MDICascade();
  void MDITile();
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;
  CDocument* GetActiveDocument() override;
  void RecalcLayout(BOOL notify = TRUE) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The child frames in z-order (the active one first).
  std::vector<CMDIChildWnd*> Children() const;
  // The part of the client area (client coordinates) that cascade and tile fill:
  // all of it above the highest minimised window.
  CRect ArrangeArea() const;
  // A child frame is going away: the next one becomes active.
  void ChildDestroyed(CMDIChildWnd* child);

  BOOL OnMDIWindowCmd(UINT id);
  void OnUpdateMDIWindowCmd(CCmdUI* cmdUI);
  void OnWindowNew();
  // The Window menu's entry "n title" of the n-th open window (command
  // AFX_IDM_FIRST_MDICHILD + n - 1) activates that window, restoring it when it
  // is minimised.
  BOOL OnWindowSelect(UINT id);
  // The Window menu of the menu bar (the pop-up holding the window commands):
  // after the commands, a separator and an entry per open child window, in the
  // order they were opened, the active one ticked; the first nine are listed.
  void RefreshWindowMenu();
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
  // The focus passes on to the active child frame, which gives it to its view
  // (so a view has it back when a modal box over the frame closes).
  void OnSetFocus(CWnd* old);

 protected:
  DECLARE_MESSAGE_MAP()
  CMDIChildWnd* m_pActiveChild = nullptr;
  std::vector<CMDIChildWnd*> m_opened;  // the child frames in the order they were made
  friend class CMDIChildWnd;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  BOOL LoadFrame(UINT id, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  BOOL Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT& rect, CMDIFrameWnd* parent,
              CCreateContext* context = nullptr);
  CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
  void MDIActivate();
  void MDIDestroy() { DestroyWindow(); }
  void MDIMaximize();
  void MDIRestore();
  BOOL IsMaximized() const { return m_bMaximized; }
  // Called by the MDI frame when the child gains or loses activation.
  virtual void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated);
  void ActivateFrame(int command = -1) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  BOOL DestroyWindow() override;

  HMENU m_hMenuShared = nullptr;  // the document type's menu

  void OnDestroy();
  // Minimised while active: the next child that is not minimised takes over.
  void OnSize(UINT type, int cx, int cy);
  // A press anywhere in the window (its caption, a view, a control of it)
  // activates it before the press acts.
  int OnMouseActivate(CWnd* top, UINT hit, UINT message);

 protected:
  DECLARE_MESSAGE_MAP()
  CMDIFrameWnd* m_pMDIFrame = nullptr;
  BOOL m_bMaximized = FALSE;
  friend class CMDIFrameWnd;
};

// ---- Printing -------------------------------------------------------------------------

#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NUMPAGE 0xE301
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PAGE 0xE307  // the page surface of the preview window

// One print job's state, shared by the framework's print loop and the view.
class CPrintInfo {
 public:
  CPrintInfo() = default;
  // Deletes the printer DC when it is still held.
  ~CPrintInfo();
  CPrintInfo(const CPrintInfo&) = delete;
  CPrintInfo& operator=(const CPrintInfo&) = delete;
  void SetMinPage(UINT page) { m_nMinPage = page; }
  void SetMaxPage(UINT page) { m_nMaxPage = page; }
  UINT GetMinPage() const { return m_nMinPage; }
  UINT GetMaxPage() const { return m_nMaxPage; }
  UINT GetFromPage() const { return m_nMinPage; }
  UINT GetToPage() const { return m_nMaxPage; }

  BOOL m_bDirect = FALSE;            // no print dialog (print direct, "/p")
  BOOL m_bPreview = FALSE;           // laid out for the preview window
  BOOL m_bContinuePrinting = TRUE;   // set by OnPrepareDC: FALSE ends the job
  UINT m_nCurPage = 1;               // the page being printed, from 1
  UINT m_nNumPreviewPages = 1;
  CRect m_rectDraw;                  // the printable area of the page, device units
  void* m_lpUserData = nullptr;
  CString m_strPageDesc;
  HDC m_hPrinterDC = nullptr;        // made by DoPreparePrinting
  BOOL m_bJobFailed = FALSE;         // set by RunPrintLoop: the job's file could not be made
  CString m_strOutput;               // the PDF file the job writes

 private:
  UINT m_nMinPage = 1;
  UINT m_nMaxPage = 0xFFFF;
};

// ---- Views --------------------------------------------------------------------------

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              CCreateContext* context = nullptr) override;

  virtual void OnDraw(CDC* dc) = 0;
  // The first update, after the document is made or read: calls OnUpdate(0, 0, 0).
  virtual void OnInitialUpdate();
  // The document changed: hint and object say what; by default the view redraws.
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* object);
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  virtual void OnActivateFrame(UINT, CFrameWnd*) {}
  // Before each page (and each screen paint): by default, when the page count is
  // unknown only page 1 prints.
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);

  // Printing. OnPreparePrinting by default calls DoPreparePrinting, which asks
  // the print dialog for the printer and file (unless printing direct, when the
  // file is "<document title>.pdf" in the working folder); FALSE stops the job.
  virtual BOOL OnPreparePrinting(CPrintInfo* info);
  BOOL DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info) {}
  // Draws one page: by default OnDraw.
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info) {}
  // The print loop: OnPreparePrinting, OnBeginPrinting, StartDoc, then for pages
  // 1, 2, ... up to the maximum: OnPrepareDC (stop when it clears
  // m_bContinuePrinting), StartPage, OnPrint with m_rectDraw the printable area,
  // EndPage; then EndDoc (AbortDoc when no page was printed) and OnEndPrinting.
  // ID_FILE_PRINT_DIRECT prints without the dialog.
  void OnFilePrint();
  // The same loop on the recording printer, shown page by page in a modal window
  // with Next Page, Previous Page and Close.
  void OnFilePrintPreview();
  // Runs the print loop on a prepared info; returns the pages printed (0 when the
  // job failed or printed nothing, the file then removed).
  int RunPrintLoop(CPrintInfo& info);

  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;
  void PostNcDestroy() override;

  void OnPaint();
  void OnDestroy();

  CDocument* m_pDocument = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  friend class CDocument;
};

// ---- Documents and templates --------------------------------------------------------

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument() = default;
  // Removes itself from its template; the views are not touched.
  ~CDocument() override;

  const CString& GetTitle() const { return m_strTitle; }
  // Sets the title and the captions of the frames that show the document.
  virtual void SetTitle(LPCTSTR title);
  const CString& GetPathName() const { return m_strPathName; }
  // Sets the path and, from its file name, the title; adds it to the recent files.
  virtual void SetPathName(LPCTSTR path, BOOL addToRecent = TRUE);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  virtual BOOL IsModified() { return m_bModified; }
  virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

  void AddView(CView* view);
  void RemoveView(CView* view);
  POSITION GetFirstViewPosition() const;
  CView* GetNextView(POSITION& pos) const;
  // Calls OnUpdate of every view in the list but sender.
  void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* object = nullptr);
  // Resets the captions of the frames that show the document.
  void UpdateFrameCounts();

  // Empties the document and reads it from an empty archive; FALSE on failure.
  virtual BOOL OnNewDocument();
  // Reads the file through Serialize; "Cannot open %s." and FALSE on failure.
  virtual BOOL OnOpenDocument(LPCTSTR path);
  // Writes the file through Serialize into a temporary file that replaces path
  // only when every write succeeded; "Cannot save %s." and FALSE on failure, the
  // old file and the modified flag then unchanged. The file there must be the one
  // the document read or last wrote (another program's change, a file moved,
  // deleted or made since, is replaced only after the save helper's question; a
  // No returns FALSE without a further box), or, for a name chosen in the Save As
  // box, the one that box was told to replace. A name the folder holds in other
  // letters is that file.
  virtual BOOL OnSaveDocument(LPCTSTR path);
  // Destroys the frames that show the document, then the document.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // "Save changes to %s?" when modified: Yes saves, No discards, Cancel (or a
  // failed save) returns FALSE.
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  virtual void PreCloseFrame(CFrameWnd*) {}
  // Saves to path, or asks for a name when path is null or empty. With `replace`
  // the document's path becomes the file saved, as the disk spells its name.
  virtual BOOL DoSave(LPCTSTR path, BOOL replace = TRUE);
  virtual BOOL DoFileSave();
  // Says "Cannot open %s." or "Cannot save %s." in a box, or for a
  // CMemoryException that memory ran out (and, saving, that the file on disk is
  // left as it was); nothing for a CUserException, whose thrower has told the user
  // already.
  virtual void ReportSaveLoadException(LPCTSTR path, CException* e, BOOL saving, UINT promptId);

  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;

  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

  BOOL m_bAutoDelete = TRUE;
  BOOL m_bEmbedded = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  CString m_strTitle;
  CString m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  std::vector<CView*> m_viewList;
  BOOL m_bModified = FALSE;
  // What the document knows of its file: the path it read or last wrote, and the
  // file as it was then (see win32/FileStamp.h).
  CString m_strKnownPath;
  win32::FileStamp m_known;
  bool m_bSavingChosenName = false;  // the name being saved was chosen in the Save As box
  CString m_strSavedPath;            // the file the last save wrote, as the disk spells it
  friend class CDocTemplate;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  enum DocStringIndex { windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName };
  enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                    yesAlreadyOpen };
  ~CDocTemplate() override;

  // Reads the template's string (fields split at '\n'), menu and accelerators.
  virtual void LoadTemplate();
  // Field index of the template's string; FALSE when it is empty.
  virtual BOOL GetDocString(CString& text, DocStringIndex index) const;
  virtual POSITION GetFirstDocPosition() const;
  virtual CDocument* GetNextDoc(POSITION& pos) const;
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  virtual void SetDefaultTitle(CDocument* doc) = 0;
  // A new document (path null) or the file at path; null on failure.
  virtual CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) = 0;
  virtual Confidence MatchDocType(LPCTSTR path, CDocument*& match);
  // Closes every document; with endSession only their contents go.
  virtual void CloseAllDocuments(BOOL endSession);
  virtual BOOL SaveAllModified();

  UINT m_nIDResource;
  CRuntimeClass* m_pDocClass;
  CRuntimeClass* m_pFrameClass;
  CRuntimeClass* m_pViewClass;
  HMENU m_hMenuShared = nullptr;
  HACCEL m_hAccelTable = nullptr;
  CString m_strDocStrings;

 protected:
  CDocTemplate(UINT id, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
  std::vector<CDocument*> m_docList;
};

class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)
 public:
  CMultiDocTemplate(UINT id, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass)
      : CDocTemplate(id, docClass, frameClass, viewClass) {}
  // The document name and a number: "Dialog1", "Dialog2", ...
  void SetDefaultTitle(CDocument* doc) override;
  CDocument* OpenDocumentFile(LPCTSTR path, BOOL makeVisible = TRUE) override;

  UINT m_nUntitledCount = 0;
};

// ---- The application ----------------------------------------------------------------

class CRecentFileList {
 public:
  CRecentFileList(UINT start, LPCTSTR section, LPCTSTR entryFormat, int size);
  int GetSize() const { return m_nSize; }
  int GetCount() const { return static_cast<int>(m_arrNames.size()); }
  CString operator[](int index) const;
  // Puts path first (once).
  void Add(LPCTSTR path);
  void Remove(int index);
  void ReadList();
  void WriteList();
  // Shows the entries as "&1 path" ... in place of the item of cmdUI, or the
  // original text greyed when the list is empty.
  void UpdateMenu(CCmdUI* cmdUI);

 private:
  UINT m_nStart;
  CString m_strSectionName;
  CString m_strEntryFormat;
  int m_nSize;
  std::vector<CString> m_arrNames;
  CString m_strOriginal;  // the menu item's text before the list replaced it
};

class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 };
  // One argument; flag is TRUE for "/x" or "-x" (given without the sign).
  virtual void ParseParam(LPCTSTR param, BOOL flag, BOOL last);
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;
  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  // The first "-x" that is none of the switches, with its sign ("" when none).
  CString m_strUnknownSwitch;
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // The one application object of the program.
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance();
  // The message loop: idle work while the queue is empty, then each message
  // through PreTranslateMessage (accelerators) and on to its window. Returns
  // ExitInstance's result when WM_QUIT arrives.
  virtual int Run();
  // Idle work: bars' update handlers, frame captions, temporary objects. TRUE
  // when more idle work is wanted.
  virtual BOOL OnIdle(LONG count);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual int DoMessageBox(LPCTSTR text, UINT type, UINT helpId);

  void AddDocTemplate(CDocTemplate* docTemplate);
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
  // Activates the document when it is open already; otherwise opens it. Null on
  // failure.
  virtual CDocument* OpenDocumentFile(LPCTSTR path);
  virtual void AddToRecentFileList(LPCTSTR path);
  // Asks for a file name with the templates' filters; FALSE when cancelled.
  BOOL DoPromptFileName(CString& fileName, LPCTSTR title, DWORD flags, BOOL openFile, CDocTemplate* docTemplate);
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL endSession);

  void LoadStdProfileSettings(UINT maxRecent = 4);
  void SaveStdProfileSettings();
  void Enable3dControls() {}
  void Enable3dControlsStatic() {}
  void EnableShellOpen() {}
  // Writes the document types to the registry store: the extension, the type
  // name and its open command (with print verbs when compat).
  void RegisterShellFileTypes(BOOL compat = FALSE);
  // Removes from the registry store what RegisterShellFileTypes wrote; TRUE when
  // none of it is left.
  BOOL UnregisterShellFileTypes();
  void ParseCommandLine(CCommandLineInfo& info);
  // New, open or print as the command line asks; FALSE when that failed.
  BOOL ProcessShellCommand(CCommandLineInfo& info);

  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  // Writes the keys into the profile in one save, while it is the file the program
  // read at LoadStdProfileSettings or last wrote here: another program's change
  // since is replaced only after the save helper's question (our own addition;
  // WritePrivateProfileKeys). FALSE with ProfileLastWriteFailure() saying why.
  BOOL WriteProfileKeys(const std::vector<ProfileKeyWrite>& keys);

  HCURSOR LoadCursor(UINT id) const;
  HCURSOR LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorA(nullptr, name); }
  HICON LoadIcon(UINT id) const;

  BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo) override;

  // Stock commands; the application's own map names the ones it offers.
  void OnFileNew();
  void OnFileOpen();
  void OnFilePrintSetup();
  void OnAppExit();
  BOOL OnOpenRecentFile(UINT id);
  // Pages the last print job printed (0: nothing, or it failed); -1 before any.
  int m_nLastPrintPages = -1;
  // "/p FILE" printed this many pages (-1: not asked to print).
  int m_nCommandLinePrintPages = -1;
  // "/unregister" removed the document types from the registry store.
  BOOL m_bCommandLineUnregistered = FALSE;
  void OnUpdateRecentFileMenu(CCmdUI* cmdUI);

  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  LPCTSTR m_pszProfileName = nullptr;  // "<executable name>.INI"
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;
  CRecentFileList* m_pRecentFileList = nullptr;
  std::vector<std::string> m_args;  // the command line's arguments, the program first

 protected:
  DECLARE_MESSAGE_MAP()
  std::vector<CDocTemplate*> m_templates;
  std::string m_appName, m_exeName, m_profileName, m_cmdLine;
  // The profile as the program read it at LoadStdProfileSettings or last wrote it.
  win32::FileStamp m_profileKnown;
  friend BOOL AfxWinInit(int argc, char** argv);
};

// ---- Global functions -----------------------------------------------------------

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCTSTR AfxGetAppName();
// A message box captioned with the application name, owned by the active window.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));
void AfxFormatString1(CString& out, UINT id, LPCTSTR arg);
// The one name of a file that open documents are matched by and the recent-file
// list holds: path made absolute against the working folder, with "." steps and
// doubled '/' taken out and ".." steps resolved by name (no link is followed). A
// path that cannot be made absolute (no working folder) comes back as it is.
CString AfxFullPath(LPCTSTR path);
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);
// Sets up the application object from the command line (arguments after the
// program name): instance, names, profile file.
BOOL AfxWinInit(int argc, char** argv);
// The program's main: AfxWinInit, InitInstance, Run. Start-up failures return 1.
// "--play FILE" plays a user script (see ScriptedRun.cpp); a script that does not
// fit what is on the screen ends the run with exit code 2. Memory that runs out
// past every nearer catch ends the program with exit code 1, said on standard
// error, without saving anything.
int AfxWinMain(int argc, char** argv);

namespace mfc {
// The state a scripted run's "dump" prints: the main caption, the active
// document (title, path, modified), the active view's class and its items
// (indented two blanks per depth), the status text, and each toolbar button
// ("button ID enabled|disabled checked|unchecked").
std::string DumpState();
// The same state written to out as it is made (a deep tree's indents alone may
// be larger than memory).
void DumpState(std::ostream& out);
// Whether the program plays a user script ("--play"): nobody is there to go on
// after a start-up that failed.
bool IsPlayingScript();
// A job of the played script failed (and was told in a box): the run ends with
// exit code 1 however it goes on. Nothing outside a played script.
void NoteScriptedFailure();
// The largest user script played: a line per action, so this is hundreds of
// thousands of actions.
constexpr unsigned long long kMostPlayScriptBytes = 16ull << 20;
// Queues the actions of a user script, then the closing of the main window;
// false with why when the script cannot be read, holds more than
// kMostPlayScriptBytes (judged from its size before it is read), or a line does
// not parse.
bool QueuePlayScript(const char* path, std::string& error);
// The actions of a user script read through ar (name is how errors name it);
// false with "name:line: why" at the first line that does not parse.
bool ParsePlayScript(CArchive& ar, const std::string& name, std::vector<win32::UserAction>& actions,
                     std::string& error);
}  // namespace mfc
// Frees the temporary wrappers made by FromHandle (done at idle time).
void AfxDeleteTempObjects();
// Forgets the application object (tests that make one application after another).
void AfxResetApp();

// Debug output through OutputDebugStringA.
void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define TRACE AfxTrace
#define TRACE0(s) AfxTrace("%s", s)
#define TRACE1(s, a) AfxTrace(s, a)
#define TRACE2(s, a, b) AfxTrace(s, a, b)
#define ASSERT(x) ((void)0)
#define VERIFY(x) ((void)(x))
#define ASSERT_VALID(x) ((void)0)
#define afx_msg
