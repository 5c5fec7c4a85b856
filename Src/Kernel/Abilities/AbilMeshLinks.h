// Normals from a mesh's adjacency records (the links of a model level), shared by
// the vertex abilities and the surface walkers.
#pragma once

#include <cstdint>

#include "Core/Vec.h"

namespace TRV {

class IEntModelLinks;

// The normal of point `point`: the normalised sum of the face normals of the
// triangles around it. A triangle's corners are the first points of its three
// edges, in edge order, read from `points` (valid indices below `pointLimit`); its
// face normal is normalise((c0 - c1) x (c2 - c1)). Triangle, edge, connection and
// point indices out of their tables are skipped. The result is not finite when no
// triangle counts or the faces cancel; callers check.
VVec3 ABIL_LinksPointNormal(IEntModelLinks* links, const VVec3* points, uint32_t pointLimit, uint32_t point);

}  // namespace TRV
