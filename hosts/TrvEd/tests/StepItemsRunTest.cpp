// Every step that names an item finds it one way: the item spelt as written. Two
// files whose names differ only in case (Meshes/Shapes.orb and Meshes/shapes.orb,
// each with a blueprint "Cube") are told apart by command, list, popup, tree,
// entity and answer pick alike, each acting on the file written and leaving the
// other as it was on disk; a name spelt as neither is refused by name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "StudioRun.h"
#include "d3d8/FramePng.h"

using trvedtest::Outcome;

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// How many pixels of a frame differ from its corner's colour.
int Drawn(const std::string& png) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  std::string why;
  if (!d3d8::ReadPng(png, &width, &height, &pixels, &why)) {
    ADD_FAILURE() << png << ": " << why;
    return -1;
  }
  int drawn = 0;
  for (uint32_t p : pixels) drawn += p != pixels[0];
  return drawn;
}

class StepItemsRunTest : public trvedtest::StudioFolderTest {
 protected:
  // The workspace $OUT/ws/Test.tws: Meshes/Shapes.orb holds a 200-unit cube
  // "Cube" and a cube "Spare"; Meshes/shapes.orb a flat plane named "Cube".
  void MakeCasePair() {
    Outcome made = Steps(
        "workspace new $OUT/ws/Test.tws Test\nanswer text Meshes\ncommand / EditFolderNewFolder\n"
        "answer text Shapes\ncommand Meshes EditFolderNewFile\nanswer text Tmp\ncommand Meshes EditFolderNewFile\n"
        "answer text Cube\nanswer text 200\npopup Meshes/Shapes.orb \"Generate/Generate Cube\"\n"
        "answer text Spare\nanswer text 100\npopup Meshes/Shapes.orb \"Generate/Generate Cube\"\n"
        "answer text Cube\nanswer text 400\nanswer text 8\nanswer text 1\n"
        "popup Meshes/Tmp.orb \"Generate/Generate Plane\"\nsave\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    std::filesystem::rename(out + "/ws/Meshes/Tmp.orb", Lower());
    upper = Bytes(Upper());
    lower = Bytes(Lower());
    ASSERT_FALSE(upper.empty());
    ASSERT_FALSE(lower.empty());
    ASSERT_NE(upper, lower);
  }
  std::string Upper() const { return out + "/ws/Meshes/Shapes.orb"; }
  std::string Lower() const { return out + "/ws/Meshes/shapes.orb"; }
  // Both files back as made.
  void Restore() {
    std::ofstream(Upper(), std::ios::binary) << upper;
    std::ofstream(Lower(), std::ios::binary) << lower;
  }

  std::string upper, lower;
};

}  // namespace

