// Commands reach the active view, its document, the child frame, the main frame,
// then the application; update handlers decide before a command runs.
#include "TestApp.h"
#include "win32/TestDriver.h"

namespace mfctest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// Adds nothing to AppTest; every test here first asserts that Start succeeded before using the
// frame, view or document.
class RoutingTest : public AppTest {};

// For each case, DoUpdate with TRUE greys any command no handler answers. Sending WM_COMMAND to
// the main frame must then log exactly "receiver:id" from the first handler on the route, so
// kViewAndDoc is logged by the view and kDocAndApp by the document.
TEST_F(RoutingTest, EachCommandReachesTheFirstHandlerOnTheRoute) {
  ASSERT_TRUE(Start());
  struct Case {
    UINT id;
    const char* receiver;  // null: nothing runs
    // kNobody is greyed because nothing answers it. kDisabledByDoc is greyed and, when sent
    // anyway, runs nothing, because the update state is checked before a command runs.
    bool enabled;
  } cases[] = {
      {kViewCommand, "view", true},   {kDocCommand, "doc", true},   {kChildCommand, "child", true},
      {kMainCommand, "main", true},   {kAppCommand, "app", true},   {kViewAndDoc, "view", true},
      {kDocAndApp, "doc", true},      {kNobody, nullptr, false},    {kDisabledByDoc, nullptr, false},
      {ID_FILE_NEW, nullptr, true},
  };
  for (const Case& c : cases) {
    CTestCmdUI probe;
    probe.m_nID = c.id;
    probe.DoUpdate(Main(), TRUE);
    EXPECT_EQ(probe.m_bEnabled != FALSE, c.enabled) << c.id;
    if (c.id == ID_FILE_NEW) continue;  // enabled by the application; runs elsewhere
    // Cleared for each case so the comparison sees only this command's record.
    Ran().clear();
    Main()->SendMessage(WM_COMMAND, c.id, 0);
    if (c.receiver) {
      EXPECT_EQ(Ran(), std::vector<std::string>{std::string(c.receiver) + ":" + std::to_string(c.id)});
    } else {
      EXPECT_TRUE(Ran().empty()) << c.id << " ran " << (Ran().empty() ? "" : Ran()[0]);
    }
  }
}

// Closing the only document leaves no active child, so the view, document and child frame drop off
// the route. Their commands grey, and a command answered by both document and application falls
// through to the application.
TEST_F(RoutingTest, WithoutADocumentOnlyFramesAndApplicationAnswer) {
  ASSERT_TRUE(Start());
  ActiveDoc()->OnCloseDocument();
  ASSERT_EQ(Main()->MDIGetActive(), nullptr);
  for (UINT id : {kViewCommand, kDocCommand, kChildCommand}) {
    CTestCmdUI probe;
    probe.m_nID = id;
    probe.DoUpdate(Main(), TRUE);
    EXPECT_FALSE(probe.m_bEnabled) << id;
  }
  Main()->SendMessage(WM_COMMAND, kDocAndApp, 0);
  EXPECT_EQ(Ran(), std::vector<std::string>{"app:" + std::to_string(kDocAndApp)});
  // The frame's own menu is back.
  EXPECT_EQ(GetMenuItemCount(::GetMenu(Main()->m_hWnd)), 1);
}

// The first key press arrives while undo is disabled and must run nothing. The Do step enables it,
// so only the second press is logged. Closing then asks about the modified document, and the
// queued IDNO answers.
TEST_F(RoutingTest, DisabledCommandDoesNotRunFromAnAccelerator) {
  ASSERT_TRUE(Start());
  CTestView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  view->undoEnabled = false;
  ScriptedUser::Queue(user::Key('Z', false, true),
                      user::Do([this](HWND) { ActiveView()->undoEnabled = true; }),
                      user::Key('Z', false, true),
                      user::Close(),
                      user::Answer(IDNO));
  // Set after queueing but before Run, so the close step raises a save prompt for the queued
  // answer.
  ActiveDoc()->SetModifiedFlag(TRUE);
  EXPECT_EQ(app->Run(), 0);
  EXPECT_EQ(Ran(), std::vector<std::string>{"view:" + std::to_string(ID_EDIT_UNDO)});
  EXPECT_EQ(app->m_pMainWnd, nullptr);
}

TEST_F(RoutingTest, DisabledCommandIsGreyedAndRefusedFromTheMenu) {
  ASSERT_TRUE(Start());
  ActiveView()->undoEnabled = false;
  EXPECT_THROW(Do(user::MenuBar("Edit/Undo")), win32::ScriptError);
  EXPECT_NE(ScriptedUser::LastError().find("Undo"), std::string::npos);
  // A command sent as the menu would send it is dropped too.
  Main()->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
  // An item no handler answers shows greyed.
  EXPECT_THROW(Do(user::MenuBar("Edit/Nobody")), win32::ScriptError);
  EXPECT_TRUE(Ran().empty());
  ActiveView()->undoEnabled = true;
  Do(user::MenuBar("Edit/Undo"));
  EXPECT_EQ(Ran(), std::vector<std::string>{"view:" + std::to_string(ID_EDIT_UNDO)});
}

// UpdateAllViews skips the view passed as sender and any view removed from the document. So first
// sees neither hint, while second sees both, in order. AddView puts first back on the document's
// list.
TEST_F(RoutingTest, DocumentHintsReachEveryListedView) {
  ASSERT_TRUE(Start());
  CTestDoc* doc = ActiveDoc();
  CTestView* first = ActiveView();
  Do(user::MenuBar("Window/New Window"));
  CTestView* second = ActiveView();
  ASSERT_NE(first, second);
  EXPECT_EQ(second->GetDocument(), doc);
  first->updates.clear();
  second->updates.clear();
  doc->UpdateAllViews(first, 4, nullptr);
  EXPECT_TRUE(first->updates.empty());
  EXPECT_EQ(second->updates, std::vector<std::string>{"4"});
  doc->RemoveView(first);
  doc->UpdateAllViews(nullptr, 5, nullptr);
  EXPECT_TRUE(first->updates.empty());
  EXPECT_EQ(second->updates, (std::vector<std::string>{"4", "5"}));
  doc->AddView(first);
  // Two windows on one document number their captions.
  EXPECT_EQ(Caption(Main()->MDIGetActive()), "Dialog1:2");
}

}  // namespace
}  // namespace mfctest
