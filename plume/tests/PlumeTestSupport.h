// Test support: a library client whose fatal errors throw, so that tests can see
// the message instead of the process ending, and helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Plume.h"

namespace PlumeTest {

// What the throwing client throws on a fatal error.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Counts blocks and throws on Fatal. Installed by ThrowingClientScope.
class CountingClient : public PLUME::ILibClient {
 public:
  void* Alloc(int size) override {
    ++allocs;
    return malloc(static_cast<size_t>(size));
  }
  void* Realloc(void* block, int size) override {
    ++reallocs;
    return realloc(block, static_cast<size_t>(size));
  }
  void Free(void* block) override {
    ++frees;
    free(block);
  }
  void Fatal(const char* text) override { throw FatalError(text); }

  int allocs = 0;
  int reallocs = 0;
  int frees = 0;
};

// Installs a counting, throwing client for the scope and puts the previous one back.
class ClientScope {
 public:
  ClientScope() : mPrevious(PLUME::LIB_SetClient(&client)) {}
  ~ClientScope() { PLUME::LIB_SetClient(mPrevious); }
  ClientScope(const ClientScope&) = delete;
  ClientScope& operator=(const ClientScope&) = delete;

  CountingClient client;

 private:
  PLUME::ILibClient* mPrevious;
};

// Runs `body` and returns the text of the fatal error it raised ("" if none).
template <typename Body>
std::string FatalText(Body&& body) {
  try {
    body();
  } catch (const FatalError& error) {
    return error.what();
  }
  return "";
}

// Owns a lexer for a test.
struct LexerHolder {
  LexerHolder() : lexer(PLUME::LEX_CreateLexer()) {}
  ~LexerHolder() { lexer->Release(); }
  LexerHolder(const LexerHolder&) = delete;
  LexerHolder& operator=(const LexerHolder&) = delete;
  PLUME::ILexLexer* operator->() const { return lexer; }
  PLUME::ILexLexer* lexer;
};

// Owns a parser for a test.
struct ParserHolder {
  explicit ParserHolder(int lookback = 0) : parser(PLUME::PRS_CreateParser(lookback)) {}
  ~ParserHolder() { parser->Release(); }
  ParserHolder(const ParserHolder&) = delete;
  ParserHolder& operator=(const ParserHolder&) = delete;
  PLUME::IPrsParser* operator->() const { return parser; }
  PLUME::IPrsParser* parser;
};

// Owns a tree for a test.
struct TreeHolder {
  explicit TreeHolder(PLUME::IPrsNode* root) : root(root) {}
  ~TreeHolder() {
    if (root) root->Release();
  }
  TreeHolder(const TreeHolder&) = delete;
  TreeHolder& operator=(const TreeHolder&) = delete;
  PLUME::IPrsNode* root;
};

}  // namespace PlumeTest
