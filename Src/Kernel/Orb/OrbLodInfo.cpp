/*
 * Builds and stores a progressive-mesh level-of-detail record from a model's level-0 triangles and
 * vertices. Construct runs InitModel, which checks the model and copies it into working arrays:
 * points with their vertices, triangles and neighbours, vertex groups, and positions and UVs read
 * from a temporary entity. It then gives every vertex its cheapest collapse and applies the
 * cheapest one again and again, recording the triangles each collapse removes and adds. It writes
 * the counts to attributes, hands the result to the reorder steps and frees the working arrays.
 * Load and Save take every count from those attributes; the block itself holds triangles, collapse
 * lists and three maps.
 */
#include "Orb/OrbLodInfo.h"

#include <cmath>
#include <numeric>

#include "Core/Class.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/Str.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/EntEntity.h"
#include "Orb/EntVertexEval.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbLodInfo, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbLodInfo)
TRV_IMPLEMENT_CLASS_RECORD(ROrbLodInfoData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbLodInfoData)

namespace {

// Checked on load by ORB_BlockLoadAccepts and registered as the data class version.
constexpr uint32_t kOrbLodInfoDataVersion = 1;
const char* const kOwner = "ROrbLodInfoData";
// The cost that means "no collapse". Callers compare costs to it with ==, so every refusal must
// return exactly this value.
constexpr float kMax = ROrbLodInfoData::kNoCollapse;

// The five count attributes size every section of the data block in both Load and Save, so they
// must be set before a save.
const SOrbStdAttrSpec kOrbLodInfoStdAttrs[] = {
    {"LodCollapseCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"LodTriCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"LodVertexCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"LodPointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"LodNormalCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x10},
    {"SourceModel", IOrbAttrTable::ATTR_OBJECT, 0.0f, 0x10},
};
constexpr uint32_t kOrbLodInfoStdAttrCount = sizeof(kOrbLodInfoStdAttrs) / sizeof(kOrbLodInfoStdAttrs[0]);

// Cyclic corner order: kNext gives the next corner of a triangle and kPrev the one before, so
// corner 2's next is 0 and corner 0's previous is 2.
constexpr uint32_t kNext[3] = {1, 2, 0};
constexpr uint32_t kPrev[3] = {2, 0, 1};

// Reads little-endian words from a block, refusing to pass its end.
class CLodBlockReader {
 public:
  CLodBlockReader(const uint8_t* bytes, uint32_t size) : mBytes(bytes), mSize(size) {}
  // Never wraps, because U32 and U16 check Left() before they advance mPos.
  uint32_t Left() const { return mSize - mPos; }
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    const uint8_t* p = mBytes + mPos;
    // Little-endian: bytes 01 02 03 04 give 0x04030201.
    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    mPos += 4;
    return true;
  }
  bool U16(uint16_t& v) {
    if (Left() < 2) return false;
    v = uint16_t(mBytes[mPos] | (mBytes[mPos + 1] << 8));
    mPos += 2;
    return true;
  }

 private:
  const uint8_t* mBytes;
  uint32_t mSize;
  uint32_t mPos = 0;
};

// A count followed by that many u32 entries, each below `limit`.
bool ReadIndexList(CLodBlockReader& in, TDatArray<uint32_t>& to, uint32_t limit) {
  uint32_t count;
  // The count is bounded by the bytes left before SetCount, so a corrupt count cannot allocate
  // more than the block could fill. With 12 bytes left, at most 3 entries are accepted.
  if (!in.U32(count) || count > in.Left() / 4) return false;
  to.SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    if (!in.U32(to[i]) || to[i] >= limit) return false;
  return true;
}

// `count` map entries, each below `count`.
bool ReadMap(CLodBlockReader& in, TDatArray<uint32_t>& to, uint32_t count) {
  // A map has no count prefix; its length comes from the attribute count, and every entry must
  // index within a map of that same length.
  if (count > in.Left() / 4) return false;
  to.SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    if (!in.U32(to[i]) || to[i] >= count) return false;
  return true;
}

// Appends in the byte order that CLodBlockReader::U32 reads.
void PutU32(TDatArray<uint8_t>& out, uint32_t v) {
  uint32_t at = out.Add(4);
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
  out[at + 2] = uint8_t(v >> 16);
  out[at + 3] = uint8_t(v >> 24);
}

void PutU16(TDatArray<uint8_t>& out, uint16_t v) {
  uint32_t at = out.Add(2);
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

// Destroys the temporary entity and blueprint however the evaluation ends, and
// leaves the blueprint's file as modified as it was.
class CTempEntity {
 public:
  CTempEntity() = default;
  // The entity is deleted before the blueprint it came from. The file is fetched first, because
  // the blueprint cannot be asked for it once deleted.
  ~CTempEntity() {
    delete mEntity;
    if (mBlueprint) {
      ROrbFile* file = mBlueprint->OrbObjGetFile();
      delete mBlueprint;
      if (file && !mFileWasModified) file->OrbFileClearModified();
    }
  }
  CTempEntity(const CTempEntity&) = delete;
  CTempEntity& operator=(const CTempEntity&) = delete;

  ROrbBlueprintBase* mBlueprint = nullptr;
  REntEntity* mEntity = nullptr;
  bool mFileWasModified = false;
};

}  // namespace

// Set only when the first call returns false and the opening call returns true, so Hide closes
// only a box this object recorded as shown.
CLodProgressBox::CLodProgressBox() : mShown(!WIN_ProgressBox(false, true) && WIN_ProgressBox(true, false)) {}

void CLodProgressBox::Hide() {
  if (mShown) WIN_ProgressBox(false, false);
  // Cleared so that a second Hide does nothing.
  mShown = false;
}

// --- Registration and attributes ---------------------------------------------

void ROrbLodInfo::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbLodInfo");
  c->OrbObjClassSetLabelText("Level-of-Detail Information");
  c->OrbObjClassSetDescription(
      "These objects contain triangle Level-of-Detail (LOD) reduction information\n"
      "in the form of a \"progressive mesh\" capable of choosing its triangle count\n"
      "at will.  This data is constructed from the vertices and triangles used by a\n"
      "Model object.  Once the data is present, the LOD information can be used to\n"
      "reorder the vertices for LOD compatibility, and then create new reduced\n"
      "triangle sets for lower detail levels.\n");
  c->OrbObjClassSetImage(158, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbLodInfoData::StaticGetClass());
  // The count comes from sizeof, so the table and its count cannot drift apart.
  ORB_AddStdAttrs(c, kOrbLodInfoStdAttrs, kOrbLodInfoStdAttrCount);
}

