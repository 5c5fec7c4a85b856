// The commands of the workspace menus on every object of a .orb file, registered on
// ROrbObject when the library loads and run by name on the chosen object:
//
//   "EditModify"        opens the object's Edit Object dialog, or brings its open
//                       one forward
//   "EditDuplicate"     a copy of the object in its file under a name asked for
//   "EditMove"          the object into another file chosen in the workspace
//   "EditRedirect"      every reference to the object onto another object, or none
//   "EditRename"        a new name, told to every owner of a reference to it
//   "EditDelete"        the object, after the user saw who refers to it
//   "EditForceLoad"     reads the object's data now
//   "ExportAttributes"  creates (or empties) a text file the user names
//
// "EditDuplicate_Disabled", "EditMove_Disabled" and "EditRename_Disabled" answer 1
// while the object may not be modified (its file is under source control and not
// checked out to the user, or its stored block was refused or cannot be read), and
// "EditDelete_Disabled" while its file may not be, so the menu greys them; run by
// name, each command asks the same itself, and a block in the way is said in a box.
// Deleting an object changes its file, not its block: an object whose block was
// refused may be deleted, and the block then leaves the file with it. Duplicate
// refuses, naming why, an object whose data cannot be read or saved: its copy would
// be empty. Every box's Cancel or No leaves the workspace as it was; nothing is saved,
// files and objects are only marked modified. A name given by Duplicate or Rename,
// and the name an object takes into another file by Move, keeps the one rule of
// object names (Orb/OrbObjectName.h); a name it refuses is said with its reason.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Core/DatString.h"
#include "Core/DatTree.h"
#include "Core/Dialog.h"
#include "Core/Disk.h"
#include "Core/DiskBox.h"
#include "Core/File.h"
#include "Core/Random.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdFileCommands.h"
#include "Editor/EdMain.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbObjectName.h"
#include "win32/Windows.h"

