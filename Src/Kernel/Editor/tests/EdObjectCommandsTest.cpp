// The commands on every object, run by name as the workspace menu runs them: the
// input and message boxes answered by the scripted user, the Select Entry box by
// the fixture's stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/RefPtr.h"
#include "Core/tests/LogCapture.h"
#include "EdObjectFixture.h"
#include "Orb/OrbMaterials.h"

namespace {

using namespace edobjtest;

class ObjectCommandsTest : public ObjectFixture {
 protected:
  // The command is passed through "%s" so that its text is never read as a format. The check
  // afterwards fails if any queued scripted answer was not used.
  void Run(ROrbObject* object, const char* command) {
    ASSERT_TRUE(object->ExecuteCommandf("%s", command)) << command;
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << command;
  }
  // The workspace as "File*{Object*,...}" per file, * marking what is modified.
  std::string Describe() {
    std::string text;
    // Walks the top-level files and then each file's children. The trailing commas and space are
    // part of the format, so expected strings include them.
    for (TDatTreeIter<ROrbTreeItem> file(mWorkspace); file; ++file) {
      text += std::string(file->OrbItemGetName()) + (file->OrbItemGetModified() ? "*" : "") + "{";
      for (TDatTreeIter<ROrbTreeItem> object(*file); object; ++object)
        text += std::string(object->OrbItemGetName()) + (object->OrbItemGetModified() ? "*" : "") + ",";
      text += "} ";
    }
    return text;
  }
  // `owner`'s "Target" attribute refers to `target`; nothing is left modified.
  void Refer(REdObjThing* owner, ROrbObject* target) {
    // Sets attribute "Target" at index 0. Modified marks are cleared afterwards, so any mark seen
    // later comes from the command alone.
    owner->OrbObjGetAttributes()->AttrTableSetObjectNamed("Target", 0, target);
    ClearModified();
  }
  ROrbObject* TargetOf(REdObjThing* owner) {
    // Returns null when the attribute has no object.
    return owner->OrbObjGetAttributes()->AttrTableGetObjectNamed("Target", 0, nullptr);
  }
};

TEST_F(ObjectCommandsTest, RegisteredOnEveryObjectWithTheirPartners) {
  // Commands are looked up on the base object class, so every object type inherits them.
  RClass* cls = ROrbObject::StaticGetClass();
  struct Entry {
    const char* name;
    bool partner;  // has a "_Disabled" partner
  };
  const Entry entries[] = {{"EditDuplicate", true}, {"EditMove", true},       {"EditRedirect", false},
                           {"EditRename", true},    {"EditDelete", true},     {"EditForceLoad", false},
                           {"ExportAttributes", false}};
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    RClass::SRefCmd* command = cls->GetCommandNamed(e.name);
    ASSERT_NE(command, nullptr);
    // Each command takes no parameters and returns nothing; each partner returns an int that is
    // read back as text.
    EXPECT_EQ(command->returnType.kind, uint32_t(RClass::REFCMD_KIND_NONE));
    EXPECT_EQ(command->parameters.GetCount(), 0u);
    RClass::SRefCmd* partner = cls->GetCommandNamed((std::string(e.name) + "_Disabled").c_str());
    ASSERT_EQ(partner != nullptr, e.partner);
    if (partner) EXPECT_EQ(partner->returnType.kind, uint32_t(RClass::REFCMD_KIND_INT));
  }
}

TEST_F(ObjectCommandsTest, PartnersGreyTheChangesWhileTheObjectMayNotBeModified) {
  for (bool locked : {false, true}) {
    // The thing's locked flag drives all four partners: "1" greys the change out and "0" allows
    // it.
    mWalk->locked = locked;
    for (const char* partner :
         {"EditDuplicate_Disabled", "EditMove_Disabled", "EditRename_Disabled", "EditDelete_Disabled"}) {
      CDatString result;
      ASSERT_TRUE(mWalk->ExecuteCommandf(result, "%s", partner));
      EXPECT_EQ(std::string(*result), locked ? "1" : "0") << partner;
    }
  }
}

