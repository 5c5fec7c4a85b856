// "CreateCube" and "CreatePlane" as a person runs them from the file's popup menu:
// the boxes they put up, each answer and each cancel, the limits and their
// messages, and the three generator and import commands greyed out and inert on a
// file under source control that is not checked out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Editor/MeshGenerators.h"
#include "Editor/MnuAutoItem.h"
#include "Editor/MnuItem.h"
#include "MeshTestSupport.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/Display.h"
#include "win32/Registry.h"
#include "win32/TestDriver.h"

namespace {

using namespace TRV;
using meshtest::ScratchFile;
using win32::ScriptedUser;
using win32::UserAction;
namespace user = win32::user;

// Reads a window's title or a control's text into a fixed 1024-byte buffer, so longer text comes
// back cut short; the buffer starts empty, so a failed read yields "".
std::string TextOf(HWND hwnd) {
  char text[1024] = "";
  GetWindowTextA(hwnd, text, sizeof(text));
  return text;
}

// One input box as the user saw it; `ink` counts the pixels of its prompt that are
// not the prompt's background, as the screen shows the box.
struct SAsked {
  // caption is the box's title, initial the proposal in its edit line when the box came up, and
  // prompt the text of its label.
  std::string caption, initial, prompt;
  int ink = 0;
  // Equality leaves ink out, since pixel counts vary with the display; the plane test checks ink
  // on its own, field by field.
  bool operator==(const SAsked& o) const { return caption == o.caption && initial == o.initial && prompt == o.prompt; }
};

// Counts the label's pixels whose colour differs from the pixel at the label's top-left corner,
// which is taken as the background, in an image of the whole box.
int PromptInk(HWND box) {
  ScriptedUser::RunUntilIdle();  // lets the box paint
  // The image covers the box's frame, so label positions are turned from screen coordinates into
  // offsets within it.
  const win32::Surface image = win32::ComposeWindow(box);
  RECT frame, label;
  GetWindowRect(box, &frame);
  GetWindowRect(GetDlgItem(box, IDC_WIN_INPUT_LABEL), &label);
  const int x0 = label.left - frame.left, y0 = label.top - frame.top;
  // An empty image, or a label lying left of or above the frame, gives 0 ink, which the plane
  // test's check of more than 100 then fails.
  if (image.width <= 0 || x0 < 0 || y0 < 0) return 0;
  const COLORREF background = image.At(x0, y0);
  int ink = 0;
  // Each loop stops at the label's far edge and also at the image's edge, so a label larger than
  // the captured image is clipped rather than read past the image.
  for (int y = y0; y < label.bottom - frame.top && y < image.height; ++y)
    for (int x = x0; x < label.right - frame.left && x < image.width; ++x) ink += image.At(x, y) != background;
  return ink;
}
// Lets gtest print an SAsked in failure messages; ink is left out, as it is from operator==.
void PrintTo(const SAsked& a, std::ostream* os) {
  *os << "{" << a.caption << " | " << a.initial << " | " << a.prompt << "}";
}

// Answers for the input boxes: a text typed over the proposal and Enter, the
// proposal kept, or Cancel.
struct SAnswer {
  // KEEP confirms the proposal as shown, ERASE empties the edit line first, TYPE replaces the
  // proposal with text; CANCEL ignores text.
  enum Kind { TYPE, KEEP, CANCEL, ERASE } kind;
  std::string text;
};
SAnswer Typed(std::string text) { return {SAnswer::TYPE, std::move(text)}; }
const SAnswer kKeep{SAnswer::KEEP, ""};
const SAnswer kCancel{SAnswer::CANCEL, ""};
const SAnswer kErase{SAnswer::ERASE, ""};  // the proposal erased, then Enter

// Each test gets its own ScratchFile, and the scripted user is cleared before and after, so queued
// actions or shown boxes never carry from one test into another.
class MeshCommands : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedUser::Reset(); }
  void TearDown() override { ScriptedUser::Reset(); }

  // Queues the answers, noting what each box showed; `okAfter` answers one message
  // box after them. Runs `command` on the file.
  void Run(const char* command, const std::vector<SAnswer>& answers, bool okAfter = false) {
    // For each answer the actions queue in this order: record the box, change its edit line if the
    // kind needs it, then Enter or Cancel; recording comes first so it sees the proposal before
    // typing replaces it.
    asked.clear();
    for (const SAnswer& a : answers) {
      // This action runs on the next box that comes up and notes its title, the edit line's
      // proposal, the label's text and the label's ink.
      ScriptedUser::Queue(user::Do([this](HWND box) {
        asked.push_back({TextOf(box), TextOf(GetDlgItem(box, IDC_WIN_INPUT_EDIT)),
                         TextOf(GetDlgItem(box, IDC_WIN_INPUT_LABEL)), PromptInk(box)});
      }));
      if (a.kind == SAnswer::TYPE) ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, a.text));
      if (a.kind == SAnswer::ERASE)
        ScriptedUser::Queue(user::Do([](HWND box) { SetDlgItemTextA(box, IDC_WIN_INPUT_EDIT, ""); }));
      // Cancel is a click on the IDCANCEL button; every other kind confirms with the Enter key.
      ScriptedUser::Queue(a.kind == SAnswer::CANCEL ? user::Click(IDCANCEL) : user::Key(VK_RETURN));
    }
    // Queued after all the input answers, so only a message box shown once the last input box is
    // answered can take it.
    if (okAfter) ScriptedUser::Queue(user::Answer(IDOK));
    // The command goes through "%s" so that a '%' in it is not read as a format conversion.
    ASSERT_TRUE(scratch.file->ExecuteCommandf("%s", command));
    // An action still pending means the command put up fewer boxes than there were answers.
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
  }
  // Keeps only the message boxes from the scripted history, in the order shown, each as "caption:
  // text"; input boxes are left out.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) texts.push_back(box.caption + ": " + box.text);
    return texts;
  }

  ScratchFile scratch;
  std::vector<SAsked> asked;
};

