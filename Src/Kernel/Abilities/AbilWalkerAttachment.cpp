#include "Abilities/AbilWalkerAttachment.h"

#include <algorithm>
#include <cmath>

#include "Abilities/AbilMeshLinks.h"
#include "Abilities/AbilRotation.h"
#include "Core/Random.h"
#include "Ent/EntScript.h"
#include "Orb/AttrTable.h"
#include "Orb/EntEntity.h"
#include "Orb/EntModel.h"
#include "Orb/EntNode.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbTriLinks.h"

namespace TRV {

TRV_IMPLEMENT_CLASS(RSurfaceWalkerAttachment, REntAttachment, RClass)

namespace {

// The two ends of an edge with their vertex normals.
struct SEdgeEnds {
  VVec3 a, b;    // start and end point
  VVec3 na, nb;  // their vertex normals
};

// The adjacency of the carrier's level 0 over the evaluated points of one vertex
// pass. Every index read from the tables is checked before use.
class CWalkMesh {
 public:
  CWalkMesh(IEntModelLinks* links, const VVec3* points, uint32_t first, uint32_t count)
      : mLinks(links),
        mPoints(points),
        mFirst(first),
        mLimit(uint32_t(std::min<uint64_t>(uint64_t(first) + count, 0xFFFFFFFFu))),
        mPointRecords(links->LinksGetPoints()),
        mPointCount(links->LinksGetPointCount()),
        mEdges(links->LinksGetEdges()),
        mEdgeCount(links->LinksGetEdgeCount()),
        mConnects(links->LinksGetConnects()),
        mConnectCount(links->LinksGetConnectCount()) {}

  uint32_t EdgeCount() const { return mEdgeCount; }

  // The ends of `edge`; false for an edge outside the table or with a point outside
  // the evaluated range.
  bool Fetch(int64_t edge, SEdgeEnds& out) const {
    if (edge < 0 || edge >= mEdgeCount) return false;
    const SEntModelLinksEdge& e = mEdges[edge];
    if (!Evaluated(e.start) || !Evaluated(e.end)) return false;
    out.a = mPoints[e.start];
    out.b = mPoints[e.end];
    out.na = Normal(e.start);
    out.nb = Normal(e.end);
    return true;
  }

  // Number of edges listed at the end point of `edge` (0 for a point outside the
  // table).
  uint32_t EndEdgeCount(uint32_t edge) const {
    const uint32_t p = mEdges[edge].end;
    return p < mPointCount ? mPointRecords[p].edgeCount : 0;
  }

  // The edge a walker at the end point P of `edge` goes on along: from a random
  // place in P's list, the first edge that starts at P and is not the reverse of
  // `edge`; the reverse only when met a second time, that is when nothing else
  // leaves P. -1 when P lists no edges or none starts there: two rounds of the
  // list bound the search.
  int32_t NextEdge(uint32_t edge) const {
    const uint32_t p = mEdges[edge].end, reverse = mEdges[edge].opposite;
    const uint32_t k = EndEdgeCount(edge);
    if (k == 0) return -1;
    const uint32_t start = math_RandGen->Rand() % k;
    bool reverseMet = false;
    for (uint32_t step = 0; step < 2 * k; ++step) {
      const uint64_t at = uint64_t(mPointRecords[p].edgeList) + (start + step) % k;
      if (at >= mConnectCount) continue;
      const uint32_t candidate = mConnects[at];
      if (candidate >= mEdgeCount || mEdges[candidate].start != p) continue;
      if (candidate != reverse || reverseMet) return int32_t(candidate);
      reverseMet = true;
    }
    return -1;
  }

 private:
  bool Evaluated(uint32_t point) const { return point >= mFirst && point < mLimit; }
  // A point without triangles (or whose faces cancel) has a zero sum to normalise:
  // its normal is zero, as the kernel normalises a zero vector, so that the walker's
  // coordinates stay finite.
  VVec3 Normal(uint32_t point) const {
    const VVec3 n = ABIL_LinksPointNormal(mLinks, mPoints, mLimit, point);
    return std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) ? n : VVec3(0.0f, 0.0f, 0.0f);
  }

