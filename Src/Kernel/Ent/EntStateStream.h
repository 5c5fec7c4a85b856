// Field readers and writers of the state records (the entity's and the agent's):
// u32 and f32 little-endian, texts NUL-terminated.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/File.h"
#include "Orb/OrbFileFormat.h"

namespace TRV {

// Reads fields of a record; every count and text is bounded by the bytes left in
// the stream, so damaged bytes cannot make a loop run long or a buffer grow past
// what is there.
class CStateReader {
 public:
  explicit CStateReader(IFileRead* file) : mFile(file) {}

  uint32_t Left() {
    uint32_t size = mFile->FileSize(), at = mFile->FileTell();
    return size > at ? size - at : 0;
  }
  // A field the stream cannot supply in full reads as 0.
  uint32_t U32() {
    uint32_t value = 0;
    U32Checked(value);
    return value;
  }
  float F32() { return std::bit_cast<float>(U32()); }
  bool U32Checked(uint32_t& value) {
    uint8_t b[4];
    if (!mFile->FileRead(b, 4)) return false;
    value = ORB_GetU32(b);
    return true;
  }
  enum ETextRead { TEXT_OK, TEXT_ENDED, TEXT_TOO_LONG };
  // A NUL-terminated text of at most `limit` characters: TEXT_ENDED when the stream
  // ends before the NUL, TEXT_TOO_LONG when the text runs past the limit (the text
  // then holds what was read so far).
  ETextRead TextUpTo(CDatString& text, uint32_t limit) {
    text.Clear();
    char chunk[64];
    uint32_t used = 0, total = 0;
    for (;;) {
      char c;
      if (!mFile->FileRead(&c, 1)) return TEXT_ENDED;
      if (used == sizeof(chunk) - 1 || c == 0 || total == limit) {
        chunk[used] = 0;
        text.Append(chunk);
        used = 0;
      }
      if (c == 0) return TEXT_OK;
      if (total++ == limit) return TEXT_TOO_LONG;
      chunk[used++] = c;
    }
  }
  // A NUL-terminated text of any length; false when the stream ends before the NUL.
  bool Text(CDatString& text) { return TextUpTo(text, 0xFFFFFFFFu) == TEXT_OK; }
  // Whether `count` records of at least `least` bytes each can still be there.
  bool Fits(uint32_t count, uint32_t least) { return uint64_t(count) * least <= Left(); }

 private:
  IFileRead* mFile;
};

// Gathers a record's bytes; the caller writes them to its stream in one piece.
class CStateWriter {
 public:
  void U32(uint32_t v) {
    uint8_t b[4];
    ORB_PutU32(b, v);
    Put(b, 4);
  }
  void F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
  void Text(const char* text) { Put(text, uint32_t(std::strlen(text)) + 1); }
  void Put(const void* bytes, uint32_t n) {
    if (!n) return;
    uint32_t at = mBytes.Add(n);
    std::memcpy(&mBytes[at], bytes, n);
  }
  TDatArray<uint8_t>& Bytes() { return mBytes; }

 private:
  TDatArray<uint8_t> mBytes;
};

}  // namespace TRV
