// The level-of-detail commands of the workspace menus: "LodGenerate" and
// "QuickLod" on level-of-detail objects, "MegaLOD" on folders.
#include <cstdlib>
#include <cstring>

#include "Core/DatString.h"
#include "Core/Log.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

namespace {

bool IsModel(RObject* entry) { return ObjCast<ROrbModel>(entry) != nullptr; }

// The model the user picks as the source, or null when cancelled.
ROrbModel* PickSourceModel() {
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, "Source Model", nullptr, nullptr, &IsModel, 8,
                       "Please select the model to use as the source:"))
    return nullptr;
  return ObjCast<ROrbModel>(chosen);
}

// Why a generation from `model` may not run: a generation reorders the model's
// triangles, vertices and bone points, and one of them may not be changed (its
// block was refused or cannot be read, or its file refuses); "" when all may.
CDatString PartsRefusal(ROrbModel* model) {
  ROrbObject* parts[] = {model->OrbModelGetTriangles(), model->OrbModelGetVertices(), model->OrbModelGetBonePoints()};
  CDatString why;
  for (ROrbObject* part : parts) {
    if (!part || part->OrbObjRequestModify()) continue;
    why = part->OrbObjGetDataRefusal();
    if (!why.GetLength())
      why.Setf("%s'%s' may not be changed: its file is not open for changes", part->OrbObjGetTypeName(),
               part->OrbItemGetName());
    break;
  }
  return why;
}

// The steps both commands begin with: the object may be modified and has data, the
// user picks the source model, whose parts may change too, and confirms. The model,
// or null with the command's answer in `answer` (0, or 1 when the user declined).
ROrbModel* StartGeneration(ROrbLodInfo* lod, ROrbLodInfoData*& data, int32_t& answer) {
  answer = 0;
  data = ORB_ObjectMayChange(lod, "LOD Generation") ? lod->OrbLodInfoGetData(false) : nullptr;
  ROrbModel* model = data ? PickSourceModel() : nullptr;
  if (!model) return nullptr;
  const CDatString refusal = PartsRefusal(model);
  if (refusal.GetLength()) {
    WIN_OkBox("LOD Generation", "%s; no levels of detail are made.", *refusal);
    return nullptr;
  }
  if (!WIN_YesNoBox("LOD Generation",
                    "This process generates LOD information by computing edge collapses.\n"
                    "It is an extensive computation, which can take from several seconds to\n"
                    "several minutes depending on the model complexity and your CPU speed.\n\n"
                    "Are you sure you wish to continue?")) {
    answer = 1;
    return nullptr;
  }
  return model;
}

// The triangle count of level 0 of `model`'s triangles; 0 when there is none.
uint32_t Level0TriangleCount(ROrbModel* model) {
  ROrbTriangles* triangles = ObjCast<ROrbTriangles>(model->OrbModelGetTriangles());
  ROrbTrianglesData::CTriLevel* level = triangles ? triangles->OrbTrianglesGetLevel(0) : nullptr;
  return level ? level->TrisGetTriangleCount() : 0;
}

// Keeps level 0 of `data` and appends `count` empty levels.
void ResetLevels(ROrbTrianglesData* data, uint32_t count) {
  data->TrianglesRemoveLevels(1, data->TrianglesGetLevels().GetCount());
  data->TrianglesAddLevels(count);
}

int32_t LodGenerateCommand(RObject* object) {
  ROrbLodInfo* lod = ObjCast<ROrbLodInfo>(object);
  return lod ? lod->LodGenerate() : 0;
}

int32_t QuickLodCommand(RObject* object) {
  ROrbLodInfo* lod = ObjCast<ROrbLodInfo>(object);
  return lod ? lod->QuickLod() : 0;
}

// The partners only grey the menu items out; the commands check again.
int32_t ModifyRefused(RObject* object) {
  ROrbObject* o = ObjCast<ROrbObject>(object);
  return o && !o->OrbObjRequestModify() ? 1 : 0;
}

void MegaLodCommand(RObject* object) {
  if (ROrbFolder* folder = ObjCast<ROrbFolder>(object)) ORB_MegaLod(folder);
}

