// A plug-in whose start-up says a great deal on standard error (256 KiB, more
// than a pipe holds) and loads soundly.
#include <cstdio>
#include <string>

namespace chattyplugin {

struct SChattyLoad {
  SChattyLoad() {
    const std::string line(1023, 'x');
    for (int i = 0; i < 256; ++i) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
} sChattyLoad;

}  // namespace chattyplugin