void ROrbLodInfoData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(kOrbLodInfoDataVersion); }

void ROrbLodInfo::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbLodInfoStdAttrs, kOrbLodInfoStdAttrCount); }

ROrbLodInfoData* ROrbLodInfo::OrbLodInfoGetData(bool loadedOnly) {
  // Null when there is no data object or it is not an ROrbLodInfoData.
  return ObjCast<ROrbLodInfoData>(OrbObjGetData(loadedOnly));
}

// --- Data block ----------------------------------------------------------------

bool ROrbLodInfoData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  // Everything is cleared first, so a refused block leaves empty arrays and no working mesh
  // behind.
  FreeWorking();
  mTris.Clear();
  mCollapses.Clear();
  mVertexMap.Clear();
  mPointMap.Clear();
  mNormalMap.Clear();
  mNormalCount = 0;
  if (!ORB_BlockLoadAccepts(file, version, kOrbLodInfoDataVersion, kOwner)) return false;
  ROrbObject* object = OrbObjDataGetObject();
  // The counts come from the object's attributes, not from the block, so the attributes must hold
  // the values Save wrote.
  uint32_t triCount = ORB_GetCountAttr(object, "LodTriCount");
  uint32_t collapseCount = ORB_GetCountAttr(object, "LodCollapseCount");
  uint32_t vertexCount = ORB_GetCountAttr(object, "LodVertexCount");
  uint32_t pointCount = ORB_GetCountAttr(object, "LodPointCount");
  uint32_t normalCount = ORB_GetCountAttr(object, "LodNormalCount");
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadBlockBytes(file, ORB_BlockBytesLeft(file), bytes, kOwner)) return false;
  CLodBlockReader in(bytes.GetData(), bytes.GetCount());
  const char* fault = nullptr;
  // A triangle takes 8 bytes and a collapse at least 8 (its two list counts), so a count above
  // Left()/8 cannot fit. With 80 bytes left, at most 10 triangles pass this check.
  if (triCount > in.Left() / 8 || collapseCount > in.Left() / 8) {
    fault = "its counts call for more bytes than it holds";
  } else {
    mTris.SetCount(triCount);
    for (uint32_t t = 0; t < triCount && !fault; ++t) {
      SLodTri& tri = mTris[t];
      // These reads are not checked one by one: the test above guarantees 8 bytes for every
      // triangle.
      in.U16(tri.vertex[0]);
      in.U16(tri.vertex[1]);
      in.U16(tri.vertex[2]);
      in.U16(tri.material);
      // Only vertex indices are checked; the material is kept as read.
      for (uint16_t v : tri.vertex)
        if (v >= vertexCount) fault = "a LOD triangle names a vertex past the vertex count";
    }
    if (!fault) mCollapses.AddDefault(collapseCount);
    for (uint32_t c = 0; c < collapseCount && !fault; ++c)
      if (!ReadIndexList(in, mCollapses[c].added, triCount) || !ReadIndexList(in, mCollapses[c].removed, triCount))
        fault = "a collapse record is cut short or names a triangle past the triangle count";
    // The maps are read in the order Save writes them (vertex, point, normal). Trailing bytes are
    // refused, so the block length must match the counts exactly.
    if (!fault && (!ReadMap(in, mVertexMap, vertexCount) || !ReadMap(in, mPointMap, pointCount) ||
                   !ReadMap(in, mNormalMap, normalCount)))
      fault = "a map is cut short or holds an entry past its size";
    else if (!fault && in.Left())
      fault = "bytes follow its last map";
  }
  // A fault discards everything read so far, and mNormalCount stays 0.
  if (fault) {
    ORB_LogBlockRefused(kOwner, fault);
    mTris.Clear();
    mCollapses.Clear();
    mVertexMap.Clear();
    mPointMap.Clear();
    mNormalMap.Clear();
    return false;
  }
  mNormalCount = normalCount;
  return true;
}

