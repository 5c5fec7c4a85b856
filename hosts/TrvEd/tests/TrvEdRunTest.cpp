// The studio host as a person runs it from a shell: the tour to its frames, the
// short form on the workspace the tour made, and the runs that must stop with the
// right exit code and say why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Core/DatArray.h"
#include "Core/Hash.h"
#include "FullDisk.h"
#include "ImageBytes.h"
#include "StudioRun.h"
#include "d3d8/FramePng.h"

using trvedtest::Outcome;
using trvedtest::RunStudio;

namespace {

// A 3D Studio file of one triangle: the least the 3DS import makes objects of (one
// holding no triangle is refused).
std::string OneTriangle3ds() {
  const auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto u32 = [](uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  const auto chunk = [&](uint16_t id, const std::string& data) { return u16(id) + u32(uint32_t(data.size() + 6)) + data; };
  std::string points = u16(3);
  for (const float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    points += u32(bits);
  }
  const std::string faces = u16(1) + u16(0) + u16(1) + u16(2) + u16(0);
  const std::string mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4120, faces));
  return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, std::string("T") + '\0' + mesh)));
}

class TrvEdRunTest : public trvedtest::StudioFolderTest {
 protected:
  std::string Script(const std::string& text) {
    const std::string path = out + "/steps.trv";
    std::ofstream(path) << text;
    return path;
  }
  Outcome Tour() {
    return RunStudio(out, {"--registry", out + "/sample/registry", "--fixed-step", "0.0333", "--out", out,
                           "--script", std::string(TRVED_SAMPLES) + "/tour.trv"});
  }
};

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Frame ReadFrame(const std::string& path) {
  Frame frame;
  std::string why;
  EXPECT_TRUE(d3d8::ReadPng(path, &frame.width, &frame.height, &frame.pixels, &why)) << path << ": " << why;
  return frame;
}

// How many pixels of the centre 200 x 200 differ from the background.
int CentreNotBackground(const Frame& f) {
  const uint32_t background = f.At(0, 0);
  int n = 0;
  for (int y = f.height / 2 - 100; y < f.height / 2 + 100; ++y)
    for (int x = f.width / 2 - 100; x < f.width / 2 + 100; ++x) n += f.At(x, y) != background;
  return n;
}

}  // namespace

TEST_F(TrvEdRunTest, TheTourShowsTheCubeShadedThenInWireframeAndTheShortFormShowsItAgain) {
  Outcome tour = Tour();
  ASSERT_EQ(tour.code, 0) << tour.err << tour.out;
  const Frame shaded = ReadFrame(out + "/frames/cube.png"), wire = ReadFrame(out + "/frames/cube-wire.png");
  for (const Frame* f : {&shaded, &wire}) {
    ASSERT_EQ(f->width, 640);
    ASSERT_EQ(f->height, 480);
    const uint32_t background = f->At(0, 0);
    for (auto [x, y] : {std::pair{639, 0}, std::pair{0, 479}, std::pair{639, 479}})
      EXPECT_EQ(f->At(x, y), background) << "corner " << x << "," << y;
    EXPECT_GT(CentreNotBackground(*f), 200) << "the cube shows at the centre";
  }
  EXPECT_NE(shaded.pixels, wire.pixels) << "F5 switches to wireframe";
  EXPECT_NE(tour.out.find("Cube (ROrbBlueprint)"), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("Floor (ROrbBlueprint)"), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("stats: "), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("Floor (ROrbBlueprint)"), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("stats: "), std::string::npos) << tour.out;

  Outcome shortForm = RunStudio(out, {"--registry", out + "/sample/registry", out + "/sample/Sample.tws", "--entity",
                                      "Cube", "--frame", out + "/short.png"});
  ASSERT_EQ(shortForm.code, 0) << shortForm.err << shortForm.out;
  const Frame again = ReadFrame(out + "/short.png");
  ASSERT_EQ(again.width, 640);
  EXPECT_GT(CentreNotBackground(again), 200);
}

// The first start of the program itself, with a new registry and a new workspace:
// the placement it saves shows every window on the 1280 x 1024 screen, none over
// another or over the main window's caption and menu bar.
// The ragdoll sample: the cube's ragdoll, started from the Processes page, falls
// between the two frames: the top of the body (which its root bone carries) is
// drawn lower in the second.
TEST_F(TrvEdRunTest, TheRagdollSampleDropsTheCubeBetweenItsTwoFrames) {
  Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--script",
                                std::string(TRVED_SAMPLES) + "/ragdoll.trv"});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  const Frame first = ReadFrame(out + "/frames/ragdoll-1.png"), second = ReadFrame(out + "/frames/ragdoll-2.png");
  ASSERT_EQ(first.width, 640);
  ASSERT_EQ(second.width, 640);
  // The first row from the top with the body across the centre's 40 columns.
  auto top = [](const Frame& f) {
    const uint32_t background = f.At(0, 0);
    for (int y = 0; y < f.height; ++y) {
      int body = 0;
      for (int x = f.width / 2 - 20; x < f.width / 2 + 20; ++x) body += f.At(x, y) != background;
      if (body == 40) return y;
    }
    return f.height;
  };
  const int before = top(first), after = top(second);
  EXPECT_LT(before, first.height) << "the body shows in the first frame";
  EXPECT_LT(after, second.height) << "and in the second";
  constexpr int kFallen = 50;  // pixels: about a quarter of the cube's height
  EXPECT_GT(after - before, kFallen) << "top of the body at " << before << ", then at " << after;
}

// A popup item whose text holds a '/' is chosen by its whole text.
TEST_F(TrvEdRunTest, APopupItemWithASlashInItsTextIsChosen) {
  const std::string triangle3ds = out + "/Triangle.3ds";
  std::ofstream(triangle3ds, std::ios::binary) << OneTriangle3ds();
  Outcome run = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                      "open " + triangle3ds + "\nanswer text Box\n"
                      "popup Shapes.orb \"Import/Import .3DS File (Static/Untextured)\"\nlist\nsave\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("BoxModel (ROrbModel)"), std::string::npos) << run.out;
}

// A workspace made in a folder whose name ends with a blank, named "Null": opened
// again it is that folder's workspace under its own name, never the sibling folder
// without the blank (whose folder would show) nor a workspace without a name.
TEST_F(TrvEdRunTest, AWorkspaceInAFolderEndingWithABlankOpensItselfAgain) {
  std::filesystem::create_directories(out + "/trail/SiblingFolder");
  Outcome run = Steps("workspace new \"$OUT/trail /W.tws\" Null\nanswer text Own\ncommand / EditFolderNewFolder\n"
                      "workspace open \"$OUT/trail /W.tws\"\nlist\n");
  EXPECT_EQ(run.code, 0) << run.err;
  const size_t reopened = run.out.rfind("Null (ROrbWorkspaceFolder)");
  ASSERT_NE(reopened, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Own (ROrbFolder)", reopened), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SiblingFolder"), std::string::npos) << run.out;
}

TEST_F(TrvEdRunTest, AFirstStartSavesAPlacementWithEveryWindowOnTheScreenAndNoneOverAnother) {
  Outcome run = Steps("workspace new $OUT/ws/Test.tws Test\nsave\nquit\n");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string text = trvedtest::ReadAll(out + "/ws/Test.tws");
  auto key = [&](const std::string& name) {
    const size_t at = text.find("\n" + name + "=");
    EXPECT_NE(at, std::string::npos) << name << " in\n" << text;
    return at == std::string::npos ? 0L : std::atol(text.c_str() + at + name.size() + 2);
  };
  struct Placed {
    long x, y, width, height;
  } placed[3];
  const char* const kNames[3] = {"WorkspaceDialog", "EntityDialog", "RenderWindow"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = kNames[i];
    placed[i] = {key(name + "PosX"), key(name + "PosY"), key(name + "DimX"), key(name + "DimY")};
    EXPECT_GE(placed[i].width, 200) << name;
    EXPECT_GE(placed[i].height, 200) << name;
    EXPECT_GE(placed[i].x, 0) << name;
    EXPECT_GE(placed[i].y, 40) << name << " is not over the caption and menu bar";
    EXPECT_LE(placed[i].x + placed[i].width, 1280) << name;
    EXPECT_LE(placed[i].y + placed[i].height, 1024) << name;
  }
  // The render window's keys hold its client area: its frame and small caption
  // (4 and 16 pixels) lie around it.
  placed[2] = {placed[2].x - 4, placed[2].y - 20, placed[2].width + 8, placed[2].height + 24};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const bool apart = placed[i].x + placed[i].width <= placed[j].x || placed[j].x + placed[j].width <= placed[i].x ||
                         placed[i].y + placed[i].height <= placed[j].y || placed[j].y + placed[j].height <= placed[i].y;
      EXPECT_TRUE(apart) << kNames[i] << " and " << kNames[j] << " overlap";
    }
}

TEST_F(TrvEdRunTest, AByteOrderMarkBeforeTheFirstLineIsNotPartOfIt) {
  // An editor that marks its encoding puts the mark before the first line.
  Outcome run = Steps("\xEF\xBB\xBF# written in an editor\nworkspace new $OUT/ws/Test.tws Test\nlist\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Test (ROrbWorkspaceFolder)"), std::string::npos) << run.out;
  // Anywhere else it is part of its line, which is refused and named.
  Outcome inside = Steps("workspace new $OUT/ws2/Test.tws Test\n\xEF\xBB\xBF" "list\n");
  EXPECT_EQ(inside.code, 2) << inside.err;
  EXPECT_NE(inside.err.find("steps.trv:2: unknown step"), std::string::npos) << inside.err;
}

