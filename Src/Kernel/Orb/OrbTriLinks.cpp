#include "Orb/OrbTriLinks.h"

#include <cstring>

#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Str.h"
#include "Orb/ModelBlock.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "Orb/TriBlock.h"

namespace TRV {

TRV_IMPLEMENT_CLASS_RECORD(ROrbTriLinks, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTriLinks)
TRV_IMPLEMENT_CLASS_RECORD(ROrbTriLinksData, ROrbObjectData, ROrbObjectDataClass)
TRV_IMPLEMENT_CLASS_NEW(ROrbTriLinksData)

namespace {

constexpr uint32_t kOrbTriLinksDataVersion = 1;

const SOrbStdAttrSpec kOrbTriLinksStdAttrs[] = {
    {"PointCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"EdgeCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"TriCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
    {"ConnectCount", IOrbAttrTable::ATTR_INT, 0.0f, 0x14},
};
constexpr uint32_t kOrbTriLinksStdAttrCount = sizeof(kOrbTriLinksStdAttrs) / sizeof(kOrbTriLinksStdAttrs[0]);

}  // namespace

void ROrbTriLinks::StaticClassInit() {
  ROrbObjectClass* c = sClass;
  c->OrbObjClassSetTypeName("OrbTriLinks");
  c->OrbObjClassSetLabelText("Triangle Adjacency Links - OBSOLETE / DELETE IF INDICATED");
  c->OrbObjClassSetDescription(
      "These objects contain triangle adjacency information for a variety of\n"
      "uses.  The adjacency information identifies which vertices are connected\n"
      "to which triangles via shared edges, and so forth.  This information is\n"
      "typically generated from the raw triangles of a Triangles object, along\n"
      "with the point indices used by the vertices in a Vertices object.\n");
  c->OrbObjClassSetImage(149, LIB_GetLibraryHandle());
  c->OrbObjClassSetDataClass(ROrbTriLinksData::StaticGetClass());
  ORB_AddStdAttrs(c, kOrbTriLinksStdAttrs, kOrbTriLinksStdAttrCount);
}

void ROrbTriLinksData::StaticClassInit() { sClass->OrbObjDataClassSetVersion(kOrbTriLinksDataVersion); }

void ROrbTriLinks::OrbObjInitAttributes() { ORB_InitStdAttrs(this, kOrbTriLinksStdAttrs, kOrbTriLinksStdAttrCount); }

bool ROrbTriLinks::OrbObjAttributeGet(uint32_t handle) {
  ROrbTriLinksData* data = OrbTriLinksGetData(true);
  if (!data || data->ModelDataIsLoading()) return true;
  if (ORB_IsAttr(this, handle, "PointCount"))
    ORB_SetCountAttr(this, handle, data->TriLinksGetPoints().GetCount());
  else if (ORB_IsAttr(this, handle, "EdgeCount"))
    ORB_SetCountAttr(this, handle, data->TriLinksGetEdges().GetCount());
  else if (ORB_IsAttr(this, handle, "TriCount"))
    ORB_SetCountAttr(this, handle, data->TriLinksGetTris().GetCount());
  else if (ORB_IsAttr(this, handle, "ConnectCount"))
    ORB_SetCountAttr(this, handle, data->TriLinksGetConnects().GetCount());
  return true;
}

ROrbTriLinksData* ROrbTriLinks::OrbTriLinksGetData(bool loadedOnly) {
  return ObjCast<ROrbTriLinksData>(OrbObjGetData(loadedOnly));
}

bool ROrbTriLinksData::OrbObjDataLoad(IFileRead* file, uint32_t version) {
  mPoints.Clear();
  mEdges.Clear();
  mTris.Clear();
  mConnects.Clear();
  if (!ORB_BlockLoadAccepts(file, version, kOrbTriLinksDataVersion, "ROrbTriLinksData")) return false;
  COrbLoadingFlag loading(mLoading);
  ROrbObject* object = OrbObjDataGetObject();
  uint32_t points = ORB_GetCountAttr(object, "PointCount");
  uint32_t edges = ORB_GetCountAttr(object, "EdgeCount");
  uint32_t tris = ORB_GetCountAttr(object, "TriCount");
  uint32_t connects = ORB_GetCountAttr(object, "ConnectCount");
  TDatArray<uint8_t> bytes;
  if (!ORB_ReadRestOfBlock(file, bytes, "ROrbTriLinksData")) return false;
  COrbTriBlockReader in(bytes.GetData(), bytes.GetCount());
  const char* fault = nullptr;
  if (!in.GetRecords(mPoints, points, ORB_LINKPOINT_RECORD_SIZE) || !in.GetRecords(mEdges, edges, ORB_EDGE_RECORD_SIZE) ||
      !in.GetRecords(mTris, tris, ORB_LINKTRI_RECORD_SIZE) || !in.GetRecords(mConnects, connects, ORB_CONNECT_RECORD_SIZE))
    fault = "its counts call for more bytes than the block holds";
  else if (in.Remaining())
    fault = STR_Va("%u bytes follow its records", in.Remaining());
  else
    fault = ORB_LinksRangesFit(mPoints, mEdges, mTris, mConnects.GetCount());
  if (!fault) return true;
  ORB_LogBlockRefused("ROrbTriLinksData", fault);
  mPoints.Clear();
  mEdges.Clear();
  mTris.Clear();
  mConnects.Clear();
  return false;
}

bool ROrbTriLinksData::OrbObjDataSave(IFileWrite* file, IOrbFixupTable*) {
  if (!file) return false;
  ROrbObject* object = OrbObjDataGetObject();
  TDatArray<uint8_t> bytes;
  COrbTriBlockWriter out(bytes);
  out.PutRecords(mPoints, ORB_GetCountAttr(object, "PointCount"), ORB_LINKPOINT_RECORD_SIZE);
  out.PutRecords(mEdges, ORB_GetCountAttr(object, "EdgeCount"), ORB_EDGE_RECORD_SIZE);
  out.PutRecords(mTris, ORB_GetCountAttr(object, "TriCount"), ORB_LINKTRI_RECORD_SIZE);
  out.PutRecords(mConnects, ORB_GetCountAttr(object, "ConnectCount"), ORB_CONNECT_RECORD_SIZE);
  return bytes.IsEmpty() || ORB_WriteBlockBytes(file, bytes, "ROrbTriLinksData");
}

// --- Building the adjacency of a level ----------------------------------------

namespace {

constexpr uint32_t kNoEdge = 0xFFFFFFFFu;

// One half-edge while the adjacency is built.
struct SHalfEdge {
  uint32_t start;
  uint32_t end;
  uint32_t opposite;
  bool listedAtStart;  // already in the edge list of its start point
  bool listedAtEnd;    // already in the edge list of its end point
};

// The half-edges being made, with a table from (start, end) to the last half-edge
// made with those ends.
class CHalfEdges {
 public:
  // Room for the pairs of `triCount` triangles (three each at most).
  explicit CHalfEdges(uint32_t triCount) {
    uint32_t size = 16;
    while (size < triCount * 12) size *= 2;  // at most half full
    mSlots.SetCount(size);
    std::memset(mSlots.GetData(), 0, size_t(size) * sizeof(SSlot));
  }

