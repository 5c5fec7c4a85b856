// A .3ds file comes from anywhere. Arbitrary bytes are read as one; what the reader
// accepts is checked against the promises of its result (every face corner indexes
// a point, at most 65,536 points, all finite) and then built into a fresh file of a
// workspace in memory, which is destroyed again.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Core/fuzz/FuzzLogTarget.h"
#include "Editor/Mesh3ds.h"
#include "Editor/MeshObjects.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"

namespace {

TRV::ROrbWorkspaceFolder* Workspace() {
  static TRV::ROrbWorkspaceFolder* workspace = [] {
    auto* made = static_cast<TRV::ROrbWorkspaceFolder*>(TRV::ROrbWorkspaceFolder::StaticNew());
    made->OrbItemSetName(TRV::COrbRefString("Fuzz"));
    return made;
  }();
  return workspace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  TRV::S3dsMesh mesh;
  TRV::CDatString reason;
  if (!TRV::MESH_Read3ds(data, size, mesh, reason)) {
    if (!mesh.points.empty() || !mesh.faces.empty() || reason.GetLength() == 0) __builtin_trap();
    return 0;
  }
  if (mesh.points.size() > TRV::MESH_MAX_INDEXED || mesh.faces.size() % 3 != 0) __builtin_trap();
  for (uint16_t corner : mesh.faces)
    if (corner >= mesh.points.size()) __builtin_trap();
  for (const TRV::VVec3& p : mesh.points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) __builtin_trap();

  auto* file = static_cast<TRV::ROrbFile*>(TRV::ROrbFile::StaticNew());
  file->OrbItemSetParent(Workspace());
  file->OrbItemSetName(TRV::COrbRefString("Fuzz.orb"));
  if (!TRV::MESH_Create3dsObjects(file, "Fuzz", mesh) || file->TreeGetChildCount() != 8) __builtin_trap();
  delete file;
  return 0;
}
