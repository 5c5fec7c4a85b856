// PE image inspection on a small PE32 image built here, laid out as a file and as
// a loaded module; damaged copies of it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "Core/PeImage.h"
#include "Core/Sys.h"
#include "SysLogCapture.h"

namespace TRV {
namespace {

constexpr uint32_t kFileSize = 0xA00;
constexpr uint32_t kImageSize = 0x3000;
constexpr uint32_t kRdataRaw = 0x600;  // file offset of the .rdata section (RVA 0x2000)

class ImageBytes {
 public:
  explicit ImageBytes(size_t n) : bytes(n, 0) {}
  void U8(size_t at, uint32_t v) { bytes.at(at) = uint8_t(v); }
  void U16(size_t at, uint32_t v) {
    U8(at, v);
    U8(at + 1, v >> 8);
  }
  void U32(size_t at, uint32_t v) {
    U16(at, v);
    U16(at + 2, v >> 16);
  }
  void Text(size_t at, const char* s) { std::memcpy(&bytes.at(at), s, strlen(s) + 1); }
  std::vector<uint8_t> bytes;
};

// File offset of an RVA in .rdata.
size_t R(uint32_t rva) { return kRdataRaw + rva - 0x2000; }

// A DLL for the Intel 386 with two sections, three exports (two decorated
// overloads, the first one's code starting with a jump) and imports from two
// libraries (one bound, with two decorated overloads and a decorated free function;
// the other with an import by ordinal).
std::vector<uint8_t> FileImage() {
  ImageBytes p(kFileSize);
  p.U16(0, 0x5A4D);
  p.U32(0x3C, 0x80);
  p.U32(0x80, 0x4550);
  const size_t fh = 0x84;
  p.U16(fh, 0x14C);
  p.U16(fh + 2, 2);
  p.U32(fh + 4, 1000000000);
  p.U32(fh + 8, 0x1234);
  p.U16(fh + 16, 0xE0);
  p.U16(fh + 18, 0x2102);
  const size_t o = 0x98;
  p.U16(o, 0x10B);
  p.U8(o + 2, 6);
  p.U8(o + 3, 1);
  p.U32(o + 4, 0x200);
  p.U32(o + 8, 0x400);
  p.U32(o + 12, 0);
  p.U32(o + 16, 0x1000);
  p.U32(o + 20, 0x1000);
  p.U32(o + 24, 0x2000);
  p.U32(o + 28, 0x10000000);
  p.U32(o + 32, 0x1000);
  p.U32(o + 36, 0x200);
  p.U16(o + 40, 4);
  p.U16(o + 42, 0);
  p.U16(o + 44, 1);
  p.U16(o + 46, 2);
  p.U16(o + 48, 4);
  p.U16(o + 50, 10);
  p.U32(o + 56, kImageSize);
  p.U32(o + 60, 0x400);
  p.U32(o + 64, 0xBEEF);
  p.U16(o + 68, 2);
  p.U16(o + 70, 0xF);
  p.U32(o + 72, 0x100000);
  p.U32(o + 76, 0x1000);
  p.U32(o + 80, 0x100000);
  p.U32(o + 84, 0x1000);
  p.U32(o + 92, 16);
  const size_t dirs = o + 96;
  p.U32(dirs + 0, 0x2000);  // exports
  p.U32(dirs + 4, 0x100);
  p.U32(dirs + 8, 0x2100);  // imports
  p.U32(dirs + 12, 0x3C);
  p.U32(dirs + 96, 0x2180);  // import address table
  p.U32(dirs + 100, 0x20);
  const size_t s0 = dirs + 128, s1 = s0 + 40;
  p.Text(s0, ".text");
  p.U32(s0 + 8, 0x10);
  p.U32(s0 + 12, 0x1000);
  p.U32(s0 + 16, 0x200);
  p.U32(s0 + 20, 0x400);
  p.U32(s0 + 36, 0x60000020);
  std::memcpy(&p.bytes[s1], ".rdata\0\0", 8);
  p.U32(s1 + 8, 0x300);
  p.U32(s1 + 12, 0x2000);
  p.U32(s1 + 16, 0x400);
  p.U32(s1 + 20, kRdataRaw);
  p.U32(s1 + 24, 0x50);
  p.U32(s1 + 28, 0x60);
  p.U16(s1 + 32, 3);
  p.U16(s1 + 34, 4);
  p.U32(s1 + 36, 0xC0300040);
  // .text: a jump over three bytes, then a return.
  p.U8(0x400, 0xE9);
  p.U32(0x401, 3);
  p.U8(0x408, 0xC3);
  // Exports.
  const size_t e = R(0x2000);
  p.U32(e + 4, 1000000000);
  p.U32(e + 12, 0x2060);
  p.U32(e + 16, 5);
  p.U32(e + 20, 3);
  p.U32(e + 24, 3);
  p.U32(e + 28, 0x2028);
  p.U32(e + 32, 0x2040);
  p.U32(e + 36, 0x2050);
  p.U32(R(0x2028), 0x1008);
  p.U32(R(0x202C), 0x1000);
  p.U32(R(0x2030), 0x1008);
  p.U32(R(0x2040), 0x2070);
  p.U32(R(0x2044), 0x2080);
  p.U32(R(0x2048), 0x20A0);
  p.U16(R(0x2050), 0);
  p.U16(R(0x2052), 1);
  p.U16(R(0x2054), 2);
  p.Text(R(0x2060), "TEST.DLL");
  p.Text(R(0x2070), "PlainExport");
  p.Text(R(0x2080), "?Run@CJob@TRV@@QAEXH@Z");
  p.Text(R(0x20A0), "?Run@CJob@TRV@@QAEXN@Z");
  // Imports: two descriptors and the closing empty one.
  const size_t d0 = R(0x2100), d1 = R(0x2114);
  p.U32(d0, 0x2140);
  p.U32(d0 + 12, 0x21A0);
  p.U32(d0 + 16, 0x2180);
  p.U32(d1, 0x2150);
  p.U32(d1 + 4, 1000000000);
  p.U32(d1 + 12, 0x21B0);
  p.U32(d1 + 16, 0x2190);
  const uint32_t kernel[] = {0x2160, 0x80000007, 0x2170, 0};
  for (int i = 0; i < 4; ++i) {
    p.U32(R(0x2140) + 4 * i, kernel[i]);
    p.U32(R(0x2180) + 4 * i, kernel[i]);
  }
  const uint32_t user[] = {0x21E0, 0x21F8, 0x2210, 0};
  for (int i = 0; i < 4; ++i) {
    p.U32(R(0x2150) + 4 * i, user[i]);
    p.U32(R(0x2190) + 4 * i, user[i]);
  }
  p.U16(R(0x2160), 0x10);
  p.Text(R(0x2162), "HeapAlloc");
  p.U16(R(0x2170), 0x11);
  p.Text(R(0x2172), "HeapFree");
  p.Text(R(0x21A0), "KERNEL32.dll");
  p.Text(R(0x21B0), "USER32.dll");
  p.Text(R(0x21E2), "?Draw@CWin@@QAEXXZ");
  p.Text(R(0x21FA), "?Draw@CWin@@QAEXH@Z");
  p.Text(R(0x2212), "?Bar@@YAXXZ");
  return p.bytes;
}

// The same image as the loader lays it out: each section at its RVA.
std::vector<uint8_t> LoadedImage() {
  std::vector<uint8_t> file = FileImage(), image(kImageSize, 0);
  std::memcpy(image.data(), file.data(), 0x400);
  std::memcpy(image.data() + 0x1000, file.data() + 0x400, 0x200);
  std::memcpy(image.data() + 0x2000, file.data() + kRdataRaw, 0x400);
  return image;
}

std::string Dump(const SPeInfo& info) {
  std::string text;
  PE_DumpInfoTo(
      &info, [](void* context, const char* line) { *static_cast<std::string*>(context) += std::string(line) + "\n"; },
      &text);
  return text;
}

const char kGoldenDump[] = R"(-------------------------------
	HEADER
-------------------------------

Machine Type: 
Intel 386
Number of Sections: 2
TimeStamp: Sun Sep  9 01:46:40 2001
Debug Symbols Address: 0x00001234
Characteristics:
	Executable
	32-bit Machine
	DLL File

-------------------------------
	OPTHEADER
-------------------------------

Linker Version: 6.1
Code Size: 512
Initialized Data Size: 1024
Uninitialized Data Size: 0
Entry Point: 0x00001000
Code Offset: 0x00001000
Initialized Data Offset: 0x00002000
Preferred Load Address: 0x10000000
Memory Section Alignment: 0x00001000
File Section Alignment: 0x00000200
OS Version: 4.0
Image Version: 1.2
Subsystem Version: 4.10
Win32 Version: 0
Image Memory Size: 12288
Total Header Size: 1024
Checksum: 48879
Subsystem Type: 
	Win32 GUI
DLL Characteristics:
	DLL Load
	DLL Unload
	Thread Attach
	Thread Detach
Stack Memory Reserved: 0x00100000
Stack Memory Committed: 0x00001000
Heap Memory Reserved: 0x00100000
Heap Memory Committed: 0x00001000
Loader Flags: 0x00000000
Number of Directory Entries: 16
Directory Entries:
	Exports: Address 0x00002000, Size 256
	Imports: Address 0x00002100, Size 60
	Import Address Table: Address 0x00002180, Size 32

-------------------------------
	SECTION HEADERS
-------------------------------

Name: .text
Obj Address / Bin Size: 16
Memory Address: 0x00001000
Data Size: 512
Data Offset: 0x00000400
Relocations: Count 0, Offset 0x00000000
Line Numbers: Count 0, Offset 0x00000000
Characteristics:
	Contains Code
	Execute Access
	Read Access

Name: .rdata
Obj Address / Bin Size: 768
Memory Address: 0x00002000
Data Size: 1024
Data Offset: 0x00000600
Relocations: Count 3, Offset 0x00000050
Line Numbers: Count 4, Offset 0x00000060
Characteristics:
	Contains Initialized Data
	Alignment 3
	Read Access
	Write Access

-------------------------------
	EXPORTS
-------------------------------

TimeStamp: Sun Sep  9 01:46:40 2001
Binary Name: TEST.DLL
Base Ordinal: 5
Number of Exports: 3
Number of Names: 3
	@5 (RVA 0x00001008): PlainExport
	@6 (RVA 0x00001000): public: void __thiscall TRV::CJob::Run(int)
		0x{CODE}
	@7 (RVA 0x00001008): public: void __thiscall TRV::CJob::Run(double)
		0x{RET}

-------------------------------
	IMPORTS
-------------------------------

Library: KERNEL32.dll  
  TimeStamp: Unbound
  0: HeapAlloc
  1: @7
  2: HeapFree
Library: USER32.dll  
  TimeStamp: Sun Sep  9 01:46:40 2001
  0: public: void __thiscall CWin::Draw(void)
  1: public: void __thiscall CWin::Draw(int)
  2: void __cdecl Bar(void)

-------------------------------
	DONE
-------------------------------

)";

class PeImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    mTz = tz ? tz : "";
    mHadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (mHadTz)
      setenv("TZ", mTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string mTz;
  bool mHadTz = false;
};

TEST_F(PeImage, DumpOfAFileImageMatchesTheGoldenText) {
  std::vector<uint8_t> file = FileImage();
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(file.data()), &info, true, kFileSize));
  EXPECT_EQ(info.base, file.data());
  EXPECT_EQ(info.ntHeaders, file.data() + 0x80);
  EXPECT_EQ(info.sections, file.data() + 0x178);
  EXPECT_TRUE(info.file);

  std::string golden = kGoldenDump;
  char code[32];
  // The decorated export's code jumps 3 bytes past the end of its jump.
  snprintf(code, sizeof(code), "%08" PRIxPTR, reinterpret_cast<uintptr_t>(file.data()) + 0x400 + 5 + 3);
  golden.replace(golden.find("{CODE}"), 6, code);
  // The other overload's code is the return itself.
  snprintf(code, sizeof(code), "%08" PRIxPTR, reinterpret_cast<uintptr_t>(file.data()) + 0x408);
  golden.replace(golden.find("{RET}"), 5, code);
  EXPECT_EQ(Dump(info), golden);

  // PE_DumpInfo writes the same lines to the log.
  CSysLogCapture log;
  PE_DumpInfo(&info);
  std::string logged;
  for (const std::string& line : log.lines) logged += line.substr(line.find(' ') + 1);  // drop "[Log] "
  EXPECT_EQ(logged, golden);
}