TEST_F(ObjectCommandsTest, BoxCommandsAsATable) {
  struct Case {
    const char* name;
    const char* command;
    std::function<void()> before;  // arranges the state and the answers
    std::string after;             // Describe() afterwards
    std::vector<std::string> inputs;  // captions|prompt|initial of the input boxes
    std::vector<std::string> boxes;   // the Select Entry boxes' caption|prompt|flags
    std::vector<std::string> said = {};  // the message boxes, "caption|text"
  };
  // The baseline: Walk.orb holds Walk and Run, Other.orb is empty, and nothing is modified.
  const std::string unchanged = "Walk.orb{Walk,Run,} Other.orb{} ";
  const char* kDup = "Duplicate Object|Please enter the name for the new object:|Walk_COPY";
  const char* kRename = "Rename Object|Please enter the new name for this object:|Walk";
  // The number after the last '|' is the Select Entry box's flags, compared as a decimal number.
  const char* kMove = "Move Object|Please select the file to move this object to:|8";
  const char* kDeleteQuestion = "Delete Object|This object has no references to it.\n\nAre you sure you want to delete "
                                "\"Walk\"?";
  const char* kRedirect =
      "Redirect Object References|Please select the new object that all the references to the current object should "
      "be redirected to:|16";
  // Each case queues its answers in `before` and lists every input box, Select Entry box and
  // message box it expects, in order.
  const std::vector<Case> cases = {
      {"duplicate as proposed", "EditDuplicate", [] { AnswerInput("Walk_COPY"); },
       "Walk.orb*{Walk,Run,Walk_COPY*,} Other.orb{} ", {kDup}, {}},
      {"duplicate renamed", "EditDuplicate", [] { AnswerInput("Jog"); }, "Walk.orb*{Walk,Run,Jog*,} Other.orb{} ",
       {kDup}, {}},
      {"duplicate cancelled", "EditDuplicate", [] { AnswerInput(nullptr); }, unchanged, {kDup}, {}},
      // One rule for the name of an object, the one New Object keeps, at every place
      // that names one: a name the file has (letter case aside) or a character no
      // name may hold is refused with its reason and asked again, an erased name too;
      // nothing is made or renamed until a name is taken.
      {"duplicate beside a copy", "EditDuplicate",
       [this] {
         // An existing Walk_COPY makes the proposal a clash. The refusal box is dismissed with OK,
         // and the second answer is taken and added after the existing objects.
         AddThing(mWalkFile, "Walk_COPY");
         ClearModified();
         AnswerInput("Walk_COPY");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput("Walk_COPY2");
       },
       "Walk.orb*{Walk,Run,Walk_COPY,Walk_COPY2*,} Other.orb{} ", {kDup, kDup}, {},
       {"Duplicate Object|An object named \"Walk_COPY\" already exists in this file.  Please choose another name."}},
      {"duplicate named as the object itself", "EditDuplicate",
       [] {
         // The source object's own name counts as a clash. Cancelling the second prompt leaves the
         // workspace unchanged.
         AnswerInput("Walk");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kDup, kDup}, {},
       {"Duplicate Object|An object named \"Walk\" already exists in this file.  Please choose another name."}},
      {"duplicate named as another in other letters", "EditDuplicate",
       [] {
         // Clashes are found regardless of letter case, and the message quotes the name as it was
         // typed.
         AnswerInput("RUN");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kDup, kDup}, {},
       {"Duplicate Object|An object named \"RUN\" already exists in this file.  Please choose another name."}},
      {"duplicate with the name erased", "EditDuplicate",
       [] {
         AnswerInput("");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kDup, kDup}, {}, {"Duplicate Object|An object needs a name.  Please choose another name."}},
      {"duplicate named with a blank before and after", "EditDuplicate",
       [] {
         // A leading blank and a trailing blank are each refused in turn, so the name is asked for
         // three times.
         AnswerInput(" Jog ");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput("Walk_COPY ");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kDup, kDup, kDup}, {},
       {"Duplicate Object|The name \" Jog \" begins with a blank, which no object's name may.  Please choose another "
        "name.",
        "Duplicate Object|The name \"Walk_COPY \" ends with a blank, which no object's name may.  Please choose "
        "another name."}},
      {"duplicate named with a semicolon", "EditDuplicate",
       [] {
         AnswerInput("a;b");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kDup, kDup}, {},
       {"Duplicate Object|The name \"a;b\" holds ';', which no object's name may hold.  Please choose another "
        "name."}},
      {"rename", "EditRename", [] { AnswerInput("Stroll"); }, "Walk.orb*{Stroll*,Run,} Other.orb{} ", {kRename}, {}},
      // Its own name is no clash: the new spelling is taken. Names are shared
      // texts, so while another object holds the old spelling the rename says
      // why it is not made.
      {"rename to its own name in other letters", "EditRename", [] { AnswerInput("WALK"); },
       "Walk.orb*{WALK*,Run,} Other.orb{} ", {kRename}, {}},
      {"rename in other letters while another file's object shares the name", "EditRename",
       [this] {
         // A rename that only changes letter case, while an object in another file shares the
         // spelling, is refused with one box and no second prompt; nothing is left modified.
         AddThing(mOtherFile, "Walk");
         ClearModified();
         AnswerInput("wALK");
         ScriptedUser::Queue(user::Answer(IDOK));
       },
       "Walk.orb{Walk,Run,} Other.orb{Walk,} ", {kRename}, {},
       {"Rename Object|\"Walk\" keeps its name: \"wALK\" differs from it only in letter case, and the name is in use "
        "elsewhere in the workspace (another object, or a reference by name), which shares its spelling. Nothing was "
        "changed."}},
      {"rename to a name ending in a blank", "EditRename",
       [] {
         AnswerInput("Walk ");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kRename, kRename}, {},
       {"Rename Object|The name \"Walk \" ends with a blank, which no object's name may.  Please choose another "
        "name."}},
      {"rename to nothing", "EditRename",
       [] {
         AnswerInput("");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kRename, kRename}, {}, {"Rename Object|An object needs a name.  Please choose another name."}},
      {"rename to a;b/c", "EditRename",
       [] {
         // The message names the ';'. Blanks inside a name are allowed, so "a b c" is taken.
         AnswerInput("a;b/c");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput("a b c");
       },
       "Walk.orb*{a b c*,Run,} Other.orb{} ", {kRename, kRename}, {},
       {"Rename Object|The name \"a;b/c\" holds ';', which no object's name may hold.  Please choose another "
        "name."}},
      {"rename to a backslash", "EditRename",
       [] {
         AnswerInput("a\\b");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kRename, kRename}, {},
       {"Rename Object|The name \"a\\b\" holds '\\', which no object's name may hold.  Please choose another "
        "name."}},
      {"rename to blanks", "EditRename",
       [] {
         // A name made only of blanks counts as no name.
         AnswerInput("  ");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kRename, kRename}, {}, {"Rename Object|An object needs a name.  Please choose another name."}},
      {"rename to another's name", "EditRename",
       [] {
         // Another object's name in other letters is a clash for a rename, just as for a
         // duplicate.
         AnswerInput("run");
         ScriptedUser::Queue(user::Answer(IDOK));
         AnswerInput(nullptr);
       },
       unchanged, {kRename, kRename}, {},
       {"Rename Object|An object named \"run\" already exists in this file.  Please choose another name."}},
      {"rename cancelled", "EditRename", [] { AnswerInput(nullptr); }, unchanged, {kRename}, {}},
      {"move to another file", "EditMove", [this] { BoxAnswers(mOtherFile); },
       "Walk.orb*{Run,} Other.orb*{Walk*,} ", {}, {kMove}},
      {"move into a file that has its name", "EditMove",
       [this] {
         // The clash in the target file is found regardless of letter case, but the message quotes
         // the moving object's own spelling; nothing moves or is marked.
         AddThing(mOtherFile, "WALK");
         ClearModified();
         BoxAnswers(mOtherFile);
         ScriptedUser::Queue(user::Answer(IDOK));
       },
       "Walk.orb{Walk,Run,} Other.orb{Walk,} ", {}, {kMove},
       {"Move Object|Unable to move \"Walk\" into \"Other.orb\": an object named \"Walk\" already exists in this "
        "file."}},
      {"move to its own file", "EditMove", [this] { BoxAnswers(mWalkFile); }, unchanged, {}, {kMove}},
      {"move onto an object", "EditMove", [this] { BoxAnswers(mRun); }, unchanged, {}, {kMove}},
      {"move cancelled", "EditMove", [this] { BoxAnswers(mOtherFile, false); }, unchanged, {}, {kMove}},
      {"redirect cancelled", "EditRedirect", [this] { BoxAnswers(nullptr, false); }, unchanged, {}, {kRedirect}},
      {"redirect to itself", "EditRedirect", [this] { BoxAnswers(mWalk); }, unchanged, {}, {kRedirect}},
      {"delete refused", "EditDelete", [this] { mWalk->locked = true; }, unchanged, {}, {}},
      {"delete declined", "EditDelete", [] { ScriptedUser::Queue(user::Answer(IDNO)); }, unchanged, {}, {},
       {kDeleteQuestion}},
      {"delete", "EditDelete", [] { ScriptedUser::Queue(user::Answer(IDYES)); }, "Walk.orb*{Run,} Other.orb{} ", {},
       {}, {kDeleteQuestion}},
  };
  // TearDown and SetUp rebuild the workspace and clear the recorded calls for each case, so no
  // case sees another's state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Answers are queued before the command runs, because Run fails if any of them is left unused.
    c.before();
    Run(mWalk, c.command);
    EXPECT_EQ(Describe(), c.after);
    std::vector<std::string> inputs, boxes;
    for (const SInputSeen& seen : gInputs) inputs.push_back(seen.caption + "|" + seen.prompt + "|" + seen.initial);
    for (const SBoxCall& call : gBoxCalls) boxes.push_back(call.caption + "|" + call.prompt + "|" +
                                                           std::to_string(call.flags));
    EXPECT_EQ(inputs, c.inputs);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(MessageBoxes(), c.said);
  }
}