// The first box of both commands shows this prompt; only its caption and proposal differ.
const char* const kNamePrompt = "Please provide a base name for the entity blueprint and related objects.";

TEST_F(MeshCommands, CubeAsksANameAndASide) {
  // Name Crate and side 50; the proposals seen are Cube and 200.000000.
  Run("CreateCube", {Typed("Crate"), Typed("50")});
  const std::vector<SAsked> expected = {
      {"Create Cube", "Cube", kNamePrompt},
      {"Create Cube", "200.000000", "Please give the desired dimension of the cube sides."}};
  EXPECT_EQ(asked, expected);
  // One finished set adds eight objects to the empty scratch file.
  ASSERT_EQ(scratch.ObjectCount(), 8u);
  meshtest::SObjectSet set = meshtest::NewestSet(scratch.file);
  EXPECT_STREQ(set.blueprint->OrbItemGetName(), "Crate");
  // With side 50, point 1 sits at half the side on each axis: 50 / 2 = 25.
  EXPECT_EQ(set.Skin()->BonePointsGetPoints()[1].position, VVec3(25, 25, 25));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MeshCommands, PlaneAsksANameASizeSegmentsAndWraps) {
  // The name is kept as Plane; size 100, 4 segments and 2 wraps are typed over the proposals 200,
  // 8 and 1.
  Run("CreatePlane", {kKeep, Typed("100"), Typed("4"), Typed("2")});
  const std::vector<SAsked> expected = {
      {"Create Plane", "Plane", kNamePrompt},
      {"Create Plane", "200.000000", "Please give the desired dimension of the plane."},
      {"Create Plane", "8",
       "Please give the number of segments per plane side.\r\n"
       "The number of triangles is the segment number squared, times two."},
      {"Create Plane", "1", "Please give the number of times to wrap the texture coordinates on the plane."}};
  ASSERT_EQ(asked.size(), expected.size());
  for (size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].caption, expected[i].caption);
    EXPECT_EQ(asked[i].initial, expected[i].initial);
    // The label may show the line break either way.
    std::string prompt = asked[i].prompt;
    // Only a prompt with no "\r\n" at all is rewritten; each lone '\n' becomes "\r\n" and the
    // search resumes at at + 2, past the inserted pair.
    if (prompt.find("\r\n") == std::string::npos)
      for (size_t at = prompt.find('\n'); at != std::string::npos; at = prompt.find('\n', at + 2))
        prompt.replace(at, 1, "\r\n");
    EXPECT_EQ(prompt, expected[i].prompt);
    // The prompt is drawn: the two-line segments prompt covers the most pixels.
    EXPECT_GT(asked[i].ink, 100) << i;
  }
  // Box 2 is the two-line segments prompt and box 1 the one-line size prompt, so the former must
  // show more ink.
  EXPECT_GT(asked[2].ink, asked[1].ink);
  meshtest::SObjectSet set = meshtest::NewestSet(scratch.file);
  ASSERT_TRUE(set.blueprint);
  EXPECT_STREQ(set.blueprint->OrbItemGetName(), "Plane");
  // Four segments per side give (4 + 1) * (4 + 1) = 25 points.
  EXPECT_EQ(set.Skin()->BonePointsGetPoints().GetCount(), 25u);
  // Point 0 lies at half the size of 100 from the centre on x and z, with y at 0.
  EXPECT_EQ(set.Skin()->BonePointsGetPoints()[0].position, VVec3(-50, 0, 50));
  // The last point's u equals the wrap count of 2.
  EXPECT_EQ(set.UVs()[24].u, 2.0f);
  // 4 * 4 segments, each two triangles, give 32, as the segments prompt says.
  EXPECT_EQ(set.Level()->TrisGetTriangleCount(), 32u);
}

