// ROrbLodInfo, object type "OrbLodInfo" ("Level-of-Detail Information"): the
// progressive mesh of one model. Construct collapses the model's level 0 greedily,
// always the cheapest vertex move first, and records every step as the LOD
// triangles it removes and those it adds in their place; it then renumbers the
// model's vertices, points and normals so that those the coarsest meshes still use
// come first, and applies that renumbering to the skin, the vertices and level 0.
// Imprint later replays the records into any reduced level of the triangles object.
//
// Data block, version 1, little-endian; the counts are the object's attributes:
//   "LodTriCount" x 8 bytes       LOD triangles: vertex 0, 1, 2, material (u16 each)
//   "LodCollapseCount" records    u32 added count, that many u32 added triangles,
//                                 u32 removed count, that many u32 removed triangles
//   "LodVertexCount" x u32        vertex map (old index -> new index)
//   "LodPointCount" x u32         point map
//   "LodNormalCount" x u32        normal map
// A loader checks every count against the block, every triangle of a record against
// "LodTriCount", every corner of a LOD triangle against "LodVertexCount" and every
// map entry against its map's size; a damaged block is refused as a whole.
//
// Not re-entrant: one construction at a time (it shows the progress box and may ask
// a question).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/OrbObject.h"

namespace TRV {

class ROrbBonePoints;
class ROrbModel;
class ROrbTriangles;
class ROrbVertices;

// One collapse step.
struct SLodCollapse {
  TDatArray<uint32_t> removed;  // LOD triangles the step takes away
  TDatArray<uint32_t> added;    // LOD triangles the step puts in their place
};

// One LOD triangle. Note the order, which differs from the triangles object's record.
struct SLodTri {
  uint16_t vertex[3];
  uint16_t material;
};

// Shows the progress box for a long step unless it is up already, and hides it at
// the end of the scope only if it showed it: a caller that shows the box around
// several steps keeps it, and steps in a row do not make and destroy it each time.
class CLodProgressBox {
 public:
  CLodProgressBox();
  ~CLodProgressBox() { Hide(); }
  CLodProgressBox(const CLodProgressBox&) = delete;
  CLodProgressBox& operator=(const CLodProgressBox&) = delete;
  void Hide();

