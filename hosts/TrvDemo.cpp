// The demo host: builds a lexer and parser for assignments and arithmetic
// expressions, parses the file named on the command line and prints the tree and
// the value of each statement, or the syntax error with its line and column.
//
//   TrvDemo FILE     exit code 0 on success, 1 on a syntax error, 2 when the file
//                    cannot be read
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Plume.h"

namespace {

enum ENodeType : int {
  kNodeNumber = 1,
  kNodeVariable,
  kNodeStatements,
  kNodeAssign,
  kNodeShow,
  kNodeAdd,
  kNodeSub,
  kNodeMul,
  kNodeDiv,
  kNodeMod,
  kNodePow,
  kNodeNeg,
};

const char* NodeName(int type) {
  static const char* const kNames[] = {"",    "Number", "Variable", "Statements", "Assign", "Show", "Add",
                                       "Sub", "Mul",    "Div",      "Mod",        "Pow",    "Neg"};
  return type >= 0 && type < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type] : "?";
}

enum ETokenTag : int { kTagNumber = 1, kTagIdentifier, kTagComment };

// Thrown by the block-comment intercept; the parser reports its text.
class XDemoError : public PLUME::XLibException {
 public:
  explicit XDemoError(const char* text) { snprintf(mText, sizeof(mText), "%s", text); }
  const char* GetText() const override { return mText; }

 private:
  char mText[256];
};

// Skips a block comment; an unterminated one fails the parse at its opening.
void BlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token) {
  for (char c; (c = lexer->GetChar(true)) != 0;) {
    if (c == '*' && lexer->GetChar(false) == '/') {
      lexer->GetChar(true);
      token->tag = 0;
      return;
    }
  }
  throw XDemoError("Found block comment without terminating \"*/\"");
}

PLUME::IPrsParser* BuildParser() {
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));  // blanks
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));  // line comment
  lexer->RegisterToken(kTagComment, lexer->GetBuiltinRegex(3));
  lexer->SetIntercept(kTagComment, BlockCommentIntercept);
  lexer->RegisterToken(kTagNumber, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(kTagNumber, lexer->GetBuiltinRegex(9));  // integers and floats are one terminal
  lexer->RegisterToken(kTagIdentifier, lexer->GetBuiltinRegex(4));

  parser->RegisterTerminal("NUMBER", kTagNumber, kNodeNumber);
  parser->RegisterTerminal("IDENTIFIER", kTagIdentifier, kNodeVariable);
  parser->RegisterNonTerminal("start", "statements", 0);
  parser->RegisterNonTerminal("statements", "statement", 0);
  parser->RegisterNonTerminal("statements", "statements:1 statement:2", kNodeStatements);
  parser->RegisterNonTerminal("statement", "IDENTIFIER:1 '=' expr:2 ';'", kNodeAssign);
  parser->RegisterNonTerminal("statement", "expr:1 ';'", kNodeShow);
  parser->RegisterNonTerminal("expr", "term", 0);
  parser->RegisterNonTerminal("expr", "expr:1 '+' term:2", kNodeAdd);
  parser->RegisterNonTerminal("expr", "expr:1 '-' term:2", kNodeSub);
  parser->RegisterNonTerminal("term", "unary", 0);
  parser->RegisterNonTerminal("term", "term:1 '*' unary:2", kNodeMul);
  parser->RegisterNonTerminal("term", "term:1 '/' unary:2", kNodeDiv);
  parser->RegisterNonTerminal("term", "term:1 '%' unary:2", kNodeMod);
  parser->RegisterNonTerminal("unary", "power", 0);
  parser->RegisterNonTerminal("unary", "'-' unary:1", kNodeNeg);
  parser->RegisterNonTerminal("power", "primary", 0);
  parser->RegisterNonTerminal("power", "primary:1 '^' unary:2", kNodePow);
  parser->RegisterNonTerminal("primary", "NUMBER", 0);
  parser->RegisterNonTerminal("primary", "IDENTIFIER", 0);
  parser->RegisterNonTerminal("primary", "'(' expr:1 ')'", 0);
  parser->GenerateStates();

  parser->SetRuleDisplayText("NUMBER", "number");
  parser->SetRuleDisplayText("IDENTIFIER", "identifier");
  for (const char* literal : {"=", ";", "+", "-", "*", "/", "%", "^", "(", ")"}) {
    std::string rule = std::string("$\\") + literal;
    std::string shown = std::string("'") + literal + "'";
    parser->SetRuleDisplayText(rule.c_str(), shown.c_str());
  }
  return parser;
}

