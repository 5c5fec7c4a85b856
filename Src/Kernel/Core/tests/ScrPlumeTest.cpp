#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Core/Lib.h"
#include "Core/Mem.h"
#include "Core/ScrPlume.h"
#include "Plume.h"
#include "Core/tests/AddressLimit.h"

using namespace TRV;

TEST(ScrPlumeTest, ExceptionKeepsAtMost255Characters) {
  XScrPlumeException shortOne("line %d: %s", 3, "bad");
  EXPECT_STREQ(shortOne.GetText(), "line 3: bad");

  std::string text(400, 'x');
  XScrPlumeException longOne("%s!", text.c_str());
  EXPECT_EQ(std::strlen(longOne.GetText()), 255u);
  EXPECT_EQ(std::string(longOne.GetText()), std::string(255, 'x'));

  XScrPlumeException copy(longOne);
  EXPECT_STREQ(copy.GetText(), longOne.GetText());
  EXPECT_STREQ(XScrPlumeException(nullptr).GetText(), "");

  // Caught as the library's base class, the text is the same.
  try {
    throw XScrPlumeException("%s", "from an intercept");
  } catch (const PLUME::XLibException& e) {
    EXPECT_STREQ(e.GetText(), "from an intercept");
  }
}

TEST(ScrPlumeTest, KernelUsersGetOneClientOverTheCHeap) {
  ASSERT_NE(SCR_PlumeGetClient(), nullptr);
  EXPECT_EQ(SCR_PlumeGetClient(), SCR_PlumeGetClient());
  PLUME::ILibClient* previous = PLUME::LIB_SetClient(SCR_PlumeGetClient());
  EXPECT_NE(PLUME::LIB_GetClient(), nullptr);

  // The library's memory comes from the C heap, not from the kernel's allocator.
  uint32_t blocks = MEM_GetAlloc()->MemGetCount();
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  parser->GetTerminalLexer()->RegisterToken(1, parser->GetTerminalLexer()->GetBuiltinRegex(4));
  parser->RegisterTerminal("IDENTIFIER", 1, 1);
  parser->RegisterNonTerminal("start", "IDENTIFIER", 0);
  parser->GenerateStates();
  EXPECT_EQ(MEM_GetAlloc()->MemGetCount(), blocks);
  parser->Release();
  PLUME::LIB_SetClient(previous);
}

TEST(ScrPlumeTest, KernelClientUsesTheProcessAllocator) {
  CScrPlumeClient client;
  IMemAlloc* alloc = MEM_GetAlloc();
  uint32_t blocks = alloc->MemGetCount();
  void* block = client.Alloc(100);
  EXPECT_EQ(alloc->MemGetCount(), blocks + 1);
  EXPECT_GE(alloc->MemGetSize(block), 100u);
  block = client.Realloc(block, 1000);
  EXPECT_GE(alloc->MemGetSize(block), 1000u);
  client.Free(block);
  EXPECT_EQ(alloc->MemGetCount(), blocks);
}

namespace {

// Ends the process at a fatal error with code 3 when its text is the kernel's
// report of the library's memory running out, with 4 for any other text.
class CMemoryReportApp final : public ILibApp {
 public:
  const char* AppGetName(bool) override { return "Test"; }
  float AppGetVersion() override { return 0.0f; }
  void AppQuit() override { _exit(5); }
  void AppErrorf(const char* text) override { _exit(std::strcmp(text, "PLUME: Out of memory") == 0 ? 3 : 4); }
  uint32_t AppArgc() override { return 0; }
  const char* AppArgv(uint32_t) override { return nullptr; }
};

}  // namespace

// A block the C heap cannot give is the kernel's out-of-memory report, whichever
// way the library asks for it: never a null block, never the library's own exit
// behind the application's back.
TEST(ScrPlumeTest, ABlockTheHeapCannotGiveIsTheKernelsOutOfMemoryReport) {
  if (!addresslimit::kLimited) GTEST_SKIP() << "the sanitizer's shadow memory takes the address space a limit would bound";
  static CMemoryReportApp app;
  const struct {
    const char* how;
    void (*ask)();
  } kCases[] = {
      {"Alloc", [] { SCR_PlumeGetClient()->Alloc(1 << 30); }},
      {"Realloc", [] { SCR_PlumeGetClient()->Realloc(SCR_PlumeGetClient()->Alloc(16), 1 << 30); }},
      {"parsers built until memory runs out",
       [] {
         PLUME::LIB_SetClient(SCR_PlumeGetClient());
         for (;;) PLUME::PRS_CreateParser(0);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(addresslimit::RunWithin(64u << 20,
                                      [&] {
                                        LIB_SetApp(&app);
                                        c.ask();
                                        return 0;
                                      }),
              3);
  }
}
