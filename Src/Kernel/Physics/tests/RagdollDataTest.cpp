// Ragdoll objects: the class records, the count attributes and the data block,
// against blocks written independently of the format code.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Core/Lib.h"
#include "Core/Mem.h"
#include "Core/tests/LogCapture.h"
#include "Orb/OrbImageList.h"
#include "Physics/OrbRagdollDialogs.h"
#include "RagdollTestSupport.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;
using namespace ragtest;

// The last entry of every fixup table the saves produce, the empty block's included.
constexpr uint32_t kEnd = 0xF0000000u;

// The block of one solid, written field by field.
Block SolidBytes(uint32_t type, uint32_t bone, VVec3 origin, const float quat[4], float mass, VVec3 dims) {
  // 128 bytes in all. The head is the type, a zero flags word and the bone's string handle (12
  // bytes). Then come the origin (12), the quaternion at offset 24 (16), a unit vector (12), the
  // mass (4), the dimensions (12) and 60 zero bytes.
  Block b;
  b.U32(type).U32(0).U32(bone).Vec(origin.x, origin.y, origin.z);
  for (int i = 0; i < 4; ++i) b.F32(quat[i]);
  b.Vec(1, 1, 1).F32(mass).Vec(dims.x, dims.y, dims.z).Zeros(60);
  return b;
}

// The block of one joint in the identity frame at the origin.
Block JointBytes(uint32_t type, uint32_t bone, const float params[8], VVec3 primary, uint32_t first, uint32_t second) {
  // 160 bytes in all: the same 12-byte head, the frame record, eight parameters, the primary and
  // orthogonal axes, two link handles and 44 zero bytes. The total leaves 40 bytes for the frame,
  // so the parameters start at 52 and the links sit at 108 and 112.
  Block b;
  b.U32(type).U32(0).U32(bone);
  FrameRecord(b, 0, 0, 0);
  for (int i = 0; i < 8; ++i) b.F32(params[i]);
  b.Vec(primary.x, primary.y, primary.z).Vec(0, 1, 0).U32(first).U32(second).Zeros(44);
  return b;
}

// Quaternions are stored as x, y, z, w, so the identity rotation puts its 1 last.
const float kIdentity[4] = {0, 0, 0, 1};
// The parameters a new joint holds: limits -180 to 180, then FLT_MAX twice and zeros.
const float kDefaultParams[8] = {-180, 180, FLT_MAX, FLT_MAX, 0, 0, 0, 0};
const float kHingeParams[8] = {-30, 30, FLT_MAX, FLT_MAX, 0, 0, 0, 0};

// A box on Spine of mass 5 at (1, 2, 3) with dimensions (0.5, 1, 2); the middle dimension keeps
// its default of 1, matching the box block.
SOrbRagdollSolid BoxAt123() {
  SOrbRagdollSolid solid = Solid("Spine", 5.0f, EOrbRagdollSolidType::Box);
  solid.Coords.origin = VVec3(1, 2, 3);
  solid.Dimensions[0] = 0.5f;
  solid.Dimensions[2] = 2.0f;
  return solid;
}

// A hinge from Thigh to Pelvis limited to -30..30 about Z, matching the hinge block's parameters
// and primary axis.
SOrbRagdollJoint HingeThigh() {
  SOrbRagdollJoint joint = Joint("Thigh", "Thigh", "Pelvis");
  joint.JointType = uint32_t(EOrbRagdollJointType::Hinge);
  joint.Parameters[0] = -30;
  joint.Parameters[1] = 30;
  joint.PrimaryAxis = VVec3(0, 0, 1);
  return joint;
}

// The string-table handle for a name, which is the value the blocks store in place of the name.
uint32_t H(const char* text) { return COrbRefString::StaticIndexForString(text); }

// The first vector is taken by value, so the result is a copy of it with the second appended.
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Compares each axis componentwise within the tolerance, so round-off from the quaternion round
// trip still passes.
void ExpectAxes(const VAxes3& have, const VAxes3& want, float tolerance = 1e-6f) {
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    bonetest::ExpectVec(have[i], want[i].x, want[i].y, want[i].z, tolerance);
  }
}

