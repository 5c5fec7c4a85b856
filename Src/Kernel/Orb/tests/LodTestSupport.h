// A model made in memory for the level-of-detail tests and benchmark: points with
// positions, stage-0 texture coordinates, vertices, one level of triangles, a skin
// bound to a small bone hierarchy, and the texture-UV frames, all named by an
// ROrbModel, so that a temporary blueprint can evaluate it.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/Str.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace lodtest {

using namespace TRV;

struct SMeshSpec {
  std::vector<VVec3> points;
  std::vector<SOrbTexUV> uvs;               // stage-0 coordinates
  std::vector<SEntModelVertex> vertices;    // point, normal, colour, material
  std::vector<uint16_t> vertexUVs;          // per vertex its stage-0 coordinate
  std::vector<SEntModelTrisTri> triangles;  // level 0
  uint32_t normalCount = 0;                 // 0: one per point
  uint32_t bones = 1;                       // skin bones; point i follows bone i % bones
};

template <typename T>
T* NewPart(const char* name) {
  T* part = static_cast<T*>(T::StaticNew());
  part->OrbItemSetName(COrbRefString(name));
  part->OrbObjInitAttributes();
  return part;
}

// Owns the model and its parts, named `name` (the model), `name` + "Vertices",
// "Triangles", "Skin", "Bones" and "UVs"; placed under `parent` when given.
class CLodRig {
 public:
  explicit CLodRig(const SMeshSpec& spec, ROrbTreeItem* parent = nullptr, const char* name = "Body") {
    model = Own(NewPart<ROrbModel>(name), parent);
    vertices = Own(NewPart<ROrbVertices>(STR_Va("%sVertices", name)), parent);
    triangles = Own(NewPart<ROrbTriangles>(STR_Va("%sTriangles", name)), parent);
    skin = Own(NewPart<ROrbBonePoints>(STR_Va("%sSkin", name)), parent);
    hierarchy = Own(NewPart<ROrbBoneHierarchy>(STR_Va("%sBones", name)), parent);
    uvFrames = Own(NewPart<ROrbTexUVFrames>(STR_Va("%sUVs", name)), parent);

    uint32_t normalCount = spec.normalCount ? spec.normalCount : uint32_t(spec.points.size());
    ROrbVerticesData* vdata = vertices->OrbVerticesGetData(false);
    for (const SEntModelVertex& v : spec.vertices) vdata->VerticesGetVertices().AddItem(v);
    for (uint16_t uv : spec.vertexUVs) vdata->VerticesGetStageUVs().AddItem(uv);
    IOrbAttrTable* va = vertices->OrbObjGetAttributes();
    va->AttrTableSetIntNamed("PointCount", 0, int32_t(spec.points.size()));
    va->AttrTableSetIntNamed("NormalCount", 0, int32_t(normalCount));
    va->AttrTableSetIntNamed("TexUVCount", 0, int32_t(spec.uvs.size()));

    ROrbTrianglesData* tdata = triangles->OrbTrianglesGetData(false);
    tdata->TrianglesAddLevels(1);
    ROrbTrianglesData::CTriLevel& level = tdata->TrianglesGetLevels()[0];
    for (const SEntModelTrisTri& t : spec.triangles) level.LevelGetTriArray().AddItem(t);
    level.LevelSetDetail(1.0f);
    level.LevelSetVertexCount(uint32_t(spec.vertices.size()));
    level.LevelSetPointCount(uint32_t(spec.points.size()));
    level.LevelSetNormalCount(normalCount);

    // Bones at the origin: the skin gives the rest positions back unchanged.
    ROrbBoneHierarchyData* hdata = hierarchy->HierGetData(false);
    hdata->HierGetNodes().AddDefault(spec.bones);
    ROrbBonePointsData* sdata = skin->BonePointsGetData(false);
    for (uint32_t b = 0; b < spec.bones; ++b) {
      ROrbBoneHierarchyNode* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(b);
      node->NodeSetName(STR_Va("Bone%u", b));
      node->NodeSetCoords(VCoords3(), false);
      hdata->HierGetNodes()[b].Set(node);
      sdata->BonePointsGetBoneNames().AddItem(COrbRefString(STR_Va("Bone%u", b)));
    }
    for (uint32_t i = 0; i < spec.points.size(); ++i) {
      SEntModelSkinPoint& p = sdata->BonePointsGetPoints()[sdata->BonePointsGetPoints().AddDefault(1)];
      p.position = spec.points[i];
      p.weights.AddItem({int32_t(i % spec.bones), 1.0f});
    }
    for (uint32_t n = 0; n < normalCount; ++n) {
      SEntModelSkinNormal& normal = sdata->BonePointsGetNormals()[sdata->BonePointsGetNormals().AddDefault(1)];
      normal.normal = VVec3(0.0f, 0.0f, 1.0f);
      normal.point = spec.points.empty() ? 0 : n % uint32_t(spec.points.size());
    }
    skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);

