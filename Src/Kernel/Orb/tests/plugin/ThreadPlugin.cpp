// A plug-in whose start-up leaves a worker thread running for as long as the
// program lives, as plug-ins commonly do: one that spins, or one that allocates
// and writes a file over and over (TRV_PLUGIN_THREAD_WRITES) through its own
// static state, which its end (its static destructors) frees.
#include <cstdio>
#include <string>
#include <thread>

namespace threadplugin {

#if defined(TRV_PLUGIN_THREAD_WRITES)
// The worker's line and file, as a plug-in keeps its log: freed at its end.
struct SWorkerState {
  std::string* line = new std::string;
  std::FILE* file = std::tmpfile();
  ~SWorkerState() {
    delete line;
    line = nullptr;
    if (file) std::fclose(file);
    file = nullptr;
  }
} sState;
#endif

void Work() {
#if defined(TRV_PLUGIN_THREAD_WRITES)
  for (unsigned long round = 0;; ++round) {
    sState.line->assign(4096 + round % 4096, char('a' + round % 26));
    std::fwrite(sState.line->data(), 1, sState.line->size(), sState.file);
    std::fflush(sState.file);
    if (round % 256 == 255) std::rewind(sState.file);
    std::this_thread::yield();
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
