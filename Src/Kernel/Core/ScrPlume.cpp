#include "Core/ScrPlume.h"

#include <cstdarg>

#include "Core/Lib.h"
#include "Core/Mem.h"

namespace TRV {

XScrPlumeException::XScrPlumeException(const char* format, ...) {
  mMessage[0] = 0;
  if (!format) return;
  va_list args;
  va_start(args, format);
  STR_VaList(format, args, mMessage, SCR_PLUME_MESSAGE_SIZE);
  va_end(args);
}

PLUME::ILibClient* SCR_PlumeGetClient() { return nullptr; }

void* CScrPlumeClient::Alloc(int size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size > 0 ? size : 0)); }

void* CScrPlumeClient::Realloc(void* block, int size) {
  return MEM_GetAlloc()->MemRealloc(block, uint32_t(size > 0 ? size : 1));
}

void CScrPlumeClient::Free(void* block) { MEM_GetAlloc()->MemFree(block); }

void CScrPlumeClient::Fatal(const char* text) { LIB_Errorf("PLUME Error: %s", text ? text : ""); }

}  // namespace TRV
