// PLUME lexer: tokens as (tag, regular expression) pairs at priority levels,
// longest match first, the higher level between matches of equal length. Tokens
// of tag 0 are skipped (blanks, comments). A lexer scans by simulating its token
// automaton until Compile turns that into a minimised table.
//
// Lines end as every text reader of the system ends them: at a line feed, a
// carriage return and line feed, or a carriage return alone. A carriage return
// before a line feed is passed over (no move, no column); one alone is read as a
// line feed, so that "." and every expression that stops at a line feed stop
// there too, and the line count is the lines the text shows.
//
// Regular expressions: "|" alternation, concatenation, "*", "+", "?", "( )",
// character groups "[...]" with ranges and a leading "^" complement, "." (bytes 1
// to 254 but the line feed; inside a group 1 to 253), and "\" escapes ("\n", "\t",
// any other character literally).
#pragma once

#include <cstdint>

namespace PLUME {

class ILexLexer;

// One token. Line and column are those of its first byte.
struct SLexToken {
  int32_t tag;       // the registered tag; 0 for none
  const char* text;  // first byte of the token inside the scanned text, not terminated
  int32_t length;    // bytes, carriage returns passed over inside the token included
  int32_t line;      // as counted from the line given to SetInput
  int32_t column;    // as counted from the column given to SetInput
};

// Called after a token of its tag was matched, with the text pointer just past the
// token. It may read on with GetChar and change the token (a tag of 0 skips it).
// It may throw XLibException (or a derived class) to fail the token.
typedef void (*LexInterceptFunc)(ILexLexer* lexer, SLexToken* token);

// The lexer. Made only by LEX_CreateLexer, ended only by Release.
class ILexLexer {
 public:
  // Destroys the lexer and returns all its memory to the clients that gave it.
  virtual bool Release() = 0;
  // On (the default): bytes are matched as they are. Off: plain letters A-Z of
  // expressions registered meanwhile are stored as lower case, and scanning looks
  // input letters A-Z up as lower case (the token text keeps the input's bytes).
  virtual bool SetCaseSensitive(bool on) = 0;
  // Adds a token. False when the expression is malformed; GetErrorText then says
  // why ("Regex Syntax Error: ..."). Running out of automaton room (2048 nodes,
  // 2048 fragments) is fatal. Ignored by scanning once the lexer is compiled.
  virtual bool RegisterToken(int tag, const char* regex) = 0;
  // The level of tokens registered from now on; returns the previous one.
  virtual unsigned char SetLevel(unsigned char level) = 0;
  // Attaches `intercept` to every token registered so far with `tag` (tag 0: does
  // nothing). After Compile it applies to the compiled states of that tag.
  virtual bool SetIntercept(int tag, LexInterceptFunc intercept) = 0;
  // Builds the scanning table once; later calls do nothing. More than 1023 states
  // is fatal ("ComputeDFA: Too many DFA states").
  virtual bool Compile() = 0;
  // Points the lexer at a zero-terminated text (not copied; it must outlive the
  // scan). A tab width of 0 means 8.
  virtual bool SetInput(const char* text, int line, int column, int tabWidth) = 0;
  // The current text pointer; line and column where the pointers are not null.
  virtual const char* GetPosition(int* line, int* column) = 0;
  // The byte at the position, 0 with no text or at the end. With `consume` the
  // position moves past it (a line feed or a carriage return alone starts a new
  // line; a tab is one column).
  virtual char GetChar(bool consume) = 0;
  // The next token that is not skipped; 0 at the end or when no token matches
  // (the position then stays at the unmatched byte). Without `consume` the
  // position is left as it was. `token` may be null.
  virtual int NextToken(SLexToken* token, bool consume) = 0;
  // Why the last RegisterToken failed.
  virtual const char* GetErrorText() = 0;
  // Built-in expression n (1 blanks, 2 line comment, 3 block-comment start,
  // 4 identifier, 5 decimal, 6 hexadecimal, 7 octal "0q", 8 binary, 9 float,
  // 10 double-quoted string, 11 single-quoted character); null for any other n.
  virtual const char* GetBuiltinRegex(int n) = 0;

 protected:
  ~ILexLexer() = default;
};

// A new empty lexer (level 0, case-sensitive, not compiled, no input). The caller
// owns it and ends it with Release. Null only when the client's Alloc returns null.
ILexLexer* LEX_CreateLexer();

}  // namespace PLUME
