// A plug-in that starts soundly and ends the program, as if all went well, when
// it is unloaded: its static object's destructor calls exit(0).
#include <cstdlib>

namespace endexitingplugin {

struct SEndExiting {
  ~SEndExiting() { std::exit(0); }
} sEndExiting;

}  // namespace endexitingplugin