// Duplicate proposes the name with "_COPY" after it. A proposal the input box holds
// is offered whole; one longer would be shown cut and taken as typed, so nothing is
// asked and nothing made, and the log says why.
TEST_F(ObjectCommandsTest, DuplicateOffersItsProposalWholeOrSaysItIsTooLong) {
  // 250 letters plus "_COPY" makes 255 and fits; 251 makes 256, one too many, which the log
  // reports.
  for (size_t length : {size_t(250), size_t(251)}) {
    SCOPED_TRACE(length);
    TearDown();
    SetUp();
    const std::string name(length, 'w'), proposal = name + "_COPY";
    mWalk->OrbItemSetName(COrbRefString(name.c_str()));
    ClearModified();
    const bool fits = proposal.size() <= 255;
    std::string shown;
    if (fits) {
      // The scripted user reads the edit control before clicking OK, so `shown` is what the box
      // displayed.
      ScriptedUser::Queue(user::Do([&](HWND box) {
                            char text[512] = {};
                            GetDlgItemTextA(box, kInputEdit, text, sizeof text);
                            shown = text;
                          }),
                          user::Click(IDOK));
    }
    LogCapture log;
    Run(mWalk, "EditDuplicate");
    if (fits) {
      EXPECT_EQ(shown, proposal);
      EXPECT_EQ(Describe(), "Walk.orb*{" + name + ",Run," + proposal + "*,} Other.orb{} ");
    } else {
      // Without a queued answer, the too-long case shows no box at all, and Run's pending check
      // still passes.
      EXPECT_EQ(Describe(), "Walk.orb{" + name + ",Run,} Other.orb{} ");
      EXPECT_NE(log.Text().find("Duplicate Object: the text to change is 256 characters long, longer than the 255 "
                                "characters the input box holds; it was left as it is"),
                std::string::npos)
          << log.Text();
    }
  }
}

