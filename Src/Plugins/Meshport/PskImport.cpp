/*
 * Imports a PSK skeletal mesh into an orb file as a set of objects named from one prefix: a bone
 * hierarchy, vertices, triangles, bone points, materials, texture UVs, a model, scripts, a
 * blueprint and an object of a LOD class the caller names. ImportPsk runs the file checks, asks
 * for the prefix, and fills one SImportSlot per object with its name, class, any existing object
 * and its place in the replace list. It then checks the names, lets the user pick which existing
 * objects to replace, checks the skeleton, and asks for confirmation. Objects are made and
 * installed only after that, by CPskBuild. Its steps read one another's objects through mObjects,
 * so they run in a fixed order.
 */
#include "PskImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "AxisConversion.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Ent/OrbBlueprint.h"
#include "Ent/OrbScripts.h"
#include "Orb/EntMaterial.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "View/RenderVertex.h"

namespace Meshport {

using namespace TRV;

namespace {

// Marks "no parent" for ParentOf and the ancestry walk in PskImportCheckSkeleton. Bone 0 always
// gets it, whatever parent it stores.
constexpr uint32_t kNoParent = 0xFFFFFFFFu;

// A slot's name, a printf format taking the prefix, and a function that returns the slot's class
// when the slots are filled.
struct SSlotTemplate {
  const char* format;
  RClass* (*objectClass)();
};

// Indexed by slot number for every slot but the LOD slot, whose class PskImportSlots looks up by
// name, so the entries must follow the slot order. With the prefix "Knight" the names are
// "KnightHierarchy", "KnightVertices" and so on, and the blueprint is named just "Knight".
const SSlotTemplate kSlotTemplates[PSK_SLOT_COUNT - 1] = {
    {"%sHierarchy", [] { return static_cast<RClass*>(ROrbBoneHierarchy::StaticGetClass()); }},
    {"%sVertices", [] { return static_cast<RClass*>(ROrbVertices::StaticGetClass()); }},
    {"%sTriangles", [] { return static_cast<RClass*>(ROrbTriangles::StaticGetClass()); }},
    {"%sBonePoints", [] { return static_cast<RClass*>(ROrbBonePoints::StaticGetClass()); }},
    {"%sMaterials", [] { return static_cast<RClass*>(ROrbMaterials::StaticGetClass()); }},
    {"%sTexUV", [] { return static_cast<RClass*>(ROrbTexUVFrames::StaticGetClass()); }},
    {"%sModel", [] { return static_cast<RClass*>(ROrbModel::StaticGetClass()); }},
    {"%sScripts", [] { return static_cast<RClass*>(ROrbScripts::StaticGetClass()); }},
    {"%s", [] { return static_cast<RClass*>(ROrbBlueprint::StaticGetClass()); }},
};

// Bone names are trimmed of whitespace on every use (nodes, bone point names, the duplicate
// check). Material names go through ChunkName alone and keep theirs.
std::string Trimmed(const char (&field)[64]) {
  const std::string name = ChunkName(field);
  return STR_TrimWhitespace(name.c_str());
}

// Swaps rows and columns. Only bone 0's axes go through it in BuildHierarchy.
VAxes3 Transposed(const VAxes3& a) {
  return VAxes3(VVec3(a.x.x, a.y.x, a.z.x), VVec3(a.x.y, a.y.y, a.z.y), VVec3(a.x.z, a.y.z, a.z.z));
}

// v divided by its length; (0, 0, 0) when the length is 0 or not finite, so that no
// NaN reaches the data.
VVec3 UnitOrZero(const VVec3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The negated test also catches a NaN length, for which every comparison is false.
  if (!(length > 0.0f) || !std::isfinite(length)) return VVec3(0.0f, 0.0f, 0.0f);
  return VVec3(v.x / length, v.y / length, v.z / length);
}

// The cross product of two edges, so its sign follows the corner order p0, p1, p2. A triangle with
// no area gives (0, 0, 0).
VVec3 TriangleNormal(const VVec3& p0, const VVec3& p1, const VVec3& p2) {
  const VVec3 a = p1 - p0, b = p2 - p0;
  return UnitOrZero(VVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}

// The parent a bone has in the hierarchy: bone 0 is the root whatever it names.
uint32_t ParentOf(const SPskFile& psk, uint32_t bone) { return bone == 0 ? kNoParent : psk.bones[bone].parent; }

// The build after the confirmation: each step fills one slot, reading the slots
// built or kept before it.
class CPskBuild {
 public:
  // mObjects starts as each slot's existing object, so a step that reads a slot it does not build
  // gets the kept object. Install later puts the built one in its place. psk, prefix and slots are
  // held by reference and must outlive Run.
  CPskBuild(const SPskFile& psk, ROrbFile* file, const std::string& prefix, SImportSlot (&slots)[PSK_SLOT_COUNT])
      : mPsk(psk), mFile(file), mPrefix(prefix), mSlots(slots) {
    for (uint32_t i = 0; i < PSK_SLOT_COUNT; ++i) mObjects[i] = slots[i].existing;
  }
  // Copying is refused because the class holds references to the caller's slots and data.
  CPskBuild(const CPskBuild&) = delete;
  CPskBuild& operator=(const CPskBuild&) = delete;

  // The order is needed. The hierarchy comes before the bone points that link it. Vertices and
  // triangles come before the vertex materials and links. BuildLevelLinks sets mLinksFailed, which
  // BuildBonePoints reads. The model links the slots built before it, the blueprint links the
  // model and scripts, and the LOD comes last because it writes to the triangles object.
  void Run() {
    if (Creates(PSK_SLOT_HIERARCHY)) BuildHierarchy();
    if (Creates(PSK_SLOT_VERTICES)) BuildVertices();
    if (Creates(PSK_SLOT_TRIANGLES)) BuildTriangles();
    if (Creates(PSK_SLOT_VERTICES)) SetVertexMaterials();
    if (Creates(PSK_SLOT_TRIANGLES)) BuildLevelLinks();
    if (Creates(PSK_SLOT_BONE_POINTS)) BuildBonePoints();
    if (Creates(PSK_SLOT_MATERIALS)) BuildMaterials();
    if (Creates(PSK_SLOT_TEX_UV)) BuildTexUV();
    if (Creates(PSK_SLOT_MODEL)) BuildModel();
    if (Creates(PSK_SLOT_SCRIPTS)) Install(PSK_SLOT_SCRIPTS, New(PSK_SLOT_SCRIPTS));
    if (Creates(PSK_SLOT_BLUEPRINT)) BuildBlueprint();
    if (Creates(PSK_SLOT_LOD)) BuildLod();
  }

 private:
  // A slot with no class, as when the LOD class is not registered, is never built even if marked
  // to create.
  bool Creates(EPskSlot slot) const { return mSlots[slot].create && mSlots[slot].objectClass; }
  // A step whose New gives null returns early, and its slot keeps whatever object mObjects held.
  ROrbObject* New(EPskSlot slot) { return ImportNewObject(mSlots[slot].objectClass, mFile, mSlots[slot].name.c_str()); }
  // A null object changes nothing. Otherwise mObjects takes what ImportInstall returns, and
  // existing is cleared so the slot no longer names the object it replaced.
  void Install(EPskSlot slot, ROrbObject* built) {
    if (!built) return;
    mObjects[slot] = ImportInstall(built, mSlots[slot].existing);
    mSlots[slot].existing = nullptr;
  }
  uint32_t Points() const { return mPsk.points.GetCount(); }
  uint32_t Vertices() const { return mPsk.vertices.GetCount(); }
  uint32_t Triangles() const { return mPsk.triangles.GetCount(); }

  // The first level of the slot's triangles object, built or kept; null when it
  // has none.
  ROrbTrianglesData::CTriLevel* FirstLevel() {
    auto* triangles = ObjCast<ROrbTriangles>(mObjects[PSK_SLOT_TRIANGLES]);
    return triangles ? triangles->OrbTrianglesGetLevel(0) : nullptr;
  }
  ROrbVerticesData* VerticesData() {
    auto* vertices = ObjCast<ROrbVertices>(mObjects[PSK_SLOT_VERTICES]);
    return vertices ? vertices->OrbVerticesGetData(false) : nullptr;
  }

  // Makes one node per bone, then sets each node's name, parent and the file's local coordinates.
  // All nodes are made first so a parent later in the array exists when a child is linked to it.
  void BuildHierarchy() {
    ROrbObject* object = New(PSK_SLOT_HIERARCHY);
    auto* data = object ? ObjCast<ROrbBoneHierarchyData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    const uint32_t n = mPsk.bones.GetCount();
    TDatArray<CRefPtr>& nodes = data->HierGetNodes();
    nodes.SetCount(n);
    // Raw pointers for linking and setting the nodes; the references are held by `nodes`.
    std::vector<ROrbBoneHierarchyNode*> node(n);
    for (uint32_t i = 0; i < n; ++i) {
      node[i] = new ROrbBoneHierarchyNode();
      nodes[i].Set(node[i]);
      // The index lets the last loop find a parent's entry in world through NodeGetIndex.
      node[i]->NodeSetIndex(i);
    }
    // The parents were checked before the confirmation.
    for (uint32_t i = 0; i < n; ++i) {
      const SPskBone& bone = mPsk.bones[i];
      const std::string name = Trimmed(bone.name);
      node[i]->NodeSetName(name.c_str());
      // Bone 0 is never given a parent; its stored one is only logged.
      if (i == 0) {
        LOG_Logf("Bone %d (%s): No parent (stored %d)", int32_t(i), name.c_str(), int32_t(bone.parent));
      } else {
        LOG_Logf("Bone %d (%s): Parent %d", int32_t(i), name.c_str(), int32_t(bone.parent));
        // bone.parent < n here because ImportPsk runs PskImportCheckSkeleton whenever this slot is
        // built.
        node[i]->TreeSetParent(node[bone.parent], false);
      }
      VAxes3 axes = AxesFromQuat(bone.quat);
      if (i == 0) axes = Transposed(axes);
      node[i]->NodeSetCoords(VCoords3(axes, VVec3(bone.position[0], bone.position[1], bone.position[2]),
                                      VVec3(1.0f, 1.0f, 1.0f)),
                             false);
    }
    // Big enough because PskImportCheck refuses more than kMaxBones bones.
    VCoords3 world[kMaxBones];
    const VCoords3 axisChange = UnrealToStudioAxes();
    // Every value is read before the next loop resets any node, so no read sees a node whose
    // coordinates were already changed.
    for (uint32_t i = 0; i < n; ++i)
      world[i] = UnrealToStudioCoords(ComposeCoords(node[i]->NodeGetCoords(true), axisChange));
    for (uint32_t i = 0; i < n; ++i) {
      REntNode* parent = node[i]->TreeGetParent();
      // Each node becomes relative to its parent's converted value; the root takes its own
      // converted value.
      node[i]->NodeSetCoords(parent ? RelativeCoords(world[i], world[parent->NodeGetIndex()]) : world[i], false);
    }
    Install(PSK_SLOT_HIERARCHY, object);
  }

  // Builds one model vertex per file vertex. The point index is filled in twice and w goes in as
  // the vertex's UV index. SetVertexMaterials sets each vertex's material afterwards.
  void BuildVertices() {
    ROrbObject* object = New(PSK_SLOT_VERTICES);
    auto* data = object ? ObjCast<ROrbVerticesData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    const uint32_t v = Vertices();
    TDatArray<SEntModelVertex>& vertices = data->VerticesGetVertices();
    vertices.SetCount(v);
    for (uint32_t w = 0; w < v; ++w) {
      // Within the points: PskImportCheck refuses a vertex whose point is out of range.
      const uint16_t point = mPsk.vertices[w].point;
      vertices[w] = SEntModelVertex{point, point, uint16_t(w), 0};
    }
    TDatArray<uint16_t>& uvs = data->VerticesGetStageUVs();
    uvs.SetCount(v);
    // Vertex w uses UV w, matching the one UV per file vertex that BuildTexUV writes.
    for (uint32_t w = 0; w < v; ++w) uvs[w] = uint16_t(w);
    IOrbAttrTable* attributes = object->OrbObjGetAttributes();
    // Points and normals both count per point (the bone points keep one normal per point), while
    // colors and UVs count per vertex.
    attributes->AttrTableSetIntNamed("PointCount", 0, int32_t(Points()));
    attributes->AttrTableSetIntNamed("NormalCount", 0, int32_t(Points()));
    attributes->AttrTableSetIntNamed("ColorCount", 0, int32_t(v));
    attributes->AttrTableSetIntNamed("TexUVCount", 0, int32_t(v));
    Install(PSK_SLOT_VERTICES, object);
  }

  void BuildTriangles() {
    ROrbObject* object = New(PSK_SLOT_TRIANGLES);
    auto* data = object ? ObjCast<ROrbTrianglesData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    // Removing every level the new object came with before adding one leaves level 0 as its only
    // level.
    data->TrianglesRemoveLevels(0, data->TrianglesGetLevels().GetCount());
    data->TrianglesAddLevels(1);
    ROrbTrianglesData::CTriLevel& level = data->TrianglesGetLevels()[0];
    TDatArray<SEntModelTrisTri>& tris = level.LevelGetTriArray();
    tris.SetCount(Triangles());
    for (uint32_t k = 0; k < Triangles(); ++k) {
      const SPskTriangle& t = mPsk.triangles[k];
      // The corners and the material were checked against the vertex and material counts by
      // PskImportCheck.
      tris[k] = SEntModelTrisTri{t.material, {t.vertex[0], t.vertex[1], t.vertex[2]}};
    }
    level.LevelSetIndex(0);
    level.LevelSetDetail(1.0f);
    level.LevelSetVertexCount(Vertices());
    level.LevelSetPointCount(Points());
    level.LevelSetNormalCount(Points());
    IOrbAttrTable* attributes = object->OrbObjGetAttributes();
    attributes->AttrTableSetIntNamed("LevelCount", 0, 1);
    attributes->AttrTableSetIntNamed("MaterialCount", 0, int32_t(mPsk.materials.GetCount()));
    Install(PSK_SLOT_TRIANGLES, object);
  }

  // Each vertex takes the material of the last of the file's triangles that uses
  // it. A kept triangles object is read only as far as it goes.
  void SetVertexMaterials() {
    ROrbTrianglesData::CTriLevel* level = FirstLevel();
    ROrbVerticesData* data = VerticesData();
    if (!level || !data) return;
    TDatArray<SEntModelVertex>& vertices = data->VerticesGetVertices();
    TDatArray<SEntModelTrisTri>& tris = level->LevelGetTriArray();
    // Example: a kept triangles object of 80 triangles with a file of 100 gives 80 triangles read.
    const uint32_t count = std::min(Triangles(), tris.GetCount());
    for (uint32_t k = 0; k < count; ++k)
      for (uint16_t corner : tris[k].vertex)
        if (corner < vertices.GetCount()) vertices[corner].material = tris[k].material;
  }

  // Runs on the slot's first level, built by this import or kept if New failed. The result of
  // building the links is kept in mLinksFailed for BuildBonePoints. With no triangles, a failure
  // is recorded but not logged.
  void BuildLevelLinks() {
    ROrbTrianglesData::CTriLevel* level = FirstLevel();
    if (!level) return;
    level->LevelBuildTriPrims();
    mLinksFailed = !level->LevelBuildTriLinks(VerticesData());
    if (mLinksFailed && Triangles() != 0)
      LOG_Warnf("Meshport: %s: the triangles' links could not be built; the point normals come from the triangles",
                mSlots[PSK_SLOT_TRIANGLES].name.c_str());
  }

  // Names each bone, gives each file point its position and weights, and gives each point one
  // normal from the summed triangle normals. The object is then linked to the hierarchy, built or
  // kept.
  void BuildBonePoints() {
    ROrbObject* object = New(PSK_SLOT_BONE_POINTS);
    auto* data = object ? ObjCast<ROrbBonePointsData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    const uint32_t n = mPsk.bones.GetCount(), np = Points();
    TDatArray<COrbRefString>& names = data->BonePointsGetBoneNames();
    names.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) names[i] = Trimmed(mPsk.bones[i].name).c_str();
    TDatArray<SEntModelSkinPoint>& points = data->BonePointsGetPoints();
    TDatArray<SEntModelSkinNormal>& normals = data->BonePointsGetNormals();
    points.SetCount(np);
    normals.SetCount(np);
    // Weights are appended in the file's order. PskImportCheck has checked w.point and that each
    // point's count fits the skin.
    for (const SPskWeight& w : mPsk.weights) points[w.point].weights.AddItem(SEntModelSkinWeight{int32_t(w.bone), w.weight});
    for (uint32_t i = 0; i < np; ++i) {
      const SPskPoint& p = mPsk.points[i];
      points[i].position = VVec3(p.x, p.y, p.z);
      normals[i].normal = VVec3(0.0f, 0.0f, 0.0f);
      normals[i].point = i;
    }
    std::vector<VVec3> sums;
    // Sums from the triangles are used only when this import built the triangles and their links
    // failed. Otherwise the sums come from the links of the level, built or kept.
    if (Creates(PSK_SLOT_TRIANGLES) && mLinksFailed)
      SumNormalsFromTriangles(points, sums);
    else
      SumNormalsFromLinks(points, sums);
    // Points beyond `sums` keep the zero normal. Example: a point in two triangles with normals
    // (0, 0, 1) and (1, 0, 0) sums to (1, 0, 1) and gets about (0.707, 0, 0.707).
    for (uint32_t i = 0; i < sums.size() && i < np; ++i) normals[i].normal = UnitOrZero(sums[i]);
    object->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, mObjects[PSK_SLOT_HIERARCHY]);
    Install(PSK_SLOT_BONE_POINTS, object);
  }

