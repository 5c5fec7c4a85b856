// What the model data types share: class records, empty construction, and the way
// their data travels through an .orb file.
#include <gtest/gtest.h>

#include <functional>

#include "Core/Class.h"
#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbNormalFrames.h"
#include "Orb/OrbPointFrames.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbVertices.h"

using namespace TRV;
using namespace mdtest;

namespace {

// Each entry pairs an object class and its data class with the names they are registered under and
// the superclass the object class must have.
struct FamilyMember {
  ROrbObjectClass* objectClass;
  RClass* super;
  const char* name;
  ROrbObjectDataClass* dataClass;
  const char* dataName;
  // Whether a data item holds no array block.
  std::function<bool(ROrbObjectData*)> dataIsEmpty;
};

// Both point frame data types expose PointFramesGetFrames, so one template serves both. A failed
// cast yields false.
template <typename TData>
std::function<bool(ROrbObjectData*)> FramesEmpty() {
  return [](ROrbObjectData* data) {
    TData* d = ObjCast<TData>(data);
    return d && d->PointFramesGetFrames().GetData() == nullptr;
  };
}

std::vector<FamilyMember> Family() {
  return {
      {ROrbVertices::StaticGetClass(), ROrbObject::StaticGetClass(), "ROrbVertices",
       ROrbVerticesData::StaticGetClass(), "ROrbVerticesData",
       [](ROrbObjectData* data) {
         ROrbVerticesData* d = ObjCast<ROrbVerticesData>(data);
         // A vertices data item counts as empty only when both its vertex array and its stage UV
         // array hold no block.
         return d && !d->VerticesGetVertices().GetData() && !d->VerticesGetStageUVs().GetData();
       }},
      {ROrbPointFrames::StaticGetClass(), ROrbPointFramesBase::StaticGetClass(), "ROrbPointFrames",
       ROrbPointFramesData::StaticGetClass(), "ROrbPointFramesData", FramesEmpty<ROrbPointFramesData>()},
      {ROrbQuantPointFrames::StaticGetClass(), ROrbPointFramesBase::StaticGetClass(), "ROrbQuantPointFrames",
       ROrbQuantPointFramesData::StaticGetClass(), "ROrbQuantPointFramesData",
       FramesEmpty<ROrbQuantPointFramesData>()},
      {ROrbNormalFrames::StaticGetClass(), ROrbNormalFramesBase::StaticGetClass(), "ROrbNormalFrames",
       ROrbNormalFramesData::StaticGetClass(), "ROrbNormalFramesData",
       [](ROrbObjectData* data) {
         ROrbNormalFramesData* d = ObjCast<ROrbNormalFramesData>(data);
         return d && !d->NormalFramesGetFrames().GetData();
       }},
      {ROrbQuantNormalFrames::StaticGetClass(), ROrbNormalFramesBase::StaticGetClass(), "ROrbQuantNormalFrames",
       ROrbQuantNormalFramesData::StaticGetClass(), "ROrbQuantNormalFramesData",
       [](ROrbObjectData* data) {
         ROrbQuantNormalFramesData* d = ObjCast<ROrbQuantNormalFramesData>(data);
         return d && !d->NormalFramesGetFrames().GetData();
       }},
      {ROrbColorFrames::StaticGetClass(), ROrbObject::StaticGetClass(), "ROrbColorFrames",
       ROrbColorFramesData::StaticGetClass(), "ROrbColorFramesData",
       [](ROrbObjectData* data) {
         ROrbColorFramesData* d = ObjCast<ROrbColorFramesData>(data);
         return d && !d->ColorFramesGetFrames().GetData();
       }},
      {ROrbTexUVFrames::StaticGetClass(), ROrbObject::StaticGetClass(), "ROrbTexUVFrames",
       ROrbTexUVFramesData::StaticGetClass(), "ROrbTexUVFramesData",
       [](ROrbObjectData* data) {
         ROrbTexUVFramesData* d = ObjCast<ROrbTexUVFramesData>(data);
         return d && !d->TexUVFramesGetFrames().GetData();
       }},
  };
}

TEST(ModelDataFamilyTest, ClassRecordsAndEmptyConstruction) {
  for (const FamilyMember& m : Family()) {
    EXPECT_EQ(RClass::StaticGetClassNamed(m.name), m.objectClass) << m.name;
    EXPECT_EQ(RClass::StaticGetClassNamed(m.dataName), m.dataClass) << m.dataName;
    EXPECT_EQ(m.objectClass->GetSuper(), m.super) << m.name;
    EXPECT_EQ(m.dataClass->GetSuper(), ROrbObjectData::StaticGetClass()) << m.dataName;
    EXPECT_EQ(m.objectClass->GetFlags(), 0u);
    EXPECT_EQ(m.dataClass->GetFlags(), 0u);

    // A fresh object has no data item: OrbObjGetData(true) returns null instead of making one, and
    // the attribute table stays empty until OrbObjInitAttributes.
    ROrbObject* object = ObjCast<ROrbObject>(m.objectClass->New());
    ASSERT_NE(object, nullptr) << m.name;
    EXPECT_EQ(object->GetClass(), m.objectClass) << m.name;
    EXPECT_EQ(object->OrbObjGetData(true), nullptr) << m.name;
    EXPECT_EQ(object->OrbObjGetAttributes()->AttrTableGetCount(), 0u) << m.name;
    ROrbObjectData* data = ObjCast<ROrbObjectData>(m.dataClass->New());
    ASSERT_NE(data, nullptr) << m.dataName;
    EXPECT_EQ(data->GetClass(), m.dataClass);
    EXPECT_TRUE(m.dataIsEmpty(data)) << m.dataName;
    // Each of these data classes reports version 1, unlike the materials data at version 2.
    EXPECT_EQ(data->OrbObjDataGetVersion(), 1u);
    // Made by the object when first asked for, empty as well.
    ROrbObjectData* own = object->OrbObjGetData(false);
    ASSERT_NE(own, nullptr) << m.name;
    EXPECT_EQ(own->GetClass(), m.dataClass) << m.name;
    EXPECT_TRUE(m.dataIsEmpty(own)) << m.name;
    delete data;
    delete object;
  }
  ROrbPointFrames* frames = ObjCast<ROrbPointFrames>(ROrbPointFrames::StaticNew());
  EXPECT_EQ(frames->OrbPointFramesGetVertices(), nullptr);
  EXPECT_EQ(frames->OrbPointFramesGetNormalFrames(), nullptr);
  delete frames;
}

TEST(ModelDataFamilyTest, DataTravelsThroughAnOrbFile) {
  orbtest::TempWorkspace ws;
  {
    ROrbFile* file = ws.AddFile("model.orb");
    ROrbVertices* vertices = orbtest::NewObject<ROrbVertices>(file, "Verts");
    vertices->OrbObjInitAttributes();
    ROrbVerticesData* vd = vertices->OrbVerticesGetData(false);
    // The second field of each vertex reads back as `normal`. For example, vertex 2 stores 2 + 10
    // = 12, as checked after the load.
    for (uint16_t i = 0; i < 3; ++i) vd->VerticesGetVertices().AddItem({i, uint16_t(i + 10), 0, 1});
    for (uint16_t i = 0; i < 3; ++i) vd->VerticesGetStageUVs().AddItem(uint16_t(100 + i));
    ROrbPointFrames* points = orbtest::NewObject<ROrbPointFrames>(file, "Anim");
    points->OrbObjInitAttributes();
    // The point frames refer to the vertices object through their Vertices attribute. After the
    // load this link is read back through OrbPointFramesGetVertices.
    points->OrbObjGetAttributes()->AttrTableSetObjectNamed("Vertices", 0, vertices);
    auto& frames = points->OrbPointFramesGetData(false)->PointFramesGetFrames();
    frames.AddDefault(2);
    frames[0].points.AddItem(VVec3(1, 2, 3));
    frames[1].points.AddItem(VVec3(4, 5, 6));
    frames[1].boundMax = VVec3(7, 8, 9);
    ROrbColorFrames* colors = orbtest::NewObject<ROrbColorFrames>(file, "Tint");
    colors->OrbObjInitAttributes();
    auto& colorFrames = colors->OrbColorFramesGetData(false)->ColorFramesGetFrames();
    colorFrames.AddDefault(1);
    colorFrames[0].AddItem(0xFF00FF00u);
    ASSERT_TRUE(file->OrbFileSave());
  }
  // Clearing the workspace drops the objects made above, so the objects found below come from the
  // loaded file.
  ws.Clear();
  ROrbFile* file = ws.LoadFile("model.orb");
  ASSERT_NE(file, nullptr);
  auto find = [](const char* type, const char* name) {
    return ROrbObject::StaticFindObject(COrbRefString(type), COrbRefString(name));
  };
  ROrbVertices* vertices = ObjCast<ROrbVertices>(find("OrbVertices", "Verts"));
  ROrbPointFrames* points = ObjCast<ROrbPointFrames>(find("OrbPointFrames", "Anim"));
  ROrbColorFrames* colors = ObjCast<ROrbColorFrames>(find("OrbColorFrames", "Tint"));
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(points, nullptr);
  ASSERT_NE(colors, nullptr);
  // Putting the standard attributes in place after the load changes nothing.
  EXPECT_FALSE(file->OrbItemGetModified());
  EXPECT_FALSE(points->OrbItemGetModified());
  // Counts come from the file before the data is read; the data is read on first use.
  EXPECT_EQ(vertices->OrbVerticesGetData(true), nullptr);
  // Three stage UVs over three vertices read back as a TextureStageCount of 1.
  EXPECT_EQ(GetCount(vertices, "VertexCount"), 3);
  EXPECT_EQ(GetCount(vertices, "TextureStageCount"), 1);
  EXPECT_EQ(points->OrbPointFramesGetVertices(), vertices);
  ROrbVerticesData* vd = vertices->OrbVerticesGetData(false);
  ASSERT_NE(vd, nullptr);
  ASSERT_EQ(vd->VerticesGetVertices().GetCount(), 3u);
  EXPECT_EQ(vd->VerticesGetVertices()[2].normal, 12);
  EXPECT_EQ(vd->VerticesGetStageUVs()[1], 101);
  ROrbPointFramesData* pd = points->OrbPointFramesGetData(false);
  ASSERT_NE(pd, nullptr);
  ASSERT_EQ(pd->PointFramesGetFrames().GetCount(), 2u);
  EXPECT_EQ(pd->PointFramesGetFrames()[1].points[0], VVec3(4, 5, 6));
  EXPECT_EQ(pd->PointFramesGetFrames()[1].boundMax, VVec3(7, 8, 9));
  ROrbColorFramesData* cd = colors->OrbColorFramesGetData(false);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->ColorFramesGetFrames()[0][0], 0xFF00FF00u);
  // Flags are not stored with the attributes: the types put them back.
  IOrbAttrTable* table = vertices->OrbObjGetAttributes();
  EXPECT_EQ(table->AttrTableGetFlags(table->AttrTableFind("VertexCount", 0)) & 0x14, 0x14u);
}

}  // namespace
