/*
 * Runs the main window's toolbar, status bar and view commands. A child frame switches between its
 * node view and its script view by swapping the two views' pane IDs and visibility, and by moving
 * the document's view registration to the shown one. The toolbar shows the script layout with a
 * speaker combo while a script view is the active view of the active child, and the node layout
 * otherwise. m_pBarView records which view the bars were built for, so ShowBarsFor, ViewGone and
 * ShowSpeakerOf act only for that view.
 */
#include "mainfrm.h"

#include <cstdio>

#include "doc.h"
#include "resources.h"
#include "script.h"
#include "view.h"

#ifndef SM_DBCSENABLED
#define SM_DBCSENABLED 42
#endif
#ifndef VARIABLE_PITCH
#define VARIABLE_PITCH 2
#endif
#ifndef FF_SWISS
#define FF_SWISS (2 << 4)
#endif

// ---- the toolbar ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTalkwrightToolBar, CToolBar)

BEGIN_MESSAGE_MAP(CTalkwrightToolBar, CToolBar)
END_MESSAGE_MAP()

BOOL CTalkwrightToolBar::ShowEntries(UINT id) {
  // The toolbar resource is loaded first; its id then picks the button list: 15 script entries, or
  // 11 node entries for any other id.
  if (!LoadToolBar(id)) return FALSE;
  return id == IDR_SCRIPTBAR ? SetButtons(kScriptToolBarEntries, 15) : SetButtons(kNodeToolBarEntries, 11);
}

BOOL CTalkwrightToolBar::BuildSpeakerCombo(CTalkwrightDoc* doc, const CSpeaker* current) {
  // Any earlier combo and font go first, so this can run again on each switch to a script view.
  DestroySpeakerCombo();
  SetButtonInfo(kSpeakerComboIndex, ID_SPEAKER_COMBO, TBBS_SEPARATOR, 200);
  CRect rect;
  GetItemRect(kSpeakerComboIndex, &rect);
  rect.top = 3;
  // The list is 100 high from top 3, so the drop-down has room below the toolbar.
  rect.bottom = rect.top + 100;
  if (!m_comboBox.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_VISIBLE, rect, this, ID_SPEAKER_COMBO)) {
    TRACE0("Failed to create combo-box\n");
    return FALSE;
  }
  LOGFONTA font{};
  if (::GetSystemMetrics(SM_DBCSENABLED)) {
    ::GetObjectA(::GetStockObject(SYSTEM_FONT), sizeof font, &font);
  } else {
    snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "MS Sans Serif");
    font.lfHeight = -12;
    font.lfWeight = FW_BOLD;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  }
  if (!m_font.CreateFontIndirect(&font))
    TRACE0("Could Not create font for combo\n");
  else
    m_comboBox.SetFont(&m_font);
  // The first entry, "None", carries null data, so ShowSpeakerOf with a null speaker selects it.
  m_comboBox.SetItemDataPtr(m_comboBox.AddString("None"), nullptr);
  int chosen = 0;
  for (int i = 0; doc && i < doc->GetSpeakerCount(); ++i) {
    int item = m_comboBox.AddString(doc->GetSpeaker(i)->GetName());
    m_comboBox.SetItemDataPtr(item, doc->GetSpeaker(i));
    // chosen stays 0 ("None") when current matches no speaker of the document.
    if (current && doc->GetSpeaker(i) == current) chosen = item;
  }
  // With no document or no speakers, no entry is selected at all.
  if (doc && doc->GetSpeakerCount() > 0) m_comboBox.SetCurSel(chosen);
  return TRUE;
}

void CTalkwrightToolBar::DestroySpeakerCombo() {
  // Only an existing window is destroyed, so this also runs when no combo was built.
  if (m_comboBox.m_hWnd) m_comboBox.DestroyWindow();
  m_font.DeleteObject();
}

// ---- the frame -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_COMMAND(ID_VIEW_NODES, OnViewNodes)
  ON_COMMAND(ID_VIEW_SCRIPT, OnViewScript)
  ON_COMMAND(ID_VIEW_SPEAKERS, OnViewSpeakers)
  ON_UPDATE_COMMAND_UI(ID_VIEW_NODES, OnUpdateViewNodes)
  ON_UPDATE_COMMAND_UI(ID_VIEW_SCRIPT, OnUpdateViewScript)
  ON_UPDATE_COMMAND_UI(ID_VIEW_SPEAKERS, OnUpdateViewSpeakers)
END_MESSAGE_MAP()

namespace {
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
}

int CMainFrame::OnCreate(LPCREATESTRUCTA cs) {
  // Returning -1 from any failed step stops the frame's creation.
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                             WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                 CBRS_SIZE_DYNAMIC) ||
      !m_wndToolBar.ShowEntries(IDR_DIALOGTYPE)) {
    TRACE0("Failed to create toolbar\n");
    return -1;
  }
  // The frame starts in the node layout, with the Nodes button checked.
  m_wndToolBar.CheckButton(ID_VIEW_NODES, TRUE);
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4)) {
    TRACE0("Failed to create status bar\n");
    return -1;
  }
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  return 0;
}