// Writes exactly as many entries as the attributes give. Short arrays are padded with zero
// triangles, empty collapses and zero map entries, so the block length always matches what Load
// will expect.
bool ROrbLodInfoData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  const uint32_t counts[5] = {ORB_GetCountAttr(object, "LodTriCount"), ORB_GetCountAttr(object, "LodCollapseCount"),
                              ORB_GetCountAttr(object, "LodVertexCount"), ORB_GetCountAttr(object, "LodPointCount"),
                              ORB_GetCountAttr(object, "LodNormalCount")};
  TDatArray<uint8_t> out;
  static const SLodTri kNoTri = {{0, 0, 0}, 0};
  for (uint32_t t = 0; t < counts[0]; ++t) {
    const SLodTri& tri = t < mTris.GetCount() ? mTris[t] : kNoTri;
    for (uint16_t v : tri.vertex) PutU16(out, v);
    PutU16(out, tri.material);
  }
  for (uint32_t c = 0; c < counts[1]; ++c) {
    static const SLodCollapse kNone;
    const SLodCollapse& record = c < mCollapses.GetCount() ? mCollapses[c] : kNone;
    PutU32(out, record.added.GetCount());
    for (uint32_t t : record.added) PutU32(out, t);
    PutU32(out, record.removed.GetCount());
    for (uint32_t t : record.removed) PutU32(out, t);
  }
  // The maps are written without count prefixes; each length comes from counts[2], counts[3] or
  // counts[4].
  const TDatArray<uint32_t>* maps[3] = {&mVertexMap, &mPointMap, &mNormalMap};
  for (uint32_t m = 0; m < 3; ++m)
    for (uint32_t i = 0; i < counts[2 + m]; ++i) PutU32(out, i < maps[m]->GetCount() ? (*maps[m])[i] : 0);
  return ORB_WriteBlockBytes(file, out, kOwner);
}

// --- Working mesh --------------------------------------------------------------

void ROrbLodInfoData::FreeWorking() {
  mPoints.Clear();
  mVertices.Clear();
  mAlive.Clear();
  mStamps.Clear();
}

// The first `count` triangles become alive and the rest dead: with 10 triangles and a count of 6,
// triangles 0 to 5 are alive.
void ROrbLodInfoData::ResetAlive(uint32_t count) {
  uint32_t total = mTris.GetCount();
  mAlive.SetCount(total);
  for (uint32_t t = 0; t < total; ++t) mAlive[t] = t < count ? 1 : 0;
}

// Removals go first, so an index that is both removed and added ends up alive.
void ROrbLodInfoData::ApplyToAlive(const SLodCollapse& collapse) {
  for (uint32_t t : collapse.removed) mAlive[t] = 0;
  for (uint32_t t : collapse.added) mAlive[t] = 1;
}

// A material mismatch costs more than a group mismatch. Otherwise the cost is the UV distance, so
// (0,0) to (0.3,0.4) costs 0.5.
float ROrbLodInfoData::ComputeVertexCollapseCost(uint32_t a, uint32_t b) {
  const SLodVertex& va = mVertices[a];
  const SLodVertex& vb = mVertices[b];
  if (va.material != vb.material) return 2000000.0f;
  if (va.group != vb.group) return 1000000.0f;
  float du = vb.u - va.u;
  float dv = vb.v - va.v;
  return std::sqrt(du * du + dv * dv);
}

void ROrbLodInfoData::AssignGroups() {
  // Groups are the sets of vertices joined through shared triangle corners, numbered
  // in the order of their lowest vertex: what repeated propagation passes from the
  // lowest ungrouped vertex would give, found with one union-find pass.
  uint32_t count = mVertices.GetCount();
  TDatArray<uint32_t> parent(count);
  for (uint32_t i = 0; i < count; ++i) parent[i] = i;
  // Path halving: each step points a node at its grandparent, which shortens later finds.
  auto find = [&parent](uint32_t v) {
    while (parent[v] != v) {
      parent[v] = parent[parent[v]];
      v = parent[v];
    }
    return v;
  };
  for (const SLodTri& tri : mTris) {
    uint32_t a = find(tri.vertex[0]);
    for (uint32_t c = 1; c < 3; ++c) {
      uint32_t b = find(tri.vertex[c]);
      // `a` always holds the current root of the triangle's merged set, so the next corner joins
      // that set.
      if (a == b) continue;
      // The lower root stays the root, so a set's root is its lowest vertex.
      if (a < b) {
        parent[b] = a;
      } else {
        parent[a] = b;
        a = b;
      }
    }
  }
  // Vertices are numbered in rising order and every root is its set's lowest vertex, so a root
  // gets its group before any member reads it. With triangles (0,2,3) and (1,4,5), the sets
  // {0,2,3} and {1,4,5} become groups 0 and 1.
  int32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t root = find(i);
    mVertices[i].group = root == i ? next++ : mVertices[root].group;
  }
}

