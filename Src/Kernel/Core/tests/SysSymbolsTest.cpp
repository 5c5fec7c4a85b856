// Symbols and stack walks: known functions of this program are found by name,
// file and line, from the current position and from the context of a fault.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>

#include <cinttypes>
#include <cstring>
#include <string>

#include "Core/Sys.h"

// A function without line information: written in assembly, in a section of its
// own that no compilation unit's debug information covers.
asm(R"(
  .section .text.trv_no_lines,"ax",@progbits
  # The assembler gives a line still pending from the compiled code to the next
  # instruction; this one takes it, so the function itself has no line of its own.
  nop
  .globl trv_test_no_lines
  .type trv_test_no_lines, @function
trv_test_no_lines:
  nop
  nop
  ret
  .size trv_test_no_lines, .-trv_test_no_lines
  .text
)");
extern "C" void trv_test_no_lines();

namespace TRV {
namespace {

constexpr uint32_t kMaxFrames = 32;

struct SWalk {
  uintptr_t frames[kMaxFrames];
  uint32_t count;
};

const int kKnownFrameFirstLine = __LINE__ + 2;
__attribute__((noinline)) SWalk KnownFrame() {
  SWalk walk;
  walk.count = SYS_StackWalk(walk.frames, kMaxFrames, nullptr);
  asm volatile("" ::: "memory");  // keep the call from becoming a tail call
  return walk;
}
const int kKnownFrameLastLine = __LINE__;

struct SFrameName {
  std::string name;
  std::string file;
  uint32_t line = 0;
  uint32_t displacement = 0;
  uint32_t lineDisplacement = 0;
};

bool Name(uintptr_t address, SFrameName& out) {
  CDatString name, file;
  if (!SYS_FindSymbol(address, name, &out.displacement, file, &out.line, &out.lineDisplacement)) return false;
  out.name = *name;
  out.file = *file;
  return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class SysSymbols : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SYS_SymbolInit()); }
  void TearDown() override { SYS_SymbolShutdown(); }
};

TEST(SysSymbolsOff, NothingWorksBeforeInit) {
  uintptr_t frames[4];
  EXPECT_EQ(SYS_StackWalk(frames, 4, nullptr), 0u);
  CDatString name("kept"), file;
  EXPECT_FALSE(SYS_FindSymbol(reinterpret_cast<uintptr_t>(&KnownFrame), name, nullptr, file, nullptr, nullptr));
  EXPECT_STREQ(*name, "kept");
  EXPECT_FALSE(SYS_SymbolShutdown());
  // Module look-up does not need the symbols.
  EXPECT_NE(SYS_FindModule(reinterpret_cast<uintptr_t>(&KnownFrame)), nullptr);
}

TEST_F(SysSymbols, WalkFromHereFindsTheCallers) {
  uintptr_t none[1];
  EXPECT_EQ(SYS_StackWalk(none, 0, nullptr), 0u);

  SWalk walk = KnownFrame();
  ASSERT_GE(walk.count, 3u);
  SFrameName first, second;
  ASSERT_TRUE(Name(walk.frames[0], first));
  EXPECT_NE(first.name.find("SYS_StackWalk"), std::string::npos) << first.name;
  ASSERT_TRUE(Name(walk.frames[1], second));
  EXPECT_NE(second.name.find("KnownFrame"), std::string::npos) << second.name;
  EXPECT_TRUE(EndsWith(second.file, "SysSymbolsTest.cpp")) << second.file;
  EXPECT_GE(second.line, uint32_t(kKnownFrameFirstLine));
  EXPECT_LE(second.line, uint32_t(kKnownFrameLastLine));
  // The frame points at the call, 5 bytes before the return address, inside the
  // function and its line.
  EXPECT_GT(second.displacement, 0u);
  EXPECT_LT(second.lineDisplacement, 64u);

  // At most `max` frames are stored.
  uintptr_t two[2];
  EXPECT_EQ(SYS_StackWalk(two, 2, nullptr), 2u);
}

