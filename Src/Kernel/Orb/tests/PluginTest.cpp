// The plug-in loader with a real plug-in: files found in sub-folders and in any
// case of the extension, load order, registrations landing in the library, files
// that are no library, and unloading.
#include <elf.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Disk.h"
#include "Core/Lib.h"
#include "Core/Str.h"
#include "Core/Sys.h"
#include "Core/tests/AddressLimit.h"
#include "Orb/OrbFile.h"
#include "Orb/Plugin.h"
#include "OrbTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace TRV;

// The paths of the plug-ins loaded below `root`, in the order the log reports
// them; each one's start-up must have run once in this process for it.
std::vector<std::string> Loaded(const orbtest::LogCapture& log, const std::string& root) {
  std::vector<std::string> loaded;
  const std::string marker = "PLG_Init: the plug-in ", done = " was loaded";
  size_t started = 0;
  for (const std::string& line : log.lines) {
    if (line.find("Test plug-in started") != std::string::npos) ++started;
    size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    std::string path = line.substr(at + marker.size());
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (path.size() < done.size() || path.compare(path.size() - done.size(), done.size(), done) != 0) continue;
    path.resize(path.size() - done.size());
    if (path.compare(0, root.size(), root) == 0) path = path.substr(root.size() + 1);
    loaded.push_back(path);
  }
  EXPECT_EQ(started, loaded.size()) << testing::PrintToString(log.lines);
  return loaded;
}

// The bytes of the file at `path`.
std::string Bytes(const std::string& path) {
  std::stringstream read;
  read << std::ifstream(path, std::ios::binary).rdbuf();
  return read.str();
}

// The file offset of the dynamic section's entry tagged `tag` in the library
// `bytes`; 0 when it has none.
uint64_t DynamicEntryAt(const std::string& bytes, int64_t tag) {
  Elf64_Ehdr h;
  std::memcpy(&h, bytes.data(), sizeof h);
  for (uint16_t i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, bytes.data() + h.e_phoff + i * sizeof p, sizeof p);
    for (uint64_t e = p.p_offset; p.p_type == PT_DYNAMIC && e + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz;
         e += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, bytes.data() + e, sizeof d);
      if (d.d_tag == tag) return e;
    }
  }
  return 0;
}

// The file offset of the segment table's entry of type `type` in the library
// `bytes`; 0 when it has none.
uint64_t SegmentEntryAt(const std::string& bytes, uint32_t type) {
  Elf64_Ehdr h;
  std::memcpy(&h, bytes.data(), sizeof h);
  for (uint16_t i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    const uint64_t at = h.e_phoff + i * sizeof p;
    std::memcpy(&p, bytes.data() + at, sizeof p);
    if (p.p_type == type) return at;
  }
  return 0;
}

// The library `bytes` without its section table, as a stripper that drops it
// writes it: the loader needs none.
std::string WithoutSections(std::string bytes) {
  Elf64_Ehdr h;
  std::memcpy(&h, bytes.data(), sizeof h);
  h.e_shoff = 0;
  h.e_shnum = 0;
  h.e_shstrndx = 0;
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

// Whether a warning of the log names the plug-in `path` skipped, with `why`.
bool NamedSkipped(const orbtest::LogCapture& log, const std::string& path, const std::string& why) {
  for (const std::string& line : log.lines)
    if (line.find("[Warning] PLG_Init: the plug-in " + path + " was skipped: ") != std::string::npos &&
        line.find(why) != std::string::npos)
      return true;
  return false;
}

// Every case runs in one test: a plug-in that was unloaded leaves its class and
// command registered, and nothing may reach them again.
TEST(Plugins, LoadRegisterAndUnload) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/sub/deeper");
  fs::create_directories(root + "/empty");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/b.tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/A.TPI");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/sub/deeper/c.Tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/other.so");  // not a plug-in by name
  std::ofstream(root + "/bad.tpi") << "this is no library";
  // Plug-ins whose paths are 259 characters and one more: both load, as a studio
  // installed deep loads its plug-ins.
  const std::string deep = root + "/deep/" + std::string(99, 'x') + "/" + std::string(99, 'y');
  fs::create_directories(deep);
  const std::string at259 = deep + "/" + std::string(259 - deep.size() - 1 - 4, 'a') + ".tpi";
  const std::string at260 = deep + "/" + std::string(260 - deep.size() - 1 - 4, 'b') + ".tpi";
  ASSERT_EQ(at259.size(), 259u);
  ASSERT_EQ(at260.size(), 260u);
  fs::copy_file(TRV_TEST_PLUGIN, at259);
  fs::copy_file(TRV_TEST_PLUGIN, at260);
  // And one whose own name is as long as a file's name may be (255 characters).
  const std::string longName = deep + "/" + std::string(255 - 4, 'n') + ".tpi";
  fs::copy_file(TRV_TEST_PLUGIN, longName);
  // Planted: a FIFO under a plug-in's name, and a tree of links side by side
  // (2^24 paths) that the scan must not walk.
  alarm(60);
  ASSERT_EQ(mkfifo((root + "/wait.tpi").c_str(), 0600), 0);
  std::string level = root + "/links";
  fs::create_directory(level);
  for (int i = 0; i < 24; ++i) {
    fs::create_directory(level + "/n");
    fs::create_directory_symlink(level + "/n", level + "/a");
    fs::create_directory_symlink(level + "/n", level + "/b");
    level += "/n";
  }

  // A missing folder loads nothing.
  EXPECT_TRUE(PLG_Init((root + "/missing").c_str()));
  EXPECT_EQ(PLG_GetPluginCount(), 0u);

  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(root.c_str()));
    EXPECT_EQ(PLG_GetPluginCount(), 6u);
    EXPECT_EQ(Loaded(log, root),
              (std::vector<std::string>{"A.TPI", "b.tpi", at259.substr(root.size() + 1), at260.substr(root.size() + 1),
                                        longName.substr(root.size() + 1), "sub/deeper/c.Tpi"}));

    // Its registrations are the library's: the class is found by name and makes
    // objects, and the command runs on the library's own file objects.
    RClass* cls = RClass::StaticGetClassNamed("RTestPluginObject");
    ASSERT_NE(cls, nullptr);
    RObject* object = cls->New();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClass(), cls);
    delete object;
    CDatString result;
    EXPECT_TRUE(file->ExecuteCommand(result, "PluginAnswer"));
    EXPECT_STREQ(*result, "4242");
  }
  alarm(0);
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);

  // No folder: the working folder. Loading twice keeps both sets.
  std::string cwd = DISK_GetCurrentFolder();
  ASSERT_TRUE(DISK_SetCurrentFolder((root + "/sub").c_str()));
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(nullptr));
    EXPECT_TRUE(PLG_Init(nullptr));
    EXPECT_EQ(PLG_GetPluginCount(), 2u);
  }
  ASSERT_TRUE(DISK_SetCurrentFolder(cwd.c_str()));
  EXPECT_TRUE(PLG_Shutdown());
  EXPECT_EQ(PLG_GetPluginCount(), 0u);
  delete file;
  fs::remove_all(root);
}

