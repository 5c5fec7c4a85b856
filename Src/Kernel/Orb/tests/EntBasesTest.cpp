// The entity-side bases: registration without a factory, and the working defaults
// of the attachment base.
#include <gtest/gtest.h>

#include "Core/Class.h"
#include "Core/Mem.h"
#include "EntTestDoubles.h"
#include "Orb/EntMaterial.h"
#include "Orb/EntNode.h"
#include "Orb/EntPropertyObject.h"

using namespace TRV;

namespace {

// Each entity-side base is found by its name, derives directly from RObject with no flags and one
// interface at offset 0. Yet New and StaticNew return null for each, so none can be made by name.
TEST(EntBasesTest, ClassesAreRegisteredButNotMadeByName) {
  struct Case {
    RClass* record;
    const char* name;
  } cases[] = {
      {REntEntity::StaticGetClass(), "REntEntity"},         {REntNode::StaticGetClass(), "REntNode"},
      {REntMaterial::StaticGetClass(), "REntMaterial"},     {REntAttachment::StaticGetClass(), "REntAttachment"},
      {REntPropertyObject::StaticGetClass(), "REntPropertyObject"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RClass::StaticGetClassNamed(c.name), c.record) << c.name;
    EXPECT_STREQ(c.record->GetName(), c.name);
    EXPECT_EQ(c.record->GetSuper(), RObject::StaticGetClass()) << c.name;
    EXPECT_EQ(c.record->GetFlags(), 0u) << c.name;
    ASSERT_EQ(c.record->GetInterfaceCount(), 1u) << c.name;
    EXPECT_EQ(c.record->GetInterfaceClass(0), RObject::StaticGetClass()) << c.name;
    EXPECT_EQ(c.record->GetInterfaceOffset(0), 0u) << c.name;
    EXPECT_EQ(c.record->New(), nullptr) << c.name;
  }
  EXPECT_EQ(REntEntity::StaticNew(), nullptr);
  EXPECT_EQ(REntNode::StaticNew(), nullptr);
  EXPECT_EQ(REntMaterial::StaticNew(), nullptr);
  EXPECT_EQ(REntAttachment::StaticNew(), nullptr);
  EXPECT_EQ(REntPropertyObject::StaticNew(), nullptr);
}

TEST(EntBasesTest, SubclassesCastToTheirBaseOnly) {
  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  enttest::REntAttachmentDouble* attachment = new enttest::REntAttachmentDouble();
  // ObjCast returns the object when it is of the requested class and null otherwise. An entity is
  // not an attachment, and an attachment is not a node.
  EXPECT_EQ(ObjCast<REntEntity>(entity), entity);
  EXPECT_EQ(ObjCast<REntAttachment>(entity), nullptr);
  EXPECT_EQ(ObjCast<REntNode>(attachment), nullptr);
  EXPECT_EQ(ObjCast<REntAttachment>(attachment), attachment);
  // Destroyed through the base, as their owners destroy them.
  CRefPtr reference(entity);
  REntEntity* asEntity = entity;
  delete asEntity;
  EXPECT_EQ(reference.GetObject(), nullptr);
  REntAttachment* asAttachment = attachment;
  delete asAttachment;
}

// A modifier that moves whatever it is given; the base attachment must never call it.
class MoveUp : public IEntAttachmentModifier {
 public:
  // Counts its calls so the test can show that the base attachment never uses it.
  VCoords3 ModifierUpdateCoords(const VCoords3& coords) override {
    ++calls;
    VCoords3 moved = coords;
    moved.origin.y += 1;
    return moved;
  }
  int calls = 0;
};

TEST(EntBasesTest, AttachmentDefaultsKeepNoModifiers) {
  enttest::REntAttachmentDouble* attachment = new enttest::REntAttachmentDouble();
  MoveUp modifier;
  // The base refuses the modifier, and AttachmentModifiersUpdateCoords returns the coordinates
  // unchanged.
  EXPECT_FALSE(attachment->AttachmentAddModifier(&modifier));
  // Turned axes, an origin off zero and scale 2 make an unchanged result distinguishable from the
  // identity.
  VCoords3 coords(VAxes3(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1)), VVec3(1, 2, 3), VVec3(2, 2, 2));
  VCoords3 result = attachment->AttachmentModifiersUpdateCoords(coords);
  EXPECT_EQ(result.origin, coords.origin);
  EXPECT_EQ(result.scale, coords.scale);
  EXPECT_EQ(result.axes.x, coords.axes.x);
  EXPECT_EQ(result.axes.y, coords.axes.y);
  EXPECT_EQ(modifier.calls, 0);
  EXPECT_FALSE(attachment->AttachmentRemoveModifier(&modifier));

  CEntVertexEval eval;
  uint32_t colors[2] = {1, 2};
  eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(1, colors, nullptr, 0, 2, 0);
  // The default vertex update accepts both an evaluation and null, and it changes neither the
  // colours nor the buffer flags.
  attachment->AttachmentVertexUpdate(&eval);
  attachment->AttachmentVertexUpdate(nullptr);
  EXPECT_EQ(colors[0], 1u);
  // The flags stay at 1, the value they hold after BufferSet.
  EXPECT_EQ(eval.buffers[CEntVertexEval::BUFFER_COLORS].flags, 1u);
  delete attachment;
}

TEST(EntBasesTest, EntryPointsChangeNothing) {
  // Init and shutdown register no classes and leave the allocation count as it was.
  uint32_t classes = RClass::StaticGetClassCount();
  uint32_t blocks = MEM_GetAlloc()->MemGetCount();
  ENT_Init();
  ENT_Shutdown();
  EXPECT_EQ(RClass::StaticGetClassCount(), classes);
  EXPECT_EQ(MEM_GetAlloc()->MemGetCount(), blocks);
}

}  // namespace