TEST_F(TrvEdRunTest, ABoxWithoutAnAnswerOrAnUnknownCommandEndsTheRunWithExitOne) {
  struct Case {
    const char* name;
    const char* step;
    const char* said;  // on standard error
    const char* where;
  };
  const Case kCases[] = {
      {"a box nobody answers", "command / FlushData", "message box 'Flush Data'", "steps.trv:2:"},
      {"an unknown command", "command / NoSuchCommand", "'NoSuchCommand' was not recognized", "steps.trv:2:"},
      {"a command given a word too many", "command / \"FlushData 4294967296\"",
       "'FlushData 4294967296' was refused (the log says why)", "steps.trv:2:"},
      {"an answer nothing asks for", "answer yes\ncommand / AgentStatus", "1 answer(s) were not asked for", "steps.trv:3:"},
      {"an item that is not there", "list Nowhere", "no item 'Nowhere'", "steps.trv:2:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Outcome run = Steps(std::string("workspace new $OUT/ws/Test.tws Test\n") + c.step + "\nlist\n");
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.where), std::string::npos) << "the failing line is named: " << run.err;
    EXPECT_EQ(run.out.find("Test (ROrbWorkspaceFolder)"), std::string::npos) << "no step runs after it";
    std::system(("rm -rf '" + out + "/ws'").c_str());
  }
  // The box was answered: the run goes on to the end.
  Outcome answered = Steps("workspace new $OUT/ws2/Test.tws Test\nanswer ok\ncommand / FlushData\nlist\n");
  EXPECT_EQ(answered.code, 0) << answered.err;
  EXPECT_NE(answered.out.find("Test (ROrbWorkspaceFolder)"), std::string::npos) << answered.out;
}

// An answer is for a box a later step raises: one that no step took, and a box the
// run does not answer even where a log line raised it, fail the run and are named.
TEST_F(TrvEdRunTest, AnAnswerLeftOverOrAnAlertLeftUnansweredEndsTheRunWithExitOne) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* steps;  // after the workspace is made and a file Shapes.orb added
    const char* said;   // on standard error
  };
  const Case kCases[] = {
      {"an answer as the last line", {}, "save\nanswer yes\n", "steps.trv:5: answer: 1 answer(s) were not asked for"},
      // A save takes answers (it asks before it replaces another program's change):
      // those it did not ask for are named there.
      {"answers before a save that asks nothing, then list and quit", {}, "answer yes\nanswer text x\nsave\nlist\nquit\n",
       "steps.trv:6: save: 3 answer(s) were not asked for"},
      {"an alert nobody answers", {"--alerts"},
       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\n"
       "answer text (\npopup Shapes.orb \"Utilities/Pattern Match...\"\nlist\n",
       "steps.trv:8: popup: a box the run did not answer: message box 'Torva Studio - Alert' "
       "(\"[Warning] Invalid pattern \"(\""},
      {"an alert nobody answers, raised by the last line", {"--alerts"},
       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\n"
       "answer text (\npopup Shapes.orb \"Utilities/Pattern Match...\"\n",
       "steps.trv:8: popup: a box the run did not answer: message box 'Torva Studio - Alert'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("--script");
    args.push_back(Script(std::string("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\n"
                                      "command / EditFolderNewFile\n") +
                          c.steps));
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    std::system(("rm -rf '" + out + "/ws'").c_str());
  }
  // The same pattern box answered, and its alert too: the run ends well.
  Outcome answered = RunStudio(
      out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--alerts", "--script",
            Script("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                   "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\n"
                   "answer text (\nanswer ok\npopup Shapes.orb \"Utilities/Pattern Match...\"\nsave\n")});
  EXPECT_EQ(answered.code, 0) << answered.out << answered.err;
}

// A texture file that cannot be read leaves the model drawn without it: a warning,
// so an `--alerts` run fails on its alert, raised while the render window paints
// between steps and named with the step it came after; without `--alerts` the log
// says it and the run ends well.
TEST_F(TrvEdRunTest, ATextureThatCannotBeReadFailsAnAlertsRun) {
  ASSERT_EQ(mkdir((out + "/tex").c_str(), 0700), 0);
  std::ofstream(out + "/tex/default.png") << "not an image";  // the generated cube's texture
  const std::string steps =
      "workspace new $OUT/ws/Test.tws Test $OUT/tex\nanswer text Shapes\ncommand / EditFolderNewFile\n"
      "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nentity Cube\n"
      "frame $OUT/f.png\nsave\n";
  for (const bool alerts : {true, false}) {
    SCOPED_TRACE(alerts ? "--alerts" : "no alerts");
    std::vector<std::string> args{"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out};
    if (alerts) args.push_back("--alerts");
    args.insert(args.end(), {"--script", Script(steps)});
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, alerts ? 1 : 0) << run.out << run.err;
    if (alerts)
      EXPECT_NE(run.err.find("steps.trv:7: entity: a box the run did not answer: message box 'Torva Studio - Alert' "
                             "(\"[Warning] D3DXCreateTextureFromFileA failed (Invalid data"),
                std::string::npos)
          << run.err;
    else
      EXPECT_NE(run.out.find("; the model is drawn without this texture"), std::string::npos) << run.out;
    std::system(("rm -rf '" + out + "/ws' '" + out + "/f.png'").c_str());
  }
}

// A noisy 256 x 256 JPEG, so that its coded data runs all through the file.
std::string NoisyJpeg() {
  std::vector<uint32_t> pixels(256 * 256);
  uint32_t state = 7;
  for (uint32_t& p : pixels) p = 0xFF000000u | ((state = state * 1103515245u + 12345u) >> 8);
  const d3dx8test::Bytes bytes = d3dx8test::Jpeg(256, 256, pixels, 3, false);
  return std::string(bytes.begin(), bytes.end());
}

// A JPEG texture cut at half its bytes, its end marker put back, is damage: it is
// not drawn with grey for the half that is missing. An `--alerts` run fails on the
// warning that names it, between the steps around the paint; the whole file draws
// and the run ends well.
TEST_F(TrvEdRunTest, ACutJpegTextureIsRefusedNotDrawnWithGrey) {
  ASSERT_EQ(mkdir((out + "/tex").c_str(), 0700), 0);
  const std::string whole = NoisyJpeg();
  const std::string steps =
      "workspace new $OUT/ws/Test.tws Test $OUT/tex\nanswer text Shapes\ncommand / EditFolderNewFile\n"
      "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nentity Cube\n"
      "frame $OUT/f.png\nsave\n";
  struct Case {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"cut at half, its end marker put back", whole.substr(0, whole.size() / 2) + "\xFF\xD9", 1},
      {"whole", whole, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(out + "/tex/default.jpg", std::ios::binary) << c.bytes;  // the generated cube's texture
    Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--alerts",
                                  "--script", Script(steps)});
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    if (c.code != 0) {
      EXPECT_NE(run.err.find("steps.trv:7: entity: a box the run did not answer: message box 'Torva Studio - Alert' "
                             "(\"[Warning] D3DXCreateTextureFromFileA failed (Invalid data"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.out.find("D3DXCreateTextureFromFileA failed (Invalid data): " + out + "/tex/default.jpg"),
                std::string::npos)
          << run.out;
    }
    else
      EXPECT_EQ(run.out.find("D3DXCreateTextureFromFileA failed"), std::string::npos) << run.out;
    std::system(("rm -rf '" + out + "/ws' '" + out + "/f.png'").c_str());
  }
}

// A lip-sync text whose header declares one block and which holds two is refused
// when imported, in a box that says why, and the curve stays empty: what is saved
// holds nothing of the text. The box must be answered: a run that leaves it fails
// and names it.
TEST_F(TrvEdRunTest, ALipTextHoldingABlockItDoesNotDeclareIsNotImported) {
  const std::string text = "AniMeter\n200 Function Curve 1 Bump 0\nBump 1 0 0.5 0\nCage 2 0 1 0 10 0.5 0\n";
  std::ofstream(out + "/speech.lip", std::ios::binary) << text;
  const std::string setup = "workspace new $OUT/ws/W.tws W\nanswer text Faces\ncommand / EditFolderNewFile\n"
                            "answer pick \"Lipsync Curve\"\nanswer text Mouth\npopup Faces.orb \"New Object...\"\n"
                            "open $OUT/speech.lip\n";
  Outcome unanswered = Steps(setup + "command Faces.orb/Mouth ImportVisemeText\n");
  EXPECT_EQ(unanswered.code, 1) << unanswered.out << unanswered.err;
  EXPECT_NE(unanswered.err.find("steps.trv:8: command: message box 'Import File' (\"Unable to process viseme text\n"),
            std::string::npos)
      << unanswered.err;
  // The log says why in full.
  EXPECT_NE(unanswered.out.find("LoadVisemeText: The text declares 1 viseme blocks, but holds more after them: "
                                "\"Cage\" on line 4"),
            std::string::npos)
      << unanswered.out;
  std::system(("rm -rf '" + out + "/ws'").c_str());
  Outcome answered = Steps(setup + "answer ok\ncommand Faces.orb/Mouth ImportVisemeText\nsave\n");
  EXPECT_EQ(answered.code, 0) << answered.out << answered.err;
  const std::string saved = trvedtest::ReadAll(out + "/ws/Faces.orb");
  EXPECT_NE(saved.find("Mouth"), std::string::npos) << "the curve is saved";
  EXPECT_EQ(saved.find("Function Curve"), std::string::npos) << "with none of the text";
}

// Whatever step ends the script, however many passes it waits, an answer no step
// took fails the run and names the answer's line. The cube is shown, so that the
// render window's steps act. The kinds of last step run in groups side by side.
struct LastSteps {
  const char* group;
  std::vector<const char*> steps;
};

class LeftOverAnswerRunTest : public TrvEdRunTest, public ::testing::WithParamInterface<LastSteps> {};