// Builds a temporary blueprint that uses the model, creates an entity from it and evaluates
// positions and stage-0 UVs into mPoints and mVertices; CTempEntity removes both however the
// evaluation ends.
bool ROrbLodInfoData::EvaluateModel(ROrbModel* model, ROrbVertices* vertices) {
  const char* modelName = model->OrbItemGetName();
  // Looked up by name; if no class of that name is registered, construction fails here.
  RClass* blueprintClass = RClass::StaticGetClassNamed("ROrbBlueprint");
  CTempEntity temp;
  temp.mBlueprint = blueprintClass ? ObjCast<ROrbBlueprintBase>(blueprintClass->New()) : nullptr;
  if (!temp.mBlueprint) {
    LOG_Logf("ROrbLodInfo::Construct : no blueprint class to evaluate \"%s\"", modelName);
    return false;
  }
  temp.mBlueprint->OrbItemSetName(COrbRefString("TempBlueprint"));
  temp.mBlueprint->OrbObjInitAttributes();
  IOrbAttrTable* attrs = temp.mBlueprint->OrbObjGetAttributes();
  attrs->AttrTableSetObject(attrs->AttrTableFindOrAdd("Model", 0), model);
  // The file's modified flag is read before the blueprint is parented beside the model, so
  // CTempEntity can restore it afterwards.
  if (ROrbTreeItem* parent = model->OrbItemGetParent()) {
    ROrbFile* file = model->OrbObjGetFile();
    temp.mFileWasModified = file && file->OrbItemGetModified();
    temp.mBlueprint->OrbItemSetParent(parent);
  }
  temp.mEntity = temp.mBlueprint->EntityFactoryNew(nullptr);
  if (!temp.mEntity) {
    LOG_Logf("ROrbLodInfo::Construct : the temporary blueprint made no entity of \"%s\"", modelName);
    return false;
  }

  ROrbVerticesData* data = vertices->OrbVerticesGetData(false);
  uint32_t vertexCount = mVertices.GetCount();
  uint32_t pointCount = mPoints.GetCount();
  const TDatArray<uint16_t>& uvIndices = data->VerticesGetStageUVs();
  // The highest stage UV index plus one: indices {0,3,1} need 4 UVs.
  uint32_t uvNeeded = 0;
  if (uvIndices.GetCount() >= vertexCount)
    for (uint32_t i = 0; i < vertexCount; ++i)
      if (uint32_t(uvIndices[i]) + 1 > uvNeeded) uvNeeded = uint32_t(uvIndices[i]) + 1;
  uint32_t entityPoints = temp.mEntity->EntityGetPointCount();
  uint32_t entityUVs = temp.mEntity->EntityGetTexUVCount(0);
  // All three checks come before the evaluation, so the copy loops below stay inside positions and
  // uvs.
  if (uvIndices.GetCount() < vertexCount || entityPoints < pointCount || entityUVs < uvNeeded) {
    LOG_Logf("ROrbLodInfo::Construct : \"%s\" evaluates %u points and %u texture coordinates; %u and %u are needed",
             modelName, entityPoints, entityUVs, pointCount, uvIndices.GetCount() < vertexCount ? vertexCount : uvNeeded);
    return false;
  }

  TDatArray<VVec3> positions(entityPoints);
  // Two floats, u and v, for each UV.
  TDatArray<float> uvs(entityUVs * 2);
  // Zeroed, so anything the evaluation leaves unwritten reads as zero.
  for (VVec3& p : positions) p = VVec3(0.0f, 0.0f, 0.0f);
  for (float& f : uvs) f = 0.0f;
  CEntVertexEval eval;
  eval.control = 0;  // evaluate whatever the entity's state
  eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, positions.GetData(), nullptr,
                                                        0, entityPoints, 0);
  if (entityUVs)
    eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0].BufferSet(CEntVertexEval::BUFFER_WANTED, uvs.GetData(), nullptr, 0,
                                                             entityUVs, 0);
  temp.mEntity->EntityVertexEval(eval);

  // Only the model's own pointCount positions are taken; any extra points the entity evaluates are
  // ignored.
  for (uint32_t p = 0; p < pointCount; ++p) mPoints[p].position = positions[p];
  for (uint32_t i = 0; i < vertexCount; ++i) {
    uint32_t uv = uvIndices[i];
    mVertices[i].u = uvs[uv * 2];
    mVertices[i].v = uvs[uv * 2 + 1];
  }
  return true;
}