// Compares the axes within tolerance and every other field exactly.
void ExpectSameSolid(const SOrbRagdollSolid& have, const SOrbRagdollSolid& want) {
  EXPECT_EQ(have.SolidType, want.SolidType);
  EXPECT_EQ(have.Flags, want.Flags);
  EXPECT_EQ(have.ParentBone, want.ParentBone);
  ExpectAxes(have.Coords.axes, want.Coords.axes);
  EXPECT_EQ(have.Coords.origin, want.Coords.origin);
  EXPECT_EQ(have.Coords.scale, want.Coords.scale);
  EXPECT_EQ(have.Mass, want.Mass);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(have.Dimensions[i], want.Dimensions[i]);
}

void ExpectSameJoint(const SOrbRagdollJoint& have, const SOrbRagdollJoint& want) {
  EXPECT_EQ(have.JointType, want.JointType);
  EXPECT_EQ(have.Flags, want.Flags);
  EXPECT_EQ(have.ParentBone, want.ParentBone);
  ExpectAxes(have.Coords.axes, want.Coords.axes);
  EXPECT_EQ(have.Coords.origin, want.Coords.origin);
  EXPECT_EQ(have.Coords.scale, want.Coords.scale);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(have.Parameters[i], want.Parameters[i]) << i;
  EXPECT_EQ(have.PrimaryAxis, want.PrimaryAxis);
  EXPECT_EQ(have.OrthogonalAxis, want.OrthogonalAxis);
  EXPECT_EQ(have.LinkBones.First, want.LinkBones.First);
  EXPECT_EQ(have.LinkBones.Second, want.LinkBones.Second);
}

// A ragdoll named "Body" with the given counts, whose data is then loaded from
// `bytes` as the file layer hands a block over.
struct SLoaded {
  // Owned by the struct: the destructor deletes it, and the data it holds with it.
  ROrbRagdoll* ragdoll = nullptr;
  ROrbRagdollData* data = nullptr;
  bool ok = false;
  ~SLoaded() { delete ragdoll; }
};
// The counts are set before loading because the load reads them to size its arrays; version 1
// matches the data class. If no data object is returned, the ASSERT leaves early with ok still
// false.
void LoadInto(SLoaded& out, int32_t solids, int32_t joints, const std::vector<uint8_t>& bytes, uint32_t version = 1) {
  out.ragdoll = NewObject<ROrbRagdoll>(nullptr, "Body");
  IOrbAttrTable* table = out.ragdoll->OrbObjGetAttributes();
  table->AttrTableSetIntNamed("SolidCount", 0, solids);
  table->AttrTableSetIntNamed("JointCount", 0, joints);
  out.data = out.ragdoll->RagdollGetData(false);
  ASSERT_NE(out.data, nullptr);
  out.ok = LoadBlock(out.data, bytes, version);
}

