// The two memory streams: one over a caller's fixed buffer, one over its own
// growing bytes.
#include <cstring>

#include "Core/DatArray.h"
#include "Core/File.h"
#include "Core/Mem.h"

namespace TRV {

namespace {

// Whether `length` bytes fit from `position` within `size`, without wrapping.
inline bool Fits(uint32_t position, uint32_t length, uint32_t size) {
  return uint64_t(position) + length <= size;
}

// Over the caller's bytes, which it neither owns nor grows.
class CMemFileBuffer final : public IFileReadWrite {
 public:
  CMemFileBuffer(void* start, uint32_t size) : mStart(static_cast<uint8_t*>(start)), mSize(size) {}

  bool FileIsOpen() override { return true; }
  bool FileSeek(uint32_t position) override {
    if (position > mSize) return false;
    mPosition = position;
    return true;
  }
  bool FileSeekCur(int32_t offset) override { return FileSeek(mPosition + uint32_t(offset)); }
  bool FileSeekEnd(int32_t offset) override { return FileSeek(mSize - uint32_t(offset)); }
  uint32_t FileTell() override { return mPosition; }
  uint32_t FileSize() override { return mSize; }
  void* FileGetBuffer() override { return mStart; }

  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer || !Fits(mPosition, length, mSize)) return false;
    std::memcpy(buffer, mStart + mPosition, length);
    mPosition += length;
    return true;
  }
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer || !Fits(mPosition, length, mSize)) return false;
    std::memmove(mStart + mPosition, buffer, length);
    mPosition += length;
    return true;
  }

 private:
  uint8_t* mStart;         // the caller's bytes
  uint32_t mPosition = 0;  // bytes from the start, at most mSize
  uint32_t mSize;          // bytes
};

// Over its own bytes; writing past the end grows them by the array's margin rule.
class CMemFileArray final : public IFileReadWrite {
 public:
  bool FileIsOpen() override { return true; }
  bool FileSeek(uint32_t position) override {
    if (position > mBytes.GetCount()) return false;
    mPosition = position;
    return true;
  }
  bool FileSeekCur(int32_t offset) override { return FileSeek(mPosition + uint32_t(offset)); }
  bool FileSeekEnd(int32_t offset) override { return FileSeek(mBytes.GetCount() - uint32_t(offset)); }
  uint32_t FileTell() override { return mPosition; }
  uint32_t FileSize() override { return mBytes.GetCount(); }
  void* FileGetBuffer() override { return mBytes.GetCount() ? mBytes.GetData() : nullptr; }

  bool FileRead(void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer || !Fits(mPosition, length, mBytes.GetCount())) return false;
    std::memcpy(buffer, &mBytes[mPosition], length);
    mPosition += length;
    return true;
  }
  bool FileWrite(const void* buffer, uint32_t length) override {
    if (length == 0) return true;
    if (!buffer || !Fits(mPosition, length, 0xFFFFFFFFu)) return false;
    const uint32_t end = mPosition + length;
    if (end > mBytes.GetCount()) {
      // `buffer` may lie in our own bytes, which growing can move.
      const uint8_t* data = mBytes.GetData();
      const auto* from = static_cast<const uint8_t*>(buffer);
      if (data && from >= data && from < data + mBytes.GetCount()) {
        TDatArray<uint8_t> copy;
        copy.SetCount(length);
        std::memcpy(copy.GetData(), from, length);
        return FileWrite(copy.GetData(), length);
      }
      mBytes.Add(end - mBytes.GetCount());
    }
    std::memmove(&mBytes[mPosition], buffer, length);
    mPosition = end;
    return true;
  }

 private:
  TDatArray<uint8_t> mBytes;  // the stream's bytes; their count is its size
  uint32_t mPosition = 0;     // at most the count
};

}  // namespace

IFileReadWrite* MEM_CreateMemoryFile(void* buffer, uint64_t length) {
  if (!buffer) return new CMemFileArray();
  if (length == 0 || length > UINT32_MAX) return nullptr;
  return new CMemFileBuffer(buffer, uint32_t(length));
}

}  // namespace TRV
