// A plug-in whose start-up ends the program: its initialiser calls exit, as a
// plug-in that gives up on its own does.
#include <cstdlib>

namespace exitingplugin {

struct SExitingLoad {
  SExitingLoad() { std::exit(0); }
} sExitingLoad;

}  // namespace exitingplugin
