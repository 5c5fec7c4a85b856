// The PSA reader on any bytes: no crash, leak or huge allocation.
#include "ChunkFile.h"
#include "FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  meshport_fuzz::SeedCorpusFolders(*argc, *argv,
                                   {{"seed_psa_small", meshport_test::SamplePsa(3, 4)},
                                    {"seed_psa_no_frames", meshport_test::SamplePsa(2, 0)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Meshport::SPsaFile f;
  Meshport::PsaFileReadFromBytes(data, size, f);
  return 0;
}
