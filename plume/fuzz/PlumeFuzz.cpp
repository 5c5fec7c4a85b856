// Fuzzes the whole library with one input: regular-expression sets compiled and
// scanned both ways (the table and the automaton must agree), a fixed expression
// grammar parsing the text, and small grammars made from the input's bytes.
//
// Input: sections separated by zero bytes. The first byte picks options; the
// sections before the last are regular expressions (at most 16), the last is the
// text to scan and parse.
//
// Every input is parsed with the fixed grammar (built once); bits 5-6 of the
// options pick the one other part an input runs (the regular-expression set, a
// grammar made from the bytes, or a production written by the input), so that
// each input builds at most one lexer pair or one parser of its own and the
// fuzzer runs thousands of inputs a second.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "Plume.h"

using namespace PLUME;

namespace {

struct FuzzFatal {};

// Fatal errors throw, so that limits hit by an input end that input only.
//
// Lexers, parsers and the lexer's compile tables are blocks of fixed size, some
// hundreds of kilobytes each. The sanitizer maps every such block afresh and
// unmaps it when it is freed, which made the mapping, not the library, the cost of
// an input. Freed large blocks are therefore kept for the next block of the same
// size, poisoned while they wait, so a stray use of a freed block is still caught.
class FuzzClient : public ILibClient {
 public:
  void* Alloc(int size) override {
    size_t bytes = static_cast<size_t>(size);
    if (bytes >= kLarge) {
      for (size_t i = 0; i < mKeptCount; ++i) {
        if (mKept[i].size != bytes) continue;
        void* block = mKept[i].block;
        mKept[i] = mKept[--mKeptCount];
        Unpoison(block, bytes);
        return block;
      }
    }
    SHeader* header = static_cast<SHeader*>(malloc(sizeof(SHeader) + bytes));
    header->size = bytes;
    return header + 1;
  }
  void* Realloc(void* block, int size) override {
    if (!block) return Alloc(size);
    size_t old = (static_cast<SHeader*>(block) - 1)->size;
    void* moved = Alloc(size);
    memcpy(moved, block, old < static_cast<size_t>(size) ? old : static_cast<size_t>(size));
    Free(block);
    return moved;
  }
  void Free(void* block) override {
    if (!block) return;
    SHeader* header = static_cast<SHeader*>(block) - 1;
    if (header->size >= kLarge && mKeptCount < kKeepLimit) {
      Poison(block, header->size);
      mKept[mKeptCount++] = {block, header->size};
      return;
    }
    free(header);
  }
  void Fatal(const char*) override { throw FuzzFatal(); }

