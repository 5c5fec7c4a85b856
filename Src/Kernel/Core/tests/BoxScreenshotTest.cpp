// Pictures of the kernel's standard boxes as a screen shows them, written as PNG
// files under the build folder (screenshots/) for a person to look at.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/LogBox.h"
#include "Core/ProfBox.h"
#include "Core/WinBoxes.h"
#include "Core/WinResources.h"
#include "ToolkitTestSupport.h"
#include "win32/Display.h"

namespace TRV {

namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// An empty window class made through the class macros. The fixture creates one as the main window
// so the boxes under test have an owner.
class WShotMainWindow : public WWindow {
  TRV_DECLARE_CLASS(WShotMainWindow, WClass)
};
TRV_IMPLEMENT_CLASS(WShotMainWindow, WWindow, WClass)

std::string ShotFolder() {
  // The mkdir result is ignored, so a folder left by an earlier run is fine. Every call returns
  // the same path under the test build folder.
  std::string folder = std::string(TRV_TEST_BINARY_DIR) + "/screenshots";
  mkdir(folder.c_str(), 0755);
  return folder;
}

// Width and height from a PNG file's signature and header chunk; false when the
// file is not a PNG.
bool PngSize(const std::string& path, uint32_t* width, uint32_t* height) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  unsigned char head[24] = {};
  size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // Reads the first 24 bytes: the 8-byte PNG signature, a 4-byte chunk length, the chunk type
  // "IHDR" at offset 12, then width at 16 and height at 20. A file shorter than 24 bytes fails the
  // count check.
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (n != sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
    return false;
  // Builds a 32-bit value from four bytes, most significant first. For example, bytes 00 00 01 2C
  // give 300.
  auto be32 = [&](int at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) | head[at + 3];
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

class BoxScreenshotTest : public test::ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    // The 300 by 200 window is created and made the main window before each test body runs. An
    // assertion failure here stops the test.
    ASSERT_TRUE(main.WindowCreate(nullptr, 0, 0, 300, 200, "Main", WS_OVERLAPPEDWINDOW, 0, 0));
    WIN_SetMainWindow(&main);
  }
  void TearDown() override {
    // All three modeless boxes are asked to close whether or not the test opened them. The main
    // window is cleared before it is destroyed.
    WIN_ProgressBox(false, false);
    WIN_LogBox(false, false);
    WIN_ProfBox(false, false);
    WIN_SetMainWindow(nullptr);
    main.WindowDestroy();
    ToolkitTest::TearDown();
  }
  // Writes the picture of box and checks the file holds an image of its size.
  void Shoot(HWND box, const std::string& name) {
    // Lets pending messages, painting among them, run first, so the picture shows the box fully
    // drawn.
    ScriptedUser::RunUntilIdle();
    std::string path = ShotFolder() + "/" + name + ".png";
    // An ASSERT inside this void helper returns only from Shoot. The name is then not recorded,
    // and the final count check in the test catches it.
    ASSERT_TRUE(win32::WriteWindowPng(box, path)) << path;
    RECT r;
    GetWindowRect(box, &r);
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PngSize(path, &width, &height)) << path;
    // The expected size comes from the window rectangle with its frame, so the picture must cover
    // the whole window and not just the client area.
    EXPECT_EQ(width, static_cast<uint32_t>(r.right - r.left)) << name;
    EXPECT_EQ(height, static_cast<uint32_t>(r.bottom - r.top)) << name;
    // Names of the pictures written so far; the modal test compares their number with its case
    // count.
    shot.push_back(name);
  }

  WShotMainWindow main;
  std::vector<std::string> shot;
};

TEST_F(BoxScreenshotTest, ModalBoxes) {
  // Makes a scripted action that photographs whichever box is up when it runs, under the given
  // name.
  auto shoot = [this](const char* name) { return user::Do([this, name](HWND box) { Shoot(box, name); }); };
  // Each case pairs a call that opens a modal box with the action that ends it. The open call
  // blocks until the box closes.
  struct Case {
    const char* name;
    std::function<void()> open;
    win32::UserAction end;
  } cases[] = {
      {"OkBox", [] { WIN_OkBox("Export", "The level was exported to %s.", "Tavern.lvl"); }, user::Answer(IDOK)},
      {"YesNoBox", [] { WIN_YesNoBox("Delete Level", "Are you sure you want to delete %s?", "Cellar"); },
       user::Answer(IDNO)},
      {"InputBox", [] { WIN_InputBox("New Material", "Noname", "Please enter the name of the new %s:", "material"); },
       user::Key(VK_ESCAPE)},
      {"SelectBox",
       [] {
         uint32_t index = 2;
         WIN_SelectBox(index, "Choose Actor", "Mara;Tobin;Old Gregor;", "Who speaks %s?", "first");
       },
       user::Key(VK_ESCAPE)},
      {"SelectBoxMulti",
       [] {
         TDatArray<uint32_t> chosen;
         WIN_SelectBoxMulti(chosen, "Choose Files", "Tavern.dlg;Cellar.dlg;Quest.dlg;", "Files to %s:", "open");
       },
       user::Key(VK_ESCAPE)},
      {"TestBox", [] { WIN_TestBox(); }, user::Key(VK_ESCAPE)},
  };
  ScriptedUser::SetMessageBoxAutoAnswer(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both actions are queued before the box opens, because open runs the box's modal loop and
    // returns only once the end action has closed it.
    ScriptedUser::Queue(shoot(c.name), c.end);
    c.open();
    // Nothing left pending shows the box opened and used both queued actions.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
  }
  EXPECT_EQ(shot.size(), std::size(cases));
}

TEST_F(BoxScreenshotTest, ModelessBoxes) {
  // The progress state is set before the box opens, so its caption is "Loading Workspace", which
  // the lookup below searches for.
  LIB_SetProgress(40, "Loading files...", "Loading Workspace");
  ASSERT_TRUE(WIN_ProgressBox(true, false));
  ASSERT_TRUE(WIN_LogBox(true, false));
  ASSERT_TRUE(WIN_ProfBox(true, false));
  struct Case {
    const char* name;
    const char* caption;
  } cases[] = {{"ProgressBox", "Loading Workspace"}, {"LogBox", "Log"}, {"ProfBox", "Profile"}};
  for (const Case& c : cases) {
    // A null class name makes FindWindowA match on the caption alone.
    HWND box = FindWindowA(nullptr, c.caption);
    ASSERT_TRUE(box) << c.caption;
    Shoot(box, c.name);
  }
  // Only the progress state is reset here; TearDown closes the boxes.
  LIB_SetProgress(0, "", "");
}

}  // namespace

}  // namespace TRV