// Each row answers the boxes of one command and checks the single OK box shown, if any, and
// whether a set was made and how many points its skin has.
TEST_F(MeshCommands, AnswersThatStopOrAreRefused) {
  struct Case {
    const char* name;
    const char* command;
    std::vector<SAnswer> answers;
    const char* message;  // the OK box shown, or null for none
    uint32_t points;      // of the set made; 0: nothing made
  };
  // Values above 128 give this shorter text; values below 1 give a message naming the range 1 to
  // 128.
  const char* const kSegments = "Create Plane: The number of segments cannot be greater than 128";
  const char* const kWraps = "Create Plane: The number of texture wraps cannot be greater than 128";
  // Every answer the generator will not use is named, as "nan" is; none makes anything.
  const Case cases[] = {
      {"cube: name cancelled", "CreateCube", {kCancel}, nullptr, 0},
      {"cube: side cancelled", "CreateCube", {kKeep, kCancel}, nullptr, 0},
      {"cube: side 0", "CreateCube", {kKeep, Typed("0")},
       "Create Cube: The size 0 is 0, and a mesh needs a size other than 0; nothing is made.", 0},
      {"cube: side -0", "CreateCube", {kKeep, Typed("-0.0")},
       "Create Cube: The size -0.0 is 0, and a mesh needs a size other than 0; nothing is made.", 0},
      {"cube: side no number", "CreateCube", {kKeep, Typed("big")},
       "Create Cube: The size big is not a number; nothing is made.", 0},
      {"cube: side abc", "CreateCube", {kKeep, Typed("abc")},
       "Create Cube: The size abc is not a number; nothing is made.", 0},
      {"cube: side with words after it", "CreateCube", {kKeep, Typed("12abc")},
       "Create Cube: The size 12abc is not a number; nothing is made.", 0},
      {"cube: side of two numbers", "CreateCube", {kKeep, Typed("1 2")},
       "Create Cube: The size 1 2 is not a number; nothing is made.", 0},
      {"cube: side erased", "CreateCube", {kKeep, kErase}, "Create Cube: No size was given; nothing is made.", 0},
      {"cube: side with blanks around it", "CreateCube", {kKeep, Typed(" 12 ")}, nullptr, 8},
      {"cube: side not a number", "CreateCube", {kKeep, Typed("nan")},
       "Create Cube: The size nan is not a number; nothing is made.", 0},
      {"cube: side infinite", "CreateCube", {kKeep, Typed("inf")},
       "Create Cube: The size inf is outside the range -3.40282e+38 to 3.40282e+38; nothing is made.", 0},
      {"cube: side past a float", "CreateCube", {kKeep, Typed("1e39")},
       "Create Cube: The size 1e39 is outside the range -3.40282e+38 to 3.40282e+38; nothing is made.", 0},
      {"cube: the largest side a float holds", "CreateCube", {kKeep, Typed("3.4028234e38")}, nullptr, 8},
      {"cube: side below a float", "CreateCube", {kKeep, Typed("1e-50")},
       "Create Cube: The size 1e-50 is too close to 0: a number other than 0 must be at least 1.4013e-45 away from it; "
       "nothing is made.",
       0},
      {"cube: the smallest side a float holds", "CreateCube", {kKeep, Typed("1.5e-45")}, nullptr, 8},
      {"cube: negative side", "CreateCube", {kKeep, Typed("-8")}, nullptr, 8},
      {"cube: proposed side", "CreateCube", {kKeep, kKeep}, nullptr, 8},
      {"plane: name cancelled", "CreatePlane", {kCancel}, nullptr, 0},
      {"plane: size cancelled", "CreatePlane", {kKeep, kCancel}, nullptr, 0},
      {"plane: segments cancelled", "CreatePlane", {kKeep, kKeep, kCancel}, nullptr, 0},
      {"plane: wraps cancelled", "CreatePlane", {kKeep, kKeep, kKeep, kCancel}, nullptr, 0},
      {"plane: size 0", "CreatePlane", {kKeep, Typed("0.0")},
       "Create Plane: The size 0.0 is 0, and a mesh needs a size other than 0; nothing is made.", 0},
      {"plane: size abc", "CreatePlane", {kKeep, Typed("abc")},
       "Create Plane: The size abc is not a number; nothing is made.", 0},
      {"plane: size not a number", "CreatePlane", {kKeep, Typed("-nan")},
       "Create Plane: The size -nan is not a number; nothing is made.", 0},
      {"plane: size past a float", "CreatePlane", {kKeep, Typed("-1e39")},
       "Create Plane: The size -1e39 is outside the range -3.40282e+38 to 3.40282e+38; nothing is made.", 0},
      {"plane: 0 segments", "CreatePlane", {kKeep, kKeep, Typed("0")},
       "Create Plane: The number of segments 0 is outside the range 1 to 128; nothing is made.", 0},
      {"plane: segments no number", "CreatePlane", {kKeep, kKeep, Typed("many")},
       "Create Plane: The number of segments many is not a whole number; nothing is made.", 0},
      {"plane: segments abc", "CreatePlane", {kKeep, kKeep, Typed("abc")},
       "Create Plane: The number of segments abc is not a whole number; nothing is made.", 0},
      {"plane: segments erased", "CreatePlane", {kKeep, kKeep, kErase},
       "Create Plane: No number of segments was given; nothing is made.", 0},
      {"plane: segments 2.5", "CreatePlane", {kKeep, kKeep, Typed("2.5")},
       "Create Plane: The number of segments 2.5 is not a whole number; nothing is made.", 0},

      {"plane: 128 segments", "CreatePlane", {kKeep, kKeep, Typed("128"), kKeep}, nullptr, 16641},
      {"plane: 129 segments", "CreatePlane", {kKeep, kKeep, Typed("129")}, kSegments, 0},
      {"plane: -1 segments", "CreatePlane", {kKeep, kKeep, Typed("-1")},
       "Create Plane: The number of segments -1 is outside the range 1 to 128; nothing is made.", 0},
      {"plane: -2^64 segments", "CreatePlane", {kKeep, kKeep, Typed("-18446744073709551616")},
       "Create Plane: The number of segments -18446744073709551616 is outside the range 1 to 128; nothing is made.",
       0},
      {"plane: 2^32 + 1 segments", "CreatePlane", {kKeep, kKeep, Typed("4294967297")}, kSegments, 0},
      {"plane: 2^64 segments", "CreatePlane", {kKeep, kKeep, Typed("18446744073709551616")}, kSegments, 0},
      {"plane: 0 wraps", "CreatePlane", {kKeep, kKeep, kKeep, Typed("0")},
       "Create Plane: The number of texture wraps 0 is outside the range 1 to 128; nothing is made.", 0},
      {"plane: wraps abc", "CreatePlane", {kKeep, kKeep, kKeep, Typed("abc")},
       "Create Plane: The number of texture wraps abc is not a whole number; nothing is made.", 0},
      {"plane: 128 wraps", "CreatePlane", {kKeep, kKeep, kKeep, Typed("128")}, nullptr, 81},
      {"plane: 129 wraps", "CreatePlane", {kKeep, kKeep, kKeep, Typed("129")}, kWraps, 0},
      {"plane: -1 wraps", "CreatePlane", {kKeep, kKeep, kKeep, Typed("-1")},
       "Create Plane: The number of texture wraps -1 is outside the range 1 to 128; nothing is made.", 0},
  };
  // Rows run in order on the one scratch file, each checked under its own trace name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the history so that Messages sees only this row's boxes.
    ScriptedUser::Reset();
    // Each row starts from an empty file: a second set of one name is refused.
    while (ROrbTreeItem* child = scratch.file->TreeGetFirstChild()) delete child;
    // Taken after the file is emptied, so a row that makes nothing must leave this count as it is.
    const uint32_t before = scratch.ObjectCount();
    // An OK answer is queued exactly when the row expects a message box.
    Run(c.command, c.answers, c.message != nullptr);
    // Every answer's box was shown: no row stops before its last answer, and a refusal comes only
    // after the box it refuses.
    EXPECT_EQ(asked.size(), c.answers.size());
    if (c.message) {
      EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    } else {
      EXPECT_TRUE(Messages().empty());
    }
    if (c.points == 0) {
      EXPECT_EQ(scratch.ObjectCount(), before);
    } else {
      // A set made in any row adds exactly eight objects; points then tells the plane's size, as
      // 129 * 129 = 16641 for 128 segments, 9 * 9 = 81 for the proposed 8 with 128 wraps.
      ASSERT_EQ(scratch.ObjectCount(), before + 8);
      EXPECT_EQ(meshtest::NewestSet(scratch.file).Skin()->BonePointsGetPoints().GetCount(), c.points);
    }
  }
}