TEST_F(SysSymbols, CodeWithoutLinesHasItsNameAndAnUnknownFile) {
  SFrameName f;
  ASSERT_TRUE(Name(reinterpret_cast<uintptr_t>(&trv_test_no_lines) + 1, f));
  EXPECT_EQ(f.name, "trv_test_no_lines");
  EXPECT_EQ(f.displacement, 1u);
  EXPECT_EQ(f.file, "Unknown");
  EXPECT_EQ(f.line, 0u);
  EXPECT_EQ(f.lineDisplacement, 0u);
  // No symbol holds an address in no module.
  CDatString name, file;
  EXPECT_FALSE(SYS_FindSymbol(16, name, nullptr, file, nullptr, nullptr));
}

// ---- A walk from the context of a fault -----------------------------------------

sigjmp_buf gFaultReturn;
SWalk gFaultWalk;
uintptr_t gFaultPc;

void OnFault(int, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  gFaultPc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
  gFaultWalk.count = SYS_StackWalk(gFaultWalk.frames, kMaxFrames, uc);
  siglongjmp(gFaultReturn, 1);
}

const int kFaultingFirstLine = __LINE__ + 2;
__attribute__((noinline)) void Faulting() {
  __builtin_trap();
}
const int kFaultingLastLine = __LINE__;

__attribute__((noinline)) void CallsFaulting() {
  Faulting();
  asm volatile("" ::: "memory");
}

TEST_F(SysSymbols, WalkFromAFaultStartsAtTheFaultingInstruction) {
#if defined(__x86_64__)
  struct sigaction action = {}, previous = {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGILL, &action, &previous), 0);
  gFaultWalk.count = 0;
  if (sigsetjmp(gFaultReturn, 1) == 0) CallsFaulting();
  sigaction(SIGILL, &previous, nullptr);

  ASSERT_GE(gFaultWalk.count, 2u);
  EXPECT_EQ(gFaultWalk.frames[0], gFaultPc);
  SFrameName fault, caller;
  ASSERT_TRUE(Name(gFaultWalk.frames[0], fault));
  EXPECT_NE(fault.name.find("Faulting"), std::string::npos) << fault.name;
  EXPECT_TRUE(EndsWith(fault.file, "SysSymbolsTest.cpp")) << fault.file;
  EXPECT_GE(fault.line, uint32_t(kFaultingFirstLine));
  EXPECT_LE(fault.line, uint32_t(kFaultingLastLine));
  ASSERT_TRUE(Name(gFaultWalk.frames[1], caller));
  EXPECT_NE(caller.name.find("CallsFaulting"), std::string::npos) << caller.name;

  // The crash report names the same frames.
  CDatString report;
  SYS_CrashReportFormat(gFaultPc, gFaultWalk.frames, 2, report);
  std::string text = *report;
  char head[96];
  snprintf(head, sizeof(head), "Unhandled exception at 0x%08" PRIxPTR "\n\nCall Stack (2 calls):\n\t", gFaultPc);
  EXPECT_EQ(text.rfind(head, 0), 0u) << text;
  EXPECT_NE(text.find("Faulting() + "), std::string::npos) << text;
  EXPECT_NE(text.find(" bytes (SysSymbolsTest.cpp(" + std::to_string(fault.line) + ") + "), std::string::npos)
      << text;
  EXPECT_NE(text.find("\tTRV::(anonymous namespace)::CallsFaulting() + "), std::string::npos) << text;
#else
  GTEST_SKIP() << "fault contexts are read on x86-64 only";
#endif
}

TEST_F(SysSymbols, CrashReportListsUnknownFramesByAddress) {
  uintptr_t frames[] = {16, reinterpret_cast<uintptr_t>(&trv_test_no_lines)};
  CDatString report;
  SYS_CrashReportFormat(0x1234, frames, 2, report);
  EXPECT_STREQ(*report,
               "Unhandled exception at 0x00001234\n\nCall Stack (2 calls):\n"
               "\tUnknown: 0x00000010\n"
               "\ttrv_test_no_lines + 0 bytes (Unknown(0) + 0 bytes)\n");

  // The report of the present position starts in the walk itself.
  uint32_t count = SYS_CrashReport(nullptr, report);
  EXPECT_GE(count, 2u);
  EXPECT_LE(count, SYS_CRASH_FRAMES);
  EXPECT_NE(std::string(*report).find("SYS_StackWalk"), std::string::npos) << *report;
}

}  // namespace
}  // namespace TRV