TEST(RagdollObject, ClassRecords) {
  ROrbObjectClass* cls = ROrbObjectClass::StaticFindObjectClass(COrbRefString("OrbRagdoll"));
  // The class is found under "OrbRagdoll", while the name it reports is "ROrbRagdoll".
  ASSERT_EQ(cls, ROrbRagdoll::StaticGetClass());
  EXPECT_STREQ(cls->GetName(), "ROrbRagdoll");
  EXPECT_EQ(cls->GetSuper(), ROrbObject::StaticGetClass());
  EXPECT_STREQ(cls->OrbObjClassGetLabelText(), "Physical Ragdoll");
  EXPECT_STREQ(cls->OrbObjClassGetDescription(),
               "These objects define a physical \"ragdoll\" composed of primitive\n"
               "solids and constrained joints.  The volumes are associated with\n"
               "hierarchy bones, allowing physics-related abilities to operate on\n"
               "the hierarchy.\n");
  uint32_t image = 0;
  void* module = nullptr;
  // Gives the image's resource number and the module holding it, which is this library.
  ASSERT_TRUE(cls->OrbObjClassGetImage(image, module));
  EXPECT_EQ(image, 137u);
  EXPECT_EQ(module, LIB_GetLibraryHandle());
  // The picture is there to be loaded: the shared list holds it under the class.
  // The picture: 16 x 15, clear in its corners, a yellow head over a blue trunk.
  HBITMAP picture = LoadBitmapA(static_cast<HINSTANCE>(module), MAKEINTRESOURCEA(137));
  ASSERT_NE(picture, nullptr);
  BITMAP info = {};
  ASSERT_NE(GetObjectA(picture, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 16);
  EXPECT_EQ(info.bmHeight, 15);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  // Opposite corners are both magenta, (255, 0, 255).
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(dc, 15, 14), RGB(255, 0, 255));
  EXPECT_EQ(GetPixel(dc, 7, 1), RGB(255, 204, 0));
  EXPECT_EQ(GetPixel(dc, 7, 6), RGB(0, 64, 200));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
  // The class's image index is at or past the stock count, so the shared list holds an image of
  // the class's own.
  EXPECT_GE(ROrbImageList::StaticGetInstance()->ImageListGetClassImage(cls), uint32_t(ROrbImageList::ORB_IMAGE_STOCK_COUNT));

  ROrbObjectDataClass* dataClass = ROrbRagdollData::StaticGetClass();
  EXPECT_EQ(cls->OrbObjClassGetDataClass(), dataClass);
  EXPECT_STREQ(dataClass->GetName(), "ROrbRagdollData");
  EXPECT_EQ(dataClass->GetSuper(), ROrbObjectData::StaticGetClass());
  EXPECT_EQ(dataClass->OrbObjDataClassGetVersion(), 1u);
  EXPECT_TRUE(dataClass->OrbObjDataClassGetFlushable());

  // The edit pages, before the attributes.
  ROrbRagdoll* ragdoll = NewObject<ROrbRagdoll>(nullptr, "Body");
  // Exactly two pages. Index 2 returns null for both the class and the name.
  ASSERT_EQ(ragdoll->OrbObjGetEditDialogClassCount(), 2u);
  struct Page {
    const char* name;
    const char* className;
    uint32_t dialog;
  };
  const Page pages[] = {{"Solids", "WOrbRagdollSolidsDialog", 180}, {"Joints", "WOrbRagdollJointsDialog", 181}};
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(pages[i].name);
    EXPECT_STREQ(ragdoll->OrbObjGetEditDialogName(i), pages[i].name);
    WDialogClass* page = ragdoll->OrbObjGetEditDialogClass(i);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->GetName(), pages[i].className);
    EXPECT_EQ(page->GetSuper(), WDialog::StaticGetClass());
    EXPECT_EQ(page->DialogClassGetDialogID(), pages[i].dialog);
    EXPECT_EQ(page->DialogClassGetInstanceHandle(), LIB_GetLibraryHandle());
    EXPECT_EQ(RClass::StaticGetClassNamed(pages[i].className), page);
  }
  EXPECT_EQ(ragdoll->OrbObjGetEditDialogClass(2), nullptr);
  EXPECT_EQ(ragdoll->OrbObjGetEditDialogName(2), nullptr);
  // The generic data accessor and RagdollGetData(true) return the same object.
  EXPECT_EQ(ObjCast<ROrbRagdollData>(ragdoll->OrbObjGetData(false)), ragdoll->RagdollGetData(true));
  delete ragdoll;
}

