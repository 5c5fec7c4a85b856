/*
 * Binds a model object to its parts through its attribute table and serves the entity runtime's
 * model interface from those parts. The vertices, triangles, bone points, point frames and colour
 * frames are held as one reference each. The texture-UV frames and the material sets are held as
 * lists indexed like their attributes. OrbObjInitAttributes binds all of them, and
 * OrbObjAttributeSet rebinds the one part whose attribute changed. The getters cast the held
 * references back, giving null when a part is gone or is of another class. Counts are read from
 * the parts' attributes, nodes come from the bone hierarchy, and vertex evaluation writes defaults
 * before the skin and frames fill the entity's buffers.
 */
#include "Orb/OrbModel.h"

#include <strings.h>

#include "Core/DatString.h"
#include "Core/Lib.h"
#include "Core/Vec.h"
#include "Orb/EntModelSkin.h"
#include "Orb/EntVertexEval.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbVertices.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbModel, ROrbModelBase, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbModel)

namespace {

// ORB_AddStdAttrs registers these on the class and ORB_InitStdAttrs on each object. The follow
// functions below look up these same names.
const SOrbStdAttrSpec kOrbModelStdAttrs[] = {
    {"Vertices", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"Triangles", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"BonePoints", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"PointFrames", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"ColorFrames", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"TexUVFrames", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
    {"Materials", IOrbAttrTable::ATTR_OBJECT, 0.0f, IOrbAttrTable::ATTR_FLAG_NOTIFYSET},
};
constexpr uint32_t kOrbModelStdAttrCount = sizeof(kOrbModelStdAttrs) / sizeof(kOrbModelStdAttrs[0]);

// Fills the descriptor's range with `value`; nothing without data.
template <typename T>
void FillRange(CEntVertexEval::SBuffer& buffer, const T& value) {
  // A descriptor without data is skipped. Otherwise entries first to first+count-1 of the data are
  // written.
  if (!buffer.data) return;
  T* out = static_cast<T*>(buffer.data);
  // The end is computed in 64 bits so that first plus count cannot wrap: first 0xFFFFFFF0 with
  // count 0x20 gives an end of 0x100000010 rather than 0x10.
  for (uint64_t i = buffer.first, end = uint64_t(buffer.first) + buffer.count; i < end; ++i) out[i] = value;
}

// Fills entries of `list` from the attribute `name` of index 0, 1, ... while each
// names an object of class T.
template <typename T>
void FollowList(IOrbAttrTable* table, const char* name, TDatArray<CRefPtr>& list) {
  // The list is cleared first so that stale entries do not survive. The loop stops at the first
  // index whose value is missing or is not a T, so a gap or a wrong class ends the list there.
  list.Clear();
  for (uint32_t index = 0;; ++index) {
    T* part = ObjCast<T>(table->AttrTableGetObjectNamed(name, index, nullptr));
    if (!part) break;
    // AddDefault returns the index of the new entry, which is then pointed at the part.
    list[list.AddDefault(1)].Set(part);
  }
}

// Points entry `index` of `list` (grown with null entries) at `object` as a T.
template <typename T>
void FollowEntry(TDatArray<CRefPtr>& list, uint32_t index, ROrbObject* object) {
  // Example: with a list of 2 and index 4, three null entries are added, giving 5, and entry 4 is
  // then set. An object that is not of class T is stored as null.
  if (index >= list.GetCount()) list.AddDefault(index + 1 - list.GetCount());
  list[index].Set(ObjCast<T>(object));
}

}  // namespace

void ROrbModel::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbModel");
  c->OrbObjClassSetLabelText("Model");
  c->OrbObjClassSetDescription(
      "These objects describe the structure of a polygonal model used by Entity\n"
      "objects.  Models are a combination of various other object types including\n"
      "triangle, vertex, and bone information.\n");
  c->OrbObjClassSetImage(141, LIB_GetLibraryHandle());
  ORB_AddStdAttrs(c, kOrbModelStdAttrs, kOrbModelStdAttrCount);
}

// --- Following the attributes --------------------------------------------------

