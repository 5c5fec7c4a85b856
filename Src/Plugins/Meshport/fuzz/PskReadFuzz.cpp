// The PSK reader on any bytes: no crash, leak or huge allocation, and no value that
// is not a finite number let in. When it accepts, the whole import runs into a fresh file, the user taking every proposal.
#include "ChunkFile.h"
#include "FuzzSeeds.h"
#include "FuzzWorkspace.h"
#include "PskImport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  meshport_fuzz::SeedCorpusFolders(*argc, *argv,
                                   {{"seed_psk_small", meshport_test::SamplePsk(3, 4, 2, 2, 3, 5)},
                                    {"seed_psk_empty_chunks", meshport_test::SamplePsk(0, 0, 0, 0, 0, 0)},
                                    {"seed_psk_chunks_after",
                                     meshport_fuzz::WithChunksAfter(meshport_test::SamplePsk(3, 4, 2, 2, 3, 5))},
                                    {"seed_psk_nan_point", meshport_fuzz::NonFinitePsk(NAN)},
                                    {"seed_psk_inf_point", meshport_fuzz::NonFinitePsk(INFINITY)},
                                    {"seed_psk_minus_inf_point", meshport_fuzz::NonFinitePsk(-INFINITY)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Meshport::SPskFile psk;
  if (!Meshport::PskFileReadFromBytes(data, size, psk)) return 0;
  if (!meshport_fuzz::AllFinite(psk)) __builtin_trap();  // a value that is not a number was let in
  auto& workspace = meshport_fuzz::FuzzWorkspace::Get();
  TRV::ROrbFile* file = workspace.AddFile("Fuzz.orb");
  Meshport::ImportPsk(psk, "/fuzz/Mesh.psk", file);
  delete file;
  return 0;
}
