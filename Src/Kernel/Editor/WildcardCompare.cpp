#include "Editor/WildcardCompare.h"

#include <cstdlib>
#include <string>

#include "Core/Log.h"
#include "Core/ScrPlume.h"

namespace TRV {

namespace {

// The library's client while a typed pattern is compiled: the kernel users' C heap
// client (memory that runs out is the kernel's report, not a refused pattern), and
// fatal errors (an automaton past the lexer's limits) thrown back here instead of
// ending the application.
class CPatternClient : public CScrPlumeHeapClient {
 public:
  void Fatal(const char* text) override { throw XScrPlumeException("%s", text); }
};

// Blocks are released through the client that made them, so it outlives them all.
CPatternClient& PatternClient() {
  static CPatternClient* client = new CPatternClient();
  return *client;
}

class CClientScope {
 public:
  CClientScope() : mPrevious(PLUME::LIB_SetClient(&PatternClient())) {}
  ~CClientScope() { PLUME::LIB_SetClient(mPrevious); }
  CClientScope(const CClientScope&) = delete;
  CClientScope& operator=(const CClientScope&) = delete;

 private:
  PLUME::ILibClient* mPrevious;
};

enum { kPatternTag = 1 };

struct SKeptPattern {
  std::string text;                   // the pattern as typed
  bool set = false;                   // whether `text` holds a pattern yet
  PLUME::ILexLexer* lexer = nullptr;  // null for a refused pattern
  uint32_t compiles = 0;
};

SKeptPattern& Kept() {
  static SKeptPattern* kept = new SKeptPattern();
  return *kept;
}

std::string Expression(const std::string& pattern) {
  std::string expression;
  for (char c : pattern) {
    if (c == '*')
      expression += ".*";
    else if (c == '?')
      expression += '.';
    else
      expression += c;
  }
  return expression;
}

// A compiled lexer for `pattern`; null, with the reason logged, when it cannot be.
PLUME::ILexLexer* Compile(const std::string& pattern) {
  PLUME::ILexLexer* lexer = nullptr;
  try {
    lexer = PLUME::LEX_CreateLexer();
    if (lexer) {
      lexer->SetCaseSensitive(true);
      lexer->SetLevel(1);
      if (lexer->RegisterToken(kPatternTag, Expression(pattern).c_str())) {
        lexer->Compile();
        return lexer;
      }
      LOG_Logf("%s", lexer->GetErrorText());
    }
  } catch (const PLUME::XLibException& failure) {
    LOG_Logf("%s", failure.GetText());
  }
  if (lexer) lexer->Release();
  LOG_Warnf("Invalid pattern \"%s\"", pattern.c_str());
  return nullptr;
}

}  // namespace

bool WildcardCompare(const char* pattern, const char* text) {
  CClientScope client;
  SKeptPattern& kept = Kept();
  const std::string wanted(pattern ? pattern : "");
  if (!kept.set || kept.text != wanted) {
    if (kept.lexer) kept.lexer->Release();
    kept.lexer = nullptr;
    kept.text = wanted;
    kept.set = true;
    ++kept.compiles;
    kept.lexer = Compile(wanted);
  }
  if (!kept.lexer) return true;
  kept.lexer->SetInput(text ? text : "", 0, 0, 8);
  PLUME::SLexToken token;
  const bool matched = kept.lexer->NextToken(&token, true) == kPatternTag && kept.lexer->GetChar(false) == 0;
  return !matched;
}

uint32_t WildcardGetCompileCount() { return Kept().compiles; }

}  // namespace TRV
