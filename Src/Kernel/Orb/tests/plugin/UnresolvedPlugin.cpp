// A plug-in the loader cannot bind: it calls a function no library defines.
extern "C" int trv_plugin_function_no_library_defines();

namespace unresolvedplugin {

struct SUnresolvedLoad {
  SUnresolvedLoad() { answer = trv_plugin_function_no_library_defines(); }
  int answer = 0;
} sUnresolvedLoad;

}  // namespace unresolvedplugin
