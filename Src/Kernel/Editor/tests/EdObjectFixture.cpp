/*
 * Builds the workspace that the object tests run on, and stands in for the editor services. SetUp
 * makes Scene, holding Walk.orb (Walk, Run) and Other.orb, clears every modified mark and installs
 * kServices. Box records each Select Entry request in gBoxCalls and answers from gChoice and
 * gConfirm, so BoxAnswers must be called before the code under test asks. AnswerInput queues
 * scripted steps for the next input box, and Menus and MessageBoxes read back the scripted user's
 * history. TearDown deletes the workspace and restores the services SetUp replaced.
 */
#include "EdObjectFixture.h"

#include <regex>

#include "Core/Lib.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(REdObjThing, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(REdObjThing)
void REdObjThing::StaticClassInit() {
  // The picture number 156 is looked up in the library's own module handle.
  sClass->OrbObjClassSetTypeName("EdObjThing");
  sClass->OrbObjClassSetLabelText("Object Thing");
  sClass->OrbObjClassSetImage(156, LIB_GetLibraryHandle());
  sClass->OrbObjClassAddStdAttr("Scale", IOrbAttrTable::ATTR_FLOAT);
  sClass->OrbObjClassAddStdAttr("Target", IOrbAttrTable::ATTR_OBJECT);
}

}  // namespace TRV

namespace edobjtest {

namespace {

// These live at file scope because kServices holds plain function pointers, which cannot reach the
// fixture object; SetUp and TearDown keep them in step with it.
ROrbWorkspaceFolder* gWorkspace = nullptr;
RObject* gChoice = nullptr;
bool gConfirm = false;

// Every item below `item`, depth first.
void Walk(ROrbTreeItem* item, std::vector<ROrbTreeItem*>& items) {
  // Pre-order, with the root itself left out. For Scene the list is Walk.orb, Walk, Run,
  // Other.orb.
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) {
    items.push_back(*it);
    Walk(*it, items);
  }
}

std::vector<ROrbTreeItem*> Items(ROrbTreeItem* root) {
  std::vector<ROrbTreeItem*> items;
  // A null root gives an empty list.
  if (root) Walk(root, items);
  return items;
}

// Records the request instead of showing a box. The filter runs over the workspace and every item
// below it, so a test can check which entries would have been offered; of `root`, only whether it
// was given is kept.
bool Box(RObject*& result, const char* caption, ROrbTreeItem* root, RObject* current, ED_EntryFilter filter,
         uint32_t flags, const char* prompt) {
  SBoxCall call;
  call.caption = caption ? caption : "";
  call.prompt = prompt ? prompt : "";
  call.current = current;
  call.flags = flags;
  call.rootGiven = root != nullptr;
  // Without a workspace or a filter, `accepted` stays empty.
  if (gWorkspace && filter) {
    if (filter(gWorkspace)) call.accepted.push_back(gWorkspace);
    for (ROrbTreeItem* item : Items(gWorkspace))
      if (filter(item)) call.accepted.push_back(item);
  }
  gBoxCalls.push_back(call);
  // A false gConfirm acts as Cancel: the result is null and false is returned. A true gConfirm
  // returns gChoice, which may itself be null.
  result = gConfirm ? gChoice : nullptr;
  return gConfirm;
}

ROrbWorkspaceFolder* Workspace() { return gWorkspace; }

const SOrbEditorServices kServices = {nullptr, &Workspace, &Box};

std::string ItemText(HWND box, int id) {
  char text[512] = {};
  GetDlgItemTextA(box, id, text, sizeof(text));
  return text;
}

}  // namespace

