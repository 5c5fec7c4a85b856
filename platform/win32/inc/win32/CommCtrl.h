// Common controls of our Win32 layer: list view, tree view, tab control, progress
// bar, tool tips and image lists.
//
// The classes exist from the start (InitCommonControls only records the call).
// Geometry is fixed so that hit tests are exact: list-view rows are 16 pixels
// under a 20-pixel header (no header with LVS_NOCOLUMNHEADER); tree-view rows are
// 16 pixels with an indent of 19 per level; tabs are 20 pixels high and 8 pixels
// per character plus 12 wide; text is 8 pixels per character (win32/WinGdi.h).
//
// Notifications reach the control's parent as WM_NOTIFY with an NMHDR whose
// hwndFrom is the control and idFrom its identifier; they are sent for the
// changes the user makes and, as on the platform, for item changes made by
// messages (LVN_ITEMCHANGED, TVN_SELCHANGED, LVN_DELETEITEM, TVN_DELETEITEM ...).
#pragma once

#include "win32/WinUser.h"

// --- Initialisation -----------------------------------------------------------

struct INITCOMMONCONTROLSEX {
  // Set to sizeof(INITCOMMONCONTROLSEX) before the call; InitCommonControlsEx refuses any other
  // value and returns FALSE.
  DWORD dwSize;
  // A bitwise OR of the ICC_ flags below. The classes exist from the start whatever is asked for,
  // so the flags change nothing.
  DWORD dwICC;
};
typedef INITCOMMONCONTROLSEX* LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
// The union of the eight low flags: 0x01 | 0x02 | ... | 0x80 gives 0xFF.
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_STANDARD_CLASSES 0x00004000

void InitCommonControls();
// FALSE for a null pointer or a wrong dwSize.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// --- Class names ---------------------------------------------------------------

#define WC_BUTTONA "Button"
#define WC_STATICA "Static"
#define WC_EDITA "Edit"
#define WC_LISTBOXA "ListBox"
#define WC_COMBOBOXA "ComboBox"
#define WC_LISTVIEWA "SysListView32"
#define WC_TREEVIEWA "SysTreeView32"
#define WC_TABCONTROLA "SysTabControl32"
#define PROGRESS_CLASSA "msctls_progress32"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define WC_LISTVIEW WC_LISTVIEWA
#define WC_TREEVIEW WC_TREEVIEWA
#define WC_TABCONTROL WC_TABCONTROLA
#define PROGRESS_CLASS PROGRESS_CLASSA
#define TOOLTIPS_CLASS TOOLTIPS_CLASSA

// --- Shared notification codes -----------------------------------------------------

#define NM_FIRST (0U - 0U)
// Notification codes are unsigned and count down from NM_FIRST, which is 0, so they wrap to the
// top of the range. For example, NM_CLICK is 0U - 2, which is 0xFFFFFFFE. Compare them against
// NMHDR::code as UINT, not as a signed int.
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

// Each control's notification block is 100 or more codes below zero, so the blocks do not overlap.
// LVN_ITEMCHANGED is 0U - 101 (0xFFFFFF9B), TVN codes start at 0U - 400, TTN codes at 0U - 520 and
// TCN codes at 0U - 550.
#define LVN_FIRST (0U - 100U)
#define TVN_FIRST (0U - 400U)
#define TTN_FIRST (0U - 520U)
#define TCN_FIRST (0U - 550U)

// Messages shared by several control classes are numbered from 0x2000. PBM_SETBKCOLOR below is
// defined as CCM_SETBKCOLOR, which is 0x2001.
#define CCM_FIRST 0x2000
#define CCM_SETBKCOLOR (CCM_FIRST + 1)

// Both values have the high byte set. A colour made from red, green and blue bytes uses only the
// low 24 bits, so it can never equal either of them.
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