void PrintTree(PLUME::IPrsNode* root) {
  struct Entry {
    PLUME::IPrsNode* node;
    int depth;
  };
  std::vector<Entry> work = {{root, 0}};
  while (!work.empty()) {
    Entry entry = work.back();
    work.pop_back();
    printf("%*s", entry.depth * 2, "");
    if (!entry.node) {
      printf("(none)\n");
      continue;
    }
    if (PLUME::SLexToken* token = entry.node->GetToken())
      printf("%s \"%.*s\"  (line %d, column %d)\n", NodeName(entry.node->GetType()), token->length, token->text,
             token->line + 1, token->column + 1);
    else
      printf("%s\n", NodeName(entry.node->GetType()));
    for (unsigned i = entry.node->GetChildCount(); i-- > 0;) work.push_back({entry.node->GetChild(i), entry.depth + 1});
  }
}

class CEvaluator {
 public:
  // Runs the statements in order, printing each assignment and shown value.
  void Run(PLUME::IPrsNode* node) {
    std::vector<PLUME::IPrsNode*> statements;
    while (node && node->GetType() == kNodeStatements) {
      statements.push_back(node->GetChild(1));
      node = node->GetChild(0);
    }
    statements.push_back(node);
    for (size_t i = statements.size(); i-- > 0;) Statement(statements[i]);
  }

 private:
  void Statement(PLUME::IPrsNode* node) {
    if (node->GetType() == kNodeAssign) {
      PLUME::SLexToken* name = node->GetChild(0)->GetToken();
      double value = Value(node->GetChild(1));
      std::string key(name->text, name->length);
      mVariables[key] = value;
      printf("%s = %g\n", key.c_str(), value);
    } else {
      printf("%g\n", Value(node->GetChild(0)));
    }
  }

  double Value(PLUME::IPrsNode* node) {
    switch (node->GetType()) {
      case kNodeNumber: {
        PLUME::SLexToken* token = node->GetToken();
        return strtod(std::string(token->text, token->length).c_str(), nullptr);
      }
      case kNodeVariable: {
        PLUME::SLexToken* token = node->GetToken();
        auto found = mVariables.find(std::string(token->text, token->length));
        return found == mVariables.end() ? 0.0 : found->second;
      }
      case kNodeAdd: return Value(node->GetChild(0)) + Value(node->GetChild(1));
      case kNodeSub: return Value(node->GetChild(0)) - Value(node->GetChild(1));
      case kNodeMul: return Value(node->GetChild(0)) * Value(node->GetChild(1));
      case kNodeDiv: return Value(node->GetChild(0)) / Value(node->GetChild(1));
      case kNodeMod: return std::fmod(Value(node->GetChild(0)), Value(node->GetChild(1)));
      case kNodePow: return std::pow(Value(node->GetChild(0)), Value(node->GetChild(1)));
      case kNodeNeg: return -Value(node->GetChild(0));
      default: return 0.0;
    }
  }

  std::map<std::string, double> mVariables;
};

bool ReadFile(const char* path, std::string* text) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) text->append(buffer, got);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!ReadFile(argv[1], &text)) {
    fprintf(stderr, "%s: cannot read the file\n", argv[1]);
    return 2;
  }
  if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));  // the parser reads up to the first zero

  PLUME::IPrsParser* parser = BuildParser();
  PLUME::IPrsNode* tree = parser->Parse(text.c_str(), 4);
  if (!tree) {
    int line = 0, column = 0;
    const char* error = parser->GetError(&line, &column);
    int status = 0;
    if (*error) {
      fprintf(stderr, "%s:%d:%d: error: %s\n", argv[1], line, column, error);
      status = 1;
    } else {
      printf("%s: no statements\n", argv[1]);
    }
    parser->Release();
    return status;
  }
  printf("Parse tree of %s:\n", argv[1]);
  PrintTree(tree);
  printf("\nValues:\n");
  CEvaluator().Run(tree);
  tree->Release();
  parser->Release();
  return 0;
}
