#include "view.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "doc.h"
#include "goto.h"
#include "mainfrm.h"
#include "mfc/AfxDlg.h"
#include "win32/Resources.h"

IMPLEMENT_DYNCREATE(CNodeView, CTreeView)

BEGIN_MESSAGE_MAP(CNodeView, CTreeView)
  ON_COMMAND(ID_NODE_ADD, OnNodeAdd)
  ON_UPDATE_COMMAND_UI(ID_NODE_ADD, OnUpdateAlways)
  ON_COMMAND(ID_NODE_DELETE, OnNodeDelete)
  ON_COMMAND(ID_TOOLBAR_DELETE, OnNodeDelete)
  ON_UPDATE_COMMAND_UI(ID_NODE_DELETE, OnUpdateHasNode)
  ON_UPDATE_COMMAND_UI(ID_TOOLBAR_DELETE, OnUpdateHasNode)
  ON_COMMAND(ID_NODE_PROPERTIES, OnNodeProperties)
  ON_COMMAND(ID_TOOLBAR_PROPERTIES, OnNodeProperties)
  ON_UPDATE_COMMAND_UI(ID_NODE_PROPERTIES, OnUpdateHasNode)
  ON_UPDATE_COMMAND_UI(ID_TOOLBAR_PROPERTIES, OnUpdateHasNode)
  ON_COMMAND(ID_NODE_PROMOTE, OnNodePromote)
  ON_UPDATE_COMMAND_UI(ID_NODE_PROMOTE, OnUpdatePromote)
  ON_COMMAND(ID_NODE_GOTO, OnNodeGoto)
  ON_UPDATE_COMMAND_UI(ID_NODE_GOTO, OnUpdateAlways)
  ON_COMMAND(ID_FIND_NEXT, OnFindNext)
  ON_UPDATE_COMMAND_UI(ID_FIND_NEXT, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, OnUpdateNever)
  ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, OnUpdateNever)
  ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnSelChanged)
  ON_NOTIFY_REFLECT(NM_DBLCLK, OnDoubleClick)
  ON_NOTIFY_REFLECT(NM_RETURN, OnDoubleClick)
  ON_NOTIFY_REFLECT(TVN_KEYDOWN, OnTreeKeyDown)
  ON_NOTIFY_REFLECT(NM_RCLICK, OnRightClick)
  ON_WM_CONTEXTMENU()
  ON_NOTIFY_REFLECT(TVN_BEGINDRAGA, OnBeginDrag)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_VSCROLL()
  ON_WM_CHAR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void RegisterNodeViewResources() {
  static bool done = false;
  if (done) return;
  done = true;
  // One picture per speaker index (Player, Tobel, Vessa, Corro, others) and two
  // spare: a filled disc of its own colour on white.
  static const COLORREF kColours[7] = {RGB(0, 128, 0),   RGB(0, 0, 192),   RGB(192, 0, 0),  RGB(192, 128, 0),
                                       RGB(96, 96, 96), RGB(128, 0, 128), RGB(0, 128, 128)};
  const int size = 15, count = 7;
  std::vector<COLORREF> pixels(static_cast<size_t>(size * count * size), RGB(255, 255, 255));
  for (int picture = 0; picture < count; ++picture)
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        int dx = x - size / 2, dy = y - size / 2;
        if (dx * dx + dy * dy <= 36) pixels[static_cast<size_t>(y * size * count + picture * size + x)] = kColours[picture];
      }
  win32::RegisterBitmapResource(nullptr, IDB_NODE_PICTURES, size * count, size, std::move(pixels));
  // Cursor 134, shown while a drag is over no item: a ring with a slash on a
  // transparent ground.
  const int side = 32;
  const COLORREF clear = RGB(255, 0, 255);
  std::vector<COLORREF> cursor(static_cast<size_t>(side * side), clear);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      int dx = 2 * x - side + 1, dy = 2 * y - side + 1, d = dx * dx + dy * dy;
      bool ring = d <= 30 * 30 && d >= 22 * 22;
      bool slash = d < 22 * 22 && std::abs(dx - dy) <= 4;
      if (ring || slash) cursor[static_cast<size_t>(y * side + x)] = RGB(192, 0, 0);
    }
  win32::RegisterIconResource(nullptr, IDC_NO_DROP, side, side, std::move(cursor), clear);
}

CTalkwrightDoc* CNodeView::GetDocument() const { return static_cast<CTalkwrightDoc*>(m_pDocument); }

CNode* CNodeView::GetSelectedNode() const {
  HTREEITEM item = GetTreeCtrl().GetSelectedItem();
  return item ? reinterpret_cast<CNode*>(GetTreeCtrl().GetItemData(item)) : nullptr;
}