  // Per point, the sum of the unit normals of the link triangles it lists. A link
  // triangle with an edge on one point (two corners on one point) has no normal;
  // corners, link points and lists outside the level's arrays or the points are
  // skipped, so a kept triangles object that does not fit cannot lead out of them.
  void SumNormalsFromLinks(const TDatArray<SEntModelSkinPoint>& points, std::vector<VVec3>& sums) {
    ROrbTrianglesData::CTriLevel* level = FirstLevel();
    if (!level) return;
    const uint32_t np = points.GetCount();
    TDatArray<SEntModelLinksTri>& linkTris = level->LevelGetLinkTriArray();
    TDatArray<SEntModelLinksEdge>& edges = level->LevelGetEdgeArray();
    TDatArray<SEntModelLinksPoint>& linkPoints = level->LevelGetLinkPointArray();
    TDatArray<uint16_t>& connects = level->LevelGetConnectArray();
    std::vector<VVec3> triNormals(linkTris.GetCount(), VVec3(0.0f, 0.0f, 0.0f));
    for (uint32_t k = 0; k < linkTris.GetCount(); ++k) {
      // A link triangle's corners are the start points of its three edges.
      uint32_t corner[3];
      bool usable = true;
      for (int c = 0; c < 3 && usable; ++c) {
        const uint16_t e = linkTris[k].edges[c];
        usable = e != ENT_LINKS_NONE && e < edges.GetCount() && edges[e].start < np;
        if (usable) corner[c] = edges[e].start;
      }
      if (usable)
        triNormals[k] = TriangleNormal(points[corner[0]].position, points[corner[1]].position, points[corner[2]].position);
    }
    // Only points present in both the link points and the skin get a sum.
    const uint32_t count = std::min(linkPoints.GetCount(), np);
    sums.assign(count, VVec3(0.0f, 0.0f, 0.0f));
    for (uint32_t p = 0; p < count; ++p) {
      const SEntModelLinksPoint& lp = linkPoints[p];
      for (uint32_t j = 0; j < lp.triCount; ++j) {
        // Widened to 64 bits so that triList + j cannot wrap past the end of the connects array.
        const uint64_t at = uint64_t(lp.triList) + j;
        // A list running past the connects array ends there for that point.
        if (at >= connects.GetCount()) break;
        if (connects[uint32_t(at)] < triNormals.size()) sums[p] += triNormals[connects[uint32_t(at)]];
      }
    }
  }

