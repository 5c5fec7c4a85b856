// The file and folder dialogs: what they show, what they return, and how the box
// path follows the user's choices.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskBox.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
using win32::ShownBox;
namespace user = win32::user;

// A main window that notes the focus messages it is sent.
class WFocusWindow : public WWindow {
  TRV_DECLARE_CLASS(WFocusWindow, WClass)

 public:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override {
    if (msg == WM_KILLFOCUS) focus.push_back("kill");
    if (msg == WM_SETFOCUS) focus.push_back("set");
    if ((msg == WM_KILLFOCUS || msg == WM_SETFOCUS) && wParam && IsWindow(reinterpret_cast<HWND>(wParam)))
      namedDialog = true;
    return WWindow::WindowProc(hwnd, msg, wParam, lParam, callDefault);
  }
  std::vector<std::string> focus;
  bool namedDialog = false;
};
TRV_IMPLEMENT_CLASS(WFocusWindow, WWindow, WClass)

class FileDialogTest : public test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    LOG_Init(LOG_LEVEL_LOG, 0);
    ASSERT_TRUE(main.WindowCreate(nullptr, 0, 0, 300, 200, "Main", WS_OVERLAPPEDWINDOW, 0, 0));
    WIN_SetMainWindow(&main);
    main.focus.clear();
    DISK_SetBoxPath("");
  }
  void TearDown() override {
    WIN_SetMainWindow(nullptr);
    main.WindowDestroy();
    ToolkitTest::TearDown();
  }
  static const ShownBox& Last() { return ScriptedUser::History().back(); }

  WFocusWindow main;
};

const char kOrbFilter[] = "Orb Files (*.orb);*.orb;All Files (*.*);*.*;";

TEST_F(FileDialogTest, OpenBoxStartsInTheWorkingFolderAndMovesTheBoxPath) {
  ScriptedUser::Queue(user::OpenFile("C:\\w\\a.orb"));
  const char* path = DISK_OpenBox(kOrbFilter, "Open Object File", "orb");
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "C:\\w\\a.orb");
  EXPECT_STREQ(DISK_GetBoxPath(), "C:\\w");

  const ShownBox& shown = Last();
  EXPECT_EQ(shown.kind, ShownBox::Kind::OpenFile);
  EXPECT_EQ(shown.owner, main.WindowGetHandle());
  EXPECT_EQ(shown.caption, "Open Object File");
  EXPECT_EQ(shown.folder, DISK_GetCurrentFolder());
  EXPECT_EQ(shown.defaultExtension, "orb");
  EXPECT_EQ(shown.filterIndex, 1u);
  EXPECT_EQ(shown.filters, (std::vector<std::pair<std::string, std::string>>{{"Orb Files (*.orb)", "*.orb"},
                                                                              {"All Files (*.*)", "*.*"}}));
  EXPECT_TRUE(shown.flags & OFN_FILEMUSTEXIST);
  EXPECT_TRUE(shown.flags & OFN_PATHMUSTEXIST);
  EXPECT_TRUE(shown.flags & OFN_HIDEREADONLY);
  EXPECT_FALSE(shown.flags & OFN_ALLOWMULTISELECT);
  // The main window let go of the keys while the dialog was up: the hook's messages
  // come on top of the system's own focus change (which the multi-select dialog,
  // without the hook, shows alone).
  EXPECT_EQ(main.focus, (std::vector<std::string>{"kill", "kill", "set", "set"}));
  EXPECT_TRUE(main.namedDialog);

  // The next dialog starts where the last choice was; a file in a drive's root
  // leaves the drive.
  ScriptedUser::Queue(user::OpenFile("D:\\x.orb"));
  ASSERT_NE(DISK_OpenBox(kOrbFilter, "Open", "orb"), nullptr);
  EXPECT_EQ(Last().folder, "C:\\w");
  EXPECT_STREQ(DISK_GetBoxPath(), "D:");
}

TEST_F(FileDialogTest, CancelReturnsNullAndKeepsTheBoxPath) {
  DISK_SetBoxPath("/data/scenes");
  ScriptedUser::Queue(user::Cancel(), user::Cancel(), user::Cancel(), user::Cancel());
  EXPECT_EQ(DISK_OpenBox(kOrbFilter, "Open", "orb"), nullptr);
  EXPECT_FALSE(DISK_OpenBoxMulti(kOrbFilter, "Open", "orb"));
  EXPECT_EQ(DISK_OpenBoxMultiGet(), nullptr);
  EXPECT_EQ(DISK_SaveBox(kOrbFilter, "Save", "orb", "a.orb"), nullptr);
  EXPECT_EQ(DISK_DirBox("Folder"), nullptr);
  EXPECT_STREQ(DISK_GetBoxPath(), "/data/scenes");
}

