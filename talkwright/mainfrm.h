// CMainFrame: the program's MDI frame with its toolbar (which carries the
// script view's speaker combo) and status bar, and the switch between a
// document's node view and script view.
#pragma once

#include "mfc/Afx.h"
#include "mfc/AfxDlg.h"
#include "mfc/AfxExt.h"

class CSpeaker;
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
  // speaker's Name; when there are speakers, the entry of current is selected
  // ("None" for none). FALSE (with a line of debug output) when the combo
  // cannot be made.
  BOOL BuildSpeakerCombo(CTalkwrightDoc* doc, const CSpeaker* current = nullptr);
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

  // Shows the target view (the active child frame's own node view or script
  // view) in that frame in place of the shown one: panes, the document's view
  // list and the active view follow, and with it the toolbar. Nothing happens
  // when there is no active frame or target, or the target is shown already.
  void SwitchToView(bool script);
  // The bars follow view, the shown view of the active child frame, as it
  // becomes active: the toolbar takes its layout (toolbar 135 with the speaker
  // combo, the view's speaker chosen, for a script view; 129 without it for
  // any other view). Nothing happens for a view of another frame, or when the
  // toolbar shows view's layout already.
  void ShowBarsFor(CView* view);
  // view is going: when the toolbar showed its layout, the node view's layout
  // comes back (no combo holds a speaker of a document that may be gone).
  void ViewGone(const CView* view);
  // view's speaker changed elsewhere (Script Properties): when the toolbar shows
  // view's layout, its combo shows speaker (the entry holding it, "None" for
  // none).
  void ShowSpeakerOf(const CView* view, const CSpeaker* speaker);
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
  // tickClass; the switch targets are disabled in a frame that has no views
  // of its own to switch between.
  void UpdateViewCommand(CCmdUI* cmdUI, CRuntimeClass* tickClass, bool needsOwnViews);

  const CView* m_pBarView = nullptr;  // the view whose layout the toolbar shows; compared, never used
};
