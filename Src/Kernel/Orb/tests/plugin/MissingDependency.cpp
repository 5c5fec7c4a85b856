// A library that a plug-in needs and that is not shipped beside it.
extern "C" int trv_plugin_dependency_answer() { return 7; }