HTREEITEM CNodeView::FindItem(const CNode* node) const {
  auto it = m_items.find(node);
  return it == m_items.end() ? nullptr : it->second;
}

BOOL CNodeView::PreCreateWindow(CREATESTRUCTA& cs) {
  cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
  cs.style &= ~static_cast<DWORD>(TVS_EDITLABELS);
  return CTreeView::PreCreateWindow(cs);
}

void CNodeView::OnInitialUpdate() {
  // The template's view of a frame is that frame's node view.
  CTalkwrightDoc* doc = GetDocument();
  const CTalkwrightDoc::FrameViews* views = doc ? doc->ViewsIn(GetParentFrame()) : nullptr;
  if (doc && (!views || !views->nodes)) doc->SetNodeView(this);
  if (!m_pictures.GetSafeHandle()) {
    RegisterNodeViewResources();
    if (m_pictures.Create(IDB_NODE_PICTURES, 15, 0, CLR_NONE)) GetTreeCtrl().SetImageList(&m_pictures, TVSIL_NORMAL);
  }
  CTreeView::OnInitialUpdate();
}

// ---- hints ---------------------------------------------------------------------------------

void CNodeView::OnUpdate(CView*, LPARAM hint, CObject* object) {
  auto* node = dynamic_cast<CNode*>(object);
  if (!node) return;
  CTreeCtrl& tree = GetTreeCtrl();
  switch (hint) {
    case kHintInsertNode:
      InsertSubtree(node);
      break;
    case kHintRemoveNode:
      RemoveSubtree(node);
      break;
    case kHintRefreshNode:
      if (HTREEITEM item = FindItem(node)) {
        tree.SetItemText(item, node->GetLabel());
        tree.SetItemImage(item, node->GetSpeakerIndex(), node->GetSpeakerIndex());
      }
      // The status bar tells of the selected node of the window in front: a change
      // to that node shows there at once, not when the selection next moves.
      if (node == GetSelectedNode() && IsInFront()) ShowSelectedInStatus();
      break;
    case kHintSelectNode:
      if (HTREEITEM item = FindItem(node)) tree.SelectItem(item);
      break;
    default:
      break;
  }
}

bool CNodeView::InsertItem(CNode* node, int index) {
  if (FindItem(node)) return false;
  CTreeCtrl& tree = GetTreeCtrl();
  CNode* parent = node->GetParent();
  HTREEITEM parentItem = parent ? FindItem(parent) : nullptr;
  HTREEITEM item;
  if (parentItem) {
    // The item goes where the node stands in its parent's list, after the item
    // in the place before; a node first in the list, or one whose place is past
    // the items there are, goes last. Filling a tree only ever appends, so the
    // walk to the place happens only for a node put among existing items.
    if (index < 0) {
      index = PlaceAmong(parent, node);
      if (index >= parent->GetChildCount()) index = 0;
    }
    size_t& count = m_childItems[parentItem];
    HTREEITEM after = TVI_LAST;
    if (index > 0 && static_cast<size_t>(index) < count) {
      // The item of the entry before it, where that stands under the parent's
      // item: the place the walk below reaches while the items stand as the
      // list does, found without it.
      const HTREEITEM before = FindItem(parent->Children()[static_cast<size_t>(index) - 1]);
      if (before && tree.GetParentItem(before) == parentItem) {
        after = before;
      } else {
        after = tree.GetChildItem(parentItem);
        for (int i = 1; i < index; ++i) after = tree.GetNextSiblingItem(after);
      }
    }
    item = tree.InsertItem(TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE, node->GetLabel(), 0, 0, 0, 0,
                           reinterpret_cast<LPARAM>(node), parentItem, after);
    if (item) ++m_childItems[parentItem];
    m_toExpand.push_back(parentItem);
  } else {
    item = tree.InsertItem(TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE, node->GetLabel(), 0, 0, 0, 0,
                           reinterpret_cast<LPARAM>(node), TVI_ROOT, TVI_LAST);
  }
  if (!item) return false;
  m_items[node] = item;
  return true;
}

