// Shared pieces of the model data tests: making objects with their standard
// attributes, setting counts, saving a data block to bytes and loading one from
// bytes the way the file layer does, and a builder for expected blocks written
// independently of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Core/Mem.h"
#include "Orb/OrbObject.h"

namespace mdtest {

using namespace TRV;

// A new object of type T with its standard attributes; the caller deletes it.
template <typename T>
T* NewModelObject() {
  T* object = static_cast<T*>(T::StaticNew());
  object->OrbObjInitAttributes();
  return object;
}

inline void SetCount(ROrbObject* object, const char* name, int32_t value) {
  ASSERT_TRUE(object->OrbObjGetAttributes()->AttrTableSetIntNamed(name, 0, value));
}

inline int32_t GetCount(ROrbObject* object, const char* name) {
  return object->OrbObjGetAttributes()->AttrTableGetIntNamed(name, 0, -1);
}

// The block `data` writes; `ok` receives the save's result.
inline std::vector<uint8_t> SaveBlock(ROrbObjectData* data, bool* ok = nullptr) {
  IFileReadWrite* stream = MEM_CreateMemoryFile(nullptr, 0);
  bool saved = data->OrbObjDataSave(stream, nullptr);
  if (ok) *ok = saved;
  std::vector<uint8_t> bytes(stream->FileSize());
  if (!bytes.empty()) std::memcpy(bytes.data(), stream->FileGetBuffer(), bytes.size());
  stream->FileClose();
  return bytes;
}

// Loads `bytes` written with `version` into `data`, as the file layer hands a block
// to its type.
inline bool LoadBlock(ROrbObjectData* data, std::vector<uint8_t> bytes, uint32_t version = 1) {
  IFileReadWrite* stream =
      bytes.empty() ? MEM_CreateMemoryFile(nullptr, 0) : MEM_CreateMemoryFile(bytes.data(), uint32_t(bytes.size()));
  bool loaded = data->OrbObjDataLoad(stream, version);
  stream->FileClose();
  return loaded;
}

// Little-endian builder of expected blocks.
class Block {
 public:
  Block& U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  Block& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Block& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Block& Vec(float x, float y, float z) { return F32(x).F32(y).F32(z); }
  Block& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

}  // namespace mdtest