TEST_F(PeImage, ImportSlotsOfALoadedImage) {
  std::vector<uint8_t> image = LoadedImage();
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(image.data()), &info, false, kImageSize));
  uint8_t* base = image.data();
  struct Case {
    const char* library;
    const char* name;
    ptrdiff_t slot;  // offset of the slot, -1 for none
  } cases[] = {
      {"KERNEL32.DLL", "HeapAlloc", 0x2180}, {"kernel32.dll", "heapfree", 0x2188}, {"KERNEL32.DLL", "@7", 0x2184},
      {"KERNEL32.DLL", "VirtualAlloc", -1}, {"GDI32.DLL", "HeapAlloc", -1},
      // Decorated imports by their complete form: each overload has its own slot.
      {"USER32.DLL", "public: void __thiscall CWin::Draw(void)", 0x2190},
      {"USER32.DLL", "public: void __thiscall CWin::Draw(int)", 0x2194},
      {"user32.dll", "PUBLIC: VOID __THISCALL CWIN::DRAW(INT)", 0x2194},
      {"USER32.DLL", "void __cdecl Bar(void)", 0x2198},
      {"USER32.DLL", "CWin::Draw", -1},          // the qualified name alone names no overload
      {"USER32.DLL", "?Draw@CWin@@QAEXH@Z", -1},  // nor does the decorated name
  };
  for (const Case& c : cases) {
    uint32_t* slot = PE_GetImportThunk(&info, c.library, c.name);
    if (c.slot < 0)
      EXPECT_EQ(slot, nullptr) << c.name;
    else
      EXPECT_EQ(reinterpret_cast<uint8_t*>(slot), base + c.slot) << c.name;
  }
  EXPECT_EQ(PE_GetImportThunk(&info, nullptr, "HeapAlloc"), nullptr);
  EXPECT_EQ(PE_GetImportThunk(nullptr, "KERNEL32.DLL", "HeapAlloc"), nullptr);

  // A file image has no slots to patch.
  std::vector<uint8_t> file = FileImage();
  SPeInfo fileInfo;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(file.data()), &fileInfo, true, kFileSize));
  EXPECT_EQ(PE_GetImportThunk(&fileInfo, "KERNEL32.DLL", "HeapAlloc"), nullptr);

  // The loaded layout dumps the same text but for the code address.
  std::string loaded = Dump(info), fromFile = Dump(fileInfo);
  EXPECT_EQ(loaded.substr(0, loaded.find("\t\t0x")), fromFile.substr(0, fromFile.find("\t\t0x")));
}

