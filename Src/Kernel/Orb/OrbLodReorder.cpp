// The reorder that a construction applies to the model's skin, vertices and level
// 0, and the imprint that replays the collapse records into a reduced level.
#include <algorithm>
#include <utility>

#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/WinBoxes.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"

namespace TRV {

namespace {

// Sorts the entries by key, largest first, and sets map[old index] = new position.
void MapByKey(const TDatArray<uint32_t>& keys, TDatArray<uint32_t>& map) {
  // Example: keys {2, 0, 3} give the order {2, 0, 1}, so map[2] = 0, map[0] = 1 and map[1] = 2;
  // entries whose key is 0 end up last.
  uint32_t count = keys.GetCount();
  TDatArray<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  // The stable sort keeps equal keys in their old order, so when every key is 0 (no records) the
  // map is the identity.
  std::stable_sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) { return keys[a] > keys[b]; });
  map.SetCount(count);
  // Because `order` is a permutation of 0 .. count - 1, every slot of the map is written exactly
  // once.
  for (uint32_t position = 0; position < count; ++position) map[order[position]] = position;
}

}  // namespace

bool ROrbLodInfoData::ComputeReorder(uint32_t startCount) {
  // An entry's key is one more than the last record after which an alive triangle
  // uses it. Rather than walking every alive triangle after every record, each
  // triangle's alive spans are followed through the records: the last record after
  // which it is alive is all its corners need.
  uint32_t triCount = mTris.GetCount();
  uint32_t recordCount = mCollapses.GetCount();
  // The first `startCount` LOD triangles are alive before the first record, matching Imprint,
  // which starts from level 0's triangle count.
  ResetAlive(startCount);
  TDatArray<uint32_t> since(triCount);  // record from which the current span runs
  TDatArray<uint32_t> last(triCount);   // last record after which alive, plus 1; 0: never
  for (uint32_t t = 0; t < triCount; ++t) {
    since[t] = 0;
    last[t] = 0;
  }
  for (uint32_t l = 0; l < recordCount; ++l) {
    const SLodCollapse& record = mCollapses[l];
    for (uint32_t t : record.removed)
      if (mAlive[t]) {
        mAlive[t] = 0;
        // The removed loop runs before the added loop of the same record, so `since[t]` is from an
        // earlier record. Example: alive from the start and removed at record 5, it was last alive
        // after record 4, so `last` becomes 5. Removed at record 0, it is never alive after any
        // record and `last` stays 0.
        if (l > since[t]) last[t] = std::max(last[t], l);  // alive after records since .. l - 1
      }
    for (uint32_t t : record.added)
      if (!mAlive[t]) {
        mAlive[t] = 1;
        since[t] = l;
      }
  }
  // A triangle still alive after every record reaches the highest key, recordCount. With no
  // records every `last` stays 0.
  if (recordCount)
    for (uint32_t t = 0; t < triCount; ++t)
      if (mAlive[t]) last[t] = std::max(last[t], recordCount);

  TDatArray<uint32_t> vertexKeys(mVertices.GetCount());
  TDatArray<uint32_t> pointKeys(mPoints.GetCount());
  TDatArray<uint32_t> normalKeys(mNormalCount);
  for (uint32_t& k : vertexKeys) k = 0;
  for (uint32_t& k : pointKeys) k = 0;
  for (uint32_t& k : normalKeys) k = 0;
  for (uint32_t t = 0; t < triCount; ++t) {
    // A triangle that is never alive after a record adds nothing, so an entry that only such
    // triangles use keeps key 0.
    if (!last[t]) continue;
    for (uint16_t v : mTris[t].vertex) {
      const SLodVertex& vertex = mVertices[v];
      // Each key is the largest `last` over the triangles that use the entry. The coarsest mesh's
      // vertices, points and normals therefore sort first, and any reduced level uses a prefix of
      // each numbering.
      vertexKeys[v] = std::max(vertexKeys[v], last[t]);
      pointKeys[vertex.point] = std::max(pointKeys[vertex.point], last[t]);
      normalKeys[vertex.normal] = std::max(normalKeys[vertex.normal], last[t]);
    }
  }
  MapByKey(vertexKeys, mVertexMap);
  MapByKey(pointKeys, mPointMap);
  MapByKey(normalKeys, mNormalMap);
  // Only the maps are kept; Imprint sets its own flags with ResetAlive.
  mAlive.Clear();
  return true;
}

