// A plug-in whose start-up crashes: its initialiser writes through a null pointer.
namespace crashingplugin {

struct SCrashingLoad {
  SCrashingLoad() {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  }
} sCrashingLoad;

}  // namespace crashingplugin
