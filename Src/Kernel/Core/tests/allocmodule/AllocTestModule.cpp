// Each function makes exactly one call of the C library's memory function it is
// named after, through this module's own slot.
#include <cstdlib>

extern "C" {
__attribute__((visibility("default"), noinline)) void* AllocTestMalloc(size_t size) { return malloc(size); }
__attribute__((visibility("default"), noinline)) void* AllocTestCalloc(size_t count, size_t size) {
  return calloc(count, size);
}
__attribute__((visibility("default"), noinline)) void* AllocTestRealloc(void* block, size_t size) {
  return realloc(block, size);
}
__attribute__((visibility("default"), noinline)) void AllocTestFree(void* block) { free(block); }
}
