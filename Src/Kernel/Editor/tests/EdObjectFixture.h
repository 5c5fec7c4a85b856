// A small workspace for the tests of the Edit Object dialog, its attribute list
// and the object commands, with the user's boxes answered by the scripted user and
// the Select Entry box by a stand-in that records what it was asked.
//
//   Scene                 the workspace, served by the editor services
//     Walk.orb            Walk, Run (EdObjThing)
//     Other.orb           empty
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/WinResources.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace TRV {

// "EdObjThing": an object type with two standard attributes, "Scale" (float) and
// "Target" (object), whose leave to change can be refused as a file under source
// control that is not checked out refuses it.
class REdObjThing : public ROrbObject {
  TRV_DECLARE_CLASS(REdObjThing, ROrbObjectClass)

 public:
  bool OrbObjRequestModify() override { return !locked && ROrbObject::OrbObjRequestModify(); }
  bool locked = false;
};

}  // namespace TRV

namespace edobjtest {

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

constexpr int kInputEdit = int(IDC_WIN_INPUT_EDIT);
constexpr int kInputLabel = int(IDC_WIN_INPUT_LABEL);

// What the Select Entry box stand-in was asked, and how it answers.
struct SBoxCall {
  std::string caption, prompt;
  RObject* current = nullptr;
  uint32_t flags = 0;
  bool rootGiven = false;
  std::vector<RObject*> accepted;  // of the fixture's items, those the filter accepts
};

// What an input box showed.
struct SInputSeen {
  std::string caption, prompt, initial;
};

// The Select Entry boxes and input boxes shown since the test began.
inline std::vector<SBoxCall> gBoxCalls;
inline std::vector<SInputSeen> gInputs;

class ObjectFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new EdObjThing `name` in `file`, with its attributes, not modified.
  static REdObjThing* AddThing(ROrbFile* file, const char* name);
  // A new empty file item `name` in the workspace.
  ROrbFile* AddFile(const char* name);
  // Marks every item of the workspace unmodified.
  void ClearModified();

  // The next Select Entry box answers with `choice` (null: no entry) or, with
  // `confirm` false, is cancelled.
  static void BoxAnswers(RObject* choice, bool confirm = true);
  // Queues the answer to the next input box: `text` typed and confirmed, or Cancel
  // for null; what the box showed goes to gInputs.
  static void AnswerInput(const char* text);
  // The popup menus shown, as their lines without command numbers.
  static std::vector<std::string> Menus();
  // The message boxes shown, as "caption|text".
  static std::vector<std::string> MessageBoxes();

  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mWalkFile = nullptr;
  ROrbFile* mOtherFile = nullptr;
  REdObjThing* mWalk = nullptr;
  REdObjThing* mRun = nullptr;

 private:
  const SOrbEditorServices* mPreviousServices = nullptr;
};

}  // namespace edobjtest
