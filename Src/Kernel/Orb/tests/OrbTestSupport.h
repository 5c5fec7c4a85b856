// Shared pieces of the object-model tests: a data type that stores string and
// object references, a temporary workspace on disk, a log capture and a byte
// builder for golden files written independently of the format code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Log.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"

namespace orbtest {

using namespace TRV;

// Data of a TestThing: names and objects it refers to and a payload of bytes.
// Block layout (version 1): u32 name count, u32 object count, u32 payload size,
// the names (string references), the objects (object references), the payload.
class RTestThingData : public ROrbObjectData {
  TRV_DECLARE_CLASS(RTestThingData, ROrbObjectDataClass)

 public:
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  std::vector<COrbRefString> names;
  std::vector<uint32_t> objects;  // ids
  std::vector<uint8_t> payload;
  static int sLoads;  // number of OrbObjDataLoad calls, for lazy-load checks
};

// An object type "TestThing" with data.
class RTestThing : public ROrbObject {
  TRV_DECLARE_CLASS(RTestThing, ROrbObjectClass)

 public:
  void OrbObjInitAttributes() override { ++initCalls; }
  bool OrbObjRequestModify() override { return refuseModify ? false : ROrbObject::OrbObjRequestModify(); }
  bool OrbObjAttributeGet(uint32_t handle) override {
    getCalls.push_back(handle);
    return true;
  }
  bool OrbObjAttributeSet(uint32_t handle) override {
    setCalls.push_back(handle);
    return !refuseSet;
  }
  RTestThingData* Data(bool loadedOnly = false) { return static_cast<RTestThingData*>(OrbObjGetData(loadedOnly)); }

  int initCalls = 0;
  bool refuseModify = false;
  bool refuseSet = false;
  std::vector<uint32_t> getCalls;
  std::vector<uint32_t> setCalls;
};

// An object type "TestPlain" without data.
class RTestPlain : public ROrbObject {
  TRV_DECLARE_CLASS(RTestPlain, ROrbObjectClass)
};

// Data of a TestTail: a payload followed by one string reference as its last word.
class RTestTailData : public ROrbObjectData {
  TRV_DECLARE_CLASS(RTestTailData, ROrbObjectDataClass)

 public:
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  std::vector<uint8_t> payload;
  COrbRefString tail;
};

// An object type "TestTail" with such data.
class RTestTail : public ROrbObject {
  TRV_DECLARE_CLASS(RTestTail, ROrbObjectClass)
};

// Collects the log lines written while it lives.
class LogCapture : public ILogTarget {
 public:
  LogCapture();
  ~LogCapture() override;
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines.push_back(line); }
  bool Contains(const std::string& text) const;

  std::vector<std::string> lines;

 private:
  uint32_t mHandle = 0;
  bool mReplayDone = false;
};

// Counts tree events.
class EventLog : public ROrbWorkspaceFolder::IOrbItemEventSpy {
 public:
  void OrbSpyEvent(ROrbTreeItem* item, EOrbTreeItemEvent event) override { events.push_back({item, int(event)}); }
  int Count(ROrbTreeItem* item, int event) const;
  struct SEvent {
    ROrbTreeItem* item;
    int event;
  };
  std::vector<SEvent> events;
};

// A workspace whose root is a fresh temporary folder, removed afterwards.
class TempWorkspace {
 public:
  // `parent`: where the folder is made (a sweep that saves thousands of copies
  // makes it in memory, "/dev/shm", where there is one).
  explicit TempWorkspace(const char* parent = "/tmp");
  ~TempWorkspace();
  ROrbWorkspaceFolder* operator->() { return mWorkspace; }
  ROrbWorkspaceFolder* Get() { return mWorkspace; }
  const std::string& Root() const { return mRoot; }
  std::string PathOf(const std::string& name) const { return mRoot + "/" + name; }

  // A new empty file item named `name` under the workspace (not read).
  ROrbFile* AddFile(const char* name);
  // Reads the file `name` in a batch of its own; null when it fails to load.
  ROrbFile* LoadFile(const char* name, bool report = false);
  // Destroys every item of the tree (the files on disk stay).
  void Clear();

 private:
  std::string mRoot;
  ROrbWorkspaceFolder* mWorkspace;
};

template <typename T>
T* NewObject(ROrbTreeItem* parent, const char* name) {
  T* object = static_cast<T*>(T::StaticNew());
  object->OrbItemSetParent(parent);
  object->OrbItemSetName(COrbRefString(name));
  return object;
}

// A small file system of its own (a tmpfs of `bytes`), for saves that run out of
// room. Path() is "" where the machine does not let the tests mount one.
class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  const std::string& Path() const { return mPath; }

 private:
  std::string mFolder;
  std::string mPath;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian byte builder for expected files.
class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Bytes& Zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  Bytes& Text(const char* s) {
    while (*s) U8(uint8_t(*s++));
    return U8(0);
  }
  Bytes& Raw(const std::vector<uint8_t>& v) {
    data.insert(data.end(), v.begin(), v.end());
    return *this;
  }
  size_t Size() const { return data.size(); }
  void PutU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data[at + i] = uint8_t(v >> (8 * i));
  }
  std::vector<uint8_t> data;
};

// The 128-byte header with the given fields (magic "QORB", version 1.0).
struct HeaderFields {
  uint32_t fileLength, stringBytes, stringCount, stringOffset, objectCount, objectOffset, linkCount, linkOffset,
      fixupCount, fixupOffset, attrCount, attrOffset;
};
Bytes Header(const HeaderFields& h);

// MD5 of `bytes` as the 16 digest bytes.
std::vector<uint8_t> Md5(const std::vector<uint8_t>& bytes);

}  // namespace orbtest