// The state image index goes in bits 12 to 15, which is LVIS_STATEIMAGEMASK (0xF000). So only
// indexes 0 to 15 fit; index 2 gives 0x2000.
#define INDEXTOSTATEIMAGEMASK(i) ((UINT)(i) << 12)
// The overlay index goes in bits 8 to 11 (LVIS_OVERLAYMASK, 0x0F00). Index 3 gives 0x0300.
#define INDEXTOOVERLAYMASK(i) ((UINT)(i) << 8)
// A pointer value of -1, not text. When pszText holds it, the control asks the parent for the text
// with a GETDISPINFO notification. Compare the pointer itself; never read through it.
#define LPSTR_TEXTCALLBACKA ((LPSTR)(LONG_PTR)-1)
// Image index -1 means the image is asked for through GETDISPINFO. I_IMAGENONE (-2) means the item
// shows no image.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
// Placed in TVITEMA::cChildren, it means the parent is asked whether the item has children.
#define I_CHILDRENCALLBACK (-1)

// --- Image lists ---------------------------------------------------------------------

#define ILC_MASK 0x00000001
// The colour depths are plain numbers rather than single bits: 0x18 is 24 and 0x20 is 32. Because
// each depth is a multiple of 4, none of them touches ILC_MASK in bit 0.
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

// ILD_ flags form the style argument of ImageList_Draw. ILD_NORMAL is 0, so it can only be tested
// as the absence of other bits.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_FOCUS 0x00000002
// The BLEND names are aliases that share a bit with FOCUS and SELECTED. A drawing routine cannot
// tell the two names apart.
#define ILD_BLEND25 ILD_FOCUS
#define ILD_SELECTED 0x00000004
#define ILD_BLEND50 ILD_SELECTED
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020

// An image list of images cx x cy; images are kept as pixels with a transparency
// mask (ILC_MASK). Initial and grow only reserve room: the list always grows.
// Null for a size below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Ends the image list and its handle. A list view created with LVS_SHAREIMAGELISTS leaves this
// call to its owner.
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the bitmap cut into images of the list's width (a bitmap narrower than one
// image adds nothing); white pixels of the optional monochrome mask are
// transparent. Returns the index of the first image added, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, pixels of colour mask being transparent; as on the platform,
// those pixels of the bitmap are turned black.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image index with the icon (scaled to the list's size), or appends it
// when index is -1. Returns the image's index, or -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
// Index -1 makes ImageList_ReplaceIcon append, so this returns the new image's index, or -1 on
// failure.
#define ImageList_AddIcon(list, icon) ImageList_ReplaceIcon(list, -1, icon)
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
// Removes image index, or all with -1.
BOOL ImageList_Remove(HIMAGELIST list, int index);
// Index -1 makes ImageList_Remove empty the list.
#define ImageList_RemoveAll(list) ImageList_Remove(list, -1)
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Draws the image; transparent pixels are left alone with ILD_TRANSPARENT or when
// the background colour is CLR_NONE, else filled with the background colour.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// A new icon with the image's pixels and mask; the caller destroys it.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
// Loads a bitmap resource and adds it with mask as the transparent colour.
HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                COLORREF mask, UINT type, UINT flags);

// --- List view -----------------------------------------------------------------------

#define LVS_ICON 0x0000
// The view is a two-bit number, not a set of flags. LVS_ICON is 0, so test (style & LVS_TYPEMASK)
// == LVS_REPORT rather than style & LVS_REPORT.
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_SORTASCENDING 0x0010
#define LVS_SORTDESCENDING 0x0020
#define LVS_SHAREIMAGELISTS 0x0040
#define LVS_NOLABELWRAP 0x0080
#define LVS_AUTOARRANGE 0x0100
#define LVS_EDITLABELS 0x0200
#define LVS_OWNERDATA 0x1000
#define LVS_NOSCROLL 0x2000
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Extended styles live apart from the window style. They are read and set with
// LVM_GET/SETEXTENDEDLISTVIEWSTYLE, so they may reuse bit values of the LVS_ styles.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_SUBITEMIMAGES 0x00000002
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_TRACKSELECT 0x00000008
#define LVS_EX_HEADERDRAGDROP 0x00000010
#define LVS_EX_FULLROWSELECT 0x00000020
#define LVS_EX_ONECLICKACTIVATE 0x00000040
#define LVS_EX_TWOCLICKACTIVATE 0x00000080
#define LVS_EX_INFOTIP 0x00000400
#define LVS_EX_LABELTIP 0x00004000
#define LVS_EX_DOUBLEBUFFER 0x00010000