  // The same sums taken straight from the new level's triangles and the vertices'
  // point indices, for a level whose links could not be built.
  void SumNormalsFromTriangles(const TDatArray<SEntModelSkinPoint>& points, std::vector<VVec3>& sums) {
    ROrbTrianglesData::CTriLevel* level = FirstLevel();
    ROrbVerticesData* data = VerticesData();
    const uint32_t np = points.GetCount();
    // Sized before the null test, so without a level or vertices the caller still gets a zero for
    // each point.
    sums.assign(np, VVec3(0.0f, 0.0f, 0.0f));
    if (!level || !data) return;
    TDatArray<SEntModelVertex>& vertices = data->VerticesGetVertices();
    for (const SEntModelTrisTri& tri : level->LevelGetTriArray()) {
      uint32_t corner[3];
      bool usable = true;
      for (int c = 0; c < 3 && usable; ++c) {
        usable = tri.vertex[c] < vertices.GetCount() && vertices[tri.vertex[c]].point < np;
        if (usable) corner[c] = vertices[tri.vertex[c]].point;
      }
      // A triangle with two corners on one point is skipped. Otherwise its normal is added once to
      // each of its three points.
      if (!usable || corner[0] == corner[1] || corner[1] == corner[2] || corner[2] == corner[0]) continue;
      const VVec3 normal =
          TriangleNormal(points[corner[0]].position, points[corner[1]].position, points[corner[2]].position);
      for (uint32_t p : corner) sums[p] += normal;
    }
  }

