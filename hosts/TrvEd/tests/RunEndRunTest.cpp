// The end of a scripted run is a person's Exit: the changes it would drop are
// asked about in Exit's own box, whether the script says `quit`, simply ends, or
// picks File > Exit, and after a Save All that left a file unsaved. The answers
// given before decide; unanswered, the run fails naming the box, and the file on
// disk says what was kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../StepKinds.h"
#include "StudioRun.h"

using trvedtest::Outcome;

namespace {

class RunEndRunTest : public trvedtest::StudioFolderTest {};

// A workspace whose file Shapes.orb holds a saved cube, and then, unsaved, a plane.
const char kUnsavedPlane[] =
    "workspace new $OUT/ws/W.tws W\n"
    "answer text Shapes\ncommand / EditFolderNewFile\n"
    "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\n"
    "save\n"
    "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
    "popup Shapes.orb \"Generate/Generate Plane\"\n";
// The line of the first step after kUnsavedPlane.
constexpr int kTailLine = 13;

const char kUnsaved[] = "message box 'Confirm Exit' (\"You have unsaved changes in this workspace.";

std::string At(int line) { return "steps.trv:" + std::to_string(kTailLine + line) + ": "; }

TEST_F(RunEndRunTest, TheRunsEndAsksExitsQuestionAboutUnsavedWork) {
  struct Row {
    const char* what;
    std::string tail;  // the steps after the unsaved plane
    int code;
    std::string said;  // on standard error; "" for nothing
    bool planeSaved;
  } const kRows[] = {
      {"quit unanswered", "quit\n", 1, At(0) + "quit: " + kUnsaved, false},
      {"the end unanswered", "", 1, "steps.trv: the end of the steps: " + std::string(kUnsaved), false},
      {"the end after a step that moves nothing", "list\n", 1, "steps.trv: the end of the steps: " + std::string(kUnsaved), false},
      {"File > Exit unanswered", "menu File/Exit\n", 1, At(0) + "menu: " + kUnsaved, false},
      {"quit answered Yes drops the plane", "answer yes\nquit\n", 0, "", false},
      {"the end answered Yes drops the plane", "answer yes\n", 0, "", false},
      {"quit answered No goes on to the steps after it", "answer no\nquit\nsave\n", 0, "", true},
      {"quit answered No as the last step is asked again at the end", "answer no\nquit\n", 1,
       "steps.trv: the end of the steps: " + std::string(kUnsaved), false},
      {"the end answered No keeps the changes and fails", "answer no\n", 1,
       "steps.trv: the end of the steps: \"Confirm Exit\" was answered No, and no step is left: the unsaved changes "
       "in the workspace \"W\" would be lost",
       false},
      {"an answer the question did not take", "answer yes\nanswer yes\nquit\n", 1,
       At(2) + "quit: 1 answer(s) were not asked for", false},
      {"File > Exit answered Yes as the last step ends the run", "answer yes\nmenu File/Exit\n", 0, "", false},
      {"File > Exit answered No goes on to the steps after it", "answer no\nmenu File/Exit\nsave\n", 0, "", true},
      {"a step after a confirmed File > Exit fails naming it", "answer yes\nmenu File/Exit\nsave\n", 1,
       At(2) + "save: the studio has exited (File > Exit was confirmed at ", false},
      // quit is the same Exit, and ends the same way.
      {"a step after a confirmed quit fails naming it", "answer yes\nquit\nsave\n", 1,
       At(2) + "save: the studio has exited (File > Exit was confirmed at " + out + "/steps.trv:" +
           std::to_string(kTailLine + 1) + ": quit), so no step after it can run",
       false},
      {"an answer File > Exit did not take", "answer yes\nanswer yes\nmenu File/Exit\n", 1,
       At(2) + "menu: 1 answer(s) were not asked for", false},
      // Closing the workspace, by its menu or by opening or making another, asks
      // as a person's close does, and a No keeps it open and is named.
      {"Close Workspace unanswered", "menu File/Close Workspace\n", 1,
       At(0) + "menu: message box 'Close Workspace' (\"You have unsaved changes in this workspace.", false},
      {"Close Workspace answered Yes drops the plane", "answer yes\nmenu File/Close Workspace\n", 0, "", false},
      {"Close Workspace answered No keeps it for the end to ask about", "answer no\nmenu File/Close Workspace\n", 1,
       "steps.trv: the end of the steps: " + std::string(kUnsaved), false},
      {"another workspace opened unanswered", "workspace open $OUT/ws/W.tws\n", 1,
       At(0) + "workspace: message box 'Close Workspace' (\"You have unsaved changes in this workspace.", false},
      {"another workspace opened answered Yes", "answer yes\nworkspace open $OUT/ws/W.tws\n", 0, "", false},
      {"another workspace opened answered No", "answer no\nworkspace open $OUT/ws/W.tws\nsave\n", 1,
       "/W.tws: \"Close Workspace\" was answered No, and the workspace \"W\" stays open with its unsaved changes",
       false},
      {"a new workspace made answered No", "answer no\nworkspace new $OUT/ws/N/N.tws N\nsave\n", 1,
       "/N.tws: \"Close Workspace\" was answered No, and the workspace \"W\" stays open with its unsaved changes",
       false},
      {"saved, the end asks nothing", "save\n", 0, "", true},
      {"saved, quit asks nothing", "save\nquit\n", 0, "", true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    std::system(("rm -rf '" + out + "/ws'").c_str());
    Outcome run = Steps(kUnsavedPlane + row.tail);
    EXPECT_EQ(run.code, row.code) << run.out << run.err;
    if (row.said.empty())
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    const std::string shapes = trvedtest::ReadAll(out + "/ws/Shapes.orb");
    EXPECT_NE(shapes.find("CubeVertices"), std::string::npos) << "the saved cube stays";
    EXPECT_EQ(shapes.find("FloorVertices") != std::string::npos, row.planeSaved);
  }
}

// A Save All where one file was answered No leaves that file's changes unsaved,
// and the run's end asks about them; Yes then drops them, leaving the other
// program's file as it was.
TEST_F(RunEndRunTest, ASaveAllWithAFileAnsweredNoIsAskedAboutAtTheEnd) {
  // Two files, each with a plane generated after they were saved empty; the frame
  // is written over Props.orb, as another program would replace it, so that Save
  // All asks about Props.orb and, answered No, saves only Shapes.orb.
  const std::string setup =
      "workspace new $OUT/ws/W.tws W\n"
      "answer text Props\ncommand / EditFolderNewFile\n"
      "answer text Shapes\ncommand / EditFolderNewFile\n"
      "save\n"
      "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
      "popup Shapes.orb \"Generate/Generate Plane\"\n"
      "answer text Rug\nanswer text 100\nanswer text 2\nanswer text 1\n"
      "popup Props.orb \"Generate/Generate Plane\"\n"
      "entity Floor\nframe $OUT/ws/Props.orb\n"
      "answer yes\nanswer no\nanswer ok\ncommand / EditFolderSaveAll\n";
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered Yes" : "unanswered");
    std::system(("rm -rf '" + out + "/ws'").c_str());
    Outcome run = Steps(setup + (answered ? "answer yes\n" : ""));
    EXPECT_EQ(run.code, answered ? 0 : 1) << run.out << run.err;
    if (answered)
      EXPECT_EQ(run.err, "");
    else
      EXPECT_NE(run.err.find("steps.trv: the end of the steps: " + std::string(kUnsaved)), std::string::npos)
          << run.err;
    EXPECT_NE(trvedtest::ReadAll(out + "/ws/Shapes.orb").find("FloorVertices"), std::string::npos)
        << "Save All saved the file answered for";
    const std::string props = trvedtest::ReadAll(out + "/ws/Props.orb");
    EXPECT_EQ(props.rfind("\x89PNG", 0), 0u) << "the other program's file stays";
    EXPECT_EQ(props.find("RugVertices"), std::string::npos);
  }
}

// Once the studio has exited, the run is over: every kind of step after the step
// that ended it fails, naming that step, and leaves the disk as the exit alone
// left it (no frame written, no file saved, no workspace made). A quit is walked
// here; File > Exit ends the run the same way (its rows above).
TEST_F(RunEndRunTest, EveryKindOfStepAfterTheStudioExitedFails) {
  const std::string clean = "workspace new $OUT/ws/W.tws W\nquit\n";
  Outcome alone = Steps(clean);
  ASSERT_EQ(alone.code, 0) << alone.out << alone.err;
  const auto left = trvedtest::FolderBytes(out);
  ASSERT_TRUE(left.count("ws/W.tws")) << "the exit leaves the workspace made";
  for (const trved::StepKind& kind : trved::StepKinds()) {
    SCOPED_TRACE(kind.example);
    std::filesystem::remove_all(out + "/ws");
    Outcome run = Steps(clean + kind.example + "\n");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("steps.trv:3: " + std::string(kind.verb) +
                           ": the studio has exited (File > Exit was confirmed at " + out +
                           "/steps.trv:2: quit), so no step after it can run"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(trvedtest::FolderBytes(out), left);
  }
  // The steps after it are never begun: a step that would fail on its own (no such
  // entity) fails for the exit, and the frame after it is not written.
  std::filesystem::remove_all(out + "/ws");
  Outcome run = Steps(clean + "entity NoSuchThing\nframe $OUT/x.png\n");
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("steps.trv:3: entity: the studio has exited"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(out + "/x.png"));
}

}  // namespace