// These select which image list LVM_SET/GETIMAGELIST works on.
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2

// Only the LVITEMA members named in mask are read or filled. LVIF_DI_SETITEM, returned in a
// GETDISPINFO reply, asks the control to keep the value it was given.
#define LVIF_TEXT 0x00000001
#define LVIF_IMAGE 0x00000002
#define LVIF_PARAM 0x00000004
#define LVIF_STATE 0x00000008
#define LVIF_INDENT 0x00000010
#define LVIF_GROUPID 0x00000100
#define LVIF_COLUMNS 0x00000200
#define LVIF_NORECOMPUTE 0x00000800
#define LVIF_DI_SETITEM 0x00001000

// state holds these bits, and stateMask says which of them a get or set touches. Bits outside
// stateMask are left as they are.
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_CUT 0x0004
#define LVIS_DROPHILITED 0x0008
#define LVIS_GLOW 0x0010
#define LVIS_ACTIVATING 0x0020
#define LVIS_OVERLAYMASK 0x0F00
#define LVIS_STATEIMAGEMASK 0xF000

// Flags for LVM_GETNEXTITEM. LVNI_ALL is 0; with LVNI_SELECTED only selected items are returned.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVNI_CUT 0x0004
#define LVNI_DROPHILITED 0x0008
#define LVNI_ABOVE 0x0100
#define LVNI_BELOW 0x0200
#define LVNI_TOLEFT 0x0400
#define LVNI_TORIGHT 0x0800

// The part of the item that LVM_GETITEMRECT measures, passed in the rect's left member on the
// platform.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3

// LVHT_ONITEM is the OR of the icon, label and state-icon bits, so test (flags & LVHT_ONITEM) != 0
// to ask whether any of them was hit.
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

// The LVCOLUMNA members to read or fill, in the same way as LVIF_ for items.
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCF_IMAGE 0x0010
#define LVCF_ORDER 0x0020

// Justification is a two-bit value under LVCFMT_JUSTIFYMASK, and LVCFMT_LEFT is 0.
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVCFMT_JUSTIFYMASK 0x0003
#define LVCFMT_IMAGE 0x0800
#define LVCFMT_BITMAP_ON_RIGHT 0x1000
#define LVCFMT_COL_HAS_IMAGES 0x8000

// Passed as the width argument of LVM_SETCOLUMNWIDTH. -1 fits the widest item text; -2 also fits
// the header text.
#define LVSCW_AUTOSIZE (-1)
#define LVSCW_AUTOSIZE_USEHEADER (-2)

// LVFI_PARTIAL matches item text that begins with psz. LVFI_WRAP carries on from the top after the
// last item.
#define LVFI_PARAM 0x0001
#define LVFI_STRING 0x0002
#define LVFI_PARTIAL 0x0008
#define LVFI_WRAP 0x0020
#define LVFI_NEARESTXY 0x0040

