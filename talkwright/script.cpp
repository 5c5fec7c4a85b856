/*
 * Shows the conversation as a reading script, one entry at a time on screen and every entry page
 * by page on paper. The order is the node view's tree walked depth first, leaving out speaker
 * sections and everything up to node 0. A chosen speaker narrows it to that speaker's lines,
 * unless the document's display-all flag is set. The view keeps the current node m_pNode, its
 * number m_nEntry and the speaker m_pSpeaker. RecomputeEntryNumber brings the three back into step
 * after the speaker changes, the speakers are rebuilt or the view is activated, and the next and
 * previous commands move through the same order. Printing takes a snapshot of the script when a
 * job begins and records where each page starts, so any page is laid out by resuming from the
 * nearest known start.
 */
#include "script.h"

#include <algorithm>
#include <unordered_set>

#include "doc.h"
#include "mfc/AfxCmn.h"
#include "mfc/AfxDlg.h"
#include "mfc/AfxExt.h"
#include "mainfrm.h"
#include "view.h"

// The toolbar's Properties button opens the script's properties, the same as Script > Properties.
// The print commands go to CView's own handlers.
IMPLEMENT_DYNCREATE(CScriptView, CView)

BEGIN_MESSAGE_MAP(CScriptView, CView)
  ON_CBN_SELCHANGE(ID_SPEAKER_COMBO, OnSpeakerChange)
  ON_CONTROL(CBN_DROPDOWN, ID_SPEAKER_COMBO, OnSpeakerListOpened)
  ON_CONTROL(CBN_SELENDCANCEL, ID_SPEAKER_COMBO, OnSpeakerListCancelled)
  ON_CONTROL(CBN_SELENDOK, ID_SPEAKER_COMBO, OnSpeakerListDone)
  ON_UPDATE_COMMAND_UI(ID_SPEAKER_COMBO, OnUpdateSpeakerCombo)
  ON_COMMAND(ID_SCRIPT_NEXT, OnNext)
  ON_UPDATE_COMMAND_UI(ID_SCRIPT_NEXT, OnUpdateNext)
  ON_COMMAND(ID_SCRIPT_PREVIOUS, OnPrevious)
  ON_UPDATE_COMMAND_UI(ID_SCRIPT_PREVIOUS, OnUpdatePrevious)
  ON_COMMAND(ID_DISPLAY_ALL, OnDisplayAll)
  ON_UPDATE_COMMAND_UI(ID_DISPLAY_ALL, OnUpdateDisplayAll)
  ON_COMMAND(ID_INCLUDE_RECORDED, OnIncludeRecorded)
  ON_UPDATE_COMMAND_UI(ID_INCLUDE_RECORDED, OnUpdateIncludeRecorded)
  ON_COMMAND(ID_SCRIPT_PROPERTIES, OnScriptProperties)
  ON_UPDATE_COMMAND_UI(ID_SCRIPT_PROPERTIES, OnUpdateAlways)
  ON_COMMAND(ID_TOOLBAR_PROPERTIES, OnScriptProperties)
  ON_UPDATE_COMMAND_UI(ID_TOOLBAR_PROPERTIES, OnUpdateAlways)
  ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_DIRECT, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, OnUpdateAlways)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Every piece of text is left-aligned and wrapped at word breaks. DT_NOPREFIX keeps an '&' in a
// node's text as itself instead of underlining the next letter.
const UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX;

// "Sound File: " and the node's recording (RecordingPath: its absolute path).
CString SoundFileLine(const CString& path, const CString& node) { return "Sound File: " + RecordingPath(path, node); }

}  // namespace