void ObjectFixture::SetUp() {
  // The globals outlive each test object, so whatever an earlier test left in them is cleared
  // first.
  ScriptedUser::Reset();
  gBoxCalls.clear();
  gInputs.clear();
  gChoice = nullptr;
  gConfirm = false;
  mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  mWorkspace->OrbItemSetName(COrbRefString("Scene"));
  // Workspace() returns this pointer, so it must be set before the services are installed on the
  // next line.
  gWorkspace = mWorkspace;
  // The replaced services are kept so TearDown can put them back.
  mPreviousServices = ORB_SetEditorServices(&kServices);
  mWalkFile = AddFile("Walk.orb");
  mOtherFile = AddFile("Other.orb");
  mWalk = AddThing(mWalkFile, "Walk");
  mRun = AddThing(mWalkFile, "Run");
  // Tests start with every object and file unmodified.
  ClearModified();
}

void ObjectFixture::TearDown() {
  ScriptedUser::Reset();
  delete mWorkspace;
  // Cleared so that no later Box call walks a deleted workspace.
  gWorkspace = nullptr;
  ORB_SetEditorServices(mPreviousServices);
}

REdObjThing* ObjectFixture::AddThing(ROrbFile* file, const char* name) {
  REdObjThing* thing = static_cast<REdObjThing*>(REdObjThing::StaticNew());
  thing->OrbItemSetParent(file);
  thing->OrbItemSetName(COrbRefString(name));
  thing->OrbObjInitAttributes();
  // Cleared last, after parent, name and attributes have been set.
  thing->OrbObjClearModified();
  return thing;
}

ROrbFile* ObjectFixture::AddFile(const char* name) {
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(mWorkspace);
  file->OrbItemSetName(COrbRefString(name));
  return file;
}

void ObjectFixture::ClearModified() {
  for (ROrbTreeItem* item : Items(mWorkspace)) {
    // Each item is checked against both kinds.
    if (ROrbObject* object = ObjCast<ROrbObject>(item)) object->OrbObjClearModified();
    if (ROrbFile* file = ObjCast<ROrbFile>(item)) file->OrbFileClearModified();
  }
}

// The answer stays for every later box until it is set again or SetUp runs.
void ObjectFixture::BoxAnswers(RObject* choice, bool confirm) {
  gChoice = choice;
  gConfirm = confirm;
}

void ObjectFixture::AnswerInput(const char* text) {
  // This first step reads the box before it is answered, so gInputs sees the initial text rather
  // than the typed text.
  ScriptedUser::Queue(user::Do([](HWND box) {
    char caption[256] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    gInputs.push_back({caption, ItemText(box, kInputLabel), ItemText(box, kInputEdit)});
  }));
  // An empty string clears the edit before OK, because typing nothing would leave the initial text
  // in place.
  if (text && !*text)  // the person clears the text
    ScriptedUser::Queue(user::Do([](HWND box) { SetDlgItemTextA(box, kInputEdit, ""); }), user::Click(IDOK));
  else if (text)
    ScriptedUser::Queue(user::Type(kInputEdit, text), user::Click(IDOK));
  else
    ScriptedUser::Queue(user::Click(IDCANCEL));
}

std::vector<std::string> ObjectFixture::Menus() {
  std::vector<std::string> menus;
  for (const win32::ShownBox& box : ScriptedUser::History()) {
    if (box.kind != win32::ShownBox::Kind::Menu) continue;
    std::string lines, line;
    // Running to size() inclusive flushes a last line that has no trailing '\n'. Empty lines are
    // skipped.
    for (size_t i = 0; i <= box.text.size(); ++i) {
      if (i == box.text.size() || box.text[i] == '\n') {
        // As shown: the '&' before a marked letter left out.
        if (!line.empty()) lines += std::regex_replace(line.substr(0, line.find('\t')), std::regex("&(&?)"), "$1") + "\n";
        line.clear();
      } else {
        line += box.text[i];
      }
    }
    menus.push_back(lines);
  }
  return menus;
}

std::vector<std::string> ObjectFixture::MessageBoxes() {
  std::vector<std::string> boxes;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box.caption + "|" + box.text);
  return boxes;
}

}  // namespace edobjtest
