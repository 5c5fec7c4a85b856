/*
 * Exercises the kernel's memory layer through its public calls: the standard allocator's counts of
 * live blocks and bytes, containers and memory streams routed through whatever allocator
 * MEM_SetAlloc installs, byte reversal, and both kinds of memory stream. A stream made without
 * bytes owns a block that grows as it is written. One made over the caller's bytes is fixed to
 * their length and leaves them in place after FileClose. The allocator test puts the standard
 * allocator back before it ends, so that later tests allocate through it again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/DatArray.h"
#include "Core/File.h"
#include "Core/Mem.h"

using namespace TRV;

TEST(MemStdAlloc, CountsLiveBlocksAndUsableBytes) {
  IMemAlloc* alloc = MEM_GetAlloc();
  // Counts are compared with their starting values, since other code may already hold blocks.
  const uint32_t count = alloc->MemGetCount();
  const uint32_t total = alloc->MemGetTotalSize();

  void* block = alloc->MemMalloc(100);
  EXPECT_EQ(alloc->MemGetCount(), count + 1);
  EXPECT_GE(alloc->MemGetSize(block), 100u);
  // The total grows by the usable size, which may exceed the 100 bytes asked for, so the check
  // uses MemGetSize rather than 100.
  EXPECT_EQ(alloc->MemGetTotalSize(), total + alloc->MemGetSize(block));

  block = alloc->MemRealloc(block, 5000);
  EXPECT_EQ(alloc->MemGetCount(), count + 1);
  EXPECT_GE(alloc->MemGetSize(block), 5000u);
  EXPECT_EQ(alloc->MemGetTotalSize(), total + alloc->MemGetSize(block));

  alloc->MemFree(block);
  // Freeing null is accepted and changes neither count.
  alloc->MemFree(nullptr);
  EXPECT_EQ(alloc->MemGetCount(), count);
  EXPECT_EQ(alloc->MemGetTotalSize(), total);
  EXPECT_EQ(alloc->MemGetSize(nullptr), 0u);

  // The standard allocator refuses option 1, and reading it gives 0.
  EXPECT_FALSE(alloc->MemSetOption(1, 0));
  EXPECT_EQ(alloc->MemGetOption(1), 0u);
}

namespace {

// Forwards to the standard allocator and counts what passes through.
class CountingAlloc : public IMemAlloc {
 public:
  explicit CountingAlloc(IMemAlloc* inner) : mInner(inner) {}
  void* MemMalloc(uint32_t size) override {
    ++mallocs;
    return mInner->MemMalloc(size);
  }
  void* MemRealloc(void* block, uint32_t size) override {
    ++reallocs;
    return mInner->MemRealloc(block, size);
  }
  void MemFree(void* block) override {
    // Only non-null frees are counted, so the tally matches blocks actually released.
    if (block) ++frees;
    mInner->MemFree(block);
  }
  uint32_t MemGetSize(void* block) override { return mInner->MemGetSize(block); }
  uint32_t MemGetTotalSize() override { return mInner->MemGetTotalSize(); }
  uint32_t MemGetCount() override { return mInner->MemGetCount(); }
  bool MemSetOption(uint32_t, uint32_t) override { return false; }
  uint32_t MemGetOption(uint32_t) override { return 0; }

  int mallocs = 0, reallocs = 0, frees = 0;

 private:
  IMemAlloc* mInner;
};

}  // namespace

TEST(MemSetAlloc, ContainersAndStreamsGoThroughTheCurrentAllocator) {
  IMemAlloc* standard = MEM_GetAlloc();
  CountingAlloc counting(standard);
  // Until MEM_SetAlloc(nullptr) below, every allocation in the block passes through the counter;
  // passing null restores the standard allocator.
  MEM_SetAlloc(&counting);
  {
    TDatArray<int> array;
    array.AddItem(1);    // allocate
    array.Add(100);      // grow
    array.Clear();       // free
    IFileReadWrite* file = MEM_CreateMemoryFile(nullptr, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->FileWrite("abc", 3));
    file->FileClose();
  }
  MEM_SetAlloc(nullptr);
  EXPECT_EQ(MEM_GetAlloc(), standard);
  // The stream's first 3 bytes come from a malloc, not a realloc, so the single realloc is the
  // array growing; Clear and FileClose account for the three frees.
  EXPECT_EQ(counting.mallocs, 3);  // array block, stream object, stream bytes
  EXPECT_EQ(counting.reallocs, 1);
  EXPECT_EQ(counting.frees, 3);
}

TEST(MemSwapBytes, Reverses) {
  uint8_t four[] = {1, 2, 3, 4};
  // Odd and even lengths both reverse fully; lengths 1 and 0 leave the byte as it was.
  MEM_SwapBytes(four, 4);
  EXPECT_EQ(0, std::memcmp(four, "\x04\x03\x02\x01", 4));
  uint8_t five[] = {1, 2, 3, 4, 5};
  MEM_SwapBytes(five, 5);
  EXPECT_EQ(0, std::memcmp(five, "\x05\x04\x03\x02\x01", 5));
  uint8_t one[] = {7};
  MEM_SwapBytes(one, 1);
  MEM_SwapBytes(one, 0);
  EXPECT_EQ(one[0], 7);
}

TEST(MemFileArray, StartsEmptyAndGrowsOnWrite) {
  IFileReadWrite* file = MEM_CreateMemoryFile(nullptr, 100);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->FileIsOpen());
  // With no bytes given, the 100 passed here still leaves size 0 and a null buffer until the first
  // write.
  EXPECT_EQ(file->FileSize(), 0u);
  EXPECT_EQ(file->FileGetBuffer(), nullptr);
  char byte;
  EXPECT_FALSE(file->FileRead(&byte, 1));
  EXPECT_TRUE(file->FileRead(&byte, 0));

  EXPECT_TRUE(file->FileWrite("0123456789", 10));
  EXPECT_TRUE(file->FileSeek(4));
  // Writing 10 bytes at position 4 overwrites 6 and appends 4, so the size goes from 10 to 14.
  EXPECT_TRUE(file->FileWrite("abcdefghij", 10));
  EXPECT_EQ(file->FileSize(), 14u);
  EXPECT_EQ(0, std::memcmp(file->FileGetBuffer(), "0123abcdefghij", 14));
  EXPECT_TRUE(file->FileSeekEnd(0));
  EXPECT_EQ(file->FileTell(), 14u);
  // FileSeekEnd counts back from the end: 14 - 4 = 10; a negative offset or a seek to 15 fails and
  // keeps the position at 10.
  EXPECT_TRUE(file->FileSeekEnd(4));
  EXPECT_EQ(file->FileTell(), 10u);
  EXPECT_FALSE(file->FileSeekEnd(-1));
  EXPECT_FALSE(file->FileSeek(15));
  EXPECT_EQ(file->FileTell(), 10u);
  EXPECT_TRUE(file->FileSeekCur(-10));
  EXPECT_FALSE(file->FileSeekCur(-1));  // before the start is far past the end
  EXPECT_EQ(file->FileTell(), 0u);

  char text[15] = {};
  EXPECT_TRUE(file->FileRead(text, 14));
  EXPECT_STREQ(text, "0123abcdefghij");
  // A read past the end fails and leaves the position at 14.
  EXPECT_FALSE(file->FileRead(text, 1));
  EXPECT_EQ(file->FileTell(), 14u);
  EXPECT_TRUE(file->FileClose());
}

TEST(MemFileArray, WritingItsOwnBytesPastTheEnd) {
  IFileReadWrite* file = MEM_CreateMemoryFile(nullptr, 0);
  ASSERT_TRUE(file->FileWrite("abcd", 4));
  // The source lies in the stream's block, which growing may move.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(file->FileWrite(file->FileGetBuffer(), file->FileSize()));
  // Each write doubles the size, so 12 writes take 4 bytes to 4 << 12 = 16384, ending with the
  // original "abcd".
  EXPECT_EQ(file->FileSize(), 4u << 12);
  EXPECT_EQ(0, std::memcmp(static_cast<char*>(file->FileGetBuffer()) + (4u << 12) - 4, "abcd", 4));
  file->FileClose();
}

TEST(MemFileBuffer, StaysWithinTheCallersBytes) {
  uint8_t bytes[16];
  std::memset(bytes, '.', sizeof(bytes));
  // Zero caller bytes give no stream.
  EXPECT_EQ(MEM_CreateMemoryFile(bytes, 0), nullptr);
  // Past what a 32-bit position reaches: refused, not read as the 16 bytes it wraps to.
  EXPECT_EQ(MEM_CreateMemoryFile(bytes, (uint64_t(1) << 32) + 16), nullptr);

  IFileReadWrite* file = MEM_CreateMemoryFile(bytes, 16);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FileGetBuffer(), bytes);
  EXPECT_EQ(file->FileSize(), 16u);
  EXPECT_TRUE(file->FileSeekEnd(4));
  EXPECT_EQ(file->FileTell(), 12u);
  // A write that would run past the 16 bytes fails whole: nothing is written and the position
  // stays at 12.
  EXPECT_FALSE(file->FileWrite("12345", 5));
  EXPECT_EQ(file->FileTell(), 12u);
  EXPECT_EQ(bytes[12], '.');
  EXPECT_TRUE(file->FileWrite("1234", 4));
  EXPECT_TRUE(file->FileSeek(16));
  EXPECT_FALSE(file->FileSeek(17));
  EXPECT_TRUE(file->FileSeek(10));
  char out[7] = {};
  // Reading 7 bytes from position 10 would pass 16 and fails; 6 bytes fit exactly.
  EXPECT_FALSE(file->FileRead(out, 7));
  EXPECT_TRUE(file->FileRead(out, 6));
  EXPECT_STREQ(out, "..1234");
  // Seen through either interface, it is one stream.
  IFileRead* reader = file;
  IFileWrite* writer = file;
  EXPECT_TRUE(writer->FileSeek(0));
  EXPECT_EQ(reader->FileTell(), 0u);
  file->FileClose();
  EXPECT_EQ(bytes[15], '4');  // the caller's bytes outlive the stream
}
