// The short form of the command line on a workspace holding generated shapes: it
// shows a blueprint, runs commands on it and writes its frame.
#include <gtest/gtest.h>

#include "Core/Disk.h"
#include "Editor/MeshGenerators.h"
#include "Editor/tests/EdTestSupport.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "StudioRun.h"
#include "d3d8/FramePng.h"

using namespace TRV;

namespace {

// A workspace "Shapes.tws" whose folder Meshes holds the file Shapes.orb with a
// cube and a floor, saved to disk by the kernel; the studio's own folder.
class ShortFormTest : public edtest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    workspace = MakeWorkspace("Shapes", "Shapes");
    Init();
    ASSERT_TRUE(Main()->WorkspaceOpen(workspace.c_str()));
    ASSERT_TRUE(DISK_MakeFolder((mFolder + "/Shapes/Meshes").c_str()));
    auto* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
    folder->OrbItemSetParent(ED_GetWorkspace());
    folder->OrbItemSetName(COrbRefString("Meshes"));
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(folder);
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
    ASSERT_TRUE(MESH_CreatePlane(file, "Floor", 400.0f, 8, 1));
    ASSERT_TRUE(MESH_CreateCube(file, "Cube", 200.0f));
    file->OrbFileSetModified();
    ASSERT_TRUE(file->OrbFileSave());
    ASSERT_TRUE(Main()->WorkspaceClose());
  }
  // Runs the studio headless; its exit code, with standard output and error in out
  // and err.
  int Studio(std::vector<std::string> args) {
    args.insert(args.begin(), {"--registry", mFolder + "/registry"});
    trvedtest::Outcome run = trvedtest::RunStudio(mFolder, args);
    out = run.out;
    err = run.err;
    return run.code;
  }

  std::string workspace, out, err;
};

}  // namespace

TEST_F(ShortFormTest, ShowsTheFirstOrTheNamedBlueprintRunsCommandsAndWritesItsFrame) {
  // Without --entity the frame is of the workspace's first blueprint.
  const std::string first = mFolder + "/frames/first.png", cube = mFolder + "/frames/cube.png";
  ASSERT_EQ(Studio({workspace, "--frame", first}), 0) << err << out;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string why;
  ASSERT_TRUE(d3d8::ReadPng(first, &width, &height, &pixels, &why)) << why;
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);

  ASSERT_EQ(Studio({workspace, "--entity", "Cube", "--command", "render", "ToggleWireframe", "--command",
                    "Meshes/Shapes.orb/Cube", "BuildUnifiedAttributes", "--frame", cube}),
            0)
      << err << out;
  EXPECT_TRUE(d3d8::ReadPng(cube, &width, &height, &pixels, &why)) << why;

  // What cannot be done ends the run with exit code 1 and says what it was.
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case kCases[] = {
      {{workspace, "--entity", "Nobody", "--frame", cube}, "no blueprint named Nobody"},
      {{workspace, "--entity", "Cube", "--command", "render", "NoSuchCommand"}, "'NoSuchCommand' was not recognized"},
      {{workspace, "--command", "Meshes/Nothing.orb", "EditFileSave"}, "no item 'Meshes/Nothing.orb'"},
      {{mFolder + "/missing.tws"}, "cannot open the workspace"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Studio(c.args), 1) << c.said << ": " << out;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
}