 private:
  bool mShown;
};

class ROrbLodInfoData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbLodInfoData, ROrbObjectDataClass)

 public:
  // The cost that means "not allowed".
  static constexpr float kNoCollapse = 3.4028235e38f;

  // A point of the working mesh.
  struct SLodPoint {
    VVec3 position{0.0f, 0.0f, 0.0f};  // evaluated through a temporary entity
    TDatArray<uint32_t> adjacents;     // other points sharing an alive triangle
    TDatArray<uint32_t> vertices;      // vertices whose point this is
    TDatArray<uint32_t> triangles;     // LOD triangles with a corner here, alive or not
  };
  // A vertex of the working mesh.
  struct SLodVertex {
    uint32_t point = 0;
    uint32_t normal = 0;
    float u = 0.0f;  // stage-0 texture coordinate
    float v = 0.0f;
    uint32_t material = 0;
    int32_t group = -1;              // vertices joined through shared triangles; -1 none
    uint32_t target = 0;             // the best vertex to move to
    float cost = kNoCollapse;        // the cost of that move
  };

  ROrbLodInfoData() = default;
  ~ROrbLodInfoData() override = default;
  ROrbLodInfoData(const ROrbLodInfoData&) = delete;
  ROrbLodInfoData& operator=(const ROrbLodInfoData&) = delete;

  // Refuses (false, logged; the item is left empty) a null stream, a version other
  // than 1 and a damaged block (see the file comment).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write. Counts come from the attributes;
  // missing entries are written as zeros. No references: `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // Builds the progressive mesh of `model` and renumbers the model's skin, vertices
  // and level 0. False, with the model unchanged, when the model lacks its
  // triangles, vertices or bone points, when data or counts are missing or out of
  // range, when the temporary entity cannot be made or evaluates too few points or
  // texture coordinates (logged), or when the user declines to drop the extra
  // levels of detail. Once collapsing has started it runs to the end.
  bool Construct(ROrbModel* model);

  // Renumbering (old index -> new position), computed from the collapse records
  // with `startCount` LOD triangles alive before the first record. The working
  // vertices and points of a construction must be present. True.
  bool ComputeReorder(uint32_t startCount);
  // Each applies the maps to one object; false, changing nothing, when the object is
  // null or without data, or its counts do not match the maps.
  bool ApplyReorderToBonePoints(ROrbBonePoints* bonePoints);
  bool ApplyReorderToVertices(ROrbVertices* vertices);
  bool ApplyReorderToTriangles(ROrbTriangles* triangles, ROrbVertices* vertices, uint32_t level, bool rebuildLinks,
                               bool rebuildPrims);
  // Writes into level `level` (not 0) of `triangles` the mesh after the longest
  // run of records that keeps at least `wanted` triangles, starting from level 0's
  // triangle count, in the reordered numbering, with its batches rebuilt. False
  // when an object is null or without data, the level is 0 or missing, level 0 is
  // empty or has more triangles than the records know, or the level's triangles
  // reach past the vertices data (logged; level 0 changed since construction).
  bool Imprint(ROrbTriangles* triangles, ROrbVertices* vertices, uint32_t level, uint32_t wanted);

  // Steps of the construction, public for the tests.
  bool InitModel(ROrbModel* model);
  void UpdatePointAdjacents(uint32_t point);
  float ComputePointCollapseCost(uint32_t from, uint32_t to);
  float ComputeVertexCollapseCost(uint32_t a, uint32_t b);
  bool ComputeVertexCollapse(uint32_t vertex);
  bool FindBestVertexCollapse(uint32_t& vertex, uint32_t& target);
  // The record of moving `vertex` onto `target`; null when no triangle qualifies.
  // The pointer is valid until the next record is added.
  SLodCollapse* AddCollapse(uint32_t vertex, uint32_t target);
  uint32_t FindAddTri(const uint16_t corners[3], uint32_t material);
  // Applies the record to the working mesh; returns removed minus added.
  uint32_t PerformCollapse(SLodCollapse* collapse);

  TDatArray<SLodPoint>& LodGetPoints() { return mPoints; }
  TDatArray<SLodVertex>& LodGetVertices() { return mVertices; }
  TDatArray<uint8_t>& LodGetAlive() { return mAlive; }
  TDatArray<SLodTri>& LodGetTriangles() { return mTris; }
  TDatArray<SLodCollapse>& LodGetCollapses() { return mCollapses; }
  TDatArray<uint32_t>& LodGetVertexMap() { return mVertexMap; }
  TDatArray<uint32_t>& LodGetPointMap() { return mPointMap; }
  TDatArray<uint32_t>& LodGetNormalMap() { return mNormalMap; }
  uint32_t LodGetNormalCount() const { return mNormalCount; }

 private:
  // Empties the working points, vertices and alive flags.
  void FreeWorking();
  // Gives every vertex its group: the vertices joined through shared triangle
  // corners, numbered in the order of their lowest vertex.
  void AssignGroups();
  // Evaluates the model once through a temporary blueprint and entity and copies
  // point positions and stage-0 coordinates into the working mesh.
  bool EvaluateModel(ROrbModel* model, ROrbVertices* vertices);
  // Point of corner `c` of LOD triangle `t`.
  uint32_t CornerPoint(uint32_t t, uint32_t c) const { return mVertices[mTris[t].vertex[c]].point; }
  // First corner of LOD triangle `t` at `point`, or 3.
  uint32_t CornerAt(uint32_t t, uint32_t point) const {
    for (uint32_t c = 0; c < 3; ++c)
      if (CornerPoint(t, c) == point) return c;
    return 3;
  }
  // Sets the alive flags: one per LOD triangle, the first `count` alive.
  void ResetAlive(uint32_t count);
  // Applies a record to the alive flags.
  void ApplyToAlive(const SLodCollapse& collapse);

  TDatArray<SLodPoint> mPoints;
  TDatArray<SLodVertex> mVertices;
  TDatArray<uint8_t> mAlive;  // per LOD triangle, 1 while in the current mesh
  uint32_t mNormalCount = 0;
  TDatArray<SLodTri> mTris;  // level 0's triangles first, then every added one
  TDatArray<SLodCollapse> mCollapses;
  TDatArray<uint32_t> mVertexMap;
  TDatArray<uint32_t> mPointMap;
  TDatArray<uint32_t> mNormalMap;
  TDatArray<uint32_t> mStamps;  // per vertex: the last collapse that recomputed it
  TDatArray<uint32_t> mScratchAlive;  // work lists of ComputePointCollapseCost
  TDatArray<uint32_t> mScratchEdge;
  uint32_t mStamp = 0;
};

class ROrbLodInfo : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbLodInfo, ROrbObjectClass)

 public:
  ROrbLodInfo() = default;
  ~ROrbLodInfo() override = default;
  ROrbLodInfo(const ROrbLodInfo&) = delete;
  ROrbLodInfo& operator=(const ROrbLodInfo&) = delete;

  // Creates the integers "LodCollapseCount", "LodTriCount", "LodVertexCount",
  // "LodPointCount", "LodNormalCount" and the object reference "SourceModel", all
  // protected, when absent.
  void OrbObjInitAttributes() override;

  // The data item; with `loadedOnly` false it is made or loaded when needed.
  ROrbLodInfoData* OrbLodInfoGetData(bool loadedOnly);

  // The commands "LodGenerate" and "QuickLod" (registered on the class with their
  // "_Disabled" partners, which answer nonzero while OrbObjRequestModify refuses).
  // "LodGenerate": the user picks a model (Select Entry box) and confirms, then the
  // progressive mesh is built from it. 1 when built or when the user declined the
  // question; 0 when the object may not be modified, has no data, the pick was
  // cancelled or the construction failed (logged).
  int32_t LodGenerate();
  // The same, then asks for a number K of extra levels (1 up to level 0's triangle
  // count; anything else answers 0 before building) and fills the model's triangles
  // with K evenly spaced reduced levels. 1 on success or a declined question, 0
  // otherwise (a failed imprint shows "Imprint failed").
  int32_t QuickLod();
};

// The command "MegaLOD" of folders: for every triangles object below `folder`
// (through files and subfolders) that may be modified and has no "LodInfo" yet,
// makes a level-of-detail object beside it, builds it from the model of its file
// that uses it (one whose name contains "Default" first) and imprints four reduced
// levels with preset evaluation styles. Objects that fail are logged and skipped.
void ORB_MegaLod(ROrbTreeItem* folder);

}  // namespace TRV