TEST_P(LeftOverAnswerRunTest, AnAnswerLeftOverBeforeEachKindOfLastStepEndsTheRunWithExitOne) {
  Outcome made = Steps("workspace new $OUT/ws/T.tws T\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  for (const char* last : GetParam().steps) {
    std::string steps = last;
    SCOPED_TRACE(steps);
    Outcome run = Steps("workspace open $OUT/ws/T.tws\nentity Cube\nanswer yes\n" + steps + "\n");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    // A save takes the answers given before it, and names those it did not ask for.
    const std::string left = steps.rfind("save", 0) == 0 ? "steps.trv:4: save: 1 answer(s) were not asked for"
                                                         : "steps.trv:3: answer: 1 answer(s) were not asked for";
    EXPECT_NE(run.err.find(left), std::string::npos) << run.err;
    // Without the answer the same steps end well.
    Outcome clean = Steps("workspace open $OUT/ws/T.tws\nentity Cube\n" + steps + "\n");
    EXPECT_EQ(clean.code, 0) << clean.out << clean.err;
    std::system(("rm -f '" + out + "/f.png'").c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(
    LastStepKinds, LeftOverAnswerRunTest,
    ::testing::Values(LastSteps{"Listings", {"list", "list /", "stats", "dump"}},
                      LastSteps{"Saves", {"save", "quit", "save\nquit"}},
                      LastSteps{"Waits", {"passes 1", "passes 5", "list\npasses 3"}},
                      LastSteps{"Render", {"frame $OUT/f.png", "hold Up 0.1", "press F5", "drag left 0 0"}}),
    [](const ::testing::TestParamInfo<LastSteps>& info) { return std::string(info.param.group); });

// An answer before a step that is not acting carries on to the next acting step,
// which takes it.
TEST_F(TrvEdRunTest, AnAnswerBeforeAStepThatDoesNotActIsTakenByTheNextThatDoes) {
  Outcome taken = Steps("workspace new $OUT/ws2/T.tws T\nanswer ok\nlist\ncommand / FlushData\nlist\n");
  EXPECT_EQ(taken.code, 0) << taken.out << taken.err;
}

// What the person asked for and did not get is said where they look: a workspace
// file under the root that does not open is named in a box (which an `--alerts`
// run, like any run, fails on when nobody answers it), and a workspace that does
// not exist is said in a box when chosen through File > Open Workspace, and on
// standard error when named by a step.
TEST_F(TrvEdRunTest, FilesAndWorkspacesThatDoNotOpenAreSaidInABox) {
  Outcome made = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string shapes = out + "/ws/Shapes.orb";
  {
    // One byte changed: the minor version.
    std::fstream file(shapes, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.good());
    file.seekp(5);
    file.put(char(1));
  }
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string steps;
    int code;
    std::vector<std::string> said;  // on standard error (code 1) or standard output (code 0)
  } cases[] = {
      {"a damaged file, its box unanswered, with --alerts", {"--alerts"},
       "workspace open $OUT/ws/Test.tws\nlist\n", 1,
       {"steps.trv:1: workspace: message box 'Load Files' (\"Shapes.orb: not opened (header/version mismatch)"}},
      {"a damaged file, its box unanswered", {}, "workspace open $OUT/ws/Test.tws\nlist\n", 1,
       {"message box 'Load Files'"}},
      // The log names it with its full path.
      {"a damaged file, its box answered", {"--alerts"}, "answer ok\nworkspace open $OUT/ws/Test.tws\nlist\n", 0,
       {"Test (ROrbWorkspaceFolder)",
        "\"" + shapes + "\" is left out of the workspace: it did not open (header/version mismatch)"}},
      {"a missing workspace through File > Open Workspace", {},
       "open $OUT/nothere.tws\nmenu \"File/Open Workspace\"\n", 1,
       {"steps.trv:2: menu: message box 'Open Workspace' (\"Unable to open workspace"}},
      {"a missing workspace through File > Open Workspace, its box answered", {},
       "open $OUT/nothere.tws\nanswer ok\nmenu \"File/Open Workspace\"\n", 0, {}},
      {"a missing workspace named by a step", {}, "workspace open $OUT/nothere.tws\n", 1,
       {"steps.trv:1: workspace: cannot open the workspace " + out + "/nothere.tws: the file does not exist"}},
      {"a folder named by a step", {}, "workspace open $OUT/ws\n", 1,
       {"cannot open the workspace " + out + "/ws: it is a folder, not a workspace file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("--script");
    args.push_back(Script(c.steps));
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& text : c.said)
      EXPECT_NE((c.code ? run.err : run.out).find(text), std::string::npos) << text << "\n" << run.out << run.err;
    // The file that did not open is left out of the tree and never saved over.
    EXPECT_EQ(run.out.find("Shapes.orb ("), std::string::npos) << run.out;
  }
  std::ifstream in(shapes, std::ios::binary);
  in.seekg(5);
  EXPECT_EQ(in.get(), 1) << "the damaged file is left as it was";
}

// A registry file of five text values under one key, the third value's record kind
// changed to one no record has: what comes after it cannot be read. The studio says
// so in a box (which fails a run with --alerts), naming the copy it keeps of the
// file as it was; without --alerts the run goes on and the log says the same.
TEST_F(TrvEdRunTest, ADamagedRegistryFileIsSaidWithTheCopyKeptOfIt) {
  const auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  const auto u32 = [](uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  const std::string key = "Software\\Sweep";
  std::string file = std::string("TRVREG") + u16(2) + '\x01' + '\x01' + u16(uint16_t(key.size())) + key;
  size_t third = 0;
  for (int i = 0; i < 5; ++i) {
    if (i == 2) third = file.size();
    const std::string name = "Value" + std::to_string(i), data = "text" + std::to_string(i) + '\0';
    file += '\x02' + u16(uint16_t(name.size())) + name + u32(1) + u32(uint32_t(data.size())) + data;
  }
  file += '\x03' + u32(6);
  file[third] = '\x7F';
  const std::string registry = out + "/registry";
  const std::string warning = "[Warning] The registry file " + registry +
                              " is damaged: only what comes before the damage was read. A copy of it as it was is "
                              "kept as " + registry + ".damaged; the next preference saved writes the file without "
                              "what came after the damage.";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int code;
    std::vector<std::string> said;  // on standard output or standard error
  } cases[] = {
      {"with --alerts", {"--alerts"}, 1,
       {"steps.trv:1: workspace: a box the run did not answer: message box 'Torva Studio - Alert' (\"[Warning] The "
        "registry file " + registry + " is",
        warning}},
      {"without --alerts", {}, 0, {warning}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream(registry, std::ios::binary | std::ios::trunc) << file;
    }
    std::filesystem::remove(registry + ".damaged");
    std::vector<std::string> args{"--registry", registry, "--fixed-step", "0.0333", "--out", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("--script");
    args.push_back(Script("workspace new $OUT/" + std::string(c.options.empty() ? "quiet" : "alerts") +
                          "/Test.tws Test\nlist\n"));
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& text : c.said)
      EXPECT_NE((run.out + run.err).find(text), std::string::npos) << text << "\n" << run.out << run.err;
    // The copy named holds the file as it was, whatever the run wrote since.
    std::ifstream kept(registry + ".damaged", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), file);
  }
}

// A file whose header disagrees with itself (one byte of a table's offset or count
// changed) is not opened: an `--alerts` run fails on the box that names it, and a
// run that answers the box and saves leaves it on disk as it was, every object in
// it, rather than writing what little it could make of it.
TEST_F(TrvEdRunTest, ADamagedHeaderNeverLosesObjectsOnTheNextSave) {
  Outcome made = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\n"
                       "answer text Floor\nanswer text 400\nanswer text 8\nanswer text 1\n"
                       "popup Shapes.orb \"Generate/Generate Plane\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string shapes = out + "/ws/Shapes.orb";
  const std::string good = trvedtest::ReadAll(shapes);
  ASSERT_GT(good.size(), 0x38u);
  struct Case {
    const char* field;
    size_t at;
  } cases[] = {
      {"string table offset", 0x14}, {"object table offset", 0x1C}, {"string table size", 0x0C},
      {"object count", 0x18},        {"link table offset", 0x24},   {"attribute records offset", 0x34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string bad = good;
    bad[c.at] = char(bad[c.at] ^ 0x01);
    std::ofstream(shapes, std::ios::binary | std::ios::trunc) << bad;
    Outcome alerted = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                      "--alerts", "--script", Script("workspace open $OUT/ws/Test.tws\nlist\n")});
    EXPECT_EQ(alerted.code, 1) << alerted.out << alerted.err;
    EXPECT_NE(alerted.err.find("steps.trv:1: workspace: message box 'Load Files' (\"Shapes.orb: not opened ("),
              std::string::npos)
        << alerted.err;
    // Answered, then saved: the file is not in the tree and not written.
    Outcome saved = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                    "--alerts", "--script",
                                    Script("answer ok\nworkspace open $OUT/ws/Test.tws\nsave\nlist\n")});
    EXPECT_EQ(saved.code, 0) << saved.out << saved.err;
    EXPECT_EQ(saved.out.find("Shapes.orb ("), std::string::npos) << saved.out;
    EXPECT_EQ(trvedtest::ReadAll(shapes), bad) << "the damaged file is left as it was";
  }
  // Mended, it opens with every object.
  std::ofstream(shapes, std::ios::binary | std::ios::trunc) << good;
  Outcome whole = Steps("workspace open $OUT/ws/Test.tws\nlist\n");
  EXPECT_EQ(whole.code, 0) << whole.out << whole.err;
  EXPECT_NE(whole.out.find("Shapes.orb ("), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("Cube"), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("Floor"), std::string::npos) << whole.out;
}

namespace {

uint32_t OrbU32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}

