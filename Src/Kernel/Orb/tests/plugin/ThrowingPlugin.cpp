// A plug-in whose start-up throws: its initialiser throws before it registers
// anything, as a plug-in that finds something it needs missing does.
#include <stdexcept>

namespace throwingplugin {

struct SThrowingLoad {
  SThrowingLoad() { throw std::runtime_error("the plug-in's settings are missing"); }
} sThrowingLoad;

}  // namespace throwingplugin
