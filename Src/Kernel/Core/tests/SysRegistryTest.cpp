// Registry values by path, processor identification and the module list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "Core/Sys.h"
#include "Core/tests/LogCapture.h"
#include "win32/Registry.h"

namespace TRV {
namespace {

// SetUp and TearDown both call RegStoreUseMemory, so each test starts on the same kind of store
// whatever the test before it chose, including the file test below.
class SysRegistry : public ::testing::Test {
 protected:
  void SetUp() override { RegStoreUseMemory(); }
  void TearDown() override { RegStoreUseMemory(); }

  // Stores raw bytes through the platform, as another program would.
  static void Put(HKEY root, const char* key, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
  }
};

// A damaged registry file is said once per damaged version, by whichever call
// reaches it first, with the copy kept of it; the next write keeps every value read.
TEST_F(SysRegistry, ADamagedFileIsSaidOnceWithItsCopy) {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array, not a pointer
  // to a literal.
  char folder[] = "/tmp/sysregXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/registry";
  // Both values go into the file through the SYS_ functions, and the file's bytes are then read
  // back as its sound version.
  ASSERT_TRUE(RegStoreUseFile(file.c_str()));
  ASSERT_TRUE(SYS_RegKeySetValueString("HKEY_CURRENT_USER\\Software\\T\\First", "one"));
  ASSERT_TRUE(SYS_RegKeySetValueString("HKEY_CURRENT_USER\\Software\\T\\Second", "two"));
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Second was written after First, so the cut at the end leaves both values before the damage.
  const std::string damaged = bytes.substr(0, bytes.size() - 2);  // into the end record
  // Each damaging step compares the whole captured log against this exact text, which names the
  // file path twice.
  const std::string said = "[Warning] The registry file " + file +
                           " is damaged: only what comes before the damage was read. A copy of it as it was is kept "
                           "as " + file + ".damaged; the next preference saved writes the file without what came "
                           "after the damage.\n";
  // The steps run in order and depend on it: step two passes only if the warning from step one is
  // remembered, and step four expects no warning, which shows that the write in step three rewrote
  // the file sound.
  struct Step {
    const char* what;
    std::function<bool()> call;
    bool damageFirst;  // the file is damaged again before the call
    const char* logged;
  } steps[] = {
      {"a read meets the damage", [] { CDatString t; return SYS_RegKeyGetText("HKEY_CURRENT_USER\\Software\\T\\First", t); },
       true, said.c_str()},
      {"said once", [] { CDatString t; return SYS_RegKeyGetText("HKEY_CURRENT_USER\\Software\\T\\First", t); },
       false, ""},
      {"a write meets new damage", [] { return SYS_RegKeySetValueDword("HKEY_CURRENT_USER\\Software\\T\\N", 7); },
       true, said.c_str()},
      {"the write's file is sound", [] { return SYS_RegKeySetValueDword("HKEY_CURRENT_USER\\Software\\T\\N", 8); },
       false, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.damageFirst) {
      // The old copy is removed first, so the check after the call proves that a new copy was made
      // for this damage and was not left over from an earlier step.
      std::filesystem::remove(file + ".damaged");
      std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    }
    // The capture lives for one step only, so each step's log is compared on its own.
    LogCapture log;
    EXPECT_TRUE(step.call());
    EXPECT_EQ(log.Text(), step.logged);
    if (step.damageFirst) {
      std::ifstream kept(file + ".damaged", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
    }
  }
  CDatString text;
  // Second lies before the damage, so it must survive the damaged read and both rewrites.
  EXPECT_TRUE(SYS_RegKeyGetText("HKEY_CURRENT_USER\\Software\\T\\Second", text)) << "read before the damage, kept";
  // The store leaves the file before its folder is deleted.
  RegStoreUseMemory();
  std::filesystem::remove_all(folder);
}

TEST_F(SysRegistry, PathsNameRootKeyAndValue) {
  // Each size counts the NUL: "machine" is 7 characters plus 1, so 8.
  Put(HKEY_LOCAL_MACHINE, "Software\\X", "Y", REG_SZ, "machine", 8);
  // An empty key puts Name directly under the root, so a path with a single backslash reaches it.
  Put(HKEY_CURRENT_USER, "", "Name", REG_SZ, "top", 4);
  Put(HKEY_CURRENT_USER, "Key", "Value", REG_SZ, "user", 5);
  Put(HKEY_CLASSES_ROOT, "Key", "Value", REG_SZ, "classes", 8);
  struct Case {
    const char* path;
    const char* expected;  // null: nothing read
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\X\\Y", "machine"},
      {"hkey_local_machine\\software\\x\\y", "machine"},
      {"hkey_current_user\\Name", "top"},
      {"FOO\\Key\\Value", "user"},  // an unknown root is the current user
      {"HKEY_CLASSES_ROOT\\Key\\Value", "classes"},
      {"HKEY_CURRENT_USER\\Software\\X\\Y", nullptr},
      {"NoBackslash", nullptr},
      {"HKEY_LOCAL_MACHINE\\Software\\X\\Missing", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The 'x' fill shows whether a terminator was written: a found value must end at its NUL, and
    // a missing one must leave the buffer starting with a NUL.
    char buffer[32];
    std::memset(buffer, 'x', sizeof(buffer));
    uint32_t n = SYS_RegKeyGetValue(c.path, sizeof(buffer), buffer);
    if (c.expected) {
      // The returned count includes the NUL that was stored, so "machine" gives 8.
      EXPECT_EQ(n, strlen(c.expected) + 1) << c.path;
      EXPECT_STREQ(buffer, c.expected) << c.path;
    } else {
      // For a null path only the count is checked, because that case does not inspect the buffer.
      EXPECT_EQ(n, 0u) << (c.path ? c.path : "(null)");
      if (c.path) {
        EXPECT_STREQ(buffer, "") << c.path;
      }
    }
  }
}

TEST_F(SysRegistry, WritesStoreTypedValues) {
  ASSERT_TRUE(SYS_RegKeySetValueString("HKEY_CURRENT_USER\\Software\\Torva\\Text", "abc"));
  // A null text is stored as one byte, the NUL alone, which the query below checks.
  ASSERT_TRUE(SYS_RegKeySetValueString("HKEY_CURRENT_USER\\Software\\Torva\\Null", nullptr));
  // Stored little-endian: 0x01020304 reads back as data[0] = 4 and data[3] = 1.
  ASSERT_TRUE(SYS_RegKeySetValueDword("HKEY_CURRENT_USER\\Software\\Torva\\Number", 0x01020304));
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Torva", 0, KEY_READ, &h), ERROR_SUCCESS);
  BYTE data[16];
  DWORD type = 0, size = sizeof(data);
  ASSERT_EQ(RegQueryValueExA(h, "Text", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u);  // length plus its NUL
  // RegQueryValueExA writes back into `size`, so it is reset to the buffer's capacity before each
  // query.
  size = sizeof(data);
  ASSERT_EQ(RegQueryValueExA(h, "Null", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1u);
  size = sizeof(data);
  ASSERT_EQ(RegQueryValueExA(h, "Number", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(data[0], 4);
  EXPECT_EQ(data[3], 1);
  RegCloseKey(h);

  // A path without a backslash is refused and creates nothing.
  std::vector<uint8_t> before = RegStoreSaveImage();
  EXPECT_FALSE(SYS_RegKeySetValueString("NoBackslash", "x"));
  EXPECT_FALSE(SYS_RegKeySetValueDword(nullptr, 1));
  EXPECT_EQ(RegStoreSaveImage(), before);
}

TEST_F(SysRegistry, ReadsStayInsideTheBufferAndTextEndsInNul) {
  // The read size is 4 and byte 4 is a guard. Exact fills all 4 bytes with no room left to add a
  // NUL, so the read gives 0 and an empty buffer. Short returns 2 with a NUL added after it. Long
  // (9 bytes) gives 0. A 4-byte DWORD fits exactly because it needs no terminator.
  Put(HKEY_CURRENT_USER, "K", "Exact", REG_SZ, "abcd", 4);     // text stored without its NUL
  Put(HKEY_CURRENT_USER, "K", "Short", REG_SZ, "ab", 2);       // likewise, but short
  Put(HKEY_CURRENT_USER, "K", "Long", REG_SZ, "abcdefgh", 9);  // larger than the buffer
  uint32_t number = 0xFFFFFFFF;
  Put(HKEY_CURRENT_USER, "K", "Number", REG_DWORD, &number, 4);
  struct Case {
    const char* path;
    uint32_t expected;
    const char* text;  // what the buffer reads as text; null: not text
  } cases[] = {
      {"HKEY_CURRENT_USER\\K\\Exact", 0, ""},  // no room for the terminator
      {"HKEY_CURRENT_USER\\K\\Short", 2, "ab"},
      {"HKEY_CURRENT_USER\\K\\Long", 0, ""},
      {"HKEY_CURRENT_USER\\K\\Number", 4, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[5];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(SYS_RegKeyGetValue(c.path, 4, buffer), c.expected) << c.path;
    if (c.text) {
      EXPECT_STREQ(buffer, c.text) << c.path;
    }
    EXPECT_EQ(buffer[4], 'x') << c.path;  // nothing written past the given size
  }
  char buffer[8];
  // A size of 0 or a null buffer reads nothing.
  EXPECT_EQ(SYS_RegKeyGetValue("HKEY_CURRENT_USER\\K\\Number", 0, buffer), 0u);
  EXPECT_EQ(SYS_RegKeyGetValue("HKEY_CURRENT_USER\\K\\Number", 8, nullptr), 0u);
  // A DWORD read into a larger buffer is followed by a NUL.
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(SYS_RegKeyGetValue("HKEY_CURRENT_USER\\K\\Number", 8, buffer), 4u);
  EXPECT_EQ(buffer[4], 0);
}

TEST_F(SysRegistry, OverLongPathsAreRefused) {
  // This path is 18 characters longer than SYS_REG_PATH_MAX, so it is refused.
  std::string path = "HKEY_CURRENT_USER\\" + std::string(SYS_REG_PATH_MAX, 'a');
  EXPECT_FALSE(SYS_RegKeySetValueString(path.c_str(), "x"));
  char buffer[8];
  EXPECT_EQ(SYS_RegKeyGetValue(path.c_str(), sizeof(buffer), buffer), 0u);
  // "HKEY_CURRENT_USER\\Key\\" is 22 characters, so this path is exactly SYS_REG_PATH_MAX long and
  // must be accepted; reading it back gives 2, which is "x" and its NUL.
  std::string fits = "HKEY_CURRENT_USER\\Key\\" + std::string(SYS_REG_PATH_MAX - 22, 'v');
  ASSERT_EQ(fits.size(), SYS_REG_PATH_MAX);
  EXPECT_TRUE(SYS_RegKeySetValueString(fits.c_str(), "x"));
  EXPECT_EQ(SYS_RegKeyGetValue(fits.c_str(), sizeof(buffer), buffer), 2u);
}

TEST_F(SysRegistry, TextIsReadBackWholeAtAnyLength) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""}, {"short", "wonder"}, {"255", std::string(255, 'p')}, {"256", std::string(256, 'q')},
      {"300", std::string(300, 'r')}, {"70000", std::string(70000, 's')},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("HKEY_CURRENT_USER\\Texts\\") + c.what;
    ASSERT_TRUE(SYS_RegKeySetValueString(path.c_str(), c.text.c_str())) << c.what;
    CDatString read("stale");
    EXPECT_TRUE(SYS_RegKeyGetText(path.c_str(), read)) << c.what;
    EXPECT_EQ(std::string(*read), c.text) << c.what;
  }
  // Not text, missing, or no path: nothing, and the text is emptied.
  uint32_t number = 7;
  Put(HKEY_CURRENT_USER, "Texts", "Number", REG_DWORD, &number, 4);
  Put(HKEY_CURRENT_USER, "Texts", "Unended", REG_SZ, "abc", 3);  // stored without its NUL
  // Every failing path both returns false and empties the text.
  for (const char* path : {"HKEY_CURRENT_USER\\Texts\\Number", "HKEY_CURRENT_USER\\Texts\\Missing", "NoBackslash",
                           static_cast<const char*>(nullptr)}) {
    CDatString read("stale");
    EXPECT_FALSE(SYS_RegKeyGetText(path, read)) << (path ? path : "(null)");
    EXPECT_STREQ(*read, "") << (path ? path : "(null)");
  }
  CDatString unended;
  // Unlike a read into a fixed buffer, text stored without its NUL still comes back whole as
  // "abc".
  EXPECT_TRUE(SYS_RegKeyGetText("HKEY_CURRENT_USER\\Texts\\Unended", unended));
  EXPECT_STREQ(*unended, "abc");
}

// ---- Processor ------------------------------------------------------------------

// The fields of the first processor in /proc/cpuinfo.
std::map<std::string, std::string> ProcCpuInfo() {
  std::map<std::string, std::string> fields;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // Reading stops at the first blank line, which ends the block of the first processor.
  while (std::getline(in, line) && !line.empty()) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    fields[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
  }
  return fields;
}

TEST(SysCpu, IdentificationMatchesTheKernelsView) {
  EXPECT_FALSE(SYS_CpuGetInfo(nullptr));
  SSysCpuInfo info;
  // The 0xAB fill makes fields the call never writes stand out; vendor[12] must be the NUL after
  // the 12 vendor characters.
  std::memset(&info, 0xAB, sizeof(info));
  ASSERT_TRUE(SYS_CpuGetInfo(&info));
#if defined(__x86_64__)
  ASSERT_EQ(info.available, 1);
  EXPECT_EQ(info.vendor[12], 0);
  auto proc = ProcCpuInfo();
  if (proc.count("vendor_id")) {
    EXPECT_EQ(std::string(info.vendor), proc["vendor_id"]);
  }
  if (proc.count("stepping")) {
    EXPECT_EQ(std::to_string(info.stepping), proc["stepping"]);
  }
  // When the base family is 15 the kernel reports base plus extended family, so only other values
  // can be compared.
  if (proc.count("cpu family") && info.family != 15) {
    EXPECT_EQ(std::to_string(info.family), proc["cpu family"]);
  }
  // Padding with spaces makes the search match whole words, so "sse" does not match inside "sse2".
  std::string flags = " " + proc["flags"] + " ";
  auto has = [&](const char* flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; };
  if (proc.count("flags")) {
    // The cpuid feature bits are tested: bits 0, 25 and 26 of the standard set are fpu, sse and
    // sse2, and bit 29 of the extended set is long mode.
    EXPECT_EQ((info.features >> 0) & 1, has("fpu") ? 1u : 0u);
    EXPECT_EQ((info.features >> 25) & 1, has("sse") ? 1u : 0u);
    EXPECT_EQ((info.features >> 26) & 1, has("sse2") ? 1u : 0u);
    EXPECT_EQ((info.extFeatures >> 29) & 1, has("lm") ? 1u : 0u);
  }
  // Type is a 2-bit field and model here a 4-bit field, so their largest values are 3 and 15.
  EXPECT_LE(info.type, 3);
  EXPECT_LE(info.model, 15);
#else
  EXPECT_EQ(info.available, 0);
#endif
}

// ---- Modules --------------------------------------------------------------------

TEST(SysModules, ListsTheProgramAndItsLibraries) {
  TDatArray<SSysModuleInfo> modules;
  uint32_t count = SYS_GetCurrentProcessModules(modules);
  ASSERT_GE(count, 3u);
  ASSERT_EQ(modules.GetCount(), count);

  // readlink writes no NUL; the zeroed buffer and the size less one keep the path terminated.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
  std::string program = self;
  // Only the part after the last '/' is compared, because module names are bare, as the loop below
  // checks.
  program = program.substr(program.find_last_of('/') + 1);
  EXPECT_EQ(std::string(*modules[0].name), program);

  // The library holding the kernel's code is listed with the range that holds it.
  auto inside = [](const SSysModuleInfo& m, const void* p) {
    // The check a >= b comes before the unsigned subtraction, so an address below the base cannot
    // wrap into a value that passes the size test.
    auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(m.base);
    return a >= b && a - b < m.size;
  };
  const void* kernelCode = reinterpret_cast<const void*>(&SYS_GetCurrentProcessModules);
  const void* testCode = reinterpret_cast<const void*>(&ProcCpuInfo);
  int kernel = -1;
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(std::string(*modules[i].name).find('/'), std::string::npos) << *modules[i].name;
    if (inside(modules[i], kernelCode)) kernel = int(i);
  }
  ASSERT_GE(kernel, 0);
  EXPECT_NE(std::string(*modules[kernel].name).find("TrvLib"), std::string::npos) << *modules[kernel].name;
  EXPECT_TRUE(inside(modules[0], testCode));
  // SYS_FindModule gives the base of the module that holds the address; address 16 lies in no
  // module.
  EXPECT_EQ(SYS_FindModule(reinterpret_cast<uintptr_t>(kernelCode)), modules[kernel].base);
  EXPECT_EQ(SYS_FindModule(reinterpret_cast<uintptr_t>(testCode)), modules[0].base);
  EXPECT_EQ(SYS_FindModule(16), nullptr);

  // A second call starts afresh.
  EXPECT_EQ(SYS_GetCurrentProcessModules(modules), count);
}

}  // namespace
}  // namespace TRV
