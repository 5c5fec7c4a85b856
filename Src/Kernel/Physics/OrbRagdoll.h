// Ragdolls: the physical counterpart of a skinned character, as primitive solids
// each carried by one bone of a bone hierarchy and constrained joints between
// bones. Every user reaches the records the same way: ObjCast<ROrbRagdoll> of an
// object, its OrbObjGetData(false), ObjCast<ROrbRagdollData> of that; a null at
// either step means no ragdoll. Users read the records in place and skip disabled
// ones (flag bit 0); whoever changes them calls the object's OrbObjSetModified.
//
// Type "OrbRagdoll". Attributes (integers, stored, refreshed from the loaded data,
// fixed in the editor): "SolidCount" and "JointCount", the only record counts of
// the block. Data block, version 1, little-endian, no header: all solids, then all
// joints.
//   solid, 128 bytes   type (u32), flags (u32), bone (string reference), origin
//                      (3 x f32), axes as quaternion (x, y, z, w), scale (3 x f32),
//                      mass (f32), dimensions (3 x f32), 15 zero words
//   joint, 160 bytes   type, flags, bone (string reference), origin, quaternion,
//                      scale, 8 parameters (f32), primary axis (3 x f32),
//                      orthogonal axis (3 x f32), first and second link bones
//                      (string references at 108 and 112), 11 zero words
// Fixups: one string at 8 of every solid; one at 8 and two at 108 of every joint.
// Angles of joints are in degrees. A stiffness of the largest float
// (RAGDOLL_INFINITE_STIFFNESS) means infinite stiffness.
//
// The commands that fill a ragdoll are in Physics/OrbRagdollCommands.h, the edit
// pages in Physics/OrbRagdollDialogs.h.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/BoneRotation.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbRefString.h"