TEST_F(FileDialogTest, MultiSelectionHandsOutEachPath) {
  const struct {
    const char* folder;
    std::vector<std::string> names;
    std::vector<std::string> paths;
    const char* boxPath;
  } kCases[] = {
      {"C:\\w", {"a.orb", "b.orb"}, {"C:\\w\\a.orb", "C:\\w\\b.orb"}, "C:\\w"},
      {"C:\\w", {"a.orb"}, {"C:\\w\\a.orb"}, "C:\\w"},
      {"/data/w", {"a.orb", "b.orb", "c.orb"}, {"/data/w/a.orb", "/data/w/b.orb", "/data/w/c.orb"}, "/data/w"},
      {"C:\\", {"a.orb", "b.orb"}, {"C:\\a.orb", "C:\\b.orb"}, "C:"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.folder);
    ScriptedUser::Queue(user::OpenFiles(c.folder, c.names));
    ASSERT_TRUE(DISK_OpenBoxMulti(kOrbFilter, "Open Several", "orb"));
    EXPECT_TRUE(Last().flags & OFN_ALLOWMULTISELECT);
    std::vector<std::string> paths;
    while (const char* path = DISK_OpenBoxMultiGet()) paths.push_back(path);
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(DISK_OpenBoxMultiGet(), nullptr);
    EXPECT_STREQ(DISK_GetBoxPath(), c.boxPath);
  }
  // The multi-select dialog does not take the focus hook: only the system's focus
  // changes reach the main window.
  EXPECT_EQ(main.focus.size(), 2 * std::size(kCases));
}

TEST_F(FileDialogTest, MultiSelectionHandsOutEveryPathWhole) {
  for (const std::string& folder : {"/" + std::string(240, 'f'), "/" + std::string(400, 'g')}) {
    const std::string longName = std::string(30, 'n') + ".orb";
    ScriptedUser::Queue(user::OpenFiles(folder, {"a.orb", longName, "b.orb"}));
    ASSERT_TRUE(DISK_OpenBoxMulti(kOrbFilter, "Open Several", "orb"));
    std::vector<std::string> paths;
    while (const char* path = DISK_OpenBoxMultiGet()) paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/a.orb", folder + "/" + longName, folder + "/b.orb"}));
  }
  // One file in a long folder: its path whole too.
  const std::string single = "/" + std::string(300, 's') + "/one.orb";
  ScriptedUser::Queue(user::OpenFile(single));
  ASSERT_TRUE(DISK_OpenBoxMulti(kOrbFilter, "Open Several", "orb"));
  EXPECT_EQ(std::string(DISK_OpenBoxMultiGet()), single);
  EXPECT_EQ(DISK_OpenBoxMultiGet(), nullptr);
}

// What a box gives back is the whole path, or nothing with an error that names the
// limit: never a cut path, never a silent cancel.
TEST_F(FileDialogTest, ResultsAreWholeOrRefusedByName) {
  enum Kind { kOpen, kSave, kFolder };
  struct Case {
    Kind kind;
    size_t length;  // of the path chosen
    bool taken;
  };
  const size_t most = DISK_BOX_RESULT_SIZE - 1;
  const Case cases[] = {
      {kOpen, 259, true},    {kOpen, 260, true},    {kOpen, 320, true},   {kOpen, most, true},
      {kOpen, most + 1, false}, {kSave, 259, true}, {kSave, 260, true},   {kSave, most, true},
      {kSave, most + 1, false}, {kFolder, 259, true}, {kFolder, 260, false}, {kFolder, 316, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.length));
    // Folders of 100 characters, then the rest in the last name.
    std::string path;
    while (path.size() + 101 < c.length) path += "/" + std::string(99, 'd');
    path += "/" + std::string(c.length - path.size() - 1 - (c.kind == kFolder ? 0 : 4), 'n');
    if (c.kind != kFolder) path += ".orb";
    ASSERT_EQ(path.size(), c.length);
    LOG_Write(LOG_LEVEL_LOG, 0, "-- next box --");
    const char* got = nullptr;
    switch (c.kind) {
      case kOpen:
        ScriptedUser::Queue(user::OpenFile(path));
        got = DISK_OpenBox(kOrbFilter, "Import PSK", "orb");
        break;
      case kSave:
        ScriptedUser::Queue(user::SaveFile(path));
        got = DISK_SaveBox(kOrbFilter, "Save Level", "orb", nullptr);
        break;
      case kFolder:
        ScriptedUser::Queue(user::Folder(path));
        got = DISK_DirBox("Change Textures Root Folder");
        break;
    }
    std::vector<std::string> errors;
    bool after = false;
    for (const std::string& line : test::RecentLogLines()) {
      if (line == "[Log] -- next box --\n") after = true, errors.clear();
      else if (after && line.rfind("[Error] ", 0) == 0) errors.push_back(line);
    }
    if (c.taken) {
      ASSERT_NE(got, nullptr);
      EXPECT_TRUE(std::string(got) == path) << std::strlen(got) << " characters came back";
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      EXPECT_EQ(got, nullptr);
      ASSERT_EQ(errors.size(), 1u);
      const std::string limit = c.kind == kFolder ? "259" : std::to_string(most);
      EXPECT_NE(errors[0].find("longer than the " + limit + " characters"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("it was not taken"), std::string::npos) << errors[0];
    }
  }
  // A name proposed for saving that the box could not hold is refused before the box.
  const std::string longName(DISK_BOX_RESULT_SIZE, 'i');
  const size_t shown = ScriptedUser::History().size();
  EXPECT_EQ(DISK_SaveBox(kOrbFilter, "Save Level", "orb", longName.c_str()), nullptr);
  EXPECT_EQ(ScriptedUser::History().size(), shown);
  EXPECT_TRUE(test::LogHas("[Error] Save Level: the name"));
}

