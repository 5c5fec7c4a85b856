// Tree views: notifications reach the view first, the frame gets the rest; a drag
// begins past the drag distance; list views and dialogs with data exchange.
#include "TestApp.h"
#include "win32/Resources.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Shared log of handler calls from the tree view and its frame. MakeTree clears it, and each test
// compares it with the expected order of records.
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}

// Logs reflected selection and drag notifications, then carries a drag out itself. It captures the
// mouse on begin, lets the selection follow the item under the mouse, and reports the drop on
// button release.
class CTestTreeView : public CTreeView {
  DECLARE_DYNCREATE(CTestTreeView)
 public:
  // The item being dragged; null when no drag is in progress, and then mouse messages get default
  // handling.
  HTREEITEM dragged = nullptr;
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override {
    // Adds the button and line styles to whatever style was asked for, then lets CTreeView finish.
    cs.style |= TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    return CTreeView::PreCreateWindow(cs);
  }
  // Reached through ON_NOTIFY_REFLECT, so the frame's handler for the same code is not called, and
  // the tests expect no "frame selchanged".
  void OnSelChanged(NMHDR* header, LRESULT* result) {
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(header);
    Seen().push_back("view selchanged " + std::string(GetTreeCtrl().GetItemText(tv->itemNew.hItem)));
    *result = 0;
  }
  // Captures the mouse so moves and the button release reach this view even outside the tree.
  void OnBeginDrag(NMHDR* header, LRESULT*) {
    dragged = reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem;
    Seen().push_back("view begindrag " + std::string(GetTreeCtrl().GetItemText(dragged)));
    SetCapture();
  }
  void OnMouseMove(UINT flags, CPoint point) {
    // Outside a drag, Default passes the message on, so the tree control's own mouse handling
    // still works, including detecting a drag.
    if (!dragged) {
      Default();
      return;
    }
    UINT where = 0;
    HTREEITEM over = GetTreeCtrl().HitTest(point, &where);
    // Moving over an item selects it, which raises a selection change that OnSelChanged logs, such
    // as "view selchanged B" before the drop.
    if (over) GetTreeCtrl().SelectItem(over);
  }
  void OnLButtonUp(UINT flags, CPoint point) {
    if (!dragged) {
      Default();
      return;
    }
    // Capture is released here; the drag test checks that nothing holds capture after the drop.
    ReleaseCapture();
    Seen().push_back("drop " + std::string(GetTreeCtrl().GetItemText(dragged)) + " on " +
                     std::string(GetTreeCtrl().GetItemText(GetTreeCtrl().GetSelectedItem())));
    // Cleared so later mouse messages go back to Default.
    dragged = nullptr;
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestTreeView, CTreeView)

BEGIN_MESSAGE_MAP(CTestTreeView, CTreeView)
  ON_NOTIFY_REFLECT(TVN_SELCHANGEDA, OnSelChanged)
  ON_NOTIFY_REFLECT(TVN_BEGINDRAGA, OnBeginDrag)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CTreeFrame : public CFrameWnd {
 public:
  // Gets NM_DBLCLK by the pane's id, because the view has no handler for it.
  void OnTreeDoubleClick(NMHDR*, LRESULT* result) {
    Seen().push_back("frame dblclk");
    *result = 0;
  }
  // The view's reflected handler takes selection changes, so in these tests this handler logs
  // nothing.
  void OnTreeSelChanged(NMHDR*, LRESULT*) { Seen().push_back("frame selchanged"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTreeFrame, CFrameWnd)
  ON_NOTIFY(NM_DBLCLK, AFX_IDW_PANE_FIRST, OnTreeDoubleClick)
  ON_NOTIFY(TVN_SELCHANGEDA, AFX_IDW_PANE_FIRST, OnTreeSelChanged)
END_MESSAGE_MAP()

class ControlViewTest : public AppTest {
 protected:
  // A frame of its own holding a tree view with A (A1, A2) and B.
  CTestTreeView* MakeTree() {
    // Each tree starts with an empty log.
    Seen().clear();
    CCreateContext context;
    // The create context names the view class, so Create makes a CTestTreeView as the pane with id
    // AFX_IDW_PANE_FIRST.
    context.m_pNewViewClass = RUNTIME_CLASS(CTestTreeView);
    frame = new CTreeFrame;
    if (!frame->Create(nullptr, "Tree", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, nullptr, 0,
                       &context))
      return nullptr;
    // Finds the view by that pane id among permanent objects; the cast holds because the context
    // named CTestTreeView.
    auto* view = static_cast<CTestTreeView*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, AFX_IDW_PANE_FIRST)));
    CTreeCtrl& tree = view->GetTreeCtrl();
    HTREEITEM a = tree.InsertItem("A");
    tree.InsertItem("A1", a);
    tree.InsertItem("A2", a);
    tree.InsertItem("B");
    // Expanding A makes A1 and A2 visible for the scripted select and drag steps.
    tree.Expand(a, TVE_EXPAND);
    frame->SetActiveView(view);
    return view;
  }
  // Set by MakeTree; each test closes it with DestroyWindow.
  CTreeFrame* frame = nullptr;
};

