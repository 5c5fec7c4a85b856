// A package loaded with LoadPackage: a class and a native registered by its static
// initialisers, and the entry points the loader calls.
#include "engine/Engine.h"

class ALoadedActor : public AActor {
  DECLARE_CLASS(ALoadedActor, AActor, 0, EngineLoadable)
  void execAnswer(FFrame& Stack, void* Result) {
    P_FINISH;
    *static_cast<int32_t*>(Result) = 42;
  }
};
IMPLEMENT_CLASS(ALoadedActor)
IMPLEMENT_FUNCTION(ALoadedActor, -1, execAnswer)

static void* ModuleHandle = nullptr;
extern "C" __attribute__((visibility("default"))) int PackageInitCalls;
int PackageInitCalls = 0;

extern "C" __attribute__((visibility("default"))) int ModuleEntry(void* Handle) {
  ModuleHandle = Handle;
  return 1;
}

extern "C" __attribute__((visibility("default"))) void PackageInit() { ++PackageInitCalls; }