// What a user who may not read them finds in a plug-in folder: a plug-in file and
// a sub-folder closed to the user are each named with why, and the readable
// plug-in beside them loads. Run in a child process as that user (root reads
// everything: the child takes the user "nobody"'s ids).
TEST(Plugins, AFileOrFolderTheUserMayNotReadIsNamedWithWhy) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/closed");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/b.tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/c.tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/closed/a.tpi");
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  ASSERT_EQ(chmod((root + "/b.tpi").c_str(), 0644), 0);
  ASSERT_EQ(chmod((root + "/c.tpi").c_str(), 0), 0);
  ASSERT_EQ(chmod((root + "/closed").c_str(), 0), 0);
  const std::vector<std::string> kSaid = {
      "[Warning] PLG_Init: the folder " + root +
          "/closed was not looked in for plug-ins: it could not be opened: Permission denied (EACCES)",
      "[Warning] PLG_Init: the plug-in " + root + "/c.tpi was skipped: it could not be opened: Permission denied (EACCES)",
      "PLG_Init: the plug-in " + root + "/b.tpi was loaded",
  };
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(2);
    int missing = 0;
    {
      orbtest::LogCapture log;
      PLG_Init(root.c_str());
      for (const std::string& said : kSaid)
        if (!log.Contains(said)) {
          std::fprintf(stderr, "not said: %s\nsaid: %s\n", said.c_str(), testing::PrintToString(log.lines).c_str());
          ++missing;
        }
      if (PLG_GetPluginCount() != 1) ++missing;
    }
    _exit(missing == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  chmod((root + "/closed").c_str(), 0755);
  fs::remove_all(root);
}

// A plug-in is loaded from a copy in memory, and still named as the program's own
// code is: the list of the process's modules names it by its file, and with the
// symbol service on, its code is named by symbol, source file and line (a crash
// report's frames in it say where they are).
TEST(Plugins, APlugInIsNamedByItsFileAndItsCodeBySourceFileAndLine) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::copy_file(TRV_TEST_PLUGIN, root + "/a.tpi");
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(root.c_str()));
  }
  ASSERT_EQ(PLG_GetPluginCount(), 1u);
  RClass::SRefCmd* command = ROrbFile::StaticGetClass()->GetCommandNamed("PluginAnswer");
  ASSERT_NE(command, nullptr);
  const uintptr_t code = reinterpret_cast<uintptr_t>(command->function);
  TDatArray<SSysModuleInfo> modules;
  std::string holder;
  const uint32_t count = SYS_GetCurrentProcessModules(modules);
  for (uint32_t i = 0; i < count; ++i)
    if (code >= reinterpret_cast<uintptr_t>(modules[i].base) &&
        code - reinterpret_cast<uintptr_t>(modules[i].base) < modules[i].size)
      holder = *modules[i].name;
  EXPECT_EQ(holder, "a.tpi");
  ASSERT_TRUE(SYS_SymbolInit());
  CDatString name, source;
  uint32_t line = 0;
  EXPECT_TRUE(SYS_FindSymbol(reinterpret_cast<uintptr_t>(command->function), name, nullptr, source, &line, nullptr));
  EXPECT_NE(std::string(*name).find("PluginAnswer"), std::string::npos) << *name;
  EXPECT_STREQ(STR_FileRoot(*source, false), "TestPlugin.cpp");
  EXPECT_GT(line, 0u);
  SYS_SymbolShutdown();
  EXPECT_TRUE(PLG_Shutdown());
  fs::remove_all(root);
}

