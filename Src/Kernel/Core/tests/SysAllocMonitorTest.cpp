// The allocation monitor on the modules of this process, with a small module of
// our own that allocates known amounts through its own import slots.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Core/Sys.h"
#include "SysLogCapture.h"

namespace TRV {
namespace {

// Loads a helper shared library with dlopen and resolves its malloc, calloc, realloc and free
// wrappers. The test then checks that SYS_AllocMonitorInit finds that library's record and
// rewrites those four import slots away from their saved values. It reads the monitor's running
// total around each call, showing the total grows by the bytes requested and not on free. It then
// shuts the monitor down and checks that each slot holds its saved value again and that new
// allocations no longer count. The order matters: bind the slots, init, allocate, then shut down.
struct AllocModule {
  AllocModule() {
    handle = dlopen(TRV_TEST_ALLOC_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    allocate = reinterpret_cast<void* (*)(size_t)>(dlsym(handle, "AllocTestMalloc"));
    clear = reinterpret_cast<void* (*)(size_t, size_t)>(dlsym(handle, "AllocTestCalloc"));
    resize = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(handle, "AllocTestRealloc"));
    release = reinterpret_cast<void (*)(void*)>(dlsym(handle, "AllocTestFree"));
  }
  ~AllocModule() {
    if (handle) dlclose(handle);
  }
  // False when dlopen failed or any of the four symbols was missing; the test asserts this before
  // calling through any pointer.
  bool Ready() const { return handle && allocate && clear && resize && release; }

  void* handle = nullptr;
  void* (*allocate)(size_t) = nullptr;
  void* (*clear)(size_t, size_t) = nullptr;
  void* (*resize)(void*, size_t) = nullptr;
  void (*release)(void*) = nullptr;
};

// Linear search by exact name; returns nullptr when no record matches, otherwise a pointer into
// the monitor's own array.
const CSysAllocMonitor* RecordNamed(const char* name) {
  const TDatArray<CSysAllocMonitor>& records = SYS_AllocMonitorGetRecords();
  for (uint32_t i = 0; i < records.GetCount(); ++i)
    if (std::strcmp(*records[i].name, name) == 0) return &records[i];
  return nullptr;
}

// Reads the address currently stored in the import slot; it differs from saved while the hook is
// installed.
uintptr_t SlotValue(const SSysAllocSlot& slot) { return *static_cast<const uintptr_t*>(slot.slot); }

TEST(SysAllocMonitor, CountsWhatModulesAskForUntilShutdown) {
  AllocModule module;
  ASSERT_TRUE(module.Ready()) << dlerror();
  // Bind the module's slots first, as a module that has run for a while has them.
  module.release(module.allocate(1));

  CSysLogCapture log;
  ASSERT_TRUE(SYS_AllocMonitorInit());
  const CSysAllocMonitor* record = RecordNamed("libAllocTestModule.so");
  ASSERT_NE(record, nullptr) << log.All();
  const int kinds[] = {CSysAllocMonitor::SLOT_HEAPALLOC, CSysAllocMonitor::SLOT_CALLOC,
                       CSysAllocMonitor::SLOT_REALLOC, CSysAllocMonitor::SLOT_HEAPFREE};
  for (int kind : kinds) {
    ASSERT_NE(record->slots[kind].slot, nullptr) << kind;
    EXPECT_NE(SlotValue(record->slots[kind]), record->slots[kind].saved) << kind << ": the hook is in place";
  }
  // This module imports no VIRTUALALLOC function, so that slot stays null.
  EXPECT_EQ(record->slots[CSysAllocMonitor::SLOT_VIRTUALALLOC].slot, nullptr);
  EXPECT_TRUE(log.Has("InitThunk: 0x")) << log.All();
  EXPECT_FALSE(log.Has("Thunk desync")) << log.All();
  // The C library defines the functions itself: it is recorded, not patched.
  const TDatArray<CSysAllocMonitor>& records = SYS_AllocMonitorGetRecords();
  for (uint32_t i = 0; i < records.GetCount(); ++i)
    if (std::strncmp(*records[i].name, "libc.so", 7) == 0)
      EXPECT_EQ(records[i].slots[CSysAllocMonitor::SLOT_HEAPALLOC].slot, nullptr);

  // Nothing else runs between the readings: each step adds what it asked for.
  uint32_t start = SYS_AllocMonitorGetMemSize();
  void* a = module.allocate(1000);
  uint32_t afterMalloc = SYS_AllocMonitorGetMemSize();
  // calloc counts the product of its arguments: 10 × 30 = 300 bytes.
  void* b = module.clear(10, 30);
  uint32_t afterCalloc = SYS_AllocMonitorGetMemSize();
  // realloc adds its full new size of 5000, not the 4000 growth over the old block.
  a = module.resize(a, 5000);
  uint32_t afterRealloc = SYS_AllocMonitorGetMemSize();
  module.release(a);
  module.release(b);
  uint32_t afterFree = SYS_AllocMonitorGetMemSize();
  EXPECT_EQ(afterMalloc - start, 1000u);
  EXPECT_EQ(afterCalloc - afterMalloc, 300u);
  EXPECT_EQ(afterRealloc - afterCalloc, 5000u);
  EXPECT_EQ(afterFree, afterRealloc) << "freeing does not lower the total";

  ASSERT_TRUE(SYS_AllocMonitorShutdown());
  // The test keeps reading record after shutdown, so it relies on the record outliving
  // SYS_AllocMonitorShutdown.
  for (int kind : kinds) EXPECT_EQ(SlotValue(record->slots[kind]), record->slots[kind].saved) << kind;
  uint32_t total = SYS_AllocMonitorGetMemSize();
  void* c = module.allocate(777);
  uint32_t afterShutdown = SYS_AllocMonitorGetMemSize();
  module.release(c);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(afterShutdown, total) << "the real malloc again";
}

}  // namespace
}  // namespace TRV
