// The tree and list controls and their views; image lists.
#include <cstring>

#include "mfc/AfxCmn.h"

// ---- CImageList -------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // A second Create on a live list fails and keeps the existing one; DeleteImageList must come
  // first.
  if (m_hImageList) return FALSE;
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

// Images are cx wide and as tall as the bitmap, so a strip of n images laid side by side yields n
// images.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  if (m_hImageList) return FALSE;
  HBITMAP bitmap = LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId));
  if (!bitmap) return FALSE;
  BITMAP info{};
  GetObjectA(bitmap, sizeof info, &info);
  // CLR_NONE and CLR_DEFAULT both mean no mask: the list gets no ILC_MASK and the bitmap is added
  // unmasked.
  bool masked = mask != CLR_NONE && mask != CLR_DEFAULT;
  m_hImageList = ImageList_Create(cx, info.bmHeight, ILC_COLOR32 | (masked ? ILC_MASK : 0), 0, grow);
  if (m_hImageList) {
    if (masked) ImageList_AddMasked(m_hImageList, bitmap, mask);
    else ImageList_Add(m_hImageList, bitmap, nullptr);
  }
  // The loaded bitmap is freed here in every case, including when the list could not be made.
  DeleteObject(bitmap);
  return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  HIMAGELIST list = m_hImageList;
  // The member is cleared before destroying, so the object reads as empty even if
  // ImageList_Destroy fails.
  m_hImageList = nullptr;
  return ImageList_Destroy(list);
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask) {
  // A null bitmap or mask pointer passes a null handle; the result is ImageList_Add's index of the
  // first new image, or -1.
  return ImageList_Add(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr,
                       mask ? static_cast<HBITMAP>(*mask) : nullptr);
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
  // mask is the colour that becomes transparent in the added images.
  return ImageList_AddMasked(m_hImageList, bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr, mask);
}

// ---- CTreeCtrl ------------------------------------------------------------------------------

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_TREEVIEWA, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCTA insert) {
  // Returns the new item, or null when the control refuses it.
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(insert)));
}

HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
  // The control reads only the fields named in mask; the rest are zero.
  TVINSERTSTRUCTA insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = mask;
  insert.item.pszText = const_cast<LPSTR>(text);
  insert.item.iImage = image;
  insert.item.iSelectedImage = selectedImage;
  insert.item.state = state;
  insert.item.stateMask = stateMask;
  insert.item.lParam = param;
  return InsertItem(&insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  // A text-only item: images, state and data stay zero.
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Text longer than the 1024-byte buffer comes back cut; if the item cannot be read the buffer
  // stays zeroed and the result is empty.
  char buffer[1024] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = buffer;
  tv.cchTextMax = sizeof buffer;
  GetItem(&tv);
  return CString(buffer);
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = const_cast<LPSTR>(text);
  return SetItem(&tv);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMA tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  // A failed read gives 0, the same as stored data of 0.
  return GetItem(&tv) ? static_cast<DWORD_PTR>(tv.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMA tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  tv.lParam = static_cast<LPARAM>(data);
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEMA tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  // On failure the outputs are left untouched.
  if (!GetItem(&tv)) return FALSE;
  image = tv.iImage;
  selectedImage = tv.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEMA tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  // TVM_GETITEMRECT takes the item handle in the first bytes of the RECT it fills, so the handle
  // is copied in before sending; textOnly TRUE asks for the label's rectangle alone.
  memcpy(rect, &item, sizeof item);
  return SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)) != 0;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = point;
  // Null means no item under point; flags is optional.
  HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return item;
}

CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  // A null list passes a null handle for that kind.
  SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  return nullptr;  // the previous list is not wrapped
}

// ---- CListCtrl ------------------------------------------------------------------------------

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_LISTVIEWA, nullptr, style, rect, parent, id);
}

int CListCtrl::InsertItem(UINT mask, int index, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
  // Returns the new item's index, or -1 on failure.
  LVITEMA item{};
  item.mask = mask;
  item.iItem = index;
  item.pszText = const_cast<LPSTR>(text);
  item.state = state;
  item.stateMask = stateMask;
  item.iImage = image;
  item.lParam = param;
  return InsertItem(&item);
}

int CListCtrl::InsertItem(int index, LPCTSTR text) { return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0); }

int CListCtrl::InsertItem(int index, LPCTSTR text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}

BOOL CListCtrl::SetItem(int index, int subItem, UINT mask, LPCTSTR text, int image, UINT state, UINT stateMask,
                        LPARAM param) {
  LVITEMA item{};
  item.mask = mask;
  item.iItem = index;
  item.iSubItem = subItem;
  item.pszText = const_cast<LPSTR>(text);
  item.iImage = image;
  item.state = state;
  item.stateMask = stateMask;
  item.lParam = param;
  return SetItem(&item);
}

CString CListCtrl::GetItemText(int index, int subItem) const {
  // LVM_GETITEMTEXT takes the row in wParam and reads only iSubItem, pszText and cchTextMax, so no
  // mask is set; text past 1024 bytes comes back cut.
  char buffer[1024] = {};
  LVITEMA item{};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return CString(buffer);
}

BOOL CListCtrl::SetItemText(int index, int subItem, LPCTSTR text) {
  LVITEMA item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<LPSTR>(text);
  // As with reading, the row goes in wParam and only iSubItem and pszText matter.
  return SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // A failed read gives 0, the same as stored data of 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  // Only LVIF_PARAM is set, so the text, image and state arguments are not read.
  return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}

BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMA item{};
  item.state = state;
  // Only bits in mask change; index -1 applies the change to every item.
  item.stateMask = mask;
  return SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) != 0;
}

int CListCtrl::InsertColumn(int index, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMNA column{};
  // A negative width or subItem leaves that flag off, so the control's default is used; the result
  // is the new column's index, or -1.
  column.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
  column.fmt = format;
  column.cx = width;
  column.pszText = const_cast<LPSTR>(heading);
  column.iSubItem = subItem;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  return nullptr;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  // -1 when no item is at point; flags is optional.
  int item = static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  if (flags) *flags = info.flags;
  return item;
}

// ---- Views --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CCtrlView, CView)

BEGIN_MESSAGE_MAP(CCtrlView, CView)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CCtrlView::PreCreateWindow(CREATESTRUCTA& cs) {
  // The view's window is the common control itself: its class comes from m_strClass and
  // m_dwDefaultStyle is added to whatever style was asked for.
  cs.lpszClass = m_strClass;
  cs.style |= static_cast<LONG>(m_dwDefaultStyle);
  return CView::PreCreateWindow(cs);
}

IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)

CTreeCtrl& CTreeView::GetTreeCtrl() const {
  // The wrapper is pointed at the view's own window on each call, so tree messages go straight to
  // the view.
  m_tree.m_hWnd = m_hWnd;
  return m_tree;
}

IMPLEMENT_DYNCREATE(CListView, CCtrlView)

CListCtrl& CListView::GetListCtrl() const {
  // As in GetTreeCtrl, the wrapper takes the view's handle each call, so list messages reach the
  // view's own window.
  m_list.m_hWnd = m_hWnd;
  return m_list;
}