void ROrbModel::FollowSingleParts() {
  // Each single part is read from index 0 of its attribute. A missing value, or one of another
  // class, binds null.
  IOrbAttrTable* table = OrbObjGetAttributes();
  mVertices.Set(ObjCast<ROrbVertices>(table->AttrTableGetObjectNamed("Vertices", 0, nullptr)));
  mTriangles.Set(ObjCast<ROrbTrianglesBase>(table->AttrTableGetObjectNamed("Triangles", 0, nullptr)));
  mBonePoints.Set(ObjCast<ROrbBonePoints>(table->AttrTableGetObjectNamed("BonePoints", 0, nullptr)));
  mPointFrames.Set(ObjCast<ROrbPointFramesBase>(table->AttrTableGetObjectNamed("PointFrames", 0, nullptr)));
  mColorFrames.Set(ObjCast<ROrbColorFrames>(table->AttrTableGetObjectNamed("ColorFrames", 0, nullptr)));
}

void ROrbModel::OrbObjInitAttributes() {
  ORB_InitStdAttrs(this, kOrbModelStdAttrs, kOrbModelStdAttrCount);
  // The single parts are bound first, then each list is rebuilt from index 0.
  FollowSingleParts();
  IOrbAttrTable* table = OrbObjGetAttributes();
  FollowList<ROrbTexUVFrames>(table, "TexUVFrames", mTexUVFrames);
  FollowList<ROrbMaterials>(table, "Materials", mMaterials);
}

bool ROrbModel::OrbObjAttributeSet(uint32_t handle) {
  IOrbAttrTable* table = OrbObjGetAttributes();
  if (!handle) {
    // A record was removed, and which one is not told: a part whose attribute went
    // must not stay bound.
    FollowSingleParts();
    return true;
  }
  // The value is read once and cast for the matching part. A value that is not of that part's
  // class unbinds the part.
  ROrbObject* value = table->AttrTableGetObject(handle, nullptr);
  if (ORB_IsAttr(this, handle, "Vertices"))
    mVertices.Set(ObjCast<ROrbVertices>(value));
  else if (ORB_IsAttr(this, handle, "Triangles"))
    mTriangles.Set(ObjCast<ROrbTrianglesBase>(value));
  else if (ORB_IsAttr(this, handle, "BonePoints"))
    mBonePoints.Set(ObjCast<ROrbBonePoints>(value));
  else if (ORB_IsAttr(this, handle, "PointFrames"))
    mPointFrames.Set(ObjCast<ROrbPointFramesBase>(value));
  else if (ORB_IsAttr(this, handle, "ColorFrames"))
    mColorFrames.Set(ObjCast<ROrbColorFrames>(value));
  else if (strcasecmp(table->AttrTableGetName(handle), "TexUVFrames") == 0)
    FollowEntry<ROrbTexUVFrames>(mTexUVFrames, table->AttrTableGetIndex(handle), value);
  else if (strcasecmp(table->AttrTableGetName(handle), "Materials") == 0)
    FollowEntry<ROrbMaterials>(mMaterials, table->AttrTableGetIndex(handle), value);
  return true;
}

// --- Parts ---------------------------------------------------------------------

ROrbVertices* ROrbModel::OrbModelGetVertices() { return ObjCast<ROrbVertices>(mVertices.GetObject()); }

ROrbTrianglesBase* ROrbModel::OrbModelGetTriangles() { return ObjCast<ROrbTrianglesBase>(mTriangles.GetObject()); }

ROrbBonePoints* ROrbModel::OrbModelGetBonePoints() { return ObjCast<ROrbBonePoints>(mBonePoints.GetObject()); }

ROrbPointFramesBase* ROrbModel::OrbModelGetPointFrames() {
  return ObjCast<ROrbPointFramesBase>(mPointFrames.GetObject());
}

ROrbColorFrames* ROrbModel::OrbModelGetColorFrames() { return ObjCast<ROrbColorFrames>(mColorFrames.GetObject()); }

ROrbTexUVFrames* ROrbModel::OrbModelGetTexUVFrames(uint32_t stage) {
  // An index out of range, or a null entry left by FollowEntry's growth, gives null.
  return stage < mTexUVFrames.GetCount() ? ObjCast<ROrbTexUVFrames>(mTexUVFrames[stage].GetObject()) : nullptr;
}

ROrbMaterials* ROrbModel::OrbModelGetMaterialSet(uint32_t index) {
  return index < mMaterials.GetCount() ? ObjCast<ROrbMaterials>(mMaterials[index].GetObject()) : nullptr;
}

// --- Nodes and materials ---------------------------------------------------------