TEST(RagdollObject, CountAttributes) {
  // Made when absent, kept when present; flagged refreshed and fixed either way.
  ROrbRagdoll* ragdoll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
  IOrbAttrTable* table = ragdoll->OrbObjGetAttributes();
  // As a file sets it: a change through the modify switch would load the data.
  table->AttrTableSetModifyHooks(false);
  table->AttrTableSetIntNamed("JointCount", 0, 7);
  // InitAttributes runs with hooks off. It finds JointCount already present and keeps its 7, and
  // creates SolidCount with 0.
  ragdoll->OrbObjInitAttributes();
  table->AttrTableSetModifyHooks(true);
  for (const char* name : {"SolidCount", "JointCount"}) {
    SCOPED_TRACE(name);
    uint32_t handle = table->AttrTableFind(name, 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(table->AttrTableGetType(handle), IOrbAttrTable::ATTR_INT);
    // Both attributes carry the same flags, whether they were created or kept.
    EXPECT_EQ(table->AttrTableGetFlags(handle), 0x14u);
  }
  // Stored values while the data is not loaded; the arrays' counts once it is.
  EXPECT_EQ(Count(ragdoll, "SolidCount"), 0);
  EXPECT_EQ(Count(ragdoll, "JointCount"), 7);
  // Reading a count has not loaded the data, so the loaded-only accessor still returns null.
  EXPECT_EQ(ragdoll->RagdollGetData(true), nullptr);
  // Passing false loads the data. With no stored block the arrays start empty, so JointCount now
  // reads 0, not the stored 7.
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  ASSERT_NE(data, nullptr);
  data->RagdollGetSolids().AddDefault(3);
  EXPECT_EQ(Count(ragdoll, "SolidCount"), 3);
  EXPECT_EQ(Count(ragdoll, "JointCount"), 0);
  // Any value is accepted.
  EXPECT_TRUE(table->AttrTableSetIntNamed("SolidCount", 0, -4));
  delete ragdoll;
}

TEST(RagdollData, NewRecordsHoldTheirDefaults) {
  SOrbRagdollSolid solid;
  EXPECT_EQ(solid.SolidType, uint32_t(EOrbRagdollSolidType::None));
  EXPECT_EQ(solid.Flags, 0u);
  EXPECT_STREQ(*solid.ParentBone, "");
  ExpectAxes(solid.Coords.axes, VAxes3());
  EXPECT_EQ(solid.Coords.origin, VVec3(0, 0, 0));
  EXPECT_EQ(solid.Coords.scale, VVec3(1, 1, 1));
  EXPECT_EQ(solid.Mass, 1.0f);
  for (float d : solid.Dimensions) EXPECT_EQ(d, 1.0f);
  SOrbRagdollJoint joint;
  EXPECT_EQ(joint.JointType, uint32_t(EOrbRagdollJointType::Unassigned));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(joint.Parameters[i], kDefaultParams[i]) << i;
  // FLT_MAX's single-precision bit pattern is 0x7F7FFFFF, so the third parameter is exactly the
  // largest finite float.
  uint32_t bits;
  std::memcpy(&bits, &joint.Parameters[2], 4);
  EXPECT_EQ(bits, 0x7F7FFFFFu);
  EXPECT_EQ(joint.PrimaryAxis, VVec3(1, 0, 0));
  EXPECT_EQ(joint.OrthogonalAxis, VVec3(0, 1, 0));
  // Handle 0 belongs to the empty name, which is why the new-joint block stores 0 for its links.
  EXPECT_EQ(joint.LinkBones.First.GetHandle(), 0u);
  EXPECT_EQ(joint.LinkBones.Second.GetHandle(), 0u);
}

TEST(RagdollData, GoldenBlocks) {
  struct Case {
    const char* name;
    std::vector<SOrbRagdollSolid> solids;
    std::vector<SOrbRagdollJoint> joints;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> fixups;
  };
  COrbRefString names[] = {"Spine", "Thigh", "Pelvis"};  // held, so that their handles stay
  const std::vector<uint8_t> box =
      SolidBytes(4, H("Spine"), VVec3(1, 2, 3), kIdentity, 5.0f, VVec3(0.5f, 1, 2)).bytes;
  const std::vector<uint8_t> hinge =
      JointBytes(3, H("Thigh"), kHingeParams, VVec3(0, 0, 1), H("Thigh"), H("Pelvis")).bytes;
  // In "a solid and a joint", 0x88 and 0xEC are 0x08 and 0x6C moved on by 0x80, the 128 bytes of
  // the solid written before the joint.
  const Case cases[] = {
      {"empty", {}, {}, {}, {kEnd}},
      {"a box at (1, 2, 3)", {BoxAt123()}, {}, box, {0x40000008u, kEnd}},
      {"a hinge with two link bones", {}, {HingeThigh()}, hinge, {0x40000008u, 0x4001006Cu, kEnd}},
      {"a new joint: empty names stored as 0",
       {},
       {SOrbRagdollJoint()},
       JointBytes(0, 0, kDefaultParams, VVec3(1, 0, 0), 0, 0).bytes,
       {0x40000008u, 0x4001006Cu, kEnd}},
      // Solids first, then joints; the fixups follow the records' places.
      {"a solid and a joint", {BoxAt123()}, {HingeThigh()}, Concat(box, hinge), {0x40000008u, 0x40000088u, 0x400100ECu, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbRagdoll* ragdoll = NewObject<ROrbRagdoll>(nullptr, "Body");
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    for (const SOrbRagdollSolid& s : c.solids) data->RagdollGetSolids().AddItem(s);
    for (const SOrbRagdollJoint& j : c.joints) data->RagdollGetJoints().AddItem(j);
    bool ok = false;
    std::vector<uint32_t> fixups;
    // SaveWithFixups returns the block's bytes and fills in the success flag and the fixup
    // entries.
    EXPECT_EQ(SaveWithFixups(data, &ok, &fixups), c.bytes);
    EXPECT_TRUE(ok);
    EXPECT_EQ(fixups, c.fixups);

    // The block reads back into the same records.
    SLoaded loaded;
    // The counts given to the load are the case's own record counts, as a save would have set
    // them.
    LoadInto(loaded, int32_t(c.solids.size()), int32_t(c.joints.size()), c.bytes);
    ASSERT_TRUE(loaded.ok);
    ASSERT_EQ(loaded.data->RagdollGetSolids().GetCount(), c.solids.size());
    ASSERT_EQ(loaded.data->RagdollGetJoints().GetCount(), c.joints.size());
    for (uint32_t i = 0; i < c.solids.size(); ++i) ExpectSameSolid(loaded.data->RagdollGetSolids()[i], c.solids[i]);
    for (uint32_t i = 0; i < c.joints.size(); ++i) ExpectSameJoint(loaded.data->RagdollGetJoints()[i], c.joints[i]);
    delete ragdoll;
  }
}

TEST(RagdollData, AxesAndQuaternions) {
  // 1/√2 as a float.
  const float h = 0.70710677f;
  struct Case {
    const char* name;
    VAxes3 axes;
    float quat[4];   // as stored
    VAxes3 loaded;   // as read back
  };
  const Case cases[] = {
      {"identity", VAxes3(), {0, 0, 0, 1}, VAxes3()},
      // Trace -1: the second branch, with the X component from the square root.
      {"180 degrees about X", VAxes3(VVec3(1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, -1)), {1, 0, 0, 0},
       VAxes3(VVec3(1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, -1))},
      {"180 degrees about Z", VAxes3(VVec3(-1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, 1)), {0, 0, 1, 0},
       VAxes3(VVec3(-1, 0, 0), VVec3(0, -1, 0), VVec3(0, 0, 1))},
      // X and Y tie on the diagonal: the lower index computes first.
      {"180 degrees about X + Y", VAxes3(VVec3(0, 1, 0), VVec3(1, 0, 0), VVec3(0, 0, -1)), {h, h, 0, 0},
       VAxes3(VVec3(0, 1, 0), VVec3(1, 0, 0), VVec3(0, 0, -1))},
      {"90 degrees about Y", VAxes3(VVec3(0, 0, -1), VVec3(0, 1, 0), VVec3(1, 0, 0)), {0, h, 0, h},
       VAxes3(VVec3(0, 0, -1), VVec3(0, 1, 0), VVec3(1, 0, 0))},
      // Axes of length 2 are stored as the unit rotation and come back unit.
      {"axes of length 2", VAxes3(VVec3(2, 0, 0), VVec3(0, 2, 0), VVec3(0, 0, 2)), {0, 0, 0, 1}, VAxes3()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbRagdoll* ragdoll = NewObject<ROrbRagdoll>(nullptr, "Body");
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    SOrbRagdollSolid solid;
    solid.Coords.axes = c.axes;
    data->RagdollGetSolids().AddItem(solid);
    // One solid, so the block is one 128-byte record with its quaternion in bytes 24 to 39.
    std::vector<uint8_t> bytes = SaveWithFixups(data);
    ASSERT_EQ(bytes.size(), 128u);
    for (int i = 0; i < 4; ++i) {
      float stored;
      std::memcpy(&stored, bytes.data() + 24 + 4 * i, 4);
      // Compared within 1e-6, because the quaternion is computed with square roots.
      EXPECT_NEAR(stored, c.quat[i], 1e-6f) << i;
    }
    SLoaded loaded;
    LoadInto(loaded, 1, 0, bytes);
    ASSERT_EQ(loaded.data->RagdollGetSolids().GetCount(), 1u);
    ExpectAxes(loaded.data->RagdollGetSolids()[0].Coords.axes, c.loaded);
    delete ragdoll;
  }

  // A stored quaternion that is not of unit length loads as it is: neither it nor
  // the axes are repaired.
  const float twice[4] = {1, 0, 0, 1};
  std::vector<uint8_t> joint = JointBytes(1, 0, kDefaultParams, VVec3(1, 0, 0), 0, 0).bytes;
  // Overwrites the joint's quaternion with (1, 0, 0, 1), whose length is √2.
  for (int i = 0; i < 4; ++i) std::memcpy(joint.data() + 24 + 4 * i, &twice[i], 4);
  SLoaded scaled;
  LoadInto(scaled, 0, 1, joint);
  ASSERT_EQ(scaled.data->RagdollGetJoints().GetCount(), 1u);
  // Converted without normalising: 1 − 2(x² + z²) gives −1 on the Y axis's own component, and 2xw
  // gives 2 across Y and Z. Y and Z therefore come back with length √5.
  ExpectAxes(scaled.data->RagdollGetJoints()[0].Coords.axes,
             VAxes3(VVec3(1, 0, 0), VVec3(0, -1, 2), VVec3(0, -2, -1)));
}

TEST(RagdollData, RefusesOtherVersionsAndNoStream) {
  // Collects the log while in scope, so the refusal's text can be searched.
  LogCapture log;
  SLoaded loaded;
  // Loads at version 2 against the data class's version 1.
  LoadInto(loaded, 1, 0, SolidBytes(4, 0, VVec3(1, 2, 3), kIdentity, 1, VVec3(1, 1, 1)).bytes, 2);
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.data->RagdollGetSolids().GetCount(), 0u);
  EXPECT_EQ(loaded.data->RagdollGetJoints().GetCount(), 0u);
  // After the refusal the count follows the empty array, not the 1 set before the load.
  EXPECT_EQ(Count(loaded.ragdoll, "SolidCount"), 0);
  EXPECT_NE(log.Text().find("OrbRagdoll'Body'"), std::string::npos) << log.Text();
  // A load given no stream fails as well.
  EXPECT_FALSE(loaded.data->OrbObjDataLoad(nullptr, 1));

  // A save without stream or fixup table writes nothing.
  loaded.data->RagdollGetSolids().AddDefault(1);
  // An empty memory file; its size afterwards shows that neither failed save wrote anything.
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  COrbFixupTable* fixups = new COrbFixupTable();
  EXPECT_FALSE(loaded.data->OrbObjDataSave(nullptr, fixups));
  EXPECT_FALSE(loaded.data->OrbObjDataSave(stream, nullptr));
  EXPECT_EQ(stream->FileSize(), 0u);
  EXPECT_EQ(fixups->FixupTableGetCount(), 0u);
  fixups->FixupTableRelease();
  stream->FileClose();
}

// A block that does not hold every solid and joint its counts call for is refused
// whole: read as far as it goes (records cut short given defaults), a save would
// write records and fields the block never held.
TEST(RagdollData, BlocksShorterThanTheirCountsAreRefusedWhole) {
  COrbRefString names[] = {"Spine", "Thigh", "Pelvis"};  // held, so that their handles stay
  const std::vector<uint8_t> solid =
      SolidBytes(4, H("Spine"), VVec3(1, 2, 3), kIdentity, 5.0f, VVec3(0.5f, 1, 2)).bytes;
  const std::vector<uint8_t> joint =
      JointBytes(3, H("Thigh"), kHingeParams, VVec3(0, 0, 1), H("Thigh"), H("Pelvis")).bytes;
  // Copies the bytes and truncates them to the given size.
  auto cut = [](std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
  };
  struct Case {
    const char* name;
    int32_t solidCount, jointCount;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t solids, joints;
  };
  // The cut points fall inside the fields named in each case. The solid's quaternion spans bytes
  // 24–39, so 30 cuts it, and 127 is one byte short of 128. The joint's parameters span 52–83, so
  // 62 cuts them, and its first link spans 108–111, so 110 cuts it. 200 bytes hold one solid of
  // 128 bytes and only 72 bytes of the second.
  const Case cases[] = {
      {"whole", 1, 1, Concat(solid, joint), true, 1, 1},
      // Bytes the records leave are the object model's to find (the block is read
      // to its end or refused there).
      {"bytes past the records", 1, 0, Concat(solid, joint), true, 1, 0},
      {"negative counts read as none", -1, -5, Concat(solid, joint), true, 0, 0},
      {"huge solid count", 0x7FFFFFFF, 0, solid, false, 0, 0},
      {"huge counts", 0x7FFFFFFF, 0x7FFFFFFF, Concat(solid, joint), false, 0, 0},
      {"joint count past the block", 1, 1000, Concat(solid, joint), false, 0, 0},
      {"solid cut inside its quaternion", 1, 0, cut(solid, 30), false, 0, 0},
      {"solid cut one byte short", 1, 0, cut(solid, 127), false, 0, 0},
      {"joint cut inside its parameters", 0, 1, cut(joint, 62), false, 0, 0},
      {"joint cut inside its first link", 1, 1, Concat(solid, cut(joint, 110)), false, 0, 0},
      {"a short block: solids first", 2, 1, cut(Concat(solid, joint), 200), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    SLoaded loaded;
    LoadInto(loaded, c.solidCount, c.jointCount, c.bytes);
    EXPECT_EQ(loaded.ok, c.ok);
    ASSERT_EQ(loaded.data->RagdollGetSolids().GetCount(), c.solids);
    ASSERT_EQ(loaded.data->RagdollGetJoints().GetCount(), c.joints);
    // Only the first solid is checked; in every accepted case it is the BoxAt123 record.
    if (c.solids) ExpectSameSolid(loaded.data->RagdollGetSolids()[0], BoxAt123());
    // Refused loads log this message and accepted loads do not.
    EXPECT_EQ(log.Text().find("ROrbRagdollData::OrbObjDataLoad: data block refused") != std::string::npos, !c.ok)
        << log.Text();
  }
}

TEST(RagdollData, SaveWritesTheArraysAndSetsTheCounts) {
  struct Case {
    const char* name;
    std::function<void(IOrbAttrTable*)> damage;
  };
  const Case cases[] = {
      {"counts missing",
       [](IOrbAttrTable* t) {
         t->AttrTableRemove(t->AttrTableFind("SolidCount", 0));
         t->AttrTableRemove(t->AttrTableFind("JointCount", 0));
       }},
      // Without the refresh flag the stored values stay as they were set.
      {"counts that differ",
       [](IOrbAttrTable* t) {
         for (const char* name : {"SolidCount", "JointCount"}) {
           uint32_t handle = t->AttrTableFind(name, 0);
           // With the flags cleared, the stored values stay as set: 1 for SolidCount and 9 for
           // JointCount.
           t->AttrTableSetFlags(handle, 0);
           t->AttrTableSetInt(handle, name[0] == 'S' ? 1 : 9);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ROrbRagdoll* ragdoll = NewObject<ROrbRagdoll>(nullptr, "Body");
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    data->RagdollGetSolids().AddItem(BoxAt123());
    data->RagdollGetSolids().AddItem(Solid("Pelvis", 2));
    data->RagdollGetJoints().AddItem(HingeThigh());
    IOrbAttrTable* table = ragdoll->OrbObjGetAttributes();
    c.damage(table);
    bool ok = false;
    std::vector<uint8_t> bytes = SaveWithFixups(data, &ok);
    EXPECT_TRUE(ok);
    // 416 bytes: two solids of 128 and one joint of 160.
    ASSERT_EQ(bytes.size(), 2 * 128u + 160u);
    for (const char* name : {"SolidCount", "JointCount"}) {
      uint32_t handle = table->AttrTableFind(name, 0);
      ASSERT_NE(handle, 0u) << name;
      // The save sets both bits of 0x14 again, whether the attributes were removed or only had
      // their flags cleared.
      EXPECT_EQ(table->AttrTableGetFlags(handle) & 0x14u, 0x14u) << name;
    }
    EXPECT_EQ(Count(ragdoll, "SolidCount"), 2);
    EXPECT_EQ(Count(ragdoll, "JointCount"), 1);
    // What was saved loads back whole with the counts it set.
    SLoaded loaded;
    // The counts the save wrote are passed to the load, so the block and the counts must agree.
    LoadInto(loaded, Count(ragdoll, "SolidCount"), Count(ragdoll, "JointCount"), bytes);
    ASSERT_EQ(loaded.data->RagdollGetSolids().GetCount(), 2u);
    ASSERT_EQ(loaded.data->RagdollGetJoints().GetCount(), 1u);
    ExpectSameSolid(loaded.data->RagdollGetSolids()[1], Solid("Pelvis", 2));
    ExpectSameJoint(loaded.data->RagdollGetJoints()[0], HingeThigh());
    delete ragdoll;
  }
}

TEST(RagdollData, TravelsThroughAnOrbFile) {
  TempWorkspace ws;
  SOrbRagdollSolid turned = Solid("Pelvis", 7.5f, EOrbRagdollSolidType::Capsule);
  turned.Coords.axes = VAxes3(VVec3(0, 0, -1), VVec3(0, 1, 0), VVec3(1, 0, 0));
  // A disabled capsule with turned axes, so a flag, a second type and a rotation all go through
  // the file.
  turned.Flags = RAGDOLL_FLAG_DISABLED;
  {
    // The file pointer is kept inside this scope, so it is not used after Clear.
    ROrbFile* file = ws.AddFile("rag.orb");
    ROrbRagdoll* ragdoll = NewObject<ROrbRagdoll>(file, "Body");
    ROrbRagdollData* data = ragdoll->RagdollGetData(false);
    data->RagdollGetSolids().AddItem(BoxAt123());
    data->RagdollGetSolids().AddItem(turned);
    data->RagdollGetJoints().AddItem(HingeThigh());
    data->RagdollGetJoints().AddItem(SOrbRagdollJoint());
    // An empty ragdoll saved next to Body.
    NewObject<ROrbRagdoll>(file, "Empty");
    ASSERT_TRUE(file->OrbFileSave());
  }
  // Clears the objects in memory, so the ragdolls found next are read back from the file.
  ws.Clear();
  ROrbFile* file = ws.LoadFile("rag.orb");
  ASSERT_NE(file, nullptr);
  auto find = [](const char* name) {
    return ObjCast<ROrbRagdoll>(ROrbObject::StaticFindObject(COrbRefString("OrbRagdoll"), COrbRefString(name)));
  };
  ROrbRagdoll* ragdoll = find("Body");
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(ragdoll->OrbObjGetDataVersion(), 1u);
  // 576 bytes: two solids of 128 and two joints of 160.
  EXPECT_EQ(ragdoll->OrbObjGetDataSize(), 2 * 128u + 2 * 160u);
  // The stored counts while the data is not in memory.
  EXPECT_EQ(ragdoll->RagdollGetData(true), nullptr);
  // The counts come from the stored attributes; the null check that follows shows that reading
  // them did not load the data.
  EXPECT_EQ(Count(ragdoll, "SolidCount"), 2);
  EXPECT_EQ(Count(ragdoll, "JointCount"), 2);
  EXPECT_EQ(ragdoll->RagdollGetData(true), nullptr);
  ROrbRagdollData* data = ragdoll->RagdollGetData(false);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->RagdollGetSolids().GetCount(), 2u);
  ASSERT_EQ(data->RagdollGetJoints().GetCount(), 2u);
  ExpectSameSolid(data->RagdollGetSolids()[0], BoxAt123());
  ExpectSameSolid(data->RagdollGetSolids()[1], turned);
  ExpectSameJoint(data->RagdollGetJoints()[0], HingeThigh());
  ExpectSameJoint(data->RagdollGetJoints()[1], SOrbRagdollJoint());
  // One more solid: the count follows the array.
  data->RagdollGetSolids().AddDefault(1);
  // After a default solid is added to the loaded data, SolidCount goes from 2 to 3.
  EXPECT_EQ(Count(ragdoll, "SolidCount"), 3);

  // An empty ragdoll stores no block and loads back empty.
  ROrbRagdoll* empty = find("Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->OrbObjGetDataSize(), 0u);
  ASSERT_NE(empty->RagdollGetData(false), nullptr);
  EXPECT_TRUE(empty->RagdollGetData(false)->RagdollGetSolids().IsEmpty());
  EXPECT_TRUE(empty->RagdollGetData(false)->RagdollGetJoints().IsEmpty());
  // After loading the file and reading its objects, the file still reports itself unmodified.
  EXPECT_FALSE(file->OrbItemGetModified());
}

}  // namespace