// Walks the tree depth first with an explicit stack, visiting a parent before its children and a
// whole subtree before the next sibling. Pushing the sibling before the child makes the child pop
// first. For example, with root A, children B and C, and D under B, the stack goes [A], [B], [C,
// D], [C], giving A, B, D, C.
std::vector<CNode*> NodesInTreeOrder(const CTreeCtrl& tree) {
  std::vector<CNode*> out;
  out.reserve(tree.GetCount());
  // The stack holds the next item to visit at each open depth.
  std::vector<HTREEITEM> stack;
  // Siblings of the root are pushed by the loop like any others, so several top-level items are
  // all walked.
  if (HTREEITEM root = tree.GetRootItem()) stack.push_back(root);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    // Each item's data is read as the CNode pointer that the item shows.
    out.push_back(reinterpret_cast<CNode*>(tree.GetItemData(item)));
    if (HTREEITEM next = tree.GetNextSiblingItem(item)) stack.push_back(next);
    if (HTREEITEM child = tree.GetChildItem(item)) stack.push_back(child);
  }
  return out;
}

// The framework's m_pDocument, cast to this program's document. It may be null, which several
// callers test.
CTalkwrightDoc* CScriptView::GetDocument() const { return static_cast<CTalkwrightDoc*>(m_pDocument); }

// ---- the sequence -------------------------------------------------------------------------

bool CScriptView::IsCurrentSpeakers(const CNode* node) const {
  // The game takes a speaker's name in other letters for the same speaker.
  return m_pSpeaker && conversationfile::SameName(node->GetSpeaker().Std(), m_pSpeaker->GetName().Std());
}

// Every node passes when no speaker is chosen or the document shows all speakers; otherwise only
// the chosen speaker's nodes pass.
bool CScriptView::PassesFilter(const CNode* node) const {
  CTalkwrightDoc* doc = GetDocument();
  if (!m_pSpeaker || (doc && doc->m_bDisplayAllSpeakers)) return true;
  return IsCurrentSpeakers(node);
}

// Returns the tree order without speaker sections and sets start to the index just after node 0,
// so callers that begin at start skip node 0 and everything before it. If node 0 is not in the
// list, start stays 0. With no node view, or one without a window, the list is empty.
std::vector<CNode*> CScriptView::TreeOrder(size_t& start) const {
  start = 0;
  CTalkwrightDoc* doc = GetDocument();
  // The tree of this view's own frame, shown or hidden behind it.
  const CTalkwrightDoc::FrameViews* views = doc ? doc->ViewsIn(GetParentFrame()) : nullptr;
  CNodeView* nodeView = views ? views->nodes : nullptr;
  if (!nodeView || !nodeView->m_hWnd) return {};
  std::vector<CNode*> all = NodesInTreeOrder(nodeView->GetTreeCtrl());
  // A speaker's section (a Controller line of Root names it) is the speaker,
  // never a line to say: the script has none of them.
  const std::vector<CNode*> speakers = doc->SpeakerSectionNodes();
  if (!speakers.empty()) {
    const std::unordered_set<const CNode*> sections(speakers.begin(), speakers.end());
    std::erase_if(all, [&](const CNode* node) { return sections.count(node) != 0; });
  }
  // start is found after the sections are removed, so it indexes the list that is returned.
  auto first = std::find(all.begin(), all.end(), doc->GetNode(0));
  if (first != all.end()) start = static_cast<size_t>(first - all.begin()) + 1;
  return all;
}

// The script in tree order: every node from start on that passes the filter, as printing and
// RecomputeEntryNumber use it.
std::vector<CNode*> CScriptView::GetScriptNodes() const {
  size_t start = 0;
  std::vector<CNode*> all = TreeOrder(start);
  std::vector<CNode*> out;
  for (size_t i = start; i < all.size(); ++i)
    if (PassesFilter(all[i])) out.push_back(all[i]);
  return out;
}