bool ROrbLodInfoData::InitModel(ROrbModel* model) {
  if (!model) return false;
  ROrbTriangles* triangles = ObjCast<ROrbTriangles>(model->OrbModelGetTriangles());
  ROrbVertices* vertices = model->OrbModelGetVertices();
  ROrbTrianglesData* triData = triangles ? triangles->OrbTrianglesGetData(false) : nullptr;
  ROrbVerticesData* vertData = vertices ? vertices->OrbVerticesGetData(false) : nullptr;
  if (!triData || !vertData) return false;

  ROrbTrianglesData::CTriLevel* level0 = triangles->OrbTrianglesGetLevel(0);
  uint32_t triCount = level0 ? level0->TrisGetTriangleCount() : 0;
  uint32_t vertexCount = vertData->VerticesGetVertices().GetCount();
  uint32_t pointCount = ORB_GetCountAttr(vertices, "PointCount");
  uint32_t normalCount = ORB_GetCountAttr(vertices, "NormalCount");
  // A model with no triangles, vertices, points or normals is refused.
  if (!triCount || !vertexCount || !pointCount || !normalCount) return false;

  // Every index the construction follows must stay inside its array.
  const TDatArray<SEntModelVertex>& records = vertData->VerticesGetVertices();
  // The point and normal indices are checked here because the adjacency build below indexes
  // mPoints by them.
  for (const SEntModelVertex& r : records)
    if (r.point >= pointCount || r.normal >= normalCount) {
      LOG_Logf("ROrbLodInfo::Construct : \"%s\" has a vertex past its %u points or %u normals",
               model->OrbItemGetName(), pointCount, normalCount);
      return false;
    }
  const TDatArray<SEntModelTrisTri>& level0Tris = level0->LevelGetTriArray();
  for (const SEntModelTrisTri& tri : level0Tris)
    for (uint16_t v : tri.vertex)
      if (v >= vertexCount) {
        LOG_Logf("ROrbLodInfo::Construct : \"%s\" has a triangle past its %u vertices", model->OrbItemGetName(),
                 vertexCount);
        return false;
      }

  // The extra levels go only once the model is known to evaluate, so that a
  // construction that fails leaves the triangles as they were.
  bool dropLevels = triData->TrianglesGetLevels().GetCount() > 1;
  // Declining returns before any working state changes.
  if (dropLevels &&
      !WIN_YesNoBox("LOD Generation",
                    "The triangles object from this model has more than one LOD level.\n"
                    "The generation procedure requires that there be only one level,\n"
                    "for reordering purposes.  Continuing this procedure will remove\n"
                    "all additional LOD levels from these triangles.\n\n"
                    "Are you sure you want to continue?"))
    return false;

  // mTris and mCollapses are cleared as well, so a second Construct starts afresh.
  FreeWorking();
  mTris.Clear();
  mCollapses.Clear();
  mNormalCount = normalCount;
  mPoints.AddDefault(pointCount);
  mVertices.AddDefault(vertexCount);
  mTris.SetCount(triCount);
  mAlive.SetCount(triCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    SLodVertex& v = mVertices[i];
    v.point = records[i].point;
    v.normal = records[i].normal;
    v.material = records[i].material;
    // Stays -1 until AssignGroups runs below.
    v.group = -1;
  }
  for (uint32_t t = 0; t < triCount; ++t) {
    const SEntModelTrisTri& from = level0Tris[t];
    for (uint32_t c = 0; c < 3; ++c) mTris[t].vertex[c] = from.vertex[c];
    mTris[t].material = from.material;
    mAlive[t] = 1;
  }
  for (uint32_t i = 0; i < vertexCount; ++i) mPoints[mVertices[i].point].vertices.AddUnique(i);
  for (uint32_t t = 0; t < triCount; ++t)
    for (uint32_t c = 0; c < 3; ++c) mPoints[CornerPoint(t, c)].triangles.AddUnique(t);
  // Runs after every triangle list is filled, because adjacency is built by walking those lists.
  // At this stage every triangle is alive.
  for (uint32_t p = 0; p < pointCount; ++p) UpdatePointAdjacents(p);
  AssignGroups();

  // On failure the working arrays and mTris are cleared; mCollapses is already empty.
  if (!EvaluateModel(model, vertices)) {
    FreeWorking();
    mTris.Clear();
    return false;
  }
  // The skin is renumbered with the vertices: one that does not cover the same
  // points and normals would be left pointing at the old numbers.
  ROrbBonePoints* bonePoints = model->OrbModelGetBonePoints();
  ROrbBonePointsData* skin = bonePoints ? bonePoints->BonePointsGetData(false) : nullptr;
  if (!skin || skin->BonePointsGetPoints().GetCount() != pointCount ||
      skin->BonePointsGetNormals().GetCount() != normalCount) {
    LOG_Logf("ROrbLodInfo::Construct : the skin of \"%s\" does not match its %u points and %u normals",
             model->OrbItemGetName(), pointCount, normalCount);
    FreeWorking();
    mTris.Clear();
    return false;
  }
  // Extra levels are dropped only after every check has passed, and the triangles are marked
  // modified so the change is saved.
  if (dropLevels) {
    triData->TrianglesRemoveLevels(1, triData->TrianglesGetLevels().GetCount() - 1);
    triangles->OrbObjSetModified();
  }
  return true;
}