namespace TRV {

namespace {

// The object names Duplicate and Rename ask.
const bool sObjectNameQuestionsDeclared = FIELD_DeclareQuestion("Duplicate Object", ED_OBJECT_NAME_FIELD) &&
                                          FIELD_DeclareQuestion("Rename Object", ED_OBJECT_NAME_FIELD);

// References listed by name before the delete question stops listing.
constexpr uint32_t kListedReferences = 21;

bool IsFile(RObject* entry) { return ObjCast<ROrbFile>(entry) != nullptr; }
bool IsObject(RObject* entry) { return ObjCast<ROrbObject>(entry) != nullptr; }

int32_t ModifyRefused(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  return object && !object->OrbObjRequestModify() ? 1 : 0;
}

// Whether the object may be deleted: whatever may be changed may go, and so may an
// object that only its stored block keeps from being changed, as long as its file
// may change.
bool MayDelete(ROrbObject* object) {
  if (object->OrbObjRequestModify()) return true;
  ROrbFile* file = object->OrbObjGetFile();
  return object->OrbObjGetDataRefusal().GetLength() && (!file || file->OrbFileRequestModify());
}

int32_t DeleteRefused(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  return object && !MayDelete(object) ? 1 : 0;
}

void Activate(HWND hwnd) {
  SetActiveWindow(hwnd);
  SetFocus(hwnd);
}

// A place for a window of `size` pixels along a screen axis of `screen` pixels from
// the random number `r`, the whole window on the screen. A window at least as
// large as the screen starts at 0 (a modulus of the difference would divide by 0
// or wrap below 0 and put the window off the screen).
int32_t RandomPlace(uint32_t r, int32_t size, int32_t screen) {
  return size < screen ? int32_t(r % uint32_t(screen - size)) : 0;
}

void EditModify(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  WWindow* workspace = ED_GetWorkspaceWindow();
  if (!object || !workspace) return;
  RClass* editClass = ED_ObjGetDialogClass(false);
  for (TDatTreeIter<WWindow> child(workspace); child; ++child) {
    if (!child->IsA(editClass) || child->WindowGetContext() != static_cast<RObject*>(object)) continue;
    if (HWND hwnd = child->WindowGetHandle()) Activate(hwnd);
    return;
  }
  RObject* made = ED_ObjGetDialogClass(true)->New();
  WDialog* dialog = ObjCast<WDialog>(made);
  if (!dialog) {
    delete made;
    return;
  }
  dialog->WindowSetContext(static_cast<RObject*>(object));
  if (!dialog->DialogCreate(workspace, false)) {
    delete dialog;
    return;
  }
  dialog->WindowSetText("%s - Edit Object - %s%s", object->OrbItemGetName(), *object->OrbItemGetFullName(false),
                        object->OrbItemGetModified() ? " *" : "");
  HWND hwnd = dialog->WindowGetHandle();
  // The person is to edit in it now, whatever style its template gave it.
  ShowWindow(hwnd, SW_SHOWNORMAL);
  Activate(hwnd);
  const uint32_t r1 = math_RandGen->Rand();
  const uint32_t r2 = math_RandGen->Rand();
  RECT rect{};
  GetWindowRect(hwnd, &rect);
  const int32_t x = RandomPlace(r1, rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
  const int32_t y = RandomPlace(r2, rect.bottom - rect.top, GetSystemMetrics(SM_CYSCREEN));
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditDuplicate(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  if (!object) return;
  // The copy goes into the object's file.
  ROrbFile* file = object->OrbObjGetFile();
  if (file && !file->OrbFileRequestModify()) return;
  CDatString refusal = object->OrbObjGetCopyRefusal();
  if (refusal.GetLength()) {
    WIN_OkBox("Duplicate Object", "%s.", *refusal);
    return;
  }
  const CDatString proposed(STR_Va("%s_COPY", object->OrbItemGetName()));
  std::string answer;
  if (!ED_AskObjectName(answer, file, nullptr, "Duplicate Object", *proposed,
                        "Please enter the name for the new object:"))
    return;
  const COrbRefString name(answer.c_str());
  ROrbObject* copy = object->OrbObjDuplicate();
  if (!copy) {
    refusal = object->OrbObjGetCopyRefusal();
    WIN_OkBox("Duplicate Object", "%s.", refusal.GetLength() ? *refusal : "No copy was made");
    return;
  }
  copy->OrbItemSetName(name);
}

void EditMove(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  if (!object || !ORB_ObjectMayChange(object, "Move Object")) return;
  ROrbFile* own = object->OrbObjGetFile();
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, "Move Object", nullptr, own, &IsFile, ED_FILL_FILTER_OBJECTS, "%s",
                       "Please select the file to move this object to:"))
    return;
  ROrbFile* file = ObjCast<ROrbFile>(chosen);
  if (!file || file == own || !file->OrbFileRequestModify()) return;
  // The object keeps its name: a file that has an object of that name already would
  // hold two, and every look-up would reach only the first.
  if (const char* refused = ORB_ObjectNameRefused(file, object->OrbItemGetName(), object)) {
    ED_ShowNameRefusal("Move Object", STR_Va("Unable to move \"%s\" into \"%s\": %s", object->OrbItemGetName(),
                                             file->OrbItemGetName(), refused),
                       false);
    return;
  }
  if (own) own->OrbFileSetModified();
  file->OrbFileSetModified();
  object->OrbObjSetModified();
  object->OrbItemSetParent(file);
}

void EditRedirect(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  if (!object) return;
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, "Redirect Object References", nullptr, object, &IsObject, ED_BOX_NO_ENTRY_ALLOWED,
                       "%s",
                       "Please select the new object that all the references to the current object should be "
                       "redirected to:"))
    return;
  ROrbObject* replacement = ObjCast<ROrbObject>(chosen);
  if (replacement == object) return;
  object->SetReferences(replacement, true);
}

void EditRename(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  if (!object || !ORB_ObjectMayChange(object, "Rename Object")) return;
  const CDatString current(object->OrbItemGetName());
  std::string answer;
  if (!ED_AskObjectName(answer, object->OrbObjGetFile(), object, "Rename Object", *current,
                        "Please enter the new name for this object:"))
    return;
  if (answer != *current && strcasecmp(answer.c_str(), *current) == 0) {
    // Names equal without regard to case share one text, spelt as it was first
    // given: a new spelling takes only once nothing else holds the old one, so
    // the name is let go before it is given again.
    object->OrbItemSetName(COrbRefString());
    object->OrbItemSetName(COrbRefString(answer.c_str()));
    if (std::strcmp(object->OrbItemGetName(), answer.c_str()) != 0) {
      // The letters its file had come back with the name: another file's letters
      // are not this file's.
      object->OrbItemSetName(COrbRefString(*current));
      if (std::strcmp(object->OrbItemGetName(), *current) != 0) object->OrbObjKeepSpelling(*current);
      WIN_OkBox("Rename Object",
                "\"%s\" keeps its name: \"%s\" differs from it only in letter case, and the name is in use elsewhere "
                "in the workspace (another object, or a reference by name), which shares its spelling. Nothing was "
                "changed.",
                *current, answer.c_str());
      return;
    }
  } else {
    object->OrbItemSetName(COrbRefString(answer.c_str()));
  }
  object->OrbObjSetModified();
  // The owners keep the name in their files: each marks itself modified. The next
  // link is read first, as an owner may drop its own reference.
  CRefPtrLink* ring = object->GetRefPtrLink();
  for (auto* link = ring->ListGetNextLink(); link != ring;) {
    auto* next = link->ListGetNextLink();
    if (IRefPtrOwner* owner = static_cast<CRefPtrLink*>(link)->LinkGetOwner()) owner->RefPtrOwnerPtrModified();
    link = next;
  }
}

