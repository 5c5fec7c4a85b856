// Texts kept whole: a file read into memory in one piece, and a block of a fixed
// length written from a text that may be shorter.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/File.h"

namespace TRV {

// The most bytes a whole file read can hold: with the NUL after them they fill a
// string's 32-bit count.
constexpr uint64_t DISK_WHOLE_FILE_MOST = 0xFFFFFFFEull;

// The whole file at `path` in `bytes`, followed by a NUL (NULs inside the file are
// kept: the length counts every byte). The size comes from the open file before a
// byte is read: a file of more than `most` bytes (a reader's own limit, never more
// than DISK_WHOLE_FILE_MOST) is refused unread, with a log line and, when
// `tooLarge` is given, the reason there ("the file holds N bytes, more than the M
// bytes that can be read"). Read piece by piece, so only what the file really
// holds is allocated. False, leaving `bytes` alone, when it does not open as a
// regular file or is too large; `tooLarge` is emptied in every other case.
bool DISK_ReadWholeFile(const char* path, CDatString& bytes, uint64_t most = DISK_WHOLE_FILE_MOST,
                        CDatString* tooLarge = nullptr);

// Writes exactly `length` bytes: the first bytes of `text`, then zeros where the
// text is shorter. False for a null stream or a failed write; nothing is written
// for a length of 0.
bool DISK_WriteFixedBlock(IFileWrite* file, const CDatString& text, uint32_t length);

}  // namespace TRV