    TDatArray<TDatArray<SOrbTexUV>>& frames = uvFrames->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames();
    frames.AddDefault(1);
    for (const SOrbTexUV& uv : spec.uvs) frames[0].AddItem(uv);

    IOrbAttrTable* ma = model->OrbObjGetAttributes();
    ma->AttrTableSetObjectNamed("Vertices", 0, vertices);
    ma->AttrTableSetObjectNamed("Triangles", 0, triangles);
    ma->AttrTableSetObjectNamed("BonePoints", 0, skin);
    ma->AttrTableSetObjectNamed("TexUVFrames", 0, uvFrames);
  }
  ~CLodRig() {
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) delete *it;
  }
  CLodRig(const CLodRig&) = delete;
  CLodRig& operator=(const CLodRig&) = delete;

  ROrbTrianglesData::CTriLevel& Level(uint32_t i) { return triangles->OrbTrianglesGetData(false)->TrianglesGetLevels()[i]; }
  ROrbVerticesData* VertexData() { return vertices->OrbVerticesGetData(false); }
  ROrbBonePointsData* SkinData() { return skin->BonePointsGetData(false); }

  ROrbModel* model;
  ROrbVertices* vertices;
  ROrbTriangles* triangles;
  ROrbBonePoints* skin;
  ROrbBoneHierarchy* hierarchy;
  ROrbTexUVFrames* uvFrames;
  std::vector<ROrbObject*> owned;

 private:
  template <typename T>
  T* Own(T* part, ROrbTreeItem* parent) {
    if (parent) part->OrbItemSetParent(parent);
    owned.push_back(part);
    return part;
  }
};

// A grid of `quads` x `rows` squares (`rows` 0: as many as `quads`) of side 1 in
// the z = 0 plane, each split into two triangles, one vertex per point,
// coordinates = position / quads, one material; its height is lifted by `bump` at
// every fifth point so that the surface has curvature to weigh.
inline SMeshSpec GridSpec(uint32_t quads, float bump = 0.0f, uint32_t bones = 1, uint32_t rows = 0) {
  SMeshSpec spec;
  if (!rows) rows = quads;
  uint32_t side = quads + 1;
  for (uint32_t y = 0; y <= rows; ++y)
    for (uint32_t x = 0; x < side; ++x) {
      float z = ((x * 7 + y * 3) % 5 == 0) ? bump : 0.0f;
      spec.points.push_back(VVec3(float(x), float(y), z));
      spec.uvs.push_back({float(x) / float(quads), float(y) / float(quads)});
      uint16_t i = uint16_t(y * side + x);
      spec.vertices.push_back({i, i, 0, 0});
      spec.vertexUVs.push_back(i);
    }
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < quads; ++x) {
      uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
      spec.triangles.push_back({0, {a, b, d}});
      spec.triangles.push_back({0, {a, d, c}});
    }
  spec.bones = bones;
  return spec;
}

}  // namespace lodtest