// Returns the first passing node after the current one. With no current node, or one not in the
// list, the search begins at start, and std::max keeps it from reaching back before start.
CNode* CScriptView::GetNextNode() const {
  size_t start = 0;
  std::vector<CNode*> all = TreeOrder(start);
  size_t from = start;
  if (m_pNode) {
    auto at = std::find(all.begin(), all.end(), m_pNode);
    if (at != all.end()) from = std::max(start, static_cast<size_t>(at - all.begin()) + 1);
  }
  for (size_t i = from; i < all.size(); ++i)
    if (PassesFilter(all[i])) return all[i];
  return nullptr;
}

// Returns null with no current node or one not in the list. Because `i-- > 0` tests before
// decrementing, i runs from the current index minus one down to 0.
CNode* CScriptView::GetPreviousNode() const {
  size_t start = 0;
  std::vector<CNode*> all = TreeOrder(start);
  auto at = std::find(all.begin(), all.end(), m_pNode);
  if (!m_pNode || at == all.end()) return nullptr;
  for (size_t i = static_cast<size_t>(at - all.begin()); i-- > 0;)
    if (PassesFilter(all[i])) return all[i];
  return nullptr;
}

// Numbers entries the way the script counts them. The first entry is 1, and each later entry adds
// one if it is the chosen speaker's, or always when no speaker is chosen. For example, for a (X),
// b (Y), c (X) with speaker X and all speakers shown, a is 1, b stays 1 and c is 2. If the current
// node is null or not in the script, the first entry becomes current as number 1, or none on an
// empty script.
void CScriptView::RecomputeEntryNumber() {
  std::vector<CNode*> script = GetScriptNodes();
  int number = 1;
  for (size_t i = 0; m_pNode && i < script.size(); ++i) {
    if (i > 0 && (!m_pSpeaker || IsCurrentSpeakers(script[i]))) ++number;
    if (script[i] == m_pNode) {
      m_nEntry = number;
      return;
    }
  }
  m_pNode = script.empty() ? nullptr : script.front();
  m_nEntry = 1;
}

void CScriptView::SetCurrentSpeaker(CSpeaker* speaker) {
  CTalkwrightDoc* doc = GetDocument();
  bool known = false;
  // A speaker is accepted only if the document holds that very pointer; any other value, null
  // included, means all speakers.
  for (int i = 0; doc && speaker && i < doc->GetSpeakerCount(); ++i) known = known || doc->GetSpeaker(i) == speaker;
  m_pSpeaker = known ? speaker : nullptr;
  RecomputeEntryNumber();
  if (m_hWnd) Invalidate();
  // The toolbar's combo names the speaker shown, however it was chosen.
  if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->ShowSpeakerOf(this, m_pSpeaker);
}

// After the speakers are rebuilt, the held pointer is dropped and the view returns to all
// speakers. Unlike SetCurrentSpeaker, this does not update the combo.
void CScriptView::OnSpeakersRebuilt() {
  m_pSpeaker = nullptr;
  RecomputeEntryNumber();
  if (m_hWnd) Invalidate();
}

// ---- framework hooks --------------------------------------------------------------------------

void CScriptView::OnInitialUpdate() {
  // A view starts on all speakers with no node; the next RecomputeEntryNumber makes the first
  // entry current.
  m_pSpeaker = nullptr;
  m_pNode = nullptr;
  m_nEntry = 1;
  CView::OnInitialUpdate();
}

void CScriptView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  // Recomputed on activation, before the base call, so the current node and its number match the
  // tree as it now stands.
  if (activate) RecomputeEntryNumber();
  CView::OnActivateView(activate, activateView, deactiveView);
  if (activate && activateView == this)
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->ShowBarsFor(this);
}

void CScriptView::OnDestroy() {
  if (GetDocument()) GetDocument()->ForgetView(this);
  if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->ViewGone(this);
  CView::OnDestroy();
}

// ---- commands -------------------------------------------------------------------------------