bool ROrbLodInfoData::ApplyReorderToVertices(ROrbVertices* vertices) {
  ROrbVerticesData* data = vertices ? vertices->OrbVerticesGetData(false) : nullptr;
  if (!data) return false;
  TDatArray<SEntModelVertex>& records = data->VerticesGetVertices();
  TDatArray<uint16_t>& uvs = data->VerticesGetStageUVs();
  uint32_t vertexCount = records.GetCount();
  uint32_t pointCount = ORB_GetCountAttr(vertices, "PointCount");
  uint32_t normalCount = ORB_GetCountAttr(vertices, "NormalCount");
  // The stage coordinates must form whole blocks of vertexCount entries, one entry per vertex in
  // each block.
  if (!vertexCount || vertexCount != mVertexMap.GetCount() || !pointCount || pointCount != mPointMap.GetCount() ||
      !normalCount || normalCount != mNormalMap.GetCount() || uvs.GetCount() % vertexCount)
    return false;
  // Every record is checked before anything is written, so a failure leaves the vertices
  // untouched.
  for (const SEntModelVertex& r : records)
    if (r.point >= pointCount || r.normal >= normalCount) return false;

  TDatArray<SEntModelVertex> moved(vertexCount);
  for (uint32_t i = 0; i < vertexCount; ++i) {
    SEntModelVertex r = records[i];
    // Narrowed to 16 bits, as the vertex record stores them.
    r.point = uint16_t(mPointMap[r.point]);
    r.normal = uint16_t(mNormalMap[r.normal]);
    // Scatter: vertex i moves to slot mVertexMap[i], carrying its point and normal already
    // renumbered.
    moved[mVertexMap[i]] = r;
  }
  records = std::move(moved);
  TDatArray<uint16_t> movedUVs(uvs.GetCount());
  // Each block is permuted with the same vertex map, so a vertex's coordinates in every block
  // follow it.
  for (uint32_t block = 0; block < uvs.GetCount(); block += vertexCount)
    for (uint32_t i = 0; i < vertexCount; ++i) movedUVs[block + mVertexMap[i]] = uvs[block + i];
  uvs = std::move(movedUVs);
  vertices->OrbObjSetModified();
  return true;
}

bool ROrbLodInfoData::ApplyReorderToBonePoints(ROrbBonePoints* bonePoints) {
  ROrbBonePointsData* data = bonePoints ? bonePoints->BonePointsGetData(false) : nullptr;
  if (!data) return false;
  TDatArray<SEntModelSkinPoint>& points = data->BonePointsGetPoints();
  TDatArray<SEntModelSkinNormal>& normals = data->BonePointsGetNormals();
  TDatArray<SEntModelSkinTangent>& tangents = data->BonePointsGetTangents();
  uint32_t pointCount = points.GetCount();
  uint32_t normalCount = normals.GetCount();
  // Tangents are checked here but not counted, so their count is not compared with any map.
  if (!pointCount || pointCount != mPointMap.GetCount() || !normalCount || normalCount != mNormalMap.GetCount())
    return false;
  for (const SEntModelSkinNormal& n : normals)
    if (n.point >= pointCount) return false;
  for (const SEntModelSkinTangent& t : tangents)
    if (t.point >= pointCount) return false;

  TDatArray<SEntModelSkinPoint> movedPoints(pointCount);
  // The points are scattered by the point map, and the normals below by the normal map.
  for (uint32_t i = 0; i < pointCount; ++i) movedPoints[mPointMap[i]] = std::move(points[i]);
  points = std::move(movedPoints);
  TDatArray<SEntModelSkinNormal> movedNormals(normalCount);
  for (uint32_t j = 0; j < normalCount; ++j) {
    // The point index a normal refers to is renumbered before the normal itself moves.
    normals[j].point = mPointMap[normals[j].point];
    movedNormals[mNormalMap[j]] = std::move(normals[j]);
  }
  normals = std::move(movedNormals);
  // Tangents follow their points as normals do, or they would be skinned from the
  // points that took the old numbers.
  for (SEntModelSkinTangent& t : tangents) t.point = mPointMap[t.point];
  // The skin data has been renumbered, so the hierarchy binding and the runtime weights are
  // rebuilt from it.
  data->BonePointsBindHierarchy();
  data->BonePointsBuildRuntimeWeights();
  bonePoints->OrbObjSetModified();
  return true;
}

bool ROrbLodInfoData::ApplyReorderToTriangles(ROrbTriangles* triangles, ROrbVertices* vertices, uint32_t level,
                                              bool rebuildLinks, bool rebuildPrims) {
  ROrbTrianglesData::CTriLevel* l = triangles ? triangles->OrbTrianglesGetLevel(level) : nullptr;
  if (!l) return false;
  uint32_t vertexCount = l->LevelGetVertexCount();
  if (!vertexCount || vertexCount != mVertexMap.GetCount()) return false;
  TDatArray<SEntModelTrisTri>& tris = l->LevelGetTriArray();
  // Every index is validated before any is rewritten, so a refusal leaves the level as it was.
  for (const SEntModelTrisTri& tri : tris)
    for (uint16_t v : tri.vertex)
      if (v >= vertexCount) return false;
  for (SEntModelTrisTri& tri : tris)
    for (uint16_t& v : tri.vertex) v = uint16_t(mVertexMap[v]);
  triangles->OrbObjSetModified();
  ROrbVerticesData* vertData = vertices ? vertices->OrbVerticesGetData(false) : nullptr;
  // Links need the vertices data and are skipped without it; Imprint asks only for the batches.
  if (vertData && rebuildLinks) l->LevelBuildTriLinks(vertData);
  if (rebuildPrims) l->LevelBuildTriPrims();
  return true;
}