// The base name of a set keeps the rule of object names: a name one of the set's
// eight objects could not have (a character no name may hold, or the name of an
// object of the file) is said with its reason and asked again; nothing is made
// until a name is taken, and no second object of one name is ever made.
TEST_F(MeshCommands, BaseNamesTheRuleRefusesAreSaidAndAskedAgain) {
  // Makes the set named Crate, whose object names the later rows collide with, such as
  // CrateHierarchy and CrateModel in the messages.
  Run("CreateCube", {Typed("Crate"), kKeep});
  ASSERT_EQ(scratch.ObjectCount(), 8u);
  struct Case {
    const char* name;
    const char* command;
    const char* typed;
    const char* message;
  } cases[] = {
      {"the same base name", "CreateCube", "Crate",
       "Create Cube: An object named \"CrateHierarchy\" already exists in this file.  Please choose another name."},
      {"the same base name in other letters", "CreatePlane", "CRATE",
       "Create Plane: An object named \"CRATEHierarchy\" already exists in this file.  Please choose another name."},
      {"the name of one object of the set", "CreateCube", "CrateModel",
       "Create Cube: An object named \"CrateModel\" already exists in this file.  Please choose another name."},
      {"a slash", "CreateCube", "a/b",
       "Create Cube: The name \"a/bHierarchy\" holds '/', which no object's name may hold.  Please choose another "
       "name."},
      {"a semicolon", "CreatePlane", "a;b",
       "Create Plane: The name \"a;bHierarchy\" holds ';', which no object's name may hold.  Please choose another "
       "name."},
      // The blueprint is named by the base name alone.
      {"blanks alone", "CreateCube", "   ", "Create Cube: An object needs a name.  Please choose another name."},
      {"a blank after it", "CreatePlane", "Crate ",
       "Create Plane: The name \"Crate \" ends with a blank, which no object's name may.  Please choose another "
       "name."},
      {"nothing", "CreatePlane", "", "Create Plane: An object needs a name.  Please choose another name."},
      // Said of the base name as typed, not of the first name of the set.
      {"a control character", "CreateCube", "Cr\tate",
       "Create Cube: The name \"Cr\tate\" holds a control character, which no object's name may hold.  Please "
       "choose another name."},
  };
  // Each row runs on the file that holds only the Crate set.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    // The refused name, its box, then Cancel in the box that asks again.
    // Typing nothing is the person clearing the proposal; a tab, which a key would
    // take to the next control, is put into the line as a paste would.
    if (*c.typed && !std::strchr(c.typed, '\t'))
      ScriptedUser::Queue(user::Type(IDC_WIN_INPUT_EDIT, c.typed));
    else
      ScriptedUser::Queue(user::Do([typed = c.typed](HWND box) { SetDlgItemTextA(box, IDC_WIN_INPUT_EDIT, typed); }));
    // Enter sends the refused name, the OK answer closes the box that says why, and the Cancel
    // click closes the box that asks again, so each row shows exactly one message box.
    ScriptedUser::Queue(user::Key(VK_RETURN), user::Answer(IDOK), user::Click(IDCANCEL));
    ASSERT_TRUE(scratch.file->ExecuteCommandf("%s", c.command));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    // Still eight objects: no refused name made any part of a set.
    EXPECT_EQ(scratch.ObjectCount(), 8u);
  }
  // A name the rule takes makes the set.
  Run("CreateCube", {Typed("Crate2"), kKeep});
  // Sixteen objects: the set of Crate2 was added beside Crate's eight.
  EXPECT_EQ(scratch.ObjectCount(), 16u);
}

