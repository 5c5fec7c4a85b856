// The stream interfaces through which object data is read and written, whether it
// lies in a disk file or in memory.
//
// Reading and writing are all-or-nothing: a transfer of length 0 always succeeds;
// any other either moves the whole length and advances the position by it, or
// returns false and leaves position and contents as they were. Positions and sizes
// are unsigned 32-bit; a seek past the end fails and leaves the position alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TRV {

// Base of every stream. The base's own operations answer false, 0 or null. Stream
// objects live in the process allocator and are destroyed by FileClose, never by
// delete from outside.
class IFile {
 public:
  IFile() = default;
  IFile(const IFile&) = delete;
  IFile& operator=(const IFile&) = delete;

  // Ends the stream and destroys this object; true.
  virtual bool FileClose();
  // True for every stream that exists.
  virtual bool FileIsOpen();
  // Moves to `position` bytes from the start (the end itself is allowed).
  virtual bool FileSeek(uint32_t position);
  // Moves by `offset` from the current position.
  virtual bool FileSeekCur(int32_t offset);
  // Moves relative to the end. Memory streams move back from the end for a
  // positive offset (position = size - offset).
  virtual bool FileSeekEnd(int32_t offset);
  // The current position in bytes from the start.
  virtual uint32_t FileTell();
  // The size in bytes.
  virtual uint32_t FileSize();
  // The bytes of a memory stream (null while a growing stream is empty); null for
  // a disk stream. Valid until the next write that grows the stream.
  virtual void* FileGetBuffer();

  static void* operator new(size_t size);
  static void operator delete(void* block);

 protected:
  virtual ~IFile() = default;
};

// A readable stream.
class IFileRead : public virtual IFile {
 public:
  // Copies `length` bytes to `buffer` and advances; false when fewer remain.
  virtual bool FileRead(void* buffer, uint32_t length) = 0;
};

// A writable stream.
class IFileWrite : public virtual IFile {
 public:
  // Writes `length` bytes from `buffer` and advances; false when they do not fit.
  virtual bool FileWrite(const void* buffer, uint32_t length) = 0;
};

// Both views of one stream over one IFile.
class IFileReadWrite : public IFileRead, public IFileWrite {};

}  // namespace TRV
