// A plug-in whose start-up says it started on the descriptor
// TRV_TEST_PLUGIN_STATUS_FD names, one the program that started the studio
// handed it for news, as a build tool hands its jobs one.
#include <unistd.h>

#include <cstdlib>

namespace statusplugin {

struct SPluginLoad {
  SPluginLoad() {
    if (const char* fd = std::getenv("TRV_TEST_PLUGIN_STATUS_FD")) (void)!write(std::atoi(fd), "started\n", 8);
  }
} sPluginLoad;

}  // namespace statusplugin