TEST_F(ObjectCommandsTest, MoveOffersTheFilesStartingAtItsOwn) {
  // The box is cancelled; only the call it was given is checked.
  BoxAnswers(nullptr, false);
  Run(mWalk, "EditMove");
  ASSERT_EQ(gBoxCalls.size(), 1u);
  // No root is passed, the current entry is the object's own file, and the accepted entries are
  // both files in workspace order.
  EXPECT_FALSE(gBoxCalls[0].rootGiven);
  EXPECT_EQ(gBoxCalls[0].current, static_cast<RObject*>(mWalkFile));
  EXPECT_EQ(gBoxCalls[0].accepted, (std::vector<RObject*>{mWalkFile, mOtherFile}));
}

TEST_F(ObjectCommandsTest, RedirectMovesOrClearsEveryReferenceAndTellsTheOwners) {
  REdObjThing* other = AddThing(mOtherFile, "Other");
  Refer(mRun, mWalk);
  Refer(other, mWalk);
  // Redirecting to the object itself leaves the reference in place and marks no owner.
  BoxAnswers(mWalk);
  Run(mWalk, "EditRedirect");
  EXPECT_EQ(gBoxCalls.back().current, static_cast<RObject*>(mWalk));
  // The accepted entries here are the workspace's objects in tree order: Walk, Run and Other.
  EXPECT_EQ(gBoxCalls.back().accepted, (std::vector<RObject*>{mWalk, mRun, other}));
  EXPECT_EQ(TargetOf(mRun), mWalk);
  EXPECT_FALSE(mRun->OrbItemGetModified());

  REdObjThing* spare = AddThing(mOtherFile, "Spare");
  ClearModified();
  BoxAnswers(spare);
  Run(mWalk, "EditRedirect");
  EXPECT_EQ(TargetOf(mRun), spare);
  EXPECT_EQ(TargetOf(other), spare);
  // After the redirect nothing refers to Walk, and both owners are marked modified.
  EXPECT_EQ(mWalk->GetReferenceCount(), 0u);
  EXPECT_TRUE(mRun->OrbItemGetModified());
  EXPECT_TRUE(other->OrbItemGetModified());

  // None: every reference goes null.
  ClearModified();
  // A null choice that is confirmed, not cancelled, means none: every reference is cleared.
  BoxAnswers(nullptr);
  Run(spare, "EditRedirect");
  EXPECT_EQ(TargetOf(mRun), nullptr);
  EXPECT_EQ(TargetOf(other), nullptr);
  EXPECT_TRUE(mRun->OrbItemGetModified());
  // Only the owners are marked; Walk and Spare are not, although their files are.
  EXPECT_EQ(Describe(), "Walk.orb*{Walk,Run*,} Other.orb*{Other*,Spare,} ");
}