// Where the object `name`'s entry and data block lie in the .orb file `bytes`, read
// as its format says; `entry` 0 when there is no such object.
struct BlockPlace {
  size_t entry = 0, offset = 0, size = 0;
};
BlockPlace FindBlock(const std::string& b, const std::string& name) {
  BlockPlace place;
  std::vector<std::string> texts;
  for (size_t at = OrbU32(b, 0x14), end = at + OrbU32(b, 0x0C); at < end && at < b.size(); ++at) {
    texts.emplace_back();
    while (at < b.size() && b[at]) texts.back() += b[at++];
  }
  for (uint32_t i = 0; i < OrbU32(b, 0x18); ++i) {
    const size_t entry = OrbU32(b, 0x1C) + 64 * size_t(i);
    if (OrbU32(b, entry) < texts.size() && texts[OrbU32(b, entry)] == name) {
      place.entry = entry;
      place.offset = OrbU32(b, entry + 0x14);
      place.size = OrbU32(b, entry + 0x10);
    }
  }
  return place;
}

std::string Md5Of(const std::string& bytes) {
  TRV::TDatArray<uint8_t> digest;
  TRV::MEM_OneWayHash(TRV::MEM_ONEWAYHASH_MD5, reinterpret_cast<const uint8_t*>(bytes.data()),
                      uint32_t(bytes.size()), digest);
  return std::string(reinterpret_cast<const char*>(digest.GetData()), digest.GetCount());
}

}  // namespace

// The cube's materials block damaged on disk: the level count of its one material
// (byte 9 of the block) turned over, from 1 to 254. With the digest left as it was
// the bytes are not those the digest was taken of; with the digest taken anew the
// materials type finds 253 levels claimed past the end of its block. Either way an
// `--alerts` run fails on the box that names the file and the object, and a run that
// answers the box, makes a new object and saves writes the block back byte for
// byte, with the digest it came with, instead of 253 levels read from nowhere.
TEST_F(TrvEdRunTest, ADamagedMaterialsBlockIsSaidNamingFileAndObjectAndSavedBackAsItWas) {
  Outcome made = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string shapes = out + "/ws/Shapes.orb";
  const std::string good = trvedtest::ReadAll(shapes);
  const BlockPlace materials = FindBlock(good, "CubeMaterials");
  ASSERT_NE(materials.entry, 0u);
  ASSERT_EQ(materials.size, 352u) << "one material of one level";
  ASSERT_EQ(uint8_t(good[materials.offset + 9]), 1u);
  struct Case {
    const char* what;
    bool digestTaken;  // the digest taken anew over the damaged block
    const char* why;   // what the log says of the block (the box says it after its name)
  } cases[] = {
      {"digest left as it was", false, "Object OrbMaterials'CubeMaterials' : Data corruption encountered"},
      {"digest taken anew", true,
       "data block refused: material 0 claims 254 levels from level 0, past the 1 levels its block holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    bad[materials.offset + 9] = char(0xFE);
    if (c.digestTaken) bad.replace(materials.entry + 0x30, 16, Md5Of(bad.substr(materials.offset, materials.size)));
    std::ofstream(shapes, std::ios::binary | std::ios::trunc) << bad;
    Outcome alerted = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out,
                                      "--alerts", "--script", Script("workspace open $OUT/ws/Test.tws\nentity Cube\n")});
    EXPECT_EQ(alerted.code, 1) << alerted.out << alerted.err;
    EXPECT_NE(alerted.err.find("steps.trv:2: entity: message box 'Load Files' (\"Shapes.orb: the data of "
                               "OrbMaterials'CubeMaterials' was r"),
              std::string::npos)
        << alerted.err;
    EXPECT_NE(alerted.out.find(c.why), std::string::npos) << alerted.out;
    // Answered; a new object makes the file one to save.
    Outcome saved = RunStudio(
        out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--alerts", "--script",
              Script("workspace open $OUT/ws/Test.tws\nanswer ok\nentity Cube\nanswer pick \"Entity Script Agent\"\n"
                     "answer text Brain\npopup Shapes.orb \"New Object...\"\nsave\nstats\n")});
    EXPECT_EQ(saved.code, 0) << saved.out << saved.err;
    const std::string after = trvedtest::ReadAll(shapes);
    const BlockPlace kept = FindBlock(after, "CubeMaterials");
    ASSERT_NE(kept.entry, 0u);
    EXPECT_NE(FindBlock(after, "Brain").entry, 0u) << "the new object was saved";
    EXPECT_EQ(after.substr(kept.offset, kept.size), bad.substr(materials.offset, materials.size))
        << "the block is written back byte for byte";
    EXPECT_EQ(after.substr(kept.entry + 0x30, 16), bad.substr(materials.entry + 0x30, 16))
        << "with the digest it came with";
    EXPECT_LT(after.size(), bad.size() + 1024) << "no levels made of nothing";
  }
}

