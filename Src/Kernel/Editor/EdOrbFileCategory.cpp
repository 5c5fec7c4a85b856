/*
 * Implements the category node's commands, each paired with a "_Disabled" partner whose nonzero
 * result disables it. Every function reaches the category through Category, an ObjCast, and checks
 * the result for null before using the file or class. ShowClassDesc shows the class's label, type
 * name and description in one box. DeleteAll gets the file's permission to modify, then the user's
 * Yes, then deletes every object of exactly that class and marks the file modified.
 */
#include "Editor/EdOrbFileCategory.h"

#include "Core/WinApp.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"

namespace TRV {

namespace {

REdOrbFileCategory* Category(RObject* object) { return ObjCast<REdOrbFileCategory>(object); }

void ShowClassDesc(RObject* object) {
  REdOrbFileCategory* category = Category(object);
  ROrbObjectClass* objectClass = category ? category->CategoryGetClass() : nullptr;
  if (!objectClass) return;
  WIN_OkBox("Description", "Category: %s\nType: %s\n\nDescription:\n%s", objectClass->OrbObjClassGetLabelText(),
            objectClass->OrbObjClassGetTypeName(), objectClass->OrbObjClassGetDescription());
}

int32_t ShowClassDescDisabled(RObject* object) {
  REdOrbFileCategory* category = Category(object);
  ROrbObjectClass* objectClass = category ? category->CategoryGetClass() : nullptr;
  // Disabled when there is no class or its description is empty.
  return !objectClass || !*objectClass->OrbObjClassGetDescription() ? 1 : 0;
}

void DeleteAll(RObject* object) {
  REdOrbFileCategory* category = Category(object);
  if (!category || !category->CategoryGetFile() || !category->CategoryGetClass()) return;
  ROrbFile* file = category->CategoryGetFile();
  ROrbObjectClass* objectClass = category->CategoryGetClass();
  // The file's own permission comes before the question, so a refused modification never shows the
  // Yes/No box.
  if (!file->OrbFileRequestModify()) return;
  const char* name = objectClass->OrbObjClassGetLabelText();
  // An empty label falls back to the type name in the question.
  if (!*name) name = objectClass->OrbObjClassGetTypeName();
  if (!WIN_YesNoBox("Delete All", "Are you sure you want to delete all %s objects within %s?", name,
                    file->OrbItemGetName()))
    return;
  // The walk takes the next child before the current one goes. Each object's
  // destruction makes the references to it null.
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
    if (it->GetClass() == objectClass) delete *it;
  // Marked modified even when no object matched.
  file->OrbFileSetModified();
}

int32_t DeleteAllDisabled(RObject* object) {
  REdOrbFileCategory* category = Category(object);
  if (!category) return 1;
  // Enabled only while at least one object of exactly that class exists; a null file or class
  // finds none.
  return REdOrbFileCategory::StaticFindFirstObject(category->CategoryGetFile(), category->CategoryGetClass()) ? 0
                                                                                                              : 1;
}

}  // namespace

TRV_IMPLEMENT_CLASS_RECORD(REdOrbFileCategory, RObject, RClass)
TRV_IMPLEMENT_CLASS_NEW(REdOrbFileCategory)
void REdOrbFileCategory::StaticClassInit() {
  sClass->RegisterCommand(&ShowClassDesc, "void", "EditShowClassDesc", "()");
  sClass->RegisterCommand(&ShowClassDescDisabled, "int", "EditShowClassDesc_Disabled", "()");
  sClass->RegisterCommand(&DeleteAll, "void", "EditDeleteAll", "()");
  sClass->RegisterCommand(&DeleteAllDisabled, "int", "EditDeleteAll_Disabled", "()");
}

RObject* REdOrbFileCategory::StaticFindFirstObject(ROrbFile* file, ROrbObjectClass* objectClass) {
  if (!file || !objectClass) return nullptr;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
    if (it->GetClass() == objectClass) return *it;
  return nullptr;
}

}  // namespace TRV