// List-view messages are LVM_FIRST plus a small offset. The unsuffixed names below are the A
// messages, since only ANSI forms are declared.
#define LVM_FIRST 0x1000
#define LVM_GETBKCOLOR (LVM_FIRST + 0)
#define LVM_SETBKCOLOR (LVM_FIRST + 1)
#define LVM_GETIMAGELIST (LVM_FIRST + 2)
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETCALLBACKMASK (LVM_FIRST + 10)
#define LVM_SETCALLBACKMASK (LVM_FIRST + 11)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_FINDITEMA (LVM_FIRST + 13)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_SETITEMPOSITION (LVM_FIRST + 15)
#define LVM_GETITEMPOSITION (LVM_FIRST + 16)
#define LVM_GETSTRINGWIDTHA (LVM_FIRST + 17)
// In report view, with the first row at the top, a point at y 52 lies in row (52 - 20) / 16 = 2.
// With LVS_NOCOLUMNHEADER, y 52 gives 52 / 16 = 3.
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_REDRAWITEMS (LVM_FIRST + 21)
#define LVM_ARRANGE (LVM_FIRST + 22)
#define LVM_EDITLABELA (LVM_FIRST + 23)
#define LVM_GETEDITCONTROL (LVM_FIRST + 24)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_DELETECOLUMN (LVM_FIRST + 28)
#define LVM_GETCOLUMNWIDTH (LVM_FIRST + 29)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETHEADER (LVM_FIRST + 31)
#define LVM_GETVIEWRECT (LVM_FIRST + 34)
#define LVM_GETTEXTCOLOR (LVM_FIRST + 35)
#define LVM_SETTEXTCOLOR (LVM_FIRST + 36)
#define LVM_GETTEXTBKCOLOR (LVM_FIRST + 37)
#define LVM_SETTEXTBKCOLOR (LVM_FIRST + 38)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
#define LVM_GETORIGIN (LVM_FIRST + 41)
#define LVM_UPDATE (LVM_FIRST + 42)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SETITEMCOUNT (LVM_FIRST + 47)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)
#define LVM_GETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 55)
#define LVM_GETSUBITEMRECT (LVM_FIRST + 56)
#define LVM_SUBITEMHITTEST (LVM_FIRST + 57)
#define LVM_SORTITEMSEX (LVM_FIRST + 81)
#define LVM_GETITEM LVM_GETITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_GETCOLUMN LVM_GETCOLUMNA
#define LVM_SETCOLUMN LVM_SETCOLUMNA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
#define LVM_FINDITEM LVM_FINDITEMA

// Sent to the parent as WM_NOTIFY. LVN_ITEMCHANGING comes before the change and LVN_ITEMCHANGED
// after it; both carry an NMLISTVIEW.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_BEGINLABELEDITA (LVN_FIRST - 5)
#define LVN_ENDLABELEDITA (LVN_FIRST - 6)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_BEGINDRAG (LVN_FIRST - 9)
#define LVN_BEGINRDRAG (LVN_FIRST - 11)
#define LVN_ITEMACTIVATE (LVN_FIRST - 14)
// The parent's answer for items whose text is LPSTR_TEXTCALLBACKA or whose image is
// I_IMAGECALLBACK. The item member of NMLVDISPINFOA names the fields wanted in its mask.
#define LVN_GETDISPINFOA (LVN_FIRST - 50)
#define LVN_SETDISPINFOA (LVN_FIRST - 51)
#define LVN_KEYDOWN (LVN_FIRST - 55)

// The mask takes LVCF_ bits. With LVCF_TEXT, a get copies into pszText at most cchTextMax chars,
// counting the ending NUL.
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  // The display position of the column, which can differ from its index in the column list.
  int iOrder;
};
typedef LVCOLUMNA* LPLVCOLUMNA;

struct LVITEMA {
  UINT mask;
  int iItem;
  // 0 is the item itself; 1 and up are the other columns of the same row in report view.
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  // Size of the pszText buffer in chars when reading, including room for the NUL. It is not read
  // when setting text.
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  UINT* puColumns;
};
typedef LVITEMA* LPLVITEMA;

// pt is in the list view's client coordinates. On return, iItem is the hit row, or -1, and flags
// holds the LVHT_ bits that say which part was hit.
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;

struct LVFINDINFOA {
  UINT flags;
  LPCSTR psz;
  LPARAM lParam;
  POINT pt;
  UINT vkDirection;
};

// For item changes, uChanged holds LVIF_ bits, and uOldState and uNewState hold the LVIS_ bits
// before and after the change.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;  // client coordinates of the list view
  LPARAM lParam;
  UINT uKeyFlags;
};
typedef NMITEMACTIVATE* LPNMITEMACTIVATE;

// The item member carries the iItem, iSubItem and lParam of the item being asked about.
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// Returns a value below 0, 0 or above 0 for "less", "equal" and "greater". The third argument is
// the value passed with the sort message.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);

// --- Tree view ---------------------------------------------------------------------

#define TVS_HASBUTTONS 0x0001
// Window style bits of the tree view. Geometry does not depend on them: rows stay 16 pixels high.
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_NOTOOLTIPS 0x0080
#define TVS_CHECKBOXES 0x0100
#define TVS_TRACKSELECT 0x0200
#define TVS_SINGLEEXPAND 0x0400
#define TVS_INFOTIP 0x0800
#define TVS_FULLROWSELECT 0x1000
#define TVS_NOSCROLL 0x2000
#define TVS_NONEVENHEIGHT 0x4000
#define TVS_NOHSCROLL 0x8000

