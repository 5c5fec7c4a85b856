// A plug-in whose start-up never returns: its initialiser waits for ever.
#include <unistd.h>

namespace hangingplugin {

struct SHangingLoad {
  SHangingLoad() {
    for (;;) pause();
  }
} sHangingLoad;

}  // namespace hangingplugin
