// A plug-in whose start-up forks a child that ends at once through exit, as a
// child of a C program does, or that crashes (TRV_PLUGIN_CHILD_CRASHES), and
// waits for it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace forkingplugin {

struct SForkingLoad {
  SForkingLoad() {
    const pid_t child = fork();
    if (child == 0) {
#if defined(TRV_PLUGIN_CHILD_CRASHES)
      volatile int* volatile nowhere = nullptr;
      *nowhere = 1;
#endif
      std::exit(0);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
  }
} sForkingLoad;

}  // namespace forkingplugin