TEST_F(PeImage, OnlyPortableExecutablesAreAccepted) {
  std::vector<uint8_t> file = FileImage();
  SPeInfo info, untouched;
  std::memset(&info, 0x5A, sizeof(info));
  untouched = info;
  auto rejects = [&](std::vector<uint8_t> bytes, uint32_t size) {
    bool accepted = PE_GetInfo(reinterpret_cast<uintptr_t>(bytes.data()), &info, true, size);
    return !accepted && std::memcmp(&info, &untouched, sizeof(info)) == 0;
  };
  std::vector<uint8_t> notMz = file;
  notMz[0] = 'Z';
  EXPECT_TRUE(rejects(notMz, kFileSize));
  std::vector<uint8_t> notPe = file;
  notPe[0x81] = 'X';
  EXPECT_TRUE(rejects(notPe, kFileSize));
  std::vector<uint8_t> farHeader = file;
  farHeader[0x3C + 3] = 0x7F;  // e_lfanew far beyond the image
  EXPECT_TRUE(rejects(farHeader, kFileSize));
  std::vector<uint8_t> manyDirs = file;
  manyDirs[0x98 + 92 + 3] = 0x10;  // the section table would start outside the image
  EXPECT_TRUE(rejects(manyDirs, kFileSize));
  EXPECT_TRUE(rejects(file, 0x170));  // cut before the section table
  EXPECT_FALSE(PE_GetInfo(reinterpret_cast<uintptr_t>(file.data()), nullptr, true, kFileSize));
}