// Only the TVITEMA members named in mask are read or filled. TVIF_HANDLE says hItem names the
// item.
#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020
#define TVIF_CHILDREN 0x0040
#define TVIF_INTEGRAL 0x0080

#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
// Set while the item's children are shown. TVIS_EXPANDEDONCE stays set after the first expansion.
#define TVIS_EXPANDED 0x0020
#define TVIS_EXPANDEDONCE 0x0040
#define TVIS_EXPANDPARTIAL 0x0080
#define TVIS_OVERLAYMASK 0x0F00
#define TVIS_STATEIMAGEMASK 0xF000
// The same bits as TVIS_STATEIMAGEMASK, so an application's own state shares the state image
// index.
#define TVIS_USERMASK 0xF000

// These handle values are markers, not items. TVI_ROOT goes in hParent; TVI_FIRST, TVI_LAST and
// TVI_SORT go in hInsertAfter of TVINSERTSTRUCTA.
#define TVI_ROOT ((HTREEITEM)(ULONG_PTR)-0x10000)
#define TVI_FIRST ((HTREEITEM)(ULONG_PTR)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(ULONG_PTR)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(ULONG_PTR)-0x0FFFD)

#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
// TVE_TOGGLE is the OR of the other two: 1 | 2 gives 3.
#define TVE_TOGGLE 0x0003
#define TVE_EXPANDPARTIAL 0x4000
#define TVE_COLLAPSERESET 0x8000

// How the selection changed, reported in NMTREEVIEWA::action with the selection notifications.
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// The relation asked for by TVM_GETNEXTITEM. TVGN_CARET gives the selected item and TVGN_ROOT
// gives the first top-level item.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009
#define TVGN_LASTVISIBLE 0x000A

#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
// TVHT_ONITEMSTATEICON is defined further down. This is allowed because a macro is expanded only
// where it is used.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200
#define TVHT_TORIGHT 0x0400
#define TVHT_TOLEFT 0x0800

// Tree-view messages are TV_FIRST plus an offset.
#define TV_FIRST 0x1100
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
// With the fixed geometry the indent per level is 19 pixels, so a level-2 item starts 38 pixels to
// the right of a top-level item.
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETITEMA (TV_FIRST + 12)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_EDITLABELA (TV_FIRST + 14)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
// With rows 16 pixels high and the first visible item at the top, a point at y 40 hits visible row
// 40 / 16 = 2, which is the third one.
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
// Gives the fixed row height of 16 pixels unless TVM_SETITEMHEIGHT changed it.
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_GETITEM TVM_GETITEMA
#define TVM_SETITEM TVM_SETITEMA

// Each code has an A name and an unsuffixed alias for the same value. Handlers may use either
// name.
#define TVN_SELCHANGINGA (TVN_FIRST - 1)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)
#define TVN_GETDISPINFOA (TVN_FIRST - 3)
#define TVN_SETDISPINFOA (TVN_FIRST - 4)
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5)
#define TVN_ITEMEXPANDEDA (TVN_FIRST - 6)
#define TVN_BEGINDRAGA (TVN_FIRST - 7)
#define TVN_BEGINRDRAGA (TVN_FIRST - 8)
#define TVN_DELETEITEMA (TVN_FIRST - 9)
#define TVN_BEGINLABELEDITA (TVN_FIRST - 10)
#define TVN_ENDLABELEDITA (TVN_FIRST - 11)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_SELCHANGING TVN_SELCHANGINGA
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDA
#define TVN_DELETEITEM TVN_DELETEITEMA

struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMA* LPTVITEMA;

// The same members as TVITEMA in the same order, plus iIntegral. Code that fills item in the union
// below therefore fills a prefix of itemex.
struct TVITEMEXA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
  int iIntegral;
};

// hParent is an item or TVI_ROOT; hInsertAfter is a sibling or one of the TVI_ markers.
struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  // Fill item, or fill itemex when iIntegral is wanted with TVIF_INTEGRAL. Both views share the
  // same storage.
  union {
    TVITEMEXA itemex;
    TVITEMA item;
  };
};
typedef TVINSERTSTRUCTA* LPTVINSERTSTRUCTA;

