// Ranges of files read by name, for readers that take several ranges of one file in
// turn (the data blocks of an object file, say).
#pragma once

#include <cstdint>

namespace TRV {

// Reads the `length` bytes at `offset` of the regular file `path` into the buffer
// `reserve(context, length)` returns, and returns that buffer. `reserve` is asked
// only once the range is known to lie inside the file as it is now. Null for a null
// path or `reserve`, when the file cannot be opened as a regular file, when the
// range runs past its end, when `reserve` gives null, and when the read falls short.
//
// The file read last stays open on the calling thread for the next call, as long as
// the name still leads to it unchanged (the same device, inode and change time): the
// blocks of one file then cost a look at its name and a read each, not an open and a
// close. A file saved over (replaced, written or truncated) is opened afresh.
uint8_t* DISK_ReadFileRange(const char* path, uint64_t offset, uint32_t length,
                            uint8_t* (*reserve)(void* context, uint32_t size), void* context);

// Closes the file DISK_ReadFileRange keeps open on the calling thread, if any.
void DISK_ForgetFileRange();

}  // namespace TRV
