// The Select Entry box: what the user may choose under its flags and filter, what
// it shows of the current choice, and what it answers.
#include <string>
#include <vector>

#include "EdWorkspaceFixture.h"
#include "Editor/EdDlgItemSelection.h"
#include "Editor/EdResources.h"
#include "Orb/Vss.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using edtest::RTreePlain;
using edtest::RTreeThing;
using win32::ScriptedUser;
using win32::UserAction;
namespace user = win32::user;

namespace {

// Tests the editor's entry-selection box by queueing scripted user actions before each DialogRun
// call; the box plays them while it is up, then returns its answer and writes the chosen entry.
// Small helpers build those actions: filters that accept by object class, a check of OK's state
// and the entry text, and a tree selection by path. The fixture supplies a workspace whose items
// the tests look up by path below it. A case table drives the main test, and the other tests dump
// the box's tree or read its caption and prompt.
bool AcceptObjects(RObject* entry) { return ObjCast<ROrbObject>(entry) != nullptr; }
// Admits only RTreeThing entries, so the TreePlain note under Unknown is rejected while Arm, Leg
// and Face pass.
bool AcceptThings(RObject* entry) { return ObjCast<RTreeThing>(entry) != nullptr; }

// The zeroed 256-byte buffer yields an empty string if the read fails; longer text is cut to 255
// characters.
std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

// Checks, while the box is up, OK's state and the entry text.
UserAction Shows(bool okEnabled, std::string entry) {
  // Captures by value because the action runs later, while the box is up, after Shows has
  // returned; a failed EXPECT is reported but the script goes on.
  return user::Do([okEnabled, entry](HWND dialog) {
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE, okEnabled);
    EXPECT_EQ(ItemText(dialog, int(IDC_ED_ENTRY_NAME)), entry);
  });
}

// Paths here start at the tree's root node "Scene", unlike the Case paths, which are below the
// workspace.
UserAction Select(const std::string& path) { return user::SelectTree(int(IDC_ED_ENTRY_TREE), path); }

class SelectEntryTest : public edtest::WorkspaceFixture {
 protected:
  // The box's tree while it is up.
  static std::string DumpBoxTree(HWND dialog) {
    // Falls back to "no tree" so a missing tree control makes the comparison fail with readable
    // text instead of dereferencing null.
    WTreeView* tree = ObjCast<WTreeView>(WWindow::StaticWindowGetObject(GetDlgItem(dialog, int(IDC_ED_ENTRY_TREE))));
    return tree ? edtest::DumpTree(tree) : "no tree";
  }
};