bool CMainFrame::ShownView(CView*& view, CTalkwrightDoc*& doc) const {
  CMDIChildWnd* child = MDIGetActive();
  view = child ? child->GetActiveView() : nullptr;
  // True only when an MDI child is active, it has a view, and that view's document is a
  // CTalkwrightDoc.
  doc = view ? dynamic_cast<CTalkwrightDoc*>(view->GetDocument()) : nullptr;
  return view && doc;
}

void CMainFrame::SwitchToView(bool script) {
  CView* shown = nullptr;
  CTalkwrightDoc* doc = nullptr;
  if (!ShownView(shown, doc)) return;
  CFrameWnd* frame = shown->GetParentFrame();
  const CTalkwrightDoc::FrameViews* views = doc->ViewsIn(frame);
  CView* target = !views ? nullptr : script ? views->script : static_cast<CView*>(views->nodes);
  // Nothing happens when the frame has no recorded views or the target is already shown.
  if (!target || target == shown) return;
  // The pane ID moves to the target so the frame lays it out where the shown view was.
  int pane = shown->GetDlgCtrlID();
  shown->SetDlgCtrlID(target->GetDlgCtrlID());
  target->SetDlgCtrlID(pane);
  target->ShowWindow(SW_SHOW);
  shown->ShowWindow(SW_HIDE);
  // Hints reach only the shown view.
  doc->AddView(target);
  doc->RemoveView(shown);
  shown->m_pDocument = doc;  // the hidden view still draws from and walks its document
  // The target becomes active, and the toolbar takes its layout.
  frame->SetActiveView(target);
  frame->RecalcLayout();
}

void CMainFrame::ShowBarsFor(CView* view) {
  if (!view || view == m_pBarView || !m_wndToolBar.m_hWnd) return;
  CFrameWnd* active = GetActiveFrame();
  // Only the active view of the active child frame sets the bars; calls for views in background
  // frames are ignored.
  if (!active || active == this || view->GetParentFrame() != active || active->GetActiveView() != view) return;
  auto* script = dynamic_cast<CScriptView*>(view);
  m_pBarView = view;
  m_wndToolBar.ShowEntries(script ? IDR_SCRIPTBAR : IDR_DIALOGTYPE);
  m_wndToolBar.CheckButton(script ? ID_VIEW_SCRIPT : ID_VIEW_NODES, TRUE);
  if (script)
    m_wndToolBar.BuildSpeakerCombo(script->GetDocument(), script->GetCurrentSpeaker());
  else
    m_wndToolBar.DestroySpeakerCombo();
  RecalcLayout();
}

void CMainFrame::ViewGone(const CView* view) {
  if (!view || view != m_pBarView) return;
  m_pBarView = nullptr;
  // The layout is rebuilt only when the combo exists, that is when the script layout was showing.
  if (!m_wndToolBar.m_hWnd || !m_wndToolBar.m_comboBox.m_hWnd) return;
  m_wndToolBar.ShowEntries(IDR_DIALOGTYPE);
  m_wndToolBar.CheckButton(ID_VIEW_NODES, TRUE);
  m_wndToolBar.DestroySpeakerCombo();
  RecalcLayout();
}

void CMainFrame::ShowSpeakerOf(const CView* view, const CSpeaker* speaker) {
  CComboBox& combo = m_wndToolBar.m_comboBox;
  if (!view || view != m_pBarView || !combo.m_hWnd) return;
  // When no entry holds this speaker, the selection is left as it was.
  for (int i = 0; i < combo.GetCount(); ++i)
    if (static_cast<const CSpeaker*>(combo.GetItemDataPtr(i)) == speaker) {
      combo.SetCurSel(i);
      return;
    }
}

void CMainFrame::UpdateViewCommand(CCmdUI* cmdUI, CRuntimeClass* tickClass, bool needsOwnViews) {
  CView* shown = nullptr;
  CTalkwrightDoc* doc = nullptr;
  bool enable = ShownView(shown, doc);
  // View switching also needs both a node and a script view in the shown frame.
  if (enable && needsOwnViews) {
    const CTalkwrightDoc::FrameViews* views = doc->ViewsIn(shown->GetParentFrame());
    enable = views && views->nodes && views->script;
  }
  cmdUI->Enable(enable);
  // A null tickClass, as the Speakers command passes, never ticks the button.
  cmdUI->SetCheck(enable && tickClass && shown->IsKindOf(tickClass) ? 1 : 0);
}

void CMainFrame::OnUpdateViewNodes(CCmdUI* cmdUI) { UpdateViewCommand(cmdUI, RUNTIME_CLASS(CNodeView), true); }
void CMainFrame::OnUpdateViewScript(CCmdUI* cmdUI) { UpdateViewCommand(cmdUI, RUNTIME_CLASS(CScriptView), true); }
void CMainFrame::OnUpdateViewSpeakers(CCmdUI* cmdUI) { UpdateViewCommand(cmdUI, nullptr, false); }