TEST_F(PeImage, DumpOfA64BitImageEndsAtItsOptionalHeader) {
  std::vector<uint8_t> file = FileImage();
  file[0x98] = 0x0B;
  file[0x99] = 0x02;
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(file.data()), &info, true, kFileSize));
  std::string text = Dump(info);
  const char tail[] = "-------------------------------\n\tOPTHEADER\n-------------------------------\n\n"
                      "File has invalid optional header signature\n";
  ASSERT_GE(text.size(), sizeof(tail) - 1);
  EXPECT_EQ(text.substr(text.size() - (sizeof(tail) - 1)), tail);
  EXPECT_EQ(text.find("SECTION HEADERS"), std::string::npos);
}

TEST_F(PeImage, DamagedImagesGiveShorterDumpsNotReadsOutsideThem) {
  std::vector<uint8_t> good = FileImage();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;
    const char* expected;  // a line the dump must hold
  } cases[] = {
      {"section count", 0x86, 0xFFFF, 2, "Section table runs past the end of the image\n"},
      {"export name count", R(0x2000) + 24, 0x7FFFFFFF, 4, "Export tables lie outside the image\n"},
      {"export name outside", R(0x2040), 0x7FFFFFF0, 4, "\t@5 (RVA 0x00001008): (outside the image)\n"},
      {"export ordinal past the functions", R(0x2050), 0x40, 2, "\t@69 (RVA 0x00000000): PlainExport\n"},
      {"library name outside", R(0x2100) + 12, 0xFFFFFFF0, 4, "Library: (outside the image)  \n"},
      {"import name outside", R(0x2140), 0x00FFFFFF, 4, "  0: (outside the image)\n"},
      {"directory count", 0x98 + 92, 0, 4, "Number of Directory Entries: 0\nDirectory Entries:\n\n"},
  };
  for (const Case& c : cases) {
    ImageBytes bad(good.size());
    bad.bytes = good;
    if (c.width == 2)
      bad.U16(c.at, c.value);
    else
      bad.U32(c.at, c.value);
    SPeInfo info;
    ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(bad.bytes.data()), &info, true, kFileSize)) << c.what;
    std::string text = Dump(info);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ":\n" << text;
    EXPECT_NE(text.find("\tDONE\n"), std::string::npos) << c.what;
  }

  // A name that runs to the image's end without its NUL is not read.
  std::vector<uint8_t> unterminated = good;
  const char* tail = "HeapAllocWithoutEnd";
  std::memcpy(unterminated.data() + kFileSize - strlen(tail), tail, strlen(tail));
  ImageBytes bad(0);
  bad.bytes = unterminated;
  bad.U32(R(0x2140), 0x2000 + (kFileSize - kRdataRaw) - uint32_t(strlen(tail)) - 2);
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(bad.bytes.data()), &info, true, kFileSize));
  EXPECT_NE(Dump(info).find("  0: (outside the image)\n"), std::string::npos);

  // Every cut of the image either is refused or dumps without reading past the cut
  // (the sanitizer build checks the reads).
  for (uint32_t size = 0; size <= kFileSize; size += 7) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + size);
    SPeInfo cutInfo;
    if (PE_GetInfo(reinterpret_cast<uintptr_t>(cut.data()), &cutInfo, true, size)) {
      std::string text = Dump(cutInfo);
      EXPECT_NE(text.find("HEADER"), std::string::npos) << size;
    }
  }
}

