// The base of every stream: answers false, 0 or null, and lives in the process
// allocator.
#include "Core/File.h"

#include "Core/Mem.h"

namespace TRV {

bool IFile::FileClose() {
  delete this;
  return true;
}
bool IFile::FileIsOpen() { return false; }
bool IFile::FileSeek(uint32_t) { return false; }
bool IFile::FileSeekCur(int32_t) { return false; }
bool IFile::FileSeekEnd(int32_t) { return false; }
uint32_t IFile::FileTell() { return 0; }
uint32_t IFile::FileSize() { return 0; }
void* IFile::FileGetBuffer() { return nullptr; }

void* IFile::operator new(size_t size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size)); }
void IFile::operator delete(void* block) { MEM_GetAlloc()->MemFree(block); }

}  // namespace TRV