  // Adds one material per file record, named by ChunkName and in file order, which BuildModel's
  // MaterialName entries repeat.
  void BuildMaterials() {
    ROrbObject* object = New(PSK_SLOT_MATERIALS);
    auto* data = object ? ObjCast<ROrbMaterialsData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    for (uint32_t i = 0; i < mPsk.materials.GetCount(); ++i) {
      const SPskMaterial& record = mPsk.materials[i];
      ROrbMaterialsMat* material = data->MaterialsDataAddMaterial(ChunkName(record.name).c_str());
      ROrbMaterialsMat::CLevel& level = material->MaterialGetLevel0();
      ROrbMaterialsMat::CStage& stage = level.stages[0];
      // A negative texture index leaves the stage's texture name as the new material had it. Index
      // 3 with the prefix "Knight" names the texture "Knight3".
      if (record.texture >= 0) {
        char texture[96];
        std::snprintf(texture, sizeof texture, "%d", record.texture);
        stage.StageSetTextureName((mPrefix + texture).c_str());
      }
      const uint32_t flags = record.flags;
      if (flags & 0x80) stage.flags |= 0x2;
      if (flags & 0x07) level.flags |= 0x1;
      if (flags & 0x26) level.flags |= 0x4;
      if (flags & 0x10) {
        level.colors[ENT_MATERIAL_COLOR_CONSTANT] = 0xFFFFFFFFu;
        stage.colorOp = 0x50000;
      }
      // The blend bits are tested in order, so 0x20 wins over 0x02, which wins over 0x04. With
      // only 0x04 set, dstBlend keeps the new material's value.
      if (flags & 0x20) {
        level.srcBlend = ENT_MATERIAL_BLEND_SRCALPHA;
        level.dstBlend = ENT_MATERIAL_BLEND_INVSRCALPHA;
      } else if (flags & 0x02) {
        level.srcBlend = ENT_MATERIAL_BLEND_ONE;
        level.dstBlend = ENT_MATERIAL_BLEND_INVSRCCOLOR;
      } else if (flags & 0x04) {
        level.srcBlend = ENT_MATERIAL_BLEND_SRCCOLOR;
      }
    }
    Install(PSK_SLOT_MATERIALS, object);
  }

