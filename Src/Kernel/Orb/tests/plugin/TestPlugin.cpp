// A plug-in as the loader's tests need one: while it loads it registers a class of
// its own and a command on the library's file class, and says so in the log.

#include "Core/Class.h"
#include "Core/Log.h"
#include "Orb/OrbFile.h"

namespace testplugin {

using namespace TRV;

class RTestPluginObject : public RObject {
  TRV_DECLARE_CLASS(RTestPluginObject, RClass)

 public:
  int32_t answer = 42;
};

TRV_IMPLEMENT_CLASS(RTestPluginObject, RObject, RClass)

int32_t PluginAnswer(RObject*) { return 4242; }

struct SPluginLoad {
  SPluginLoad() {
    ROrbFile::StaticGetClass()->RegisterCommand(&PluginAnswer, "int", "PluginAnswer", "()");
    LOG_Logf("Test plug-in started");
  }
} sPluginLoad;

}  // namespace testplugin