namespace TRV {

// The shape of a solid, as stored in SOrbRagdollSolid::SolidType. A damaged file
// may hold other values, which are kept as they are.
enum class EOrbRagdollSolidType : uint32_t {
  None = 0,      // no shape; users decide what to do with it
  Sphere = 1,    // Dimensions[0] radius
  Cylinder = 2,  // [0] radius, [1] height
  Capsule = 3,   // [0] radius, [1] height
  Box = 4,       // [0], [1], [2] sizes along X, Y, Z
};

// The kind of constraint of a joint, as stored in SOrbRagdollJoint::JointType.
enum class EOrbRagdollJointType : uint32_t {
  Unassigned = 0,
  BallSocket = 1,
  Universal = 2,
  Hinge = 3,      // Parameters: lower and upper limit angle, lower and upper limit
                  // stiffness, lower and upper limit restitution
  ConeLimit = 4,  // [0] angle, [2] stiffness, [6] damping
  Skeletal = 5,   // [0] cone primary angle, [1] cone secondary angle, [2] cone
                  // stiffness, [3] twist stiffness, [4] twist angle, [6] cone
                  // damping, [7] twist damping
};

// The largest float (bit pattern 0x7F7FFFFF): a stiffness of infinity.
constexpr float RAGDOLL_INFINITE_STIFFNESS = 3.40282347e38f;

// Flag bit of a solid or joint that its users skip.
constexpr uint32_t RAGDOLL_FLAG_DISABLED = 1;

// One solid. A new record is an enabled None solid of mass 1 and unit dimensions
// in the identity frame of no bone.
struct SOrbRagdollSolid {
  uint32_t SolidType = uint32_t(EOrbRagdollSolidType::None);
  uint32_t Flags = 0;          // RAGDOLL_FLAG_DISABLED; no other bit has a meaning
  COrbRefString ParentBone;    // the bone that carries the solid
  VCoords3 Coords;             // relative to the bone
  float Mass = 1.0f;
  float Dimensions[3] = {1.0f, 1.0f, 1.0f};  // by shape, see EOrbRagdollSolidType
  SOrbStoredTurn StoredTurn;   // the rotation of `Coords` as the block stored it
};

// The two bones a joint connects.
struct SOrbRagdollLinkBones {
  COrbRefString First;
  COrbRefString Second;
};

// One joint. A new record is an Unassigned joint with the limits -180 and 180,
// infinite stiffness and no damping, in the identity frame of no bone.
struct SOrbRagdollJoint {
  uint32_t JointType = uint32_t(EOrbRagdollJointType::Unassigned);
  uint32_t Flags = 0;          // RAGDOLL_FLAG_DISABLED
  COrbRefString ParentBone;    // the bone `Coords` is relative to
  VCoords3 Coords;
  float Parameters[8] = {-180.0f, 180.0f, RAGDOLL_INFINITE_STIFFNESS, RAGDOLL_INFINITE_STIFFNESS, 0.0f, 0.0f,
                         0.0f,    0.0f};  // by type, see EOrbRagdollJointType; angles in degrees
  // Kept, stored and copied; nothing reads them (the frame is `Coords`).
  VVec3 PrimaryAxis = VVec3(1.0f, 0.0f, 0.0f);
  VVec3 OrthogonalAxis = VVec3(0.0f, 1.0f, 0.0f);
  SOrbRagdollLinkBones LinkBones;
  SOrbStoredTurn StoredTurn;   // the rotation of `Coords` as the block stored it
};

class ROrbRagdollData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbRagdollData, ROrbObjectDataClass)

 public:
  ROrbRagdollData() = default;
  ~ROrbRagdollData() override = default;
  ROrbRagdollData(const ROrbRagdollData&) = delete;
  ROrbRagdollData& operator=(const ROrbRagdollData&) = delete;

  // Replaces the records with those of the block, as many as the owner's
  // "SolidCount" and "JointCount" say (absent or negative: 0), solids first. Stored
  // quaternions become axes as they are, without normalising, and are kept to be
  // stored again (SOrbStoredTurn). False (nothing changes) for a null stream, a
  // version other than 1 and a block shorter than its records (logged): read as
  // far as it goes, it would be saved with records it never held.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes every record of the arrays, records the string references in `fixups`
  // (cleared first, ended last) and sets the owner's two counts to the arrays'.
  // Axes are stored as the quaternion of their unit-length copies
  // (Orb/BoneRotation.h). False, writing nothing, for a null stream or a null
  // fixup table; false for a failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // The records in display order. Change them in place, then call the object's
  // OrbObjSetModified.
  TDatArray<SOrbRagdollSolid>& RagdollGetSolids() { return mSolids; }
  TDatArray<SOrbRagdollJoint>& RagdollGetJoints() { return mJoints; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool RagdollIsLoading() const { return mLoading; }

 private:
  TDatArray<SOrbRagdollSolid> mSolids;
  TDatArray<SOrbRagdollJoint> mJoints;
  bool mLoading = false;
};

class ROrbRagdoll : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbRagdoll, ROrbObjectClass)

 public:
  ROrbRagdoll() = default;
  ~ROrbRagdoll() override = default;
  ROrbRagdoll(const ROrbRagdoll&) = delete;
  ROrbRagdoll& operator=(const ROrbRagdoll&) = delete;

  // Creates "SolidCount" and "JointCount" (integer 0) when absent and flags them
  // refreshed and fixed (0x14 added).
  void OrbObjInitAttributes() override;
  // Refreshes a count from the loaded data (never loads it); true.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // Every change is accepted: true.
  bool OrbObjAttributeSet(uint32_t handle) override;
  // Two pages, "Solids" and "Joints", shown before the attributes.
  uint32_t OrbObjGetEditDialogClassCount() override;
  // The page's class for 0 and 1 once the pages are registered; null otherwise.
  WDialogClass* OrbObjGetEditDialogClass(uint32_t i) override;
  // "Solids" for 0, "Joints" for 1; null otherwise.
  const char* OrbObjGetEditDialogName(uint32_t i) override;

  // The data item; with `loadedOnly` false it is made or loaded when needed. Null
  // when there is none.
  ROrbRagdollData* RagdollGetData(bool loadedOnly);

  // Registered by the edit pages so that the object can offer them without the
  // data knowing the window toolkit.
  static void StaticSetEditDialogClasses(WDialogClass* solids, WDialogClass* joints);
};

}  // namespace TRV
