#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Core/Mem.h"
#include "Core/ScrPlume.h"
#include "Plume.h"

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

TEST(ScrPlumeTest, KernelUsersGetTheLibraryDefaultClient) {
  EXPECT_EQ(SCR_PlumeGetClient(), nullptr);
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
