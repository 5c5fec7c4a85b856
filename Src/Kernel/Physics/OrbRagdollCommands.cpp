#include "Physics/OrbRagdollCommands.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/DatString.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/EntNode.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbEditorServices.h"
#include "Physics/OrbRagdoll.h"

namespace TRV {

namespace {

// The Select Entry box hides the entries its filter refuses.
constexpr uint32_t kBoxFlags = 8;
constexpr float kLeastBaseMass = 1.0f;
constexpr float kLeastScale = 0.0001f;

const char* const kBuildCaption = "Build Ragdoll From Hierarchy";
const char* const kScaleCaption = "Scale Ragdoll Masses";

// The ragdoll `object` is, when it has (or can load) its data.
ROrbRagdoll* RagdollWithData(RObject* object) {
  ROrbRagdoll* ragdoll = ObjCast<ROrbRagdoll>(object);
  return ragdoll && ragdoll->RagdollGetData(false) ? ragdoll : nullptr;
}

// What the commands ask: the base mass, from 1 (below it, it is refused, never
// raised to 1), the factor of Scale, from the least factor (a factor below it is
// refused, never raised to it), and the two prefixes of a copy, any text.
const float kMostFloat = 3.4028234663852886e38f;
const STypedField kBaseMassField{
    0, 0, 0, "base mass", EFieldHolds::kNumber, double(kLeastBaseMass), double(kMostFloat), false, "%f"};
const STypedField kScaleField{
    0, 0, 0, "scale factor", EFieldHolds::kNumber, double(kLeastScale), double(kMostFloat), false, "%f"};
const STypedField kOldPrefixField{0, 0, 0, "original prefix", EFieldHolds::kFreeText};
const STypedField kNewPrefixField{0, 0, 0, "new prefix", EFieldHolds::kFreeText};
bool DeclareRagdollQuestions() {
  FIELD_DeclareQuestion(kBuildCaption, kBaseMassField);
  FIELD_DeclareQuestion(kScaleCaption, kScaleField);
  for (const char* caption : {"Copy Solids From Ragdoll", "Copy Joints From Ragdoll"}) {
    FIELD_DeclareQuestion(caption, kOldPrefixField);
    FIELD_DeclareQuestion(caption, kNewPrefixField);
  }
  return true;
}
const bool sRagdollQuestionsDeclared = DeclareRagdollQuestions();

// 1 for a bone without parent, one more for each ancestor. A parent chain that
// loops (only a damaged hierarchy has one) is followed no further than the
// hierarchy has bones.
uint32_t Depth(REntNode* node, uint32_t boneCount) {
  uint32_t depth = 1;
  for (REntNode* parent = node->TreeGetParent(); parent && depth <= boneCount; parent = parent->TreeGetParent())
    ++depth;
  return depth;
}

// `name` with the prefix `from` (compared without regard to case) replaced by
// `to`; other names stay. An empty `from` puts `to` in front of every name.
void RenamePrefix(COrbRefString& name, const char* from, const char* to) {
  const char* text = *name;
  size_t length = std::strlen(from);
  if (strncasecmp(text, from, length) != 0) return;
  CDatString renamed(to);
  renamed.Append(text + length);
  name = *renamed;
}

int32_t ModifyRefused(RObject* object) {
  ROrbObject* o = ObjCast<ROrbObject>(object);
  return o && !o->OrbObjRequestModify() ? 1 : 0;
}

void BuildFromHierarchy(RObject* object) {
  ROrbRagdoll* ragdoll = RagdollWithData(object);
  // The partner only greys the menu item; a host may run the command by name.
  if (!ragdoll || !ORB_ObjectMayChange(ragdoll, kBuildCaption)) return;
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, kBuildCaption, nullptr, nullptr, &RagdollIsBoneHierarchy, kBoxFlags, "%s",
                       "Please select the bone hierarchy to build from:"))
    return;
  ROrbBoneHierarchy* hierarchy = ObjCast<ROrbBoneHierarchy>(chosen);
  // A hierarchy whose block was refused has no bones to build from.
  if (!hierarchy || !ORB_ObjectDataUsable(hierarchy, kBuildCaption)) return;
  char initial[64];
  std::snprintf(initial, sizeof(initial), "%f", 100.0);
  const char* answer =
      WIN_InputBox(kBuildCaption, initial, "%s",
                   "Please provide the base mass, used to assign the initial masses of all generated solids:");
  if (!answer) return;
  const CDatString typed(answer);
  CDatString refusal;
  double number = 0.0;
  if (!FIELD_Read(kBaseMassField, *typed, number, refusal)) {
    WIN_OkBox(kBuildCaption, "%s; nothing is built.", *refusal);
    return;
  }
  const float base = float(number);