  IEntModelLinks* mLinks;
  const VVec3* mPoints;
  uint32_t mFirst, mLimit;  // the evaluated range [mFirst, mLimit)
  const SEntModelLinksPoint* mPointRecords;
  uint32_t mPointCount;
  const SEntModelLinksEdge* mEdges;
  uint32_t mEdgeCount;
  const uint16_t* mConnects;
  uint32_t mConnectCount;
};

// The walker's frame at `t` along an edge: y the interpolated normal, z the edge
// direction, x across both.
VAxes3 EdgeFrame(const SEdgeEnds& e, float t) {
  VVec3 n = e.na * (1.0f - t) + e.nb * t;
  n.Normalize();
  VVec3 dir = e.b - e.a;
  dir.Normalize();
  VVec3 x = n ^ dir;
  x.Normalize();
  return VAxes3(x, n, dir);
}

// Moves `w` by its travel distance; false (the walker unchanged) when its edge
// cannot be fetched. `ends` receives the ends of the edge it ends up on.
bool Walk(const CWalkMesh& mesh, SSurfaceWalker& w, SEdgeEnds& ends) {
  if (w.edge == -1) {
    w.edge = int32_t(math_RandGen->Rand() % mesh.EdgeCount());
    w.t = 0.0f;
    w.distance = 0.0f;
    w.prevEdge = w.edge;
  }
  if (!mesh.Fetch(w.edge, ends)) return false;
  // At the end point a following edge whose ends cannot be fetched is drawn again,
  // at most (the point's edge count + 1) times in one update.
  uint32_t tries = 0;
  while (w.distance > 0.0f) {
    const VVec3 c = ends.a * (1.0f - w.t) + ends.b * w.t;
    if ((ends.b - c).Length() > w.distance) {
      VVec3 dir = ends.b - ends.a;
      const float length = dir.Normalize();
      w.t = (c + dir * w.distance - ends.a).Length() / length;
      w.distance = 0.0f;
      break;
    }
    const uint32_t current = uint32_t(w.edge);
    const int32_t next = mesh.NextEdge(current);
    if (next < 0) {  // nothing leaves the point: stay there
      w.t = 1.0f;
      w.distance = 0.0f;
      break;
    }
    SEdgeEnds nextEnds;
    if (mesh.Fetch(next, nextEnds)) {
      // Distance left over at a vertex is not carried on.
      w.prevEdge = w.edge;
      w.edge = next;
      w.t = 0.0f;
      w.distance = 0.0f;
      ends = nextEnds;
      break;
    }
    if (++tries > mesh.EndEdgeCount(current)) {
      w.distance = 0.0f;
      break;
    }
  }
  return true;
}

}  // namespace

RSurfaceWalkerAttachment::RSurfaceWalkerAttachment() = default;

RSurfaceWalkerAttachment::~RSurfaceWalkerAttachment() { SetWalkersActive(false); }

bool RSurfaceWalkerAttachment::AttachmentSetEntity(REntEntity* entity) {
  mEntity.Set(entity);
  return true;
}

REntEntity* RSurfaceWalkerAttachment::AttachmentGetEntity() { return ObjCast<REntEntity>(mEntity.GetObject()); }

bool RSurfaceWalkerAttachment::AttachmentSetNode(REntNode* node) {
  mNode.Set(node);
  return true;
}

REntNode* RSurfaceWalkerAttachment::AttachmentGetNode() { return ObjCast<REntNode>(mNode.GetObject()); }

bool RSurfaceWalkerAttachment::AttachmentSetChildEntity(REntEntity* entity) {
  RObject* old = mChild.GetObject();
  mChild.Set(entity);
  if (old && old != entity) delete old;
  return true;
}

REntEntity* RSurfaceWalkerAttachment::AttachmentGetChildEntity() { return ObjCast<REntEntity>(mChild.GetObject()); }