  uint32_t Find(uint32_t start, uint32_t end) const {
    const SSlot& slot = mSlots[Slot(Key(start, end))];
    return slot.edge ? slot.edge - 1 : kNoEdge;
  }
  // Makes the pair start->end, end->start; each half names the other as opposite.
  void AddPair(uint32_t start, uint32_t end) {
    uint32_t first = mEdges.GetCount();
    Add(start, end, first + 1);
    Add(end, start, first);
  }
  uint32_t Count() const { return mEdges.GetCount(); }
  SHalfEdge& operator[](uint32_t e) { return mEdges[e]; }

 private:
  struct SSlot {
    uint32_t key;
    uint32_t edge;  // half-edge + 1; 0: empty
  };

  // Points are 16-bit, so both ends fit one word.
  static uint32_t Key(uint32_t start, uint32_t end) { return start << 16 | end; }
  // The slot holding `key`, or the empty one where it would go. The key's bits are
  // mixed first: a grid's neighbouring points make keys that differ in a few bits
  // only, and a plain product left them in long runs of full slots.
  uint32_t Slot(uint32_t key) const {
    uint32_t mask = mSlots.GetCount() - 1;
    uint32_t h = key;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    uint32_t i = h & mask;
    while (mSlots[i].edge && mSlots[i].key != key) i = (i + 1) & mask;
    return i;
  }
  void Add(uint32_t start, uint32_t end, uint32_t opposite) {
    uint32_t e = mEdges.AddItem({start, end, opposite, false, false});
    SSlot& slot = mSlots[Slot(Key(start, end))];
    slot.key = Key(start, end);
    slot.edge = e + 1;
  }