// The cube's triangles stored as a newer version of their type wrote them: the
// block is refused when it is first read, which a run's `entity` step does only
// when the render window draws the cube after it, and a `popup` step when the
// menu asks what may be changed. The answer given before that step takes the box;
// one given before `workspace open` is left over. The object is read-only: its
// changes are greyed in the popup, refused in a box when run by name, and the
// file is never saved over.
TEST_F(TrvEdRunTest, ARefusedBlockIsSaidAtItsFirstUseAndLeftAsItWasRead) {
  Outcome made = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\ncommand / EditFolderNewFile\n"
                       "answer text Cube\nanswer text 200\npopup Shapes.orb \"Generate/Generate Cube\"\nsave\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string shapes = out + "/ws/Shapes.orb";
  std::string bytes = trvedtest::ReadAll(shapes);
  ASSERT_GT(bytes.size(), 128u);
  // The offset of the entry (64 bytes: type name's string index at 4, data version
  // at 8, block size at 16 and offset at 20) whose type is OrbTriangles; 0 when none.
  const auto u32 = [](const std::string& file, size_t at) {
    return uint32_t(uint8_t(file[at])) | uint32_t(uint8_t(file[at + 1])) << 8 |
           uint32_t(uint8_t(file[at + 2])) << 16 | uint32_t(uint8_t(file[at + 3])) << 24;
  };
  const auto trianglesEntry = [&](const std::string& file) -> size_t {
    for (uint32_t i = 0; i < u32(file, 0x18); ++i) {
      const size_t entry = u32(file, 0x1C) + 64 * size_t(i);
      size_t text = u32(file, 0x14);
      for (uint32_t index = u32(file, entry + 4); index > 0; --index) text += std::strlen(file.c_str() + text) + 1;
      if (std::string(file.c_str() + text) == "OrbTriangles") return entry;
    }
    return 0;
  };
  // The triangles' block with its version, as stored in `file`.
  const auto trianglesBlock = [&](const std::string& file) {
    const size_t entry = trianglesEntry(file);
    return entry ? file.substr(entry + 8, 2) + file.substr(u32(file, entry + 20), u32(file, entry + 16)) : std::string();
  };
  const size_t entry = trianglesEntry(bytes);
  ASSERT_NE(entry, 0u);
  bytes[entry + 8] = char(0xFF);
  bytes[entry + 9] = char(0xFF);
  const std::string refusedBlock = trianglesBlock(bytes);
  ASSERT_GT(refusedBlock.size(), 2u);
  std::ofstream(shapes, std::ios::binary | std::ios::trunc) << bytes;
  // The run names a box by the start of its text.
  const std::string box = "message box 'Load Files' (\"Shapes.orb: the data of OrbTriangles'CubeTriangles' was r";
  struct Case {
    const char* name;
    std::string steps;
    int code;
    std::vector<std::string> said;     // on standard error (code 1) or standard output (code 0)
    std::vector<std::string> notSaid;  // on standard output
    bool saved = false;                // the file was saved, its refused block as it was read
  } cases[] = {
      {"drawn, its box unanswered", "workspace open $OUT/ws/Test.tws\nentity Cube\npasses 3\n", 1,
       {"steps.trv:2: entity: " + box}},
      {"drawn, the box answered before the step that draws it",
       "workspace open $OUT/ws/Test.tws\nanswer ok\nentity Cube\npasses 3\nstats\n", 0, {"stats: "}},
      {"the answer given before the workspace opens", "answer ok\nworkspace open $OUT/ws/Test.tws\nentity Cube\n", 1,
       {"steps.trv:2: workspace: 1 answer(s) were not asked for"}},
      {"its popup, the box answered before it", "workspace open $OUT/ws/Test.tws\nanswer ok\n"
       "popup Shapes.orb/CubeTriangles \"Force Load\"\n", 0, {}},
      {"its popup's change, greyed", "workspace open $OUT/ws/Test.tws\nanswer ok\n"
       "popup Shapes.orb/CubeTriangles Duplicate...\n", 1, {"steps.trv:3: popup:", "greyed"}},
      {"a change run by name", "workspace open $OUT/ws/Test.tws\nanswer ok\nanswer ok\n"
       "command Shapes.orb/CubeTriangles EditRename\nanswer ok\ncommand Shapes.orb/CubeTriangles EditDuplicate\n"
       "save\nlist\n", 0, {"CubeTriangles"}, {"COPY"}},
      {"a save that first reads the block", "workspace open $OUT/ws/Test.tws\nanswer text Box\n"
       "command Shapes.orb/Cube EditRename\nanswer ok\nsave\nlist\n", 0, {"Box"}, {}, true},
      {"a change run by name, its refusal unanswered", "workspace open $OUT/ws/Test.tws\nanswer ok\n"
       "command Shapes.orb/CubeTriangles EditMove\n", 1,
       {"steps.trv:3: command: message box 'Move Object' (\"OrbTriangles'CubeTriangles' cannot be changed or copied "
        "w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome run = Steps(c.steps);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    for (const std::string& text : c.said)
      EXPECT_NE((c.code ? run.err : run.out).find(text), std::string::npos) << text << "\n" << run.out << run.err;
    for (const std::string& text : c.notSaid) EXPECT_EQ(run.out.find(text), std::string::npos) << text << run.out;
    if (!c.saved) {
      EXPECT_EQ(trvedtest::ReadAll(shapes), bytes) << "the file is left as it was read";
      continue;
    }
    // The block is saved as it was read, its version too: refused again at its next
    // first use.
    const std::string saved = trvedtest::ReadAll(shapes);
    EXPECT_NE(saved, bytes);
    EXPECT_EQ(trianglesBlock(saved), refusedBlock);
    Outcome again = Steps("workspace open $OUT/ws/Test.tws\nentity Box\n");
    EXPECT_EQ(again.code, 1) << again.out << again.err;
    EXPECT_NE(again.err.find("steps.trv:2: entity: " + box), std::string::npos) << again.err;
    std::ofstream(shapes, std::ios::binary | std::ios::trunc) << bytes;
  }
}

// The workspace file replaced while the run goes on (here by the run's own frame
// step, as another program would): the close at the end asks before it replaces
// it, and nobody answers. The run fails naming that box, whether the script ran
// to its end or a step failed before, and the file is left as it was, where the
// close cut off by its question was made again at shutdown and ended the program.
TEST_F(TrvEdRunTest, AWorkspaceFileReplacedDuringTheRunIsAskedAboutAtItsEndAndLeft) {
  Outcome made = Steps("workspace new $OUT/ws/Test.tws Test\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  const std::string tws = out + "/ws/Test.tws";
  const std::string workspace = trvedtest::ReadAll(tws);
  const struct {
    const char* what;
    const char* steps;
    const char* said;
  } cases[] = {
      {"the script run to its end", "workspace open $OUT/ws/Test.tws\nframe $OUT/ws/Test.tws\n",
       "steps.trv:2: frame: a box raised while the workspace closed: message box 'Save File' (\"Test.tws was changed by "
       "another program"},
      {"a step failed after it", "workspace open $OUT/ws/Test.tws\nframe $OUT/ws/Test.tws\ncommand / NoSuchThing\n",
       "steps.trv:3: command: the command 'NoSuchThing' was not recognized"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(tws, std::ios::binary | std::ios::trunc) << workspace;
    Outcome run = Steps(c.steps);
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    const std::string left = trvedtest::ReadAll(tws);
    EXPECT_EQ(left.substr(0, 4), "\x89PNG") << "the frame is left in the file";
    EXPECT_EQ(left.find("[Editor]"), std::string::npos);
  }
}

// A `command` step's item is a workspace path: a folder is reached by its name,
// whatever the name (`render` alone is the render window; `/render` is the folder).
TEST_F(TrvEdRunTest, ACommandReachesAWorkspaceFolderByItsNameWhateverTheName) {
  const char* const kNames[] = {"entity", "Other", "render"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const std::string item = std::string(name) == "render" ? "/render" : name;
    Outcome run = Steps("workspace new $OUT/ws/Test.tws Test\nanswer text " + std::string(name) +
                        "\ncommand / EditFolderNewFolder\nanswer text Props\ncommand " + item +
                        " EditFolderNewFile\nlist " + item + "\nsave\n");
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Props.orb"), std::string::npos) << "the new file is in the folder: " << run.out;
    std::system(("rm -rf '" + out + "/ws'").c_str());
  }
}

// Two files on disk whose names differ only in case: a step names each by its
// spelling, and the one spelled as written is the item it acts on.
TEST_F(TrvEdRunTest, AStepNamesEachFileOfACasePairByItsSpelling) {
  Outcome made = Steps(
      "workspace new $OUT/ws/Test.tws Test\nanswer text Art\ncommand / EditFolderNewFolder\n"
      "answer text Shapes\ncommand Art EditFolderNewFile\nanswer text Box\nanswer text 50\n"
      "popup Art/Shapes.orb \"Generate/Generate Cube\"\nanswer yes\npopup Art/Shapes.orb Save\n"
      "answer text Other\ncommand Art EditFolderNewFile\nanswer text Floor\nanswer text 100\nanswer text 1\n"
      "answer text 1\npopup Art/Other.orb \"Generate/Generate Plane\"\nanswer yes\npopup Art/Other.orb Save\n");
  ASSERT_EQ(made.code, 0) << made.out << made.err;
  std::filesystem::rename(out + "/ws/Art/Other.orb", out + "/ws/Art/shapes.orb");
  for (const char* name : {"shapes.orb", "Shapes.orb"}) {
    SCOPED_TRACE(name);
    Outcome run = Steps("workspace open $OUT/ws/Test.tws\nlist Art/" + std::string(name) + "\n");
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    const bool lower = name[0] == 's';
    EXPECT_NE(run.out.find(std::string(name) + " (ROrbFile)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(lower ? "FloorModel" : "BoxModel"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(lower ? "BoxModel" : "FloorModel"), std::string::npos) << run.out;
  }
}

// Started away from its menu file, the studio says that the file is the cause.
TEST_F(TrvEdRunTest, AStudioStartedAwayFromItsMenuFileSaysSo) {
  Outcome run = trvedtest::FinishStudio(
      trvedtest::SpawnStudio(out, "",
                             {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--script",
                              Script("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\n"
                                     "command / EditFolderNewFile\nanswer text Cube\nanswer text 200\n"
                                     "popup Shapes.orb \"Generate/Generate Cube\"\n")},
                             0, out),
      out);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("steps.trv:6: popup: the studio has no popup menus: its menu file TrvEd.mnu did not load "
                         "from the working folder " + out),
            std::string::npos)
      << run.err;
}

TEST_F(TrvEdRunTest, AScriptThatIsAFifoOrOverTheLimitIsRefusedWithoutWaitingOrReading) {
  // A FIFO with no writer: the run must neither wait on it nor read it as empty.
  const std::string fifo = out + "/fifo.trv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Outcome run = RunStudio(out, {"--registry", out + "/registry", "--out", out, "--script", fifo});
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find("the script " + fifo + " is not a regular file"), std::string::npos) << run.err;

  // A script of exactly the limit runs; one byte more is refused before any step.
  const std::string kFirst = "workspace new $OUT/never/Test.tws Test\n";
  constexpr size_t kLimit = 1u << 20;
  std::string script = kFirst, tail = "quit\n";
  std::string filler = "# " + std::string(77, '.') + "\n";
  while (script.size() + filler.size() + tail.size() <= kLimit) script += filler;
  script += std::string(kLimit - script.size() - tail.size() - 1, '#') + "\n" + tail;
  ASSERT_EQ(script.size(), kLimit);
  run = Steps(script);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(std::ifstream(out + "/never/Test.tws").good());
  std::system(("rm -rf '" + out + "/never'").c_str());
  run = Steps(script + "#");
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find("is larger than the 1048576 bytes a script may hold"), std::string::npos) << run.err;
  EXPECT_FALSE(std::ifstream(out + "/never/Test.tws").good()) << "nothing ran";
}

// A step that runs out of memory (a workspace file of 16 million empty lines, each
// a line record, opened on a machine short of memory) fails as any step does: exit
// code 1, the step named, and the studio's "Out of memory" said, never an abort.
TEST_F(TrvEdRunTest, AStepThatRunsOutOfMemoryEndsTheRunWithExitOneAndSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would bound";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would bound";
#endif
#endif
  const std::string workspace = out + "/lines.tws";
  std::ofstream(workspace, std::ios::binary) << std::string((16u << 20) - 64, '\n');
  Outcome run = trvedtest::RunStudioWithin(
      512ull << 20, out,
      {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--script",
       Script("workspace new $OUT/ws/Test.tws Test\nworkspace open " + workspace + "\nlist\n")});
  EXPECT_EQ(run.code, 1) << run.err;
  EXPECT_NE(run.err.find("steps.trv:2: workspace: Out of memory"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("[Error] " + out + "/steps.trv:2: workspace: Out of memory"), std::string::npos)
      << "logged as the studio logs it: " << run.out;
  EXPECT_EQ(run.out.find("Test (ROrbWorkspaceFolder)"), std::string::npos) << "no step runs after it";
}

TEST_F(TrvEdRunTest, LinesThatDoNotParseAndBadCommandLinesExitTwoBeforeAnythingRuns) {
  const char* const kLines[] = {"fly away",         "workspace open",       "workspace shut X.tws",
                                "drag sideways 1 2", "drag left 1",          "press NoSuchKey",
                                "hold F5 forever",   "passes -1",            "answer text",
                                "answer choose 0",   "command / \"Unclosed", "key Ctrl+Nothing",
                                "frame",             "stats now",
                                // A drag reaches no farther than across the 1280 x 1024 screen.
                                "drag left 2147483647 -2147483647", "drag right 1281 0", "drag middle 0 -1025",
                                "dblclick 1096",     "dblclick 1096 -2",     "dblclick 1096 0 256",
                                "dblclick list 0 1", "dblclick 1096 0 1 2",  "answer menu",
                                // A dialog's control: a number, and for type a text.
                                "answer click",      "answer click OK",      "answer click 1 2",
                                "answer type 1010",  "answer type Title x"};
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    Outcome run = Steps(std::string("workspace new $OUT/never/Test.tws Test\n") + line + "\n");
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("steps.trv:2:"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::ifstream(out + "/never/Test.tws").good()) << "nothing ran";
  const std::vector<std::vector<std::string>> kUsages = {
      {},
      {"--script"},
      {"--fixed-step", "0", "--script", "x.trv"},
      {"--nothing", "x.tws"},
      {"a.tws", "b.tws"},
      {"--script", "x.trv", "--frame", "x.png"},
      {"x.tws", "--command", "render"},
      // Without a workspace there is nothing to show or to act on.
      {"--entity", "Cube"},
      {"--frame", "x.png"},
      // A step so short that the clock, counting microseconds, would stand still.
      {"--fixed-step", "1e-300", "--script", "x.trv"},
      {"--fixed-step", "9.9e-7", "--script", "x.trv"}};
  for (const std::vector<std::string>& args : kUsages) {
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, 2) << (args.empty() ? "" : args[0]) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
  }
  // A workspace named by a whole path without a dot is a workspace, not a switch;
  // the editor's switch words are switches with a slash too.
  Outcome made = Steps("workspace new $OUT/Nodot/Test.tws Test\nquit\n");
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_EQ(std::rename((out + "/Nodot/Test.tws").c_str(), (out + "/Nodot/Workspace").c_str()), 0);
  Outcome opened = RunStudio(out, {"--registry", out + "/registry", out + "/Nodot/Workspace", "/novss", "--command",
                                   "/", "AgentStatus"});
  EXPECT_EQ(opened.code, 0) << opened.err;
  Outcome two = RunStudio(out, {"--registry", out + "/registry", out + "/Nodot/Workspace", "/other"});
  EXPECT_EQ(two.code, 2) << two.err;
  EXPECT_NE(two.err.find("more than one workspace: /other"), std::string::npos) << two.err;
}

// Each place the command line names is checked before the run makes anything: a
// plug-in folder that is missing or a file, a registry file that is a folder,
// read-only, or in a read-only folder or below a file, an output folder that is a
// file or read-only, a frame that is a folder or whose folder is a file or
// read-only, a script that is missing or a folder. Each is refused by
// name with the usage exit code, and the script's workspace, the registry file
// and its lock are not made. A workspace that cannot be opened fails the run
// saying why.
TEST_F(TrvEdRunTest, APlaceTheCommandLineNamesIsCheckedBeforeAnythingIsMade) {
  ASSERT_EQ(mkdir((out + "/folder").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((out + "/ro").c_str(), 0500), 0);
  std::ofstream(out + "/file") << "x";
  std::ofstream(out + "/rofile") << "x";
  ASSERT_EQ(chmod((out + "/rofile").c_str(), 0400), 0);
  const std::string script = Script("workspace new $OUT/made/Test.tws Test\nquit\n");
  struct Case {
    std::vector<std::string> args;
    const char* said;  // on standard error, after "TrvEd: "
  } cases[] = {
      {{"--plugins", out + "/nothere"}, "the plug-in folder OUT/nothere (--plugins) does not exist"},
      {{"--plugins", out + "/file"}, "the plug-in folder OUT/file (--plugins) is not a folder"},
      {{"--registry", out + "/folder"}, "--registry OUT/folder: OUT/folder is a folder; the preferences could not be kept there"},
      {{"--registry", out + "/ro/registry"}, "--registry OUT/ro/registry: the folder OUT/ro is read-only"},
      {{"--registry", out + "/ro/new/registry"}, "--registry OUT/ro/new/registry: the folder OUT/ro is read-only"},
      {{"--registry", out + "/rofile"}, "--registry OUT/rofile: OUT/rofile is read-only"},
      {{"--registry", out + "/file/registry"}, "--registry OUT/file/registry: OUT/file is not a folder"},
      {{"--out", out + "/file"}, "--out OUT/file: OUT/file is not a folder; the run could not write there"},
      {{"--out", out + "/ro"}, "--out OUT/ro: the folder OUT/ro is read-only"},
      {{"--out", out + "/file/below"}, "--out OUT/file/below: OUT/file is not a folder"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (c.args[0] != "--registry") args.insert(args.end(), {"--registry", out + "/registry"});
    if (c.args[0] != "--out") args.insert(args.end(), {"--out", out});
    args.insert(args.end(), {"--script", script});
    std::string said = c.said;
    for (size_t at; (at = said.find("OUT")) != std::string::npos;) said.replace(at, 3, out);
    SCOPED_TRACE(said);
    Outcome run = RunStudio(out, args);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("TrvEd: " + said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage:"), std::string::npos) << run.err;
    struct stat st {};
    EXPECT_NE(stat((out + "/made").c_str(), &st), 0) << "the script's workspace was made";
    EXPECT_NE(stat((out + "/registry.lock").c_str(), &st), 0) << "the registry's lock was made";
    EXPECT_NE(stat((out + "/ro/registry.lock").c_str(), &st), 0) << "the registry's lock was made";
    EXPECT_NE(stat((out + "/ro/new").c_str(), &st), 0) << "a folder for the registry was made";
    EXPECT_NE(stat((out + "/ro/made").c_str(), &st), 0) << "the script's workspace was made";
  }
  // A frame that is a folder, below a file or in a read-only folder: refused before
  // the workspace (here one that is not there, which would fail the run later) is
  // opened or the preferences kept.
  const struct {
    std::string frame;
    std::string said;
  } frames[] = {{out + "/folder", out + "/folder is a folder"},
                {out + "/file/f.png", out + "/file is not a folder"},
                {out + "/ro/f.png", "the folder " + out + "/ro is read-only"},
                {out + "/ro/new/f.png", "the folder " + out + "/ro is read-only"}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    Outcome run = RunStudio(out, {"--registry", out + "/frame-registry", "--out", out, out + "/nothere.tws", "--frame",
                                  f.frame});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("TrvEd: --frame " + f.frame + ": " + f.said + "; the frame could not be written there"),
              std::string::npos)
        << run.err;
    struct stat st {};
    EXPECT_NE(stat((out + "/frame-registry").c_str(), &st), 0) << "the preferences were kept";
    EXPECT_NE(stat((out + "/frame-registry.lock").c_str(), &st), 0) << "the registry's lock was made";
    EXPECT_NE(stat((out + "/ro/f.png").c_str(), &st), 0) << "the frame was written";
    EXPECT_NE(stat((out + "/ro/new").c_str(), &st), 0) << "a folder for the frame was made";
  }
  // A script that is not there or is a folder.
  for (const std::string& name : {std::string("nothere.trv"), std::string("folder")}) {
    Outcome run = RunStudio(out, {"--registry", out + "/registry", "--out", out, "--script", out + "/" + name});
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("TrvEd: cannot read the script " + out + "/" + name), std::string::npos) << run.err;
  }
  // A workspace that cannot be opened: the run fails saying why.
  const struct {
    std::string workspace;
    const char* why;
  } workspaces[] = {{out + "/nothere.tws", ": the file does not exist"},
                    {out + "/folder", ": it is a folder"},
                    {out + "/file/x.tws", ": the file does not exist"},
                    {out + "/file", ": it names no root folder"}};
  for (const auto& w : workspaces) {
    Outcome run = RunStudio(out, {"--registry", out + "/registry", "--out", out, w.workspace});
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("cannot open the workspace " + w.workspace + w.why), std::string::npos) << run.err;
  }
  chmod((out + "/ro").c_str(), 0700);
}

// A text a person gives the studio is taken whole at its limit and refused by name
// one past it, never cut: a command line of 255 characters and 32 words runs (or is
// refused for what it says), one longer is refused before anything runs; a
// workspace title is saved whole, however long.
TEST_F(TrvEdRunTest, TextsAtTheirLimitsAreTakenWholeAndOnePastThemRefusedByName) {
  std::string thirtyTwo = "AgentStatus";
  for (int i = 1; i < 32; ++i) thirtyTwo += " x";
  struct Case {
    std::string line;  // the command line of a `command /` step
    int code;
    const char* said;  // on standard error; null for nothing to find
  };
  const Case kCases[] = {
      {"AgentStatus" + std::string(255 - 11, ' '), 0, nullptr},
      {"AgentStatus" + std::string(256 - 11, ' '), 2, "the command line is longer than 255 characters"},
      {"AgentStatus" + std::string(300, ' ') + "X", 2, "the command line is longer than 255 characters"},
      {"AgentStatus X", 1, "'AgentStatus X' was refused (the log says why)"},
      {thirtyTwo, 1, "was refused (the log says why)"},
      {thirtyTwo + " x", 2, "the command line has more than 32 words"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.line.size()) + " characters: " + c.line.substr(0, 20));
    Outcome run = Steps("workspace new $OUT/c" + std::to_string(&c - kCases) + "/T.tws T\ncommand / \"" + c.line +
                        "\"\nquit\n");
    EXPECT_EQ(run.code, c.code) << run.err;
    if (c.said) {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    if (c.code == 2) {
      EXPECT_NE(run.err.find("steps.trv:2:"), std::string::npos) << run.err;
    }
  }
  // A text answered to the input box at its 255 characters names the import's
  // objects whole; one past them is refused before the run, since the box would
  // drop the rest as it drops keys.
  const std::string triangle3ds = out + "/Triangle.3ds";
  std::ofstream(triangle3ds, std::ios::binary) << OneTriangle3ds();
  for (size_t length : {size_t(255), size_t(256)}) {
    SCOPED_TRACE(length);
    const std::string prefix(length, 'p');
    Outcome run = Steps("workspace new $OUT/a" + std::to_string(length) +
                        "/T.tws T\nanswer text Shapes\ncommand / EditFolderNewFile\nopen " + triangle3ds +
                        "\nanswer text " + prefix +
                        "\npopup Shapes.orb \"Import/Import .3DS File (Static/Untextured)\"\nlist\nsave\n");
    if (length <= 255) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_NE(run.out.find(prefix + "Model (ROrbModel)"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.code, 2) << run.err;
      EXPECT_NE(run.err.find("steps.trv:5: answer text is longer than the 255 characters the input box takes"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(std::filesystem::exists(out + "/a256/T.tws")) << "nothing ran";
    }
  }
  for (size_t length : {size_t(1023), size_t(1024), size_t(2000)}) {
    SCOPED_TRACE(length);
    const std::string title(length, 't');
    const std::string folder = "$OUT/t" + std::to_string(length);
    Outcome run = Steps("workspace new " + folder + "/T.tws " + title + "\ndump\nquit\n");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(title + "\n"), std::string::npos) << "the caption shows the whole title";
    const std::string saved = trvedtest::ReadAll(out + "/t" + std::to_string(length) + "/T.tws");
    EXPECT_NE(saved.find("\r\nTitle=" + title + "\r\n"), std::string::npos) << saved.size() << " bytes saved";
  }
  // A textures folder the folder box gives back is taken whole; one whose path is
  // longer than it gives back is refused by name (an alert, which here takes the
  // answer meant for the dialog), and no workspace is made.
  for (size_t length : {size_t(259), size_t(260), size_t(316)}) {
    SCOPED_TRACE(length);
    std::string textures = out + "/x";
    while (textures.size() + 100 < length) textures += "/" + std::string(99, 'd');
    textures += "/" + std::string(length - textures.size() - 1, 'e');
    ASSERT_EQ(textures.size(), length);
    std::filesystem::create_directories(textures);
    const std::string ws = out + "/f" + std::to_string(length);
    Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--alerts",
                                  "--script", Script("workspace new " + ws + "/T.tws T " + textures + "\nquit\n")});
    if (length <= 259) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_NE(trvedtest::ReadAll(ws + "/T.tws").find("\r\nTexturesRoot=" + textures + "\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(run.code, 1) << run.err;
      const std::string said = run.out + run.err;
      EXPECT_NE(said.find("[Error] Change Textures Root Folder: the path of the folder \"" +
                          textures.substr(textures.rfind('/') + 1) +
                          "\" is longer than the 259 characters the folder box can give back; it was not taken"),
                std::string::npos)
          << said;
      EXPECT_FALSE(std::filesystem::exists(ws + "/T.tws"));
    }
  }
  // A workspace file whose full path the disk functions take is made and opened; one
  // character more is refused by name before its box, and a textures root in the
  // file one past the limit refuses the open instead of finding no texture.
  auto alerting = [&](const std::string& steps) {
    return RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "0.0333", "--out", out, "--alerts",
                           "--script", Script(steps)});
  };
  auto warned = [](const Outcome& run, const std::string& warning) {
    EXPECT_EQ(run.code, 1) << run.err;
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("[Warning] " + warning + ": its full path is longer than 259 characters"), std::string::npos)
        << said;
  };
  std::string deep = out + "/w";
  while (deep.size() + 100 < 250) deep += "/" + std::string(99, 'd');
  deep += "/" + std::string(250 - deep.size() - 1, 'e');
  std::filesystem::create_directories(deep);
  for (size_t length : {size_t(259), size_t(260)}) {
    SCOPED_TRACE(length);
    const std::string file = deep + "/" + std::string(length - deep.size() - 1 - 4, 'n') + ".tws";
    ASSERT_EQ(file.size(), length);
    Outcome run = alerting("workspace new " + file + " T\nquit\n");
    if (length <= 259) {
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_TRUE(std::filesystem::exists(file));
    } else {
      warned(run, "The workspace \"" + file + "\" cannot be made");
      EXPECT_FALSE(std::filesystem::exists(file));
    }
  }
  for (size_t length : {size_t(259), size_t(260)}) {
    SCOPED_TRACE(length);
    const std::string textures = deep + "/" + std::string(length - deep.size() - 1, 't');
    std::filesystem::create_directories(textures);
    const std::string ws = out + "/r" + std::to_string(length);
    ASSERT_EQ(Steps("workspace new " + ws + "/T.tws T\nquit\n").code, 0);
    std::string text = trvedtest::ReadAll(ws + "/T.tws");
    const std::string unset = "TexturesRoot=NULL";
    ASSERT_NE(text.find(unset), std::string::npos) << text;
    text.replace(text.find(unset), unset.size(), "TexturesRoot=" + textures);
    std::ofstream(ws + "/T.tws") << text;
    Outcome run = alerting("workspace open " + ws + "/T.tws\nquit\n");
    if (length <= 259) {
      EXPECT_EQ(run.code, 0) << run.err;
    } else {
      warned(run, "The textures root \"" + textures + "\" cannot be used");
    }
  }
}

