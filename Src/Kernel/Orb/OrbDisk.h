// Disk access of the object model. Full names of tree items join names with "\",
// as the workspace shows them; the disk layer takes either separator.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/File.h"

namespace TRV {

// `name` (a full name of the tree, which joins names with "\" after a root that
// uses "/") with every separator written "/", so that a log line shows one style.
CDatString ORB_SlashName(const char* name);
// A disk stream of the file named `name`; null when it cannot be opened.
IFileRead* ORB_OpenFileRead(const char* name);
// Reads the `size` bytes at `offset` of the file named `name` into the buffer
// `reserve(context, size)` gives, asked for only once the range lies inside the
// file; that buffer, or null when the file cannot be opened, the range runs past its
// end, `reserve` gives null or the read falls short. The file stays open on this
// thread for the next range while it is unchanged on disk.
uint8_t* ORB_ReadFileRange(const char* name, uint32_t offset, uint32_t size,
                           uint8_t* (*reserve)(void* context, uint32_t size), void* context);
// Closes the file ORB_ReadFileRange keeps open on this thread.
void ORB_ForgetFileRange();
// A new or emptied file named `name` for writing; null when it cannot be created.
IFileWrite* ORB_CreateFileWrite(const char* name);
// Puts the file named `source` in the place of the file named `target` in one
// step: whoever opens `target` finds the old file or the new one, never a part.
bool ORB_ReplaceFile(const char* source, const char* target);
// Deletes the file named `name` if it exists.
void ORB_DeleteFile(const char* name);
// Whether anything (a file, a folder, a link) is named `name`.
bool ORB_FileExists(const char* name);
// The size of the file named `name`; false when it does not exist.
bool ORB_GetFileSize(const char* name, uint32_t& size);

}  // namespace TRV