TEST_F(SelectEntryTest, AnswersAsFlagsFilterAndUserDecide) {
  const char* arm = "Scene/Art/Body.orb/Test Thing/Arm";
  const char* leg = "Scene/Art/Body.orb/Test Thing/Leg";
  const char* note = "Scene/Art/Body.orb/Unknown/TreePlain'Note'";
  struct Case {
    const char* name;
    uint32_t flags;
    ED_EntryFilter filter;
    const char* root;     // below the workspace; "" for the whole workspace
    const char* current;  // below the workspace; "" for none
    std::vector<UserAction> actions;
    bool answer;
    const char* result;  // below the workspace; "" for none
    const char* failure = nullptr;  // the scripted user's failure that ends the box, if one does
  };
  // Actions run in order, so each Shows checks the state left by the step before it; an empty
  // choice shows as a single space in the entry text.
  const Case cases[] = {
      {"confirmed as it starts", 0, nullptr, "", "Art/Body.orb/Arm",
       {Shows(true, "TreeThing'Arm'"), user::Click(IDOK)}, true, "Art/Body.orb/Arm"},
      {"select none then OK with flag 16", ED_BOX_NO_ENTRY_ALLOWED, nullptr, "", "Art/Body.orb/Arm",
       {user::Click(IDC_ED_ENTRY_SELECT_NONE), Shows(true, " "), user::Click(IDOK)}, true, ""},
      {"OK only once an accepted entry is chosen", 0, &AcceptObjects, "", "",
       {Shows(false, " "), Select(arm), Shows(true, "TreeThing'Arm'"), Select("Scene/Art"), Shows(false, " "),
        Select(leg), Shows(true, "TreeThing'Leg'"), user::Click(IDOK)},
       true, "Art/Body.orb/Leg"},
      {"rejected objects are listed without flag 8 but cannot be chosen", 0, &AcceptThings, "", "",
       {Select(note), Shows(false, " "), user::Click(IDCANCEL)}, false, ""},
      {"a current entry the filter rejects starts with no choice", 0, &AcceptThings, "", "Art/Body.orb/Note",
       {Shows(false, " "), user::Click(IDCANCEL)}, false, ""},
      {"a current entry outside the tree starts with no choice", ED_BOX_NO_ENTRY_ALLOWED, nullptr, "Art/Head.orb",
       "Art/Body.orb/Arm", {Shows(true, " "), user::Click(IDOK)}, true, ""},
      {"cancel after a new selection", 0, nullptr, "", "Art/Body.orb/Arm",
       {Select(leg), Shows(true, "TreeThing'Leg'"), user::Click(IDCANCEL)}, false, ""},
      {"the close box cancels", ED_BOX_NO_ENTRY_ALLOWED, nullptr, "", "Art/Body.orb/Arm", {user::Close()}, false, ""},
      // Enter does nothing while OK is greyed: the scripted key fails naming the box.
      {"Enter does nothing while OK is greyed", 0, nullptr, "", "", {user::Key(VK_RETURN), Shows(false, " ")}, false,
       "", "the dialog 'Pick' took no action for the key Enter"},
      {"Enter confirms once an entry is chosen", 0, nullptr, "", "", {Select(arm), user::Key(VK_RETURN)}, true,
       "Art/Body.orb/Arm"},
      {"folders and files show their workspace path", 0, nullptr, "", "",
       {Select("Scene/Art"), Shows(true, "Art"), Select("Scene/Art/Body.orb"), Shows(true, "Art\\Body.orb"),
        user::Click(IDOK)},
       true, "Art/Body.orb"},
  };
  // All cases share one workspace and one scripted queue, so each case must use up its actions,
  // which the Pending check at the end of the loop enforces.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const UserAction& action : c.actions) ScriptedUser::Queue(action);
    // Starting from a non-null value lets a null expectation prove that the box wrote the result.
    RObject* result = mWorkspace;  // any value: the box overwrites it
    // An empty string gives null: the whole workspace as root, or no current entry.
    ROrbTreeItem* root = *c.root ? Item(c.root) : nullptr;
    ROrbTreeItem* current = *c.current ? Item(c.current) : nullptr;
    // The scripted error escapes DialogRun, leaving the unplayed Shows queued; TakePending drops
    // it so the next case starts with an empty queue, and continue skips the answer checks.
    if (c.failure) {
      EXPECT_THROW(WEdDlgItemSelection::DialogRun(result, "Pick", root, current, c.filter, c.flags, "Which one?"),
                   win32::ScriptError);
      EXPECT_NE(ScriptedUser::LastError().find(c.failure), std::string::npos) << ScriptedUser::LastError();
      ScriptedUser::TakePending();
      continue;
    }
    const bool answer = WEdDlgItemSelection::DialogRun(result, "Pick", root, current, c.filter, c.flags, "Which one?");
    EXPECT_EQ(answer, c.answer);
    // The cast gives both branches of the conditional one type, since Item returns an
    // ROrbTreeItem.
    EXPECT_EQ(result, *c.result ? static_cast<RObject*>(Item(c.result)) : nullptr);
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
}

// Choosing a category node answers its class object, and a category named after a class shows that
// class in parentheses. The entry text for null, and for the workspace's source-control database,
// is a single space, like no choice.
TEST_F(SelectEntryTest, CategoryNodesAreEntriesToo) {
  RObject* result = nullptr;
  ScriptedUser::Queue(Select("Scene/Art/Body.orb/Unknown"), Shows(true, "Unknown"),
                      Select("Scene/Art/Body.orb/Test Thing"), Shows(true, "Test Thing (TreeThing)"),
                      user::Click(IDOK));
  ASSERT_TRUE(WEdDlgItemSelection::DialogRun(result, "Pick", nullptr, nullptr, nullptr, 0, ""));
  EXPECT_EQ(result, RTreeThing::StaticGetClass());
  EXPECT_EQ(*WEdDlgItemSelection::StaticGetEntryText(nullptr), std::string(" "));
  EXPECT_EQ(*WEdDlgItemSelection::StaticGetEntryText(mWorkspace->OrbWorkspaceGetVssDatabase()), std::string(" "));
}