bool RegisterOrbLodCommandsCommands() {
  RClass* lod = ROrbLodInfo::StaticGetClass();
  lod->RegisterCommand(&LodGenerateCommand, "int", "LodGenerate", "()");
  lod->RegisterCommand(&ModifyRefused, "int", "LodGenerate_Disabled", "()");
  lod->RegisterCommand(&QuickLodCommand, "int", "QuickLod", "()");
  lod->RegisterCommand(&ModifyRefused, "int", "QuickLod_Disabled", "()");
  ROrbFolder::StaticGetClass()->RegisterCommand(&MegaLodCommand, "void", "MegaLOD", "()");
  return true;
}

const bool sOrbLodCommandsRegistered = RegisterOrbLodCommandsCommands();

// One triangles object of "MegaLOD".
void MegaLodTriangles(ROrbTriangles* triangles) {
  IOrbAttrTable* attrs = triangles->OrbObjGetAttributes();
  if (attrs->AttrTableGetObjectNamed("LodInfo", 0, nullptr)) return;
  // A file that may not change is passed over, as its menu items are greyed; a
  // block in the way is said, as the run would otherwise leave it out unseen.
  if (!triangles->OrbObjRequestModify()) {
    const CDatString why = triangles->OrbObjGetDataRefusal();
    if (why.GetLength()) LOG_Warnf("MegaLod : %s gets no LOD info: %s", triangles->OrbItemGetName(), *why);
    return;
  }
  ROrbTrianglesData* data = triangles->OrbTrianglesGetData(false);
  ROrbTrianglesData::CTriLevel* level0 = triangles->OrbTrianglesGetLevel(0);
  uint32_t full = level0 ? level0->TrisGetTriangleCount() : 0;
  if (!data || !full) return;

  // The model of the same file that uses these triangles; a "Default" one first.
  ROrbTreeItem* file = triangles->OrbItemGetParent();
  if (!file) return;
  ROrbModel* model = nullptr;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbModel* candidate = ObjCast<ROrbModel>(*it);
    if (!candidate || candidate->OrbObjGetAttributes()->AttrTableGetObjectNamed("Triangles", 0, nullptr) != triangles)
      continue;
    if (std::strstr(candidate->OrbItemGetName(), "Default")) {
      model = candidate;
      break;
    }
    if (!model) model = candidate;
  }
  ROrbVertices* vertices = model ? model->OrbModelGetVertices() : nullptr;
  if (!vertices) return;
  const CDatString refusal = PartsRefusal(model);
  if (refusal.GetLength()) {
    LOG_Warnf("MegaLod : %s gets no LOD info: %s", triangles->OrbItemGetName(), *refusal);
    return;
  }

  // "HeadTriangles" and "Head" both give "HeadLod".
  const char* name = triangles->OrbItemGetName();
  const char* cut = std::strstr(name, "Triangles");
  CDatString lodName;
  lodName.Setf("%.*sLod", int(cut ? cut - name : std::strlen(name)), name);
  // Two triangles objects of one stem would make two LOD objects of one name.
  if (const char* refused = ORB_ObjectNameRefused(ObjCast<ROrbFile>(file), *lodName)) {
    LOG_Warnf("MegaLod : %s gets no LOD info: %s", triangles->OrbItemGetName(), refused);
    return;
  }

  ROrbLodInfo* lod = static_cast<ROrbLodInfo*>(ROrbLodInfo::StaticNew());
  lod->OrbItemSetParent(file);
  lod->OrbItemSetName(COrbRefString(*lodName));
  lod->OrbObjInitAttributes();
  lod->OrbObjSetModified();
  ROrbLodInfoData* lodData = lod->OrbLodInfoGetData(false);
  if (!lodData || !lodData->Construct(model)) {
    LOG_Logf("MegaLod : Construct failed on %s with %s; deleting LOD info", lod->OrbItemGetName(),
             model->OrbItemGetName());
    delete lod;
    return;
  }

  static const uint32_t kStyles[4][2] = {
      {ENT_EVALSTYLE_FULL, ENT_EVALSTYLE_FULL},
      {ENT_EVALSTYLE_FULL, ENT_EVALSTYLE_SINGLE_WEIGHT},
      {ENT_EVALSTYLE_SINGLE_WEIGHT, ENT_EVALSTYLE_SINGLE_WEIGHT},
      {ENT_EVALSTYLE_SINGLE_WEIGHT, ENT_EVALSTYLE_REFERENCE_POSE},
  };
  ResetLevels(data, 4);
  uint32_t step = full / 5;
  uint32_t target = full;
  for (uint32_t level = 1; level <= 4; ++level) {
    target -= step;
    if (target == 0) break;
    if (!lodData->Imprint(triangles, vertices, level, target)) {
      LOG_Logf("MegaLod : Imprint failed on %s level %d", triangles->OrbItemGetName(), int(level));
      break;
    }
  }
  for (uint32_t level = 1; level <= 4 && level < data->TrianglesGetLevels().GetCount(); ++level) {
    data->TrianglesGetLevels()[level].LevelSetPointEvalStyle(kStyles[level - 1][0]);
    data->TrianglesGetLevels()[level].LevelSetNormalEvalStyle(kStyles[level - 1][1]);
  }
  attrs->AttrTableSetObjectNamed("LodInfo", 0, lod);
}