  // The walk goes no further than the bone slots there are, whatever the count
  // attribute claims.
  ROrbBoneHierarchyData* skeleton = hierarchy->HierGetData(false);
  const uint32_t slots = skeleton ? skeleton->HierGetNodes().GetCount() : 0;
  const uint32_t bones = hierarchy->HierGetNodeCount() < slots ? hierarchy->HierGetNodeCount() : slots;

  // The data is asked for again after each box: nothing is held across one.
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  if (!data) return;
  if (data->RagdollGetSolids().IsEmpty() ||
      WIN_YesNoBox("Replace Solids", "%s", "There are already solids defined; do you wish to replace them?")) {
    if (!(data = ragdoll->RagdollGetData(false))) return;
    TDatArray<SOrbRagdollSolid>& solids = data->RagdollGetSolids();
    solids.Clear();
    for (uint32_t i = 0; i < bones; ++i) {
      REntNode* node = hierarchy->HierGetNode(i);
      if (!node) continue;
      SOrbRagdollSolid& solid = solids[solids.AddDefault(1)];
      solid.ParentBone = node->NodeGetName();
      solid.Mass = base / float(Depth(node, bones));
    }
    ragdoll->OrbObjSetModified();
  } else if (WIN_YesNoBox("Rebuild Solid Masses", "%s",
                          "While you have chosen not to replace the solids, you can still rebuild the masses\n"
                          "of the existing solids based on the hierarchy depth, without altering the rest of\n"
                          "the existing solids' parameters.  Do you wish to do this?")) {
    if (!(data = ragdoll->RagdollGetData(false))) return;
    for (SOrbRagdollSolid& solid : data->RagdollGetSolids())
      if (REntNode* node = hierarchy->HierGetNodeNamed(*solid.ParentBone))
        solid.Mass = base / float(Depth(node, bones));
    ragdoll->OrbObjSetModified();
  }

  if (!(data = ragdoll->RagdollGetData(false))) return;
  if (!data->RagdollGetJoints().IsEmpty() &&
      !WIN_YesNoBox("Replace Joints", "%s", "There are already joints defined; do you wish to replace them?"))
    return;
  if (!(data = ragdoll->RagdollGetData(false))) return;
  TDatArray<SOrbRagdollJoint>& joints = data->RagdollGetJoints();
  joints.Clear();
  for (uint32_t i = 0; i < bones; ++i) {
    REntNode* node = hierarchy->HierGetNode(i);
    REntNode* parent = node ? node->TreeGetParent() : nullptr;
    if (!parent) continue;
    SOrbRagdollJoint& joint = joints[joints.AddDefault(1)];
    joint.JointType = uint32_t(EOrbRagdollJointType::Hinge);
    joint.ParentBone = node->NodeGetName();
    joint.Parameters[0] = -30.0f;
    joint.Parameters[1] = 30.0f;
    joint.PrimaryAxis = VVec3(0.0f, 0.0f, 1.0f);
    joint.LinkBones.First = node->NodeGetName();
    joint.LinkBones.Second = parent->NodeGetName();
  }
  ragdoll->OrbObjSetModified();
}

void ScaleMasses(RObject* object) {
  ROrbRagdoll* ragdoll = RagdollWithData(object);
  if (!ragdoll || !ORB_ObjectMayChange(ragdoll, kScaleCaption)) return;
  char initial[64];
  std::snprintf(initial, sizeof(initial), "%f", 1.0);
  // Asked until the answer is a factor the reader takes. Anything else would turn
  // every mass into another than the one typed, or into no number at all.
  float factor = 0.0f;
  for (;;) {
    const char* answer =
        WIN_InputBox(kScaleCaption, initial, "%s", "Please provide the amount to scale the solid masses by:");
    if (!answer) return;
    const CDatString typed(answer);
    CDatString refusal;
    double number = 0.0;
    if (FIELD_Read(kScaleField, *typed, number, refusal)) {
      factor = float(number);
      break;
    }
    WIN_OkBox(kScaleCaption, "%s.\nPlease give the amount as a number such as 2 or 0.5.", *refusal);
  }
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  if (!data) return;
  // A product past the float range would be saved as infinity: the masses stay as
  // they are. (A mass that is no number already, from a damaged file, is no reason
  // to refuse the others.)
  TDatArray<SOrbRagdollSolid>& solids = data->RagdollGetSolids();
  for (uint32_t i = 0; i < solids.GetCount(); ++i)
    if (std::isfinite(solids[i].Mass) && !std::isfinite(solids[i].Mass * factor)) {
      WIN_OkBox(kScaleCaption,
                "Scaling by %g would make the mass %g of solid %u (\"%s\") too large to hold.\nThe masses are left "
                "as they were.",
                double(factor), double(solids[i].Mass), i, *solids[i].ParentBone);
      return;
    }
  for (SOrbRagdollSolid& solid : solids) solid.Mass *= factor;
  ragdoll->OrbObjSetModified();
}

