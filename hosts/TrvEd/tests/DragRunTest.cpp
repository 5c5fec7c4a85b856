// A scripted drag is a person's: it starts with the pointer inside the render
// window, so that from the first view a script turns the cube either way and
// zooms in or out, each judged by the frame after it; a drag the screen's edge
// would stop, or one that leaves the view as it was, fails naming why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "StudioRun.h"
#include "d3d8/FramePng.h"

using trvedtest::Outcome;

namespace {

class DragRunTest : public trvedtest::StudioFolderTest {
 protected:
  // A workspace whose Shapes.orb holds a saved 200-unit cube, at out/ws/W.tws.
  void MakeCube() {
    Outcome made = Steps("workspace new $OUT/ws/W.tws W\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                         "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
  }
  // The cube shown from the start, its frame written before and after `drag`.
  Outcome DragFromTheStart(const std::string& drag) {
    std::remove((out + "/before.png").c_str());
    std::remove((out + "/after.png").c_str());
    return Steps("workspace open $OUT/ws/W.tws\nentity Cube\nframe $OUT/before.png\n" + drag +
                 "\nframe $OUT/after.png\n");
  }
  std::vector<uint32_t> Pixels(const std::string& name) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::string why;
    EXPECT_TRUE(d3d8::ReadPng(out + "/" + name, &width, &height, &pixels, &why)) << name << ": " << why;
    EXPECT_EQ(width, 640);
    return pixels;
  }
};

TEST_F(DragRunTest, FromTheStartEachDirectionMovesTheView) {
  MakeCube();
  const char* const kDrags[] = {
      "drag left 120 0",  "drag left -120 0",  // turn either way about the vertical
      "drag left 0 80",   "drag left 0 -80",   // and about the horizontal
      "drag right 0 100", "drag right 0 -200", // zoom in and out
  };
  for (const char* drag : kDrags) {
    SCOPED_TRACE(drag);
    Outcome run = DragFromTheStart(drag);
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const std::vector<uint32_t> before = Pixels("before.png"), after = Pixels("after.png");
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before, after) << "the frame after the drag shows the view moved";
  }
}

TEST_F(DragRunTest, ADragThatCannotMoveTheViewAsAskedFailsNamingWhy) {
  MakeCube();
  struct Row {
    const char* drag;
    const char* said;
  } const kRows[] = {
      // The right button zooms by moves up and down; the middle one is bound to nothing.
      {"drag right 120 0", "steps.trv:4: drag: the render window's view did not change: no binding of the right "
                           "button moves it by a drag of 120, 0"},
      {"drag middle 0 50", "steps.trv:4: drag: the render window's view did not change: no binding of the middle "
                           "button moves it by a drag of 0, 50"},
      {"drag left -1279 0", "steps.trv:4: drag: the pointer cannot move -1279, 0: from the render window's centre ("},
      {"drag right 0 1023", "steps.trv:4: drag: the pointer cannot move 0, 1023: from the render window's centre ("},
  };
  // Without an entity the render window takes no input.
  Outcome bare = Steps("workspace open $OUT/ws/W.tws\ndrag left 120 0\n");
  EXPECT_EQ(bare.code, 1) << bare.out << bare.err;
  EXPECT_NE(bare.err.find("steps.trv:2: drag: the render window shows no entity, so a drag moves nothing"),
            std::string::npos)
      << bare.err;
  // Nor does it while hidden, whatever it shows.
  Outcome hidden = Steps("workspace open $OUT/ws/W.tws\nentity Cube\nmenu View/Render Window\ndrag left 120 0\n");
  EXPECT_EQ(hidden.code, 1) << hidden.out << hidden.err;
  EXPECT_NE(hidden.err.find("steps.trv:4: drag: the render window is hidden, so a drag moves nothing"), std::string::npos)
      << hidden.err;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.drag);
    Outcome run = DragFromTheStart(row.drag);
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("frame: " + out + "/before.png"), std::string::npos) << "the steps before it ran";
    EXPECT_EQ(run.out.find("after.png"), std::string::npos) << "and none after it";
  }

  // The pointer reaches each edge of the screen and fails one pixel past it.
  Outcome off = DragFromTheStart("drag left -1279 -1023");
  int x = -1, y = -1, right = -1, bottom = -1;
  const size_t at = off.err.find("from the render window's centre (");
  ASSERT_NE(at, std::string::npos) << off.err;
  ASSERT_EQ(std::sscanf(off.err.c_str() + at, "from the render window's centre (%d, %d) it would leave the screen "
                                              "(0, 0) to (%d, %d)",
                        &x, &y, &right, &bottom),
            4)
      << off.err;
  ASSERT_GT(x, 0);
  ASSERT_GT(y, 0);
  struct Edge {
    int dx, dy;
  } const kEdges[] = {{-x, 0}, {right - x, 0}, {0, -y}, {0, bottom - y}};
  for (const Edge& edge : kEdges) {
    for (const int past : {0, 1}) {
      const int dx = edge.dx + (edge.dx < 0 ? -past : edge.dx > 0 ? past : 0);
      const int dy = edge.dy + (edge.dy < 0 ? -past : edge.dy > 0 ? past : 0);
      const std::string drag = "drag left " + std::to_string(dx) + " " + std::to_string(dy);
      SCOPED_TRACE(drag);
      Outcome run = DragFromTheStart(drag);
      EXPECT_EQ(run.code, past ? 1 : 0) << run.out << run.err;
      if (past) EXPECT_NE(run.err.find("it would leave the screen"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
