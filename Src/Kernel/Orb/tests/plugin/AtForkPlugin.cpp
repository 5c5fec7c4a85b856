// A plug-in that loads soundly and installs a fork handler for the child of every
// later fork of the program that loaded it: one that never returns, or one that
// crashes (TRV_PLUGIN_ATFORK_CRASHES).
#include <pthread.h>
#include <unistd.h>

namespace atforkplugin {

void InChild() {
#if defined(TRV_PLUGIN_ATFORK_CRASHES)
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
#else
  for (;;) pause();
#endif
}

struct SAtForkLoad {
  SAtForkLoad() { pthread_atfork(nullptr, nullptr, InChild); }
} sAtForkLoad;

}  // namespace atforkplugin