// A plug-in file cut short, at points inside each part of a library (its header,
// its segment table, the segments the loader maps, its section table), and a
// plug-in whose start-up throws: each is skipped, named with why in a warning, and
// the sound plug-in beside it loads. The loader would map a cut file's segments
// past its end and the program would die of a bus error; an exception thrown by
// an initialiser cannot pass through the loader and would end the program.
TEST(Plugins, ACutOrThrowingPlugInIsSkippedByNameAndTheOthersLoad) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  std::stringstream bytes;
  bytes << std::ifstream(TRV_TEST_PLUGIN, std::ios::binary).rdbuf();
  const std::string whole = bytes.str();
  Elf64_Ehdr header;
  ASSERT_GT(whole.size(), sizeof header);
  std::memcpy(&header, whole.data(), sizeof header);
  // The loaded segments, cut in their middle; and the places of fields to damage.
  std::vector<uint64_t> inSegments, segmentIndex;
  uint64_t firstLoad = 0;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    const uint64_t at = header.e_phoff + i * sizeof p;
    std::memcpy(&p, whole.data() + at, sizeof p);
    if (p.p_type != PT_LOAD || p.p_filesz < 64) continue;
    if (inSegments.empty()) firstLoad = at;
    inSegments.push_back(p.p_offset + p.p_filesz / 2);
    segmentIndex.push_back(i);
  }
  ASSERT_GE(inSegments.size(), 2u);
  // The protected range, and the dynamic section's relocation entries.
  uint64_t relro = 0, relaAt = 0, relaSize = 0, relaEntry = 0, relaTable = 0, lastLoad = 0;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    const uint64_t at = header.e_phoff + i * sizeof p;
    std::memcpy(&p, whole.data() + at, sizeof p);
    if (p.p_type == PT_GNU_RELRO) relro = at;
    if (p.p_type == PT_LOAD) lastLoad = at;
    if (p.p_type != PT_DYNAMIC) continue;
    for (uint64_t e = p.p_offset; e + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz; e += sizeof(Elf64_Dyn)) {
      Elf64_Dyn d;
      std::memcpy(&d, whole.data() + e, sizeof d);
      if (d.d_tag == DT_RELA) relaAt = e, relaTable = d.d_un.d_ptr;  // the first segment maps the file from 0
      if (d.d_tag == DT_RELASZ) relaSize = e;
      if (d.d_tag == DT_RELAENT) relaEntry = e;
    }
  }
  ASSERT_NE(relro, 0u);
  ASSERT_NE(relaAt, 0u);
  ASSERT_NE(relaSize, 0u);
  ASSERT_NE(relaEntry, 0u);
  // The test plug-in with packed relative relocations: where its table lies.
  std::stringstream packedBytes;
  packedBytes << std::ifstream(TRV_TEST_PACKED_PLUGIN, std::ios::binary).rdbuf();
  const std::string packed = packedBytes.str();
  uint64_t packedTable = 0, packedEnd = 0;  // its end in memory, to the page
  {
    Elf64_Ehdr h;
    ASSERT_GT(packed.size(), sizeof h);
    std::memcpy(&h, packed.data(), sizeof h);
    for (uint16_t i = 0; i < h.e_phnum; ++i) {
      Elf64_Phdr p;
      std::memcpy(&p, packed.data() + h.e_phoff + i * sizeof p, sizeof p);
      for (uint64_t e = p.p_offset; p.p_type == PT_DYNAMIC && e + sizeof(Elf64_Dyn) <= p.p_offset + p.p_filesz;
           e += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d;
        std::memcpy(&d, packed.data() + e, sizeof d);
        if (d.d_tag == DT_RELR) packedTable = d.d_un.d_ptr;  // the first segment maps the file from 0
      }
      if (p.p_type == PT_LOAD) packedEnd = (p.p_vaddr + p.p_memsz + 4095) / 4096 * 4096;
    }
  }
  ASSERT_NE(packedTable, 0u);
  // Its first address, which the row that moves it puts back after it, so that no
  // bitmap follows the moved one.
  uint64_t packedFirst = 0;
  std::memcpy(&packedFirst, packed.data() + packedTable, sizeof packedFirst);
  ASSERT_EQ(packedFirst & 1, 0u);
  const uint64_t lastSection = header.e_shoff + uint64_t(header.e_shnum - 1) * sizeof(Elf64_Shdr);
  // The start-up lists: the test plug-in's (two entries), the mesh import
  // plug-in's (three), and a plug-in's from the system's default linker, which
  // puts its end list after its start-up list, without its section table.
  const std::string meshport = Bytes(TRV_TEST_MESHPORT_PLUGIN);
  const std::string sectionless = WithoutSections(Bytes(std::string(TRV_TEST_TLS_PLUGINS) + "/bfd-64k.tpi"));
  const std::string fixedProgram = Bytes(TRV_TEST_FIXED_PROGRAM_PLUGIN), program = Bytes(TRV_TEST_PROGRAM_PLUGIN);
  const uint64_t startUpAt = DynamicEntryAt(whole, DT_INIT_ARRAY), startUpSize = DynamicEntryAt(whole, DT_INIT_ARRAYSZ);
  const uint64_t meshportSize = DynamicEntryAt(meshport, DT_INIT_ARRAYSZ);
  const uint64_t sectionlessSize = DynamicEntryAt(sectionless, DT_INIT_ARRAYSZ);
  ASSERT_NE(startUpAt, 0u);
  ASSERT_NE(startUpSize, 0u);
  ASSERT_NE(meshportSize, 0u);
  ASSERT_NE(sectionlessSize, 0u);
  uint64_t startUpPlace = 0;
  std::memcpy(&startUpPlace, whole.data() + startUpAt + 8, 8);
  // A plug-in with thread-local data, and this machine's memory and swap, which
  // each thread's copy of that data must fit.
  const std::string threadLocal = Bytes(std::string(TRV_TEST_TLS_PLUGINS) + "/bfd-64k.tpi");
  const uint64_t threadLocalSize = SegmentEntryAt(threadLocal, PT_TLS) + offsetof(Elf64_Phdr, p_memsz);
  ASSERT_NE(threadLocalSize, offsetof(Elf64_Phdr, p_memsz));
  struct sysinfo machine;
  ASSERT_EQ(sysinfo(&machine), 0);
  const uint64_t machineBytes =
      (uint64_t(machine.totalram) + uint64_t(machine.totalswap)) * (machine.mem_unit ? machine.mem_unit : 1);
  // Each list's size as built: the sanitizers' own start-up functions join the
  // plug-ins' in the instrumented build. Each has more than one entry, so that a
  // list cut to its first entry leaves some out.
  uint64_t meshportBytes = 0, testBytes = 0;
  std::memcpy(&meshportBytes, meshport.data() + meshportSize + 8, 8);
  std::memcpy(&testBytes, whole.data() + startUpSize + 8, 8);
  ASSERT_GE(meshportBytes, 24u);
  ASSERT_GE(testBytes, 16u);
  const std::string testEntries = std::to_string(testBytes / 8), meshportEntries = std::to_string(meshportBytes / 8);
  constexpr uint64_t kWhole = ~uint64_t(0);
  const struct {
    std::string name;
    uint64_t cut;         // bytes kept of the sound plug-in; 0: the throwing plug-in
    uint64_t patchAt = 0; // where a field is damaged (0: none)
    uint64_t patch = 0;   // the value written there
    int width = 0;        // its bytes
    std::string why;      // what the warning says after the file's name
    const std::string* from = nullptr;  // the plug-in damaged (null: the test plug-in)
    uint64_t patchAfter = 0;            // a value written in the 8 bytes after the field's
    uint64_t alsoAt = 0;                // where 8 more bytes are damaged (0: none)
    uint64_t also = 0;                  // the value written there
  } kCases[] = {
      {"inside the header", 20, 0, 0, 0, "it is no library: 20 bytes are fewer than a library's header"},
      {"header's last byte", sizeof(Elf64_Ehdr) - 1, 0, 0, 0, "fewer than a library's header"},
      {"not a library", kWhole, 0, 0x7478657420656e6fu, 8, "it is no library: it does not start as one"},
      {"another machine", kWhole, offsetof(Elf64_Ehdr, e_machine), EM_386, 2,
       "it is a library for another kind of machine"},
      {"no segments", kWhole, offsetof(Elf64_Ehdr, e_phnum), 0, 2, "it has no count of segments to load"},
      {"inside the segment table", header.e_phoff + sizeof(Elf64_Phdr) + 3, 0, 0, 0,
       "its segment table (" + std::to_string(header.e_phnum) + " segments from byte 64) lies past its end: "
       "the file is cut short"},
      {"inside the first segment", inSegments.front(), 0, 0, 0,
       "its segment " + std::to_string(segmentIndex.front()) + " (bytes "},
      {"inside the last segment", inSegments.back(), 0, 0, 0,
       "its segment " + std::to_string(segmentIndex.back()) + " (bytes "},
      {"a segment holding more of the file than of memory", kWhole, firstLoad + offsetof(Elf64_Phdr, p_filesz),
       0xffffff, 8, "is damaged: it holds more bytes of the file than of memory"},
      {"inside the section table", header.e_shoff + 100, 0, 0, 0,
       "its section table (" + std::to_string(header.e_shnum) + " sections from byte " +
           std::to_string(header.e_shoff) + ") lies past its end: the file is cut short"},
      {"section table's last byte", whole.size() - 1, 0, 0, 0, "its section table"},
      {"a section past the end", kWhole, lastSection + offsetof(Elf64_Shdr, sh_offset), whole.size() - 1, 8,
       "its section " + std::to_string(header.e_shnum - 1) + " (bytes " + std::to_string(whole.size() - 1)},
      {"a protected range outside the plug-in", kWhole, relro + offsetof(Elf64_Phdr, p_vaddr), 0x40000000, 8,
       "lies outside the memory its loaded segments take"},
      {"a relocation table past the file", kWhole, relaSize + offsetof(Elf64_Dyn, d_un), 0x7fffff0, 8,
       "its dynamic section is damaged: a table of its relocations is not whole"},
      {"a relocation writing outside the plug-in", kWhole, relaTable + offsetof(Elf64_Rela, r_offset), 0x40000000, 8,
       "its relocations are damaged: one writes outside the plug-in"},
#if defined(__x86_64__)
      {"a relocation copying a program's data", kWhole, relaTable + offsetof(Elf64_Rela, r_info), R_X86_64_COPY, 4,
       "its relocations are damaged: one copies a program's data"},
#endif
      {"a segment running past the end of memory", kWhole, lastLoad + offsetof(Elf64_Phdr, p_memsz),
       0xffffffffffffff00u, 8, "it runs past the end of memory"},
      // The loader asserts (its words on standard error, exit code 127) where the
      // size of a relocation entry is not its own.
      {"a relocation entry's size the loader asserts on", kWhole, relaEntry + offsetof(Elf64_Dyn, d_un), 16, 8,
       "the loader gave up on it: get-dynamic-info.h: 123: elf_get_dynamic_info: Assertion "
       "`info[DT_RELAENT]->d_un.d_val == sizeof (ElfW(Rela))' failed!"},
      {"a packed relocation writing outside the plug-in", kWhole, packedTable, 0x40000000, 8,
       "its relocations are damaged: one writes outside the plug-in", &packed, packedFirst},
      {"a packed relocation's bitmap reaching outside the plug-in", kWhole, packedTable, packedEnd - 8, 8,
       "its relocations are damaged: one writes outside the plug-in", &packed, 0xffffffffffffffffu},
      {"throwing", 0, 0, 0, 0, "its start-up threw an exception: the plug-in's settings are missing"},
      // Start-up lists the loader would run in part or not at all.
      {"a start-up list declared empty", kWhole, startUpSize + 8, 0, 8,
       "its dynamic section is damaged: its start-up list is declared empty"},
      {"a start-up list behind an early end of the dynamic section", kWhole, startUpAt, DT_NULL, 8,
       "its dynamic section is damaged: its start-up list lies past an early end of the section"},
      {"a start-up list not named", kWhole, startUpAt, DT_DEBUG, 8,
       "its dynamic section is damaged: it does not name its start-up list (section ", nullptr, 0, startUpSize,
       DT_DEBUG},
      {"the test plug-in's start-up list cut to its first entry", kWhole, startUpSize + 8, 8, 8,
       "its start-up list is cut short: its dynamic section declares 1 of the " + testEntries + " entries its section "},
      {"the mesh import plug-in's start-up list cut to its first entry", kWhole, meshportSize + 8, 8, 8,
       "its start-up list is cut short: its dynamic section declares 1 of the " + meshportEntries + " entries its section ",
       &meshport},
      {"a start-up list cut to its first entry in a plug-in without sections", kWhole, sectionlessSize + 8, 8, 8,
       "its start-up list is cut short: an entry after its declared end is filled in as it loads", &sectionless},
      // The loader runs from the declared start: an entry at one end of the section
      // is left out and the word beside its other end is run in its place.
      {"the test plug-in's start-up list moved one entry on", kWhole, startUpAt + 8, startUpPlace + 8, 8,
       "its start-up list is misplaced: its dynamic section declares it at "},
      {"the test plug-in's start-up list moved one entry back", kWhole, startUpAt + 8, startUpPlace - 8, 8,
       "its start-up list is misplaced: its dynamic section declares it at "},
      // The loader takes a thread-local segment of any size, and the program ends
      // (exit code 127, "cannot allocate memory for thread-local data") the first
      // time a thread touches its data.
      {"a thread-local segment a byte larger than this machine's memory and swap", kWhole, threadLocalSize,
       machineBytes + 1, 8, "MiB of thread-local memory, more than this machine has", &threadLocal},
      {"a thread-local segment of nearly all the address space", kWhole, threadLocalSize, 0xfffffffffffff000u, 8,
       "MiB of thread-local memory, more than this machine has", &threadLocal},
      // Programs under a plug-in's name.
      {"a program at a fixed place", kWhole, 0, 0, 0, "it is a program, not a library", &fixedProgram},
      {"a program that can be placed anywhere", kWhole, 0, 0, 0, "it is a program, not a library", &program},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root + "/" + std::to_string(&c - kCases);
    fs::create_directories(folder);
    fs::copy_file(TRV_TEST_PLUGIN, folder + "/b.tpi");
    const std::string bad = folder + "/a.tpi";
    if (c.cut == 0) {
      fs::copy_file(TRV_TEST_THROWING_PLUGIN, bad);
    } else {
      const std::string& sample = c.from ? *c.from : whole;
      std::string damaged = sample.substr(0, std::min<uint64_t>(c.cut, sample.size()));
      for (int i = 0; i < c.width; ++i) damaged[c.patchAt + i] = char(c.patch >> (8 * i));
      for (int i = 0; c.patchAfter && i < 8; ++i) damaged[c.patchAt + c.width + i] = char(c.patchAfter >> (8 * i));
      for (int i = 0; c.alsoAt && i < 8; ++i) damaged[c.alsoAt + i] = char(c.also >> (8 * i));
      std::ofstream(bad, std::ios::binary) << damaged;
    }
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(folder.c_str()));
    EXPECT_EQ(PLG_GetPluginCount(), 1u);
    EXPECT_EQ(Loaded(log, folder), std::vector<std::string>{"b.tpi"});
    bool named = false;
    for (const std::string& line : log.lines)
      if (line.find("[Warning] PLG_Init: the plug-in " + bad + " was skipped: ") != std::string::npos &&
          line.find(c.why) != std::string::npos)
        named = true;
    EXPECT_TRUE(named) << testing::PrintToString(log.lines);
    EXPECT_TRUE(PLG_Shutdown());
  }
  fs::remove_all(root);
}