TEST_F(StepItemsRunTest, EveryStepActsOnTheFileSpeltAsWritten) {
  MakeCasePair();
  enum Kept { kBoth, kUpperOnly, kLowerOnly };
  struct Case {
    const char* what;
    std::string steps;  // after the workspace is opened
    int code;
    Kept kept;                                 // which files are still on disk
    std::function<void(const Outcome&)> more;  // further checks
  } cases[] = {
      {"popup lower", "answer yes\npopup Meshes/shapes.orb Delete\n", 0, kUpperOnly, nullptr},
      {"popup upper", "answer yes\npopup Meshes/Shapes.orb Delete\n", 0, kLowerOnly, nullptr},
      {"command lower", "answer yes\ncommand Meshes/shapes.orb EditDelete\n", 0, kUpperOnly, nullptr},
      {"command upper", "answer yes\ncommand Meshes/Shapes.orb EditDelete\n", 0, kLowerOnly, nullptr},
      // The tree selects the node; its popup (Shift+F10) is then the selected one's.
      {"tree lower", "tree Meshes/shapes.orb\nanswer menu Delete\nanswer yes\nkey Shift+F10\n", 0, kUpperOnly, nullptr},
      {"tree upper", "tree Meshes/Shapes.orb\nanswer menu Delete\nanswer yes\nkey Shift+F10\n", 0, kLowerOnly, nullptr},
      {"list lower", "list Meshes/shapes.orb\n", 0, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.out.find("shapes.orb (ROrbFile)"), std::string::npos) << run.out;
         EXPECT_EQ(run.out.find("SpareModel"), std::string::npos) << run.out;
       }},
      {"list upper", "list Meshes/Shapes.orb\n", 0, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.out.find("Shapes.orb (ROrbFile)"), std::string::npos) << run.out;
         EXPECT_NE(run.out.find("SpareModel"), std::string::npos) << run.out;
       }},
      // Generated into the one written and saved from the one written: the other
      // file keeps its bytes.
      {"popup lower changed and saved",
       "answer text Floor\nanswer text 100\nanswer text 1\nanswer text 1\n"
       "popup Meshes/shapes.orb \"Generate/Generate Plane\"\nanswer yes\npopup Meshes/shapes.orb Save\n",
       0, kBoth,
       [this](const Outcome&) {
         EXPECT_EQ(Bytes(Upper()), upper);
         EXPECT_NE(Bytes(Lower()).find("FloorModel"), std::string::npos);
       }},
      // The Select Entry box of Move picks the file written. The move is looked at
      // in the lists and then dropped unsaved, as Exit's Yes drops it.
      {"answer pick lower",
       "answer pick Meshes/shapes.orb\npopup Meshes/Shapes.orb/SpareModel Move...\nlist Meshes/Shapes.orb\n"
       "list Meshes/shapes.orb\nanswer yes\n",
       0, kBoth,
       [](const Outcome& run) {
         const size_t second = run.out.find("shapes.orb (ROrbFile)");
         ASSERT_NE(second, std::string::npos) << run.out;
         EXPECT_EQ(run.out.find("SpareModel ("), run.out.find("SpareModel (", second)) << run.out;
         EXPECT_NE(run.out.find("SpareModel (", second), std::string::npos) << run.out;
       }},
      // A file's class node (no item of its own) is reached below the file written.
      {"popup on a class node of lower",
       "answer yes\npopup \"Meshes/shapes.orb/Entity Blueprint\" \"Delete All\"\nlist Meshes/Shapes.orb\n"
       "list Meshes/shapes.orb\nanswer yes\n",
       0, kBoth,
       [](const Outcome& run) {
         const size_t second = run.out.find("shapes.orb (ROrbFile)");
         ASSERT_NE(second, std::string::npos) << run.out;
         EXPECT_LT(run.out.find("(ROrbBlueprint)"), second) << run.out;
         EXPECT_EQ(run.out.find("(ROrbBlueprint)", second), std::string::npos) << run.out;
       }},
      // Spelt as neither: refused by name, nothing deleted.
      {"command in other letters", "answer yes\ncommand Meshes/SHAPES.orb EditDelete\n", 1, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.err.find("'Meshes/SHAPES.orb' is spelt as none of '"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'Shapes.orb'"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'shapes.orb'"), std::string::npos) << run.err;
       }},
      {"popup in other letters", "answer yes\npopup Meshes/SHAPES.orb Delete\n", 1, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.err.find("is spelt as none of '"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'shapes.orb'"), std::string::npos) << run.err;
       }},
      {"tree in other letters", "tree Meshes/sHAPES.orb\n", 1, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.err.find("is spelt as none of '"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'shapes.orb'"), std::string::npos) << run.err;
       }},
      {"list in other letters", "list Meshes/SHAPES.ORB\n", 1, kBoth, nullptr},
      {"entity in other letters", "entity cube\n", 1, kBoth,
       [](const Outcome& run) {
         EXPECT_NE(run.err.find("the blueprint 'cube' is spelt as none of '"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'Meshes/Shapes.orb/Cube'"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("'Meshes/shapes.orb/Cube'"), std::string::npos) << run.err;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restore();
    Outcome run = Steps("workspace open $OUT/ws/Test.tws\n" + c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_EQ(Exists(Upper()), c.kept != kLowerOnly);
    EXPECT_EQ(Exists(Lower()), c.kept != kUpperOnly);
    if (c.kept == kLowerOnly) EXPECT_EQ(Bytes(Lower()), lower);
    if (c.kept == kUpperOnly) EXPECT_EQ(Bytes(Upper()), upper);
    if (c.more) c.more(run);
  }
}

// The entity step takes a path as well as a name: of two blueprints "Cube", the
// one of the file written shows (the standing cube fills the frame's middle, the
// plane lying flat shows as a line).
TEST_F(StepItemsRunTest, TheEntityStepShowsTheBlueprintOfThePathWritten) {
  MakeCasePair();
  int drawn[2] = {};
  const char* const files[] = {"Shapes.orb", "shapes.orb"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    const std::string frame = out + "/frame" + std::to_string(i) + ".png";
    Outcome run = Steps("workspace open $OUT/ws/Test.tws\nentity Meshes/" + std::string(files[i]) +
                        "/Cube\npasses 3\nframe " + frame + "\ndump\n");
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("entity: Cube"), std::string::npos) << run.out;
    drawn[i] = Drawn(frame);
  }
  EXPECT_GT(drawn[0], 4 * drawn[1]) << "the cube of Shapes.orb fills more of the frame than the plane of shapes.orb";
  Outcome run = Steps("workspace open $OUT/ws/Test.tws\nentity Meshes/shapes.orb/CubeModel\n");
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("the item 'Meshes/shapes.orb/CubeModel' is no blueprint"), std::string::npos) << run.err;
}

// Batch Import Viseme Text asks for several files in one open box: a script chooses
// them as several paths of one folder, or as the quoted list a person types into
// the box's name field; either way each file makes its curve, and the box's count
// is of the files chosen.
TEST_F(StepItemsRunTest, TheBatchImportTakesSeveralFilesFromTheOpenBox) {
  const char* const lip = "AniMeter\n200 Function Curve 1 Cage 0\nCage 2 0 0.5 0 100 1 0\n";
  for (const char* name : {"hello.lip", "speech.lip", "other.lip"}) std::ofstream(out + "/" + name) << lip;
  const std::string setUp =
      "workspace new $OUT/ws/Test.tws Test\nanswer text Faces\ncommand / EditFolderNewFile\n"
      "answer pick \"Entity Scripts\"\nanswer text Talk\npopup Faces.orb \"New Object...\"\n"
      "answer pick \"Bone Frames\"\nanswer text Visemes\npopup Faces.orb \"New Object...\"\n";
  const std::string import =
      "answer pick Faces.orb/Visemes\nanswer text P\nanswer ok\n"
      "popup Faces.orb/Talk \"Scripts/Batch Import Viseme Text...\"\nlist Faces.orb\n";
  const struct {
    const char* what;
    std::string open;
  } cases[] = {
      {"several paths", "open $OUT/hello.lip $OUT/speech.lip\n"},
      {"a quoted list", "open \"$OUT/\\\"hello.lip\\\" \\\"speech.lip\\\"\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(out + "/ws");
    Outcome run = Steps(setUp + "answer yes\n" + c.open + import + "save\n");
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    for (const char* curve : {"Phello (ROrbLipsyncCurve)", "Pspeech (ROrbLipsyncCurve)"})
      EXPECT_NE(run.out.find(curve), std::string::npos) << curve << "\n" << run.out;
    EXPECT_EQ(run.out.find("Pother"), std::string::npos) << run.out;
  }
  // Files of two folders are never one choice of the box.
  Outcome run = Steps(setUp + "answer yes\nopen $OUT/hello.lip $OUT/ws/speech.lip\n" + import);
  EXPECT_EQ(run.code, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("the files chosen together are of one folder"), std::string::npos) << run.err;
}