void ROrbLodInfoData::UpdatePointAdjacents(uint32_t point) {
  SLodPoint& p = mPoints[point];
  // Rebuilt from alive triangles only, so dead triangles leave no neighbours behind.
  p.adjacents.Clear();
  for (uint32_t t : p.triangles) {
    if (!mAlive[t]) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t q = CornerPoint(t, c);
      if (q != point) p.adjacents.AddUnique(q);
    }
  }
}

// The cost of moving point u onto its neighbour v, or kMax when the move is refused.
float ROrbLodInfoData::ComputePointCollapseCost(uint32_t u, uint32_t v) {
  const TDatArray<uint32_t>& tris = mPoints[u].triangles;
  if (tris.IsEmpty()) return kMax;
  // The checks on a triangle B do not depend on the triangle A whose curvature is
  // being found, and with two or more alive triangles every B is met beside some
  // A: each B is checked once, then each A takes the least curvature against the
  // B that hold the edge u-v. This gives what the walk of every A with every B
  // gives, at a fraction of the cost.
  TDatArray<uint32_t>& alive = mScratchAlive;
  TDatArray<uint32_t>& edgeTris = mScratchEdge;
  alive.Clear();
  edgeTris.Clear();
  for (uint32_t t : tris)
    if (mAlive[t]) alive.AddItem(t);
  // With fewer than two alive triangles at u there is nothing to fold, so the move is refused.
  if (alive.GetCount() < 2) return kMax;
  bool sharedSeen = false;
  bool otherSeen = false;
  for (uint32_t b : alive) {
    uint32_t k = CornerAt(b, u);
    // 3 marks a point that is not a corner of the triangle.
    if (k == 3) continue;
    uint32_t kv = CornerAt(b, v);
    if (kv == 3) {
      // Moving u must not open the fan around it: both other corners of B must be
      // shared with some other triangle at u (the first matching corner of each
      // triangle counts).
      otherSeen = true;
      uint32_t pa = CornerPoint(b, kNext[k]);
      uint32_t pb = CornerPoint(b, kPrev[k]);
      bool foundA = false;
      bool foundB = false;
      for (uint32_t c : alive) {
        if (c == b) continue;
        for (uint32_t j = 0; j < 3; ++j) {
          uint32_t p = CornerPoint(c, j);
          if (p == pa) {
            foundA = true;
            break;
          }
          if (p == pb) {
            foundB = true;
            break;
          }
        }
        if (foundA && foundB) break;
      }
      if (!foundA || !foundB) return kMax;
    } else {
      // B holds the edge u-v: another triangle at u must share B's third point.
      uint32_t third = kNext[k] == kv ? CornerPoint(b, kPrev[k]) : CornerPoint(b, kNext[k]);
      bool found = false;
      for (uint32_t c : alive) {
        // Other triangles that also hold both u and v are skipped; only triangles beside the edge
        // can supply the third point.
        if (c == b || (CornerAt(c, u) != 3 && CornerAt(c, v) != 3)) continue;
        if (CornerAt(c, third) != 3) {
          found = true;
          break;
        }
      }
      if (!found) return kMax;
      sharedSeen = true;
      edgeTris.AddItem(b);
    }
  }
  // The move needs at least one triangle on the edge u-v and at least one beside it.
  if (!sharedSeen || !otherSeen) return kMax;
  // Unit normals, from (corner 2 - corner 0) x (corner 1 - corner 0); a triangle
  // shorter than 0.001 there is degenerate and weighs nothing.
  auto normal = [this](uint32_t t, VVec3& n) {
    const VVec3& p0 = mPoints[CornerPoint(t, 0)].position;
    n = (mPoints[CornerPoint(t, 2)].position - p0) ^ (mPoints[CornerPoint(t, 1)].position - p0);
    float length = n.Length();
    if (length < 0.001f) return false;
    n = n / length;
    return true;
  };
  float maxCurvature = 0.0f;
  for (uint32_t a : alive) {
    float curvature = kMax;
    VVec3 na;
    if (normal(a, na))
      for (uint32_t b : edgeTris) {
        VVec3 nb;
        if (b == a || !normal(b, nb)) continue;
        // Half of one minus the dot product of the normals: 0 for parallel normals, 0.5 for
        // perpendicular ones and 1 for opposite ones.
        float c = (1.0f - (na | nb)) * 0.5f;
        if (c < curvature) curvature = c;
      }
    // A degenerate triangle, or one with no other edge triangle to compare, keeps kMax; that
    // pushes maxCurvature to kMax and refuses the move below.
    if (curvature > maxCurvature) maxCurvature = curvature;
  }
  if (maxCurvature == kMax) return kMax;
  // Edge length times the worst curvature: a length of 2 and a curvature of 0.25 cost 0.5.
  return (mPoints[v].position - mPoints[u].position).Length() * maxCurvature;
}