  TDatArray<SHalfEdge> mEdges;
  TDatArray<SSlot> mSlots;  // a power of two in size
};

// The lists of one kind (edges of a point, triangles of a point, triangles of an
// edge). The listing runs twice: first it counts each owner's entries, which gives
// the lists' positions in the connects, then it writes them there in the same order.
class CLists {
 public:
  explicit CLists(uint32_t owners) : mOwners(owners) {
    mCounts.AddZeroed(owners);
    mLastTri.SetCount(owners);
    ForgetTris();
  }
  void Add(uint32_t owner, uint32_t item) {
    if (mConnects)
      mConnects[mNext[owner]++] = uint16_t(item);
    else
      ++mCounts[owner];
  }
  // Adds triangle `t` unless it is listed already. Triangles are listed in triangle
  // order, so a triangle already listed is the owner's last entry.
  void AddTri(uint32_t owner, uint32_t t) {
    if (mLastTri[owner] == t) return;
    mLastTri[owner] = t;
    Add(owner, t);
  }
  uint32_t Count(uint32_t owner) const { return mCounts[owner]; }
  uint32_t& Position(uint32_t owner) { return mNext[owner]; }
  void SetPositions() { mNext.SetCount(mOwners); }
  // From here on, entries are written to `connects` at the owners' positions.
  void StartWriting(uint16_t* connects) {
    mConnects = connects;
    ForgetTris();
  }

 private:
  void ForgetTris() {
    if (mOwners) std::memset(mLastTri.GetData(), 0xFF, size_t(mOwners) * sizeof(uint32_t));
  }

  uint32_t mOwners;
  TDatArray<uint32_t> mCounts;
  TDatArray<uint32_t> mNext;     // where each owner's next entry goes
  TDatArray<uint32_t> mLastTri;  // the last triangle listed with each owner
  uint16_t* mConnects = nullptr;
};

}  // namespace

bool ROrbTrianglesData::CTriLevel::LevelBuildTriLinks(ROrbVerticesData* verticesData) {
  if (!verticesData || mTris.IsEmpty() || verticesData->VerticesGetVertices().IsEmpty()) return false;
  const TDatArray<SEntModelVertex>& vertices = verticesData->VerticesGetVertices();
  uint32_t triCount = mTris.GetCount();
  if (triCount > 0x10000) {
    LOG_Warnf("CTriLevel::LevelBuildTriLinks: %u triangles are more than adjacency can number", triCount);
    return false;
  }

  // The point of every corner; a corner vertex outside the vertex array fails the
  // build rather than read past it.
  TDatArray<uint32_t> corners(triCount * 3);
  uint32_t pointCount = 0;
  for (uint32_t t = 0; t < triCount; ++t) {
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t v = mTris[t].vertex[c];
      if (v >= vertices.GetCount()) {
        LOG_Warnf("CTriLevel::LevelBuildTriLinks: triangle %u uses vertex %u of %u", t, v, vertices.GetCount());
        return false;
      }
      uint32_t p = vertices[v].point;
      corners[t * 3 + c] = p;
      if (p + 1 > pointCount) pointCount = p + 1;
    }
  }

  // First pass: the half-edge pairs. All three edges of a triangle are looked up
  // before any is made, which is what decides the edge numbering. An edge between
  // two corners on one point has no half-edges. The half-edge each edge of each
  // triangle ends up with is kept for the second pass.
  CHalfEdges edges(triCount);
  for (uint32_t t = 0; t < triCount; ++t) {
    const uint32_t* p = &corners[t * 3];
    bool missing[3];
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t a = p[i], b = p[(i + 1) % 3];
      missing[i] = a != b && edges.Find(a, b) == kNoEdge;
    }
    for (uint32_t i = 0; i < 3; ++i)
      if (missing[i]) edges.AddPair(p[i], p[(i + 1) % 3]);
  }
  const uint32_t edgeCount = edges.Count();
  if (edgeCount > 0x10000) {
    LOG_Warnf("CTriLevel::LevelBuildTriLinks: %u edges are more than adjacency can number", edgeCount);
    return false;
  }