// The shortest fixed step runs, and so does a drag that turns the cube across
// most of the screen; a hold that would last more passes than a run may count is
// refused before anything runs.
TEST_F(TrvEdRunTest, TheShortestFixedStepRunsAndAHoldIsBoundedByItsPasses) {
  Outcome run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "1e-6", "--out", out, "--script",
                                Script("workspace new $OUT/ws/Test.tws Test\nanswer text Shapes\n"
                                       "command / EditFolderNewFile\nanswer text Cube\nanswer text 200\n"
                                       "popup Shapes.orb \"Generate/Generate Cube\"\nsave\nentity Cube\n"
                                       "drag left -600 -250\ndrag left 400 700\nquit\n")});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(std::ifstream(out + "/ws/Test.tws").good());
  run = RunStudio(out, {"--registry", out + "/registry", "--fixed-step", "1e-6", "--out", out, "--script",
                        Script("workspace new $OUT/never/Test.tws Test\nhold F5 11\n")});
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_NE(run.err.find("steps.trv:2: hold lasts at most 10000000 passes"), std::string::npos) << run.err;
  EXPECT_FALSE(std::ifstream(out + "/never/Test.tws").good()) << "nothing ran";
}

// Every save box of the studio over a file that is there asks first, by script as
// on the screen: Yes writes the file; No leaves it byte for byte and goes back to
// the box, which then takes another name. The `workspace new` step is the File >
// New Workspace box answered with its path, so it needs the answer too.
TEST_F(TrvEdRunTest, ASaveBoxOverAFileThatIsThereAsksBeforeItIsReplaced) {
  namespace fs = std::filesystem;
  const std::string tal = "channels { a; b; } action Main return;";
  // A workspace whose file Brains.orb holds the agent Brain with the text above.
  const std::string agentSetup = "workspace new $DIR/ws/W.tws W\nanswer text Brains\ncommand / EditFolderNewFile\n"
                                 "answer pick \"Entity Script Agent\"\nanswer text Brain\n"
                                 "popup Brains.orb \"New Object...\"\nopen $OUT/brain.tal\nanswer ok\n"
                                 "command Brains.orb/Brain ImportScriptText\n";
  struct Case {
    const char* caller;
    const char* extension;  // of the file that is there, $DIR/Other.EXT
    std::string setup;      // steps before the box
    std::string box;        // the step that raises the box, after its answers; $NAME is the name saved under
    std::string typed;      // the answer to the box, if the step does not give it
    std::string after;      // the answers to the boxes after the save box
    // What the file written holds (found in it; the whole of it with `whole`),
    // given the name it was saved under.
    std::function<std::string(const std::string&)> holds;
    bool whole;
  };
  const Case kCases[] = {
      {"the workspace new step", "tws", "", "workspace new $DIR/$NAME.tws Fresh\n", "", "",
       [](const std::string&) { return std::string("\r\nTitle=Fresh\r\n"); }, false},
      {"File > New Workspace", "tws", "", "menu \"File/New Workspace\"\n", "save $DIR/$NAME.tws\n", "answer click 1\n",
       [](const std::string& name) { return "\r\nTitle=" + name + "\r\n"; }, false},
      {"Export TAL File", "tal", agentSetup, "command Brains.orb/Brain ExportScriptText\n", "save $DIR/$NAME.tal\n",
       "answer ok\n", [&](const std::string&) { return tal; }, true},
      {"Export Attributes", "txt", agentSetup, "command Brains.orb/Brain ExportAttributes\n",
       "save $DIR/$NAME.txt\n", "", [](const std::string&) { return std::string(); }, true},
  };
  std::ofstream(out + "/brain.tal", std::ios::binary) << tal;
  auto fill = [](std::string text, const std::string& dir, const std::string& name) {
    for (size_t at; (at = text.find("$DIR")) != std::string::npos;) text.replace(at, 4, dir);
    for (size_t at; (at = text.find("$NAME")) != std::string::npos;) text.replace(at, 5, name);
    return text;
  };
  int n = 0;
  // The name typed in other letters ("oTHER") is the file that is there: it is
  // asked about and replaced under its own spelling, and no second file is made.
  struct Answer {
    bool yes;
    const char* typed;
  } kAnswers[] = {{true, "Other"}, {false, "Other"}, {true, "oTHER"}};
  for (const Case& c : kCases) {
    for (const auto [yes, typed] : kAnswers) {
      SCOPED_TRACE(std::string(c.caller) + (yes ? ", Yes to " : ", No, then another name, to ") + typed);
      const std::string dir = out + "/c" + std::to_string(n++);
      fs::create_directories(dir);
      const std::string other = dir + "/Other." + c.extension, elsewhere = dir + "/Elsewhere." + c.extension;
      const std::string kept = std::string("[Workspace]\r\nRootFolder=") + dir + "/kept\r\nTitle=Kept\r\n";
      std::ofstream(other, std::ios::binary) << kept;
      // The box proposes a name, is given Other, asks, and on No is given Elsewhere.
      std::string steps = c.setup + (c.typed.empty() ? "" : fill(c.typed, dir, typed));
      if (yes) {
        steps += "answer yes\n";
      } else {
        steps += "answer no\nsave " + elsewhere + "\n";
      }
      // The agent made on the way is saved before the run's end.
      steps += c.after + fill(c.box, dir, typed) + "save\nquit\n";
      Outcome run = Steps(fill(steps, dir, typed));
      EXPECT_EQ(run.code, 0) << steps << run.out << run.err;
      const std::string written = yes ? other : elsewhere;
      const std::string expected = c.holds(yes ? "Other" : "Elsewhere");
      const std::string got = trvedtest::ReadAll(written);
      if (c.whole) {
        EXPECT_EQ(got, expected) << written;
      } else {
        EXPECT_NE(got.find(expected), std::string::npos) << written << ": " << got;
      }
      if (!yes) {
        EXPECT_EQ(trvedtest::ReadAll(other), kept) << "No leaves the file byte for byte";
      } else {
        EXPECT_NE(trvedtest::ReadAll(other), kept);
        EXPECT_FALSE(fs::exists(elsewhere));
        // A workspace made over a file is a new file: nothing of the old is kept.
        EXPECT_EQ(got.find("Kept"), std::string::npos) << got;
        EXPECT_EQ(got.find("/kept"), std::string::npos) << got;
      }
      size_t files = 0;
      for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
      EXPECT_EQ(files, yes ? 1u : 2u) << "one file of the name, whatever its letters";
    }
  }
  // The step over a file that is there, without an answer for the question, or with
  // No and then Cancel: the run fails naming why, and the file stays as it was.
  struct Refusal {
    const char* what;
    const char* answers;
    const char* said;
  } kRefusals[] = {
      {"no answer", "", "steps.trv:1: workspace: message box 'New Workspace' (\"Other.tws already exists. Do you "
                        "want to replace it?\") is waiting for the user"},
      {"No, then Cancel", "answer no\ncancel\n",
       "steps.trv:3: workspace: the New Workspace box was cancelled: no workspace was made at "},
  };
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    const std::string dir = out + "/r" + std::to_string(n++);
    fs::create_directories(dir);
    const std::string kept = "[Workspace]\r\nTitle=Kept\r\n";
    std::ofstream(dir + "/Other.tws", std::ios::binary) << kept;
    Outcome run = Steps(std::string(r.answers) + "workspace new " + dir + "/Other.tws Fresh\nlist\n");
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    EXPECT_EQ(trvedtest::ReadAll(dir + "/Other.tws"), kept);
    EXPECT_EQ(run.out.find("Fresh (ROrbWorkspaceFolder)"), std::string::npos) << "no workspace was made";
  }
}