TEST_F(MeshCommands, MenuEntriesRunTheirCommands) {
  CMnuItem* root = new CMnuItem();
  // Defines two auto submenus under EditorWorkspace and OrbFile, filled from the given names; the
  // import name is written in lower case.
  ASSERT_TRUE(root->LoadText("t.mnu",
                             "category EditorWorkspace { menu OrbFile {"
                             " submenu \"Generate\" auto \"TrvEdFileGenerate\";"
                             " submenu \"Import\" auto \"trvedfileimport\"; } }"));
  IMnuItem* menu = root->MnuGetChildNamed("EditorWorkspace")->MnuGetChildNamed("OrbFile");
  // The children of a menu loaded by LoadText are cast to CMnuItem to reach their tree and command
  // calls.
  auto* generate = static_cast<CMnuItem*>(static_cast<CMnuItem*>(menu)->TreeGetChild(0));
  auto* import = static_cast<CMnuItem*>(static_cast<CMnuItem*>(menu)->TreeGetChild(1));
  ASSERT_TRUE(generate && import);
  EXPECT_EQ(generate->MnuGetCommandCount(), 0u);  // the first query collects the entries
  // After that first query the Generate submenu holds exactly the cube and plane entries.
  ASSERT_EQ(generate->TreeGetChildCount(), 2u);
  auto* cube = static_cast<CMnuItem*>(generate->TreeGetChild(0));
  auto* plane = static_cast<CMnuItem*>(generate->TreeGetChild(1));
  EXPECT_STREQ(cube->MnuGetText(), "Generate Cube");
  EXPECT_STREQ(plane->MnuGetText(), "Generate Plane");
  import->MnuGetCommandCount();
  bool listed = false;
  // Walks the import submenu looking for the 3DS entry by its text and checks the command it runs.
  for (TDatTreeIter<IMnuItem> it(import); it; ++it) {
    auto* item = static_cast<CMnuItem*>(*it);
    if (std::string(item->MnuGetText()) == "Import .3DS File (Static/Untextured)") {
      listed = true;
      EXPECT_STREQ(item->MnuGetCommand(0), "CreateFrom3DS");
    }
  }
  EXPECT_TRUE(listed);

  // The items' command lines run the commands on the file.
  Run(cube->MnuGetCommand(0), {kKeep, kKeep});
  Run(plane->MnuGetCommand(0), {kKeep, kKeep, kKeep, kKeep});
  EXPECT_EQ(scratch.ObjectCount(), 16u);
  // Children 0 to 7 are the cube's set and 8 to 15 the plane's; the last object of each set bears
  // the base name alone.
  EXPECT_STREQ(scratch.file->TreeGetChild(7)->OrbItemGetName(), "Cube");
  EXPECT_STREQ(scratch.file->TreeGetChild(15)->OrbItemGetName(), "Plane");
  // The loaded tree is freed through MnuDestroy rather than delete.
  root->MnuDestroy();
}