// Tries every vertex of every adjacent point whose move is allowed. The total cost is the
// vertex-pair cost, plus the point cost, plus the nearest-vertex cost of each surviving triangle.
bool ROrbLodInfoData::ComputeVertexCollapse(uint32_t vertex) {
  SLodVertex& self = mVertices[vertex];
  uint32_t point = self.point;
  float best = kMax;
  bool haveTarget = false;
  uint32_t target = 0;
  const SLodPoint& p = mPoints[point];
  for (uint32_t q : p.adjacents) {
    float pc = ComputePointCollapseCost(point, q);
    if (pc == kMax) continue;
    const TDatArray<uint32_t>& qVertices = mPoints[q].vertices;
    for (uint32_t w : qVertices) {
      float cost = ComputeVertexCollapseCost(vertex, w) + pc;
      // Every other triangle at the point keeps its corner, which moves onto the
      // nearest vertex of q.
      for (uint32_t t : p.triangles) {
        if (!mAlive[t] || CornerAt(t, q) != 3) continue;
        uint32_t c = CornerAt(t, point);
        if (c == 3) continue;
        uint32_t x = mTris[t].vertex[c];
        float smallest = kMax;
        for (uint32_t y : qVertices) {
          float d = ComputeVertexCollapseCost(x, y);
          if (d < smallest) smallest = d;
        }
        // When no vertex of q gives a surviving triangle a cost below kMax, the whole vertex is
        // refused at once, even if other targets remain untried.
        if (smallest == kMax) {
          mVertices[vertex].cost = kMax;
          return false;
        }
        cost += smallest;
      }
      if (cost < best) {
        best = cost;
        target = w;
        haveTarget = true;
      }
    }
  }
  if (haveTarget) {
    mVertices[vertex].target = target;
    mVertices[vertex].cost = best;
    return true;
  }
  // A refused vertex keeps kMax, so FindBestVertexCollapse passes over it.
  mVertices[vertex].cost = kMax;
  return false;
}

bool ROrbLodInfoData::FindBestVertexCollapse(uint32_t& vertex, uint32_t& target) {
  float best = kMax;
  bool found = false;
  uint32_t count = mVertices.GetCount();
  const SLodVertex* v = mVertices.GetData();
  // A linear scan with a strict <, so on equal costs the lowest index wins and a cost of kMax is
  // never picked.
  for (uint32_t i = 0; i < count; ++i)
    if (v[i].cost < best) {
      best = v[i].cost;
      vertex = i;
      found = true;
    }
  if (found) target = mVertices[vertex].target;
  return found;
}

uint32_t ROrbLodInfoData::FindAddTri(const uint16_t corners[3], uint32_t material) {
  // Each call appends a new triangle; it starts dead and becomes alive only when its collapse is
  // applied.
  uint32_t index = mTris.Add(1);
  SLodTri& tri = mTris[index];
  for (uint32_t c = 0; c < 3; ++c) tri.vertex[c] = corners[c];
  tri.material = uint16_t(material);
  for (uint32_t c = 0; c < 3; ++c) mPoints[CornerPoint(index, c)].triangles.AddUnique(index);
  mAlive.AddItem(0);
  return index;
}

SLodCollapse* ROrbLodInfoData::AddCollapse(uint32_t vertex, uint32_t target) {
  uint32_t from = mVertices[vertex].point;
  uint32_t to = mVertices[target].point;
  if (mPoints[from].triangles.IsEmpty()) return nullptr;
  // The collapse record is created when the first alive triangle at `from` is found, so a point
  // without one adds no record.
  uint32_t record = ~0u;
  // FindAddTri may grow the lists walked here: index them afresh each time.
  for (uint32_t i = 0; i < mPoints[from].triangles.GetCount(); ++i) {
    uint32_t t = mPoints[from].triangles[i];
    if (!mAlive[t]) continue;
    uint32_t c = CornerAt(t, from);
    if (c == 3) continue;
    if (record == ~0u) record = mCollapses.AddDefault(1);
    mCollapses[record].removed.AddItem(t);
    // Triangles that hold both points vanish; only the others are re-added with the moved corner.
    if (CornerAt(t, to) != 3) continue;
    uint32_t x = mTris[t].vertex[c];
    // Falls back to `target` if no vertex of the destination point costs less than kMax.
    uint32_t replacement = target;
    float best = kMax;
    for (uint32_t y : mPoints[to].vertices) {
      float d = ComputeVertexCollapseCost(x, y);
      if (d < best) {
        best = d;
        replacement = y;
      }
    }
    uint16_t corners[3] = {mTris[t].vertex[0], mTris[t].vertex[1], mTris[t].vertex[2]};
    // Vertex indices are stored in 16 bits, as in the triangle records.
    corners[c] = uint16_t(replacement);
    uint32_t added = FindAddTri(corners, mTris[t].material);
    mCollapses[record].added.AddItem(added);
  }
  return record == ~0u ? nullptr : &mCollapses[record];
}