int CNodeView::PlaceAmong(const CNode* parent, const CNode* node) {
  const std::vector<CNode*>& siblings = parent->Children();
  // A short list is searched; a long one is read once while it stays as it is.
  constexpr size_t kShort = 64;
  if (siblings.size() <= kShort)
    return static_cast<int>(std::find(siblings.begin() + (siblings.empty() ? 0 : 1), siblings.end(), node) - siblings.begin());
  if (m_places.parent != parent || m_places.version != parent->ChildrenVersion()) {
    m_places.parent = parent;
    m_places.version = parent->ChildrenVersion();
    m_places.of.clear();
    for (size_t i = siblings.size(); i-- > 1;) m_places.of[siblings[i]] = static_cast<int>(i);
  }
  auto found = m_places.of.find(node);
  return found == m_places.of.end() ? static_cast<int>(siblings.size()) : found->second;
}

void CNodeView::InsertSubtree(CNode* top) {
  if (FindItem(top)) return;
  CWaitCursor wait;
  // Depth first, children in list order, with a stack instead of a call per
  // level. Every parent item that gained a child and the new root item end up
  // expanded; they are expanded once each at the end, deepest first, so that
  // each expansion finds its ancestors still closed (the tree control walks its
  // open items on every expansion).
  m_toExpand.clear();
  std::vector<HTREEITEM> inserted;  // in insertion order: ancestors first
  std::vector<std::pair<CNode*, int>> stack{{top, -1}};  // a node and its place in its parent's list
  while (!stack.empty()) {
    auto [node, index] = stack.back();
    stack.pop_back();
    bool root = !node->GetParent() || !FindItem(node->GetParent());
    if (!InsertItem(node, index)) continue;
    inserted.push_back(FindItem(node));
    if (root) m_toExpand.push_back(inserted.back());
    const std::vector<CNode*>& children = node->Children();
    for (size_t i = children.size(); i-- > 0;)
      if (children[i]->GetParent() == node) stack.emplace_back(children[i], static_cast<int>(i));
  }
  std::unordered_set<HTREEITEM> open(m_toExpand.begin(), m_toExpand.end());
  m_toExpand.clear();
  CTreeCtrl& tree = GetTreeCtrl();
  for (auto it = inserted.rbegin(); it != inserted.rend(); ++it)
    if (open.erase(*it)) tree.Expand(*it, TVE_EXPAND);
  // Last, the item that was there before and took the subtree.
  for (HTREEITEM item : open) tree.Expand(item, TVE_EXPAND);
}

void CNodeView::RemoveSubtree(CNode* node) {
  HTREEITEM top = FindItem(node);
  if (!top) return;
  CTreeCtrl& tree = GetTreeCtrl();
  // Forget every item under it, then delete them all at once.
  if (HTREEITEM parentItem = tree.GetParentItem(top)) {
    auto it = m_childItems.find(parentItem);
    if (it != m_childItems.end() && it->second > 0) --it->second;
  }
  std::vector<HTREEITEM> stack{top};
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    m_items.erase(reinterpret_cast<CNode*>(tree.GetItemData(item)));
    m_childItems.erase(item);
    for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) stack.push_back(c);
  }
  if (m_dragged && !m_items.count(reinterpret_cast<CNode*>(tree.GetItemData(m_dragged)))) m_dragged = nullptr;
  tree.DeleteItem(top);
}

void CNodeView::FillTree(bool askToCorrect) {
  CTalkwrightDoc* doc = GetDocument();
  CNode* first = doc->GetNode(0);
  if (first) OnUpdate(nullptr, kHintInsertNode, first);
  // The speakers' sections stand as trees of their own, as they do in the
  // session that made them: no link leads to them, and they are no nodes left out.
  for (CNode* section : doc->SpeakerSectionNodes())
    if (!section->GetParent()) OnUpdate(nullptr, kHintInsertNode, section);
  if (askToCorrect && static_cast<UINT>(doc->GetNodeCount()) != GetTreeCtrl().GetCount()) {
    int answer = AfxMessageBox(
        "Warning! All nodes are not being displayed in the dialog tree. Would you like to correct this?", MB_YESNO);
    if (answer == IDYES)
      for (CNode* node : doc->Nodes()) {
        CNode* parent = node->GetParent();
        if (!parent) continue;
        const std::vector<CNode*>& siblings = parent->Children();
        if (std::find(siblings.begin(), siblings.end(), node) == siblings.end()) parent->AddChild(node);
      }
  }
  if (first) OnUpdate(nullptr, kHintSelectNode, first);
}

void CNodeView::OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) {
  if (activate && GetDocument()) GetDocument()->ResetNodeCounter();
  CTreeView::OnActivateView(activate, activateView, deactiveView);
  if (!activate || activateView != this) return;
  if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->ShowBarsFor(this);
  ShowSelectedInStatus();
}

void CNodeView::OnDestroy() {
  if (GetDocument()) GetDocument()->ForgetView(this);
  if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) main->ViewGone(this);
  CTreeView::OnDestroy();
}