// Visits `item`'s children; folders and files are entered.
void MegaLodVisit(ROrbTreeItem* item) {
  // The walk adds level-of-detail objects beside the triangles (and removes those
  // that fail), so it goes over a list of the children taken beforehand.
  TDatArray<ROrbTreeItem*> children;
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) children.AddItem(*it);
  for (ROrbTreeItem* child : children) {
    if (ObjCast<ROrbFolder>(child) || ObjCast<ROrbFile>(child))
      MegaLodVisit(child);
    else if (ROrbTriangles* triangles = ObjCast<ROrbTriangles>(child))
      MegaLodTriangles(triangles);
  }
}

}  // namespace

int32_t ROrbLodInfo::LodGenerate() {
  ROrbLodInfoData* data = nullptr;
  int32_t answer = 0;
  ROrbModel* model = StartGeneration(this, data, answer);
  if (!model) return answer;
  if (!data->Construct(model)) {
    LOG_Logf("ROrbLodInfo::LodGenerate : Construct aborted");
    return 0;
  }
  return 1;
}

namespace {
// The levels Quick LOD adds: from 0 to the triangles there are, which the asker sets.
const char* const kLodLevelsCaption = "LOD Levels";
const STypedField kLodLevelsField{
    0, 0, 0, "number of levels", EFieldHolds::kWholeNumber, 0.0, 4294967295.0, false, "%d"};
const bool sLodLevelsDeclared = FIELD_DeclareQuestion(kLodLevelsCaption, kLodLevelsField);
}  // namespace

int32_t ROrbLodInfo::QuickLod() {
  ROrbLodInfoData* data = nullptr;
  int32_t answer = 0;
  ROrbModel* model = StartGeneration(this, data, answer);
  if (!model) return answer;
  // 0 builds nothing; a count below it or above the triangles there are to share
  // out, and an answer that is no whole number, are named in a box and build nothing.
  STypedField asked = kLodLevelsField;
  asked.most = double(Level0TriangleCount(model));
  const char* text =
      WIN_InputBox(kLodLevelsCaption, "3", "How many LOD levels would you like in addition to the original?");
  if (!text) return 0;
  double number = 0.0;
  CDatString refusal;
  if (!FIELD_Read(asked, text, number, refusal)) {
    WIN_OkBox(kLodLevelsCaption, "%s; no levels are made.", *refusal);
    return 0;
  }
  const int64_t requested = int64_t(number);
  if (requested == 0) return 0;
  uint32_t levels = uint32_t(requested);

  if (!data->Construct(model)) {
    LOG_Logf("ROrbLodInfo::QuickLod : Construct failed");
    return 0;
  }
  ROrbTriangles* triangles = ObjCast<ROrbTriangles>(model->OrbModelGetTriangles());
  ROrbVertices* vertices = model->OrbModelGetVertices();
  ROrbTrianglesData* triData = triangles ? triangles->OrbTrianglesGetData(false) : nullptr;
  uint32_t count = Level0TriangleCount(model);
  if (!vertices || !triData || !count) return 0;
  ResetLevels(triData, levels);
  uint32_t step = count / (levels + 1);
  for (uint32_t level = 1; level <= levels; ++level) {
    count -= step;
    if (count == 0) return 1;
    if (!data->Imprint(triangles, vertices, level, count)) {
      WIN_OkBox("LOD Imprint", "Imprint failed");
      return 0;
    }
  }
  return 1;
}

void ORB_MegaLod(ROrbTreeItem* folder) {
  if (folder) MegaLodVisit(folder);
}

}  // namespace TRV
