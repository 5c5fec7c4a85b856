// A .3ds file comes from anywhere. Arbitrary bytes are read as one (any length,
// none or a few bytes included); what the reader accepts begins with a main chunk
// and is checked against the promises of its result (every face corner indexes
// a point, at most 65,536 points, all finite) and then built into a fresh file of a
// workspace in memory, which is destroyed again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Core/fuzz/CorpusSeeds.h"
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

// Files shorter than any 3D Studio file, and a main chunk with nothing in it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string note = "A short note, no mesh";
  fuzzseeds::SeedCorpusFolders(*argc, *argv,
                               {{"seed_empty", {}},
                                {"seed_two_bytes", {'M', 'M'}},
                                {"seed_text_21_bytes", std::vector<uint8_t>(note.begin(), note.end())},
                                {"seed_main_chunk_alone", {0x4D, 0x4D, 6, 0, 0, 0}},
                                {"seed_main_chunk_past_the_file", {0x4D, 0x4D, 22, 0, 0, 0, 0x02, 0}}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzlog::InstallCountingLog();
  TRV::S3dsMesh mesh;
  TRV::CDatString reason;
  // The look at the first bytes that a whole-file read makes before the rest is
  // read: what it refuses, the reader refuses for the same reason (short files
  // included: no main chunk, no mesh).
  TRV::CDatString early;
  const uint32_t head = uint32_t(size < TRV::MESH_3DS_FORMAT.headerBytes ? size : TRV::MESH_3DS_FORMAT.headerBytes);
  const bool headerAccepted = TRV::MESH_3dsHeaderAccepted(data, head, size, early);
  if (!TRV::MESH_Read3ds(data, size, mesh, reason)) {
    if (!mesh.points.empty() || !mesh.faces.empty() || reason.GetLength() == 0) __builtin_trap();
    if (!headerAccepted && std::strcmp(*reason, *early) != 0) __builtin_trap();
    return 0;
  }
  if (!headerAccepted || size < 6 || data[0] != 0x4D || data[1] != 0x4D) __builtin_trap();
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