namespace {

// The speaker combo, on one of the main frame's bars; null when none is shown.
HWND SpeakerCombo() {
  // Searches each control bar of the main frame for a child with the combo's id and returns the
  // first one found. With no frame, or no bar holding it, the result is null.
  auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  for (CControlBar* bar : main ? main->m_listControlBars : std::vector<CControlBar*>{})
    if (HWND combo = ::GetDlgItem(bar->m_hWnd, ID_SPEAKER_COMBO)) return combo;
  return nullptr;
}

}  // namespace

void CScriptView::OnSpeakerListOpened() { m_speakerList.Opened(SpeakerCombo()); }

void CScriptView::OnSpeakerListCancelled() {
  // When Cancelled reports true, the combo's current selection is applied just as a change would
  // be.
  if (m_speakerList.Cancelled(SpeakerCombo())) OnSpeakerChange();
}

void CScriptView::OnSpeakerListDone() { m_speakerList.Chosen(); }

void CScriptView::OnSpeakerChange() {
  CSpeaker* chosen = nullptr;
  if (const HWND combo = SpeakerCombo()) {
    // CB_GETCURSEL returns -1 when nothing is selected, which leaves chosen null and so means all
    // speakers.
    auto index = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (index >= 0)
      chosen = reinterpret_cast<CSpeaker*>(::SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  }
  SetCurrentSpeaker(chosen);
}

// Moves to the next passing node and counts up by one; at the end of the script nothing changes.
void CScriptView::OnNext() {
  CNode* next = GetNextNode();
  if (!next) return;
  m_pNode = next;
  ++m_nEntry;
  Invalidate();
}

// Moves to the previous passing node and counts down by one; with none, nothing changes.
void CScriptView::OnPrevious() {
  CNode* previous = GetPreviousNode();
  if (!previous) return;
  m_pNode = previous;
  --m_nEntry;
  Invalidate();
}

void CScriptView::OnDisplayAll() {
  // The flag belongs to the document, so every view of it sees the change.
  GetDocument()->m_bDisplayAllSpeakers = !GetDocument()->m_bDisplayAllSpeakers;
  Invalidate();
}

// Toggles the document's flag without asking for a redraw.
void CScriptView::OnIncludeRecorded() { GetDocument()->m_bIncludeRecorded = !GetDocument()->m_bIncludeRecorded; }

void CScriptView::OnScriptProperties() { GetDocument()->ShowScriptProperties(); }

// The combo is enabled only while the document has speakers.
void CScriptView::OnUpdateSpeakerCombo(CCmdUI* cmdUI) { cmdUI->Enable(GetDocument()->GetSpeakerCount() > 0); }
// Each update runs the same search as the command, so it walks the whole tree every time.
void CScriptView::OnUpdateNext(CCmdUI* cmdUI) { cmdUI->Enable(GetNextNode() != nullptr); }
void CScriptView::OnUpdatePrevious(CCmdUI* cmdUI) { cmdUI->Enable(GetPreviousNode() != nullptr); }

void CScriptView::OnUpdateDisplayAll(CCmdUI* cmdUI) {
  cmdUI->Enable(TRUE);
  cmdUI->SetCheck(GetDocument()->m_bDisplayAllSpeakers ? 1 : 0);
}

void CScriptView::OnUpdateIncludeRecorded(CCmdUI* cmdUI) {
  cmdUI->Enable(TRUE);
  cmdUI->SetCheck(GetDocument()->m_bIncludeRecorded ? 1 : 0);
}

// ---- drawing ----------------------------------------------------------------------------------

void CScriptView::MakeFonts(CDC* dc, Fonts& fonts) const {
  LOGFONTA font{};
  snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Times New Roman");
  // CreatePointFontIndirect reads lfHeight in tenths of a point. The first font is 14-point bold
  // Times New Roman for the chosen speaker's lines, and 100 gives a 10-point normal body font.
  font.lfHeight = 140;
  font.lfWeight = FW_BOLD;
  fonts.emphasis.CreatePointFontIndirect(&font, dc);
  font.lfHeight = 100;
  font.lfWeight = FW_NORMAL;
  fonts.body.CreatePointFontIndirect(&font, dc);
}

// Draws text from rect's top and returns its full wrapped height whether the text is drawn,
// clipped or skipped; the bottom passed in is ignored. Nothing is drawn when draw is false or the
// piece starts at or below clipBottom.
int CScriptView::DrawPiece(CDC* dc, const CString& text, CRect rect, bool draw, int clipBottom, UINT format) {
  format |= kTextFormat;
  CRect measured = rect;
  int height = dc->DrawText(text, &measured, format | DT_CALCRECT);
  if (!draw || rect.top >= clipBottom) return height;
  // Text is clipped to the rectangle it is drawn in: callers give only where a
  // piece starts, so the rectangle takes the height the text needs.
  if (rect.top + height <= clipBottom) {
    rect.bottom = rect.top + height;
    dc->DrawText(text, &rect, format);
    return height;
  }
  rect.bottom = clipBottom;
  // Only the lines above clipBottom: the longest start of the text that wraps
  // into the room left.
  const std::string& all = text.Std();
  // A binary search over prefix lengths finds the longest prefix whose wrapped height fits in
  // clipBottom - rect.top. mid rounds up, so setting low = mid always makes progress. For example,
  // with 20-pixel lines and 45 pixels of room, it finds the longest prefix that wraps into two
  // lines.
  size_t low = 0, high = all.size();
  while (low < high) {
    size_t mid = (low + high + 1) / 2;
    CRect r = rect;
    if (dc->DrawText(all.c_str(), static_cast<int>(mid), &r, format | DT_CALCRECT) <= clipBottom - rect.top)
      low = mid;
    else
      high = mid - 1;
  }
  if (low > 0) dc->DrawText(all.c_str(), static_cast<int>(low), &rect, format);
  // The full height is returned even when clipped, so a caller's position moves past the whole
  // text.
  return height;
}

// Lays out one entry at m_pen and returns its bottom. A number goes in a half-inch column, then
// speaker, node name, sound file and long text, each below the last. The chosen speaker's entries
// are bold and numbered n; others show "---." in the body font. With record set, m_pen.y moves to
// the bottom; otherwise the pen stays, so a call with draw and record both false only measures.
int CScriptView::DrawEntry(CDC* dc, Fonts& fonts, const CNode* node, int n, bool record, bool draw, int clipBottom) {
  CTalkwrightDoc* doc = GetDocument();
  const bool own = IsCurrentSpeakers(node);
  CFont* entryFont = own ? &fonts.emphasis : &fonts.body;
  const int inch = dc->GetDeviceCaps(LOGPIXELSX);
  CFont* old = dc->SelectObject(entryFont);
  CString number = "---.";
  if (own) number.Format("%3d.", n);
  // The one-pixel height is only a starting rectangle; DrawPiece measures the real height itself.
  DrawPiece(dc, number, CRect(m_pen.x, m_pen.y, m_pen.x + inch / 2, m_pen.y + 1), draw, clipBottom);

  CRect line(m_pen.x + inch / 2, m_pen.y, m_rectBody.right, m_pen.y + 1);
  auto piece = [&](CFont* font, const CString& text) {
    dc->SelectObject(font);
    line.top += DrawPiece(dc, text, line, draw, clipBottom);
  };
  const CString speaker = node->GetSpeaker();
  const CString longText = node->GetLongText();
  piece(entryFont, "Speaker: " + (speaker.IsEmpty() ? CString("None") : speaker));
  piece(&fonts.body, "Node Name: " + node->GetName());
  // A sound file is named only when the node has both a speaker and long text.
  piece(&fonts.body, speaker.IsEmpty() || longText.IsEmpty() ? CString("Sound File: None")
                                                               : SoundFileLine(doc->GetPathName(), node->GetName()));
  piece(entryFont, "Long Text: " + (longText.IsEmpty() ? CString("None") : longText) + "\n");
  const CNode* firstChild = node->GetChild(0);
  // A rule is drawn under the entry when the node has no first child, or its first child's parent
  // is another node.
  if (draw && (!firstChild || firstChild->GetParent() != node) && line.top <= clipBottom) {
    dc->MoveTo(m_rectBody.left, line.top);
    dc->LineTo(m_rectBody.right, line.top);
  }
  // A blank line follows the rule, keeping entries apart.
  piece(&fonts.body, "\n");
  dc->SelectObject(old);
  if (record) m_pen.y = line.top;
  return line.top;
}

// Lays out the header. The left block holds the title, the speaker or "All Speakers", and the
// print time; the right block, the last 2.5 inches, holds the reader's name, date and time. With
// record set, the header ends at the taller block's bottom and the body starts there.
void CScriptView::DrawHeader(CDC* dc, Fonts& fonts, bool record, bool draw) {
  const int inch = dc->GetDeviceCaps(LOGPIXELSX);
  CFont* old = dc->SelectObject(&fonts.emphasis);
  const int rightBlock = m_rectPage.right - 5 * inch / 2;
  CString title = GetDocument()->GetTitle() + "\n" + (m_pSpeaker ? m_pSpeaker->GetName() : CString("All Speakers")) +
                  "\nPrinted " + CTime::GetCurrentTime().Format("%Y-%m-%d %H:%M");
  // An INT_MAX clip means the header is never cut.
  int left = DrawPiece(dc, title, CRect(m_rectPage.left, m_rectPage.top, rightBlock, m_rectPage.top + 1), draw, INT_MAX);
  int right = DrawPiece(dc, "Reader:\nDate:\nTime: ", CRect(rightBlock, m_rectPage.top, m_rectPage.right, m_rectPage.top + 1),
                        draw, INT_MAX);
  dc->SelectObject(old);
  if (record) {
    m_rectHeader.bottom = m_rectPage.top + std::max(left, right);
    m_rectBody.top = m_rectHeader.bottom;
  }
}

// Lays out "Page n" centred at the page bottom. With record set, the footer's top and the body's
// bottom both move to the page bottom minus the line's height.
void CScriptView::DrawFooter(CDC* dc, Fonts& fonts, bool record, bool draw) {
  CFont* old = dc->SelectObject(&fonts.body);
  CString text;
  text.Format("Page %u", m_nPage);
  // The measured line, then drawn centred at the footer's bottom.
  CRect r = m_rectFooter;
  int height = dc->DrawText(text, &r, kTextFormat | DT_CALCRECT);
  if (draw) {
    CRect line(m_rectFooter.left, m_rectFooter.bottom - height, m_rectFooter.right, m_rectFooter.bottom);
    dc->DrawText(text, &line, kTextFormat | DT_CENTER);
  }
  dc->SelectObject(old);
  if (record) m_rectFooter.top = m_rectBody.bottom = m_rectPage.bottom - height;
}

// On screen only the current entry is drawn, numbered m_nEntry and placed from the client area's
// top-left.
void CScriptView::OnDraw(CDC* dc) {
  if (dc->IsPrinting()) return;  // pages are drawn by OnPrint
  CTalkwrightDoc* doc = GetDocument();
  // A node deleted while the view was hidden is not drawn.
  if (!doc || !m_pNode || std::find(doc->Nodes().begin(), doc->Nodes().end(), m_pNode) == doc->Nodes().end()) return;
  Fonts fonts;
  MakeFonts(dc, fonts);
  GetClientRect(&m_rectBody);
  m_pen = m_rectBody.TopLeft();
  DrawEntry(dc, fonts, m_pNode, m_nEntry, false, true);
}

// ---- printing ----------------------------------------------------------------------------------

BOOL CScriptView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

// Starts a job with one default page start for page 1 and a snapshot of the script, so every page
// of the job uses the same list.
void CScriptView::OnBeginPrinting(CDC*, CPrintInfo*) {
  m_bContinue = true;
  m_pageStarts.assign(1, PageStart{});
  m_jobScript = GetScriptNodes();
  m_bInJob = true;
}

void CScriptView::OnEndPrinting(CDC*, CPrintInfo*) {
  m_bInJob = false;
  m_jobScript.clear();
}

void CScriptView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
  // m_bContinue, set by the last PrintPage, tells MFC's print loop whether another page follows.
  if (info) info->m_bContinuePrinting = m_bContinue;
  CView::OnPrepareDC(dc, nullptr);
}