// Sound plug-ins with thread-local data, as authors build them (the build makes
// each one: several buffer sizes, both linkers, each thread-local model, stripped
// and not, lazy and immediate binding, packed relocations, segments of their own):
// each is loaded and its command runs on the library's file objects, writing and
// reading its thread's buffer. The loader keeps only a little room for the
// initial-exec model, and refuses a 64 KiB buffer there in its own words.
TEST(Plugins, EverySoundPlugInWithThreadLocalDataLoadsAndItsCommandRuns) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl, built = TRV_TEST_TLS_PLUGINS;
  const struct {
    const char* name;         // as built
    bool withoutSections;     // its section table dropped, as some strippers do
    const char* refused;      // the loader's words when it refuses it; null: it loads
  } kCases[] = {
      {"bfd-16", false, nullptr},
      {"bfd-4k", false, nullptr},
      {"bfd-64k", false, nullptr},
      {"lld-64k", false, nullptr},
      {"bfd-64k-local-dynamic", false, nullptr},
      {"lld-64k-local-dynamic", false, nullptr},
      {"bfd-64-initial-exec", false, nullptr},
      {"lld-64-initial-exec", false, nullptr},
      {"bfd-64k-initial-exec", false, "cannot allocate memory in static TLS block"},
      {"bfd-64k-global-dynamic-stripped", false, nullptr},
      {"lld-64k-stripped", false, nullptr},
      {"bfd-64k-lazy", false, nullptr},
      {"bfd-64k-now", false, nullptr},
      {"lld-64k-now", false, nullptr},
      {"bfd-64k-packed", false, nullptr},
      // This linker packs relocations without naming the loader's version that
      // reads them, and the loader refuses what it was not told to expect.
      {"lld-64k-packed", false, "DT_RELR without GLIBC_ABI_DT_RELR dependency"},
      {"bfd-64k-separate-code", false, nullptr},
      {"lld-64k-separate-code", false, nullptr},
      {"bfd-64k-noseparate-code", false, nullptr},
      {"bfd-64k", true, nullptr},
      {"lld-64k", true, nullptr},
  };
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + (c.withoutSections ? " without sections" : ""));
    const std::string folder = root + "/" + std::to_string(&c - kCases), path = folder + "/p.tpi";
    fs::create_directories(folder);
    const std::string bytes = Bytes(built + "/" + c.name + ".tpi");
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    std::ofstream(path, std::ios::binary) << (c.withoutSections ? WithoutSections(bytes) : bytes);
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(folder.c_str()));
    CDatString result;
    if (c.refused) {
      EXPECT_EQ(PLG_GetPluginCount(), 0u);
      EXPECT_TRUE(NamedSkipped(log, path, std::string("the loader refused it: ") + c.refused))
          << testing::PrintToString(log.lines);
      EXPECT_FALSE(file->ExecuteCommand(result, "TlsAnswer"));
    } else {
      EXPECT_EQ(PLG_GetPluginCount(), 1u) << testing::PrintToString(log.lines);
      EXPECT_TRUE(log.Contains("PLG_Init: the plug-in " + path + " was loaded")) << testing::PrintToString(log.lines);
      EXPECT_TRUE(file->ExecuteCommand(result, "TlsAnswer"));
      EXPECT_STREQ(*result, "42");
    }
    EXPECT_TRUE(PLG_Shutdown());
  }
  delete file;
  fs::remove_all(root);
}

