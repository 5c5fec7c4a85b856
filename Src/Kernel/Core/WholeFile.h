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

// What a reader's format allows of a file it reads whole: the most bytes the
// format holds in practice and, for a binary format, a look at its first bytes.
struct SDiskWholeFileFormat {
  uint64_t most;  // never more than DISK_WHOLE_FILE_MOST
  // How many first bytes `header` looks at (fewer when the file is shorter).
  uint32_t headerBytes = 0;
  // Given the first bytes and the file's size: false, with the reason, refuses the
  // file before the rest of it is read. Null: any first bytes will do.
  bool (*header)(const uint8_t* head, uint32_t length, uint64_t size, CDatString& reason) = nullptr;
};

// Why a whole-file read gave nothing, when the file opened.
enum EDiskWholeFileRefusal : uint32_t {
  DISK_WHOLE_FILE_NOT_REFUSED = 0,  // read, or it did not open as a regular file
  DISK_WHOLE_FILE_TOO_LARGE,        // more bytes than the format's most
  DISK_WHOLE_FILE_NOT_THE_FORMAT,   // its first bytes are not the format's
};

struct SDiskWholeFileRefusal {
  EDiskWholeFileRefusal kind = DISK_WHOLE_FILE_NOT_REFUSED;
  CDatString reason;  // "" when not refused
};

// The whole file at `path` in `bytes`, followed by a NUL (NULs inside the file are
// kept: the length counts every byte). Before the rest is read, the file is judged
// from its size, taken from the open file, and its first bytes alone: one whose
// first bytes the format's `header` refuses is refused with that reason; one of
// more than the format's `most` bytes with "the file holds N bytes, more than the M
// bytes that can be read". Each refusal also gives a log line. Read piece by piece,
// so only what the file really holds is allocated. False, leaving `bytes` alone,
// when it does not open as a regular file or is refused; `refusal`, when given,
// says which.
bool DISK_ReadWholeFile(const char* path, CDatString& bytes, const SDiskWholeFileFormat& format,
                        SDiskWholeFileRefusal* refusal = nullptr);

// The same for a text format, which only its size bounds: a file of more than
// `most` bytes is refused with the reason in `tooLarge` when given; `tooLarge` is
// emptied in every other case.
bool DISK_ReadWholeFile(const char* path, CDatString& bytes, uint64_t most, CDatString* tooLarge = nullptr);

// Writes exactly `length` bytes: the first bytes of `text`, then zeros where the
// text is shorter. False for a null stream or a failed write; nothing is written
// for a length of 0.
bool DISK_WriteFixedBlock(IFileWrite* file, const CDatString& text, uint32_t length);

}  // namespace TRV