// What tells the two copy commands apart.
template <typename Record>
struct SCopyKind {
  const char* caption;
  const char* selectPrompt;
  const char* renameQuestion;
  TDatArray<Record>& (ROrbRagdollData::*records)();
  void (*rename)(Record& record, const char* from, const char* to);
};

void RenameSolid(SOrbRagdollSolid& solid, const char* from, const char* to) { RenamePrefix(solid.ParentBone, from, to); }

void RenameJoint(SOrbRagdollJoint& joint, const char* from, const char* to) {
  RenamePrefix(joint.ParentBone, from, to);
  RenamePrefix(joint.LinkBones.First, from, to);
  RenamePrefix(joint.LinkBones.Second, from, to);
}

const SCopyKind<SOrbRagdollSolid> kCopySolids = {
    "Copy Solids From Ragdoll",
    "Please select the ragdoll object to copy solids from (note that this will remove ALL existing solids in the "
    "current ragdoll):",
    "Would you like to change the node name prefix for the new solids?",
    &ROrbRagdollData::RagdollGetSolids,
    &RenameSolid,
};

const SCopyKind<SOrbRagdollJoint> kCopyJoints = {
    "Copy Joints From Ragdoll",
    "Please select the ragdoll object to copy joints from (note that this will remove ALL existing joints in the "
    "current ragdoll):",
    "Would you like to change the node name prefix for the new joints?",
    &ROrbRagdollData::RagdollGetJoints,
    &RenameJoint,
};

template <typename Record>
void CopyFromRagdoll(RObject* object, const SCopyKind<Record>& kind) {
  ROrbRagdoll* ragdoll = RagdollWithData(object);
  // Without a partner the menu never greys the command: it asks itself.
  if (!ragdoll || !ORB_ObjectMayChange(ragdoll, kind.caption)) return;
  RObject* chosen = nullptr;
  if (!ED_WorkspaceBox(chosen, kind.caption, nullptr, nullptr, &RagdollIsRagdoll, kBoxFlags, "%s", kind.selectPrompt))
    return;
  ROrbRagdoll* source = ObjCast<ROrbRagdoll>(chosen);
  // A refused block holds no records: the copy would empty this ragdoll's.
  if (source && !ORB_ObjectDataUsable(source, kind.caption)) return;
  ROrbRagdollData* from = source ? source->RagdollGetData(false) : nullptr;
  ROrbRagdollData* data = from ? ragdoll->RagdollGetData(false) : nullptr;
  if (!data) return;
  if (from != data) (data->*kind.records)() = (from->*kind.records)();

  if (WIN_YesNoBox(kind.caption, "%s", kind.renameQuestion)) {
    CDatString oldPrefix, newPrefix;
    double unused = 0.0;
    if (FIELD_Ask(kOldPrefixField, kind.caption, "", "Please give the original prefix to search for:", oldPrefix,
                  unused) &&
        FIELD_Ask(kNewPrefixField, kind.caption, *oldPrefix,
                  "Please give the new prefix to replace it with:", newPrefix, unused) &&
        (data = ragdoll->RagdollGetData(false)))
      for (Record& record : (data->*kind.records)()) kind.rename(record, *oldPrefix, *newPrefix);
  }
  ragdoll->OrbObjSetModified();
}

void CopySolidsFromRagdoll(RObject* object) { CopyFromRagdoll(object, kCopySolids); }

void CopyJointsFromRagdoll(RObject* object) { CopyFromRagdoll(object, kCopyJoints); }

bool RegisterRagdollCommands() {
  RClass* ragdoll = ROrbRagdoll::StaticGetClass();
  ragdoll->RegisterCommand(&BuildFromHierarchy, "void", "BuildFromHierarchy", "()");
  ragdoll->RegisterCommand(&ModifyRefused, "int", "BuildFromHierarchy_Disabled", "()");
  ragdoll->RegisterCommand(&ScaleMasses, "void", "ScaleMasses", "()");
  ragdoll->RegisterCommand(&ModifyRefused, "int", "ScaleMasses_Disabled", "()");
  ragdoll->RegisterCommand(&CopySolidsFromRagdoll, "void", "CopySolidsFromRagdoll", "()");
  ragdoll->RegisterCommand(&CopyJointsFromRagdoll, "void", "CopyJointsFromRagdoll", "()");
  return true;
}

const bool sOrbRagdollCommandsRegistered = RegisterRagdollCommands();

}  // namespace

bool RagdollIsBoneHierarchy(RObject* object) { return ObjCast<ROrbBoneHierarchy>(object) != nullptr; }

bool RagdollIsRagdoll(RObject* object) { return ObjCast<ROrbRagdoll>(object) != nullptr; }

}  // namespace TRV