TEST_F(ControlViewTest, TreeNotificationsReachTheViewThenTheFrame) {
  ASSERT_TRUE(Start());
  CTestTreeView* view = MakeTree();
  ASSERT_NE(view, nullptr);
  // The tree control is the view's own window, not a child of it.
  EXPECT_EQ(view->GetTreeCtrl().m_hWnd, view->m_hWnd);
  ScriptedUser::Perform(frame->m_hWnd, user::SelectTree(AFX_IDW_PANE_FIRST, "A/A2"));
  ScriptedUser::Perform(frame->m_hWnd, user::DoubleClickTree(AFX_IDW_PANE_FIRST, "B"));
  // The view took selection changes (so the frame's handler never ran); nobody in
  // the view handles double clicks, so the frame did.
  EXPECT_EQ(Seen(), (std::vector<std::string>{"view selchanged A2", "view selchanged B", "frame dblclk"}));
  frame->DestroyWindow();
}

// An item's state is asked for by item and mask: A, opened, is expanded and
// selected as the tree says; A's child and B, never opened, are not expanded.
TEST_F(ControlViewTest, AnItemsStateIsTheItemsOwn) {
  ASSERT_TRUE(Start());
  CTestTreeView* view = MakeTree();
  ASSERT_NE(view, nullptr);
  CTreeCtrl& tree = view->GetTreeCtrl();
  // A is the first root item, A1 its first child, and B the root after A.
  const HTREEITEM a = tree.GetRootItem(), a1 = tree.GetChildItem(a), b = tree.GetNextSiblingItem(a);
  ASSERT_TRUE(a && a1 && b);
  tree.SelectItem(a);
  const struct {
    const char* item;
    HTREEITEM handle;
    UINT mask, state;
  } cases[] = {
      {"A", a, TVIS_EXPANDED, TVIS_EXPANDED},
      {"A", a, TVIS_EXPANDED | TVIS_SELECTED, TVIS_EXPANDED | TVIS_SELECTED},
      {"A", a, TVIS_SELECTED, TVIS_SELECTED},
      {"A1", a1, TVIS_EXPANDED | TVIS_SELECTED, 0},
      {"B", b, TVIS_EXPANDED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Only the bits in the mask come back, so asking A for TVIS_EXPANDED alone gives TVIS_EXPANDED
    // even though A is also selected.
    EXPECT_EQ(tree.GetItemState(c.handle, c.mask), c.state);
  }
  frame->DestroyWindow();
}

TEST_F(ControlViewTest, DraggingPastTheDistanceBeginsADrag) {
  ASSERT_TRUE(Start());
  CTestTreeView* view = MakeTree();
  ASSERT_NE(view, nullptr);
  ScriptedUser::Perform(frame->m_hWnd, user::DragTree(AFX_IDW_PANE_FIRST, "A/A1", "B"));
  // The drag begins, the selection changes as the move passes over B, then the drop lands on B, in
  // that order.
  EXPECT_EQ(Seen(), (std::vector<std::string>{"view begindrag A1", "view selchanged B", "drop A1 on B"}));
  EXPECT_EQ(GetCapture(), nullptr);
  // Walking the visible items, and scrolling one item at a time.
  CTreeCtrl& tree = view->GetTreeCtrl();
  HTREEITEM first = tree.GetFirstVisibleItem();
  EXPECT_EQ(tree.GetItemText(first), "A");
  HTREEITEM next = tree.GetNextVisibleItem(first);
  EXPECT_EQ(tree.GetItemText(next), "A1");
  EXPECT_EQ(tree.GetPrevVisibleItem(next), first);
  // Scrolls so A1 becomes the top visible item.
  tree.SelectSetFirstVisible(next);
  EXPECT_EQ(tree.GetFirstVisibleItem(), next);
  Seen().clear();
  // A drag that ends outside the tree, with the script's above-the-tree arguments, still begins;
  // only the first record is checked.
  ScriptedUser::Perform(frame->m_hWnd, user::DragTreeOutside(AFX_IDW_PANE_FIRST, "B", "above", 2));
  EXPECT_EQ(Seen().front(), "view begindrag B");
  frame->DestroyWindow();
}

// A dialog on template 300 that exchanges a combo box control, a string, an int and a UINT with
// its fields.
class CDemoDialog : public CDialog {
 public:
  CDemoDialog() : CDialog(300) {}
  CString m_name = "old";
  int m_count = 3;
  UINT m_size = 5;
  CComboBox m_kind;
  void DoDataExchange(CDataExchange* dx) override {
    // The order matters on OK. Reading stops at the first refused field, so the name is taken even
    // when the count is refused, and the size then keeps 5.
    DDX_Control(dx, 1049, m_kind);
    DDX_Text(dx, 1010, m_name);
    DDX_Text(dx, 1026, m_count);
    DDX_Text(dx, 1027, m_size);
  }
  BOOL OnInitDialog() override {
    // The base call runs the exchange that attaches m_kind, so AddString must come after it.
    CDialog::OnInitDialog();
    m_kind.AddString("Tobel");
    m_kind.AddString("Vessa");
    // The test checks that the dialog's midpoint is the screen's centre.
    CenterWindow();
    return TRUE;
  }
};

void RegisterDemoDialog() {
  win32::DialogTemplate d;
  d.caption = "Node Properties";
  d.cx = 200;
  d.cy = 100;
  // The control ids match those in DoDataExchange.
  d.items = {win32::dlg::EditText(1010, 5, 5, 100, 12), win32::dlg::EditText(1026, 5, 20, 40, 12),
             win32::dlg::EditText(1027, 50, 20, 40, 12),
             win32::dlg::ComboBox(1049, 5, 35, 100, 60, CBS_DROPDOWNLIST | CBS_SORT),
             win32::dlg::DefPushButton("OK", IDOK, 5, 80, 40, 14), win32::dlg::PushButton("Cancel", IDCANCEL, 50, 80, 40, 14)};
  // Registered under 300, the id CDemoDialog passes to CDialog.
  win32::RegisterDialogTemplate(nullptr, 300, d);
}

TEST_F(ControlViewTest, DialogDataExchangeAppliesOnOkOnly) {
  ASSERT_TRUE(Start());
  RegisterDemoDialog();
  struct Case {
    int button;
    const char* typed;
    INT_PTR result;
    const char* name;
    int count;
    // Defaults for cases that vary only the count: the size is typed as 7 and expected as 7.
    const char* typedSize = "7";
    UINT size = 7;
    const char* box = nullptr;  // the refusal's text
  } cases[] = {
      {IDOK, "12", IDOK, "new", 12},
      {IDCANCEL, "12", IDCANCEL, "old", 3, "7", 5},
      // Fields before the refused one are taken.
      {IDOK, "x", -2, "new", 3, "7", 5, "Please enter an integer."},
      {IDOK, "2147483647", IDOK, "new", 2147483647},
      {IDOK, "-2147483648", IDOK, "new", -2147483647 - 1},
      {IDOK, "2147483648", -2, "new", 3, "7", 5, "Please enter an integer from -2147483648 to 2147483647."},
      {IDOK, "4294967296", -2, "new", 3, "7", 5, "Please enter an integer from -2147483648 to 2147483647."},
      {IDOK, "-99999999999999999999", -2, "new", 3, "7", 5,
       "Please enter an integer from -2147483648 to 2147483647."},
      {IDOK, "1", IDOK, "new", 1, "4294967295", 4294967295u},
      {IDOK, "1", -2, "new", 1, "4294967296", 5, "Please enter an integer from 0 to 4294967295."},
      {IDOK, "1", -2, "new", 1, "-1", 5, "Please enter an integer from 0 to 4294967295."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + c.typedSize);
    CDemoDialog dialog;
    RECT where{};
    // History length before this case, so a refusal box shows up as a newer entry.
    const size_t shown = ScriptedUser::History().size();
    // Records the dialog's rectangle when it appears, fills the three fields, then presses the
    // case's button.
    ScriptedUser::Queue(user::Do([&](HWND h) { GetWindowRect(h, &where); }), user::Type(1010, "new"),
                        user::Type(1026, c.typed), user::Type(1027, c.typedSize), user::Click(c.button));
    // -2 marks a refused entry: the box is dismissed and Cancel closes the dialog. DoModal then
    // returns IDCANCEL, and the members keep only what was read before the refusal. For example,
    // with "x" the name becomes "new" while the count stays 3.
    if (c.result == -2) {
      // A number that does not read or that the member cannot hold: the box says so
      // and the dialog stays.
      ScriptedUser::Queue(user::Answer(IDOK), user::Click(IDCANCEL));
    }
    INT_PTR r = dialog.DoModal();
    EXPECT_EQ(r, c.result == -2 ? IDCANCEL : c.result);
    if (c.box) {
      ASSERT_GT(ScriptedUser::History().size(), shown);
      EXPECT_EQ(ScriptedUser::History().back().text, c.box);
    }
    EXPECT_EQ(dialog.m_name, c.name);
    EXPECT_EQ(dialog.m_count, c.count);
    EXPECT_EQ(dialog.m_size, c.size);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // m_kind either never got a window or its window was destroyed with the dialog.
    EXPECT_EQ(dialog.m_kind.m_hWnd == nullptr || !IsWindow(dialog.m_kind.m_hWnd), true);
    // Centred on the desktop.
    EXPECT_EQ((where.left + where.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2);
  }
}

// FindStringExact ignores case but needs the whole text, so a prefix or empty text gives CB_ERR.
// With CBS_SORT, Tobel is index 0 and Vessa is index 1.
TEST_F(ControlViewTest, ComboFindsWholeTextsWithoutCase) {
  ASSERT_TRUE(Start());
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT, CRect(0, 0, 100, 100), Main(), 77));
  combo.AddString("Tobel");
  combo.AddString("Vessa");
  struct Case {
    const char* text;
    int index;
  } cases[] = {{"tobel", 0}, {"TOBEL", 0}, {"Vess", CB_ERR}, {"vessa", 1}, {"", CB_ERR}};
  for (const Case& c : cases) EXPECT_EQ(combo.FindStringExact(-1, c.text), c.index) << c.text;
  CString text;
  combo.GetLBText(1, text);
  EXPECT_EQ(text, "Vessa");
  combo.DestroyWindow();
}

// Items carry data 100 to 102, and LVFI_PARAM matches on that data: 102 finds index 2, and 7 finds
// nothing (-1).
TEST_F(ControlViewTest, ListFindsItemsByTheirData) {
  ASSERT_TRUE(Start());
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, CRect(0, 0, 200, 100), Main(), 78));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  for (int i = 0; i < 3; ++i) {
    int at = list.InsertItem(i, ("SPEAKER_00" + std::to_string(i + 1)).c_str());
    list.SetItemData(at, static_cast<DWORD_PTR>(100 + i));
  }
  LVFINDINFOA find{};
  find.flags = LVFI_PARAM;
  find.lParam = 102;
  EXPECT_EQ(list.FindItem(&find), 2);
  find.lParam = 7;
  EXPECT_EQ(list.FindItem(&find), -1);
  EXPECT_EQ(list.GetItemText(1, 0), "SPEAKER_002");
  // Mask and state both name the two bits, so both are set. GetNextItem from -1 then searches from
  // the first item.
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  list.DestroyWindow();
}

}  // namespace
}  // namespace mfctest
