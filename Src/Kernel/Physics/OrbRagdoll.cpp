#include "Physics/OrbRagdoll.h"

#include <cstdio>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Orb/ModelBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbRagdoll, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbRagdoll)
TRV_IMPLEMENT_CLASS_RECORD(ROrbRagdollData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbRagdollData)

namespace {

constexpr uint32_t kOrbRagdollDataVersion = 1;
constexpr uint32_t kOrbRagdollImage = 137;
constexpr uint32_t kSolidBytes = 128;
constexpr uint32_t kJointBytes = 160;
constexpr uint32_t kJointLinksAt = 108;
constexpr const char* kType = "ROrbRagdollData";

const SOrbStdAttrSpec kOrbRagdollStdAttrs[] = {
    {"SolidCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"JointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbRagdollStdAttrCount = sizeof(kOrbRagdollStdAttrs) / sizeof(kOrbRagdollStdAttrs[0]);

WDialogClass* gSolidsPage = nullptr;
WDialogClass* gJointsPage = nullptr;

// Where the fields of a record end: a field is read whole or not at all.
const uint32_t kSolidFieldEnds[] = {4, 8, 12, 24, 40, 52, 56, 68};
const uint32_t kJointFieldEnds[] = {4, 8, 12, 24, 40, 52, 56, 60, 64, 68, 72, 76, 80, 84, 96, 108, 112, 116};
constexpr uint32_t kSolidFieldCount = sizeof(kSolidFieldEnds) / sizeof(kSolidFieldEnds[0]);
constexpr uint32_t kJointFieldCount = sizeof(kJointFieldEnds) / sizeof(kJointFieldEnds[0]);

// How many of `count` records of `size` bytes start inside the bytes left.
uint32_t RecordsStarting(IFileRead* file, uint32_t count, uint32_t size) {
  uint64_t starting = (ORB_BlockBytesLeft(file) + size - 1) / size;
  return starting < count ? uint32_t(starting) : count;
}

// The fields of one record read as far as the block held it: a field it holds
// whole is read, one it cut short or never reached keeps the record's default (a
// scale of 1, a mass of 1, the default limits), so a cut record is still a record
// a user can work with.
class CHeldFields {
 public:
  // `taken` bytes of `bytes` came from the block; fields end at `fieldEnds`.
  CHeldFields(const uint8_t* bytes, uint32_t taken, const uint32_t* fieldEnds, uint32_t fieldCount) : mBytes(bytes) {
    for (uint32_t i = 0; i < fieldCount; ++i)
      if (fieldEnds[i] <= taken) mHeld = fieldEnds[i];
  }

  void Get(uint32_t at, uint32_t& v) const {
    if (Holds(at, 4)) v = At(at).U32();
  }
  void Get(uint32_t at, float& v) const {
    if (Holds(at, 4)) v = At(at).F32();
  }
  void Get(uint32_t at, COrbRefString& name) const {
    if (Holds(at, 4)) name = At(at).U32();
  }
  void Get(uint32_t at, VVec3& v) const {
    if (Holds(at, 12)) At(at).Get(v);
  }
  void Get(uint32_t at, float (&v)[3]) const {
    if (!Holds(at, 12)) return;
    COrbBlockReader in = At(at);
    for (float& f : v) f = in.F32();
  }
  // Origin, orientation quaternion and scale, each a field of its own; the
  // quaternion is kept in `turn` to be stored again.
  void Get(uint32_t at, VCoords3& coords, SOrbStoredTurn& turn) const {
    Get(at, coords.origin);
    if (Holds(at + 12, 16)) coords.axes = At(at + 12).Axes(&turn);
    Get(at + 28, coords.scale);
  }

 private:
  bool Holds(uint32_t at, uint32_t size) const { return at + size <= mHeld; }
  COrbBlockReader At(uint32_t at) const { return COrbBlockReader(mBytes + at); }

  const uint8_t* mBytes;
  uint32_t mHeld = 0;  // bytes of the record's whole fields
};

void PutFrame(COrbBlockWriter& out, const VCoords3& coords, const SOrbStoredTurn& turn) {
  out.Put(coords.origin);
  out.Axes(coords.axes, &turn);
  out.Put(coords.scale);
}

// Makes the count attribute `name` of `object` say `count`. Left alone when it
// already does, so that a save of matching counts changes nothing.
void StoreCount(ROrbObject* object, const char* name, uint32_t count) {
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  uint32_t handle = table->AttrTableFind(name, 0);
  if (handle && table->AttrTableGetType(handle) == IOrbAttrTable::ATTR_INT &&
      table->AttrTableGetInt(handle, 0) == int32_t(count))
    return;
  if (!handle) handle = table->AttrTableFindOrAdd(name, 0);
  if (!handle || !table->AttrTableSetInt(handle, int32_t(count))) {
    LOG_Warnf("%s::OrbObjDataSave: %s'%s': unable to set \"%s\" to %u", kType, object->OrbObjGetTypeName(),
              object->OrbItemGetName(), name, count);
    return;
  }
  table->AttrTableSetFlags(handle, table->AttrTableGetFlags(handle) | 0x14);
}

}  // namespace

// --- ROrbRagdoll -------------------------------------------------------------

void ROrbRagdoll::StaticClassInit() {
  sClass->OrbObjClassSetTypeName("OrbRagdoll");
  sClass->OrbObjClassSetDataClass(ROrbRagdollData::StaticGetClass());
  sClass->OrbObjClassSetImage(kOrbRagdollImage, LIB_GetLibraryHandle());
  sClass->OrbObjClassSetLabelText("Physical Ragdoll");
  sClass->OrbObjClassSetDescription(
      "These objects define a physical \"ragdoll\" composed of primitive\n"
      "solids and constrained joints.  The volumes are associated with\n"
      "hierarchy bones, allowing physics-related abilities to operate on\n"
      "the hierarchy.\n");
}

void ROrbRagdollData::StaticClassInit() {
  sClass->OrbObjDataClassSetVersion(kOrbRagdollDataVersion);
  sClass->OrbObjDataClassSetFlushable(true);
}

void ROrbRagdoll::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbRagdollStdAttrs, kOrbRagdollStdAttrCount); }