// ---- commands --------------------------------------------------------------------------------

void CNodeView::OnNodeAdd() { GetDocument()->AddNode(); }

void CNodeView::OnNodeDelete() {
  if (GetDocument()->GetNodeCount() > 0) GetDocument()->DeleteNode();
}

void CNodeView::OnNodeProperties() {
  if (GetDocument()->GetNodeCount() > 0) GetDocument()->EditNodeProperties();
}

void CNodeView::OnNodeGoto() {
  CGotoDialog dialog(GetDocument()->Nodes());
  if (dialog.DoModal() != IDOK || !dialog.GetChosenNode()) return;
  CNode* chosen = dialog.GetChosenNode();
  // The box lists every node, the tree only those a link reaches from the first:
  // a node without an item would leave the selection where it was, and the next
  // Delete or Properties would act on that node instead. It is shown, with the
  // nodes under it, as a tree of its own.
  if (!FindItem(chosen)) GetDocument()->UpdateNodeViews(kHintInsertNode, chosen);
  GetDocument()->UpdateNodeViews(kHintSelectNode, chosen);
}

void CNodeView::OnUpdateHasNode(CCmdUI* cmdUI) { cmdUI->Enable(GetDocument()->GetNodeCount() > 0); }

bool CNodeView::CanPromote() const {
  CNode* selected = GetSelectedNode();
  if (!selected || selected->GetParent()) return false;
  HTREEITEM rootItem = GetTreeCtrl().GetRootItem();
  const CNode* root = rootItem ? reinterpret_cast<CNode*>(GetTreeCtrl().GetItemData(rootItem)) : nullptr;
  if (!root) return false;
  // The new parent may not sit in the selected node's own subtree.
  for (const CNode* n = root; n; n = n->GetParent())
    if (n == selected) return false;
  return true;
}

void CNodeView::OnUpdatePromote(CCmdUI* cmdUI) { cmdUI->Enable(CanPromote()); }

void CNodeView::OnNodePromote() {
  if (!CanPromote()) return;
  CNode* node = GetSelectedNode();
  auto* root = reinterpret_cast<CNode*>(GetTreeCtrl().GetItemData(GetTreeCtrl().GetRootItem()));
  // As a drag onto the first root item: the same hints, and the same refusal of
  // a link the game would not follow.
  GetDocument()->ReparentNode(root, node);
}

// ---- notifications and the mouse ---------------------------------------------------------------

void CNodeView::OnSelChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  // Only the tree of the window in front speaks: one hidden behind its frame's
  // script view, or in a window behind another, says nothing.
  if (IsInFront()) ShowSelectedInStatus();
}

bool CNodeView::IsInFront() const {
  auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
  CMDIChildWnd* active = main ? main->MDIGetActive() : nullptr;
  return active && active->GetActiveView() == this && (GetStyle() & WS_VISIBLE);
}

void CNodeView::ShowSelectedInStatus() const {
  CNode* node = GetSelectedNode();
  auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  if (!main) return;
  // With no node selected (the last one deleted) the bar names none.
  if (!node) {
    main->SetMessageText(AFX_IDS_IDLEMESSAGE);
    return;
  }
  CString text;
  text.Format("Node = %s, Speaker = %s, AbortNode = %s, ResumeNode = %s", node->GetName().GetString(),
              node->GetSpeaker().GetString(), node->GetAbortNode().GetString(), node->GetResumeNode().GetString());
  main->SetMessageText(text);
}

// A double click on a node, and Enter on the selected one, edit its properties.
void CNodeView::OnDoubleClick(NMHDR*, LRESULT* result) {
  *result = 0;
  GetDocument()->EditNodeProperties();
}

void CNodeView::OnTreeKeyDown(NMHDR* header, LRESULT* result) {
  *result = 0;
  if (reinterpret_cast<NMTVKEYDOWN*>(header)->wVKey == VK_DELETE) OnNodeDelete();
}

void CNodeView::OnChar(UINT ch, UINT, UINT) {
  // The items shown, in the tree's order: those whose parents are all open.
  CTreeCtrl& tree = GetTreeCtrl();
  std::vector<HTREEITEM> shown;
  for (HTREEITEM item = tree.GetRootItem(); item;) {
    shown.push_back(item);
    HTREEITEM next = (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) ? tree.GetChildItem(item) : nullptr;
    for (HTREEITEM up = item; !next && up; up = tree.GetParentItem(up)) next = tree.GetNextSiblingItem(up);
    item = next;
  }
  const HTREEITEM selected = tree.GetSelectedItem();
  const auto at = std::find(shown.begin(), shown.end(), selected);
  const int current = at == shown.end() ? -1 : static_cast<int>(at - shown.begin());
  const int to = win32::TypeAheadFind(m_typed, static_cast<char>(ch), current, static_cast<int>(shown.size()),
                                      [&](int i) {
                                        const auto* node = reinterpret_cast<const CNode*>(
                                            tree.GetItemData(shown[static_cast<size_t>(i)]));
                                        return node ? std::string(node->GetName().GetString()) : std::string();
                                      });
  if (to >= 0) tree.SelectItem(shown[static_cast<size_t>(to)]);
}

