// A scratch database folder and BSTR helpers for the source-control tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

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