// itemOld and itemNew are the item before and after the change. For a selection change they are
// the old and the new selection.
struct NMTREEVIEWA {
  NMHDR hdr;
  // For selection notifications this holds a TVC_ value; for expansion notifications a TVE_ value.
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWA* LPNMTREEVIEWA;

// pt is in the tree view's client coordinates. On return, flags holds the TVHT_ bits and hItem the
// hit item, or null.
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};
typedef TVHITTESTINFO* LPTVHITTESTINFO;

struct NMTVDISPINFOA {
  NMHDR hdr;
  TVITEMA item;
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

// Used by TVM_SORTCHILDRENCB through TVSORTCB. The callback gets the two items' lParam values and
// the lParam of TVSORTCB.
typedef int(CALLBACK* PFNTVCOMPARE)(LPARAM, LPARAM, LPARAM);
struct TVSORTCB {
  HTREEITEM hParent;
  PFNTVCOMPARE lpfnCompare;
  LPARAM lParam;
};
typedef TVSORTCB* LPTVSORTCB;

// --- Tab control ---------------------------------------------------------------------

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// TCS_BOTTOM and TCS_RIGHT are the same bit. Which one it means depends on whether TCS_VERTICAL is
// also set.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// TCS_TABS, TCS_SINGLELINE and TCS_RIGHTJUSTIFY are 0: they are the defaults and can only be
// tested as the absence of their counterpart bit.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

// Only the TCITEMA members named in mask are read or filled.
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// Tab-control messages are TCM_FIRST plus an offset.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
// Tabs are 20 pixels high and 8 per character plus 12 wide, so a tab labelled "Files" (5
// characters) is 5 * 8 + 12 = 52 pixels wide.
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA

#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)

// With TCIF_STATE, dwStateMask picks which bits of dwState are read or written.
struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
typedef TCITEMA* LPTCITEMA;

struct TCHITTESTINFO {
  POINT pt;
  UINT flags;
};

// --- Progress bar --------------------------------------------------------------------

#define PBS_SMOOTH 0x01
// Without PBS_VERTICAL the bar fills from left to right.
#define PBS_VERTICAL 0x04

// The WM_USER numbers are private to each class. PBM_SETRANGE and TTM_ACTIVATE are both WM_USER +
// 1, and only the class of the receiving window tells them apart. PBM_SETRANGE packs low and high
// into the two 16-bit halves of lParam.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
// Takes the low bound in wParam and the high bound in lParam as whole ints, so ranges beyond 16
// bits fit.
#define PBM_SETRANGE32 (WM_USER + 6)
// Fills a PBRANGE passed in lParam, when one is given.
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_GETSTEP (WM_USER + 13)
#define PBM_GETBKCOLOR (WM_USER + 14)
#define PBM_GETBARCOLOR (WM_USER + 15)
// The shared common-control message 0x2001, not a WM_USER offset.
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

struct PBRANGE {
  int iLow;
  int iHigh;
};

// --- Tool tips -------------------------------------------------------------------------

#define TTS_ALWAYSTIP 0x01
// TTS_NOPREFIX keeps '&' in tip text as shown instead of treating it as an accelerator prefix.
#define TTS_NOPREFIX 0x02
#define TTS_NOANIMATE 0x10
#define TTS_NOFADE 0x20
#define TTS_BALLOON 0x40
#define TTS_CLOSE 0x80

// With TTF_IDISHWND, uId is the tool's window and rect is ignored; without it, rect in hwnd's
// client area marks the tool.
#define TTF_IDISHWND 0x0001
#define TTF_CENTERTIP 0x0002
#define TTF_RTLREADING 0x0004
// The tool tip watches the tool window's mouse messages itself. Without this flag they must be
// passed on with TTM_RELAYEVENT.
#define TTF_SUBCLASS 0x0010
#define TTF_TRACK 0x0020
#define TTF_ABSOLUTE 0x0080
#define TTF_TRANSPARENT 0x0100
#define TTF_DI_SETITEM 0x8000

// Which delay TTM_SETDELAYTIME sets, passed in wParam. TTDT_AUTOMATIC sets all of them from a
// single value.
#define TTDT_AUTOMATIC 0
#define TTDT_RESHOW 1
#define TTDT_AUTOPOP 2
#define TTDT_INITIAL 3

// TTM_ messages are WM_USER offsets of the tool-tip class, so the same numbers mean other things
// to a progress bar.
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_SETDELAYTIME (WM_USER + 3)
#define TTM_ADDTOOLA (WM_USER + 4)
#define TTM_DELTOOLA (WM_USER + 5)
#define TTM_NEWTOOLRECTA (WM_USER + 6)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_GETTOOLINFOA (WM_USER + 8)
#define TTM_SETTOOLINFOA (WM_USER + 9)
#define TTM_HITTESTA (WM_USER + 10)
#define TTM_GETTEXTA (WM_USER + 11)
#define TTM_UPDATETIPTEXTA (WM_USER + 12)
#define TTM_GETTOOLCOUNT (WM_USER + 13)
#define TTM_ENUMTOOLSA (WM_USER + 14)
#define TTM_GETCURRENTTOOLA (WM_USER + 15)
#define TTM_WINDOWFROMPOINT (WM_USER + 16)
#define TTM_SETTIPBKCOLOR (WM_USER + 19)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#define TTM_GETDELAYTIME (WM_USER + 21)
#define TTM_GETTIPBKCOLOR (WM_USER + 22)
#define TTM_GETTIPTEXTCOLOR (WM_USER + 23)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#define TTM_GETMAXTIPWIDTH (WM_USER + 25)
#define TTM_POP (WM_USER + 28)
#define TTM_UPDATE (WM_USER + 29)
#define TTM_ADDTOOL TTM_ADDTOOLA
#define TTM_DELTOOL TTM_DELTOOLA
#define TTM_GETTEXT TTM_GETTEXTA
#define TTM_UPDATETIPTEXT TTM_UPDATETIPTEXTA

// Like the other blocks, these count down from TTN_FIRST, which is 0U - 520.
#define TTN_GETDISPINFOA (TTN_FIRST - 0)
#define TTN_NEEDTEXTA TTN_GETDISPINFOA
#define TTN_SHOW (TTN_FIRST - 1)
#define TTN_POP (TTN_FIRST - 2)
#define TTN_NEEDTEXT TTN_NEEDTEXTA
#define TTN_GETDISPINFO TTN_GETDISPINFOA

// cbSize tells how much of the structure the caller provides: sizeof(TOOLINFOA), or
// TTTOOLINFOA_V1_SIZE for one that ends before lParam.
struct TOOLINFOA {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;       // window that receives the tool's notifications
  UINT_PTR uId;    // with TTF_IDISHWND the tool's window
  RECT rect;       // the tool's area in hwnd's client area, without TTF_IDISHWND
  HINSTANCE hinst;
  LPSTR lpszText;  // LPSTR_TEXTCALLBACKA: asked for with TTN_GETDISPINFOA
  LPARAM lParam;
  void* lpReserved;
};
typedef TOOLINFOA* LPTOOLINFOA;
typedef TOOLINFOA TTTOOLINFOA;
// The byte offset of lParam, which is the size of the members from cbSize through lpszText.
#define TTTOOLINFOA_V1_SIZE ((UINT)offsetof(TOOLINFOA, lParam))

// hwnd and pt, in hwnd's client coordinates, say where to look. ti receives the tool found.
struct TTHITTESTINFOA {
  HWND hwnd;
  POINT pt;
  TOOLINFOA ti;
};

// The handler answers either by pointing lpszText at text or by copying into szText. With
// LPSTR_TEXTCALLBACKA tools, this is how the tip gets its text.
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText;
  // Holds at most 79 characters plus the ending NUL; longer text must be given through lpszText.
  char szText[80];
  HINSTANCE hinst;
  int uFlags;
  LPARAM lParam;
};
typedef NMTTDISPINFOA* LPNMTTDISPINFOA;
typedef NMTTDISPINFOA TOOLTIPTEXTA;
typedef NMTTDISPINFOA* LPTOOLTIPTEXTA;