bool ROrbLodInfoData::Imprint(ROrbTriangles* triangles, ROrbVertices* vertices, uint32_t level, uint32_t wanted) {
  if (!triangles || !vertices || level == 0) return false;
  ROrbTrianglesData* triData = triangles->OrbTrianglesGetData(false);
  ROrbVerticesData* vertData = vertices->OrbVerticesGetData(false);
  if (!triData || !vertData || level >= triData->TrianglesGetLevels().GetCount()) return false;
  uint32_t full = triData->TrianglesGetLevels()[0].TrisGetTriangleCount();
  if (!full) return false;
  // The first `full` LOD triangles must be level 0's. An empty vertex map means no reorder has
  // been computed yet.
  if (full > mTris.GetCount() || mVertexMap.IsEmpty()) {
    LOG_Logf("ROrbLodInfo::Imprint : %s: level 0 holds %u triangles; the collapse records know %u",
             ORB_DataOwnerName(this), full, mTris.GetCount());
    return false;
  }

  LIB_SetProgress(100, "Imprinting...", nullptr);
  // It hides the box at scope end only if it showed it, so a caller that shows the box around
  // several steps keeps it.
  CLodProgressBox shown;
  ResetAlive(full);
  int64_t current = full;
  for (const SLodCollapse& record : mCollapses) {
    // Example: full = 100 and wanted = 97. A record that removes 2 triangles gives 98 and is
    // applied. A second one gives 96 and stops the replay, leaving 98 triangles.
    int64_t next = current + int64_t(record.added.GetCount()) - int64_t(record.removed.GetCount());
    if (next < int64_t(wanted)) break;
    ApplyToAlive(record);
    current = next;
  }

  ROrbTrianglesData::CTriLevel& l = triData->TrianglesGetLevels()[level];
  TDatArray<SEntModelTrisTri>& tris = l.LevelGetTriArray();
  // The level's triangles are replaced outright. They are written in the old vertex numbering,
  // which ApplyReorderToTriangles then maps.
  tris.Clear();
  for (uint32_t t = 0; t < mTris.GetCount(); ++t) {
    if (!mAlive[t]) continue;
    SEntModelTrisTri tri;
    tri.material = mTris[t].material;
    for (uint32_t c = 0; c < 3; ++c) tri.vertex[c] = mTris[t].vertex[c];
    tris.AddItem(tri);
  }
  mAlive.Clear();
  l.LevelSetIndex(level);
  // Example: 50 triangles kept out of 100 gives a detail of 0.5.
  l.LevelSetDetail(float(tris.GetCount()) / float(full));
  // The full map sizes are set first, because ApplyReorderToTriangles refuses a level whose vertex
  // count differs from the vertex map.
  l.LevelSetVertexCount(mVertexMap.GetCount());
  l.LevelSetPointCount(mPointMap.GetCount());
  l.LevelSetNormalCount(mNormalMap.GetCount());
  triangles->OrbObjSetModified();
  if (!ApplyReorderToTriangles(triangles, vertices, level, false, true)) return false;

  // The counts come from the vertices as they are now; a level 0 changed since the
  // construction may name vertices they no longer have.
  const TDatArray<SEntModelVertex>& records = vertData->VerticesGetVertices();
  uint32_t vertexCount = 0;
  uint32_t pointCount = 0;
  uint32_t normalCount = 0;
  for (const SEntModelTrisTri& tri : tris)
    for (uint16_t v : tri.vertex) {
      if (v >= records.GetCount()) {
        LOG_Logf("ROrbLodInfo::Imprint : %s: level %u names vertex %u of %u", ORB_DataOwnerName(this), level, v,
                 records.GetCount());
        return false;
      }
      // After the reorder, a level's entries form a prefix, so the highest index used plus 1 is
      // the level's count. Example: if vertex 41 is the highest used, the count is 42.
      vertexCount = std::max(vertexCount, uint32_t(v) + 1);
      pointCount = std::max(pointCount, uint32_t(records[v].point) + 1);
      normalCount = std::max(normalCount, uint32_t(records[v].normal) + 1);
    }
  l.LevelSetVertexCount(vertexCount);
  l.LevelSetPointCount(pointCount);
  l.LevelSetNormalCount(normalCount);
  return true;
}

}  // namespace TRV
