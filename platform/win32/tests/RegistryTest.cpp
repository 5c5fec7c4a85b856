// The registry store: values and keys in the memory store, then the file store
// with its persistence across processes, its file's mode and damaged files.
#include "win32/Registry.h"

#include <gtest/gtest.h>

#include "DamageSweep.h"
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

class MemoryRegistry : public ::testing::Test {
 protected:
  void SetUp() override { RegStoreUseMemory(); }
  void TearDown() override { RegStoreUseMemory(); }

  HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                              disposition),
              ERROR_SUCCESS);
    return key;
  }
};

TEST_F(MemoryRegistry, ValuesKeepTheirTypeAndBytes) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
  ASSERT_NE(key, nullptr);
  const char text[] = "hello";
  DWORD number = 0x12345678;
  const BYTE blob[] = {0, 1, 2, 0xFF};
  struct Case {
    const char* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {"Text", REG_SZ, text, sizeof(text)},  // stored with its NUL
      {"Number", REG_DWORD, &number, 4},
      {"Blob", REG_BINARY, blob, sizeof(blob)},
      {"", REG_SZ, "default", 8},  // the key's default value
      {"Empty", REG_BINARY, nullptr, 0},
  };
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS)
        << c.name;
  for (const Case& c : cases) {
    BYTE buffer[64];
    DWORD type = 99, size = sizeof(buffer);
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    ASSERT_EQ(size, c.size) << c.name;
    if (c.size) {
      EXPECT_EQ(std::memcmp(buffer, c.data, c.size), 0) << c.name;
    }
  }
  // Names are found without regard to case; null is the default value.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "TEXT", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(MemoryRegistry, QueryReportsSizesAndShortBuffers) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "A");
  ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdef"), 7), ERROR_SUCCESS);
  char buffer[8] = "xxxxxxx";
  DWORD size = 6;
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  EXPECT_STREQ(buffer, "xxxxxxx");  // nothing copied
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Overwriting may change the type and the size.
  DWORD one = 1, type = 0;
  ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  size = sizeof(buffer);
  ASSERT_EQ(RegQueryValueExA(key, "V", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  RegCloseKey(key);
}

TEST_F(MemoryRegistry, KeysAreCreatedOpenedAndListed) {
  DWORD disposition = 0;
  HKEY a = Create(HKEY_CURRENT_USER, "Software\\Quillon\\Torva", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  HKEY again = Create(HKEY_CURRENT_USER, "software\\QUILLON\\torva", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(again);
  RegCloseKey(a);
  for (const char* name : {"b", "C", "a"}) RegCloseKey(Create(HKEY_CURRENT_USER, (std::string("Software\\List\\") + name).c_str()));

  HKEY list = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\List", 0, KEY_READ, &list), ERROR_SUCCESS);
  std::string names;
  char name[8];
  for (DWORD i = 0;; ++i) {
    DWORD cch = sizeof(name);
    LSTATUS rc = RegEnumKeyExA(list, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(cch, 1u);
    names += name;
  }
  EXPECT_EQ(names, "abC");  // alphabetical, spelling kept
  DWORD tiny = 1;
  EXPECT_EQ(RegEnumKeyExA(list, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // A key opened for reading refuses changes.
  DWORD v = 1;
  EXPECT_EQ(RegSetValueExA(list, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(list);

  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  // The same path under another root is another key.
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "Software\\List", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
}

TEST_F(MemoryRegistry, BadPathsAndHandlesAreRefused) {
  HKEY key = nullptr;
  std::string longName(256, 'k');
  for (const char* bad : {"\\Lead", "A\\\\B", longName.c_str()})
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME)
        << bad;
  // A key path may grow only so deep.
  std::string deep;
  for (int i = 0; i < 130; ++i) deep += (i ? "\\" : "") + std::string(255, char('a' + i % 26));
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  HKEY bogus = reinterpret_cast<HKEY>(uintptr_t(0x1234));
  EXPECT_EQ(RegOpenKeyExA(bogus, "A", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  HKEY closed = Create(HKEY_CURRENT_USER, "Closed");
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
}

TEST_F(MemoryRegistry, DeletingValuesAndKeys) {
  HKEY parent = Create(HKEY_CURRENT_USER, "P");
  HKEY child = Create(parent, "Child");
  DWORD v = 7;
  ASSERT_EQ(RegSetValueExA(child, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_ACCESS_DENIED);  // still has a sub-key
  EXPECT_EQ(RegDeleteKeyA(parent, "Child"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(child, "V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "P"), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(parent);
}

TEST_F(MemoryRegistry, ImageRoundTripAndDamage) {
  HKEY key = Create(HKEY_CURRENT_CONFIG, "X\\Y");
  ASSERT_EQ(RegSetValueExA(key, "S", 0, REG_SZ, reinterpret_cast<const BYTE*>("v1"), 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(HKEY_DYN_DATA, "Top", 0, REG_SZ, reinterpret_cast<const BYTE*>("t"), 2), ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(Create(HKEY_USERS, "EmptyKey"));
  std::vector<uint8_t> image = RegStoreSaveImage();
  ASSERT_TRUE(RegStoreLoadImage(image.data(), image.size()));
  EXPECT_EQ(RegStoreSaveImage(), image);
  HKEY empty = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "EmptyKey", 0, KEY_READ, &empty), ERROR_SUCCESS);
  RegCloseKey(empty);

  // Cuts and changed bytes of a file are the damage sweep's (RegistryFileDamageSweep).
  std::vector<uint8_t> corrupt = image;
  corrupt[8] = 0x7F;  // an unknown record kind right after the header
  EXPECT_FALSE(RegStoreLoadImage(corrupt.data(), corrupt.size()));
  EXPECT_EQ(RegStoreSaveImage().size(), 13u) << "header and end record";
}

// ---- The file store -------------------------------------------------------------

class FileRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/trv-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    mDir = tmpl;
    mFile = mDir + "/conf/torva/registry";
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  }
  void TearDown() override {
    RegStoreUseMemory();
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }

  static bool SetString(const char* key, const char* name, const char* text) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
      return false;
    LSTATUS rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
    RegCloseKey(h);
    return rc == ERROR_SUCCESS;
  }
  static std::string GetString(const char* key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
    char buffer[256] = {};
    DWORD size = sizeof(buffer) - 1;
    LSTATUS rc = RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
  }

  std::string mDir;
  std::string mFile;
};

TEST_F(FileRegistry, ChangesReachAPrivateFileAtOnce) {
  EXPECT_STREQ(RegStoreGetFile(), mFile.c_str());
  EXPECT_FALSE(fs::exists(mFile));  // nothing written before the first change
  ASSERT_TRUE(SetString("Software\\T", "Name", "value"));
  struct stat st;
  ASSERT_EQ(stat(mFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((mDir + "/conf/torva").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Only the store and its lock remain: the temporary file was renamed into place.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(mDir + "/conf/torva")) {
    std::string name = e.path().filename();
    EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    ++entries;
  }
  EXPECT_EQ(entries, 2);

  // Reading the file afresh gives the value back.
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\T", "Name"), "value");
}

TEST_F(FileRegistry, ValuesPersistAcrossProcesses) {
  ASSERT_TRUE(SetString("Software\\Shared", "FromParent", "p1"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A fresh view of the file, as a second program would have.
    int status = 0;
    if (!RegStoreUseFile(mFile.c_str())) status |= 1;
    if (GetString("Software\\Shared", "FromParent") != "p1") status |= 2;
    if (!SetString("Software\\Shared", "FromChild", "c1")) status |= 4;
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent sees the child's value without reselecting the file, and its own
  // next change keeps it.
  EXPECT_EQ(GetString("Software\\Shared", "FromChild"), "c1");
  ASSERT_TRUE(SetString("Software\\Shared", "FromParent", "p2"));
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\Shared", "FromChild"), "c1");
  EXPECT_EQ(GetString("Software\\Shared", "FromParent"), "p2");
}

TEST_F(FileRegistry, ADamagedFileIsReadAsFarAsItIsSound) {
  ASSERT_TRUE(SetString("Software\\A", "First", "one"));
  ASSERT_TRUE(SetString("Software\\B", "Second", "two"));
  // Cut the file inside the last record.
  std::string bytes;
  {
    std::ifstream in(mFile, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  bytes.resize(bytes.size() - 5 - 2);  // the end record and two bytes of the last value
  {
    std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\A", "First"), "one");
  EXPECT_EQ(GetString("Software\\B", "Second"), "<no value>");
  // The next change writes a sound file and keeps the damaged one beside it.
  ASSERT_TRUE(SetString("Software\\B", "Second", "again"));
  EXPECT_TRUE(fs::exists(mFile + ".damaged"));
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\B", "Second"), "again");

  // Rubbish from the first byte is an empty store, not a failure.
  {
    std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
    out << "not a registry at all";
  }
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\A", "First"), "<no key>");
}

// Attacks on the store file and its size limit, and what must hold afterwards.
TEST_F(FileRegistry, HostileStoreFiles) {
  alarm(20);  // a read that waits on a FIFO fails the test instead of hanging it
  auto bytesOf = [this] {
    std::ifstream in(mFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto put = [this](const std::string& bytes) {
    std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
    out << bytes;
  };
  auto setBig = [](const char* name, size_t size) {
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Big", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    std::string data(size, 'x');
    LSTATUS rc = RegSetValueExA(h, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(data.data()), DWORD(size));
    RegCloseKey(h);
    return rc;
  };

  // A write that would pass the limit fails and changes nothing.
  RegStoreSetMaxSize(4096);
  ASSERT_EQ(setBig("One", 3000), ERROR_SUCCESS);
  std::string before = bytesOf();
  EXPECT_EQ(setBig("Two", 3000), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_EQ(bytesOf(), before);
  HKEY big = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Big", 0, KEY_READ, &big), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(big, "Two", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(big, "One", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(big);

  // A file larger than the limit is read up to it: seen as cut, kept as .damaged.
  ASSERT_TRUE(SetString("Software\\A", "First", "one"));
  RegStoreSetMaxSize(1024);
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\A", "First"), "one") << "before the cut";
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Big", 0, KEY_READ, &big), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(big, "One", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
      << "past the part that was read";
  RegCloseKey(big);
  RegStoreSetMaxSize(0);
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  ASSERT_TRUE(SetString("Software\\A", "First", "one"));

  // A file cut on a record boundary (its end record gone) is seen to be cut.
  fs::remove(mFile + ".damaged");
  std::string whole = bytesOf();
  put(whole.substr(0, whole.size() - 5));
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\A", "First"), "one") << "every record before the cut is kept";
  ASSERT_TRUE(SetString("Software\\A", "Second", "two"));
  EXPECT_TRUE(fs::exists(mFile + ".damaged"));

  // A FIFO in the store's place: nothing waits on it.
  fs::remove(mFile);
  ASSERT_EQ(mkfifo(mFile.c_str(), 0600), 0);
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  EXPECT_EQ(GetString("Software\\A", "First"), "<no key>");
  fs::remove(mFile);

  // The writers' lock is never opened through a link or as anything but a file: the
  // store is refused, and nothing appears or changes where the link points.
  const std::string lock = mFile + ".lock", victim = mDir + "/victim", kept = mDir + "/kept";
  std::ofstream(kept) << "kept";
  struct Lock {
    const char* what;
    std::function<void()> plant;
  } locks[] = {
      {"a link to nothing", [&] { fs::create_symlink(victim, lock); }},
      {"a link to a file", [&] { fs::create_symlink(kept, lock); }},
      {"a FIFO", [&] { mkfifo(lock.c_str(), 0600); }},
  };
  for (const Lock& l : locks) {
    SCOPED_TRACE(l.what);
    fs::remove(lock);
    l.plant();
    EXPECT_FALSE(RegStoreUseFile(mFile.c_str()));
    EXPECT_STREQ(RegStoreGetFile(), "") << "kept in memory";
    // Planted after the store was chosen: every write is refused.
    fs::remove(lock);
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    l.plant();
    EXPECT_FALSE(SetString("Software\\A", "Later", "x"));
    EXPECT_FALSE(fs::exists(mFile)) << "nothing written";
    EXPECT_FALSE(fs::exists(victim));
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
  }
  fs::remove(lock);
  alarm(0);
}

// A change the store file cannot take: the file system fills (a file-size limit,
// its signal ignored; run in a child so that the limit stays there), or the store
// file is a link. The write fails, the file (and what a link names) stays byte for
// byte, and the value is not seen afterwards.
TEST_F(FileRegistry, AChangeTheFileCannotTakeLeavesItAsItWas) {
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string shared = mDir + "/shared-registry";
  struct Case {
    const char* what;
    bool full;  // else the store file is a link to `shared`
  } cases[] = {{"a file system that fills", true}, {"a store file that is a link to a file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegStoreUseMemory();
    std::error_code ec;
    fs::remove_all(mDir + "/conf", ec);
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    ASSERT_TRUE(SetString("Software\\A", "Kept", "old"));
    if (!c.full) {
      fs::rename(mFile, shared);
      fs::create_symlink(shared, mFile);
    }
    const std::string file = c.full ? mFile : shared;
    const std::string before = bytesOf(file);
    const std::string big(16384, 'v');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = {4096, 4096};
      if (c.full && setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
      _exit(SetString("Software\\A", "New", big.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the change is refused";
    EXPECT_EQ(bytesOf(file), before);
    if (!c.full) EXPECT_TRUE(fs::is_symlink(mFile)) << "the link stays";
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    EXPECT_EQ(GetString("Software\\A", "New"), "<no value>");
    EXPECT_EQ(GetString("Software\\A", "Kept"), "old");
    for (const auto& entry : fs::directory_iterator(fs::path(mFile).parent_path()))
      EXPECT_EQ(entry.path().filename().string().find(".saving."), std::string::npos) << entry.path();
    fs::remove(shared, ec);
  }
}

// Runs `body` in a forked child whose address space may grow by `budget` bytes and
// which has `seconds` to finish; returns what `body` returned, 99 when it threw (an
// allocation failure), or -1 when the child died (the alarm kills). Under the
// sanitizers, whose shadow memory is reserved up front, the child runs uncapped.
int RunCapped(uint64_t budget, unsigned seconds, const std::function<int()>& body) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool kCapped = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  constexpr bool kCapped = false;
#else
  constexpr bool kCapped = true;
#endif
#else
  constexpr bool kCapped = true;
#endif
  uint64_t base = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1) base = pages * uint64_t(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (kCapped && base) {
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = rlim_t(base + budget);
      setrlimit(RLIMIT_AS, &limit);
    }
    alarm(seconds);
    int code = 0;
    try {
      code = body();
    } catch (...) {
      code = 99;  // anything thrown (an allocation failure) ends the child here
    }
    _exit(code & 0xFF);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A store file that holds one key `depth` levels deep under HKEY_CURRENT_USER
// ("k\k\...") and nothing else, and that key's path.
std::string DeepKeyFile(size_t depth, std::string& path) {
  path.clear();
  for (size_t i = 0; i < depth; ++i) path += i ? "\\k" : "k";
  std::string bytes = "TRVREG";
  bytes += '\x02';
  bytes += '\0';
  bytes += '\x01';  // key record
  bytes += '\x01';  // HKEY_CURRENT_USER
  bytes += char(path.size() & 0xFF);
  bytes += char(path.size() >> 8);
  bytes += path;
  bytes += '\x03';  // end record: one record before it
  bytes += std::string("\x01\0\0\0", 4);
  return bytes;
}

// A key path as deep as a record allows (32,768 names of one letter fill its 16-bit
// length) is one record, however a preference is saved beside it: the store is
// written in a size that follows the file's, never one record per level with the
// whole path again, and within a few hundred megabytes and seconds.
TEST_F(FileRegistry, DeepKeyPathsSaveInTheSizeTheyWereRead) {
  constexpr uint64_t kBudget = 256ull << 20;
  fs::create_directories(fs::path(mFile).parent_path());
  for (size_t depth : {size_t(10000), size_t(32768)}) {
    SCOPED_TRACE(depth);
    std::string path;
    const std::string bytes = DeepKeyFile(depth, path);
    {
      std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    const int code = RunCapped(kBudget, 20, [&] {
      if (!RegStoreUseFile(mFile.c_str())) return 1;
      HKEY deep = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &deep) != ERROR_SUCCESS) return 2;
      RegCloseKey(deep);
      if (!SetString("Software\\Torva", "LastWorkspace", "w.tws")) return 3;
      // Read afresh: the deep key and the preference both came through the save.
      if (!RegStoreUseFile(mFile.c_str())) return 4;
      if (GetString("Software\\Torva", "LastWorkspace") != "w.tws") return 5;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &deep) != ERROR_SUCCESS) return 6;
      // A value set at the deepest level is saved beside the path, not with it again.
      if (RegSetValueExA(deep, "Leaf", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2) != ERROR_SUCCESS) return 7;
      RegCloseKey(deep);
      if (!RegStoreUseFile(mFile.c_str())) return 8;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &deep) != ERROR_SUCCESS) return 9;
      const LSTATUS leaf = RegQueryValueExA(deep, "Leaf", nullptr, nullptr, nullptr, nullptr);
      RegCloseKey(deep);
      RegStoreUseMemory();
      return leaf == ERROR_SUCCESS ? 0 : 10;
    });
    EXPECT_EQ(code, 0);
    std::error_code ec;
    const uintmax_t size = fs::file_size(mFile, ec);
    EXPECT_GT(size, bytes.size()) << "the deep key is still written";
    EXPECT_LT(size, bytes.size() + 256) << "one record for the whole path";
    EXPECT_FALSE(fs::exists(mFile + ".damaged")) << "a sound file is not damaged";
  }

  // The image the memory store writes keeps the same size.
  std::string path;
  const std::string bytes = DeepKeyFile(32768, path);
  RegStoreUseMemory();
  ASSERT_TRUE(RegStoreLoadImage(bytes.data(), bytes.size()));
  EXPECT_EQ(RegStoreSaveImage(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

TEST_F(FileRegistry, DefaultLocationFollowsTheEnvironment) {
  auto saved = [](const char* name) {
    const char* v = getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  };
  auto file = saved("TORVA_REGISTRY_FILE"), xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");

  unsetenv("TORVA_REGISTRY_FILE");
  setenv("XDG_CONFIG_HOME", mDir.c_str(), 1);
  ASSERT_TRUE(RegStoreUseFile(nullptr));
  EXPECT_EQ(std::string(RegStoreGetFile()), mDir + "/torva/registry");

  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  setenv("HOME", mDir.c_str(), 1);
  ASSERT_TRUE(RegStoreUseFile(nullptr));
  EXPECT_EQ(std::string(RegStoreGetFile()), mDir + "/.config/torva/registry");

  setenv("TORVA_REGISTRY_FILE", (mDir + "/elsewhere").c_str(), 1);
  ASSERT_TRUE(RegStoreUseFile(nullptr));
  EXPECT_EQ(std::string(RegStoreGetFile()), mDir + "/elsewhere");

  RegStoreUseMemory();
  EXPECT_STREQ(RegStoreGetFile(), "");
  restore("TORVA_REGISTRY_FILE", file);
  restore("XDG_CONFIG_HOME", xdg);
  restore("HOME", home);
}

// Every value of every root, as "root\\key path\\name=type:bytes", in the order
// the store lists them; with `keys`, each key as well, as "root\\key path\\"
// before its values.
std::vector<std::string> AllValues(bool keys = false) {
  std::vector<std::string> found;
  for (uintptr_t r = 0; r < 7; ++r) {
    struct Place {
      HKEY key;
      std::string path;
    };
    std::vector<Place> pending{{reinterpret_cast<HKEY>(uintptr_t(0x80000000u) + r), std::to_string(r)}};
    while (!pending.empty()) {
      Place place = pending.back();
      pending.pop_back();
      char name[512];
      BYTE data[512];
      if (keys && place.path.find('\\') != std::string::npos) found.push_back(place.path + "\\");
      for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        if (RegEnumValueA(place.key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        found.push_back(place.path + "\\" + name + "=" + std::to_string(type) + ":" +
                        std::string(reinterpret_cast<char*>(data), dataSize));
      }
      for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(place.key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY sub = nullptr;
        if (RegOpenKeyExA(place.key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS)
          pending.push_back({sub, place.path + "\\" + name});
      }
      if (place.path.find('\\') != std::string::npos) RegCloseKey(place.key);
    }
  }
  return found;
}

// The image a store holding the keys and values `values` (as AllValues(true)
// lists them) and `name` = `text` (REG_SZ) under HKEY_CURRENT_USER\`key`
// writes; the file store is put back after.
std::vector<uint8_t> ImageOf(const std::vector<std::string>& values, const char* key, const char* name,
                             const char* text) {
  const std::string file = RegStoreGetFile();
  RegStoreUseMemory();
  auto set = [](uintptr_t root, const std::string& path, const std::string& value, DWORD type,
                const std::string& data) {
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(reinterpret_cast<HKEY>(uintptr_t(0x80000000u) + root), path.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(h, value.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             DWORD(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(h);
  };
  for (const std::string& value : values) {
    if (value.back() == '\\') {
      HKEY h = nullptr;
      const size_t root = value.find('\\');
      EXPECT_EQ(RegCreateKeyExA(reinterpret_cast<HKEY>(uintptr_t(0x80000000u) + std::stoul(value.substr(0, root))),
                                value.substr(root + 1, value.size() - root - 2).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &h, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(h);
      continue;
    }
    const size_t root = value.find('\\'), eq = value.find('='), last = value.rfind('\\', eq),
                 colon = value.find(':', eq);
    set(std::stoul(value.substr(0, root)), last > root ? value.substr(root + 1, last - root - 1) : std::string(),
        value.substr(last + 1, eq - last - 1),
        DWORD(std::stoul(value.substr(eq + 1, colon - eq - 1))), value.substr(colon + 1));
  }
  set(1, key, name, REG_SZ, std::string(text) + '\0');
  std::vector<uint8_t> image = RegStoreSaveImage();
  RegStoreUseFile(file.c_str());
  return image;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The store file with five values, each byte of its head changed and the file cut
// every few bytes: each copy reads whole (its five values), or is found damaged,
// said once with a copy of it kept as it was, and read only as far as it is sound
// (never a value the sample lacks). The next change writes every value that was read.
TEST_F(FileRegistry, RegistryFileDamageSweep) {
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Val" + std::to_string(i);
    ASSERT_TRUE(SetString("Software\\Sweep", name.c_str(), ("data" + std::to_string(i)).c_str()));
  }
  const std::vector<uint8_t> sample = FileBytes(mFile);
  ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  const std::vector<std::string> sound = AllValues();
  ASSERT_EQ(sound.size(), 5u);
  ASSERT_FALSE(RegStoreIsDamaged());
  // The record kinds: key (1), value (2) and end (3) records each put in another's
  // place, and one no record has.
  const size_t firstValue = 8 + 4 + std::string("Software\\Sweep").size();
  ASSERT_EQ(sample[firstValue], 2u);
  // The head: the header, the key record, the first value and the second's kind,
  // each byte turned over, set to 0, made one larger and one smaller; and the
  // end record's count one larger and one smaller.
  std::vector<trv::testing::DamagedCopy> copies = trv::testing::DamagedCopies(sample, firstValue + 22,
                                                                              trv::testing::CutsEvery(sample.size(), 5));
  for (const trv::testing::DamagedCopy& nudged : trv::testing::OffByOneCopies(sample, firstValue + 22))
    copies.push_back(nudged);
  for (const int step : {1, -1}) {
    copies.push_back({"the end record's count " + std::string(step > 0 ? "plus" : "minus") + " one", sample});
    copies.back().bytes[sample.size() - 4] = uint8_t(sample[sample.size() - 4] + step);
  }
  for (const uint8_t kind : {1, 3, 4}) {
    char what[64];
    snprintf(what, sizeof what, "the first value's kind set to %u", unsigned(kind));
    copies.push_back({what, sample});
    copies.back().bytes[firstValue] = kind;
  }
  // A value given a second record (the writer gives each one): either would be
  // dropped by the next write.
  const size_t valueRecord = 1 + 2 + 4 + 4 + 4 + 6;  // "ValN", "dataN" and its NUL
  copies.push_back({"the first value given twice", sample});
  copies.back().bytes.insert(copies.back().bytes.begin() + std::ptrdiff_t(firstValue + valueRecord),
                             sample.begin() + std::ptrdiff_t(firstValue),
                             sample.begin() + std::ptrdiff_t(firstValue + valueRecord));
  copies.back().bytes[copies.back().bytes.size() - 4] += 1;  // the end record counts it
  size_t readWhole = 0;
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    fs::remove(mFile + ".damaged");
    {
      std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(copy.bytes.data()), std::streamsize(copy.bytes.size()));
    }
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    const std::vector<std::string> read = AllValues(), readKeys = AllValues(true);
    trv::testing::ReadOutcome outcome;
    outcome.declared = sound.size();
    outcome.read = read.size();
    std::string kept;
    if (RegStoreIsDamaged()) {
      outcome.refused = true;
      ASSERT_TRUE(RegStoreTakeDamage(kept)) << "the damage is there to be said";
      outcome.reason = kept;
      EXPECT_EQ(FileBytes(kept), copy.bytes) << "the copy keeps the file as it was";
      std::string again;
      EXPECT_FALSE(RegStoreTakeDamage(again)) << "said once";
      // Only what the sample holds: a damaged file never reads as a value of its own.
      for (const std::string& value : read)
        EXPECT_NE(std::find(sound.begin(), sound.end(), value), sound.end()) << value;
    } else {
      EXPECT_FALSE(RegStoreTakeDamage(kept)) << "a sound file has no damage to say";
      // Read whole, it is written back as it was: every key, value, type and
      // byte the copy holds, and nothing else.
      EXPECT_EQ(RegStoreSaveImage(), copy.bytes);
      ++readWhole;
    }
    trv::testing::ExpectAccountsForEveryRecord(copy, outcome);
    // The next change keeps every value that was read, and the file it writes is sound.
    ASSERT_TRUE(SetString("Software\\After", "Change", "x"));
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    EXPECT_FALSE(RegStoreIsDamaged());
    const std::vector<std::string> saved = AllValues();
    for (const std::string& value : read)
      EXPECT_NE(std::find(saved.begin(), saved.end(), value), saved.end()) << value << " was lost by the save";
    EXPECT_EQ(saved.size(), read.size() + 1);
    if (outcome.refused) EXPECT_EQ(FileBytes(mFile + ".damaged"), copy.bytes) << "the save keeps the same copy";
    EXPECT_FALSE(fs::exists(mFile + ".damaged.2")) << "one copy of one damaged file";
    // The file written holds what was read and the change, byte for byte as a
    // store given those values alone writes them.
    EXPECT_EQ(FileBytes(mFile), ImageOf(readKeys, "Software\\After", "Change", "x"));
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
  }
  EXPECT_GT(readWhole, 0u) << "no copy was read whole: the sweep would pass a reader that refuses all";
}

// Files no writer makes, each with one fault the single-byte sweep does not
// make: each is found damaged, and only what comes before the fault is read
// (never a key or value the fault brought in, nor the key record before a
// record that cannot begin).
TEST_F(FileRegistry, FilesOutsideTheWritersFormAreDamaged) {
  const auto u16 = [](uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const auto u32 = [](uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
    return bytes;
  };
  const auto header = [&](uint32_t version) { return std::string("TRVREG") + u16(version); };
  const auto key = [&](const std::string& path) { return std::string(1, '\x01') + '\x01' + u16(uint32_t(path.size())) + path; };
  const auto value = [&](const std::string& name, const std::string& data) {
    return std::string(1, '\x02') + u16(uint32_t(name.size())) + name + u32(REG_SZ) + u32(uint32_t(data.size())) + data;
  };
  const auto end = [&](uint32_t records) { return std::string(1, '\x03') + u32(records); };
  const std::string sound = key("Software\\Kept") + value("First", std::string("one") + '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> read;  // every value then, as AllValues lists them
    bool keys = false;              // a key of the file is read
  } cases[] = {
      {"a version the reader does not know", header(3) + sound + end(2), {}},
      {"a byte after the end record", header(2) + sound + key("Software\\Second") + end(3) + '\0',
       {"1\\Software\\Kept\\First=1:one" + std::string(1, '\0')}, true},
      {"a value before any key", header(2) + value("First", "x") + end(1), {}},
      {"a key path with an empty name", header(2) + key("Software\\\\Kept") + end(1), {}},
      {"a key path ending in a backslash", header(2) + key("Software\\Kept\\") + end(1), {}},
      {"a key name past 255 bytes", header(2) + key("Software\\" + std::string(256, 'k')) + end(1), {}},
      {"a value name past 16383 bytes", header(2) + key("Software\\Kept") + value(std::string(16384, 'n'), "x") + end(2),
       {}, true},
      {"value data past 1 MiB", header(2) + key("Software\\Kept") + value("Big", std::string((1u << 20) + 1, 'd')) +
                                     end(2),
       {}, true},
      {"a key followed by a record of no kind", header(2) + key("Software\\Gone") + '\x04' + end(1), {}},
  };
  fs::create_directories(fs::path(mFile).parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    ASSERT_EQ(FileBytes(mFile).size(), c.bytes.size());
    fs::remove(mFile + ".damaged");
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    EXPECT_TRUE(RegStoreIsDamaged());
    EXPECT_EQ(AllValues(), c.read);
    EXPECT_EQ(!AllValues(true).empty(), c.keys);
    std::string kept;
    EXPECT_TRUE(RegStoreTakeDamage(kept));
    EXPECT_EQ(FileBytes(kept), std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
  }
}

// A second damage keeps the copy of the first: the values a write dropped after
// the first are in that copy alone. Each copy keeps its file's bytes, and the
// damage is said naming the copy it made.
TEST_F(FileRegistry, EveryDamagedCopyIsKept) {
  ASSERT_TRUE(SetString("Software\\Keep", "First", "one"));
  ASSERT_TRUE(SetString("Software\\Keep", "Second", "two"));
  std::vector<uint8_t> sound = FileBytes(mFile);
  std::vector<std::string> copies;
  for (int damage = 0; damage < 3; ++damage) {
    SCOPED_TRACE("damage " + std::to_string(damage + 1));
    std::vector<uint8_t> cut(sound.begin(), sound.end() - 7);  // the end record and the last value's tail
    cut.push_back(uint8_t('0' + damage));                      // each damaged file its own bytes
    {
      std::ofstream out(mFile, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(cut.data()), std::streamsize(cut.size()));
    }
    ASSERT_TRUE(RegStoreUseFile(mFile.c_str()));
    std::string kept;
    ASSERT_TRUE(RegStoreTakeDamage(kept));
    EXPECT_EQ(kept, mFile + ".damaged" + (damage ? "." + std::to_string(damage + 1) : std::string()));
    EXPECT_EQ(FileBytes(kept), cut);
    copies.push_back(kept);
    // The write after it keeps the same copy, and a sound file again.
    ASSERT_TRUE(SetString("Software\\Keep", "Second", "again"));
    EXPECT_FALSE(fs::exists(mFile + ".damaged." + std::to_string(damage + 2)));
    sound = FileBytes(mFile);
  }
  for (size_t i = 0; i < copies.size(); ++i) {
    std::vector<uint8_t> bytes = FileBytes(copies[i]);
    ASSERT_FALSE(bytes.empty()) << copies[i];
    EXPECT_EQ(bytes.back(), uint8_t('0' + i)) << copies[i] << " is the copy of damage " << i + 1;
  }
}

}  // namespace