void EditDelete(RObject* target) {
  ROrbObject* object = ObjCast<ROrbObject>(target);
  if (!object || !MayDelete(object)) return;
  CDatString question;
  const uint32_t count = object->GetReferenceCount();
  if (count > 0) {
    question.Setf("This object has %d reference(s) to it.\nDeleting the object will force these references to none.\n\n",
                  int(count));
    for (uint32_t i = 0; i < count && i < kListedReferences; ++i) {
      const CDatString owner = object->GetReferenceName(i);
      question.Appendf("%d. %s\n", int(i + 1), owner.GetLength() ? *owner : "(Unknown)");
    }
    // The list stops, and says by how much; a list that is whole ends as it is.
    if (count > kListedReferences) question.Appendf("... and %u more\n", unsigned(count - kListedReferences));
    question.Appendf("\n");
  } else {
    question.Setf("This object has no references to it.\n\n");
  }
  question.Appendf("Are you sure you want to delete \"%s\"?", object->OrbItemGetName());
  if (!WIN_YesNoBox("Delete Object", "%s", *question)) return;
  if (ROrbFile* file = object->OrbObjGetFile()) file->OrbFileSetModified();
  delete object;
}

void EditForceLoad(RObject* target) {
  if (ROrbObject* object = ObjCast<ROrbObject>(target)) object->OrbObjGetData(false);
}

// Creates or empties the chosen file and writes nothing into it: what an export
// holds is not settled, and an empty file is what users of the command have.
void ExportAttributes(RObject* target) {
  if (!ObjCast<ROrbObject>(target)) return;
  const char* chosen = DISK_SaveBox("Text file (*.txt);*.txt", "Export Attributes", "txt", nullptr);
  if (!chosen) return;
  const CDatString path(chosen);
  IFileWrite* file = DISK_CreateFileWrite(*path);
  if (!file) {
    WIN_OkBox("Export Attributes", "Unable to export; cannot create file \"%s\"\nReason: %s", *path,
              DISK_GetLastReason());
    return;
  }
  // The file is put in place only by a close that succeeds.
  if (!file->FileClose())
    WIN_OkBox("Export Attributes", "Unable to export; cannot create file \"%s\"\nReason: %s", *path,
              DISK_GetLastReason());
}

bool RegisterObjectCommands() {
  RClass* cls = ROrbObject::StaticGetClass();
  cls->RegisterCommand(&EditModify, "void", "EditModify", "()");
  cls->RegisterCommand(&EditDuplicate, "void", "EditDuplicate", "()");
  cls->RegisterCommand(&ModifyRefused, "int", "EditDuplicate_Disabled", "()");
  cls->RegisterCommand(&EditMove, "void", "EditMove", "()");
  cls->RegisterCommand(&ModifyRefused, "int", "EditMove_Disabled", "()");
  cls->RegisterCommand(&EditRedirect, "void", "EditRedirect", "()");
  cls->RegisterCommand(&EditRename, "void", "EditRename", "()");
  cls->RegisterCommand(&ModifyRefused, "int", "EditRename_Disabled", "()");
  cls->RegisterCommand(&EditDelete, "void", "EditDelete", "()");
  cls->RegisterCommand(&DeleteRefused, "int", "EditDelete_Disabled", "()");
  cls->RegisterCommand(&EditForceLoad, "void", "EditForceLoad", "()");
  cls->RegisterCommand(&ExportAttributes, "void", "ExportAttributes", "()");
  return true;
}

const bool sObjectCommandsRegistered = RegisterObjectCommands();

}  // namespace

}  // namespace TRV
