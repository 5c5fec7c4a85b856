// The PSK reader on any bytes: no crash, leak or huge allocation.
#include "ChunkFile.h"
#include "FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  meshport_fuzz::SeedCorpusFolders(*argc, *argv,
                                   {{"seed_psk_small", meshport_test::SamplePsk(3, 4, 2, 2, 3, 5)},
                                    {"seed_psk_empty_chunks", meshport_test::SamplePsk(0, 0, 0, 0, 0, 0)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Meshport::SPskFile f;
  Meshport::PskFileReadFromBytes(data, size, f);
  return 0;
}
