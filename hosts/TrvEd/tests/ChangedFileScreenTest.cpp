// The studio on a screen when another program replaced an object file the studio
// has open with changes of its own: the file's Save asks before it writes over
// that program's file, in a box drawn on the private X server as the window layer
// composed it, naming the file; a person's click on No (XTest, where the button
// is on the screen) leaves the other program's file as it is and the studio's
// file modified, and a click on Yes writes the studio's objects.
#include <gtest/gtest.h>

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

namespace changedfile {
namespace {

class ChangedFileScreenTest : public trvedtest::StudioScreenTest {
 protected:
  // How many pixels of the box on the screen differ from the box as composed.
  int OffComposed(HWND box) {
    win32::FlushDisplay();
    XSync(x, False);
    RECT r{};
    GetWindowRect(box, &r);
    return OffOnScreen(box, RECT{0, 0, r.right - r.left, r.bottom - r.top});
  }
};

TEST_F(ChangedFileScreenTest, ASaveOverAnotherProgramsFileAsksOnTheScreenAndAClickAnswers) {
  Init();
  const std::string scene = MakeWorkspace("scene", "Scene");
  const std::string path = mFolder + "/scene/Shapes.orb";
  // Shapes.orb as the tour leaves it: a cube, saved.
  auto makeShapes = [&](const char* cube) {
    ROrbWorkspaceFolder maker;
    maker.OrbWorkspaceSetRoot((mFolder + "/scene").c_str());
    auto* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
    file->OrbItemSetParent(&maker);
    return MESH_CreateCube(file, cube, 200.0f) && file->OrbFileSave();
  };
  ASSERT_TRUE(makeShapes("Cube"));
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  ROrbFile* shapes = ObjCast<ROrbFile>(ED_GetWorkspace()->OrbItemFindChildNamed(COrbRefString("Shapes.orb"), false));
  ASSERT_NE(shapes, nullptr);
  // Generate Plane, in the studio.
  ASSERT_TRUE(MESH_CreatePlane(shapes, "Floor", 1000.0f, 8, 1));
  // Another program replaces Shapes.orb with its own objects.
  std::remove(path.c_str());
  ASSERT_TRUE(makeShapes("Theirs"));
  const std::string theirs = trvedtest::ReadAll(path);

  const std::string question =
      "Shapes.orb was changed by another program since it was opened. Replace it with this version?";
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDNO ? "No" : "Yes");
    int differing = -1;
    bool clicked = false;
    std::string asked;
    win32::ScriptedUser::Queue(win32::user::Answer(IDYES));  // "Are you sure you want to save ...?"
    win32::ScriptedUser::Queue(win32::user::Do([&](HWND box) {
      differing = OffComposed(box);
      char caption[64] = {};
      GetWindowTextA(box, caption, sizeof caption);
      asked = caption;
      clicked = Click(box, answer);
    }));
    ASSERT_TRUE(shapes->ExecuteCommandf("EditFileSave"));
    EXPECT_EQ(win32::ScriptedUser::Pending(), 0u);
    ASSERT_TRUE(clicked) << "no button to click";
    EXPECT_EQ(differing, 0) << "the screen shows the box as it was composed";
    EXPECT_EQ(asked, "Save File");
    const std::vector<win32::ShownBox> boxes = MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, question);
    EXPECT_EQ(boxes.back().answer, answer) << "the click on the screen answered it";
    const std::string now = trvedtest::ReadAll(path);
    if (answer == IDNO) {
      EXPECT_EQ(now, theirs) << "No leaves the other program's file";
      EXPECT_TRUE(shapes->OrbItemGetModified());
    } else {
      EXPECT_NE(now.find("FloorVertices"), std::string::npos) << "Yes writes the studio's objects";
      EXPECT_EQ(now.find("TheirsVertices"), std::string::npos);
      EXPECT_FALSE(shapes->OrbItemGetModified());
    }
  }
}

}  // namespace
}  // namespace changedfile