  // Second pass: the half-edge of each triangle edge, and the lists of edges and
  // triangles, counted.
  TDatArray<uint32_t> triEdges(triCount * 3);
  CLists pointEdges(pointCount), pointTris(pointCount), edgeTris(edgeCount);
  TDatArray<SEntModelLinksTri> linkTris;
  linkTris.AddZeroed(triCount);
  bool edgeless = false;
  for (uint32_t t = 0; t < triCount; ++t) {
    const uint32_t* p = &corners[t * 3];
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t a = p[i], b = p[(i + 1) % 3];
      uint32_t h = a != b ? edges.Find(a, b) : kNoEdge;
      triEdges[t * 3 + i] = h;
      if (h == kNoEdge) {
        linkTris[t].edges[i] = ENT_LINKS_NONE;
        edgeless = true;
        continue;
      }
      uint32_t o = h ^ 1;
      edges[h].opposite = o;
      edges[o].opposite = h;
      linkTris[t].edges[i] = uint16_t(h);
    }
  }
  // With 65,536 edges the last one's number is the one that means none.
  if (edgeless && edgeCount > ENT_LINKS_NONE) {
    LOG_Warnf("CTriLevel::LevelBuildTriLinks: %u edges leave no number for a missing edge", edgeCount);
    return false;
  }
  // h runs from a to b and o from b to a; each is listed once at each end.
  auto listAll = [&]() {
    for (uint32_t e = 0; e < edgeCount; ++e) edges[e].listedAtStart = edges[e].listedAtEnd = false;
    for (uint32_t t = 0; t < triCount; ++t) {
      const uint32_t* p = &corners[t * 3];
      for (uint32_t i = 0; i < 3; ++i) {
        uint32_t a = p[i], b = p[(i + 1) % 3], h = triEdges[t * 3 + i];
        if (h != kNoEdge) {
          uint32_t o = h ^ 1;
          SHalfEdge& he = edges[h];
          SHalfEdge& oe = edges[o];
          if (!he.listedAtStart) he.listedAtStart = true, pointEdges.Add(a, h);
          if (!he.listedAtEnd) he.listedAtEnd = true, pointEdges.Add(b, h);
          if (!oe.listedAtEnd) oe.listedAtEnd = true, pointEdges.Add(a, o);
          if (!oe.listedAtStart) oe.listedAtStart = true, pointEdges.Add(b, o);
          edgeTris.AddTri(h, t);
        }
        pointTris.AddTri(a, t);
      }
    }
  };
  listAll();

  // The records, with their lists laid out in the connects in record order: each
  // point's edges and triangles, then each edge's triangles.
  TDatArray<SEntModelLinksPoint> points;
  TDatArray<SEntModelLinksEdge> edgeRecords;
  points.AddZeroed(pointCount);
  pointEdges.SetPositions();
  pointTris.SetPositions();
  edgeTris.SetPositions();
  uint32_t position = 0;
  for (uint32_t p = 0; p < pointCount; ++p) {
    SEntModelLinksPoint& r = points[p];
    if (pointEdges.Count(p) > 0xFFFF || pointTris.Count(p) > 0xFFFF) {
      LOG_Warnf("CTriLevel::LevelBuildTriLinks: point %u has more edges or triangles than a count holds", p);
      return false;
    }
    r.edgeCount = uint16_t(pointEdges.Count(p));
    r.edgeList = pointEdges.Position(p) = position;
    position += r.edgeCount;
    r.triCount = uint16_t(pointTris.Count(p));
    r.triList = pointTris.Position(p) = position;
    position += r.triCount;
  }
  edgeRecords.AddZeroed(edgeCount);
  for (uint32_t e = 0; e < edgeCount; ++e) {
    SEntModelLinksEdge& r = edgeRecords[e];
    r.start = uint16_t(edges[e].start);
    r.end = uint16_t(edges[e].end);
    r.opposite = uint16_t(edges[e].opposite);
    if (edgeTris.Count(e) > 0xFFFF) {
      LOG_Warnf("CTriLevel::LevelBuildTriLinks: edge %u is used by more triangles than a count holds", e);
      return false;
    }
    r.triCount = uint16_t(edgeTris.Count(e));
    r.triList = edgeTris.Position(e) = position;
    position += r.triCount;
  }
  TDatArray<uint16_t> connects;
  connects.SetCount(position);
  pointEdges.StartWriting(connects.GetData());
  pointTris.StartWriting(connects.GetData());
  edgeTris.StartWriting(connects.GetData());
  listAll();

  mLinkPoints = static_cast<TDatArray<SEntModelLinksPoint>&&>(points);
  mEdges = static_cast<TDatArray<SEntModelLinksEdge>&&>(edgeRecords);
  mLinkTris = static_cast<TDatArray<SEntModelLinksTri>&&>(linkTris);
  mConnects = static_cast<TDatArray<uint16_t>&&>(connects);
  return true;
}

}  // namespace TRV
