// Image lists, the tree and list controls, and the views made of them.
#pragma once

#include "mfc/AfxWin.h"
#include "win32/CommCtrl.h"

// Holds one image list handle, which starts null and is released through DeleteImageList when the
// object is destroyed. GetImageCount and Add(HICON) pass that handle straight to the platform's
// ImageList calls.
class CImageList : public CObject {
 public:
  ~CImageList() override { DeleteImageList(); }
  HIMAGELIST m_hImageList = nullptr;
  // The conversion lets a CImageList be passed wherever the platform expects a HIMAGELIST, with no
  // call to GetSafeHandle.
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // The bitmap resource cut into images cx wide; mask: the transparent colour,
  // CLR_NONE (or 0 flags) for none.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL DeleteImageList();
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  int Add(CBitmap* bitmap, CBitmap* mask);
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
};

// A tree control whose every query and change is a tree-view message sent to its own window. Calls
// that take an item handle go through Send, which puts the handle in the message's second word.
class CTreeCtrl : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  HTREEITEM InsertItem(LPTVINSERTSTRUCTA insert);
  HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM param, HTREEITEM parent, HTREEITEM after);
  // Deleting TVI_ROOT removes every item in the tree, which is how DeleteAllItems works.
  BOOL DeleteItem(HTREEITEM item) { return Send(TVM_DELETEITEM, 0, item) != 0; }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM item, UINT code) { return Send(TVM_EXPAND, code, item) != 0; }
  // The code picks the relation to item, such as child, next sibling or parent. Every navigation
  // helper below funnels through here, and the platform returns null when no such item exists.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
    return reinterpret_cast<HTREEITEM>(Send(TVM_GETNEXTITEM, code, item));
  }
  // The root, caret, drop-highlight and first-visible queries need no starting item, so they pass
  // null and let the code alone choose the item.
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUSVISIBLE); }
  // Asks for the first child instead of reading the item's fields, so this is TRUE only when a
  // child item is actually in the tree.
  BOOL ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
  BOOL Select(HTREEITEM item, UINT code) { return Send(TVM_SELECTITEM, code, item) != 0; }
  BOOL SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
  BOOL SelectDropTarget(HTREEITEM item) { return Select(item, TVGN_DROPHILITE); }
  BOOL SelectSetFirstVisible(HTREEITEM item) { return Select(item, TVGN_FIRSTVISIBLE); }
  BOOL EnsureVisible(HTREEITEM item) { return Send(TVM_ENSUREVISIBLE, 0, item) != 0; }
  // These pass a TVITEMA pointer rather than an item handle, so they call SendMessage directly
  // instead of Send.
  BOOL GetItem(TVITEMA* item) const { return SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  BOOL SetItem(TVITEMA* item) { return SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, LPCTSTR text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  // The item goes as the message's first word, the mask as its second.
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  // The total number of items in the tree, not just those that are expanded or visible.
  UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
  UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
  HTREEITEM HitTest(CPoint point, UINT* flags = nullptr) const;
  CImageList* SetImageList(CImageList* list, int kind);

 private:
  // Casts the item handle into the message's second word for every message that takes an item
  // there.
  LRESULT Send(UINT msg, WPARAM w, HTREEITEM item) const {
    return SendMessage(msg, w, reinterpret_cast<LPARAM>(item));
  }
};

// A list control driven by list-view messages to its own window. Item and column indices travel as
// the first word, cast to WPARAM, and pointers to LVITEMA or LVFINDINFOA travel as the second.
class CListCtrl : public CWnd {
 public:
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  // The platform returns the new item's index, or -1 when the insert fails.
  int InsertItem(const LVITEMA* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(item))); }
  int InsertItem(int index, LPCTSTR text);
  int InsertItem(int index, LPCTSTR text, int image);
  int InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param);
  BOOL DeleteItem(int index) { return SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0; }
  BOOL DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != 0; }
  BOOL GetItem(LVITEMA* item) const { return SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  BOOL SetItem(const LVITEMA* item) { return SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(item)) != 0; }
  BOOL SetItem(int index, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask, LPARAM param);
  CString GetItemText(int index, int subItem) const;
  BOOL SetItemText(int index, int subItem, LPCTSTR text);
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  UINT GetItemState(int index, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
  }
  BOOL SetItemState(int index, UINT state, UINT mask);
  // With index -1 the search starts at the first item. flags says which state to look for, such as
  // selected or focused, and the result is -1 when no item matches.
  int GetNextItem(int index, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(index), flags));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  // The first item after start (-1: from the top) matching find; -1 when none.
  int FindItem(LVFINDINFOA* find, int start = -1) const {
    return static_cast<int>(SendMessage(LVM_FINDITEMA, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
  }
  BOOL EnsureVisible(int index, BOOL partial) {
    return SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partial) != 0;
  }
  int InsertColumn(int index, LPCTSTR heading, int format = 0, int width = -1, int subItem = -1);
  BOOL SetColumnWidth(int column, int width) {
    return SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width) != 0;
  }
  CImageList* SetImageList(CImageList* list, int kind);
  int HitTest(CPoint point, UINT* flags = nullptr) const;
};

// A view that is a control window of the platform (class name given), subclassed
// so that the view sees its messages first; it paints itself.
class CCtrlView : public CView {
  // Base for views that are a platform control. The window class comes from m_strClass when
  // PreCreateWindow fills in the creation parameters.
  DECLARE_DYNAMIC(CCtrlView)
 public:
  CCtrlView(LPCTSTR className, DWORD style) : m_strClass(className), m_dwDefaultStyle(style) {}
  // Left empty because the control draws its own contents, not the view.
  void OnDraw(CDC*) override {}
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  // Passes WM_PAINT to the control's own handler through Default, so the view paints nothing
  // itself.
  void OnPaint() { Default(); }

 protected:
  DECLARE_MESSAGE_MAP()
  CString m_strClass;
  DWORD m_dwDefaultStyle;  // added to the style the window is made with
};

// A view whose window is created from the platform's tree-view class, with no extra default style.
class CTreeView : public CCtrlView {
  DECLARE_DYNCREATE(CTreeView)
 public:
  CTreeView() : CCtrlView(WC_TREEVIEWA, 0) {}
  // The view's own window, seen as the tree control.
  CTreeCtrl& GetTreeCtrl() const;

 private:
  mutable CTreeCtrl m_tree;  // a second handle on the view's window, not owning it
};

// The list-view counterpart of CTreeView, made from the list-view window class with no extra
// default style.
class CListView : public CCtrlView {
  DECLARE_DYNCREATE(CListView)
 public:
  CListView() : CCtrlView(WC_LISTVIEWA, 0) {}
  CListCtrl& GetListCtrl() const;

 private:
  // Declared mutable so that the const GetListCtrl can still return a non-const reference to it.
  mutable CListCtrl m_list;
};