TEST(PeUndecorate, DecoratedNamesGiveTheirCompleteForm) {
  // "int " and the name: a data name whose complete form has `length` characters.
  auto dataName = [](size_t length) { return "?" + std::string(length - 4, 'a') + "@@3HA"; };
  const std::string longest = dataName(1023), pastTheBound = dataName(1024);
  const std::string deep = "?x@@3" + [] {
    std::string pointers;
    for (int i = 0; i < 300000; ++i) pointers += "PA";
    return pointers;
  }() + "HA";
  struct Case {
    std::string decorated;
    std::string expected;
  } cases[] = {
      // Functions, members with each access, constructors, destructors, data.
      {"?Foo@CBar@TRV@@QAEXH@Z", "public: void __thiscall TRV::CBar::Foo(int)"},
      {"?Foo@CBar@TRV@@QAEXN@Z", "public: void __thiscall TRV::CBar::Foo(double)"},
      {"?Bar@@YAXXZ", "void __cdecl Bar(void)"},
      {"?f@@YGHPBD@Z", "int __stdcall f(char const *)"},
      {"?Tick@CJob@@MAEXXZ", "protected: virtual void __thiscall CJob::Tick(void)"},
      {"?sValue@CFoo@@2HA", "public: static int CFoo::sValue"},
      {"?sCount@CJob@@0HA", "private: static int CJob::sCount"},
      {"?gCount@@3HA", "int gCount"},
      {"??0CBar@TRV@@QAE@XZ", "public: __thiscall TRV::CBar::CBar(void)"},
      {"??1CJob@@UAE@XZ", "public: virtual __thiscall CJob::~CJob(void)"},
      // Operators and compiler-made names.
      {"??4CJob@@QAEAAV0@ABV0@@Z", "public: class CJob & __thiscall CJob::operator=(class CJob const &)"},
      {"??HCFoo@@QBE?AV0@ABV0@@Z", "public: class CFoo __thiscall CFoo::operator+(class CFoo const &) const"},
      {"??_U@YAPAXI@Z", "void * __cdecl operator new[](unsigned int)"},
      {"??_7CJob@@6B@", "const CJob::`vftable'"},
      // Templates.
      {"?Get@?$TDatArray@H@TRV@@QAEPAHI@Z", "public: int * __thiscall TRV::TDatArray<int>::Get(unsigned int)"},
      {"??$max@H@std@@YAHHH@Z", "int __cdecl std::max<int>(int, int)"},
      // Damaged names stay as they are: cut, with bytes after the end, or nothing.
      {"?Broken", "?Broken"},
      {"?Bar@@YAX", "?Bar@@YAX"},
      {"?Bar@@YAXXZjunk", "?Bar@@YAXXZjunk"},
      {"?", "?"},
      // Only a name starting with '?' is decorated.
      {".?AVCJob@@", ".?AVCJob@@"},
      {"PlainName", "PlainName"},
      {"", ""},
      // The bound: a complete form of 1023 characters, and one past it, which is kept
      // decorated rather than cut; a name too deep to read.
      {longest, "int " + std::string(1019, 'a')},
      {pastTheBound, pastTheBound},
      {deep, deep},
  };
  CSysLogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(PE_UndecorateName(c.decorated.c_str()), c.expected) << c.decorated.substr(0, 64);
  EXPECT_STREQ(PE_UndecorateName(nullptr), "");
  // One undecorator answered them all, each within the stream's bounds.
  EXPECT_FALSE(log.Has("was stopped")) << log.All();
}