  // One frame holding one UV per file vertex, in vertex order, for the stage UV indices
  // BuildVertices wrote.
  void BuildTexUV() {
    ROrbObject* object = New(PSK_SLOT_TEX_UV);
    auto* data = object ? ObjCast<ROrbTexUVFramesData>(object->OrbObjGetData(false)) : nullptr;
    if (!data) return;
    TDatArray<TDatArray<SOrbTexUV>>& frames = data->TexUVFramesGetFrames();
    frames.SetCount(1);
    frames[0].SetCount(Vertices());
    for (uint32_t w = 0; w < Vertices(); ++w) frames[0][w] = SOrbTexUV{mPsk.vertices[w].u, mPsk.vertices[w].v};
    Install(PSK_SLOT_TEX_UV, object);
  }

  // Links the slot objects, built or kept. A slot whose object was neither built nor kept links
  // null. The point and color frames are always null here.
  void BuildModel() {
    ROrbObject* object = New(PSK_SLOT_MODEL);
    if (!object) return;
    IOrbAttrTable* attributes = object->OrbObjGetAttributes();
    attributes->AttrTableSetObjectNamed("Vertices", 0, mObjects[PSK_SLOT_VERTICES]);
    attributes->AttrTableSetObjectNamed("Triangles", 0, mObjects[PSK_SLOT_TRIANGLES]);
    attributes->AttrTableSetObjectNamed("BonePoints", 0, mObjects[PSK_SLOT_BONE_POINTS]);
    attributes->AttrTableSetObjectNamed("PointFrames", 0, nullptr);
    attributes->AttrTableSetObjectNamed("ColorFrames", 0, nullptr);
    attributes->AttrTableSetObjectNamed("TexUVFrames", 0, mObjects[PSK_SLOT_TEX_UV]);
    attributes->AttrTableSetObjectNamed("Materials", 0, mObjects[PSK_SLOT_MATERIALS]);
    for (uint32_t i = 0; i < mPsk.materials.GetCount(); ++i)
      attributes->AttrTableSetStringNamed("MaterialName", i, ChunkName(mPsk.materials[i].name).c_str());
    Install(PSK_SLOT_MODEL, object);
  }

