// A step fails, naming why, where the window it reaches takes no action for it, as
// a person sees nothing happen there: the render window takes no key, drag or
// command and has no statistics while it shows no entity or is hidden, a key that
// nothing is bound to runs nothing, a read-only field takes no typing, and the
// empty space of a list that offers no menu there takes no double-click, nor any
// other window a key nothing acts on. A scripted key acts as a person's key in the
// same state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../StepKinds.h"
#include "StudioRun.h"

using trvedtest::Outcome;

namespace {

class IdleStepRunTest : public trvedtest::StudioFolderTest {
 protected:
  // A workspace whose Shapes.orb holds a saved 200-unit cube, at out/ws/W.tws.
  void MakeCube() {
    Outcome made = Steps("workspace new $OUT/ws/W.tws W\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                         "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
    ASSERT_EQ(made.code, 0) << made.out << made.err;
  }
};

// Every kind of step the table says may do nothing is played where it does (the
// workspace open, no entity shown): it fails at its line, the step after it does
// not run, and the disk is as the open alone left it.
TEST_F(IdleStepRunTest, EveryKindOfStepThatDoesNothingFailsNamingWhy) {
  MakeCube();
  const std::string open = "workspace open $OUT/ws/W.tws\n";
  Outcome alone = Steps(open);
  ASSERT_EQ(alone.code, 0) << alone.out << alone.err;
  const auto left = trvedtest::FolderBytes(out);
  int walked = 0;
  for (const trved::StepKind& kind : trved::StepKinds()) {
    if (!kind.idle) continue;
    SCOPED_TRACE(kind.idle);
    ++walked;
    Outcome run = Steps(open + kind.idle + "\ndump\n");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    const std::string at = "steps.trv:2: " + std::string(kind.verb) + ": ";
    const size_t said = run.err.find(at);
    EXPECT_NE(said, std::string::npos) << run.err;
    if (said != std::string::npos)
      EXPECT_GT(run.err.find('\n', said), said + at.size() + 20) << "the failure says why: " << run.err;
    EXPECT_EQ(run.out.find("caption:"), std::string::npos) << "the step after it did not run";
    EXPECT_EQ(trvedtest::FolderBytes(out), left);
  }
  EXPECT_GE(walked, 5);
  // The words of why, for the render window's steps: while it shows no entity it
  // takes no input at all. A key pressed before `entity` does not wait for the
  // entity shown next: a person's F5 there does nothing, and a solid cube shows.
  struct Row {
    const char* step;
    const char* said;
  } const kRows[] = {
      {"key F12", "steps.trv:2: key: the render window shows no entity, so a key does nothing"},
      {"press F5", "steps.trv:2: press: the render window shows no entity, so a key does nothing"},
      {"hold F5 1", "steps.trv:2: hold: the render window shows no entity, so a key does nothing"},
      {"drag left 0 0", "steps.trv:2: drag: the render window shows no entity, so a drag moves nothing"},
      {"stats", "steps.trv:2: stats: the render window shows no entity, so it has no statistics"},
      {"command render ToggleWireframe",
       "steps.trv:2: command: the render window shows no entity, so its commands act on nothing"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.step);
    Outcome run = Steps(open + row.step + "\nentity Cube\n");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  }
}

// With the cube shown: a step that reaches a window taking no action for it fails
// with the words of why; the same kinds of step acting change the frame.
TEST_F(IdleStepRunTest, WithAnEntityShownAStepFailsOnlyWhereNothingActs) {
  MakeCube();
  struct Row {
    const char* steps;  // after the cube is shown and framed in a.png
    std::string said;   // on standard error; "" for a step that acts (b.png differs)
  } const kRows[] = {
      {"press Q", "steps.trv:4: press: the render window took no action for the key Q: nothing bound to it ran"},
      {"hold Q 0.5",
       "steps.trv:4: hold: the render window took no action for the key Q: nothing bound to it ran while it was held "
       "0.5 seconds"},
      {"key F12", "steps.trv:4: key: the render window took no action for the key F12: nothing bound to it ran"},
      {"type 1099 X", "steps.trv:4: type: scripted Type(1099, \"X\"): control 1099 of dialog 'Entity' is read-only, "
                      "so typing changes nothing"},
      {"dblclick 1096 -1",
       "steps.trv:4: dblclick: the empty space of list 1096 took no action for a double-click: no menu or box came"},
      {"menu \"View/Render Window\"\npress F5",
       "steps.trv:5: press: the render window is hidden, so a key does nothing (View > Render Window shows it)"},
      {"menu \"View/Render Window\"\nstats",
       "steps.trv:5: stats: the render window is hidden, so it has no statistics"},
      // Alt+F4 closes the render window, as its close box does, which hides it:
      // the key acted, and the step after it finds the window hidden.
      {"key Alt+F4\nstats", "steps.trv:5: stats: the render window is hidden, so it has no statistics"},
      {"press F5", ""},
      {"key F5", ""},
      {"hold Up 0.5", ""},
      {"command render ToggleWireframe", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.steps);
    std::filesystem::remove(out + "/b.png");
    Outcome run = Steps(std::string("workspace open $OUT/ws/W.tws\nentity Cube\nframe $OUT/a.png\n") + row.steps +
                        "\npasses 3\nframe $OUT/b.png\n");
    EXPECT_EQ(run.code, row.said.empty() ? 0 : 1) << run.out << run.err;
    if (!row.said.empty()) {
      EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(out + "/b.png")) << "the step after it did not run";
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(trvedtest::ReadAll(out + "/a.png"), trvedtest::ReadAll(out + "/b.png")) << "the frame changed";
    }
  }
}

// A key into any window but the render window, or a selection, is judged by what
// a person sees of it: over the windows a run reaches (the workspace tree, the
// entity window's tab and its read-only name field), a key the window acts on goes
// on to the next step, and one it takes no action for (nothing bound to it, nothing
// to move to, a field that takes no typing, the page shown chosen again) fails
// naming the window, and the step after it does not run.
TEST_F(IdleStepRunTest, AKeyOrASelectionFailsWhereTheWindowItReachesTakesNoActionForIt) {
  MakeCube();
  const std::string tree = "the dialog 'Workspace' took no action for the key ",
                    entity = "the dialog 'Entity' took no action for the key ";
  struct Row {
    const char* steps;  // after the workspace is open
    std::string said;   // on standard error; "" for a key that acts
  } const kRows[] = {
      {"tree Shapes.orb\nkey F5", "steps.trv:3: key: " + tree + "F5 (the key reached its SysTreeView32 control 1090)"},
      {"tree Shapes.orb\nkey F12", "steps.trv:3: key: " + tree + "F12 (the key reached its SysTreeView32 control 1090)"},
      {"tree Shapes.orb\nkey Up", ""},
      {"tree Shapes.orb\nanswer menu Delete\nanswer no\nkey Shift+F10", ""},
      {"entity Cube\nclick 1174\nkey Right", ""},
      {"entity Cube\nclick 1174\nkey F12",
       "steps.trv:4: key: " + entity + "F12 (the key reached its SysTabControl32 control 1174)"},
      {"entity Cube\nclick 1099\nkey Home", ""},
      {"entity Cube\nclick 1099\nkey X", "steps.trv:4: key: " + entity + "X (the key reached its Edit control 1099)"},
      {"entity Cube\nclick 1099\nkey F5", "steps.trv:4: key: " + entity + "F5 (the key reached its Edit control 1099)"},
      // A page chosen is a change; the page shown chosen again is none.
      {"entity Cube\nselect 1174 1", ""},
      {"entity Cube\nselect 1174 1\nselect 1174 1",
       "steps.trv:4: select: the dialog 'Entity' took no action for the selection of item 1 (the click reached its "
       "SysTabControl32 control 1174)"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.steps);
    Outcome run = Steps(std::string("workspace open $OUT/ws/W.tws\n") + row.steps + "\ndump\n");
    EXPECT_EQ(run.code, row.said.empty() ? 0 : 1) << run.out << run.err;
    if (row.said.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("caption:"), std::string::npos) << "the step after it ran: " << run.out;
    } else {
      EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
      EXPECT_EQ(run.out.find("caption:"), std::string::npos) << "the step after it did not run";
    }
  }
}

// In agent mode the entity's agent sees the render window's keys first: a key its
// script tests for is taken, with no binding of the window's, and one it does not
// test for and nothing is bound to fails.
TEST_F(IdleStepRunTest, AKeyTheEntitysAgentTakesActs) {
  std::ofstream(out + "/brain.tal", std::ios::binary)
      << "channels { a; } inputs { mood = calm, angry; } action Main return; test { onpress \"Q\" bind mood = angry; }";
  const std::string agent = trvedtest::kAgentCubeSteps;
  struct Row {
    const char* key;
    int code;
    const char* said;
  } const kRows[] = {
      {"press Q", 0, ""},
      {"press W", 1, "steps.trv:21: press: the render window took no action for the key W: nothing bound to it ran"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.key);
    std::filesystem::remove_all(out + "/ws");
    Outcome run = Steps(agent + row.key + "\nanswer yes\n");
    EXPECT_EQ(run.code, row.code) << run.out << run.err;
    if (*row.said) EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
  }
}

}  // namespace