TEST_F(FileDialogTest, AnotherFileDialogEndsTheMultiSelection) {
  ScriptedUser::Queue(user::OpenFiles("C:\\w", {"a.orb", "b.orb"}), user::OpenFile("C:\\v\\c.orb"));
  ASSERT_TRUE(DISK_OpenBoxMulti(kOrbFilter, "Open Several", "orb"));
  EXPECT_STREQ(DISK_OpenBoxMultiGet(), "C:\\w\\a.orb");
  ASSERT_NE(DISK_OpenBox(kOrbFilter, "Open", "orb"), nullptr);
  // The shared buffer now holds the single file: nothing is left to hand out.
  EXPECT_EQ(DISK_OpenBoxMultiGet(), nullptr);
}

TEST_F(FileDialogTest, SaveBoxProposesTheNameAndAsksBeforeOverwriting) {
  DISK_SetBoxPath("C:\\work");
  ScriptedUser::Queue(user::SaveFile("C:\\out\\level"));
  const char* path = DISK_SaveBox("Levels (*.lvl);*.lvl;", "Save Level", "lvl", "first.lvl");
  ASSERT_NE(path, nullptr);
  EXPECT_STREQ(path, "C:\\out\\level.lvl");
  EXPECT_STREQ(DISK_GetBoxPath(), "C:\\out");
  const ShownBox& shown = Last();
  EXPECT_EQ(shown.kind, ShownBox::Kind::SaveFile);
  EXPECT_EQ(shown.fileName, "first.lvl");
  EXPECT_EQ(shown.folder, "C:\\work");
  EXPECT_TRUE(shown.flags & OFN_OVERWRITEPROMPT);
  EXPECT_FALSE(shown.flags & OFN_FILEMUSTEXIST);
  EXPECT_EQ(main.focus, (std::vector<std::string>{"kill", "kill", "set", "set"}));
}

TEST_F(FileDialogTest, DirBoxReturnsTheFolderAndKeepsTheBoxPath) {
  DISK_SetBoxPath("C:\\work");
  ScriptedUser::Queue(user::Folder("/data/textures"));
  const char* folder = DISK_DirBox("Choose the textures folder");
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder, "/data/textures");
  EXPECT_STREQ(DISK_GetBoxPath(), "C:\\work");
  EXPECT_EQ(Last().kind, ShownBox::Kind::Folder);
  EXPECT_EQ(Last().caption, "Choose the textures folder");
  EXPECT_TRUE(Last().flags & BIF_RETURNONLYFSDIRS);
  EXPECT_EQ(Last().owner, main.WindowGetHandle());
}

// A folder longer than the box path holds is refused, never cut: a cut one would
// open the boxes in another folder that merely starts alike.
TEST_F(FileDialogTest, BoxPathIsBounded) {
  for (size_t length : {258u, 259u, 260u, 261u, 400u}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(DISK_SetBoxPath("/before"));
    const std::string folder = "/" + std::string(length - 1, 'p');
    EXPECT_EQ(DISK_SetBoxPath(folder.c_str()), length <= 259);
    EXPECT_EQ(std::string(DISK_GetBoxPath()), length <= 259 ? folder : "/before");
  }
  EXPECT_TRUE(DISK_SetBoxPath(nullptr));
  EXPECT_STREQ(DISK_GetBoxPath(), DISK_GetCurrentFolder());
}

}  // namespace

}  // namespace TRV