// A workspace bound to a source-control database that holds its file Locked.orb,
// which the user has not checked out.
class LockedFile : public ::testing::Test {
 protected:
  // Saves Locked.orb in a workspace on disk, adds it to a new source-control database, writes a
  // workspace file bound to that database and loads it, so mFile is the file as the workspace sees
  // it.
  void SetUp() override {
    ScriptedUser::Reset();
    // Registry reads and writes go to memory, here and again in TearDown.
    RegStoreUseMemory();
    // mkdtemp replaces the Xs in place, so pattern then holds the path of the directory it made.
    char pattern[] = "/tmp/meshlockXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mTop = pattern;
    const std::string root = mTop + "/ws", db = mTop + "/db", ini = db + "/srcsafe.ini";
    std::filesystem::create_directories(root);
    {
      // A throwaway workspace used only to create and save the file; it is deleted once the file
      // is on disk.
      ROrbWorkspaceFolder* maker = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
      maker->OrbWorkspaceSetRoot(root.c_str());
      ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
      file->OrbItemSetParent(maker);
      file->OrbItemSetName(COrbRefString("Locked.orb"));
      // The file holds one cube set before it goes under source control, so the test can check
      // nothing is added later.
      ASSERT_TRUE(MESH_CreateCube(file, "Old", 1.0f));
      ASSERT_TRUE(file->OrbFileSave());
      delete maker;
    }
    ASSERT_TRUE(VssStoreCreateDatabase(db.c_str(), "Art"));
    ASSERT_TRUE(VssStoreSetUser(db.c_str(), "alice", "wonder", 10));
    RVssDatabase* database = VSS_CreateDatabase(ini.c_str(), "alice", "wonder");
    ASSERT_NE(database, nullptr);
    RVssProject* top = ObjCast<RVssProject>(database->VssDbCreateItem("$/"));
    ASSERT_NE(top, nullptr);
    RVssProject* art = top->VssProjectAddSubProject("Art", nullptr);
    ASSERT_NE(art, nullptr);
    // The returned file object is deleted at once; only the file being held in the project
    // matters.
    delete art->VssProjectAddFile((root + "/Locked.orb").c_str(), "first", true, true, false, true);
    EXPECT_TRUE(art->VssProjectSetWorkingFolder(root.c_str()));
    delete art;
    delete top;
    delete database;
    ASSERT_TRUE(ORB_VssSetPassword(ini.c_str(), "alice", "wonder"));
    const std::string tws = mTop + "/Art.tws";
    // Written in binary mode so the "\r\n" line ends reach the file unchanged.
    std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << root << "\r\nVssIniPath=" << ini
                                         << "\r\nVssProjectRoot=$/Art/\r\nVssUserName=alice\r\n";
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str()));
    mFile = ROrbFile::StaticFindFile(mWorkspace, (root + "/Locked.orb").c_str());
    ASSERT_NE(mFile, nullptr);
  }
  void TearDown() override {
    delete mWorkspace;
    RegStoreUseMemory();
    ScriptedUser::Reset();
    // Owner write is added back before removing the tree so a read-only Locked.orb does not block
    // removal; errors from both calls go to mError, so teardown never throws.
    std::filesystem::permissions(mTop + "/ws/Locked.orb", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, mError);
    std::filesystem::remove_all(mTop, mError);
  }

  std::string mTop;
  std::error_code mError;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mFile = nullptr;
};