void CScriptView::OnPrint(CDC* dc, CPrintInfo* info) {
  m_rectPage = info->m_rectDraw;
  // Leaves one inch free on the right, since LOGPIXELSX is pixels per inch.
  m_rectPage.right -= dc->GetDeviceCaps(LOGPIXELSX);
  PrintPage(dc, info->m_nCurPage);
}

// Lays out pages from the nearest known start up to the requested page and draws only that page.
// For example, if page 3 is asked for with two starts known, p is 2. Page 2 is laid out without
// drawing, page 3's start is recorded when an entry overflows, and page 3 is then drawn. count
// carries the chosen speaker's numbering across pages, and each PageStart stores it so a resumed
// layout numbers the same way.
void CScriptView::PrintPage(CDC* dc, UINT page) {
  Fonts fonts;
  MakeFonts(dc, fonts);
  // The header and footer are first measured with record set, which fixes the body rectangle;
  // nothing is drawn yet.
  m_rectHeader = m_rectBody = m_rectFooter = m_rectPage;
  DrawHeader(dc, fonts, true, false);
  DrawFooter(dc, fonts, true, false);

  // The layout resumes at the latest page start this job has found; the pages
  // before it come out the same every time.
  if (!m_bInJob) OnBeginPrinting(dc, nullptr);
  // Pages start at 1, so p - 1 indexes m_pageStarts; p never exceeds the number of starts known.
  UINT p = static_cast<UINT>(std::min<size_t>(page, m_pageStarts.size()));
  PageStart start = m_pageStarts[p - 1];
  const std::vector<CNode*>& script = m_jobScript;
  int count = start.count;
  const bool all = GetDocument()->m_bDisplayAllSpeakers;

  m_nPage = p;
  DrawHeader(dc, fonts, false, p == page);
  m_pen = m_rectBody.TopLeft();
  for (size_t i = start.index; i < script.size(); ++i) {
    const CNode* node = script[i];
    // Measures the entry without drawing or moving the pen, against the body's bottom.
    bool fits = DrawEntry(dc, fonts, node, 0, false, false) <= m_rectBody.bottom;
    // An entry taller than the body gets a page of its own, from its top.
    if (!fits && m_pen.y != m_rectBody.top) {
      m_nPage = p;
      DrawFooter(dc, fonts, false, p == page);
      ++p;
      // A page start is recorded only the first time the layout reaches that page.
      if (m_pageStarts.size() < p) m_pageStarts.push_back(PageStart{i, count});
      // The layout stops once it passes the requested page.
      if (p > page) break;
      m_nPage = p;
      DrawHeader(dc, fonts, false, p == page);
      m_pen = m_rectBody.TopLeft();
    }
    const bool own = IsCurrentSpeakers(node);
    if (own) ++count;
    // Other speakers' entries appear only when all speakers are shown, and they carry the current
    // count.
    if (all || own) DrawEntry(dc, fonts, node, count, true, p == page, m_rectBody.bottom);
  }
  // A break means p passed the requested page, so more pages follow. Running to the end means this
  // page was the last.
  m_bContinue = p != page;
  m_nPage = p;
  // The closing footer is drawn only on the requested page; after a break, p is past it and
  // nothing is drawn.
  DrawFooter(dc, fonts, false, p == page);
}
