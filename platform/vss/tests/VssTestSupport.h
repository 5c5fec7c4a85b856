// A scratch database folder and BSTR helpers for the source-control tests.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace vsstest {

// Owns one BSTR made from 8-bit text.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& text) {
    mText = SysAllocStringLen(nullptr, UINT(text.size()));
    for (size_t i = 0; i < text.size(); ++i) mText[i] = OLECHAR(static_cast<unsigned char>(text[i]));
  }
  ~Bstr() { SysFreeString(mText); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return mText; }
  BSTR* operator&() { return &mText; }
  std::string Text() const {
    std::string out;
    for (UINT i = 0; i < SysStringLen(mText); ++i) out += char(mText[i]);
    return out;
  }

 private:
  BSTR mText = nullptr;
};

// Releases a COM pointer at the end of a scope.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* operator->() const { return p; }
  T** operator&() { return &p; }
  explicit operator bool() const { return p != nullptr; }
};

// A folder on a file system of its own (a tmpfs of `bytes`), for a store that
// runs out of room or turns read-only. Mounted() is false where the tests may
// not mount one; the file system goes with the object.
class OwnDisk {
 public:
  OwnDisk(const std::string& folder, size_t bytes) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) mPath = folder;
  }
  ~OwnDisk() {
    if (!mPath.empty()) umount2(mPath.c_str(), MNT_DETACH);
  }
  OwnDisk(const OwnDisk&) = delete;
  OwnDisk& operator=(const OwnDisk&) = delete;
  bool Mounted() const { return !mPath.empty(); }
  // Fills the disk with one file until a write is refused for want of room.
  bool Fill() {
    int fd = open((mPath + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    ssize_t n;
    while ((n = write(fd, block, sizeof block)) > 0) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }
  bool MakeReadOnly() { return mount(nullptr, mPath.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string mPath;
};

// The words the last call left in the thread's error information, taken; ""
// when it left none.
inline std::string ErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return std::string();
  Bstr description;
  info->GetDescription(&description);
  info->Release();
  return description.Text();
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A database in a scratch folder with users "alice" (password "wonder") and "bob"
// (password "builder"), and a work folder for local copies.
class ScratchDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vss_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mRoot = tmpl;
    mDbFolder = mRoot + "/db";
    mWork = mRoot + "/work";
    std::filesystem::create_directories(mWork);
    ASSERT_TRUE(VssStoreCreateDatabase(mDbFolder.c_str(), "Test Database"));
    // Few rounds: the tests log in often; the hash itself is tested elsewhere.
    ASSERT_TRUE(VssStoreSetUser(mDbFolder.c_str(), "alice", "wonder", 10));
    ASSERT_TRUE(VssStoreSetUser(mDbFolder.c_str(), "bob", "builder", 10));
  }
  void TearDown() override {
    std::filesystem::permissions(mRoot, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(mRoot);
  }

  std::string Ini() const { return mDbFolder + "/srcsafe.ini"; }

  // An open database object, or null (with a test failure).
  IVSSDatabase* Open(const char* user, const char* password) {
    CLSID clsid;
    Bstr progid("SourceSafe");
    EXPECT_EQ(CLSIDFromProgID(progid, &clsid), S_OK);
    IVSSDatabase* db = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IVSSDatabase, (void**)&db), S_OK);
    if (!db) return nullptr;
    Bstr ini(Ini()), u(user), p(password);
    HRESULT hr = db->Open(ini, u, p);
    EXPECT_EQ(hr, S_OK) << std::hex << hr;
    if (FAILED(hr)) {
      db->Release();
      return nullptr;
    }
    return db;
  }

  IVSSItem* Item(IVSSDatabase* db, const std::string& spec) {
    IVSSItem* item = nullptr;
    Bstr s(spec);
    db->get_VSSItem(s, VARIANT_FALSE, &item);
    return item;
  }

  std::string mRoot, mDbFolder, mWork;
};

}  // namespace vsstest
