// The standard expression node types of PLUME: integer, float, identifier,
// character and string terminals, the pass-through structure productions, and the
// arithmetic, comparison and logical operators of a C-like expression grammar
// (start rule "start"). A client adds its own node types beside them and registers
// the whole set with RegisterNodeTypes.
//
// Kind numbers are fixed: a terminal's kind is also its lexer tag and the kind of
// its leaves; an operator's kind is the kind of the nodes it builds; structure
// productions and skip patterns have kind 0 and build nothing.
#pragma once

#include <algorithm>
#include <vector>

#include "PlumeParser.h"

namespace PLUME {

enum ENodeForm {
  NODE_Skip,       // a lexer pattern of tag 0: dropped from the token stream
  NODE_Terminal,   // a token and its leaf
  NODE_Structure,  // a pass-through production
  NODE_Operator,   // a production that builds a node
};

// One node type.
struct SNodeType {
  const char* Name;        // "TermDecInteger", "StructureNode", "Add", ...
  ENodeForm Form;
  int Kind;                // node kind (terminals: also the lexer tag); 0 for skip and structure
  int Order;               // registration order: ascending, ties in table order
  const char* Rule;        // the rule a terminal or production belongs to
  const char* TokenName;   // terminals: the grammar's name for the token
  const char* Pattern;     // terminals and skip patterns: the regular expression
  unsigned char Level;     // terminals and skip patterns: the lexer level
  const char* Production;  // structure and operators: the production text
  int OperandCount;        // operators: operands expected (1 or 2)
};

// Skip patterns sort just before the integer terminals; structure productions
// between the float terminal and the first operator.
inline constexpr int kSkipOrder = 50;
inline constexpr int kStructureOrder = 190;

inline constexpr SNodeType kStandardNodeTypes[] = {
    {"SkipAny", NODE_Skip, 0, kSkipOrder, nullptr, nullptr, ".", 0, nullptr, 0},
    {"SkipBlanks", NODE_Skip, 0, kSkipOrder, nullptr, nullptr, "[ \\t\\n]*", 1, nullptr, 0},
    {"SkipLineComment", NODE_Skip, 0, kSkipOrder, nullptr, nullptr, "//.*", 1, nullptr, 0},
    {"SkipCommentOpener", NODE_Skip, 0, kSkipOrder, nullptr, nullptr, "\\/\\*", 1, nullptr, 0},
    {"TermDecInteger", NODE_Terminal, 54, 54, "integer", "DECINTEGER", "[0-9]+", 1, nullptr, 0},
    {"TermHexInteger", NODE_Terminal, 71, 71, "integer", "HEXINTEGER", "0[xX][0-9a-fA-F]+", 1, nullptr, 0},
    {"TermBinInteger", NODE_Terminal, 88, 88, "integer", "BININTEGER", "0[bB][0-1]+", 1, nullptr, 0},
    {"TermOctInteger", NODE_Terminal, 105, 105, "integer", "OCTINTEGER", "0[qQ][0-7]+", 1, nullptr, 0},
    {"TermIdentifier", NODE_Terminal, 122, 122, "primary_expr", "IDENTIFIER", "[a-zA-Z_]([a-zA-Z0-9_])*", 1, nullptr, 0},
    {"TermCharacter", NODE_Terminal, 139, 139, "primary_expr", "CHARACTER", "'(\\\\.|[^\\\\'])+'", 1, nullptr, 0},
    {"TermString", NODE_Terminal, 158, 158, "primary_expr", "STRING", "\\\"(\\\\.|[^\\\\\"])*\\\"", 1, nullptr, 0},
    {"TermFloat", NODE_Terminal, 175, 175, "primary_expr", "FLOAT",
     "([0-9]+[Ee][\\+\\-]?[0-9]+)|([0-9]*\\.[0-9]+([Ee][\\+\\-]?[0-9]+)?)|([0-9]+\\.[0-9]*([Ee][\\+\\-]?[0-9]+)?)", 1, nullptr, 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "start", nullptr, nullptr, 0, "expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "primary_expr", nullptr, nullptr, 0, "integer", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "primary_expr", nullptr, nullptr, 0, "'(' expr:1 ')'", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "postfix_expr", nullptr, nullptr, 0, "primary_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "unary_expr", nullptr, nullptr, 0, "postfix_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "mul_expr", nullptr, nullptr, 0, "unary_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "add_expr", nullptr, nullptr, 0, "mul_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "rel_expr", nullptr, nullptr, 0, "add_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "equal_expr", nullptr, nullptr, 0, "rel_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "land_expr", nullptr, nullptr, 0, "equal_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "lor_expr", nullptr, nullptr, 0, "land_expr", 0},
    {"StructureNode", NODE_Structure, 0, kStructureOrder, "expr", nullptr, nullptr, 0, "lor_expr", 0},
    {"Neg", NODE_Operator, 215, 215, "unary_expr", nullptr, nullptr, 0, "'-' mul_expr:1", 1},
    {"Add", NODE_Operator, 230, 230, "add_expr", nullptr, nullptr, 0, "add_expr:1 '+' mul_expr:2", 2},
    {"Sub", NODE_Operator, 243, 243, "add_expr", nullptr, nullptr, 0, "add_expr:1 '-' mul_expr:2", 2},
    {"Mul", NODE_Operator, 256, 256, "mul_expr", nullptr, nullptr, 0, "mul_expr:1 '*' unary_expr:2", 2},
    {"Div", NODE_Operator, 269, 269, "mul_expr", nullptr, nullptr, 0, "mul_expr:1 '/' unary_expr:2", 2},
    {"Mod", NODE_Operator, 283, 283, "mul_expr", nullptr, nullptr, 0, "mul_expr:1 '%' unary_expr:2", 2},
    {"CmpLT", NODE_Operator, 297, 297, "rel_expr", nullptr, nullptr, 0, "rel_expr:1 '<' add_expr:2", 2},
    {"CmpGT", NODE_Operator, 313, 313, "rel_expr", nullptr, nullptr, 0, "rel_expr:1 '>' add_expr:2", 2},
    {"CmpLE", NODE_Operator, 327, 327, "rel_expr", nullptr, nullptr, 0, "rel_expr:1 \"<=\" add_expr:2", 2},
    {"CmpGE", NODE_Operator, 341, 341, "rel_expr", nullptr, nullptr, 0, "rel_expr:1 \">=\" add_expr:2", 2},
    {"CmpEQ", NODE_Operator, 355, 355, "equal_expr", nullptr, nullptr, 0, "equal_expr:1 \"==\" rel_expr:2", 2},
    {"CmpNE", NODE_Operator, 371, 371, "equal_expr", nullptr, nullptr, 0, "equal_expr:1 \"!=\" rel_expr:2", 2},
    {"LAnd", NODE_Operator, 387, 387, "land_expr", nullptr, nullptr, 0, "land_expr:1 \"&&\" equal_expr:2", 2},
    {"LOr", NODE_Operator, 400, 400, "lor_expr", nullptr, nullptr, 0, "lor_expr:1 \"||\" land_expr:2", 2},
    {"LNot", NODE_Operator, 413, 413, "unary_expr", nullptr, nullptr, 0, "'!' mul_expr:1", 1},
};

// The standard set, in table order.
inline std::vector<const SNodeType*> StandardNodeTypes() {
  std::vector<const SNodeType*> types;
  for (const SNodeType& t : kStandardNodeTypes) types.push_back(&t);
  return types;
}

// Registers a set of node types with a parser that holds no rules yet, in
// ascending Order (ties keep the set's order), in three passes:
//   1. lexer: each terminal and skip pattern at its level (skip patterns with tag 0);
//   2. terminals: RegisterTerminal(token name, kind, kind);
//   3. grammar: a terminal's pass-through production from its rule to its token
//      name (kind 0), each structure production (kind 0), each operator (its kind).
inline void RegisterNodeTypes(IPrsParser* Parser, std::vector<const SNodeType*> Types) {
  std::stable_sort(Types.begin(), Types.end(), [](const SNodeType* a, const SNodeType* b) { return a->Order < b->Order; });
  ILexLexer* lexer = Parser->GetTerminalLexer();
  for (const SNodeType* t : Types) {
    if (t->Form != NODE_Skip && t->Form != NODE_Terminal) continue;
    lexer->SetLevel(t->Level);
    lexer->RegisterToken(t->Form == NODE_Terminal ? t->Kind : 0, t->Pattern);
  }
  for (const SNodeType* t : Types)
    if (t->Form == NODE_Terminal) Parser->RegisterTerminal(t->TokenName, t->Kind, t->Kind);
  for (const SNodeType* t : Types) {
    if (t->Form == NODE_Terminal) Parser->RegisterNonTerminal(t->Rule, t->TokenName, 0);
    if (t->Form == NODE_Structure) Parser->RegisterNonTerminal(t->Rule, t->Production, 0);
    if (t->Form == NODE_Operator) Parser->RegisterNonTerminal(t->Rule, t->Production, t->Kind);
  }
}

// The node type of a kind in a set (structure and skip types excluded); null when none.
inline const SNodeType* FindNodeType(const std::vector<const SNodeType*>& Types, int Kind) {
  for (const SNodeType* t : Types)
    if (t->Kind == Kind && (t->Form == NODE_Terminal || t->Form == NODE_Operator)) return t;
  return nullptr;
}

}  // namespace PLUME