bool ROrbRagdoll::OrbObjAttributeGet(uint32_t handle) {
  ROrbRagdollData* data = RagdollGetData(true);
  if (!data || data->RagdollIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "SolidCount"))
    ORB_SetCountAttr(this, handle, data->RagdollGetSolids().GetCount());
  else if (ORB_IsAttr(this, handle, "JointCount"))
    ORB_SetCountAttr(this, handle, data->RagdollGetJoints().GetCount());
  return true;
}

bool ROrbRagdoll::OrbObjAttributeSet(uint32_t) { return true; }

uint32_t ROrbRagdoll::OrbObjGetEditDialogClassCount() { return 2; }

WDialogClass* ROrbRagdoll::OrbObjGetEditDialogClass(uint32_t i) {
  return i == 0 ? gSolidsPage : i == 1 ? gJointsPage : nullptr;
}

const char* ROrbRagdoll::OrbObjGetEditDialogName(uint32_t i) {
  return i == 0 ? "Solids" : i == 1 ? "Joints" : nullptr;
}

ROrbRagdollData* ROrbRagdoll::RagdollGetData(bool loadedOnly) {
  return ObjCast<ROrbRagdollData>(OrbObjGetData(loadedOnly));
}

void ROrbRagdoll::StaticSetEditDialogClasses(WDialogClass* solids, WDialogClass* joints) {
  gSolidsPage = solids;
  gJointsPage = joints;
}

// --- ROrbRagdollData ---------------------------------------------------------