// Names are read whole from the image: a long decorated import is found and shown
// by its complete form, and one whose complete form is past the bound by its
// decorated name, in the look-up and the dump alike.
TEST_F(PeImage, LongDecoratedNamesAreReadWhole) {
  const std::string longName = "?" + std::string(300, 'F') + "@@YAXXZ";
  const std::string longForm = "void __cdecl " + std::string(300, 'F') + "(void)";
  const std::string pastTheBound = "?" + std::string(1100, 'G') + "@@YAXXZ";
  struct Case {
    std::string decorated;
    std::string shown;  // in the dump and in the look-up
  } cases[] = {{longName, longForm}, {pastTheBound, pastTheBound}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = LoadedImage();
    // USER32's third import, "?Bar@@YAXXZ", takes the long name.
    ImageBytes bytes(0);
    bytes.bytes = image;
    bytes.U32(0x2158, 0x2400);
    bytes.U32(0x2198, 0x2400);
    bytes.Text(0x2402, c.decorated.c_str());
    SPeInfo info;
    ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(bytes.bytes.data()), &info, false, kImageSize));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(PE_GetImportThunk(&info, "USER32.DLL", c.shown.c_str())),
              bytes.bytes.data() + 0x2198)
        << c.shown.size();
    EXPECT_NE(Dump(info).find("  2: " + c.shown + "\n"), std::string::npos) << c.shown.size();
  }
}

// Names built so that back-references expand them exponentially: each level is a
// template whose argument is a function type taking the level below and three
// back-references to it. The demangler's text (and its work) grows without end.
std::string BackReferenceBomb(int depth) {
  std::string t = "PAH";
  for (int d = 0; d < depth; ++d) {
    std::string level = "V?$N@P6AX" + t;
    for (int i = 0; i < 3; ++i) level += "P6AX" + std::to_string(i) + std::to_string(i) + "@Z";
    t = level + "@Z@@";
  }
  return "?f@@YAX" + t + "@Z";
}
// As many bombs of depth 4 as a 4096-character name holds, as the parameters of
// one function: seconds of the demangler's work and tens of megabytes.
std::string LongBomb() {
  const std::string one = BackReferenceBomb(4);
  const std::string t = one.substr(7, one.size() - 9);
  std::string body;
  while (9 + body.size() + 2 * t.size() <= 4096) body += t;
  return "?f@@YAX" + body + "@Z";
}

// The process's peak resident memory in bytes (VmHWM).
uint64_t PeakResident() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return 0;
  char line[256];
  unsigned long long kb = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %llu kB", &kb) == 1) break;
  std::fclose(status);
  return uint64_t(kb) * 1024;
}

