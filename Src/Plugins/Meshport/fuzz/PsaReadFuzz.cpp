// The PSA reader on any bytes: no crash, leak or huge allocation, and no value that
// is not a finite number let in. When it accepts,
// the whole import runs into a fresh file against a chain hierarchy of the file's
// bone count (at most 300 nodes) and a scripts object, the user taking every
// proposal.
#include "ChunkFile.h"
#include "Ent/OrbScripts.h"
#include "FuzzSeeds.h"
#include "FuzzWorkspace.h"
#include "Orb/OrbEditorServices.h"
#include "PsaImport.h"

namespace {

TRV::RObject* sHierarchy = nullptr;
TRV::RObject* sScripts = nullptr;

// The Select Entry box: the hierarchy, then the scripts object.
bool ChooseEntry(TRV::RObject*& result, const char* caption, TRV::ROrbTreeItem*, TRV::RObject*, TRV::ED_EntryFilter,
                 uint32_t, const char*) {
  result = caption[7] == 'H' ? sHierarchy : sScripts;  // "Choose Hierarchy" or "Choose Scripts"
  return true;
}

// `anims` animations of one bone that all name the same `frames` keys.
std::vector<uint8_t> SharedKeys(uint32_t anims, uint32_t frames) {
  meshport_test::ChunkFileWriter w;
  const float q[4] = {0, 0, 0, 1}, p[3] = {0, 0, 0};
  w.Header("ANIMHEAD", 0);
  w.Header("BONENAMES", 1, 120);
  w.Bone("Bone0", 0, q, p);
  w.Header("ANIMINFO", anims, 168);
  for (uint32_t a = 0; a < anims; ++a) w.AnimInfo("Shared" + std::to_string(a), 1, 30.0f, 0, frames);
  w.Header("ANIMKEYS", frames, 32);
  for (uint32_t f = 0; f < frames; ++f) w.Key(p, q);
  return w.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  meshport_fuzz::SeedCorpusFolders(*argc, *argv,
                                   {{"seed_psa_small", meshport_test::SamplePsa(3, 4)},
                                    {"seed_psa_no_frames", meshport_test::SamplePsa(2, 0)},
                                    {"seed_psa_chunks_after", meshport_fuzz::WithChunksAfter(meshport_test::SamplePsa(3, 4))},
                                    // Animations sharing their keys: within the limit, and past it.
                                    {"seed_psa_shared_keys", SharedKeys(64, 64)},
                                    {"seed_psa_shared_keys_past_limit", SharedKeys(1100, 1000)},
                                    {"seed_psa_nan_rate", meshport_fuzz::NonFinitePsa(NAN)},
                                    {"seed_psa_inf_rate", meshport_fuzz::NonFinitePsa(INFINITY)}});
  static TRV::SOrbEditorServices services;
  services.workspaceBox = &ChooseEntry;
  TRV::ORB_SetEditorServices(&services);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Meshport::SPsaFile psa;
  if (!Meshport::PsaFileReadFromBytes(data, size, psa)) return 0;
  if (!meshport_fuzz::AllFinite(psa)) __builtin_trap();  // a value that is not a number was let in
  TRV::ROrbFile* file = meshport_fuzz::FuzzWorkspace::Get().AddFile("Fuzz.orb");
  sHierarchy = meshport_test::ChainHierarchy(file, "Skeleton", psa.bones.GetCount());
  sScripts = Meshport::ImportNew<TRV::ROrbScripts>(file, "Moves");
  Meshport::ImportPsa(psa, "/fuzz/Anim.psa", file);
  delete file;
  sHierarchy = sScripts = nullptr;
  return 0;
}