// The most memory this process has held (its peak resident set, shared memory
// included), in KiB, since the peak was last reset; the peak is reset.
uint64_t PeakKiBSinceReset() {
  uint64_t kib = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) kib = std::strtoull(line.c_str() + 6, nullptr, 10);
  std::ofstream("/proc/self/clear_refs") << "5";
  return kib;
}

// A stray large file under a plug-in's name is looked at before it is copied: one
// of 1 GiB that is no library is named and costs the start no more memory than a
// plain start; one that starts as a library but is larger than this machine could
// load is named as such (run in a child whose files may not grow past 64 MiB, so
// that a copy of it would fail there instead of filling the machine's memory).
TEST(Plugins, ALargeFileThatIsNoLibraryIsNamedWithoutBeingCopied) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::create_directories(root + "/plain");
  fs::create_directories(root + "/stray");
  fs::create_directories(root + "/huge");
  for (const char* folder : {"/plain", "/stray", "/huge"}) fs::copy_file(TRV_TEST_PLUGIN, root + folder + "/b.tpi");
  {
    std::ofstream(root + "/stray/big.tpi") << "a stray file that is no library";
    fs::resize_file(root + "/stray/big.tpi", uint64_t(1) << 30);
  }
  struct sysinfo machine;
  ASSERT_EQ(sysinfo(&machine), 0);
  const uint64_t memory = (uint64_t(machine.totalram) + uint64_t(machine.totalswap)) * machine.mem_unit;
  fs::copy_file(TRV_TEST_PLUGIN, root + "/huge/big.tpi");
  fs::resize_file(root + "/huge/big.tpi", memory + (uint64_t(1) << 20));

  // The peak memory each start adds, in KiB.
  auto startCost = [&](const char* folder) {
    orbtest::LogCapture log;
    PeakKiBSinceReset();
    const uint64_t before = PeakKiBSinceReset();
    EXPECT_TRUE(PLG_Init((root + folder).c_str()));
    const uint64_t after = PeakKiBSinceReset();
    EXPECT_EQ(PLG_GetPluginCount(), 1u) << testing::PrintToString(log.lines);
    EXPECT_TRUE(PLG_Shutdown());
    return std::make_pair(after > before ? after - before : 0, log.lines);
  };
  startCost("/plain");  // the first start pays for what any start loads once
  const auto plain = startCost("/plain");
  const auto stray = startCost("/stray");
  EXPECT_TRUE(std::any_of(stray.second.begin(), stray.second.end(), [&](const std::string& line) {
    return line.find("[Warning] PLG_Init: the plug-in " + root +
                     "/stray/big.tpi was skipped: it is no library: it does not start as one") != std::string::npos;
  })) << testing::PrintToString(stray.second);
  EXPECT_LT(stray.first, plain.first + 16 * 1024) << "plain start " << plain.first << " KiB";

  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit files = {64u << 20, 64u << 20};
    if (setrlimit(RLIMIT_FSIZE, &files) != 0) _exit(2);
    orbtest::LogCapture log;
    PLG_Init((root + "/huge").c_str());
    const bool named = NamedSkipped(log, root + "/huge/big.tpi",
                                    "it is no library: its " + std::to_string((memory + (1u << 20)) >> 20) +
                                        " MiB are more than this machine's memory");
    if (!named) std::fprintf(stderr, "said: %s\n", testing::PrintToString(log.lines).c_str());
    _exit(named && PLG_GetPluginCount() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  fs::remove_all(root);
}