uint32_t ROrbModel::OrbModelGetNodeCount() {
  // Nodes come from the bone points' hierarchy. Without bone points or without a hierarchy the
  // count is 0.
  ROrbBonePoints* skin = OrbModelGetBonePoints();
  ROrbBoneHierarchy* hierarchy = skin ? skin->BonePointsGetHierarchy() : nullptr;
  return hierarchy ? hierarchy->HierGetNodeCount() : 0;
}

REntNode* ROrbModel::OrbModelGetNode(uint32_t index) {
  ROrbBonePoints* skin = OrbModelGetBonePoints();
  ROrbBoneHierarchy* hierarchy = skin ? skin->BonePointsGetHierarchy() : nullptr;
  return hierarchy ? hierarchy->HierGetNode(index) : nullptr;
}

REntNode* ROrbModel::OrbModelGetNodeNamed(const char* name) {
  if (!name) return nullptr;
  ROrbBonePoints* skin = OrbModelGetBonePoints();
  ROrbBoneHierarchy* hierarchy = skin ? skin->BonePointsGetHierarchy() : nullptr;
  return hierarchy ? hierarchy->HierGetNodeNamed(name) : nullptr;
}

// The material count is read from the triangles part's MaterialCount attribute, not from the
// material sets.
uint32_t ROrbModel::OrbModelGetMaterialCount() { return ORB_GetCountAttr(OrbModelGetTriangles(), "MaterialCount"); }

REntMaterial* ROrbModel::OrbModelGetMaterial(uint32_t index) {
  // An index past the triangles' count answers null before any name is read.
  if (index >= OrbModelGetMaterialCount()) return nullptr;
  // A copy: the table's text buffer may be reused by the look-up's own reads.
  CDatString name(OrbObjGetAttributes()->AttrTableGetStringNamed("MaterialName", index, ""));
  // An empty name gives null. Otherwise the name is looked up across all of the model's material
  // sets.
  return name.GetLength() ? OrbModelGetMaterialNamed(*name) : nullptr;
}

REntMaterial* ROrbModel::OrbModelGetMaterialNamed(const char* name) {
  if (!name) return nullptr;
  // The sets are searched in list order, and the first set holding a material of that name wins.
  // Null set entries are skipped.
  for (uint32_t i = 0; i < mMaterials.GetCount(); ++i)
    if (ROrbMaterials* set = OrbModelGetMaterialSet(i))
      if (REntMaterial* material = set->MaterialsGetMatNamed(name)) return material;
  return nullptr;
}

// --- Counts of the vertices ------------------------------------------------------

uint32_t ROrbModel::OrbModelGetColorCount() { return ORB_GetCountAttr(OrbModelGetVertices(), "ColorCount"); }

uint32_t ROrbModel::OrbModelGetTextureStageCount() {
  return ORB_GetCountAttr(OrbModelGetVertices(), "TextureStageCount");
}

uint32_t ROrbModel::OrbModelGetTexUVCount(uint32_t stage) {
  ROrbVertices* vertices = OrbModelGetVertices();
  if (!vertices) return 0;
  int32_t count = vertices->OrbObjGetAttributes()->AttrTableGetIntNamed("TexUVCount", stage, 0);
  // A negative or missing count reads as 0.
  return count > 0 ? uint32_t(count) : 0;
}

// --- IEntModel ---------------------------------------------------------------------

uint32_t ROrbModel::ModelGetVertexCount() { return ORB_GetCountAttr(OrbModelGetVertices(), "VertexCount"); }

SEntModelVertex* ROrbModel::ModelGetVertices() {
  ROrbVertices* vertices = OrbModelGetVertices();
  ROrbVerticesData* data = vertices ? vertices->OrbVerticesGetData(false) : nullptr;
  // An empty vertex array answers null rather than a pointer to no elements.
  if (!data || data->VerticesGetVertices().IsEmpty()) return nullptr;
  return data->VerticesGetVertices().GetData();
}

uint32_t ROrbModel::ModelGetTextureStageCount() { return OrbModelGetTextureStageCount(); }

