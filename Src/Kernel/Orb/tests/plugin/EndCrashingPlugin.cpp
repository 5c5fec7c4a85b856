// A plug-in that starts soundly and crashes at its end: its static object's
// destructor writes through a null pointer when the plug-in is unloaded.
namespace endcrashingplugin {

struct SEndCrashing {
  ~SEndCrashing() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
} sEndCrashing;

}  // namespace endcrashingplugin
