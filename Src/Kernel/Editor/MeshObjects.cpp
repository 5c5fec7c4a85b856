#include "Editor/MeshObjects.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/DatString.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Core/WinBoxes.h"
#include "Editor/EdFileCommands.h"
#include "Ent/OrbBlueprint.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbObjectName.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace TRV {

VVec3 MESH_UnitOrZero(const VVec3& v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return VVec3(0.0f, 0.0f, 0.0f);
  const float largest = std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
  if (largest == 0.0f) return VVec3(0.0f, 0.0f, 0.0f);
  VVec3 scaled = v / largest;
  const float length = scaled.Length();
  return scaled / length;
}

ROrbFile* MESH_CommandFile(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  return file && file->OrbFileRequestModify() ? file : nullptr;
}

int32_t MESH_CommandDisabled(RObject* object) { return MESH_CommandFile(object) ? 0 : 1; }

namespace {

// The unit normal of the triangle (p0, p1, p2), wound as the renderer's front faces.
VVec3 FaceNormal(const VVec3& p0, const VVec3& p1, const VVec3& p2) { return -MESH_UnitOrZero((p0 - p1) ^ (p2 - p1)); }

// Why the mesh cannot be built, or null when it is consistent.
const char* Inconsistency(uint32_t pointCount, const VVec3* points, uint32_t uvCount, const VVec2* uvs,
                          uint32_t vertexCount, const uint16_t* vertexPoints, const uint16_t* vertexUVs,
                          uint32_t triangleCount, const uint16_t* triangleVertices, uint32_t& at) {
  at = 0;
  if (pointCount > MESH_MAX_INDEXED) return "more points than 16-bit indices reach";
  if (uvCount > MESH_MAX_INDEXED) return "more texture coordinates than 16-bit indices reach";
  if (vertexCount > MESH_MAX_INDEXED) return "more vertices than 16-bit indices reach";
  if ((pointCount && !points) || (uvCount && !uvs) || (vertexCount && (!vertexPoints || !vertexUVs)) ||
      (triangleCount && !triangleVertices))
    return "an array is missing";
  for (at = 0; at < vertexCount; ++at) {
    if (vertexPoints[at] >= pointCount) return "a vertex's point is past the points";
    if (vertexUVs[at] >= uvCount) return "a vertex's texture coordinate is past the texture coordinates";
  }
  for (uint64_t corner = 0; corner < uint64_t(triangleCount) * 3; ++corner)
    if (triangleVertices[corner] >= vertexCount) {
      at = uint32_t(corner / 3);
      return "a triangle corner is past the vertices";
    }
  return nullptr;
}

// Makes one object of the set: named, linked under the file, with its standard
// attributes, flagged modified.
template <typename T>
T* NewObject(ROrbFile* file, const char* format, const char* baseName) {
  CDatString name;
  name.Setf(format, baseName);
  T* object = static_cast<T*>(T::StaticNew());
  object->OrbItemSetName(COrbRefString(*name));
  object->OrbItemSetParent(file);
  object->OrbObjInitAttributes();
  object->OrbObjSetModified();
  return object;
}

// Per point, the sum of the face normals of the triangles at it, read from the
// level's adjacency. A triangle with two corners on one point has an edge without a
// half-edge and no normal.
void SumFromLinks(ROrbTrianglesData::CTriLevel& level, const VVec3* points, uint32_t pointCount,
                  std::vector<VVec3>& sums) {
  const TDatArray<SEntModelLinksTri>& tris = level.LevelGetLinkTriArray();
  const TDatArray<SEntModelLinksEdge>& edges = level.LevelGetEdgeArray();
  const TDatArray<SEntModelLinksPoint>& linkPoints = level.LevelGetLinkPointArray();
  const TDatArray<uint16_t>& connects = level.LevelGetConnectArray();
  std::vector<VVec3> faces(tris.GetCount(), VVec3(0.0f, 0.0f, 0.0f));
  for (uint32_t t = 0; t < tris.GetCount(); ++t) {
    uint32_t corner[3];
    bool usable = true;
    for (int c = 0; c < 3 && usable; ++c) {
      const uint16_t e = tris[t].edges[c];
      usable = e != ENT_LINKS_NONE && e < edges.GetCount() && edges[e].start < pointCount;
      if (usable) corner[c] = edges[e].start;
    }
    if (usable) faces[t] = FaceNormal(points[corner[0]], points[corner[1]], points[corner[2]]);
  }
  for (uint32_t p = 0; p < linkPoints.GetCount() && p < pointCount; ++p) {
    const SEntModelLinksPoint& lp = linkPoints[p];
    for (uint32_t j = 0; j < lp.triCount; ++j) {
      const uint64_t at = uint64_t(lp.triList) + j;
      if (at < connects.GetCount() && connects[uint32_t(at)] < faces.size()) sums[p] += faces[connects[uint32_t(at)]];
    }
  }
}

// The same sums straight from the triangles, for a level whose adjacency cannot be
// built. Each triangle counts once at each of its corner points, in triangle order,
// as the adjacency lists them.
void SumFromTriangles(const VVec3* points, const uint16_t* vertexPoints, uint32_t triangleCount,
                      const uint16_t* triangleVertices, std::vector<VVec3>& sums) {
  for (uint32_t t = 0; t < triangleCount; ++t) {
    const uint32_t p0 = vertexPoints[triangleVertices[3 * t]];
    const uint32_t p1 = vertexPoints[triangleVertices[3 * t + 1]];
    const uint32_t p2 = vertexPoints[triangleVertices[3 * t + 2]];
    if (p0 == p1 || p1 == p2 || p2 == p0) continue;
    const VVec3 n = FaceNormal(points[p0], points[p1], points[p2]);
    sums[p0] += n;
    sums[p1] += n;
    sums[p2] += n;
  }
}

}  // namespace