 private:
  struct alignas(16) SHeader {
    size_t size;
  };
  struct SKept {
    void* block;
    size_t size;
  };
  static constexpr size_t kLarge = 64 * 1024;
  static constexpr size_t kKeepLimit = 32;
  static void Poison(void* block, size_t size) { ASAN_POISON_MEMORY_REGION(block, size); }
  static void Unpoison(void* block, size_t size) { ASAN_UNPOISON_MEMORY_REGION(block, size); }
  SKept mKept[kKeepLimit] = {};
  size_t mKeptCount = 0;
};

class XFuzzError : public XLibException {
 public:
  const char* GetText() const override { return "intercept failed"; }
};

void FuzzIntercept(ILexLexer* lexer, SLexToken* token) {
  // Reads on a little, sometimes skips the token, sometimes fails it.
  char c = lexer->GetChar(true);
  if (c == '#') throw XFuzzError();
  if (c == '~') token->tag = 0;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Scanned {
  int tag;
  const char* text;
  int length;
  int line;
  int column;
};

std::vector<Scanned> ScanAll(ILexLexer* lexer, const char* text, int tabWidth, bool* failed) {
  std::vector<Scanned> out;
  lexer->SetInput(text, 0, 0, tabWidth);
  *failed = false;
  for (int guard = 0; guard < 20000; ++guard) {
    SLexToken peek = {}, token = {};
    int peeked = 0;
    int line, column, lineAfter, columnAfter;
    const char* before = lexer->GetPosition(&line, &column);
    try {
      peeked = lexer->NextToken(&peek, false);
    } catch (XLibException&) {
      *failed = true;
    }
    // A peek leaves the position as it found it, also when an intercept failed.
    Check(lexer->GetPosition(&lineAfter, &columnAfter) == before && line == lineAfter && column == columnAfter);
    if (*failed) return out;
    int tag = lexer->NextToken(&token, true);
    Check(tag == peeked && token.text == peek.text && token.length == peek.length);
    if (!tag) break;
    out.push_back({token.tag, token.text, token.length, token.line, token.column});
  }
  return out;
}

void FuzzRegexSet(const std::vector<std::string>& regexes, const char* text, uint8_t options) {
  const bool sameLevel = options & 1;
  const bool folding = options & 2;
  // Ties go to different tokens in the two lexers; with intercepts on only some
  // tags, the streams would then part, so intercepts go with distinct levels only.
  const bool intercepts = (options & 4) && !sameLevel;
  ILexLexer* plain = LEX_CreateLexer();
  ILexLexer* table = LEX_CreateLexer();
  try {
    for (size_t i = 0; i < regexes.size(); ++i) {
      for (ILexLexer* lexer : {plain, table}) {
        lexer->SetCaseSensitive(!folding);
        lexer->SetLevel(sameLevel ? 1 : static_cast<unsigned char>(i + 1));
        if (!lexer->RegisterToken(static_cast<int>(i + 1), regexes[i].c_str())) Check(lexer->GetErrorText()[0] != 0);
        if (intercepts && i % 3 == 2) lexer->SetIntercept(static_cast<int>(i + 1), FuzzIntercept);
      }
    }
    table->Compile();
    bool failedA, failedB;
    std::vector<Scanned> a = ScanAll(plain, text, options >> 4, &failedA);
    std::vector<Scanned> b = ScanAll(table, text, options >> 4, &failedB);
    Check(a.size() == b.size() && failedA == failedB);
    for (size_t i = 0; i < a.size(); ++i) {
      // Equal levels may tie, and ties go opposite ways: only the tag may differ.
      Check(sameLevel || a[i].tag == b[i].tag);
      Check(a[i].text == b[i].text && a[i].length == b[i].length);
      Check(a[i].line == b[i].line && a[i].column == b[i].column);
    }
  } catch (FuzzFatal&) {
  }
  plain->Release();
  table->Release();
}

IPrsParser* ExpressionParser() {
  static IPrsParser* parser = [] {
    IPrsParser* p = PRS_CreateParser(0);
    ILexLexer* lexer = p->GetTerminalLexer();
    lexer->SetLevel(0);
    lexer->RegisterToken(0, ".");
    lexer->SetLevel(1);
    lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
    lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));
    lexer->RegisterToken(1, lexer->GetBuiltinRegex(4));
    lexer->RegisterToken(2, lexer->GetBuiltinRegex(5));
    lexer->RegisterToken(3, lexer->GetBuiltinRegex(9));
    lexer->RegisterToken(4, lexer->GetBuiltinRegex(10));
    lexer->RegisterToken(5, "#");
    lexer->SetIntercept(5, FuzzIntercept);
    p->RegisterTerminal("IDENT", 1, 1);
    p->RegisterTerminal("INT", 2, 2);
    p->RegisterTerminal("FLOAT", 3, 3);
    p->RegisterTerminal("STRING", 4, 4);
    p->RegisterTerminal("HASH", 5, 0);
    p->RegisterNonTerminal("start", "list", 0);
    p->RegisterNonTerminal("list", "stmt", 0);
    p->RegisterNonTerminal("list", "list:1 stmt:2", 10);
    p->RegisterNonTerminal("stmt", "IDENT:1 '=' expr:2 ';'", 11);
    p->RegisterNonTerminal("stmt", "expr:1 ';'", 0);
    p->RegisterNonTerminal("stmt", "\"if\" '(' expr:1 ')' stmt:2", 12);
    p->RegisterNonTerminal("stmt", "'{' list:1 '}'", 0);
    p->RegisterNonTerminal("expr", "sum", 0);
    p->RegisterNonTerminal("expr", "expr:1 \"==\" sum:2", 13);
    p->RegisterNonTerminal("sum", "prod", 0);
    p->RegisterNonTerminal("sum", "sum:1 '+' prod:2", 14);
    p->RegisterNonTerminal("sum", "sum:1 '-' prod:2", 15);
    p->RegisterNonTerminal("prod", "unary", 0);
    p->RegisterNonTerminal("prod", "prod:1 '*' unary:2", 16);
    p->RegisterNonTerminal("unary", "atom", 0);
    p->RegisterNonTerminal("unary", "'-' unary:1", 17);
    p->RegisterNonTerminal("atom", "IDENT", 0);
    p->RegisterNonTerminal("atom", "INT", 0);
    p->RegisterNonTerminal("atom", "FLOAT", 0);
    p->RegisterNonTerminal("atom", "STRING", 0);
    p->RegisterNonTerminal("atom", "HASH:0", 18);
    p->RegisterNonTerminal("atom", "'(' expr:1 ')'", 0);
    p->RegisterNonTerminal("atom", "IDENT:1 '(' expr:2 ')'", 19);
    p->SetRuleDisplayText("IDENT", "identifier");
    p->GenerateStates();
    return p;
  }();
  return parser;
}