  // Links the model and scripts, built or kept.
  void BuildBlueprint() {
    ROrbObject* object = New(PSK_SLOT_BLUEPRINT);
    if (!object) return;
    IOrbAttrTable* attributes = object->OrbObjGetAttributes();
    attributes->AttrTableSetObjectNamed("Model", 0, mObjects[PSK_SLOT_MODEL]);
    attributes->AttrTableSetObjectNamed("Scripts", 0, mObjects[PSK_SLOT_SCRIPTS]);
    Install(PSK_SLOT_BLUEPRINT, object);
  }

  // The LOD object is installed first, then the triangles object, built or kept, is pointed at it.
  void BuildLod() {
    ROrbObject* object = New(PSK_SLOT_LOD);
    if (!object) return;
    Install(PSK_SLOT_LOD, object);
    if (ROrbObject* triangles = mObjects[PSK_SLOT_TRIANGLES])
      triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed("LodInfo", 0, object);
  }

  const SPskFile& mPsk;
  ROrbFile* mFile;
  const std::string& mPrefix;
  SImportSlot (&mSlots)[PSK_SLOT_COUNT];
  ROrbObject* mObjects[PSK_SLOT_COUNT];  // each slot's object: built, or kept
  bool mLinksFailed = false;             // the new level's links could not be built
};

// Lists each slot that has a class: "Add" when no object of its name and class exists, "Replace"
// when one exists and the user chose to replace it, and "Keep" otherwise.
std::string ConfirmationText(const SPskFile& psk, const SImportSlot (&slots)[PSK_SLOT_COUNT]) {
  std::string text = "The following objects will be added, replaced, or kept as existing:\n\n";
  for (const SImportSlot& slot : slots) {
    if (!slot.objectClass) continue;
    text += !slot.existing ? "\tAdd: " : slot.create ? "\tReplace: " : "\tKeep: ";
    text += slot.name + "\n";
  }
  // The file's format allows more vertices than the render window's one buffer
  // holds: such a model imports and saves whole, but the person is told before
  // confirming that it will not be shown.
  const uint32_t vertices = psk.vertices.GetCount();
  // The size note appears only when the vertices object is being built, since a kept one is not
  // taken from this file.
  if (slots[PSK_SLOT_VERTICES].create && vertices > RENDER_VERTEX_BUFFER_SIZE)
    text += "\n" + PskTooLargeToShowText(vertices) + "\n";
  return text + "\nAre you sure you wish to continue?";
}

}  // namespace

// Example: 70000 vertices gives "The model has 70000 vertices, more than the …" followed by the
// buffer size.
std::string PskTooLargeToShowText(uint32_t vertices) {
  return "The model has " + std::to_string(vertices) + " vertices, more than the " +
         std::to_string(RENDER_VERTEX_BUFFER_SIZE) +
         " the render window can draw: it will be imported and saved, but it is too large to show.";
}

