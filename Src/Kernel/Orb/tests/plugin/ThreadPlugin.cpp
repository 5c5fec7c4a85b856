// A plug-in whose start-up leaves a worker thread running for as long as the
// program lives, as plug-ins commonly do: one that spins, or one that allocates
// and writes a file over and over (TRV_PLUGIN_THREAD_WRITES).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace threadplugin {

void Work() {
#if defined(TRV_PLUGIN_THREAD_WRITES)
  std::FILE* file = std::tmpfile();
  for (unsigned long round = 0;; ++round) {
    std::string* line = new std::string(4096, char('a' + round % 26));
    if (file) {
      std::fwrite(line->data(), 1, line->size(), file);
      std::fflush(file);
      if (round % 256 == 255) std::rewind(file);
    }
    delete line;
    usleep(200);
  }
#else
  volatile unsigned long spins = 0;
  for (;;) spins = spins + 1;
#endif
}

struct SThreadLoad {
  SThreadLoad() { std::thread(Work).detach(); }
} sThreadLoad;

}  // namespace threadplugin