bool RSurfaceWalkerAttachment::AttachmentSetCoords(uint32_t index, const VCoords3& coords) {
  if (index >= mCoords.GetCount()) mCoords.AddDefault(index + 1 - mCoords.GetCount());
  mCoords[index] = coords;
  return true;
}

VCoords3 RSurfaceWalkerAttachment::AttachmentGetCoords(uint32_t index) {
  return index < mCoords.GetCount() ? mCoords[index] : VCoords3();
}

bool RSurfaceWalkerAttachment::AttachmentInit(REntEntity*, IOrbAttrTable* table, uint32_t index) {
  const uint32_t handle = table ? table->AttrTableFind("AttachBlueprint", index) : 0;
  ROrbBlueprintBase* blueprint = handle ? ObjCast<ROrbBlueprintBase>(table->AttrTableGetObject(handle, nullptr)) : nullptr;
  if (!blueprint) return false;
  AttachmentSetName(table->AttrTableGetStringNamed("AttachName", index, ""));
  mBlueprint.Set(blueprint);
  mScriptName = table->AttrTableFind("AttachScript", index) ? table->AttrTableGetStringNamed("AttachScript", index, "")
                                                            : "";
  return true;
}

bool RSurfaceWalkerAttachment::SetWalkersActive(bool active) {
  if (!active) {
    AttachmentSetChildEntity(nullptr);
    return true;
  }
  if (AttachmentGetChildEntity()) return true;
  ROrbBlueprintBase* blueprint = ObjCast<ROrbBlueprintBase>(mBlueprint.GetObject());
  REntEntity* walker = blueprint ? blueprint->EntityFactoryNew(nullptr) : nullptr;
  if (!walker) return false;
  if ((*mScriptName)[0] != '\0')
    if (IEntScript* script = walker->EntityGetScriptNamed(*mScriptName))
      if (IEntScriptProcess* process = script->EntScriptSpawnProcess(walker)) walker->EntitySetProcess(0, process, false);
  AttachmentSetChildEntity(walker);
  return true;
}

void RSurfaceWalkerAttachment::AttachmentVertexUpdate(CEntVertexEval* eval) {
  const CEntVertexEval::SBuffer* points = eval ? &eval->buffers[CEntVertexEval::BUFFER_POINTS] : nullptr;
  if (!points || !points->BufferIsWanted() || !points->data) return;
  REntEntity* entity = AttachmentGetEntity();
  IEntModel* model = entity ? entity->EntityGetModel() : nullptr;
  IEntModelLevel* level = model ? model->ModelGetLevel(0) : nullptr;
  IEntModelLinks* links = level ? level->LevelGetLinks() : nullptr;
  if (!links || links->LinksGetPointCount() == 0 || links->LinksGetEdgeCount() == 0) return;
  const CWalkMesh mesh(links, static_cast<const VVec3*>(points->data), points->first, points->count);
  const VCoords3 placement = entity->EntityGetCoords();
  const VVec3 emit = mEmitPoint << placement;
  for (uint32_t i = 0; i < mWalkers.GetCount(); ++i) {
    SSurfaceWalker& w = mWalkers[i];
    SEdgeEnds ends;
    if (!Walk(mesh, w, ends)) continue;
    const VAxes3 now = EdgeFrame(ends, w.t);
    SEdgeEnds before;
    const VAxes3 came = mesh.Fetch(w.prevEdge, before) ? EdgeFrame(before, 1.0f) : now;
    VVec3 position = ends.a * (1.0f - w.t) + ends.b * w.t;
    if (mEmitBlend < 1.0f) position = position * mEmitBlend + emit * (1.0f - mEmitBlend);
    // The walker turns from the edge it came from to this one over the first half of
    // the edge.
    VCoords3 coords;
    coords.axes = ABIL_InterpolateAxes(came, now, std::min(2.0f * w.t, 1.0f));
    coords.origin = (position + (w.coords.origin << coords.axes)) / placement.scale;
    coords.scale = w.coords.scale / placement.scale;
    AttachmentSetCoords(i, coords);
  }
}

}  // namespace TRV