// Resets every slot, then gives it a name and class and looks for an object of both in the file. A
// slot with one is set to keep it and is added to the replace list, with its place in the list
// recorded. A slot with none is set to create.
void PskImportSlots(ROrbFile* file, const std::string& prefix, const char* lodClassName,
                    SImportSlot (&slots)[PSK_SLOT_COUNT], CReplaceList& list) {
  for (uint32_t i = 0; i < PSK_SLOT_COUNT; ++i) {
    SImportSlot& slot = slots[i];
    slot = SImportSlot();
    if (i == PSK_SLOT_LOD) {
      slot.name = prefix + "Lod";
      slot.objectClass = ObjCast<ROrbObjectClass>(RClass::StaticGetClassNamed(lodClassName));
      // The slot keeps its reset state and a null class, so it is not built, listed or checked.
      if (!slot.objectClass) {
        LOG_Warnf("Meshport: no object class \"%s\" is registered; %s is not made", lodClassName ? lodClassName : "",
                  slot.name.c_str());
        continue;
      }
    } else {
      char name[512];
      // A prefix that would make a longer name is cut so that the name fits the buffer.
      std::snprintf(name, sizeof name, kSlotTemplates[i].format, prefix.c_str());
      slot.name = name;
      slot.objectClass = kSlotTemplates[i].objectClass();
    }
    slot.existing = FindObjectInFile(file, slot.name.c_str(), slot.objectClass);
    slot.create = slot.existing == nullptr;
    if (slot.existing) slot.listPosition = list.ReplaceListAdd(slot.name.c_str());
  }
}

// Refuses on the first slot whose name no object may have, or whose name is taken in the file by
// an object the slot did not match by class. Slots without a class are passed over.
bool PskImportCheckNames(ROrbFile* file, const SImportSlot (&slots)[PSK_SLOT_COUNT], const char* label) {
  for (const SImportSlot& slot : slots) {
    if (!slot.objectClass) continue;
    if (const char* fault = ORB_ObjectNameFault(slot.name.c_str())) {
      ImportRefuse(LOG_LEVEL_WARNING, label, "%s; nothing is imported", fault);
      return false;
    }
    // An existing object of the slot's own class is replaced or kept, so its name needs no further
    // check.
    if (slot.existing) continue;
    // An object of the name but of another class is not replaced: the import
    // would put a second object of that name beside it.
    if (ORB_ObjectNameRefused(file, slot.name.c_str())) {
      // The message names the type name of an object class, or the class's plain name when the
      // class is not one.
      const auto* made = ObjCast<ROrbObjectClass>(slot.objectClass);
      ImportRefuse(LOG_LEVEL_WARNING, label,
                   "the file has an object named \"%s\" of another type than the %s the import makes; nothing is "
                   "imported",
                   slot.name.c_str(), made ? made->OrbObjClassGetTypeName() : slot.objectClass->GetName());
      return false;
    }
  }
  return true;
}

// The count limits are checked first, so every later loop is bounded. Then every index in the file
// is checked to point inside its chunk, bone and material names are checked for clashes, and each
// point's weights are checked to fit the skin. The first fault logs a warning and returns false.
bool PskImportCheck(const SPskFile& psk, const char* label) {
  const uint32_t np = psk.points.GetCount(), v = psk.vertices.GetCount(), m = psk.materials.GetCount();
  const uint32_t n = psk.bones.GetCount();
  struct SCount {
    const char* chunk;
    uint32_t count, limit;
  } counts[] = {{"points", np, kMaxPoints},       {"vertices", v, kMaxVertices},
                {"triangles", psk.triangles.GetCount(), kMaxTriangles}, {"materials", m, kMaxMaterials},
                {"bones", n, kMaxBones},          {"weights", psk.weights.GetCount(), kMaxWeights}};
  for (const SCount& c : counts)
    if (!ChunkCountAccepted(label, c.chunk, c.count, c.limit)) return false;
  // Logs and returns false, so each `return refuse(...)` both reports and ends the check.
  auto refuse = [label](const char* chunk, uint32_t record, const char* field, uint32_t value, uint32_t count) {
    ImportRefuse(LOG_LEVEL_WARNING, label, "the %s chunk's record %u names %s %u (only %u present)", chunk, record,
                 field, value, count);
    return false;
  };
  for (uint32_t w = 0; w < v; ++w)
    if (psk.vertices[w].point >= np) return refuse("vertices", w, "point", psk.vertices[w].point, np);
  for (uint32_t k = 0; k < psk.triangles.GetCount(); ++k) {
    const SPskTriangle& t = psk.triangles[k];
    for (uint16_t corner : t.vertex)
      if (corner >= v) return refuse("triangles", k, "vertex", corner, v);
    if (t.material >= m) return refuse("triangles", k, "material", t.material, m);
  }
  for (uint32_t k = 0; k < psk.weights.GetCount(); ++k) {
    const SPskWeight& w = psk.weights[k];
    if (w.point >= np) return refuse("weights", k, "point", w.point, np);
    if (w.bone >= n) return refuse("weights", k, "bone", w.bone, n);
  }
  // The skin and the animations find a bone by its name, letters of either case
  // alike: of two bones of one name the second would never be found, and its
  // weights would move the first.
  std::unordered_map<std::string, uint32_t> firstOfName;  // folded name -> first bone of it
  for (uint32_t i = 0; i < n; ++i) {
    const std::string name = Trimmed(psk.bones[i].name);
    std::string folded(name);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const auto [first, added] = firstOfName.emplace(folded, i);
    if (!added) {
      ImportRefuse(LOG_LEVEL_WARNING, label,
                   "bones %u and %u are both named \"%s\" (letter case aside); a bone is found by its name", first->second,
                   i, name.c_str());
      return false;
    }
  }
  // The model finds a material by its name too: of two of one name that differ,
  // the triangles of the second would take the first. Two alike lose nothing.
  firstOfName.clear();
  // Material names are compared untrimmed, as BuildMaterials names the materials.
  for (uint32_t i = 0; i < m; ++i) {
    const SPskMaterial& material = psk.materials[i];
    const std::string name = ChunkName(material.name);
    std::string folded(name);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const auto [first, added] = firstOfName.emplace(folded, i);
    const SPskMaterial& earlier = psk.materials[first->second];
    // A repeated name is accepted only when texture and flags match the first material of that
    // name.
    if (!added && (earlier.texture != material.texture || earlier.flags != material.flags)) {
      ImportRefuse(LOG_LEVEL_WARNING, label,
                   "materials %u and %u are both named \"%s\" (letter case aside) but differ; a material is found by "
                   "its name",
                   first->second, i, name.c_str());
      return false;
    }
  }
  // Each point's weights must fit the skin's point record, in point order.
  std::vector<uint32_t> perPoint(np, 0);
  for (const SPskWeight& w : psk.weights) ++perPoint[w.point];
  // The number of weights of the points before p, in 64 bits. Points with 3, 2 and 4 weights give
  // point 2 a start of 5 with 4 weights.
  uint64_t first = 0;
  for (uint32_t p = 0; p < np; first += perPoint[p], ++p)
    if (!ORB_SkinWeightsFit(first, perPoint[p])) {
      ImportRefuse(LOG_LEVEL_WARNING, label,
                   "point %u has %u weights after %llu of the points before it; a skin holds at most %u a point, "
                   "starting at most at weight %u",
                   p, perPoint[p], static_cast<unsigned long long>(first), ORB_SKIN_MAX_POINT_WEIGHTS,
                   ORB_SKIN_MAX_FIRST_WEIGHT);
      return false;
    }
  return true;
}