// A frame step writes its file whether or not one is there (no box asks in a
// run), and says when it replaced one; a name in other letters is that file, as
// in the save box, so one file is left under the disk's spelling.
TEST_F(TrvEdRunTest, AFrameOverAFileThatIsThereSaysItReplacedIt) {
  Outcome run = Steps("workspace new $OUT/ws/T.tws T\nframe $OUT/f.png\nframe $OUT/f.png\nframe $OUT/F.PNG\n");
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string first = "frame: " + out + "/f.png\n";
  const std::string second = "frame: " + out + "/f.png (it replaced the file that was there)\n";
  const size_t at = run.out.find(first);
  ASSERT_NE(at, std::string::npos) << run.out;
  const size_t again = run.out.find(second, at + first.size());
  ASSERT_NE(again, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(second, again + second.size()), std::string::npos) << "F.PNG is f.png\n" << run.out;
  EXPECT_FALSE(std::filesystem::exists(out + "/F.PNG")) << "no second file beside f.png";
  EXPECT_EQ(ReadFrame(out + "/f.png").width, 640);
}

// Another program keeps the registry's lock (this test, holding it): the studio
// waits for it a bounded time, then its Preferences box names the lock and the
// holder and nothing is written. Unanswered, the box ends the run (exit 1);
// answered, the run goes on and does not wait again on the way out.
TEST_F(TrvEdRunTest, APreferenceWhoseRegistryLockAnotherProgramKeepsIsGivenUpInBoundedTimeAndSaid) {
  const std::string registry = out + "/registry";
  // A registry of some bytes, for "nothing is written" to hold on to.
  ASSERT_EQ(Steps("workspace new $OUT/first/First.tws First\n").code, 0);
  const std::string before = trvedtest::ReadAll(registry);
  ASSERT_FALSE(before.empty());
  const int kept = open((registry + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(kept, 0);
  ASSERT_EQ(flock(kept, LOCK_EX), 0);
  const std::string holder = "the lock on " + registry + ".lock is held by process " + std::to_string(getpid());
  struct Case {
    const char* name;
    const char* steps;
    int code;
    const char* said;  // on standard error
  } kCases[] = {
      {"unanswered", "workspace new $OUT/a/A.tws A\nlist\n", 1, "message box 'Preferences'"},
      {"answered", "answer ok\nworkspace new $OUT/b/B.tws B\nlist\n", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    Outcome run = Steps(c.steps);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(holder), std::string::npos) << run.out;
    // One wait of 10 seconds, not one for each preference written.
    EXPECT_LT(took, 30) << run.out;
    EXPECT_EQ(trvedtest::ReadAll(registry), before);
  }
  close(kept);
}

// New Workspace over a workspace file that cannot be replaced (read-only, a link,
// its lock kept by another program, this test): the answer Yes to the question
// does not make the file so. Nothing is made, the workspace already in the file
// is not opened as if it were the new one, the step fails naming why, and the
// file stays as it was.
TEST_F(TrvEdRunTest, ANewWorkspaceOverAFileThatCannotBeReplacedIsNotMadeAndTheOldOneIsNotOpened) {
  std::unique_ptr<trv::testing::FullDisk> disk;  // the full-disk case's
  struct Case {
    const char* name;
    std::function<void(const std::string& tws)> prepare;
    std::string said;
  } kCases[] = {
      {"read-only", [](const std::string& tws) { chmod(tws.c_str(), 0444); }, "is read-only"},
      {"on a full disk", [&](const std::string&) { ASSERT_TRUE(disk->Fill()); },
       "the workspace file was not written (the disk is full); no workspace was made"},
      {"a link",
       [](const std::string& tws) {
         std::filesystem::rename(tws, tws + ".team");
         std::filesystem::create_symlink(tws + ".team", tws);
       },
       "it is a link, and the file it names is left as it is"},
      {"its lock kept by another program", [](const std::string&) {},
       "is held by process " + std::to_string(getpid())},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = "old" + std::to_string(n++);
    if (c.said.find("disk is full") != std::string::npos) {
      disk = std::make_unique<trv::testing::FullDisk>(out + "/" + folder, 256 * 1024);
      if (!disk->Mounted()) {
        std::cout << "[  SKIPPED ] " << c.name << ": " << disk->SkipReason() << "\n";
        continue;
      }
    }
    ASSERT_EQ(Steps("workspace new $OUT/" + folder + "/Old.tws Old\n").code, 0);
    const std::string tws = out + "/" + folder + "/Old.tws";
    c.prepare(tws);
    const std::string before = trvedtest::ReadAll(tws);
    ASSERT_FALSE(before.empty());
    int kept = -1;
    if (c.said.find("held by") != std::string::npos) {
      kept = open(tws.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(kept, 0);
      ASSERT_EQ(flock(kept, LOCK_EX), 0);
    }
    Outcome run = Steps("answer yes\nworkspace new $OUT/" + folder + "/Old.tws New\nlist\n");
    if (kept >= 0) close(kept);
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.err.find("steps.trv:2: workspace: cannot make the workspace " + tws +
                           ": the workspace file was not written"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Old (ROrbWorkspaceFolder)"), std::string::npos) << "the old one is not opened";
    EXPECT_EQ(trvedtest::ReadAll(tws), before);
    chmod(tws.c_str(), 0644);
  }
}

// The entity window's pages reuse control numbers (1126 is "Frame-by-frame" on
// Processes and "Enable Agent Mode" on Agent; 1175 is ">>" on Processes and the
// Inputs list on Agent): a step acts on the one that is shown. An agent imported
// through its popup entry drives the cube; on the Agent page the box is ticked and
// an input's value chosen from its list, then on Processes the other 1126 is ticked.
TEST_F(TrvEdRunTest, AStepActsOnTheShownControlOfItsNumber) {
  std::ofstream(out + "/brain.tal", std::ios::binary)
      << "channels { a; } inputs { mood = calm, angry; } action Main return;";
  const std::string steps =
      std::string(trvedtest::kAgentCubeSteps) + "answer choose 2\ndblclick 1175 0 2\n"
      "select 1174 0\nclick 1126\nsave\nquit\n";
  Outcome run = Steps(steps);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("is hidden"), std::string::npos) << run.err;
}

// A script's "NotifyCount" typed on the Sub-Attributes page past the 65,536
// notifications its records can name is refused in a box that names it: a run that
// leaves the box fails there, naming it; answered, the count is kept as it was, and
// 65,536 is taken and the script started on the Processes page plays and saves.
TEST_F(TrvEdRunTest, ANotifyCountPastItsRecordsIsRefusedWhereItIsTyped) {
  const std::string setup =
      "workspace new $OUT/ws/W.tws W\nanswer text Moves\ncommand / EditFolderNewFile\n"
      "answer text Cube\nanswer text 200\npopup Moves.orb \"Generate/Generate Cube\"\n"
      "answer pick \"Entity Scripts\"\nanswer text CubeScripts\npopup Moves.orb \"New Object...\"\n"
      "popup Moves.orb/CubeScripts \"Modify...\"\nanswer text Walk\nclick 1115\nselect 1136 1\n"
      "answer menu \"Create New Attribute\"\nanswer text NotifyCount\ndblclick 1137 -1\n"
      "answer text 2147483647\n";
  Outcome unanswered = Steps(setup + "dblclick 1137 0 3\nsave\nquit\n");
  EXPECT_EQ(unanswered.code, 1) << unanswered.out << unanswered.err;
  EXPECT_NE(unanswered.err.find("steps.trv:18: dblclick: message box 'Attribute Integer Value' (\"The value of the "
                                "attribute \"NotifyCount\" 2147483647 is ou"),
            std::string::npos)
      << unanswered.err;
  std::system(("rm -rf '" + out + "/ws'").c_str());
  const std::string rest =
      "answer ok\ndblclick 1137 0 3\nanswer text 65536\ndblclick 1137 0 3\n"
      "popup Moves.orb/Cube \"Modify...\"\nanswer menu \"Create New Attribute/Scripts\"\ndblclick 1042 -1\n"
      "answer pick Moves.orb/CubeScripts\ndblclick 1042 1 3\nsave\n"
      "entity Cube\nanswer choose 1\ndblclick 1096 0 1\npasses 3\nsave\nquit\n";
  Outcome answered = Steps(setup + rest);
  EXPECT_EQ(answered.code, 0) << answered.out << answered.err;
  const std::string saved = trvedtest::ReadAll(out + "/ws/Moves.orb");
  EXPECT_NE(saved.find("NotifyCount"), std::string::npos) << "the count is saved";
}