// A plug-in written over in place, again and again, while the program starts
// (each copy of it held open for a while, so that a write lands in it): it is
// copied again and then named, never loaded from a copy that mixes two versions;
// once the writer is done it loads.
TEST(Plugins, APlugInWrittenOverWhileItIsCopiedIsNeverLoadedMixed) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl, path = root + "/a.tpi";
  const std::string versions[] = {Bytes(TRV_TEST_PLUGIN), Bytes(TRV_TEST_PACKED_PLUGIN)};
  ASSERT_NE(versions[0], versions[1]);
  std::ofstream(path, std::ios::binary) << versions[0];
  std::fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (size_t n = 0;; ++n) {
      const std::string& version = versions[n % 2];
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0) _exit(1);
      if (pwrite(fd, version.data(), version.size(), 0) != ssize_t(version.size()) ||
          ftruncate(fd, off_t(version.size())) != 0)
        _exit(1);
      close(fd);
      usleep(1000);
    }
  }
  setenv("TRV_TEST_PLUGIN_COPY_PAUSE_MS", "20", 1);
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(root.c_str()));
    EXPECT_EQ(PLG_GetPluginCount(), 0u);
    EXPECT_TRUE(NamedSkipped(log, path, "it changed while it was copied, 3 times: it is being written"))
        << testing::PrintToString(log.lines);
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  std::ofstream(path, std::ios::binary) << versions[1];
  {
    orbtest::LogCapture log;
    EXPECT_TRUE(PLG_Init(root.c_str()));
    EXPECT_EQ(Loaded(log, root), std::vector<std::string>{"a.tpi"});
  }
  unsetenv("TRV_TEST_PLUGIN_COPY_PAUSE_MS");
  EXPECT_TRUE(PLG_Shutdown());
  fs::remove_all(root);
}

