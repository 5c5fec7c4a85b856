// Shared pieces of the mesh generator and import tests: a scratch workspace with one
// file, the object set a run made, and small geometry helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Core/DatTree.h"
#include "Core/Disk.h"
#include "Ent/OrbBlueprint.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterials.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbModel.h"
#include "Orb/OrbTexUVFrames.h"
#include "Orb/OrbTriangles.h"
#include "Orb/OrbVertices.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {
// Vectors as "(x, y, z)" in test failures.
inline void PrintTo(const VVec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
}  // namespace TRV

namespace meshtest {

using namespace TRV;

// A workspace over a fresh temporary folder with one file item, "Shapes.orb".
class ScratchFile {
 public:
  ScratchFile() {
    char pattern[] = "/tmp/meshtestXXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "/tmp";
    workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    workspace->OrbItemSetName(COrbRefString("Scratch"));
    workspace->OrbWorkspaceSetRoot(root.c_str());
    file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Shapes.orb"));
  }
  ~ScratchFile() {
    delete workspace;
    DISK_DeleteFolder(root.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::string PathOf(const std::string& name) const { return root + "/" + name; }
  uint32_t ObjectCount() const { return file->TreeGetChildCount(); }

  std::string root;
  ROrbWorkspaceFolder* workspace;
  ROrbFile* file;
};

// The bytes of the file at `path`; "" when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The objects of one run, in the order they were made.
struct SObjectSet {
  ROrbBoneHierarchy* hierarchy = nullptr;
  ROrbVertices* vertices = nullptr;
  ROrbTriangles* triangles = nullptr;
  ROrbBonePoints* bonePoints = nullptr;
  ROrbMaterials* materials = nullptr;
  ROrbTexUVFrames* texUV = nullptr;
  ROrbModel* model = nullptr;
  ROrbBlueprint* blueprint = nullptr;

  ROrbVerticesData* VertexData() const { return vertices->OrbVerticesGetData(true); }
  ROrbTrianglesData::CTriLevel* Level() const { return triangles->OrbTrianglesGetLevel(0); }
  ROrbBonePointsData* Skin() const { return bonePoints->BonePointsGetData(true); }
  TDatArray<SOrbTexUV>& UVs() const { return texUV->OrbTexUVFramesGetData(true)->TexUVFramesGetFrames()[0]; }
};

// The set made last in `file`: its last eight children, in the order they were
// made. Fails the test when they are not such a set.
inline SObjectSet NewestSet(ROrbFile* file) {
  SObjectSet set;
  const uint32_t count = file->TreeGetChildCount();
  EXPECT_GE(count, 8u);
  if (count < 8) return set;
  set.hierarchy = ObjCast<ROrbBoneHierarchy>(file->TreeGetChild(count - 8));
  set.vertices = ObjCast<ROrbVertices>(file->TreeGetChild(count - 7));
  set.triangles = ObjCast<ROrbTriangles>(file->TreeGetChild(count - 6));
  set.bonePoints = ObjCast<ROrbBonePoints>(file->TreeGetChild(count - 5));
  set.materials = ObjCast<ROrbMaterials>(file->TreeGetChild(count - 4));
  set.texUV = ObjCast<ROrbTexUVFrames>(file->TreeGetChild(count - 3));
  set.model = ObjCast<ROrbModel>(file->TreeGetChild(count - 2));
  set.blueprint = ObjCast<ROrbBlueprint>(file->TreeGetChild(count - 1));
  EXPECT_TRUE(set.blueprint && set.model && set.texUV && set.materials && set.bonePoints && set.triangles &&
              set.vertices && set.hierarchy)
      << "the last eight children are not an object set";
  return set;
}

inline float Distance(const VVec3& a, const VVec3& b) { return (a - b).Length(); }

// The unit normal the studio gives the triangle (p0, p1, p2), computed here on its
// own: the cross product of the edges from the first corner, in double.
inline VVec3 ExpectedFaceNormal(const VVec3& p0, const VVec3& p1, const VVec3& p2) {
  const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
  const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
  const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length == 0.0) return VVec3(0.0f, 0.0f, 0.0f);
  return VVec3(float(nx / length), float(ny / length), float(nz / length));
}

// Per point, the unit sum of the unit normals of the triangles (three point indices
// each) that have it as a corner; the zero vector for a point without any.
inline std::vector<VVec3> ExpectedPointNormals(const std::vector<VVec3>& points, const std::vector<uint32_t>& tris) {
  std::vector<double> sums(points.size() * 3, 0.0);
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    const VVec3 n = ExpectedFaceNormal(points[tris[t]], points[tris[t + 1]], points[tris[t + 2]]);
    for (size_t c = 0; c < 3; ++c) {
      sums[3 * tris[t + c]] += n.x;
      sums[3 * tris[t + c] + 1] += n.y;
      sums[3 * tris[t + c] + 2] += n.z;
    }
  }
  std::vector<VVec3> normals(points.size(), VVec3(0.0f, 0.0f, 0.0f));
  for (size_t p = 0; p < points.size(); ++p) {
    const double x = sums[3 * p], y = sums[3 * p + 1], z = sums[3 * p + 2];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 1e-9) normals[p] = VVec3(float(x / length), float(y / length), float(z / length));
  }
  return normals;
}

}  // namespace meshtest
