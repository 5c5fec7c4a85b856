// A plug-in that, while it loads, renames one file over another: the two paths
// are the lines of TRV_TEST_PLUGIN_SWAP ("FROM\nTO"); nothing when it is unset or
// FROM is gone. It stands for a person copying a plug-in into place while the
// studio starts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace swappingplugin {

struct SSwappingLoad {
  SSwappingLoad() {
    const char* swap = std::getenv("TRV_TEST_PLUGIN_SWAP");
    if (!swap || !std::strchr(swap, '\n')) return;
    const std::string from(swap, std::strchr(swap, '\n')), to(std::strchr(swap, '\n') + 1);
    std::rename(from.c_str(), to.c_str());
  }
} sSwappingLoad;

}  // namespace swappingplugin