// What plug-ins register as they start: a command name a second plug-in registers
// again is named in a warning with the plug-in that keeps it (the first is the one
// found), and the kept command is the first plug-in's; a plug-in whose start-up
// registered nothing is said so.
TEST(Plugins, ACommandRegisteredTwiceOrAStartUpThatRegisteredNothingIsSaid) {
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  fs::copy_file(TRV_TEST_PLUGIN, root + "/a.tpi");
  fs::copy_file(TRV_TEST_PLUGIN, root + "/b.tpi");
  fs::copy_file(TRV_TEST_EMPTY_PLUGIN, root + "/c.tpi");
  orbtest::LogCapture log;
  EXPECT_TRUE(PLG_Init(root.c_str()));
  EXPECT_EQ(PLG_GetPluginCount(), 3u);
  const std::vector<std::string> kSaid = {
      "[Warning] PLG_Init: the plug-in " + root + "/b.tpi registers the command PluginAnswer of ROrbFile a second "
          "time: the first, of the plug-in " + root + "/a.tpi, is kept",
      "PLG_Init: the plug-in " + root + "/c.tpi registered nothing as it started: no class and no command",
  };
  for (const std::string& said : kSaid) EXPECT_TRUE(log.Contains(said)) << said << testing::PrintToString(log.lines);
  // Neither is said of a plug-in whose registrations are its own.
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find(root + "/a.tpi registers"), std::string::npos) << line;
    EXPECT_EQ(line.find(root + "/a.tpi registered nothing"), std::string::npos) << line;
  }
  EXPECT_TRUE(PLG_Shutdown());
  fs::remove_all(root);
}