TEST_F(ObjectCommandsTest, RenameTellsEveryOwnerOfAReference) {
  REdObjThing* other = AddThing(mOtherFile, "Other");
  Refer(mRun, mWalk);
  Refer(other, mWalk);
  // A reference with no owner still counts, making 2 owners plus this one, 3 in all, but it has no
  // owner to mark.
  CRefPtr plain(mWalk);  // a reference without owner
  AnswerInput("Stroll");
  Run(mWalk, "EditRename");
  EXPECT_EQ(Describe(), "Walk.orb*{Stroll*,Run*,} Other.orb*{Other*,} ");
  EXPECT_EQ(TargetOf(mRun), mWalk);
  EXPECT_EQ(plain.GetObject(), mWalk);
  EXPECT_EQ(mWalk->GetReferenceCount(), 3u);
}

TEST_F(ObjectCommandsTest, DeleteListsTheReferencesBeforeItAsks) {
  const std::string question = "Are you sure you want to delete \"Walk\"?";
  // With no references, the question has only the no-references line before it.
  ScriptedUser::Queue(user::Answer(IDNO));
  Run(mWalk, "EditDelete");
  EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{"Delete Object|This object has no references to it.\n\n" +
                                                      question}));

  // At the listed 21 the list is whole; past it, it says how many more there are.
  for (int count : {1, 20, 21, 22, 25}) {
    SCOPED_TRACE(count);
    TearDown();
    SetUp();
    std::vector<REdObjThing*> owners;
    for (int i = 0; i < count; ++i) {
      owners.push_back(AddThing(mOtherFile, ("Owner" + std::to_string(i)).c_str()));
      Refer(owners.back(), mWalk);
    }
    std::unique_ptr<CRefPtr> plain;
    // With count 1, the ownerless reference makes 2 references in all and is listed first, as
    // "(Unknown)".
    if (count == 1) plain = std::make_unique<CRefPtr>(mWalk);  // no owner, no name
    const int references = count + (plain ? 1 : 0);
    std::string expected = "Delete Object|This object has " + std::to_string(references) +
                           " reference(s) to it.\nDeleting the object will force these references to none.\n\n";
    // The expected list is built from GetReferenceName in its own order, with an empty name shown
    // as "(Unknown)".
    for (int i = 0; i < references && i < 21; ++i) {
      const CDatString name = mWalk->GetReferenceName(uint32_t(i));
      expected += std::to_string(i + 1) + ". " + (name.GetLength() ? *name : "(Unknown)") + "\n";
    }
    if (references > 21) expected += "... and " + std::to_string(references - 21) + " more\n";
    expected += "\n" + question;
    ScriptedUser::Queue(user::Answer(IDYES));
    Run(mWalk, "EditDelete");
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0], expected);
    if (count == 1) EXPECT_NE(expected.find("1. (Unknown)\n2. Object: EdObjThing'Owner0'"), std::string::npos);
    // With 25 owners, the 21st entry listed is Owner4, not Owner20.
    if (count == 25) EXPECT_NE(expected.find("21. Object: EdObjThing'Owner4'"), std::string::npos) << expected;
    // Gone, and every reference with it; the file is modified.
    EXPECT_EQ(Describe().find("Walk,"), std::string::npos);
    EXPECT_TRUE(mWalkFile->OrbItemGetModified());
    for (REdObjThing* owner : owners) EXPECT_EQ(TargetOf(owner), nullptr);
    if (plain) EXPECT_EQ(plain->GetObject(), nullptr);
    // Deleting freed the object, so the pointer is dropped before the next SetUp.
    mWalk = nullptr;
  }
}