// The lines of `log` that say a name was shown decorated because the undecorator
// was stopped on it, or could not be started.
size_t StoppedLines(const CSysLogCapture& log, const std::string& why) {
  size_t count = 0;
  for (const std::string& line : log.lines) count += line.find(why) != std::string::npos;
  return count;
}

// Sets the undecorator's bounds for one test and puts the defaults back after it.
class Undecorator : public ::testing::Test {
 protected:
  void TearDown() override { PE_SetUndecorator(nullptr, 0, 0); }
};

// A name built to make the demangler's work grow without end comes back decorated
// within the bounds, costs this process nothing (its peak memory barely moves), and
// the undecorator is started again for the next name. Each bound is tried alone:
// the other is set far away.
TEST_F(Undecorator, BombsStayDecoratedWithinTheBounds) {
  struct Case {
    const char* what;
    std::string name;
    double seconds;
    uint64_t resident;
    const char* why;  // what the log says stopped it; null: either bound
  } cases[] = {
      {"271-character bomb, memory bound", BackReferenceBomb(7), 30, uint64_t(64) << 20, "bound of memory"},
      {"4086-character bomb, time bound", LongBomb(), 0.5, uint64_t(4) << 30, "bound of time"},
      {"271-character bomb, default bounds", BackReferenceBomb(7), 0, 0, "was stopped on it"},
      {"4086-character bomb, default bounds", LongBomb(), 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    PE_SetUndecorator(nullptr, c.seconds, c.resident);
    ASSERT_STREQ(PE_UndecorateName("?Bar@@YAXXZ"), "void __cdecl Bar(void)") << c.what;
    CSysLogCapture log;
    const uint64_t peak = PeakResident();
    EXPECT_EQ(PE_UndecorateName(c.name.c_str()), c.name) << c.what;
    EXPECT_LT(PeakResident() - peak, uint64_t(16) << 20) << c.what;
    if (c.why) EXPECT_EQ(StoppedLines(log, c.why), 1u) << c.what << ":\n" << log.All();
    EXPECT_STREQ(PE_UndecorateName("?Foo@CBar@TRV@@QAEXH@Z"), "public: void __thiscall TRV::CBar::Foo(int)")
        << "after the " << c.what;
  }
}

// A dump of an image that imports the bomb among ordinary overloads: the ordinary
// names are undecorated, the bomb is shown as it is; the look-up finds each
// overload, and the bomb by its decorated name.
TEST_F(Undecorator, DumpOfAnImageImportingABombShowsTheOthersUndecorated) {
  PE_SetUndecorator(nullptr, 0.5, 0);
  const std::string bomb = BackReferenceBomb(7);
  std::vector<uint8_t> image = LoadedImage();
  ImageBytes bytes(0);
  bytes.bytes = image;
  // USER32's second import, between the two ordinary ones, takes the bomb.
  bytes.U32(0x2154, 0x2400);
  bytes.U32(0x2194, 0x2400);
  bytes.Text(0x2402, bomb.c_str());
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(bytes.bytes.data()), &info, false, kImageSize));
  CSysLogCapture log;
  const std::string text = Dump(info);
  EXPECT_NE(text.find("Library: USER32.dll  \n  TimeStamp: Sun Sep  9 01:46:40 2001\n"
                      "  0: public: void __thiscall CWin::Draw(void)\n  1: " +
                      bomb + "\n  2: void __cdecl Bar(void)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t@6 (RVA 0x00001000): public: void __thiscall TRV::CJob::Run(int)\n"), std::string::npos);
  EXPECT_EQ(StoppedLines(log, "was stopped on it"), 1u) << log.All();
  uint8_t* base = bytes.bytes.data();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(PE_GetImportThunk(&info, "USER32.DLL", "void __cdecl Bar(void)")), base + 0x2198);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(PE_GetImportThunk(&info, "USER32.DLL", bomb.c_str())), base + 0x2194);
  // Each look-up undecorates the library's names again.
  EXPECT_EQ(StoppedLines(log, "was stopped on it"), 3u) << log.All();
}