uint32_t ROrbLodInfoData::PerformCollapse(SLodCollapse* collapse) {
  // Alive flags change first, so the adjacency rebuilt below sees the new mesh.
  ApplyToAlive(*collapse);
  const TDatArray<uint32_t>* lists[2] = {&collapse->removed, &collapse->added};
  for (const TDatArray<uint32_t>* list : lists)
    for (uint32_t t : *list)
      for (uint32_t c = 0; c < 3; ++c) UpdatePointAdjacents(CornerPoint(t, c));
  // A vertex's best move depends only on the mesh, not on other vertices' moves, so
  // each vertex around the touched triangles is computed once per collapse, in the
  // order of first reach.
  if (mStamps.GetCount() != mVertices.GetCount()) {
    mStamps.SetCount(mVertices.GetCount());
    for (uint32_t& s : mStamps) s = 0;
    mStamp = 0;
  }
  // A new stamp per collapse marks each vertex as not yet recomputed, without clearing the array.
  ++mStamp;
  auto compute = [this](uint32_t v) {
    if (mStamps[v] == mStamp) return;
    mStamps[v] = mStamp;
    ComputeVertexCollapse(v);
  };
  for (const TDatArray<uint32_t>* list : lists)
    for (uint32_t t : *list)
      for (uint32_t c = 0; c < 3; ++c) {
        compute(mTris[t].vertex[c]);
        const SLodPoint& p = mPoints[CornerPoint(t, c)];
        for (uint32_t v : p.vertices) compute(v);
        for (uint32_t q : p.adjacents)
          for (uint32_t v : mPoints[q].vertices) compute(v);
      }
  // The net number of triangles lost: 6 removed and 4 added give 2.
  return collapse->removed.GetCount() - collapse->added.GetCount();
}

// Builds the whole collapse record for `model` and reorders its bone points, vertices and
// triangles to match. Returns false, without recording any collapse, when a part is missing or
// InitModel refuses.
bool ROrbLodInfoData::Construct(ROrbModel* model) {
  if (!model) return false;
  ROrbTriangles* triangles = ObjCast<ROrbTriangles>(model->OrbModelGetTriangles());
  ROrbVertices* vertices = model->OrbModelGetVertices();
  ROrbBonePoints* bonePoints = model->OrbModelGetBonePoints();
  if (!triangles || !vertices || !bonePoints || !InitModel(model)) return false;

  // The level-0 triangle count; mTris grows past it as collapses add triangles.
  uint32_t startCount = mTris.GetCount();
  for (uint32_t i = 0; i < mVertices.GetCount(); ++i) ComputeVertexCollapse(i);
  LIB_SetProgress(0, "Collapsing edges...", "LOD Generation");
  CLodProgressBox shown;
  int64_t remaining = startCount;
  uint32_t vertex = 0;
  uint32_t target = 0;
  // Stops once no vertex has a cost below kMax, or when a collapse finds no alive triangle to
  // remove.
  while (FindBestVertexCollapse(vertex, target)) {
    SLodCollapse* collapse = AddCollapse(vertex, target);
    if (!collapse) break;
    remaining -= int32_t(PerformCollapse(collapse));
    // With 1000 starting triangles and 250 remaining, the progress is 75 percent; the value is
    // clamped to 0 through 100.
    int64_t percent = 100 - remaining * 100 / int64_t(startCount);
    LIB_SetProgress(uint32_t(percent < 0 ? 0 : percent > 100 ? 100 : percent),
                    STR_Va("Collapsing edges... %d Tris Remaining", int32_t(remaining)), nullptr);
  }

  ROrbObject* object = OrbObjDataGetObject();
  if (object) {
    IOrbAttrTable* attrs = object->OrbObjGetAttributes();
    attrs->AttrTableSetIntNamed("LodCollapseCount", 0, int32_t(mCollapses.GetCount()));
    // Counts every triangle made, added ones included, which is the count Save writes and Load
    // reads back.
    attrs->AttrTableSetIntNamed("LodTriCount", 0, int32_t(mTris.GetCount()));
    attrs->AttrTableSetIntNamed("LodVertexCount", 0, int32_t(mVertices.GetCount()));
    attrs->AttrTableSetIntNamed("LodPointCount", 0, int32_t(mPoints.GetCount()));
    attrs->AttrTableSetIntNamed("LodNormalCount", 0, int32_t(mNormalCount));
    attrs->AttrTableSetObjectNamed("SourceModel", 0, model);
  }

  // The reorder steps run on the finished collapse list and the original triangle count.
  ComputeReorder(startCount);
  ApplyReorderToBonePoints(bonePoints);
  ApplyReorderToVertices(vertices);
  ApplyReorderToTriangles(triangles, vertices, 0, true, true);

  // Only the working mesh is freed; the triangles, collapses and maps stay for saving.
  FreeWorking();
  shown.Hide();
  if (object) object->OrbObjSetModified();
  return true;
}

}  // namespace TRV