TEST_F(LockedFile, CommandsAreGreyedAndDoNothing) {
  // The precondition of the test: the workspace refuses to let the file be changed.
  ASSERT_FALSE(mFile->OrbFileRequestModify());
  const uint32_t objects = mFile->TreeGetChildCount();
  // A file under no source control, whose answers serve as the contrast.
  ScratchFile free;
  for (const char* command : {"CreateCube", "CreatePlane", "CreateFrom3DS"}) {
    SCOPED_TRACE(command);
    CDatString result;
    // Each command's "_Disabled" query gives "1" on the locked file; the free file is asked with
    // lower-case "_disabled" and gives "0".
    ASSERT_TRUE(mFile->ExecuteCommandf(result, "%s_Disabled", command));
    EXPECT_STREQ(*result, "1");
    ASSERT_TRUE(free.file->ExecuteCommandf(result, "%s_disabled", command));
    EXPECT_STREQ(*result, "0");
    // Run by name all the same: no box, nothing made.
    ASSERT_TRUE(mFile->ExecuteCommandf("%s", command));
    // Not even a message box is shown.
    EXPECT_TRUE(ScriptedUser::History().empty());
    // The child count taken before the loop holds after every command.
    EXPECT_EQ(mFile->TreeGetChildCount(), objects);
  }
}

}  // namespace