// An image full of such names costs a few bounds per dump, not one per name: after
// three undecorators were stopped, the dump's later names stay as they are.
TEST_F(Undecorator, ADumpStopsAfterThreeUndecoratorsWereStopped) {
  PE_SetUndecorator(nullptr, 0.2, 0);
  ImageBytes bytes(0);
  bytes.bytes = LoadedImage();
  // The slow bomb, past the image's end as it was, in KERNEL32's imports twice and
  // in USER32's first two.
  const std::string bomb = LongBomb();
  bytes.bytes.resize(0x5000);
  bytes.Text(0x3002, bomb.c_str());
  bytes.U32(0x2100, 0x2300);
  for (int i = 0; i < 2; ++i) {
    bytes.U32(0x2300 + 4 * i, 0x3000);
    bytes.U32(0x2150 + 4 * i, 0x3000);
  }
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(bytes.bytes.data()), &info, false, 0x5000));
  CSysLogCapture log;
  const std::string text = Dump(info);
  EXPECT_NE(text.find("Library: USER32.dll  \n  TimeStamp: Sun Sep  9 01:46:40 2001\n  0: " + bomb + "\n  1: " +
                      bomb + "\n  2: ?Bar@@YAXXZ\n"),
            std::string::npos);
  EXPECT_EQ(StoppedLines(log, "was stopped on it"), 3u) << log.All();
  // The next call starts afresh.
  EXPECT_STREQ(PE_UndecorateName("?Bar@@YAXXZ"), "void __cdecl Bar(void)");
}

// An undecorator whose answers break the stream (a stand-in that floods its socket
// with text, whose first bytes name a length far past the bound) is stopped at
// once: this process does not gather what it says.
TEST_F(Undecorator, AnUndecoratorThatAnswersPastTheBoundIsStopped) {
  const char* tmp = getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/TrvUndecorateFloodXXXXXX";
  const int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0);
  const char script[] = "#!/bin/sh\nexec yes garbage >&\"$1\"\n";
  const bool written = write(fd, script, sizeof script - 1) == ssize_t(sizeof script - 1) && fchmod(fd, 0700) == 0;
  close(fd);
  ASSERT_TRUE(written);
  PE_SetUndecorator(path.c_str(), 0, 0);
  CSysLogCapture log;
  const uint64_t peak = PeakResident();
  EXPECT_STREQ(PE_UndecorateName("?Bar@@YAXXZ"), "?Bar@@YAXXZ");
  EXPECT_LT(PeakResident() - peak, uint64_t(16) << 20);
  EXPECT_EQ(StoppedLines(log, "it gave a form past the bound"), 1u) << log.All();
  unlink(path.c_str());
}

// The undecorator ends as soon as the library's end of its socket closes, in the
// middle of a name that would otherwise grow for minutes: a library that ended
// (its process crashed or exited) leaves no unbounded work behind.
TEST(UndecoratorProgram, EndsWhenTheLibrarysEndClosesInTheMiddleOfAName) {
  std::string program = SYS_LibraryFolder() + "TrvUndecorate";
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], ends[1]);
  std::string fd = std::to_string(ends[1]);
  char* argv[] = {program.data(), fd.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  ASSERT_EQ(spawned, 0) << program;
  const std::string bomb = BackReferenceBomb(7);
  const uint32_t n = uint32_t(bomb.size());
  const std::string request = std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + bomb;
  EXPECT_EQ(send(ends[0], request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Without the undecorator every decorated name stays as it is, and the log says
// why once, however many names are asked.
TEST_F(Undecorator, WithoutTheProgramNamesStayDecoratedAndTheLogSaysWhyOnce) {
  PE_SetUndecorator("/nonexistent/TrvUndecorate", 0, 0);
  CSysLogCapture log;
  std::vector<uint8_t> file = FileImage();
  SPeInfo info;
  ASSERT_TRUE(PE_GetInfo(reinterpret_cast<uintptr_t>(file.data()), &info, true, kFileSize));
  const std::string text = Dump(info);
  EXPECT_NE(text.find("  0: ?Draw@CWin@@QAEXXZ\n  1: ?Draw@CWin@@QAEXH@Z\n  2: ?Bar@@YAXXZ\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\t@6 (RVA 0x00001000): ?Run@CJob@TRV@@QAEXH@Z\n"), std::string::npos);
  EXPECT_STREQ(PE_UndecorateName("?Bar@@YAXXZ"), "?Bar@@YAXXZ");
  EXPECT_EQ(StoppedLines(log, "Decorated C++ names are shown as they are: the undecorator "
                              "/nonexistent/TrvUndecorate could not be started: No such file or directory"),
            1u)
      << log.All();
  EXPECT_EQ(log.lines.size(), 1u) << log.All();
}

}  // namespace
}  // namespace TRV
