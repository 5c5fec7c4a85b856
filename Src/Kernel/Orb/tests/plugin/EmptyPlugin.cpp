// A plug-in that loads and registers nothing: a start-up with nothing to add.
extern "C" int trv_empty_plugin_answer() { return 0; }