namespace {

// The names of a set after its base name, in the order they are made.
const char* const kSetNameFormats[] = {"%sHierarchy", "%sVertices", "%sTriangles", "%sBonePoints",
                                       "%sMaterials", "%sTexUV",    "%sModel",     "%s"};

}  // namespace

const char* MESH_SetNameRefused(ROrbFile* file, const char* baseName) {
  static CDatString reason;
  if (!baseName) baseName = "";
  // Blanks around the base name are a fault of every name of the set: said of the
  // name as typed (blanks alone: a name is needed).
  const size_t length = std::strlen(baseName);
  if (length == 0 || baseName[0] == ' ' || baseName[length - 1] == ' ') {
    if (const char* fault = ORB_ObjectNameFault(baseName)) {
      reason = fault;
      return *reason;
    }
  }
  for (const char* format : kSetNameFormats) {
    const CDatString name(STR_Va(format, baseName));
    if (const char* refused = ORB_ObjectNameRefused(file, *name)) {
      reason = refused;
      return *reason;
    }
  }
  return nullptr;
}

bool MESH_AskBaseName(ROrbFile* file, const char* caption, const char* proposal, CDatString& name) {
  for (;;) {
    const char* typed =
        WIN_InputBox(caption, proposal, "%s", "Please provide a base name for the entity blueprint and related objects.");
    if (!typed) return false;
    // An empty base name is refused in a box that says why, as any other.
    const CDatString answer(typed);
    CDatString fault;
    if (double unused = 0.0; !FIELD_Read(MESH_BASE_NAME_FIELD, *answer, unused, fault)) {
      ED_ShowNameRefusal(caption, *fault, true);
      continue;
    }
    const char* refused = MESH_SetNameRefused(file, *answer);
    // Every name of the set is typed with the base name: one the workspace holds
    // in other letters would be made in those ("cube" as "Cube", "CubeModel" ...).
    for (size_t i = 0; !refused && i < sizeof(kSetNameFormats) / sizeof(kSetNameFormats[0]); ++i)
      refused = ORB_TypedSpellingRefused(STR_Va(kSetNameFormats[i], *answer), nullptr);
    if (!refused) refused = ORB_TypedSpellingRefused(STR_Va("%sMaterial", *answer), nullptr);
    if (refused) {
      ED_ShowNameRefusal(caption, refused, true);
      continue;
    }
    name = answer;
    return true;
  }
}