// Refuses a parent index outside the bones, bone 0's stored parent included, then any ancestry
// that loops.
bool PskImportCheckSkeleton(const SPskFile& psk) {
  const uint32_t n = psk.bones.GetCount();
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = psk.bones[i].parent;
    if (p >= n) {
      ImportRefuse(LOG_LEVEL_WARNING, nullptr,
                   "Aborting import; Bone %d (%s) has out-of-bounds parent %d (only %d bones present)", int32_t(i),
                   Trimmed(psk.bones[i].name).c_str(), int32_t(p), int32_t(n));
      return false;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t steps = 1;
    for (uint32_t p = ParentOf(psk, i); p != kNoParent; p = ParentOf(psk, p), ++steps)
      if (p == i || steps > n) {
        ImportRefuse(LOG_LEVEL_WARNING, nullptr, "Aborting import; Bone %d (%s) has circular dependency in ancestry",
                     int32_t(i), Trimmed(psk.bones[i].name).c_str());
        return false;
      }
  }
  return true;
}

bool ImportPsk(const SPskFile& psk, const char* path, ROrbFile* file, const char* lodClassName) {
  // The path, or "PSK data" without one, names the file in every refusal.
  if (!PskImportCheck(psk, path ? path : "PSK data")) return false;
  const std::string fallback = ImportDefaultPrefix(path);
  bool cancelled = false;
  const std::string prefix = ImportAskPrefix(fallback.c_str(), cancelled);
  // Cancelling the prefix box stops the import before any slot is filled.
  if (cancelled) return false;

  SImportSlot slots[PSK_SLOT_COUNT];
  CReplaceList list;
  PskImportSlots(file, prefix, lodClassName, slots, list);
  if (!PskImportCheckNames(file, slots, path ? path : "PSK data")) return false;
  std::vector<bool> chosen;
  // A false result from the replace box stops the import. Otherwise each listed slot the user
  // chose is switched to create, and the rest keep their existing object.
  if (!list.ReplaceListAsk(chosen)) return false;
  for (SImportSlot& slot : slots)
    if (slot.listPosition >= 0 && chosen[size_t(slot.listPosition)]) slot.create = true;

  // A skeleton that cannot be built is refused while nothing has changed yet.
  if (slots[PSK_SLOT_HIERARCHY].create && !PskImportCheckSkeleton(psk)) return false;

  if (!ImportGetUser()->UserYesNo("Confirm Import", ConfirmationText(psk, slots).c_str())) return false;
  // The temporary build lives to the end of the statement, while psk, prefix and slots stay alive.
  CPskBuild(psk, file, prefix, slots).Run();
  return true;
}

bool CreateFromPSK(const char* path, ROrbFile* file, const char* lodClassName) {
  SPskFile psk;
  // A file that cannot be read stops the import before any box is shown.
  if (!PskFileRead(path, psk)) return false;
  return ImportPsk(psk, path, file, lodClassName);
}

}  // namespace Meshport