TEST_F(ObjectCommandsTest, ForceLoadReadsTheDataNow) {
  char pattern[] = "/tmp/edobjXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  mWorkspace->OrbWorkspaceSetRoot(root.c_str());
  ROrbFile* file = AddFile("Mats.orb");
  // Builds a material with data in a new file, saves it, drops the file from memory, and then
  // loads it again.
  auto* materials = static_cast<ROrbMaterials*>(ROrbMaterials::StaticNew());
  materials->OrbItemSetParent(file);
  materials->OrbItemSetName(COrbRefString("Skin"));
  materials->OrbObjInitAttributes();
  ASSERT_NE(materials->OrbObjGetData(false), nullptr);
  materials->OrbObjSetModified();
  ASSERT_TRUE(file->OrbFileSave());
  delete file;

  ROrbFile* loaded = AddFile("Mats.orb");
  // Loading happens between Begin and End file loading; afterwards the data query with true
  // returns null until EditForceLoad runs.
  ASSERT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(loaded->OrbFileLoad());
  mWorkspace->OrbWorkspaceEndFileLoading(false);
  ROrbObject* skin = ObjCast<ROrbObject>(loaded->TreeGetFirstChild());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->OrbObjGetData(true), nullptr);
  Run(skin, "EditForceLoad");
  EXPECT_NE(skin->OrbObjGetData(true), nullptr);
  // Forcing the load marks nothing modified and shows no box.
  EXPECT_FALSE(skin->OrbItemGetModified());
  EXPECT_TRUE(ScriptedUser::History().empty());
  DISK_DeleteFolder(root.c_str());
}

TEST_F(ObjectCommandsTest, ExportCreatesAnEmptyFileOrSaysWhyNot) {
  char pattern[] = "/tmp/edobjXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string path = folder + "/Walk.txt";
  std::ofstream(path) << "old contents";

  // Cancelling the save box leaves the existing file at its 12 bytes of "old contents".
  ScriptedUser::Queue(user::Cancel());
  Run(mWalk, "ExportAttributes");
  struct stat info{};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 12);

  // The file is there: the box asks first, and No leaves it as it was.
  const std::string question = "Export Attributes|Walk.txt already exists. Do you want to replace it?";
  // After No, the save box comes back, and Cancel ends the command without touching the file.
  ScriptedUser::Queue(user::SaveFile(path), user::Answer(IDNO), user::Cancel());
  Run(mWalk, "ExportAttributes");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 12);
  EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{question}));

  // Yes replaces the file with an empty one of 0 bytes.
  ScriptedUser::Queue(user::SaveFile(path), user::Answer(IDYES));
  Run(mWalk, "ExportAttributes");
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0) << "an existing file is emptied";
  // The save box is the second-to-last box in the history; the replace question is the last.
  const win32::ShownBox& dialog = ScriptedUser::History()[ScriptedUser::History().size() - 2];
  EXPECT_EQ(dialog.kind, win32::ShownBox::Kind::SaveFile);
  EXPECT_EQ(dialog.caption, "Export Attributes");
  EXPECT_EQ(dialog.defaultExtension, "txt");
  EXPECT_EQ(dialog.fileName, "");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0], (std::pair<std::string, std::string>("Text file (*.txt)", "*.txt")));
  EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{question, question}));
  EXPECT_EQ(Describe(), "Walk.orb{Walk,Run,} Other.orb{} ");

  // When the target folder does not exist, the message names the file's parent folder as the
  // reason.
  const std::string missing = folder + "/no/such/folder/Walk.txt";
  ScriptedUser::Queue(user::SaveFile(missing), user::Answer(IDOK));
  Run(mWalk, "ExportAttributes");
  EXPECT_EQ(MessageBoxes(), (std::vector<std::string>{question, question,
                                                      "Export Attributes|Unable to export; cannot create file \"" +
                                                          missing + "\"\nReason: the folder " + folder +
                                                          "/no/such/folder does not exist"}));
  DISK_DeleteFolder(folder.c_str());
}

}  // namespace