bool CreateMeshObjects(ROrbFile* file, const char* baseName, uint32_t pointCount, const VVec3* points,
                       const VVec3* normals, uint32_t uvCount, const VVec2* uvs, uint32_t vertexCount,
                       const uint16_t* vertexPoints, const uint16_t* vertexUVs, uint32_t triangleCount,
                       const uint16_t* triangleVertices) {
  if (!baseName) baseName = "";
  if (!file) {
    LOG_Warnf("CreateMeshObjects: \"%s\": no file to make the objects in", baseName);
    return false;
  }
  uint32_t at = 0;
  if (const char* why = Inconsistency(pointCount, points, uvCount, uvs, vertexCount, vertexPoints, vertexUVs,
                                      triangleCount, triangleVertices, at)) {
    LOG_Warnf("CreateMeshObjects: \"%s\": %s (entry %u); nothing made", baseName, why, at);
    return false;
  }

  // 1. The hierarchy: one root bone at the origin.
  ROrbBoneHierarchy* hierarchy = NewObject<ROrbBoneHierarchy>(file, "%sHierarchy", baseName);
  if (ROrbBoneHierarchyData* data = hierarchy->HierGetData(false)) {
    ROrbBoneHierarchyNode* root = new ROrbBoneHierarchyNode();
    data->HierGetNodes().SetCount(1);
    data->HierGetNodes()[0].Set(root);
    root->NodeSetIndex(0);
    root->NodeSetName("Root");
    root->NodeSetCoords(VCoords3(), false);
  }

  // 2. The vertices, each with its own colour and one texture stage.
  ROrbVertices* vertices = NewObject<ROrbVertices>(file, "%sVertices", baseName);
  ROrbVerticesData* vertexData = vertices->OrbVerticesGetData(false);
  if (vertexData) {
    TDatArray<SEntModelVertex>& records = vertexData->VerticesGetVertices();
    TDatArray<uint16_t>& stage = vertexData->VerticesGetStageUVs();
    records.SetCount(vertexCount);
    stage.SetCount(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      records[i] = SEntModelVertex{vertexPoints[i], vertexPoints[i], uint16_t(i), 0};
      stage[i] = vertexUVs[i];
    }
  }
  IOrbAttrTable* attributes = vertices->OrbObjGetAttributes();
  attributes->AttrTableSetIntNamed("PointCount", 0, int32_t(pointCount));
  attributes->AttrTableSetIntNamed("NormalCount", 0, int32_t(pointCount));
  attributes->AttrTableSetIntNamed("ColorCount", 0, int32_t(vertexCount));
  attributes->AttrTableSetIntNamed("TexUVCount", 0, int32_t(uvCount));

  // 3. The triangles: one full level, its draw batches, then its adjacency.
  ROrbTriangles* triangles = NewObject<ROrbTriangles>(file, "%sTriangles", baseName);
  ROrbTrianglesData::CTriLevel* level = nullptr;
  if (ROrbTrianglesData* data = triangles->OrbTrianglesGetData(false)) {
    data->TrianglesRemoveLevels(0, data->TrianglesGetLevels().GetCount());
    data->TrianglesAddLevels(1);
    level = &data->TrianglesGetLevels()[0];
    level->LevelSetIndex(0);
    level->LevelSetDetail(1.0f);
    level->LevelSetVertexCount(vertexCount);
    level->LevelSetPointCount(pointCount);
    level->LevelSetNormalCount(pointCount);
    TDatArray<SEntModelTrisTri>& tris = level->LevelGetTriArray();
    tris.SetCount(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
      tris[t] =
          SEntModelTrisTri{0, {triangleVertices[3 * t], triangleVertices[3 * t + 1], triangleVertices[3 * t + 2]}};
    level->LevelBuildTriPrims();
  }
  // A level past the adjacency's 16-bit limits keeps none (logged by the build):
  // drawing does not need it, and the normals below do without.
  const bool linked = level && level->LevelBuildTriLinks(vertexData);
  attributes = triangles->OrbObjGetAttributes();
  attributes->AttrTableSetIntNamed("MaterialCount", 0, 1);
  attributes->AttrTableSetIntNamed("TriCount", 0, int32_t(triangleCount));
  attributes->AttrTableSetIntNamed("VertexCount", 0, int32_t(vertexCount));
  attributes->AttrTableSetIntNamed("PointCount", 0, int32_t(pointCount));
  attributes->AttrTableSetIntNamed("NormalCount", 0, int32_t(pointCount));

  // 4. The bone points: every point and normal on the root bone alone.
  ROrbBonePoints* bonePoints = NewObject<ROrbBonePoints>(file, "%sBonePoints", baseName);
  if (ROrbBonePointsData* data = bonePoints->BonePointsGetData(false)) {
    std::vector<VVec3> unit(pointCount, VVec3(0.0f, 0.0f, 0.0f));
    if (normals) {
      for (uint32_t i = 0; i < pointCount; ++i) unit[i] = normals[i];
    } else if (linked) {
      SumFromLinks(*level, points, pointCount, unit);
    } else {
      SumFromTriangles(points, vertexPoints, triangleCount, triangleVertices, unit);
    }
    data->BonePointsGetBoneNames().SetCount(1);
    data->BonePointsGetBoneNames()[0] = COrbRefString("Root");
    TDatArray<SEntModelSkinPoint>& skinPoints = data->BonePointsGetPoints();
    TDatArray<SEntModelSkinNormal>& skinNormals = data->BonePointsGetNormals();
    skinPoints.SetCount(pointCount);
    skinNormals.SetCount(pointCount);
    for (uint32_t i = 0; i < pointCount; ++i) {
      SEntModelSkinPoint& point = skinPoints[i];
      point.position = points[i];
      point.weights.AddItem(SEntModelSkinWeight{0, 1.0f});
      point.boneLocals.AddItem(points[i]);
      SEntModelSkinNormal& normal = skinNormals[i];
      normal.normal = MESH_UnitOrZero(unit[i]);
      normal.point = i;
      normal.boneLocals.AddItem(normal.normal);
    }
  }
  bonePoints->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);

  // 5. One material with the default texture.
  CDatString materialName;
  materialName.Setf("%sMaterial", baseName);
  ROrbMaterials* materials = NewObject<ROrbMaterials>(file, "%sMaterials", baseName);
  if (ROrbMaterialsData* data = materials->OrbMaterialsGetData(false))
    data->MaterialsDataAddMaterial(*materialName)->MaterialGetLevel0().stages[0].StageSetTextureName("default");

  // 6. One frame of texture coordinates.
  ROrbTexUVFrames* texUV = NewObject<ROrbTexUVFrames>(file, "%sTexUV", baseName);
  if (ROrbTexUVFramesData* data = texUV->OrbTexUVFramesGetData(false)) {
    TDatArray<TDatArray<SOrbTexUV>>& frames = data->TexUVFramesGetFrames();
    frames.SetCount(1);
    frames[0].SetCount(uvCount);
    for (uint32_t i = 0; i < uvCount; ++i) frames[0][i] = SOrbTexUV{uvs[i].x, uvs[i].y};
  }

  // 7. The model naming the parts.
  ROrbModel* model = NewObject<ROrbModel>(file, "%sModel", baseName);
  attributes = model->OrbObjGetAttributes();
  attributes->AttrTableSetObjectNamed("Vertices", 0, vertices);
  attributes->AttrTableSetObjectNamed("Triangles", 0, triangles);
  attributes->AttrTableSetObjectNamed("BonePoints", 0, bonePoints);
  attributes->AttrTableSetObjectNamed("PointFrames", 0, nullptr);
  attributes->AttrTableSetObjectNamed("ColorFrames", 0, nullptr);
  attributes->AttrTableSetObjectNamed("TexUVFrames", 0, texUV);
  attributes->AttrTableSetObjectNamed("Materials", 0, materials);
  attributes->AttrTableSetStringNamed("MaterialName", 0, *materialName);

  // 8. The blueprint, named by the base name itself.
  ROrbBlueprint* blueprint = NewObject<ROrbBlueprint>(file, "%s", baseName);
  blueprint->OrbObjGetAttributes()->AttrTableSetObjectNamed("Model", 0, model);
  return true;
}

}  // namespace TRV
