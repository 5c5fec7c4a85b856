// PLUME parser: a grammar given as terminals (tags of the parser's own terminal
// lexer) and productions written as text, turned into LR(0) parse states and
// parsed into trees.
//
// A production lists items separated by blanks: rule or terminal names, quoted
// literals ('c' for one character, "word" for several) and, after any item, ":n"
// to put that item's tree at child position n (1 to 256) of the production's
// node; ":0" drops it. Without any ":n" the first item counts as ":1". A
// production of value 0 builds no node and passes up what stands at position 1.
// Literals become terminals of their own, scanned at level 255.
//
// Conflicts are settled while parsing: shift when the state can shift the token,
// else reduce by the complete item of the lowest rule index. Grammar faults are
// fatal through the library client; syntax errors give a null tree and an error
// text with line and column (both counted from 1).
#pragma once

#include "PlumeLexer.h"

namespace PLUME {

// User data hung on a tree node; the node releases it with the node.
class IPrsUserData {
 public:
  virtual void Release() = 0;

 protected:
  ~IPrsUserData() = default;
};

// A node of a parse tree. The caller of Parse owns the tree and releases it by
// releasing its root; leaves' tokens point into the parsed text.
class IPrsNode {
 public:
  // Releases the children (the whole subtree), the user data and the node.
  virtual bool Release() = 0;
  // The value of the production or terminal that made the node.
  virtual int GetType() = 0;
  // The token of a leaf; null for inner nodes.
  virtual SLexToken* GetToken() = 0;
  // Null for the root.
  virtual IPrsNode* GetParent() = 0;
  // The highest child position that holds a tree.
  virtual unsigned GetChildCount() = 0;
  // Child i (0-based: position i + 1); null for a gap or when i is not below the count.
  virtual IPrsNode* GetChild(unsigned i) = 0;
  // The node owns `object` from now on (an object it held before is released).
  virtual void SetUserData(IPrsUserData* object) = 0;
  virtual IPrsUserData* GetUserData() = 0;

 protected:
  ~IPrsNode() = default;
};

// A parser. Made only by PRS_CreateParser, ended only by Release.
class IPrsParser {
 public:
  // Releases both lexers, the grammar, the states and the parser. Trees returned
  // by Parse stay valid.
  virtual bool Release() = 0;
  // The parser's terminal lexer, on which the caller registers the expressions of
  // its terminals (the parser compiles it in GenerateStates).
  virtual ILexLexer* GetTerminalLexer() = 0;
  // Declares a terminal for a lexer tag; its tokens become leaves of type `value`
  // (0: no leaf). A null name or tag 0 is ignored. A name or tag already used is fatal.
  virtual bool RegisterTerminal(const char* name, int tag, int value) = 0;
  // Adds one production to the non-terminal `name`, building nodes of type
  // `value`. A null name or production is ignored; a malformed production is fatal.
  virtual bool RegisterNonTerminal(const char* name, const char* production, int value) = 0;
  // Adds "!start" -> "!eoi" | "start !eoi", resolves every name, builds the parse
  // states and compiles the terminal lexer. False (doing nothing) when the states
  // exist already. Unknown names and exceeded limits (512 rules, 1024 states,
  // 16384 items) are fatal.
  virtual bool GenerateStates() = 0;
  // Sets (null: clears) the text that names a rule in "expecting" lists; false
  // when no rule has that name.
  virtual bool SetRuleDisplayText(const char* name, const char* text) = 0;
  // Parses a zero-terminated text. Returns the root of the tree, owned by the
  // caller, or null: on a syntax error (GetError says why) and for an input
  // without tokens (the error is then left as it was).
  virtual IPrsNode* Parse(const char* text, int tabWidth) = 0;
  // The text of the last error; its line and column (from 1) where the pointers
  // are not null.
  virtual const char* GetError(int* line, int* column) = 0;

 protected:
  ~IPrsParser() = default;
};

// A new parser with no grammar. `lookback` 0 settles every conflict at once; a
// positive value lets the parser go back up to that many tokens to try the
// alternatives it did not take (-1: without limit). Null only when the client's
// Alloc returns null.
IPrsParser* PRS_CreateParser(int lookback);

}  // namespace PLUME