// Touches every node so that a broken tree shows under the sanitizers.
size_t Walk(IPrsNode* node) {
  if (!node) return 0;
  size_t count = 1;
  std::vector<IPrsNode*> work = {node};
  while (!work.empty()) {
    IPrsNode* n = work.back();
    work.pop_back();
    if (SLexToken* token = n->GetToken()) Check(token->length > 0 && token->text != nullptr);
    for (unsigned i = 0; i < n->GetChildCount(); ++i)
      if (IPrsNode* child = n->GetChild(i)) {
        Check(child->GetParent() == n);
        work.push_back(child);
        ++count;
      }
  }
  return count;
}

void ParseWith(IPrsParser* parser, const char* text) {
  IPrsNode* tree = parser->Parse(text, 4);
  if (tree) {
    Walk(tree);
    tree->Release();
  } else {
    int line, column;
    const char* error = parser->GetError(&line, &column);
    Check(error != nullptr && strlen(error) < 1024);
  }
}

// A grammar over terminals a, b, c and the literal 'x', rules start, P, Q, R, made
// from the bytes of `recipe` (two bytes a production, at most 12 productions:
// small grammars already reach every conflict the generator resolves); parsed with
// a lookback taken from the options.
constexpr size_t kRecipeBytes = 24;
void FuzzGrammar(const std::string& recipe, const char* text, uint8_t options) {
  static const char* const kRules[] = {"start", "P", "Q", "R"};
  static const char* const kItems[] = {"a", "b", "c", "'x'", "P", "Q", "R", "start", "\"ab\"", "a:2", "b:1", "P:1"};
  const int lookbacks[] = {0, 1, 2, -1};
  const int lookback = lookbacks[(options >> 3) & 3];
  IPrsParser* parser = PRS_CreateParser(lookback);
  try {
    ILexLexer* lexer = parser->GetTerminalLexer();
    lexer->SetLevel(1);
    lexer->RegisterToken(0, "[ \\n]+");
    lexer->RegisterToken(1, "a");
    lexer->RegisterToken(2, "b");
    lexer->RegisterToken(3, "c");
    parser->RegisterTerminal("a", 1, 1);
    parser->RegisterTerminal("b", 2, 2);
    parser->RegisterTerminal("c", 3, 0);
    // Every rule has a production, so that resolution succeeds most of the time.
    parser->RegisterNonTerminal("P", "a", 5);
    parser->RegisterNonTerminal("Q", "b", 6);
    parser->RegisterNonTerminal("R", "'x':0", 7);
    for (size_t at = 0; at + 1 < recipe.size() && at < kRecipeBytes; at += 2) {
      uint8_t head = static_cast<uint8_t>(recipe[at]);
      uint8_t body = static_cast<uint8_t>(recipe[at + 1]);
      std::string production;
      int items = 1 + (head >> 6);
      for (int i = 0; i < items; ++i) {
        if (i) production += ' ';
        production += kItems[(body >> (i * 2) ^ head) % (sizeof(kItems) / sizeof(kItems[0]))];
      }
      parser->RegisterNonTerminal(kRules[head & 3], production.c_str(), (head >> 2) & 7);
    }
    parser->GenerateStates();
    ParseWith(parser, text);
  } catch (FuzzFatal&) {
  }
  parser->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzClient client;
  static bool installed = (LIB_SetClient(&client), true);
  (void)installed;
  if (size < 2) return 0;
  const uint8_t options = data[0];
  std::vector<std::string> sections;
  std::string current;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      sections.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  const std::string text = current;
  if (sections.size() > 16) sections.resize(16);

  ParseWith(ExpressionParser(), text.c_str());
  const int part = (options >> 5) & 3;
  if (part == 0 && !sections.empty()) FuzzRegexSet(sections, text.c_str(), options);
  if (part == 1) FuzzGrammar(sections.empty() ? text : sections[0], text.c_str(), options);

  // A production written by the input: the production reader must refuse it
  // cleanly when it names nothing known.
  if (part == 2 && !sections.empty()) {
    IPrsParser* parser = PRS_CreateParser(0);
    try {
      parser->GetTerminalLexer()->RegisterToken(1, "a");
      parser->RegisterTerminal("a", 1, 1);
      parser->RegisterNonTerminal("start", sections.back().c_str(), 1);
      parser->GenerateStates();
      ParseWith(parser, text.c_str());
    } catch (FuzzFatal&) {
    }
    parser->Release();
  }
  return 0;
}