// With flag 8 and AcceptThings, the Unknown categories holding TreePlain objects disappear, so
// Sword.orb is listed with nothing below it.
TEST_F(SelectEntryTest, Flag8ListsOnlyAcceptedObjects) {
  std::string tree;
  ScriptedUser::Queue(user::Do([&](HWND dialog) { tree = DumpBoxTree(dialog); }), user::Click(IDCANCEL));
  RObject* result = nullptr;
  EXPECT_FALSE(WEdDlgItemSelection::DialogRun(result, "Pick", nullptr, nullptr, &AcceptThings, 8, ""));
  // No source control in the box's tree; no category without an object below it.
  EXPECT_EQ(tree,
            "0|Scene|workspace|0|\n"
            "1|Art|folder-open|0|\n"
            "2|Body.orb|file|0|\n"
            "3|Test Thing|thing|0|\n"
            "4|Arm|object|0|\n"
            "4|Leg|object|0|\n"
            "2|Head.orb|file|0|\n"
            "3|Test Thing|thing|0|\n"
            "4|Face|object|0|\n"
            "1|Props|folder-open|0|\n"
            "2|Sword.orb|file|0|\n");
}

// With flags 1, 2 and 4 and a file as root, the tree holds only categories at depth zero, one for
// each class with label text.
TEST_F(SelectEntryTest, FillFlags124FromAFileGiveAFlatListOfCategories) {
  std::string tree;
  ScriptedUser::Queue(user::Do([&](HWND dialog) { tree = DumpBoxTree(dialog); }), user::Click(IDCANCEL));
  RObject* result = nullptr;
  EXPECT_FALSE(WEdDlgItemSelection::DialogRun(result, "Pick", Item("Art/Body.orb"), nullptr, nullptr, 1 | 2 | 4, ""));
  // One node per labelled object class, in registration order, sorted by text.
  std::vector<std::string> labels;
  for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i)
    if (ROrbObjectClass* cls = ObjCast<ROrbObjectClass>(RClass::StaticGetClassIndexed(i)))
      if (*cls->OrbObjClassGetLabelText()) labels.push_back(cls->OrbObjClassGetLabelText());
  // More than two labels ensure the line-count check covers more than the two labels looked up by
  // name below.
  ASSERT_GT(labels.size(), 2u);
  std::vector<std::string> lines;
  // Splits the dump at each newline; the dump ends with one, so no empty piece is added, and any
  // text after the last newline would be dropped.
  for (size_t start = 0, end; (end = tree.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(tree.substr(start, end - start));
  ASSERT_EQ(lines.size(), labels.size()) << tree;
  for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 2), "0|") << line;
  EXPECT_NE(tree.find("0|Test Thing|thing|0|\n"), std::string::npos);
  EXPECT_NE(tree.find("0|Test Variant|none|0|\n"), std::string::npos);
}

// ED_WorkspaceBox fills the prompt's %s with its argument; the %d in that argument shows up
// literally, so the argument is not itself treated as a format.
TEST_F(SelectEntryTest, TheEditorsBoxFormatsThePromptWithItsArguments) {
  std::string caption, prompt;
  // Starts true so that a false result proves the check ran and found Select None greyed, since
  // flags 0 omits ED_BOX_NO_ENTRY_ALLOWED.
  bool selectNone = true;
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
                        char text[256] = {};
                        GetWindowTextA(dialog, text, sizeof(text));
                        caption = text;
                        prompt = ItemText(dialog, int(IDC_ED_ENTRY_PROMPT));
                        selectNone = IsWindowEnabled(GetDlgItem(dialog, int(IDC_ED_ENTRY_SELECT_NONE))) != FALSE;
                      }),
                      Select("Scene/Props/Sword.orb/Unknown/TreePlain'Blade'"), user::Click(IDOK));
  RObject* result = nullptr;
  ASSERT_TRUE(ED_WorkspaceBox(result, "Attribute Object Value", nullptr, nullptr, &AcceptObjects, 0,
                              "Please select a new object value for \"%s\":", "Weapon%d"));
  EXPECT_EQ(result, Item("Props/Sword.orb/Blade"));
  EXPECT_EQ(caption, "Attribute Object Value");
  EXPECT_EQ(prompt, "Please select a new object value for \"Weapon%d\":");
  EXPECT_FALSE(selectNone);
}

}  // namespace
