#include "Abilities/AbilMeshLinks.h"

#include <cmath>

#include "Orb/EntModel.h"
#include "Orb/OrbTriLinks.h"

namespace TRV {

// Computes a point's normal from a model's adjacency links by walking the triangles listed for the
// point and summing their unit face normals, skipping any entry whose indices fall outside their
// tables.
VVec3 ABIL_LinksPointNormal(IEntModelLinks* links, const VVec3* points, uint32_t pointLimit, uint32_t point) {
  const float none = std::nanf("");
  VVec3 sum(0.0f, 0.0f, 0.0f);
  if (!links || point >= links->LinksGetPointCount()) return VVec3(none, none, none);
  const SEntModelLinksPoint& lp = links->LinksGetPoints()[point];
  const uint32_t connects = links->LinksGetConnectCount(), tris = links->LinksGetTriCount();
  const uint32_t edges = links->LinksGetEdgeCount();
  const uint16_t* connect = links->LinksGetConnects();
  const SEntModelLinksTri* tri = links->LinksGetTris();
  const SEntModelLinksEdge* edge = links->LinksGetEdges();
  for (uint32_t k = 0; k < lp.triCount; ++k) {
    // Widened to 64 bits so triList plus k cannot wrap before it is compared with the connection
    // count.
    const uint64_t at = uint64_t(lp.triList) + k;
    if (at >= connects || connect[at] >= tris) continue;
    const SEntModelLinksTri& t = tri[connect[at]];
    VVec3 corner[3];
    bool whole = true;
    for (int c = 0; c < 3 && whole; ++c) {
      const uint16_t e = t.edges[c];
      whole = e < edges && edge[e].start < pointLimit;
      if (whole) corner[c] = points[edge[e].start];
    }
    if (!whole) continue;
    // Each face normal is normalised before summing, so triangles count equally whatever their
    // area.
    const VVec3 face = (corner[0] - corner[1]) ^ (corner[2] - corner[1]);
    sum += face / face.Length();
  }
  return sum / sum.Length();
}

}  // namespace TRV