uint16_t* ROrbModel::ModelGetVertexUVs(uint32_t stage) {
  if (stage >= ModelGetTextureStageCount()) return nullptr;
  ROrbVerticesData* data = OrbModelGetVertices()->OrbVerticesGetData(false);
  if (!data) return nullptr;
  uint32_t vertexCount = data->VerticesGetVertices().GetCount();
  TDatArray<uint16_t>& uvs = data->VerticesGetStageUVs();
  // The stage count read may be the stored one; the loaded indices decide.
  if (!vertexCount || uint64_t(stage + 1) * vertexCount > uvs.GetCount()) return nullptr;
  return uvs.GetData() + size_t(stage) * vertexCount;
}

uint32_t ROrbModel::ModelGetLevelCount() {
  ROrbTrianglesBase* triangles = OrbModelGetTriangles();
  return triangles ? triangles->TrisGetLevelCount() : 0;
}

IEntModelLevel* ROrbModel::ModelGetLevel(uint32_t index) {
  ROrbTrianglesBase* triangles = OrbModelGetTriangles();
  return triangles ? triangles->TrisGetLevel(index) : nullptr;
}

// Choosing the level for a detail value is left to the triangles part. Without triangles the
// result is null.
IEntModelLevel* ROrbModel::ModelGetLevelForDetail(float detail) {
  ROrbTrianglesBase* triangles = OrbModelGetTriangles();
  return triangles ? triangles->TrisGetLevelForDetail(detail) : nullptr;
}

// The bone points object serves as the skin, so this is null when there are no bone points.
IEntModelSkin* ROrbModel::ModelGetSkin() { return OrbModelGetBonePoints(); }

// --- Evaluation --------------------------------------------------------------------

bool ROrbModel::OrbModelVertexEval(REntEntity* entity, CEntVertexEval& eval) {
  // Without an entity nothing is written and the result is false. Otherwise the result is true
  // whether or not any part evaluated.
  if (!entity) return false;
  CEntVertexEval::SBuffer& points = eval.buffers[CEntVertexEval::BUFFER_POINTS];
  CEntVertexEval::SBuffer& normals = eval.buffers[CEntVertexEval::BUFFER_NORMALS];
  CEntVertexEval::SBuffer& tangents = eval.buffers[CEntVertexEval::BUFFER_TANGENTS];
  CEntVertexEval::SBuffer& colors = eval.buffers[CEntVertexEval::BUFFER_COLORS];

  // The skin is asked once for points, normals and tangents together.
  if (points.BufferIsWanted() || normals.BufferIsWanted() || tangents.BufferIsWanted()) {
    ROrbBonePoints* skin = OrbModelGetBonePoints();
    // A skin that cannot evaluate (no data, no bound bones) leaves the rest pose's
    // defaults rather than whatever the buffers held.
    if (!skin || !skin->BonePointsEval(entity, eval)) {
      // The defaults are points at the origin, normals along +Z, and tangents along +X with
      // binormals along +Y.
      if (points.BufferIsWanted()) FillRange(points, VVec3(0.0f, 0.0f, 0.0f));
      if (normals.BufferIsWanted()) FillRange(normals, VVec3(0.0f, 0.0f, 1.0f));
      if (tangents.BufferIsWanted()) {
        SEntModelSkinTangentPair axes;
        axes.tangent = VVec3(1.0f, 0.0f, 0.0f);
        axes.binormal = VVec3(0.0f, 1.0f, 0.0f);
        FillRange(tangents, axes);
      }
    }
  }

  // Frames hold only as many entries as they were made with: the defaults go first
  // so that elements past a frame's end are not left as they were.
  if (colors.BufferIsWanted()) {
    // Colours start as opaque white, and the colour frames then overwrite the entries they cover.
    FillRange(colors, uint32_t(0xFFFFFFFFu));
    if (ROrbColorFrames* frames = OrbModelGetColorFrames()) frames->ColorFramesEval(entity, eval, 0.0f);
  }
  // Each texture-stage buffer is handled on its own. A stage without UV frames keeps 0.5, 0.5 in
  // every entry.
  for (uint32_t stage = 0; stage < CEntVertexEval::TEXTURE_STAGE_COUNT; ++stage) {
    CEntVertexEval::SBuffer& uvs = eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0 + stage];
    if (!uvs.BufferIsWanted()) continue;
    FillRange(uvs, SOrbTexUV{0.5f, 0.5f});
    // The same stage number selects both the frames list entry and the buffer being filled.
    if (ROrbTexUVFrames* frames = OrbModelGetTexUVFrames(stage)) frames->TexUVFramesEval(entity, eval, 0.0f, stage);
  }
  return true;
}

}  // namespace TRV
