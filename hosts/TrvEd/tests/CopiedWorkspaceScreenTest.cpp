// The studio on a screen opening a copy of a workspace whose file still names the
// first folder: the question is drawn on the private X server as the window layer
// composed it, naming both folders, and a person's click (XTest, where the button
// is on the screen) decides whose files a save writes: Yes the copy's, No those of
// the folder named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Editor/MeshGenerators.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "StudioRun.h"
#include "StudioScreen.h"

// Xlib after the test framework, whose names its macros would hit.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace TRV;

namespace copiedworkspace {
namespace {

class CopiedWorkspaceScreenTest : public trvedtest::StudioScreenTest {};

TEST_F(CopiedWorkspaceScreenTest, TheQuestionIsDrawnAndAClickChoosesWhoseFilesAreWritten) {
  Init();
  namespace fs = std::filesystem;
  const std::string orig = mFolder + "/orig", copy = mFolder + "/copy";
  // orig/W.tws inside its root, and orig/Art.orb holding a cube.
  fs::create_directories(orig);
  edtest::WriteText(orig + "/W.tws", "[Workspace]\r\nRootFolder=" + orig + "\r\nTitle=W\r\n");
  {
    ROrbWorkspaceFolder maker;
    maker.OrbWorkspaceSetRoot(orig.c_str());
    auto* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Art.orb"));
    file->OrbItemSetParent(&maker);
    ASSERT_TRUE(MESH_CreateCube(file, "Cube", 200.0f) && file->OrbFileSave());
  }
  const std::string art = trvedtest::ReadAll(orig + "/Art.orb");

  for (const int answer : {IDYES, IDNO}) {
    SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
    fs::remove_all(copy);
    fs::copy(orig, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(orig + "/Art.orb", std::ios::binary) << art;
    int differing = -1;
    bool clicked = false;
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
      win32::FlushDisplay();
      XSync(x, False);
      RECT r{};
      GetWindowRect(box, &r);
      differing = OffOnScreen(box, RECT{0, 0, r.right - r.left, r.bottom - r.top});
      clicked = Click(box, answer);
    }));
    ASSERT_TRUE(Main()->WorkspaceOpen((copy + "/W.tws").c_str()));
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
    ASSERT_TRUE(clicked) << "no button to click";
    EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("\"" + orig + "\""), std::string::npos) << boxes.back().text;
    EXPECT_NE(boxes.back().text.find("\"" + copy + "\""), std::string::npos) << boxes.back().text;
    EXPECT_EQ(boxes.back().answer, answer) << "the click on the screen answered it";

    ROrbFile* file = ObjCast<ROrbFile>(ED_GetWorkspace()->OrbItemFindChildNamed(COrbRefString("Art.orb"), false));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(MESH_CreatePlane(file, "Floor", 1000.0f, 8, 1));
    ASSERT_TRUE(file->OrbFileSave());
    const std::string written = answer == IDYES ? copy : orig, kept = answer == IDYES ? orig : copy;
    EXPECT_NE(trvedtest::ReadAll(written + "/Art.orb").find("FloorVertices"), std::string::npos);
    EXPECT_EQ(trvedtest::ReadAll(kept + "/Art.orb"), art);
    Main()->WorkspaceClose();
  }
}

}  // namespace
}  // namespace copiedworkspace
