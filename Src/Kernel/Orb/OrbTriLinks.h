// Adjacency of a detail level: which edges meet at each point, which triangles use
// each edge and each point, and which edges bound each triangle. Adjacency is built
// over points, not vertices: two vertices with the same point index are one corner.
//
// Edges are directed half-edges made in pairs: every edge between two points exists
// once in each direction, the halves at positions 2k and 2k + 1, so the opposite of
// edge e is e ^ 1. The lists the records point into live in one array of 16-bit
// connects: point 0's edges and triangles, point 1's, and so on, then the triangle
// lists of edge 0, edge 1, and so on.
//
// The records are the same in memory and in files (little-endian, written field by
// field). Point, edge and triangle indices and the per-record counts are 16-bit, so a
// level's adjacency holds at most 65,536 points, edges and triangles. ENT_LINKS_NONE
// stands in a triangle's edge field for an edge between two corners on the same
// point, which has no half-edge.
//
// ROrbTriLinks, object type "OrbTriLinks", is the obsolete object in which older
// files kept the same four arrays; it stays registered so that those files load, and
// the triangles object takes its content over (Orb/OrbTriangles.h).
//   Data block, version 1: PointCount x 12 bytes points, EdgeCount x 12 bytes edges,
//   TriCount x 8 bytes triangles, ConnectCount x 2 bytes connects (counts from the
//   object's attributes).
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbObject.h"

namespace TRV {

// One point. 12 bytes.
struct SEntModelLinksPoint {
  uint16_t edgeCount;  // edges at the point (both directions of every edge that ends there)
  uint16_t triCount;   // triangles that have the point as a corner
  uint32_t edgeList;   // position of its edge list in the connects
  uint32_t triList;    // position of its triangle list in the connects
};
static_assert(sizeof(SEntModelLinksPoint) == 12, "a link point record is 12 bytes");

// One half-edge. 12 bytes.
struct SEntModelLinksEdge {
  uint16_t start;     // point the edge starts at
  uint16_t end;       // point it ends at
  uint16_t opposite;  // the half-edge running the other way
  uint16_t triCount;  // triangles that use this directed edge
  uint32_t triList;   // position of its triangle list in the connects
};
static_assert(sizeof(SEntModelLinksEdge) == 12, "a link edge record is 12 bytes");

// One triangle's edges, in triangle order. 8 bytes.
struct SEntModelLinksTri {
  uint16_t edges[3];  // corner 0 to 1, 1 to 2, 2 to 0; ENT_LINKS_NONE for an edge on one point
  uint16_t reserved;  // written 0
};
static_assert(sizeof(SEntModelLinksTri) == 8, "a link triangle record is 8 bytes");

// An edge field that names no half-edge.
constexpr uint16_t ENT_LINKS_NONE = 0xFFFF;

class ROrbTriLinksData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbTriLinksData, ROrbObjectDataClass)

 public:
  ROrbTriLinksData() = default;
  ~ROrbTriLinksData() override = default;
  ROrbTriLinksData(const ROrbTriLinksData&) = delete;
  ROrbTriLinksData& operator=(const ROrbTriLinksData&) = delete;

  // Refuses a null stream, a version other than 1 and a block shorter than its
  // counts call for (logged; the arrays are then left empty).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // False for a null stream or a failed write. No references: `fixups` is untouched.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<SEntModelLinksPoint>& TriLinksGetPoints() { return mPoints; }
  TDatArray<SEntModelLinksEdge>& TriLinksGetEdges() { return mEdges; }
  TDatArray<SEntModelLinksTri>& TriLinksGetTris() { return mTris; }
  TDatArray<uint16_t>& TriLinksGetConnects() { return mConnects; }

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<SEntModelLinksPoint> mPoints;
  TDatArray<SEntModelLinksEdge> mEdges;
  TDatArray<SEntModelLinksTri> mTris;
  TDatArray<uint16_t> mConnects;
  bool mLoading = false;
};

class ROrbTriLinks : public ROrbObject {
  TRV_DECLARE_CLASS(ROrbTriLinks, ROrbObjectClass)

 public:
  ROrbTriLinks() = default;
  ~ROrbTriLinks() override = default;
  ROrbTriLinks(const ROrbTriLinks&) = delete;
  ROrbTriLinks& operator=(const ROrbTriLinks&) = delete;

  // Creates "PointCount", "EdgeCount", "TriCount" and "ConnectCount" (integer 0,
  // refreshed from the data, protected) when absent.
  void OrbObjInitAttributes() override;
  // Refreshes the four counts from the data when it is loaded (never loads it). True.
  bool OrbObjAttributeGet(uint32_t handle) override;

  // The data item; with `loadedOnly` false it is made or loaded when needed.
  ROrbTriLinksData* OrbTriLinksGetData(bool loadedOnly);
};

}  // namespace TRV
