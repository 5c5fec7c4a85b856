// A plug-in that memory cannot hold, built two ways. Bulky (TRV_PLUGIN_BULKY) holds
// 256 MiB of zero-filled data that the loader must map before anything of it runs.
// Greedy asks, while it loads, for what the environment variable
// TRV_TEST_PLUGIN_ASK names: "new" 1 GiB from operator new, "alloc" 1 GiB from
// the process allocator; nothing when it is unset.
#include <cstdlib>
#include <cstring>

#include "Core/Mem.h"

namespace shortplugin {

#if defined(TRV_PLUGIN_BULKY)
__attribute__((used)) char sBulk[256u << 20];
#else
struct SGreedyLoad {
  SGreedyLoad() {
    const char* ask = std::getenv("TRV_TEST_PLUGIN_ASK");
    if (!ask) return;
    if (std::strcmp(ask, "new") == 0) {
      volatile char* block = new char[1u << 30];
      block[0] = 1;
      delete[] block;
    } else if (std::strcmp(ask, "alloc") == 0) {
      TRV::MEM_GetAlloc()->MemFree(TRV::MEM_GetAlloc()->MemMalloc(1u << 30));
    }
  }
} sGreedyLoad;
#endif

}  // namespace shortplugin
