// PLUME throughput: a compiled lexer of a C-like token set (44 tokens) over 10 MB
// of generated code, beside flex scanners of the same tokens when flex was found,
// and the parser over generated expression statements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Plume.h"
#include "flex/CLikeTokens.h"
#if PLUME_BENCH_RE2C
#include "re2c/CLikeRe2c.h"
#endif

#if PLUME_BENCH_FLEX
extern "C" {
int clike_lex_init(void** scanner);
int clike_lex(void* scanner);
int clike_lex_destroy(void* scanner);
void* clike__scan_buffer(char* base, size_t size, void* scanner);
void clike__delete_buffer(void* buffer, void* scanner);
int clikefull_lex_init(void** scanner);
int clikefull_lex(void* scanner);
int clikefull_lex_destroy(void* scanner);
void* clikefull__scan_buffer(char* base, size_t size, void* scanner);
void clikefull__delete_buffer(void* buffer, void* scanner);
}
#endif

namespace {

// 10 << 20 is 10,485,760 bytes (10 MiB) and 2u << 20 is 2,097,152 bytes. Both are minimums: the
// writers stop only after the string reaches the size, so the texts run slightly longer.
constexpr size_t kLexTextSize = 10u << 20;
constexpr size_t kParseTextSize = 2u << 20;

// Generated C-like code -------------------------------------------------------------

class CCodeWriter {
 public:
  // The generator is seeded, so the same seed yields the same text on every run and the token
  // counts compared below stay fixed.
  explicit CCodeWriter(uint32_t seed) : mRandom(seed) {}

  // Whole top-level statements are appended until the size is reached, so the last one can run
  // past it. The extra 256 reserved bytes give room for a short overshoot.
  std::string Write(size_t size) {
    std::string out;
    out.reserve(size + 256);
    while (out.size() < size) Statement(out, 0);
    return out;
  }

 private:
  // Returns a value in [0, n) taken modulo n, so n must not be zero.
  uint32_t Pick(uint32_t n) { return mRandom() % n; }

