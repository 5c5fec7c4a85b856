// Command targets and message maps.
//
// A message map is a table of entries, each holding a plain function made by a
// template thunk that casts the target to the class that declared the handler and
// calls it; no member pointers are cast between classes. Maps chain to the base
// class's map.
#pragma once

#include <type_traits>

#include "mfc/AfxCore.h"
#include "mfc/AfxTypes.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;
class CDC;
class CScrollBar;

// A handler entry's function: the target, then the message's wParam and lParam
// (for commands the command id; for update handlers the CCmdUI*; for
// notifications the NMHDR* and the LRESULT*).
typedef LRESULT (*AFX_PMSG)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message; WM_COMMAND or WM_NOTIFY (+ WM_REFLECT_BASE when reflected)
  UINT nCode;     // command code or notification code
  UINT nID;       // first control or command id
  UINT nLastID;   // last id of a range
  AFX_PMSG pfn;   // null ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Filled in by OnCmdMsg when it is only asked whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define WM_REFLECT_BASE 0xBC00

#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const AFX_MSGMAP* GetThisMessageMap();        \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                  \
    typedef theClass ThisClass [[maybe_unused]];                                     \
    typedef baseClass TheBaseClass;                                                  \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                   \
  {0, 0, 0, 0, nullptr}};                                                   \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap,   \
                                        &_messageEntries[0]};               \
  return &messageMap;                                                       \
  }

namespace afx {

template <class T>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using type = C;
};
template <auto F>
typename MemberOf<decltype(F)>::type* Self(CCmdTarget* t) {
  return static_cast<typename MemberOf<decltype(F)>::type*>(t);
}

