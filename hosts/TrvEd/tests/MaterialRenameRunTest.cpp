// A material renamed on the materials page of its Edit Object dialog, in a run of
// the studio: models find their materials by name, so a model still naming the old
// name loses its look. The rename says so when it is made, naming the model and what
// it now draws, and an --alerts run fails on that warning unless it is answered; a
// rename that leaves every model its look says nothing. However a model comes to
// name a material that is not there, it draws flat grey.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "StudioRun.h"
#include "d3d8/FramePng.h"

namespace {

class MaterialRenameRunTest : public trvedtest::StudioFolderTest {
 protected:
  // Runs `steps` (written to steps.trv in the folder), with --alerts when asked.
  trvedtest::Outcome Run(const std::string& steps, bool alerts) {
    const std::string path = out + "/steps.trv";
    std::ofstream(path) << steps;
    std::vector<std::string> args{"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out};
    if (alerts) args.push_back("--alerts");
    args.insert(args.end(), {"--script", path});
    return trvedtest::RunStudio(out, args);
  }
  // The pixel at the frame's centre, where the cube's front face is; 0 when the
  // frame cannot be read.
  static uint32_t Centre(const std::string& png) {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::string why;
    if (!d3d8::ReadPng(png, &width, &height, &pixels, &why)) {
      ADD_FAILURE() << why;
      return 0;
    }
    return pixels[size_t(height / 2) * size_t(width) + size_t(width / 2)];
  }
  static bool Grey(uint32_t argb) {
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return r == g && g == b;
  }
};

// The tour's cube, textured by the samples' "default" image, its frame before the
// rename; then the materials page of CubeMaterials, whose first material the model
// CubeModel names.
const char kCube[] =
    "workspace new $OUT/ws/Sample.tws Sample " TRVED_SAMPLES "/Textures\n"
    "answer text Meshes\n"
    "command / EditFolderNewFolder\n"
    "answer text Shapes\n"
    "command Meshes EditFolderNewFile\n"
    "answer text Cube\n"
    "answer text 200\n"
    "popup Meshes/Shapes.orb \"Generate/Generate Cube\"\n"
    "entity Cube\n"
    "passes 3\n"
    "frame $OUT/before.png\n"
    "popup Meshes/Shapes.orb/CubeMaterials \"Modify...\"\n";

// The entity keeps copies of its materials: shown again, it takes the edit.
const char kAfter[] = "entity Cube\npasses 3\nframe $OUT/after.png\nsave\nquit\n";

}  // namespace

TEST_F(MaterialRenameRunTest, ARenameThatUnbindsAModelSaysWhichAndWhatItDraws) {
  const std::string warning =
      "Material \"CubeMaterial\" of Meshes/Shapes.orb/CubeMaterials is now \"Renamed\", but models find their "
      "materials by name, and 1 model still names \"CubeMaterial\": Meshes/Shapes.orb/CubeModel (MaterialName 0) "
      "draws those triangles with no material: untextured, flat grey.";
  const struct {
    const char* what;
    const char* rename;  // the steps on the materials page
    bool alerts;
    int code;
    bool warned;  // the warning is in the log
    bool grey;    // the cube is drawn without its material afterwards
    const char* failure;  // on standard error, or null
  } rows[] = {
      {"the model's material renamed", "select 1045 0\nanswer text Renamed\nclick 1047\n", false, 0, true, true,
       nullptr},
      {"the same with --alerts, the box unanswered", "select 1045 0\nanswer text Renamed\nclick 1047\n", true, 1,
       true, true, "steps.trv:15: click: a box the run did not answer: message box 'Torva Studio - Alert' (\"[Warning] Material "
       "\"CubeMaterial\""},
      {"the same with --alerts, the box answered", "select 1045 0\nanswer text Renamed\nanswer ok\nclick 1047\n",
       true, 0, true, true, nullptr},
      // A material no model names: the model keeps its look, and nothing is said.
      {"another material renamed",
       "answer text Spare\nclick 1046\nselect 1045 1\nanswer text Extra\nclick 1047\n", true, 0, false, false,
       nullptr},
      // A material of the old name in a set the model does not list: renamed, it
      // takes no model's look, and nothing is said.
      {"the name in a set the model does not list",
       "answer text Box\nanswer text 100\npopup Meshes/Shapes.orb \"Generate/Generate Cube\"\n"
       "popup Meshes/Shapes.orb/BoxMaterials \"Modify...\"\nanswer text CubeMaterial\nclick 1046\n"
       "answer text Other\nclick 1047\n",
       true, 0, false, false, nullptr},
      // Back to the name the model gives: the look comes back; the first rename said so.
      {"renamed and renamed back",
       "select 1045 0\nanswer text Renamed\nanswer ok\nclick 1047\nanswer text CubeMaterial\nclick 1047\n", true, 0,
       true, false, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row makes its workspace anew.
    std::system(("rm -rf '" + out + "/ws'").c_str());
    const trvedtest::Outcome run =
        Run(std::string(kCube) + row.rename + kAfter, row.alerts);
    EXPECT_EQ(run.code, row.code) << run.err << run.out;
    EXPECT_EQ(run.out.find(warning) != std::string::npos, row.warned) << run.out;
    if (row.failure) {
      EXPECT_NE(run.err.find(row.failure), std::string::npos) << run.err;
      continue;
    }
    // The frame shows what the warning said: the textured cube turned flat grey.
    const uint32_t before = Centre(out + "/before.png"), after = Centre(out + "/after.png");
    EXPECT_FALSE(Grey(before)) << std::hex << before;
    EXPECT_EQ(Grey(after), row.grey) << std::hex << after;
    EXPECT_EQ(after == before, !row.grey) << std::hex << before << " " << after;
  }
}

// A material deleted on the materials page leaves the model naming it as a rename
// does: the delete says so, and an --alerts run fails on it unless it is answered.
TEST_F(MaterialRenameRunTest, ADeleteThatUnbindsAModelSaysWhichAndWhatItDraws) {
  const std::string warning =
      "Material \"CubeMaterial\" of Meshes/Shapes.orb/CubeMaterials is deleted, but models find their materials by "
      "name, and 1 model still names \"CubeMaterial\": Meshes/Shapes.orb/CubeModel (MaterialName 0) draws those "
      "triangles with no material: untextured, flat grey.";
  const struct {
    const char* what;
    const char* steps;  // on the materials page
    int code;
    bool warned;
    bool grey;
  } rows[] = {
      {"the model's material deleted, the box unanswered", "select 1045 0\nanswer yes\nclick 1048\n", 1, true, true},
      {"the model's material deleted, the box answered", "select 1045 0\nanswer yes\nanswer ok\nclick 1048\n", 0,
       true, true},
      {"another material deleted", "answer text Spare\nclick 1046\nselect 1045 1\nanswer yes\nclick 1048\n", 0,
       false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::system(("rm -rf '" + out + "/ws'").c_str());
    const trvedtest::Outcome run = Run(std::string(kCube) + row.steps + kAfter, true);
    EXPECT_EQ(run.code, row.code) << run.err << run.out;
    EXPECT_EQ(run.out.find(warning) != std::string::npos, row.warned) << run.out;
    if (row.code != 0) {
      EXPECT_NE(run.err.find("a box the run did not answer: message box 'Torva Studio - Alert' (\"[Warning] Material "
                             "\"CubeMaterial\" of Meshes/Shapes.orb/CubeMaterials is deleted"),
                std::string::npos)
          << run.err;
      continue;
    }
    const uint32_t before = Centre(out + "/before.png"), after = Centre(out + "/after.png");
    EXPECT_FALSE(Grey(before)) << std::hex << before;
    EXPECT_EQ(Grey(after), row.grey) << std::hex << after;
  }
}

// However a model comes to name a material that is not there, it draws untextured,
// flat grey, as the warning and the README say, and not the look of whatever was
// drawn before it: shown before the rename and again after it, first shown after
// it, after the workspace is saved and opened again, after a delete, with a name no
// set holds as the file is read, with its materials object gone, at another level
// of detail; in wireframe (F5) its edges show in the lines' colour.
TEST_F(MaterialRenameRunTest, AModelWhoseMaterialIsGoneDrawsFlatGreyHoweverItCameToBe) {
  // The tour's cube, not shown yet.
  const std::string made =
      "workspace new $OUT/ws/Sample.tws Sample " TRVED_SAMPLES "/Textures\n"
      "answer text Meshes\ncommand / EditFolderNewFolder\nanswer text Shapes\ncommand Meshes EditFolderNewFile\n"
      "answer text Cube\nanswer text 200\npopup Meshes/Shapes.orb \"Generate/Generate Cube\"\n";
  const std::string rename =
      "popup Meshes/Shapes.orb/CubeMaterials \"Modify...\"\nselect 1045 0\nanswer text Renamed\nanswer ok\n"
      "click 1047\n";
  const std::string show = "entity Cube\npasses 3\nframe $OUT/after.png\n";
  const std::string reopen = "workspace open $OUT/ws/Sample.tws\n" + show + "quit\n";
  constexpr uint32_t kFlatGrey = 0x808080, kLines = 0xFFFFFF;
  const struct {
    const char* what;
    std::string steps;   // after the cube is made; the run saves and quits after them
    std::string second;  // a second run's steps, or empty
    uint32_t centre;     // 0xRRGGBB at the frame's centre
    const char* stats;   // in the statistics line, or null
    const char* saved;   // in the saved Meshes/Shapes.orb, or null
  } rows[] = {
      {"shown before the rename and again after it", "entity Cube\npasses 3\n" + rename + show, "", kFlatGrey,
       nullptr, nullptr},
      {"first shown after the rename", rename + show, "", kFlatGrey, nullptr, nullptr},
      {"renamed, saved, and first shown after the workspace is opened again", rename, reopen, kFlatGrey, nullptr,
       "Renamed"},
      {"first shown after a delete",
       "popup Meshes/Shapes.orb/CubeMaterials \"Modify...\"\nselect 1045 0\nanswer yes\nanswer ok\nclick 1048\n" +
           show,
       "", kFlatGrey, nullptr, nullptr},
      // The model's MaterialName (row 7 of its Attributes page) names a material no
      // set holds; the file is read again with it.
      {"a name no set holds, as the file is read",
       "popup Meshes/Shapes.orb/CubeModel \"Modify...\"\nanswer text Nowhere\ndblclick 1042 7 3\n", reopen,
       kFlatGrey, nullptr, "Nowhere"},
      {"its materials object deleted", "answer yes\npopup Meshes/Shapes.orb/CubeMaterials Delete\n" + show, "",
       kFlatGrey, nullptr, nullptr},
      // Zoomed out 600 units: the second of five levels.
      {"at another level of detail",
       "popup Meshes \"Utilities/Level of Detail for All\"\n" + rename +
           "entity Cube\ndrag right 0 -300\ndrag right 0 -300\npasses 3\nstats\nframe $OUT/after.png\n",
       "", kFlatGrey, "Level: 2/5", nullptr},
      // The cube's diagonals cross at the centre.
      {"in wireframe", rename + "entity Cube\npress F5\npasses 3\nframe $OUT/after.png\n", "", kLines, nullptr,
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::system(("rm -rf '" + out + "/ws' '" + out + "/after.png'").c_str());
    trvedtest::Outcome run = Run(made + row.steps + "save\nquit\n", true);
    EXPECT_EQ(run.code, 0) << run.err << run.out;
    if (run.code != 0) continue;
    if (row.stats) EXPECT_NE(run.out.find(row.stats), std::string::npos) << run.out;
    if (row.saved)
      EXPECT_NE(trvedtest::ReadAll(out + "/ws/Meshes/Shapes.orb").find(row.saved), std::string::npos) << row.saved;
    if (!row.second.empty()) {
      run = Run(row.second, true);
      EXPECT_EQ(run.code, 0) << run.err << run.out;
      if (run.code != 0) continue;
    }
    EXPECT_EQ(Centre(out + "/after.png") & 0xFFFFFFu, row.centre) << std::hex << Centre(out + "/after.png");
  }
}