bool ROrbRagdollData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  if (!ORB_OwnedBlockLoadAccepts(this, kType, file, version, kOrbRagdollDataVersion)) return false;
  COrbLoadingFlag loading(mLoading);
  mSolids.Clear();
  mJoints.Clear();
  ROrbObject* object = OrbObjDataGetObject();
  const uint32_t solidCount = ORB_GetCountAttr(object, "SolidCount");
  const uint32_t jointCount = ORB_GetCountAttr(object, "JointCount");
  const uint64_t held = ORB_BlockBytesLeft(file);
  const uint64_t wanted = uint64_t(solidCount) * kSolidBytes + uint64_t(jointCount) * kJointBytes;

  // The counts come from the file as much as the block does: a block that does not
  // hold every record they call for is refused whole, rather than saved without
  // the records or fields it lacks.
  if (held < wanted) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "%u solids and %u joints call for %llu bytes, the block holds %llu",
                  solidCount, jointCount, static_cast<unsigned long long>(wanted),
                  static_cast<unsigned long long>(held));
    ORB_LogBlockRefused(kType, reason);
    return false;
  }
  const uint32_t solids = RecordsStarting(file, solidCount, kSolidBytes);
  mSolids.AddDefault(solids);
  for (uint32_t i = 0; i < solids; ++i) {
    uint8_t bytes[kSolidBytes];
    const CHeldFields in(bytes, ORB_ReadRecordFields(file, bytes, kSolidBytes, kSolidFieldEnds, kSolidFieldCount),
                         kSolidFieldEnds, kSolidFieldCount);
    SOrbRagdollSolid& solid = mSolids[i];
    in.Get(0, solid.SolidType);
    in.Get(4, solid.Flags);
    in.Get(8, solid.ParentBone);
    in.Get(12, solid.Coords, solid.StoredTurn);
    in.Get(52, solid.Mass);
    in.Get(56, solid.Dimensions);
  }

  const uint32_t joints = RecordsStarting(file, jointCount, kJointBytes);
  mJoints.AddDefault(joints);
  for (uint32_t i = 0; i < joints; ++i) {
    uint8_t bytes[kJointBytes];
    const CHeldFields in(bytes, ORB_ReadRecordFields(file, bytes, kJointBytes, kJointFieldEnds, kJointFieldCount),
                         kJointFieldEnds, kJointFieldCount);
    SOrbRagdollJoint& joint = mJoints[i];
    in.Get(0, joint.JointType);
    in.Get(4, joint.Flags);
    in.Get(8, joint.ParentBone);
    in.Get(12, joint.Coords, joint.StoredTurn);
    for (uint32_t p = 0; p < 8; ++p) in.Get(52 + 4 * p, joint.Parameters[p]);
    in.Get(84, joint.PrimaryAxis);
    in.Get(96, joint.OrthogonalAxis);
    in.Get(kJointLinksAt, joint.LinkBones.First);
    in.Get(kJointLinksAt + 4, joint.LinkBones.Second);
  }

  return true;
}

bool ROrbRagdollData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) {
  if (!file || !fixups) return false;
  // The arrays decide what is written; the counts follow them, so that the block
  // and the counts it is read back with always agree.
  const uint32_t solids = mSolids.GetCount();
  const uint32_t joints = mJoints.GetCount();
  TDatArray<uint8_t> bytes;
  if (!ORB_SizeBlockBytes(uint64_t(solids) * kSolidBytes + uint64_t(joints) * kJointBytes, bytes, kType))
    return false;
  fixups->FixupTableClear();
  COrbBlockWriter out(bytes.GetData());
  uint32_t at = file->FileTell();

  for (uint32_t i = 0; i < solids; ++i) {
    const SOrbRagdollSolid& solid = mSolids[i];
    out.U32(solid.SolidType);
    out.U32(solid.Flags);
    fixups->FixupTableAddStrings(at + 8, 1);
    out.U32(solid.ParentBone.GetHandle());
    PutFrame(out, solid.Coords, solid.StoredTurn);
    out.F32(solid.Mass);
    for (float d : solid.Dimensions) out.F32(d);
    out.Skip(kSolidBytes - 68);
    at += kSolidBytes;
  }
  for (uint32_t i = 0; i < joints; ++i) {
    const SOrbRagdollJoint& joint = mJoints[i];
    out.U32(joint.JointType);
    out.U32(joint.Flags);
    fixups->FixupTableAddStrings(at + 8, 1);
    out.U32(joint.ParentBone.GetHandle());
    PutFrame(out, joint.Coords, joint.StoredTurn);
    for (float p : joint.Parameters) out.F32(p);
    out.Put(joint.PrimaryAxis);
    out.Put(joint.OrthogonalAxis);
    fixups->FixupTableAddStrings(at + kJointLinksAt, 2);
    out.U32(joint.LinkBones.First.GetHandle());
    out.U32(joint.LinkBones.Second.GetHandle());
    out.Skip(kJointBytes - 116);
    at += kJointBytes;
  }
  fixups->FixupTableEnd();

  if (ROrbObject* object = OrbObjDataGetObject()) {
    StoreCount(object, "SolidCount", solids);
    StoreCount(object, "JointCount", joints);
  }
  return ORB_WriteBlockBytes(file, bytes, kType);
}

}  // namespace TRV
