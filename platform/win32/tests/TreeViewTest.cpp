/*
 * Exercises the tree-view control: insertion and navigation, item data, deletion, expansion,
 * selection, mouse and key actions, sorting, and item rectangles. TreeViewTest puts a tree with
 * buttons and lines, ID 50, on a host and wraps the TVM messages in small helpers. Build makes the
 * same four-item tree each time and clears the notes it caused, so each test sees only its own
 * notifications. Only filters those notes by code. The later tests run tables of steps and check
 * the whole tree after each one.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class TreeViewTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    host = MakeHost();
    tree = MakeControl(host, WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES, 50, 0, 0, 300, 250);
  }
  // Returns the new item's handle, or null when the insert fails, as it does for an unknown
  // parent.
  HTREEITEM Add(HTREEITEM parent, const char* text, HTREEITEM after = TVI_LAST, LPARAM param = 0) {
    TVINSERTSTRUCTA ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(text);
    ins.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  HTREEITEM Next(UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // The buffer is always 64 bytes and size is only what the control is told it may use, so callers
  // can test truncation with a smaller size; size must not exceed 64. The zero-filled buffer reads
  // as an empty string if nothing is copied.
  std::string Text(HTREEITEM item, int size = 64) {
    char buffer[64] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = size;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return buffer;
  }
  // Walks the first child, then its siblings, collecting their texts in order.
  std::vector<std::string> Children(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM c = Next(TVGN_CHILD, parent); c; c = Next(TVGN_NEXT, c)) out.push_back(Text(c));
    return out;
  }
  HTREEITEM Caret() { return Next(TVGN_CARET, nullptr); }
  // A root with children a (which has a1) and b.
  void Build() {
    root = Add(TVI_ROOT, "Root");
    a = Add(root, "a");
    a1 = Add(a, "a1");
    b = Add(root, "b");
    // Drops the insert notifications, so each test sees only notes from its own steps.
    Notes().clear();
  }
  std::vector<Note> Only(UINT code) {
    std::vector<Note> out;
    for (const Note& n : Notes())
      if (n.code == code) out.push_back(n);
    return out;
  }
  HWND host = nullptr, tree = nullptr;
  HTREEITEM root = nullptr, a = nullptr, a1 = nullptr, b = nullptr;
};

TEST_F(TreeViewTest, InsertionPlacesAndNavigation) {
  HTREEITEM r = Add(TVI_ROOT, "R");
  HTREEITEM m = Add(r, "m");
  Add(r, "z");
  // The order grows from m, z to a, m, z; n then goes after m, and TVI_SORT puts p between n and
  // z.
  Add(r, "a", TVI_FIRST);
  Add(r, "n", m);
  Add(r, "p", TVI_SORT);
  EXPECT_THAT(Children(r), ElementsAre("a", "m", "n", "p", "z"));
  EXPECT_EQ(Next(TVGN_ROOT, nullptr), r);
  EXPECT_EQ(Next(TVGN_CHILD, TVI_ROOT), r);
  EXPECT_EQ(Next(TVGN_PARENT, m), r);
  EXPECT_EQ(Next(TVGN_PARENT, r), nullptr);
  EXPECT_EQ(Text(Next(TVGN_PREVIOUS, m)), "a");
  // A handle that names no item is refused, so the count stays 6: R plus its five children.
  EXPECT_EQ(Add(reinterpret_cast<HTREEITEM>(static_cast<uintptr_t>(0x123)), "orphan"), nullptr);
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 6);
  // Two characters hold "m" and its NUL.
  EXPECT_EQ(Text(m, 2), "m");
  EXPECT_EQ(Text(Next(TVGN_NEXT, m), 1), "");  // a buffer of one character holds only the NUL
}

TEST_F(TreeViewTest, ItemDataAndState) {
  Build();
  TVITEMA tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_STATE;
  tv.hItem = a;
  tv.iImage = 4;
  tv.iSelectedImage = 4;
  tv.lParam = 99;
  tv.state = TVIS_BOLD | INDEXTOSTATEIMAGEMASK(2);
  // stateMask decides which bits are set, and on reading which bits come back, so the comparison
  // below is exact.
  tv.stateMask = TVIS_BOLD | TVIS_STATEIMAGEMASK;
  ASSERT_TRUE(SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)));
  TVITEMA got{};
  got.mask = TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_CHILDREN;
  got.hItem = a;
  got.stateMask = TVIS_BOLD | TVIS_STATEIMAGEMASK;
  ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.iImage, 4);
  EXPECT_EQ(got.lParam, 99);
  EXPECT_EQ(got.state, static_cast<UINT>(TVIS_BOLD | INDEXTOSTATEIMAGEMASK(2)));
  // cChildren is 1 because a has the child a1.
  EXPECT_EQ(got.cChildren, 1);
}

TEST_F(TreeViewTest, DeletingTellsForEveryItemAndMovesTheSelection) {
  Build();
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1));
  Notes().clear();
  // Deleting a while its child a1 is selected moves the caret to b. a1 is reported before a, and
  // one TVN_SELCHANGEDA is sent.
  ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a)));
  // The selection moves to the next sibling first; then the subtree goes, children first.
  EXPECT_EQ(Caret(), b);
  auto deleted = Only(TVN_DELETEITEMA);
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[0].oldItem, a1);
  EXPECT_EQ(deleted[1].oldItem, a);
  EXPECT_EQ(Only(TVN_SELCHANGEDA).size(), 1u);
  EXPECT_THAT(Children(root), ElementsAre("b"));
  Notes().clear();
  // TVI_ROOT deletes every remaining item, here Root and b, giving two notes and no caret.
  ASSERT_TRUE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(Only(TVN_DELETEITEMA).size(), 2u);
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Caret(), nullptr);
  // b is already gone, so the delete fails.
  EXPECT_FALSE(SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(b)));
}

TEST_F(TreeViewTest, ExpansionByMessageIsAnnouncedTheFirstTimeOnly) {
  Build();
  struct Case {
    UINT code;
    HTREEITEM item;
    BOOL result;
    size_t expanding;
  } cases[] = {
      {TVE_EXPAND, root, TRUE, 1},
      {TVE_COLLAPSE, root, TRUE, 0},
      {TVE_TOGGLE, root, TRUE, 0},
      {TVE_EXPAND, b, FALSE, 0},  // no children
  };
  // Only the first expansion sends TVN_ITEMEXPANDING and TVN_ITEMEXPANDED; later collapse and
  // toggle succeed silently, the toggle leaving root open. b has no children, so expanding it
  // returns FALSE.
  for (const Case& c : cases) {
    Notes().clear();
    EXPECT_EQ(SendMessageA(tree, TVM_EXPAND, c.code, reinterpret_cast<LPARAM>(c.item)), c.result);
    EXPECT_EQ(Only(TVN_ITEMEXPANDINGA).size(), c.expanding);
    EXPECT_EQ(Only(TVN_ITEMEXPANDEDA).size(), c.expanding);
  }
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(root), TVIS_EXPANDED));
  // The user's clicks on the button are always announced, and may be refused.
  Notes().clear();
  // Root is open, so this click closes it and is announced. The second click is refused by the
  // TRUE answer, and root stays closed.
  ScriptedUser::Perform(host, user::ExpandTree(50, "Root"));
  EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(root), TVIS_EXPANDED));
  EXPECT_EQ(Only(TVN_ITEMEXPANDINGA).size(), 1u);
  NotifyAnswers().push_back({TVN_ITEMEXPANDINGA, TRUE});
  ScriptedUser::Perform(host, user::ExpandTree(50, "Root"));
  EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(root), TVIS_EXPANDED));
}

TEST_F(TreeViewTest, SelectionByMessage) {
  Build();
  // Selecting the hidden a1 opens its ancestors, and the change is reported as TVC_UNKNOWN from no
  // previous item.
  ASSERT_TRUE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a1)));
  EXPECT_EQ(Caret(), a1);
  // The hidden item's ancestors were expanded to show it.
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  auto changed = Only(TVN_SELCHANGEDA);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].action, static_cast<UINT>(TVC_UNKNOWN));
  EXPECT_EQ(changed[0].oldItem, nullptr);
  EXPECT_EQ(changed[0].newItem, a1);
  NotifyAnswers().push_back({TVN_SELCHANGINGA, TRUE});
  // Refusing TVN_SELCHANGINGA makes TVM_SELECTITEM fail and leaves a1 selected.
  EXPECT_FALSE(SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(b)));
  EXPECT_EQ(Caret(), a1);
}

TEST_F(TreeViewTest, TheUsersClickExpandsTheWayAndSelectsAfterNmClick) {
  Build();
  // Reaching a1 opens Root and a, two expansions, and NM_CLICK comes before the selection change,
  // which is marked TVC_BYMOUSE.
  ScriptedUser::Perform(host, user::SelectTree(50, "Root/a/a1"));
  EXPECT_EQ(Caret(), a1);
  auto codes = CodesOf(50);
  auto click = std::find(codes.begin(), codes.end(), static_cast<UINT>(NM_CLICK));
  auto selected = std::find(codes.begin(), codes.end(), static_cast<UINT>(TVN_SELCHANGEDA));
  ASSERT_NE(click, codes.end());
  EXPECT_LT(click, selected);
  EXPECT_EQ(Only(TVN_ITEMEXPANDINGA).size(), 2u);
  EXPECT_EQ(Only(TVN_SELCHANGEDA)[0].action, static_cast<UINT>(TVC_BYMOUSE));
  // A path naming no item makes the script throw.
  EXPECT_THROW(ScriptedUser::Perform(host, user::SelectTree(50, "Root/zz")), ScriptError);
}

TEST_F(TreeViewTest, RightClickLeavesTheSelectionAndTheCursorOnTheItem) {
  Build();
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(a));
  Notes().clear();
  ScriptedUser::Perform(host, user::RightClickTree(50, "Root/b"));
  EXPECT_EQ(Caret(), a);
  EXPECT_THAT(CodesOf(50), ::testing::Contains(NM_RCLICK));
  TVHITTESTINFO hit{};
  GetCursorPos(&hit.pt);
  ScreenToClient(tree, &hit.pt);
  // The cursor is left over b's label, as the hit test shows.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), b);
  EXPECT_TRUE(hit.flags & TVHT_ONITEMLABEL);
}

TEST_F(TreeViewTest, DoubleClickTogglesAnItemWithChildren) {
  Build();
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  ScriptedUser::Perform(host, user::DoubleClickTree(50, "Root/a"));
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
  EXPECT_THAT(CodesOf(50), ::testing::Contains(NM_DBLCLK));
  // A TRUE answer to NM_DBLCLK stops the toggle, so a stays open after the second double-click.
  NotifyAnswers().push_back({NM_DBLCLK, TRUE});
  ScriptedUser::Perform(host, user::DoubleClickTree(50, "Root/a"));
  EXPECT_TRUE(SendMessageA(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(a), TVIS_EXPANDED));
}

// Orders items by ascending lParam, using the sign of the difference.
int CALLBACK ByParam(LPARAM x, LPARAM y, LPARAM) { return static_cast<int>(x - y); }

// Page Down and Page Up move the selection among the shown items a page less one
// row, never past the ends.
TEST_F(TreeViewTest, PageKeysMoveTheSelectionAPageLessOneRow) {
  HTREEITEM top = Add(TVI_ROOT, "Top");
  std::vector<HTREEITEM> items{top};
  for (int i = 0; i < 40; ++i) items.push_back(Add(top, ("n" + std::to_string(i)).c_str()));
  SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top));
  // A page is one row less than the rows that fit. With 13 visible rows, page is 12 and the carets
  // run 12, 24, 36, 40, 40, 28, 0, 0.
  const int page = static_cast<int>(SendMessageA(tree, TVM_GETVISIBLECOUNT, 0, 0)) - 1;
  // More than two rows per page keeps the first steps apart from one another.
  ASSERT_GT(page, 2);
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(top));
  SetFocus(tree);
  const struct {
    UINT key;
    int at;  // 0 the top item, k its k-th child
  } steps[] = {{VK_NEXT, page}, {VK_NEXT, 2 * page}, {VK_NEXT, std::min(40, 3 * page)}, {VK_END, 40},
               {VK_NEXT, 40}, {VK_PRIOR, 40 - page}, {VK_HOME, 0}, {VK_PRIOR, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    // A key that leaves the caret where it is (a page down at the end) does
    // nothing a person sees, and the scripted key fails naming the window.
    if (Caret() == items[static_cast<size_t>(step.at)]) {
      EXPECT_THROW(ScriptedUser::Perform(host, user::Key(step.key)), ScriptError);
      EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("took no action for the key"));
    } else {
      ScriptedUser::Perform(host, user::Key(step.key));
    }
    EXPECT_EQ(Caret(), items[static_cast<size_t>(step.at)]) << Text(Caret());
  }
}

TEST_F(TreeViewTest, Sorting) {
  HTREEITEM r = Add(TVI_ROOT, "R");
  Add(r, "beta", TVI_LAST, 1);
  Add(r, "Alpha", TVI_LAST, 3);
  Add(r, "gamma", TVI_LAST, 2);
  // Case is ignored, so Alpha sorts first; the callback sort then uses lParam 1, 2, 3: beta,
  // gamma, Alpha.
  SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(r));
  EXPECT_THAT(Children(r), ElementsAre("Alpha", "beta", "gamma"));
  TVSORTCB by{r, &ByParam, 0};
  SendMessageA(tree, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&by));
  EXPECT_THAT(Children(r), ElementsAre("beta", "gamma", "Alpha"));
}

TEST_F(TreeViewTest, HiddenItemsHaveNoRectangle) {
  Build();
  RECT r{};
  // TVM_GETITEMRECT reads the item handle from the first bytes of the RECT. a1 lies under the
  // closed root, so it has no rectangle.
  std::memcpy(&r, &a1, sizeof a1);
  EXPECT_FALSE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  std::memcpy(&r, &root, sizeof root);
  ASSERT_TRUE(SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.top, 0);
  // With TRUE only the text is measured, starting 19 pixels in for the root's lines.
  EXPECT_EQ(r.left, 19);  // lines at root: one indent
}

// The rows the tree draws and hit-tests follow every change: each item's
// rectangle is at its place in the walk of the open items, and items below a
// closed one have none.
TEST_F(TreeViewTest, RowsFollowEveryChangeOfTheTree) {
  Build();
  HTREEITEM c = nullptr, c1 = nullptr, c2 = nullptr, first = nullptr;
  auto expand = [&](HTREEITEM item, UINT how) { SendMessageA(tree, TVM_EXPAND, how, reinterpret_cast<LPARAM>(item)); };
  auto setExpanded = [&](HTREEITEM item, bool open) {
    TVITEMA tv{};
    tv.mask = TVIF_HANDLE | TVIF_STATE;
    tv.hItem = item;
    tv.state = open ? TVIS_EXPANDED : 0;
    tv.stateMask = TVIS_EXPANDED;
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  };
  auto remove = [&](HTREEITEM item) { SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)); };
  auto setText = [&](HTREEITEM item, const char* text) {
    TVITEMA tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = const_cast<char*>(text);
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    int rows;  // rows shown after it
  };
  // Row counts trace the walk. Opening a1 by its state shows c with c2 before c1, making Root, a,
  // a1, c, c2, c1, b: 7 rows. Closing a hides a1, c, c2, c1 and after: 10 becomes 5. Deleting c
  // takes c, c1 and c2: 10 becomes 7. TVE_COLLAPSERESET removes a's children: Root, a, b, the
  // renamed first item and Top make 5.
  const Step steps[] = {
      {"closed root", [] {}, 1},
      {"root opened", [&] { expand(root, TVE_EXPAND); }, 3},
      {"a opened", [&] { expand(a, TVE_EXPAND); }, 4},
      {"items below a closed item", [&] {
         c = Add(a1, "c");
         c1 = Add(c, "c1");
         c2 = Add(c, "c2", TVI_FIRST);
       }, 4},
      {"a hidden item opened", [&] { expand(c, TVE_EXPAND); }, 4},
      {"its parent opened by its state", [&] { setExpanded(a1, true); }, 7},
      {"an item first among open ones", [&] { first = Add(root, "first", TVI_FIRST); }, 8},
      {"an item after another", [&] { Add(a, "after", a1); }, 9},
      {"a top-level item", [&] { Add(TVI_ROOT, "Top"); }, 10},
      {"an item in order renamed and its list sorted",
       [&] {
         setText(b, "b still last");
         SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(root));
       },
       10},
      {"sorted", [&] { SendMessageA(tree, TVM_SORTCHILDREN, TRUE, reinterpret_cast<LPARAM>(TVI_ROOT)); }, 10},
      {"an item renamed to the end of its list and the list sorted", [&] {
         setText(first, "zz last");
         SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(root));
       }, 10},
      {"a closed by its state", [&] { setExpanded(a, false); }, 5},
      {"a toggled open", [&] { expand(a, TVE_TOGGLE); }, 10},
      {"an open subtree deleted", [&] { remove(c); }, 7},
      {"a collapsed and its children reset", [&] { expand(a, TVE_COLLAPSE | TVE_COLLAPSERESET); }, 5},
      {"a hidden item deleted", [&] {
         expand(b, TVE_COLLAPSE);
         // Added under the closed b and deleted at once, so the row count does not change.
         remove(Add(b, "hidden"));
       }, 5},
      {"everything deleted", [&] { remove(TVI_ROOT); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The open items in order, as the tree's own walk gives them.
    std::vector<HTREEITEM> shown;
    // Follows TVGN_NEXTVISIBLE from the first root item, giving the rows in the order they are
    // shown.
    for (HTREEITEM item = Next(TVGN_ROOT, nullptr); item; item = Next(TVGN_NEXTVISIBLE, item)) shown.push_back(item);
    EXPECT_EQ(int(shown.size()), step.rows);
    const int height = int(SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0));
    // Every item of the tree, depth first.
    std::vector<HTREEITEM> all, pending{Next(TVGN_ROOT, nullptr)};
    while (!pending.empty()) {
      HTREEITEM item = pending.back();
      pending.pop_back();
      for (; item; item = Next(TVGN_NEXT, item)) {
        all.push_back(item);
        pending.push_back(Next(TVGN_CHILD, item));
      }
    }
    // Asked from the last item up and again from the first down: the rows kept
    // for a list hold whichever item was asked for first.
    std::vector<HTREEITEM> asked(all.rbegin(), all.rend());
    asked.insert(asked.end(), all.begin(), all.end());
    for (HTREEITEM item : asked) {
      RECT r{};
      // The item handle goes in the RECT's first bytes, as TVM_GETITEMRECT expects.
      std::memcpy(&r, &item, sizeof item);
      const BOOL has = BOOL(SendMessageA(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&r)));
      const auto at = std::find(shown.begin(), shown.end(), item);
      SCOPED_TRACE(Text(item));
      if (at == shown.end()) {
        EXPECT_FALSE(has);
      } else {
        EXPECT_TRUE(has);
        // A shown item's top is its row index times the item height, so the third row starts at 2
        // * height.
        EXPECT_EQ(r.top, int(at - shown.begin()) * height);
      }
    }
  }
}

// Sorting by text after texts changed gives what a full stable sort of the list
// gives, however many texts changed since the last sort and whatever ties there
// are.
TEST_F(TreeViewTest, SortingAfterTextChangesIsAStableSortOfTheList) {
  HTREEITEM r = Add(TVI_ROOT, "R");
  std::vector<HTREEITEM> items;
  // All six items take Add's default lParam of 0.
  for (const char* text : {"delta", "Bravo", "alpha", "charlie", "bravo", "echo"}) items.push_back(Add(r, text));
  auto setText = [&](size_t i, const char* text) {
    TVITEMA tv{};
    tv.mask = TVIF_HANDLE | TVIF_TEXT;
    tv.hItem = items[i];
    tv.pszText = const_cast<char*>(text);
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  };
  auto list = [&] {
    std::vector<HTREEITEM> out;
    for (HTREEITEM child = Next(TVGN_CHILD, r); child; child = Next(TVGN_NEXT, child)) out.push_back(child);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  // Step "one text ties with two others" makes BRAVO equal to Bravo and bravo when case is
  // ignored, so their current list order must remain.
  const Step steps[] = {
      {"as inserted", [] {}},
      {"one text moves it forward", [&] { setText(5, "aardvark"); }},
      {"one text moves it back", [&] { setText(2, "zulu"); }},
      {"one text keeps its place", [&] { setText(3, "charles"); }},
      {"one text ties with two others", [&] { setText(0, "BRAVO"); }},
      {"the tie moved to the end of its equals", [&] { setText(5, "bravo"); }},
      {"two texts", [&] {
         setText(1, "yankee");
         setText(4, "able");
       }},
      {"an item at the front", [&] { items.push_back(Add(r, "mike", TVI_FIRST)); }},
      {"an item at the end, then its text", [&] {
         // Inserted with an empty text, then renamed.
         items.push_back(Add(r, ""));
         setText(items.size() - 1, "kilo");
       }},
      {"a text then the item deleted", [&] {
         setText(3, "a");
         SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(items[3]));
         // Erasing the handle keeps items[i] matched to the item that setText(i) changes.
         items.erase(items.begin() + 3);
       }},
      {"sorted by another order, then one text", [&] {
         TVSORTCB by{r, &ByParam, 0};
         // Every item here has lParam 0, so ByParam ranks them all equal.
         SendMessageA(tree, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&by));
         setText(0, "oscar");
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    std::vector<HTREEITEM> expected = list();
    // lstrcmpiA ignores case, and stable_sort keeps equal texts in their current list order; that
    // is the result the control's own sort must reproduce.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](HTREEITEM x, HTREEITEM y) { return lstrcmpiA(Text(x).c_str(), Text(y).c_str()) < 0; });
    SendMessageA(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(r));
    EXPECT_EQ(list(), expected);
    // Walking the sorted list finds each item's neighbours.
    const std::vector<HTREEITEM> sorted = list();
    // Checks that the sibling links agree with the sorted order.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) EXPECT_EQ(Next(TVGN_NEXT, sorted[i]), sorted[i + 1]);
  }
}

}  // namespace
