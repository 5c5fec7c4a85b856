// CNodeView: the document's main view, the conversation as a tree of node
// labels, where the writer selects, adds, deletes, moves and edits nodes.
#pragma once

#include <unordered_map>
#include <vector>

#include "mfc/Afx.h"
#include "mfc/AfxCmn.h"
#include "win32/TypeAhead.h"

class CNode;
class CTalkwrightDoc;

// Command identifiers the node view handles.
enum NodeViewCommand : UINT {
  ID_NODE_PROPERTIES = 32831,
  ID_NODE_DELETE = 32832,
  ID_TOOLBAR_DELETE = 32842,
  ID_TOOLBAR_PROPERTIES = 32843,
  ID_NODE_PROMOTE = 32857,
  ID_NODE_GOTO = 32860,
  ID_FIND_NEXT = 32869,
  ID_NODE_ADD = 32887,
};

// Resource numbers of the view: the node pictures and the no-drop cursor.
enum : UINT { IDB_NODE_PICTURES = 132, IDC_NO_DROP = 134 };

// Registers bitmap 132, seven 15 x 15 node pictures side by side (once).
void RegisterNodeViewResources();

class CNodeView : public CTreeView {
  DECLARE_DYNCREATE(CNodeView)
 public:
  CNodeView() = default;
  CTalkwrightDoc* GetDocument() const;
  // The node of the selected item; null when nothing is selected.
  virtual CNode* GetSelectedNode() const;
  // The item of node; null when it has none.
  HTREEITEM FindItem(const CNode* node) const;

  // The initial fill: the first node's tree, and each speaker's section (those
  // Root's Controller lines name) as a tree of its own; when some nodes are left out
  // and askToCorrect, the warning question (Yes puts every node in its parent's
  // child list); then the first node is selected.
  void FillTree(bool askToCorrect = true);
  // The main window's status bar shows the selected node ("Node = %s, Speaker
  // = %s, AbortNode = %s, ResumeNode = %s"); without one, the idle text.
  void ShowSelectedInStatus() const;
  // True while this tree is the shown view of the main window's active document
  // window, whose selection the status bar tells of.
  bool IsInFront() const;

  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  void OnInitialUpdate() override;
  // Hints 2 insert (with the subtree), 3 remove, 4 refresh, 5 select.
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  // Becoming active sets the node counter past the document's numbers; the
  // main window's toolbar takes this view's layout and its status bar shows
  // the selected node.
  void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
  // The document forgets the view.
  void OnDestroy();

  // Commands and their enables.
  void OnNodeAdd();
  void OnNodeDelete();
  void OnNodeProperties();
  void OnNodePromote();
  // The goto dialog; OK selects the chosen node (hint 5), showing it first
  // (hint 2) when the tree does not.
  void OnNodeGoto();
  void OnFindNext() {}
  void OnUpdateHasNode(CCmdUI* cmdUI);
  void OnUpdatePromote(CCmdUI* cmdUI);
  void OnUpdateAlways(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
  void OnUpdateNever(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
  // Whether Promote may run: a selected root whose subtree does not hold the
  // node of the first root item.
  bool CanPromote() const;

  // Tree notifications and the mouse while dragging.
  void OnSelChanged(NMHDR* header, LRESULT* result);
  void OnDoubleClick(NMHDR* header, LRESULT* result);
  void OnTreeKeyDown(NMHDR* header, LRESULT* result);
  void OnRightClick(NMHDR* header, LRESULT* result);
  // The menu key or Shift+F10 (point -1, -1): the selected node's menu at its label.
  void OnContextMenu(CWnd* window, CPoint point);
  void OnBeginDrag(NMHDR* header, LRESULT* result);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  // A letter typed goes to the node shown whose name starts with the letters
  // typed (every label starts with "[", so the labels' own texts would find
  // none), by the rules of typing into any list.
  void OnChar(UINT ch, UINT repeat, UINT flags);

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // The node menu (Cut, Copy, Paste, Promote, Properties) at a point of the screen.
  void ShowNodeMenu(POINT screen);

  void InsertSubtree(CNode* node);
  // Inserts node's own item; false when it had one already. index: the node's
  // place in its parent's list when the caller knows it, else -1.
  bool InsertItem(CNode* node, int index = -1);
  // node's place in parent's list as an insert reads it: its first entry after
  // the first one, else the size of the list.
  int PlaceAmong(const CNode* parent, const CNode* node);
  void RemoveSubtree(CNode* node);

  std::unordered_map<const CNode*, HTREEITEM> m_items;  // every node that has an item
  std::unordered_map<HTREEITEM, size_t> m_childItems;   // how many child items an item has
  HTREEITEM m_dragged = nullptr;                        // the item being dragged
  std::vector<HTREEITEM> m_toExpand;                    // items an insert opens, in order
  // The places of a long child list's entries (see PlaceAmong), while the list
  // stays as it was: the nodes put back one after another under one parent find
  // their places without a search of the list each.
  struct Places {
    const CNode* parent = nullptr;
    uint64_t version = 0;
    std::unordered_map<const CNode*, int> of;
  } m_places;
  CImageList m_pictures;                                // bitmap 132
  win32::TypeAhead m_typed;                             // the letters typed to find a node
};
