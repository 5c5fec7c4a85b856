// Texts kept whole: a file read into memory in one piece, and a block of a fixed
// length written from a text that may be shorter.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/File.h"

namespace TRV {

// The whole file at `path` in `bytes`, followed by a NUL (NULs inside the file are
// kept: the length counts every byte). Read piece by piece, so only what the file
// really holds is allocated. False, leaving `bytes` alone, when it does not open as
// a regular file.
bool DISK_ReadWholeFile(const char* path, CDatString& bytes);

// Writes exactly `length` bytes: the first bytes of `text`, then zeros where the
// text is shorter. False for a null stream or a failed write; nothing is written
// for a length of 0.
bool DISK_WriteFixedBlock(IFileWrite* file, const CDatString& text, uint32_t length);

}  // namespace TRV