  // One name in ten is a word that begins with a keyword but goes on, such as "iff" or "intern",
  // so that a match on "if" or "int" alone would split it. Otherwise the name is one character
  // from the 53 in kFirst (sizeof minus the terminating zero) followed by 0 to 9 characters from
  // kRest.
  void Name(std::string& out) {
    static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char kRest[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    static const char* const kNearKeywords[] = {"iff", "formula", "done", "intern", "voidness", "whiles"};
    if (Pick(10) == 0) {
      out += kNearKeywords[Pick(6)];
      return;
    }
    out += kFirst[Pick(sizeof(kFirst) - 1)];
    for (uint32_t n = Pick(10); n > 0; --n) out += kRest[Pick(sizeof(kRest) - 1)];
  }

  // Past depth 3 only cases 0 to 6 can be picked. Those leave out the parenthesized operand and
  // the call, which are the only cases that recurse, so nesting stops there. Case 5 gives floats
  // such as "12.345" or "12.345e-3".
  void Operand(std::string& out, int depth) {
    switch (Pick(depth > 3 ? 7 : 9)) {
      case 0:
      case 1:
      case 2: Name(out); break;
      case 3: out += std::to_string(Pick(100000)); break;
      case 4: {
        char hex[16];
        snprintf(hex, sizeof(hex), "0x%X", Pick(1u << 20));
        out += hex;
        break;
      }
      case 5: out += std::to_string(Pick(1000)) + "." + std::to_string(Pick(1000)) + (Pick(2) ? "e-3" : ""); break;
      case 6: out += Pick(2) ? "\"text with \\\"quotes\\\" and spaces\"" : "'\\n'"; break;
      case 7:
        out += "(";
        Expression(out, depth + 1);
        out += ")";
        break;
      default:
        Name(out);
        out += "(";
        Expression(out, depth + 1);
        out += ", ";
        Expression(out, depth + 1);
        out += ")";
        break;
    }
  }

  // An optional "!" or "-" prefix (one time in six) comes first, then one operand and 0 to 3
  // further operator–operand pairs. The unspaced "+" and "*" let operators touch their operands,
  // as in "a+b".
  void Expression(std::string& out, int depth) {
    static const char* const kOps[] = {" + ", " - ", " * ", " / ", " % ", " == ", " != ", " < ", " > ",
                                       " <= ", " >= ", " && ", " || ", "+", "*"};
    if (Pick(6) == 0) out += Pick(2) ? "!" : "-";
    Operand(out, depth);
    for (uint32_t n = Pick(4); n > 0; --n) {
      out += kOps[Pick(sizeof(kOps) / sizeof(kOps[0]))];
      Operand(out, depth);
    }
  }

  // Four spaces per nesting level.
  void Indent(std::string& out, int depth) { out.append(size_t(depth) * 4, ' '); }

  // Past depth 2 only cases 0 to 5 are picked, none of which opens a block, so blocks nest at most
  // three deep. Case 2 or 3 appends either " = " or "++;\n", and the check on out.back() tells
  // which was appended, so that only the assignment gets an expression.
  void Statement(std::string& out, int depth) {
    static const char* const kTypes[] = {"int ", "float ", "char ", "void "};
    Indent(out, depth);
    switch (Pick(depth > 2 ? 6 : 9)) {
      case 0:
      case 1:
        out += kTypes[Pick(4)];
        Name(out);
        out += " = ";
        Expression(out, 0);
        out += ";\n";
        break;
      case 2:
      case 3:
        Name(out);
        out += Pick(3) ? " = " : "++;\n";
        if (out.back() != '\n') {
          Expression(out, 0);
          out += ";\n";
        }
        break;
      case 4: out += "// a line comment with words and 123 numbers\n"; break;
      case 5:
        // The block comment contains a lone star and a double star, which exercise the comment
        // regex's handling of stars that do not end the comment.
        out += Pick(2) ? "return " : "/* a block comment * with stars ** inside */ continue";
        out += ";\n";
        break;
      default:
        // Picks "while (" one time in three, and otherwise "if (" or "for (" evenly. The block
        // holds 1 to 4 nested statements.
        out += Pick(3) == 0 ? "while (" : (Pick(2) ? "if (" : "for (");
        Expression(out, 0);
        out += ") {\n";
        for (uint32_t n = 1 + Pick(4); n > 0; --n) Statement(out, depth + 1);
        Indent(out, depth);
        out += Pick(3) == 0 ? "} else { break; }\n" : "}\n";
        break;
    }
  }

  std::mt19937 mRandom;
};

// The text is built on the first call only. Every lexing benchmark and the flex buffer share it,
// so all scanners see the same bytes.
const std::string& LexText() {
  static const std::string text = CCodeWriter(20240611).Write(kLexTextSize);
  return text;
}

// The PLUME lexer of the C-like tokens ------------------------------------------------

PLUME::ILexLexer* MakeCLikeLexer(bool compile) {
  // The catch-all "." is registered under level 0, whitespace, comments and literals under level
  // 1, and keywords and operators under level 2.
  PLUME::ILexLexer* lexer = PLUME::LEX_CreateLexer();
  lexer->SetLevel(0);
  lexer->RegisterToken(TOK_OTHER, ".");
  lexer->SetLevel(1);
  lexer->RegisterToken(0, "[ \\t\\n]+");  // the scanner reads a carriage return alone as a line feed
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));
  lexer->RegisterToken(0, "\\/\\*([^\\*]|\\*+[^\\*\\/])*\\*+\\/");
  lexer->RegisterToken(TOK_IDENT, lexer->GetBuiltinRegex(4));
  lexer->RegisterToken(TOK_DEC, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(TOK_HEX, lexer->GetBuiltinRegex(6));
  lexer->RegisterToken(TOK_FLOAT, lexer->GetBuiltinRegex(9));
  lexer->RegisterToken(TOK_STRING, lexer->GetBuiltinRegex(10));
  lexer->RegisterToken(TOK_CHAR, lexer->GetBuiltinRegex(11));
  lexer->SetLevel(2);
  const struct {
    int tag;
    const char* regex;
  } fixed[] = {
      {TOK_IF, "if"},       {TOK_ELSE, "else"},      {TOK_WHILE, "while"},     {TOK_FOR, "for"},
      {TOK_DO, "do"},       {TOK_RETURN, "return"},  {TOK_BREAK, "break"},     {TOK_CONTINUE, "continue"},
      {TOK_INT, "int"},     {TOK_FLOATKW, "float"},  {TOK_CHARKW, "char"},     {TOK_VOID, "void"},
      {TOK_PLUS, "\\+"},    {TOK_MINUS, "-"},        {TOK_STAR, "\\*"},        {TOK_SLASH, "/"},
      {TOK_PERCENT, "%"},   {TOK_ASSIGN, "="},       {TOK_EQ, "=="},           {TOK_NE, "!="},
      {TOK_LT, "<"},        {TOK_GT, ">"},           {TOK_LE, "<="},           {TOK_GE, ">="},
      {TOK_ANDAND, "&&"},   {TOK_OROR, "\\|\\|"},    {TOK_NOT, "!"},           {TOK_INC, "\\+\\+"},
      {TOK_DEC_OP, "--"},   {TOK_LPAREN, "\\("},     {TOK_RPAREN, "\\)"},      {TOK_LBRACE, "{"},
      {TOK_RBRACE, "}"},    {TOK_SEMI, ";"},         {TOK_COMMA, ","},
  };
  // Both one- and two-character forms are registered, e.g. "=" and "==", "+" and "++", because the
  // generated text uses "x++;" and "==".
  for (const auto& f : fixed) lexer->RegisterToken(f.tag, f.regex);
  // Compile is skipped for BM_PlumeLexUncompiled, which times scanning before Compile.
  if (compile) lexer->Compile();
  return lexer;
}

// The token count and the sum of tags act as a fingerprint for comparing scanners. They do not
// check the order of the tokens.
struct SLexCount {
  size_t tokens = 0;
  size_t tagSum = 0;
};

SLexCount PlumeLexAll(PLUME::ILexLexer* lexer, const std::string& text) {
  SLexCount count;
  lexer->SetInput(text.c_str(), 0, 0, 4);
  PLUME::SLexToken token;
  // The loop ends when NextToken returns tag 0.
  while (int tag = lexer->NextToken(&token, true)) {
    ++count.tokens;
    count.tagSum += static_cast<size_t>(tag);
  }
  return count;
}

#if PLUME_BENCH_FLEX
// A table of function pointers, so that one FlexLexAll drives either generated scanner.
struct SFlexScanner {
  int (*init)(void**);
  int (*lex)(void*);
  int (*destroy)(void*);
  void* (*scanBuffer)(char*, size_t, void*);
  void (*deleteBuffer)(void*, void*);
};

// The clike and clikefull scanners, used by BM_FlexLexDefaultTables and BM_FlexLexFullTables
// respectively.
const SFlexScanner kFlexDefault = {clike_lex_init, clike_lex, clike_lex_destroy, clike__scan_buffer,
                                   clike__delete_buffer};
const SFlexScanner kFlexFull = {clikefull_lex_init, clikefull_lex, clikefull_lex_destroy, clikefull__scan_buffer,
                                clikefull__delete_buffer};

// flex scans in place and wants two zero bytes at the end of a writable buffer.
std::vector<char>& FlexBuffer() {
  // The copy is made once and reused by both flex scanners and every iteration. The size passed to
  // scanBuffer includes the two zero bytes.
  static std::vector<char> buffer = [] {
    const std::string& text = LexText();
    std::vector<char> b(text.begin(), text.end());
    b.push_back(0);
    b.push_back(0);
    return b;
  }();
  return buffer;
}

// Each call creates and destroys a whole scanner, so flex's timings include that setup. The buffer
// is deleted while the scanner it was made with still exists.
SLexCount FlexLexAll(const SFlexScanner& flex) {
  SLexCount count;
  void* scanner = nullptr;
  flex.init(&scanner);
  std::vector<char>& buffer = FlexBuffer();
  void* state = flex.scanBuffer(buffer.data(), buffer.size(), scanner);
  while (int tag = flex.lex(scanner)) {
    ++count.tokens;
    count.tagSum += static_cast<size_t>(tag);
  }
  flex.deleteBuffer(state, scanner);
  flex.destroy(scanner);
  return count;
}
#endif

#if PLUME_BENCH_RE2C
// re2c scans up to the zero byte that ends the string.
SLexCount Re2cLexAll(const std::string& text) {
  // The cursor is advanced by clike_re2c_lex, which stops at the zero that c_str() guarantees
  // after the text.
  SLexCount count;
  const char* cursor = text.c_str();
  while (int tag = clike_re2c_lex(&cursor)) {
    ++count.tokens;
    count.tagSum += static_cast<size_t>(tag);
  }
  return count;
}
#endif

// The "tokens" counter is the count of the last run only. The "tokens/s" counter is multiplied by
// the iteration count and divided by the time: 2 million tokens per run, 5 runs and 1 s give 10
// million tokens/s.
void ReportLex(benchmark::State& state, const SLexCount& count, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["tokens"] = static_cast<double>(count.tokens);
  state.counters["tokens/s"] =
      benchmark::Counter(static_cast<double>(count.tokens), benchmark::Counter::kIsIterationInvariantRate);
}

// Times the compiled PLUME lexer on the text and checks its tokens against the peers'.
void TimePlumeLex(benchmark::State& state, const std::string& text, bool againstFlex) {
  // The lexer is built and compiled before the timed loop, and the checks against flex and re2c
  // come after it. The error still leaves the timing reported.
  PLUME::ILexLexer* lexer = MakeCLikeLexer(true);
  SLexCount count;
  for (auto _ : state) {
    count = PlumeLexAll(lexer, text);
    benchmark::DoNotOptimize(count);
  }
#if PLUME_BENCH_FLEX
  // flex always reads LexText, so callers timing any other text pass false. The re2c check runs on
  // the timed text itself.
  if (againstFlex) {
    SLexCount flex = FlexLexAll(kFlexFull);
    if (flex.tokens != count.tokens || flex.tagSum != count.tagSum)
      state.SkipWithError("PLUME and flex disagree on the token stream");
  }
#endif
#if PLUME_BENCH_RE2C
  SLexCount re2c = Re2cLexAll(text);
  if (re2c.tokens != count.tokens || re2c.tagSum != count.tagSum)
    state.SkipWithError("PLUME and re2c disagree on the token stream");
#endif
  ReportLex(state, count, text.size());
  lexer->Release();
}

void BM_PlumeLexCompiled(benchmark::State& state) { TimePlumeLex(state, LexText(), true); }
BENCHMARK(BM_PlumeLexCompiled)->Unit(benchmark::kMillisecond);

// The same text with its lines ended by a line feed (0), a carriage return and line
// feed (1) or a carriage return alone (2): the same tokens, at the cost of each way.
void BM_PlumeLexLineEnds(benchmark::State& state) {
  // state.range(0) (0, 1 or 2) picks the line end. A carriage return and line feed adds one byte
  // per line, so the reported bytes differ between the three runs.
  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  std::string text;
  for (char c : LexText()) {
    if (c == '\n')
      text += kEnds[state.range(0)];
    else
      text += c;
  }
  PLUME::ILexLexer* lexer = MakeCLikeLexer(true);
  // The expected counts come from the same lexer on the original text, so only the line ends
  // differ.
  const SLexCount expected = PlumeLexAll(lexer, LexText());
  SLexCount count;
  for (auto _ : state) {
    count = PlumeLexAll(lexer, text);
    benchmark::DoNotOptimize(count);
  }
  if (count.tokens != expected.tokens || count.tagSum != expected.tagSum)
    state.SkipWithError("the line ends changed the token stream");
  ReportLex(state, count, text.size());
  lexer->Release();
}
// DenseRange(0, 2) runs the benchmark with 0, 1 and 2.
BENCHMARK(BM_PlumeLexLineEnds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#if PLUME_BENCH_FLEX
void BM_FlexLexDefaultTables(benchmark::State& state) {
  SLexCount count;
  for (auto _ : state) {
    count = FlexLexAll(kFlexDefault);
    benchmark::DoNotOptimize(count);
  }
  // The reported bytes are the text alone, without the two zeros of the flex buffer.
  ReportLex(state, count, LexText().size());
}
BENCHMARK(BM_FlexLexDefaultTables)->Unit(benchmark::kMillisecond);

void BM_FlexLexFullTables(benchmark::State& state) {
  SLexCount count;
  for (auto _ : state) {
    count = FlexLexAll(kFlexFull);
    benchmark::DoNotOptimize(count);
  }
  ReportLex(state, count, LexText().size());
}
BENCHMARK(BM_FlexLexFullTables)->Unit(benchmark::kMillisecond);
#endif

#if PLUME_BENCH_RE2C
void TimeRe2cLex(benchmark::State& state, const std::string& text) {
  SLexCount count;
  for (auto _ : state) {
    count = Re2cLexAll(text);
    benchmark::DoNotOptimize(count);
  }
  ReportLex(state, count, text.size());
}

void BM_Re2cLex(benchmark::State& state) { TimeRe2cLex(state, LexText()); }
BENCHMARK(BM_Re2cLex)->Unit(benchmark::kMillisecond);
#endif

// Scanning by simulating the automaton, before Compile: on 1 MB.
void BM_PlumeLexUncompiled(benchmark::State& state) {
  // Only the first 1,048,576 bytes are used; the cut can fall inside a token.
  const std::string text = LexText().substr(0, 1u << 20);
  PLUME::ILexLexer* lexer = MakeCLikeLexer(false);
  SLexCount count;
  for (auto _ : state) {
    count = PlumeLexAll(lexer, text);
    benchmark::DoNotOptimize(count);
  }
  ReportLex(state, count, text.size());
  lexer->Release();
}
BENCHMARK(BM_PlumeLexUncompiled)->Unit(benchmark::kMillisecond);

void BM_PlumeLexerBuildAndCompile(benchmark::State& state) {
  // Each iteration times building, compiling and releasing a lexer.
  for (auto _ : state) MakeCLikeLexer(true)->Release();
}
BENCHMARK(BM_PlumeLexerBuildAndCompile)->Unit(benchmark::kMicrosecond);

// Parsing -------------------------------------------------------------------------

enum { kNum = 1, kId, kList, kAssign, kAdd, kSub, kMul, kDiv, kNeg };

// The expr, term and unary rules layer precedence: "*" and "/" bind tighter than "+" and "-". The
// rules are left-recursive, so "a - b - c" groups as (a - b) - c. A leading "-" binds tightest, so
// "v1 - -3" parses as v1 minus the negation of 3. GenerateStates is called once, after the last
// rule.
PLUME::IPrsParser* MakeExpressionParser() {
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetLevel(1);
  // The terminal lexer maps NUMBER to tag 1 through built-in regex 5 and IDENT to tag 2 through
  // built-in regex 4. RegisterTerminal below uses those tags.
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(1, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(2, lexer->GetBuiltinRegex(4));
  parser->RegisterTerminal("NUMBER", 1, kNum);
  parser->RegisterTerminal("IDENT", 2, kId);
  parser->RegisterNonTerminal("start", "stmts", 0);
  parser->RegisterNonTerminal("stmts", "stmt", 0);
  parser->RegisterNonTerminal("stmts", "stmts:1 stmt:2", kList);
  parser->RegisterNonTerminal("stmt", "IDENT:1 '=' expr:2 ';'", kAssign);
  parser->RegisterNonTerminal("stmt", "expr:1 ';'", 0);
  parser->RegisterNonTerminal("expr", "term", 0);
  parser->RegisterNonTerminal("expr", "expr:1 '+' term:2", kAdd);
  parser->RegisterNonTerminal("expr", "expr:1 '-' term:2", kSub);
  parser->RegisterNonTerminal("term", "unary", 0);
  parser->RegisterNonTerminal("term", "term:1 '*' unary:2", kMul);
  parser->RegisterNonTerminal("term", "term:1 '/' unary:2", kDiv);
  parser->RegisterNonTerminal("unary", "primary", 0);
  parser->RegisterNonTerminal("unary", "'-' unary:1", kNeg);
  parser->RegisterNonTerminal("primary", "NUMBER", 0);
  parser->RegisterNonTerminal("primary", "IDENT", 0);
  parser->RegisterNonTerminal("primary", "'(' expr:1 ')'", 0);
  parser->GenerateStates();
  return parser;
}

// Each statement is "vN = expr;\n" with N in 0 to 99. std::function lets the lambda call itself.
std::string ExpressionText(size_t size) {
  std::mt19937 random(77);
  std::string out;
  std::function<void(int)> expr = [&](int depth) {
    static const char* const kOps[] = {" + ", " - ", " * ", " / "};
    // n starts at 0 to 3. The loop breaks before adding an operator when n reaches 0, so it writes
    // n + 1 operands and n operators: n = 2 gives e.g. "v3 * 17 - (v8)".
    for (uint32_t n = random() % 4;; --n) {
      // Kind 0 is a number, kinds 1 and 2 a variable, kind 3 a minus before a digit, and kind 4 a
      // parenthesized expression. Past depth 2 only kinds 0 to 2 are drawn, which ends the
      // nesting.
      uint32_t kind = random() % (depth > 2 ? 3 : 5);
      if (kind == 0) out += std::to_string(random() % 1000);
      else if (kind <= 2) out += "v" + std::to_string(random() % 100);
      else if (kind == 3) out += "-" + std::to_string(random() % 10);
      else {
        out += "(";
        expr(depth + 1);
        out += ")";
      }
      if (n == 0) break;
      out += kOps[random() % 4];
    }
  };
  while (out.size() < size) {
    out += "v" + std::to_string(random() % 100) + " = ";
    expr(0);
    out += ";\n";
  }
  return out;
}

void BM_PlumeParseExpressions(benchmark::State& state) {
  // The text and the parser are built before timing. Each iteration parses the whole text and
  // releases the tree. A failed parse reports the parser's error and stops the loop.
  const std::string text = ExpressionText(kParseTextSize);
  PLUME::IPrsParser* parser = MakeExpressionParser();
  for (auto _ : state) {
    PLUME::IPrsNode* tree = parser->Parse(text.c_str(), 4);
    if (!tree) {
      state.SkipWithError(parser->GetError(nullptr, nullptr));
      break;
    }
    tree->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  parser->Release();
}
BENCHMARK(BM_PlumeParseExpressions)->Unit(benchmark::kMillisecond);

void BM_PlumeParserBuild(benchmark::State& state) {
  // Each iteration times registering the grammar, generating its states and releasing the parser.
  for (auto _ : state) MakeExpressionParser()->Release();
}
BENCHMARK(BM_PlumeParserBuild)->Unit(benchmark::kMicrosecond);


// The same scanners on texts of one shape each (4 MB), to tell the cost of a token
// from the cost of a byte: long names, one-byte tokens without and with blanks, short
// names, and a random mix whose token ends no branch predictor can guess.
const std::string& ShapeText(int shape) {
  // Each of the five texts is built on first use and kept. shape must be 0 to 4, the range
  // registered below.
  static std::string texts[5];
  std::string& out = texts[shape];
  if (!out.empty()) return out;
  static const std::string kRepeated[] = {"abcdefghijklmnopqrstuvwxyz ", "(),;{}*%", "( ) , ; { } * % ",
                                          "ab cd ef gh ij kl "};
  static const std::string kMix[] = {"(", ")", ",", "x", "yy", "+", "==", " "};
  std::mt19937 random(7);
  while (out.size() < (4u << 20)) out.append(shape < 4 ? kRepeated[shape] : kMix[random() % 8]);
  return out;
}

void BM_PlumeLexShape(benchmark::State& state) {
  // false, because flex's buffer holds LexText and not this text.
  TimePlumeLex(state, ShapeText(static_cast<int>(state.range(0))), false);
}
BENCHMARK(BM_PlumeLexShape)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#if PLUME_BENCH_RE2C
// Uses the same five texts as BM_PlumeLexShape, so the two compare shape for shape.
void BM_Re2cLexShape(benchmark::State& state) { TimeRe2cLex(state, ShapeText(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_Re2cLexShape)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
