// The library client: block stamping, routing of resize and release to the
// allocating client, fatal errors and the version.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "PlumeTestSupport.h"

using namespace PLUME;
using PlumeTest::ClientScope;
using PlumeTest::CountingClient;

// LIB_GetClient keeps returning the same default client. LIB_SetClient returns the client it
// replaces, and passing null puts that default back.
TEST(LibClient, DefaultClientIsStableAndRestoredByNull) {
  ILibClient* first = LIB_GetClient();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, LIB_GetClient());

  CountingClient mine;
  EXPECT_EQ(first, LIB_SetClient(&mine));
  EXPECT_EQ(&mine, LIB_GetClient());
  EXPECT_EQ(&mine, LIB_SetClient(nullptr));
  EXPECT_EQ(first, LIB_GetClient());
}

TEST(LibClient, BlocksAreStampedAlignedAndReturnedToTheirOwner) {
  CountingClient a;
  CountingClient b;
  ILibClient* previous = LIB_SetClient(&a);
  // Both blocks are made while a is current, so each header word names a. That is what routes the
  // later resize and frees back to a.
  void* block = LIB_Alloc(40);
  void* other = LIB_Alloc(8);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
  EXPECT_EQ(&a, reinterpret_cast<ILibClient**>(block)[-1]);  // the header word names the client
  // Filling all 40 bytes lets the check on byte 39 show that the resize kept the old contents.
  memset(block, 0x5A, 40);

  LIB_SetClient(&b);
  // b is current here, yet the counts below show a did the realloc: the stamp in the header
  // chooses the client, not the current setting.
  void* grown = LIB_Realloc(block, 4000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(grown) % 16);
  EXPECT_EQ(&a, reinterpret_cast<ILibClient**>(grown)[-1]);
  EXPECT_EQ(0x5A, static_cast<unsigned char*>(grown)[39]);
  LIB_Free(grown);
  LIB_Free(other);
  // A null pointer reaches no client: a counts two frees, for grown and other only.
  LIB_Free(nullptr);
  LIB_SetClient(previous);

  EXPECT_EQ(2, a.allocs);
  EXPECT_EQ(1, a.reallocs);
  EXPECT_EQ(2, a.frees);
  EXPECT_EQ(0, b.allocs + b.reallocs + b.frees);
}

// The lexer, parser and tree are made under a but released under the default client. Every
// allocation a counted must still come back to a as a free.
TEST(LibClient, LexerAndParserMadeUnderOneClientGoBackToItUnderAnother) {
  CountingClient a;
  ILibClient* previous = LIB_SetClient(&a);
  ILexLexer* lexer = LEX_CreateLexer();
  lexer->RegisterToken(1, "[a-z]+");
  lexer->Compile();
  IPrsParser* parser = PRS_CreateParser(0);
  parser->GetTerminalLexer()->RegisterToken(1, "[a-z]+");
  parser->RegisterTerminal("WORD", 1, 7);
  parser->RegisterNonTerminal("start", "WORD", 0);
  parser->GenerateStates();
  IPrsNode* tree = parser->Parse("abc", 4);
  ASSERT_NE(tree, nullptr);
  LIB_SetClient(nullptr);
  tree->Release();
  parser->Release();
  lexer->Release();
  LIB_SetClient(previous);
  EXPECT_GT(a.allocs, 0);
  EXPECT_EQ(a.allocs, a.frees);
}

TEST(LibClient, FatalFormatsAndBoundsTheMessage) {
  ClientScope scope;
  // The message is formatted printf-style before it reaches the client.
  EXPECT_EQ("limit 2048 of x", PlumeTest::FatalText([] { LIB_Fatal("limit %d of %s", 2048, "x"); }));
  std::string longText(10000, 'q');
  std::string cut = PlumeTest::FatalText([&] { LIB_Fatal("%s", longText.c_str()); });
  // A 10000-character message arrives cut to 4095 characters.
  EXPECT_EQ(4095u, cut.size());
}

TEST(LibClient, VersionAndExceptionBase) {
  EXPECT_EQ(1.03f, LIB_GetVersion());
  EXPECT_STREQ("", XLibException().GetText());
}

namespace {
// Its Fatal returns without ending the process, for the test below.
class ReturningClient : public CountingClient {
 public:
  void Fatal(const char*) override {}
};
}  // namespace

TEST(LibClientDeathTest, DefaultFatalPrintsAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Standard output is joined to standard error inside the child because EXPECT_EXIT matches its
  // pattern against standard error.
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(fileno(stderr), fileno(stdout));  // the message goes to standard output
        LIB_SetClient(nullptr);
        LIB_Fatal("boom %d", 7);
      },
      testing::ExitedWithCode(1), "PLUME Error: boom 7");
}

// The expected output comes from the library itself, since this client's Fatal prints nothing. The
// process still ends with code 1 after that Fatal returns.
TEST(LibClientDeathTest, AClientWhoseFatalReturnsStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fflush(stdout);
        dup2(fileno(stderr), fileno(stdout));
        static ReturningClient client;
        LIB_SetClient(&client);
        LIB_Fatal("still fatal");
      },
      testing::ExitedWithCode(1), "PLUME Error: still fatal");
}
