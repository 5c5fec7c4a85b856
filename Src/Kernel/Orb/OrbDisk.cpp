#include "Orb/OrbDisk.h"

#include <cstdio>

#include "Core/Disk.h"
#include "Core/DiskRange.h"

namespace TRV {

CDatString ORB_SlashName(const char* name) {
  CDatString text(name);
  for (uint32_t i = 0; i < text.GetLength(); ++i)
    if (text[i] == '\\') text[i] = '/';
  return text;
}

IFileRead* ORB_OpenFileRead(const char* name) { return DISK_OpenFileRead(name); }

uint8_t* ORB_ReadFileRange(const char* name, uint32_t offset, uint32_t size,
                           uint8_t* (*reserve)(void* context, uint32_t size), void* context) {
  return DISK_ReadFileRange(name, offset, size, reserve, context);
}

void ORB_ForgetFileRange() { DISK_ForgetFileRange(); }

IFileWrite* ORB_CreateFileWrite(const char* name) { return DISK_CreateFileWrite(name); }

bool ORB_ReplaceFile(const char* source, const char* target) {
  // DISK_Rename keeps an existing target, as the platform it models does; a save
  // needs the replacing rename of the C library on the resolved paths.
  char from[DISK_NATIVE_PATH_SIZE];
  char to[DISK_NATIVE_PATH_SIZE];
  if (!DISK_ResolvePath(source, from) || !DISK_ResolvePath(target, to)) return false;
  return std::rename(from, to) == 0;
}

void ORB_DeleteFile(const char* name) { DISK_Delete(name, false); }

bool ORB_FileExists(const char* name) {
  char native[DISK_NATIVE_PATH_SIZE];
  return DISK_ResolvePath(name, native) && DISK_NativeExists(native);
}

bool ORB_GetFileSize(const char* name, uint32_t& size) {
  // Through a stream rather than DISK_GetFileInfo, which lists the whole folder.
  IFileRead* file = DISK_OpenFileRead(name);
  if (!file) return false;
  size = file->FileSize();
  file->FileClose();
  return true;
}

}  // namespace TRV
