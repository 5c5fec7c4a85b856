// A plug-in that needs a library which is not there when it loads.
extern "C" int trv_plugin_dependency_answer();

namespace needingplugin {

struct SNeedingLoad {
  SNeedingLoad() { answer = trv_plugin_dependency_answer(); }
  int answer = 0;
} sNeedingLoad;

}  // namespace needingplugin