// Says a fatal error on standard error and ends the process with code 3.
class CSayingApp final : public ILibApp {
 public:
  const char* AppGetName(bool) override { return "PluginTest"; }
  float AppGetVersion() override { return 0.0f; }
  void AppQuit() override { _exit(4); }
  void AppErrorf(const char* text) override {
    std::fprintf(stderr, "error: %s\n", text);
    std::fflush(stderr);
    _exit(3);
  }
  uint32_t AppArgc() override { return 0; }
  const char* AppArgv(uint32_t) override { return nullptr; }
};

// A plug-in that memory cannot hold is the kernel's out-of-memory report naming the
// plug-in, never a plug-in skipped in silence (the program would go on without
// it), never an exception thrown through the loader (which aborts). Each case runs
// in a child whose address space may grow by 64 MiB.
TEST(Plugins, APlugInThatMemoryCannotHoldIsReportedAsMemoryRunningOut) {
  if (!addresslimit::kLimited) GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would bound";
  char tmpl[] = "/tmp/plugins_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const struct {
    const char* name;
    const char* plugin;
    const char* ask;     // TRV_TEST_PLUGIN_ASK for the greedy plug-in's initialiser
    uint64_t budget;     // bytes the child's address space may grow by
    int code;            // the child's exit code: 3 the application's error, 1 ended by the kernel
    std::string said;    // what standard error must hold (the plug-in's path follows {})
    bool deep = false;   // the plug-in lies at a path of more than 1,023 characters
  } kCases[] = {
      {"mapped", TRV_TEST_BULKY_PLUGIN, nullptr, 64u << 20, 3,
       "error: PLG_Init: the plug-in {} could not be loaded: Out of memory"},
      {"operator new in its initialiser", TRV_TEST_GREEDY_PLUGIN, "new", 64u << 20, 1,
       "PluginTest: operator new: Out of memory (loading the plug-in {})"},
      {"the process allocator in its initialiser", TRV_TEST_GREEDY_PLUGIN, "alloc", 64u << 20, 1,
       "PluginTest: CMemStdAlloc::MemMalloc: Out of memory (loading the plug-in {})"},
      {"operator new in its initialiser, deep", TRV_TEST_GREEDY_PLUGIN, "new", 64u << 20, 1,
       "PluginTest: operator new: Out of memory (loading the plug-in {})", true},
      // With room for it the same plug-ins load.
      {"mapped with room", TRV_TEST_BULKY_PLUGIN, nullptr, 1u << 30, 0, ""},
      {"initialiser with room", TRV_TEST_GREEDY_PLUGIN, "new", 2u << 30, 0, ""},
  };
  static CSayingApp app;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string folder = root + "/" + std::to_string(&c - kCases);
    for (int i = 0; c.deep && i < 11; ++i) folder += "/" + std::string(99, 'd');
    fs::create_directories(folder);
    const std::string path = folder + "/p.tpi", errors = folder + "/stderr.txt";
    fs::copy_file(c.plugin, path);
    const int code = addresslimit::RunWithin(c.budget, [&] {
      if (!std::freopen(errors.c_str(), "w", stderr)) return 9;
      if (c.ask) setenv("TRV_TEST_PLUGIN_ASK", c.ask, 1);
      LIB_SetApp(&app);
      PLG_Init(folder.c_str());
      return PLG_GetPluginCount() == 1 ? 0 : 8;
    });
    std::stringstream said;
    said << std::ifstream(errors).rdbuf();
    EXPECT_EQ(code, c.code) << said.str();
    std::string expected = c.said;
    if (size_t at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, path);
    EXPECT_NE(said.str().find(expected), std::string::npos) << said.str();
  }
  fs::remove_all(root);
}

}  // namespace
