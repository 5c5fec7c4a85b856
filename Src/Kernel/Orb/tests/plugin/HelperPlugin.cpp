// A plug-in whose start-up starts a helper process that outlives it: the helper
// lets go of the program's output, waits three seconds and ends.
#include <unistd.h>

namespace helperplugin {

struct SHelperLoad {
  SHelperLoad() {
    if (fork() != 0) return;
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    sleep(3);
    _exit(0);
  }
} sHelperLoad;

}  // namespace helperplugin