// void F()
template <auto F>
LRESULT Call0(CCmdTarget* t, WPARAM, LPARAM) {
  (Self<F>(t)->*F)();
  return 0;
}
// void F() as a command handler: the command counts as handled
template <auto F>
LRESULT CallCommand(CCmdTarget* t, WPARAM, LPARAM) {
  (Self<F>(t)->*F)();
  return 1;
}
// void F(UINT id)
template <auto F>
LRESULT CallId(CCmdTarget* t, WPARAM w, LPARAM) {
  (Self<F>(t)->*F)(static_cast<UINT>(w));
  return 1;
}
// BOOL F(UINT id): the command counts as handled when F returns TRUE
template <auto F>
LRESULT CallIdEx(CCmdTarget* t, WPARAM w, LPARAM) {
  return (Self<F>(t)->*F)(static_cast<UINT>(w)) ? 1 : 0;
}
// void F(CCmdUI*)
template <auto F>
LRESULT CallUpdate(CCmdTarget* t, WPARAM, LPARAM l) {
  (Self<F>(t)->*F)(reinterpret_cast<CCmdUI*>(l));
  return 0;
}
// void F(UINT id, CCmdUI*)... ranges use the CCmdUI's m_nID instead
// void F(NMHDR*, LRESULT*)
template <auto F>
LRESULT CallNotify(CCmdTarget* t, WPARAM w, LPARAM l) {
  (Self<F>(t)->*F)(reinterpret_cast<NMHDR*>(w), reinterpret_cast<LRESULT*>(l));
  return 0;
}
// LRESULT F(WPARAM, LPARAM)
template <auto F>
LRESULT CallMessage(CCmdTarget* t, WPARAM w, LPARAM l) {
  return static_cast<LRESULT>((Self<F>(t)->*F)(w, l));
}
// Window message crackers, one per handler shape; defined with CWnd.
template <auto F> LRESULT OnCreate(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnSize(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnMouse(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnKey(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnFocus(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnScroll(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnTimer(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnContextMenu(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnInitMenuPopup(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnSetCursor(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnMouseActivate(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnEraseBkgnd(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnShowWindow(CCmdTarget*, WPARAM, LPARAM);
template <auto F> LRESULT OnCaptureChanged(CCmdTarget*, WPARAM, LPARAM);

}  // namespace afx

#define AFX_ENTRY_(msg, code, id, last, fn) {static_cast<UINT>(msg), static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(last), fn},

#define ON_COMMAND(id, fn) AFX_ENTRY_(WM_COMMAND, CN_COMMAND, id, id, &afx::CallCommand<&ThisClass::fn>)
#define ON_COMMAND_EX(id, fn) AFX_ENTRY_(WM_COMMAND, CN_COMMAND, id, id, &afx::CallIdEx<&ThisClass::fn>)
#define ON_COMMAND_RANGE(first, last, fn) AFX_ENTRY_(WM_COMMAND, CN_COMMAND, first, last, &afx::CallId<&ThisClass::fn>)
#define ON_COMMAND_EX_RANGE(first, last, fn) \
  AFX_ENTRY_(WM_COMMAND, CN_COMMAND, first, last, &afx::CallIdEx<&ThisClass::fn>)
#define ON_UPDATE_COMMAND_UI(id, fn) \
  AFX_ENTRY_(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, &afx::CallUpdate<&ThisClass::fn>)
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn) \
  AFX_ENTRY_(WM_COMMAND, CN_UPDATE_COMMAND_UI, first, last, &afx::CallUpdate<&ThisClass::fn>)
#define ON_CONTROL(code, id, fn) AFX_ENTRY_(WM_COMMAND, code, id, id, &afx::CallCommand<&ThisClass::fn>)
#define ON_CONTROL_REFLECT(code, fn) AFX_ENTRY_(WM_COMMAND + WM_REFLECT_BASE, code, 0, 0, &afx::Call0<&ThisClass::fn>)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_NOTIFY(code, id, fn) AFX_ENTRY_(WM_NOTIFY, code, id, id, &afx::CallNotify<&ThisClass::fn>)
#define ON_NOTIFY_RANGE(code, first, last, fn) AFX_ENTRY_(WM_NOTIFY, code, first, last, &afx::CallNotify<&ThisClass::fn>)
#define ON_NOTIFY_REFLECT(code, fn) \
  AFX_ENTRY_(WM_NOTIFY + WM_REFLECT_BASE, code, 0, 0, &afx::CallNotify<&ThisClass::fn>)
#define ON_MESSAGE(msg, fn) AFX_ENTRY_(msg, 0, 0, 0, &afx::CallMessage<&ThisClass::fn>)

#define ON_WM_CREATE() AFX_ENTRY_(WM_CREATE, 0, 0, 0, &afx::OnCreate<&ThisClass::OnCreate>)
#define ON_WM_DESTROY() AFX_ENTRY_(WM_DESTROY, 0, 0, 0, &afx::Call0<&ThisClass::OnDestroy>)
#define ON_WM_CLOSE() AFX_ENTRY_(WM_CLOSE, 0, 0, 0, &afx::Call0<&ThisClass::OnClose>)
#define ON_WM_PAINT() AFX_ENTRY_(WM_PAINT, 0, 0, 0, &afx::Call0<&ThisClass::OnPaint>)
#define ON_WM_SIZE() AFX_ENTRY_(WM_SIZE, 0, 0, 0, &afx::OnSize<&ThisClass::OnSize>)
#define ON_WM_SETFOCUS() AFX_ENTRY_(WM_SETFOCUS, 0, 0, 0, &afx::OnFocus<&ThisClass::OnSetFocus>)
#define ON_WM_KILLFOCUS() AFX_ENTRY_(WM_KILLFOCUS, 0, 0, 0, &afx::OnFocus<&ThisClass::OnKillFocus>)
#define ON_WM_LBUTTONDOWN() AFX_ENTRY_(WM_LBUTTONDOWN, 0, 0, 0, &afx::OnMouse<&ThisClass::OnLButtonDown>)
#define ON_WM_LBUTTONUP() AFX_ENTRY_(WM_LBUTTONUP, 0, 0, 0, &afx::OnMouse<&ThisClass::OnLButtonUp>)
#define ON_WM_LBUTTONDBLCLK() AFX_ENTRY_(WM_LBUTTONDBLCLK, 0, 0, 0, &afx::OnMouse<&ThisClass::OnLButtonDblClk>)
#define ON_WM_RBUTTONDOWN() AFX_ENTRY_(WM_RBUTTONDOWN, 0, 0, 0, &afx::OnMouse<&ThisClass::OnRButtonDown>)
#define ON_WM_RBUTTONUP() AFX_ENTRY_(WM_RBUTTONUP, 0, 0, 0, &afx::OnMouse<&ThisClass::OnRButtonUp>)
#define ON_WM_MOUSEMOVE() AFX_ENTRY_(WM_MOUSEMOVE, 0, 0, 0, &afx::OnMouse<&ThisClass::OnMouseMove>)
#define ON_WM_KEYDOWN() AFX_ENTRY_(WM_KEYDOWN, 0, 0, 0, &afx::OnKey<&ThisClass::OnKeyDown>)
#define ON_WM_KEYUP() AFX_ENTRY_(WM_KEYUP, 0, 0, 0, &afx::OnKey<&ThisClass::OnKeyUp>)
#define ON_WM_CHAR() AFX_ENTRY_(WM_CHAR, 0, 0, 0, &afx::OnKey<&ThisClass::OnChar>)
#define ON_WM_VSCROLL() AFX_ENTRY_(WM_VSCROLL, 0, 0, 0, &afx::OnScroll<&ThisClass::OnVScroll>)
#define ON_WM_HSCROLL() AFX_ENTRY_(WM_HSCROLL, 0, 0, 0, &afx::OnScroll<&ThisClass::OnHScroll>)
#define ON_WM_TIMER() AFX_ENTRY_(WM_TIMER, 0, 0, 0, &afx::OnTimer<&ThisClass::OnTimer>)
#define ON_WM_CONTEXTMENU() AFX_ENTRY_(WM_CONTEXTMENU, 0, 0, 0, &afx::OnContextMenu<&ThisClass::OnContextMenu>)
#define ON_WM_INITMENUPOPUP() \
  AFX_ENTRY_(WM_INITMENUPOPUP, 0, 0, 0, &afx::OnInitMenuPopup<&ThisClass::OnInitMenuPopup>)
#define ON_WM_SETCURSOR() AFX_ENTRY_(WM_SETCURSOR, 0, 0, 0, &afx::OnSetCursor<&ThisClass::OnSetCursor>)
#define ON_WM_MOUSEACTIVATE() \
  AFX_ENTRY_(WM_MOUSEACTIVATE, 0, 0, 0, &afx::OnMouseActivate<&ThisClass::OnMouseActivate>)
#define ON_WM_ERASEBKGND() AFX_ENTRY_(WM_ERASEBKGND, 0, 0, 0, &afx::OnEraseBkgnd<&ThisClass::OnEraseBkgnd>)
#define ON_WM_SHOWWINDOW() AFX_ENTRY_(WM_SHOWWINDOW, 0, 0, 0, &afx::OnShowWindow<&ThisClass::OnShowWindow>)
#define ON_WM_CAPTURECHANGED() \
  AFX_ENTRY_(WM_CAPTURECHANGED, 0, 0, 0, &afx::OnCaptureChanged<&ThisClass::OnCaptureChanged>)
#define ON_WM_DROPFILES()

// Something that receives commands: windows, documents, templates and the
// application.
class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Looks for a handler of command id with code nCode (CN_COMMAND, a control
  // notification code or CN_UPDATE_COMMAND_UI, whose pExtra is the CCmdUI*) in this
  // object's map chain and calls it. With handlerInfo it only says whether a
  // handler exists (filling in its target). Frames, views and documents route the
  // command further. TRUE when a handler took it.
  virtual BOOL OnCmdMsg(UINT id, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo);
  // The map entry for msg/code/id in this object's chain, or null.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT msg, UINT code, UINT id) const;

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// The state of one user-interface item (menu item, toolbar button, status pane)
// that an update handler sets. The base records what was asked; the kinds of item
// apply it.
class CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  UINT m_nID = 0;
  UINT m_nIndex = 0;
  UINT m_nIndexMax = 0;
  CMenu* m_pMenu = nullptr;       // for menu items
  CMenu* m_pSubMenu = nullptr;
  CWnd* m_pOther = nullptr;       // for bar items
  BOOL m_bEnableChanged = FALSE;  // an update handler called Enable
  BOOL m_bContinueRouting = FALSE;

  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCTSTR text);
  void ContinueRouting() { m_bContinueRouting = TRUE; }
  // Asks target (and its route) for the item's state. An item whose command has
  // no handler at all is disabled when disableIfNoHandler.
  void DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

// A CCmdUI that only records: what an update handler says of a command, asked
// just before the command runs.
class CTestCmdUI : public CCmdUI {
 public:
  BOOL m_bEnabled = TRUE;
  int m_nCheck = 0;
  void Enable(BOOL on = TRUE) override {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
  }
  void SetCheck(int check = 1) override { m_nCheck = check; }
  void SetText(LPCTSTR) override {}
};
