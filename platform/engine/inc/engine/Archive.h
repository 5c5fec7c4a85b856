// FArchive: one interface for reading and writing bytes, with memory and file
// forms. Multi-byte values are stored little-endian. A read past the end zero-fills
// what it could not read and sets the error flag.
#pragma once

#include <vector>

#include "engine/String.h"

class FArchive {
 public:
  virtual ~FArchive() = default;
  // Moves Length bytes between V and the archive (read into V when loading).
  virtual void Serialize(void* V, int64_t Length) = 0;
  // Bytes done so far.
  virtual int64_t Tell() = 0;
  // Bytes in all (a loading archive's size; a saving archive's bytes so far).
  virtual int64_t TotalSize() = 0;

  // A value of Length bytes in little-endian order.
  void ByteOrderSerialize(void* V, int32_t Length);
  bool IsLoading() const { return ArIsLoading; }
  bool IsSaving() const { return ArIsSaving; }
  // True once a read came up short or a write failed.
  bool IsError() const { return ArIsError; }
  void SetError() { ArIsError = true; }

  friend FArchive& operator<<(FArchive& Ar, uint8_t& V) { Ar.Serialize(&V, 1); return Ar; }
  friend FArchive& operator<<(FArchive& Ar, int32_t& V) { Ar.ByteOrderSerialize(&V, 4); return Ar; }
  friend FArchive& operator<<(FArchive& Ar, uint32_t& V) { Ar.ByteOrderSerialize(&V, 4); return Ar; }
  friend FArchive& operator<<(FArchive& Ar, float& V) { Ar.ByteOrderSerialize(&V, 4); return Ar; }
  // A text as a 32-bit length and its bytes. A stored length beyond the bytes
  // left sets the error flag and reads nothing.
  friend FArchive& operator<<(FArchive& Ar, FString& V);

 protected:
  bool ArIsLoading = false;
  bool ArIsSaving = false;
  bool ArIsError = false;
};

// Reads from a block of bytes it does not own (the block must outlive it).
class FBufferReader : public FArchive {
 public:
  FBufferReader(const void* Data, int64_t Size);
  void Serialize(void* V, int64_t Length) override;
  int64_t Tell() override { return Pos; }
  int64_t TotalSize() override { return Size; }

 private:
  const uint8_t* Data;
  int64_t Size;
  int64_t Pos = 0;
};

// Appends to a byte vector it does not own.
class FBufferWriter : public FArchive {
 public:
  explicit FBufferWriter(std::vector<uint8_t>& Bytes);
  void Serialize(void* V, int64_t Length) override;
  int64_t Tell() override { return static_cast<int64_t>(Bytes.size()); }
  int64_t TotalSize() override { return static_cast<int64_t>(Bytes.size()); }

 private:
  std::vector<uint8_t>& Bytes;
};

// Reads a regular file. Made by FFileManager::CreateFileReader.
class FArchiveFileReader : public FArchive {
 public:
  FArchiveFileReader(int Fd, int64_t Size);
  ~FArchiveFileReader() override;
  FArchiveFileReader(const FArchiveFileReader&) = delete;
  FArchiveFileReader& operator=(const FArchiveFileReader&) = delete;
  void Serialize(void* V, int64_t Length) override;
  int64_t Tell() override { return Pos; }
  int64_t TotalSize() override { return Size; }

 private:
  int Fd;
  int64_t Size;
  int64_t Pos = 0;
};

// Writes a new file beside the target and puts it in the target's place only when
// Close succeeds with every write done; a failed or abandoned writer leaves the
// target as it was. Made by FFileManager::CreateFileWriter.
class FArchiveFileWriter : public FArchive {
 public:
  FArchiveFileWriter(int Fd, FString TempPath, FString TargetPath);
  // Abandons the new file unless Close ran.
  ~FArchiveFileWriter() override;
  FArchiveFileWriter(const FArchiveFileWriter&) = delete;
  FArchiveFileWriter& operator=(const FArchiveFileWriter&) = delete;
  void Serialize(void* V, int64_t Length) override;
  int64_t Tell() override { return Pos; }
  int64_t TotalSize() override { return Pos; }
  // Flushes, syncs and renames into place; false (target untouched) on any failure.
  bool Close();

 private:
  int Fd;
  FString TempPath;
  FString TargetPath;
  int64_t Pos = 0;
};
