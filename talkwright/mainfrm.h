// CMainFrame: the program's MDI frame with its toolbar (which carries the
// script view's speaker combo) and status bar, and the switch between a
// document's node view and script view.
#pragma once

#include "mfc/Afx.h"
#include "mfc/AfxDlg.h"
#include "mfc/AfxExt.h"

class CTalkwrightDoc;
class CView;

// The main toolbar: toolbar 129 for the node view, 135 for the script view,
// which adds the speaker combo (control 102) in place of entry 14.
class CTalkwrightToolBar : public CToolBar {
  DECLARE_DYNAMIC(CTalkwrightToolBar)
 public:
  // Loads toolbar id (129 or 135) with its entries; FALSE when it is missing.
  BOOL ShowEntries(UINT id);
  // Entry 14 becomes a 200-pixel place for the combo, made from 3 pixels below
  // the bar's top to 103, with its font and the entries "None" and each
  // speaker's Name ("None" selected when there are speakers). FALSE (with a
  // line of debug output) when the combo cannot be made.
  BOOL BuildSpeakerCombo(CTalkwrightDoc* doc);
  void DestroySpeakerCombo();
  CComboBox m_comboBox;  // the speaker combo while the script view is shown
  CFont m_font;          // the combo's font

 protected:
  DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame() = default;

  // Shows the target view (the active document's node view or script view) in
  // the active child frame in place of the shown one: toolbar, combo, panes,
  // the document's view list and the active view follow. Nothing happens when
  // there is no active frame or target, or the target is shown already.
  void SwitchToView(bool script);
  // The active child frame's shown view with its Talkwright document; false
  // when there is none.
  bool ShownView(CView*& view, CTalkwrightDoc*& doc) const;

  int OnCreate(LPCREATESTRUCTA cs);
  void OnViewNodes() { SwitchToView(false); }
  void OnViewScript() { SwitchToView(true); }
  void OnViewSpeakers() {}
  void OnUpdateViewNodes(CCmdUI* cmdUI);
  void OnUpdateViewScript(CCmdUI* cmdUI);
  void OnUpdateViewSpeakers(CCmdUI* cmdUI);

  CStatusBar m_wndStatusBar;
  CTalkwrightToolBar m_wndToolBar;

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Enables id while a document view is shown and ticks it when view is of
  // tickClass; the switch targets are disabled in a frame that does not hold
  // the document's own views (a New Window).
  void UpdateViewCommand(CCmdUI* cmdUI, CRuntimeClass* tickClass, bool needsOwnFrame);
};