void CNodeView::OnRightClick(NMHDR*, LRESULT* result) {
  *result = 0;
  POINT screen;
  ::GetCursorPos(&screen);
  CPoint client = screen;
  ScreenToClient(&client);
  if (HTREEITEM item = GetTreeCtrl().HitTest(client)) GetTreeCtrl().SelectItem(item);
  ShowNodeMenu(screen);
}

void CNodeView::OnContextMenu(CWnd*, CPoint point) {
  // A right click has shown its menu already (NM_RCLICK); this is the keyboard's.
  if (point.x != -1 || point.y != -1) return;
  HTREEITEM item = GetTreeCtrl().GetSelectedItem();
  if (!item) return;
  GetTreeCtrl().EnsureVisible(item);
  CRect label;
  if (!GetTreeCtrl().GetItemRect(item, &label, TRUE)) return;
  CPoint at(label.left + 2, label.CenterPoint().y);
  ClientToScreen(&at);
  ShowNodeMenu(at);
}

void CNodeView::ShowNodeMenu(POINT screen) {
  CMenu menu;
  menu.CreatePopupMenu();
  // Each entry marks a letter of its own, as the menu bar's do.
  menu.AppendMenu(MF_STRING, ID_EDIT_CUT, "Cu&t");
  menu.AppendMenu(MF_STRING, ID_EDIT_COPY, "&Copy");
  menu.AppendMenu(MF_STRING, ID_EDIT_PASTE, "&Paste");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, ID_NODE_PROMOTE, "Pro&mote");
  menu.AppendMenu(MF_STRING, ID_NODE_PROPERTIES, "P&roperties");
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, AfxGetMainWnd());
}

void CNodeView::OnBeginDrag(NMHDR* header, LRESULT* result) {
  *result = 0;
  m_dragged = reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem;
  SetCapture();
}

void CNodeView::OnMouseMove(UINT flags, CPoint point) {
  if (!m_dragged) {
    Default();
    return;
  }
  CTreeCtrl& tree = GetTreeCtrl();
  UINT where = 0;
  HTREEITEM over = tree.HitTest(point, &where);
  if (over && (where & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) {
    tree.SelectItem(over);
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  } else if (where & (TVHT_ABOVE | TVHT_TOLEFT)) {
    SendMessage(WM_VSCROLL, SB_LINEUP, 0);
  } else if (where & TVHT_BELOW) {
    SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  } else {
    ::SetCursor(::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_NO_DROP)));
  }
}

void CNodeView::OnLButtonUp(UINT flags, CPoint point) {
  if (!m_dragged) {
    Default();
    return;
  }
  ReleaseCapture();
  ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
  CTreeCtrl& tree = GetTreeCtrl();
  auto* node = reinterpret_cast<CNode*>(tree.GetItemData(m_dragged));
  m_dragged = nullptr;
  // The drop lands on the item under the pointer, where the arrow showed:
  // beside the items (the no-drop cursor) or outside the tree, in another
  // document's window, it moves nothing, whatever item the drag passed over last.
  UINT where = 0;
  HTREEITEM target = tree.HitTest(point, &where);
  if (!target || !(where & (TVHT_ONITEM | TVHT_ONITEMBUTTON))) return;
  GetDocument()->ReparentNode(reinterpret_cast<CNode*>(tree.GetItemData(target)), node);
}

void CNodeView::OnVScroll(UINT code, UINT, CScrollBar*) {
  // Lines are stepped here, for the drag that scrolls past an edge; pages and the
  // thumb are the tree's own business.
  if (code != SB_LINEUP && code != SB_LINEDOWN) {
    Default();
    return;
  }
  CTreeCtrl& tree = GetTreeCtrl();
  HTREEITEM first = tree.GetFirstVisibleItem();
  if (!first) return;
  HTREEITEM to = code == SB_LINEDOWN ? tree.GetNextVisibleItem(first) : tree.GetPrevVisibleItem(first);
  if (to) tree.SelectSetFirstVisible(to);
}
