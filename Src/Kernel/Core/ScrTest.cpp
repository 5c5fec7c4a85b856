/*
 * Checks the syntax of a script. The text is first scanned for NUL and 0xFF bytes, then parsed
 * with a parser built once from the token and grammar tables below. On success the resulting tree
 * is logged, one line per node. On failure a warning names the file, line, column and error. The
 * parser is made on first use and reused by every later test, so the tables are registered once
 * per process. A failed parse is checked again with the lexer alone, because for a script holding
 * only blanks and comments the parser's error text is stale.
 */
#include "Core/ScrTest.h"

#include <cstdint>
#include <cstring>

#include "Core/DatArray.h"
#include "Core/Disk.h"
#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Core/ScrPlume.h"
#include "Core/Str.h"
#include "Core/WholeFile.h"
#include "Plume.h"

namespace TRV {

namespace {

// Indexed by node type. Entry 0 is the empty name, for a production value of 0. Entries the macro
// list does not fill stay null, which SCR_GetNodeTypeName returns and DumpTree prints as "?".
const char* const kNodeTypeNames[SCR_NODE_COUNT] = {
    "",
#define TRV_SCR_NODE_NAME(name) #name,
    TRV_SCR_NODE_TYPES(TRV_SCR_NODE_NAME)
#undef TRV_SCR_NODE_NAME
};

// Terminal tags of the script lexer.
enum EScrTag : int {
  // SCR_PlumeParse and HoldsToken both read a first-token result of 0 as a text with no token
  // left.
  SCR_TAG_SKIP = 0,
  SCR_TAG_IDENTIFIER = 1,
  SCR_TAG_STRING = 2,
  SCR_TAG_CHARACTER = 3,
  SCR_TAG_FLOAT = 4,
  SCR_TAG_DECINTEGER = 5,
  SCR_TAG_HEXINTEGER = 6,
  SCR_TAG_BININTEGER = 7,
  SCR_TAG_OCTINTEGER = 8,
  // Only the lexer sees this tag. The intercept turns each block comment into a skipped token, so
  // no terminal below is registered for it.
  SCR_TAG_BLOCK_COMMENT = 9,
};

// Binds a grammar terminal name to a lexer tag and to the node type given to that terminal's
// nodes.
struct SScrTerminal {
  const char* name;
  int tag;
  int value;
};

// CHARACTER is a terminal here, but the grammar reaches it only through the integer rule, next to
// the four integer forms.
const SScrTerminal kTerminals[] = {
    {"IDENTIFIER", SCR_TAG_IDENTIFIER, SCR_NODE_TermIdentifier},
    {"STRING", SCR_TAG_STRING, SCR_NODE_TermString},
    {"FLOAT", SCR_TAG_FLOAT, SCR_NODE_TermFloat},
    {"DECINTEGER", SCR_TAG_DECINTEGER, SCR_NODE_TermDecInteger},
    {"HEXINTEGER", SCR_TAG_HEXINTEGER, SCR_NODE_TermHexInteger},
    {"BININTEGER", SCR_TAG_BININTEGER, SCR_NODE_TermBinInteger},
    {"OCTINTEGER", SCR_TAG_OCTINTEGER, SCR_NODE_TermOctInteger},
    {"CHARACTER", SCR_TAG_CHARACTER, SCR_NODE_TermCharacter},
};

// One alternative of a rule, with the node type built when it is reduced. In the production text,
// double-quoted words and single-quoted characters are literals, and ":N" puts a symbol in child
// slot N. So a for loop's body is always child 4, whichever of its three expressions are present.
// Left-recursive rules such as add_expr make "a - b - c" parse as Sub(Sub(a, b), c), while
// mov_expr recurses to the right for chained assignment.
struct SScrProduction {
  const char* rule;
  const char* production;
  int value;
};

// The grammar in registration order. Rule order matters: where a state may reduce
// by several productions, the parser takes the rule registered first.
const SScrProduction kGrammar[] = {
    {"start", "global_statement_list", 0},

    {"integer", "DECINTEGER", 0},
    {"integer", "HEXINTEGER", 0},
    {"integer", "BININTEGER", 0},
    {"integer", "OCTINTEGER", 0},
    {"integer", "CHARACTER", 0},

    {"global_statement_list", "global_statement", 0},
    {"global_statement_list", "global_statement_list:1 global_statement:2", SCR_NODE_List},

    {"global_statement", "func_decl", 0},
    {"global_statement", "class_decl", 0},
    {"global_statement", "\"import\" IDENTIFIER:1 ';'", SCR_NODE_GlobalImport},

    {"class_decl", "\"class\" IDENTIFIER:1 '{' class_statement_list:2 '}'", SCR_NODE_ClassDecl},

    {"class_statement_list", "class_statement", 0},
    {"class_statement_list", "class_statement_list:1 class_statement:2", SCR_NODE_List},

    {"class_statement", "func_decl", 0},

    {"func_decl", "func_def:1 ';'", SCR_NODE_FuncDeclPrototype},
    {"func_decl", "func_def:1 '{' '}'", SCR_NODE_FuncDecl},
    {"func_decl", "func_def:1 '{' statement_list:2 '}'", SCR_NODE_FuncDecl},

    {"func_def", "func_def_body:2", SCR_NODE_FuncDef},
    {"func_def", "func_modifier_list:1 func_def_body:2", SCR_NODE_FuncDef},

    {"func_modifier_list", "func_modifier", 0},
    {"func_modifier_list", "func_modifier_list:1 func_modifier:2", SCR_NODE_List},

    {"func_modifier", "\"native\":0", SCR_NODE_FuncModNative},
    {"func_modifier", "\"final\":0", SCR_NODE_FuncModFinal},
    {"func_modifier", "\"constructor\":0", SCR_NODE_FuncModConstructor},
    {"func_modifier", "\"destructor\":0", SCR_NODE_FuncModDestructor},
    {"func_modifier", "\"public\":0", SCR_NODE_FuncModPublic},
    {"func_modifier", "\"protected\":0", SCR_NODE_FuncModProtected},
    {"func_modifier", "\"private\":0", SCR_NODE_FuncModPrivate},

    {"func_def_body", "func_specifier:1 IDENTIFIER:2", SCR_NODE_FuncDefBody},
    {"func_def_body", "func_specifier:1 IDENTIFIER:2 '(' ')'", SCR_NODE_FuncDefBody},
    {"func_def_body", "func_specifier:1 IDENTIFIER:2 '(' func_def_arg_list:3 ')'", SCR_NODE_FuncDefBody},

    {"func_specifier", "\"function\":0", 0},
    {"func_specifier", "\"function\" '(' var_type:1 ')'", 0},

    {"func_def_arg_list", "func_def_arg", 0},
    {"func_def_arg_list", "func_def_arg_list:1 ',' func_def_arg:2", SCR_NODE_List},

    {"func_def_arg", "var_type:1 IDENTIFIER:2", SCR_NODE_FuncDefArg},

    {"var_decl", "var_type:1 var_decl_ident_list:2", SCR_NODE_VarDecl},

    {"var_decl_ident_list", "var_decl_ident", 0},
    {"var_decl_ident_list", "var_decl_ident_list:1 ',' var_decl_ident:2", SCR_NODE_List},

    {"var_decl_ident", "IDENTIFIER:1", SCR_NODE_VarDeclIdent},
    {"var_decl_ident", "IDENTIFIER:1 '=' constant_expr:2", SCR_NODE_VarDeclIdent},

    {"var_type", "var_type_specifier:2", SCR_NODE_VarType},
    {"var_type", "var_type_modifier_list:1 var_type_specifier:2", SCR_NODE_VarType},

    {"var_type_modifier_list", "var_type_modifier", 0},
    {"var_type_modifier_list", "var_type_modifier_list:1 var_type_modifier:2", SCR_NODE_List},

    {"var_type_modifier", "\"unsigned\":0", SCR_NODE_VarTypeModUnsigned},
    {"var_type_modifier", "\"signed\":0", SCR_NODE_VarTypeModSigned},
    {"var_type_modifier", "\"const\":0", SCR_NODE_VarTypeModConst},

    {"var_type_specifier", "\"int\":0", SCR_NODE_VarTypeSpecInt},
    {"var_type_specifier", "\"float\":0", SCR_NODE_VarTypeSpecFloat},
    {"var_type_specifier", "\"string\":0", SCR_NODE_VarTypeSpecString},
    {"var_type_specifier", "\"vector\":0", SCR_NODE_VarTypeSpecVector},
    {"var_type_specifier", "\"axes\":0", SCR_NODE_VarTypeSpecAxes},
    {"var_type_specifier", "\"coords\":0", SCR_NODE_VarTypeSpecCoords},
    {"var_type_specifier", "\"object\" '<' IDENTIFIER:1 '>'", SCR_NODE_VarTypeSpecObject},
    {"var_type_specifier", "\"array\" '<' var_type:1 '>'", SCR_NODE_VarTypeSpecArray},
    {"var_type_specifier", "\"array\" '<' var_type:1 ',' integer:2 '>'", SCR_NODE_VarTypeSpecArray},
    {"var_type_specifier", "\"ref\" '<' var_type:1 '>'", SCR_NODE_VarTypeSpecRef},

    {"primary_expr", "integer", 0},
    {"primary_expr", "FLOAT", 0},
    {"primary_expr", "STRING", 0},
    {"primary_expr", "IDENTIFIER", 0},
    {"primary_expr", "'(' expr:1 ')'", 0},

    {"postfix_expr", "primary_expr", 0},
    {"postfix_expr", "postfix_expr:1 '[' expr:2 ']'", SCR_NODE_ArrayIndex},
    {"postfix_expr", "postfix_expr:1 '(' ')'", SCR_NODE_FuncCall},
    {"postfix_expr", "postfix_expr:1 '(' argument_expr_list:2 ')'", SCR_NODE_FuncCall},
    {"postfix_expr", "postfix_expr:1 '.' IDENTIFIER:2", SCR_NODE_Field},
    {"postfix_expr", "postfix_expr:1 \"++\"", SCR_NODE_PostInc},
    {"postfix_expr", "postfix_expr:1 \"--\"", SCR_NODE_PostDec},

    {"argument_expr_list", "argument_expr", 0},
    {"argument_expr_list", "argument_expr_list:1 ',' argument_expr:2", SCR_NODE_List},

    {"argument_expr", "mov_expr", 0},

    {"unary_expr", "postfix_expr", 0},
    {"unary_expr", "\"++\" unary_expr:1", SCR_NODE_PreInc},
    {"unary_expr", "\"--\" unary_expr:1", SCR_NODE_PreDec},
    {"unary_expr", "\"sizeof\" unary_expr:1", SCR_NODE_SizeOf},
    {"unary_expr", "'+' cast_expr:1", SCR_NODE_UnaryPlus},
    {"unary_expr", "'-' cast_expr:1", SCR_NODE_Neg},
    {"unary_expr", "'~' cast_expr:1", SCR_NODE_BNot},
    {"unary_expr", "'!' cast_expr:1", SCR_NODE_LNot},

    {"cast_expr", "unary_expr", 0},
    {"cast_expr", "\"cast\" '<' var_type:1 '>' '(' cast_expr:2 ')'", SCR_NODE_Cast},

    {"mul_expr", "cast_expr", 0},
    {"mul_expr", "mul_expr:1 '*' cast_expr:2", SCR_NODE_Mul},
    {"mul_expr", "mul_expr:1 '/' cast_expr:2", SCR_NODE_Div},
    {"mul_expr", "mul_expr:1 '%' cast_expr:2", SCR_NODE_Mod},

    {"add_expr", "mul_expr", 0},
    {"add_expr", "add_expr:1 '+' mul_expr:2", SCR_NODE_Add},
    {"add_expr", "add_expr:1 '-' mul_expr:2", SCR_NODE_Sub},

    {"shift_expr", "add_expr", 0},
    {"shift_expr", "shift_expr:1 \"<<\" add_expr:2", SCR_NODE_Shl},
    {"shift_expr", "shift_expr:1 \">>\" shift_expr:2", SCR_NODE_Shr},

    {"rel_expr", "shift_expr", 0},
    {"rel_expr", "rel_expr:1 '<' shift_expr:2", SCR_NODE_CmpLT},
    {"rel_expr", "rel_expr:1 '>' shift_expr:2", SCR_NODE_CmpGT},
    {"rel_expr", "rel_expr:1 \"<=\" shift_expr:2", SCR_NODE_CmpLE},
    {"rel_expr", "rel_expr:1 \">=\" shift_expr:2", SCR_NODE_CmpGE},

    {"equal_expr", "rel_expr", 0},
    {"equal_expr", "equal_expr:1 \"==\" rel_expr:2", SCR_NODE_CmpEQ},
    {"equal_expr", "equal_expr:1 \"!=\" rel_expr:2", SCR_NODE_CmpNE},

    {"band_expr", "equal_expr", 0},
    {"band_expr", "band_expr:1 '&' equal_expr:2", SCR_NODE_BAnd},

    {"bxor_expr", "band_expr", 0},
    {"bxor_expr", "bxor_expr:1 '^' band_expr:2", SCR_NODE_BXor},

    {"bor_expr", "bxor_expr", 0},
    {"bor_expr", "bor_expr:1 '|' bxor_expr:2", SCR_NODE_BOr},

    {"land_expr", "bor_expr", 0},
    {"land_expr", "land_expr:1 \"&&\" bor_expr:2", SCR_NODE_LAnd},

    {"lor_expr", "land_expr", 0},
    {"lor_expr", "lor_expr:1 \"||\" land_expr:2", SCR_NODE_LOr},

    {"question_expr", "lor_expr", 0},

    {"constant_expr", "question_expr", 0},

    {"mov_expr", "question_expr", 0},
    {"mov_expr", "unary_expr:1 '=' mov_expr:2", SCR_NODE_Mov},
    {"mov_expr", "unary_expr:1 \"*=\" mov_expr:2", SCR_NODE_MulMov},
    {"mov_expr", "unary_expr:1 \"/=\" mov_expr:2", SCR_NODE_DivMov},
    {"mov_expr", "unary_expr:1 \"%=\" mov_expr:2", SCR_NODE_ModMov},
    {"mov_expr", "unary_expr:1 \"+=\" mov_expr:2", SCR_NODE_AddMov},
    {"mov_expr", "unary_expr:1 \"-=\" mov_expr:2", SCR_NODE_SubMov},
    {"mov_expr", "unary_expr:1 \"<<=\" mov_expr:2", SCR_NODE_ShlMov},
    {"mov_expr", "unary_expr:1 \">>=\" mov_expr:2", SCR_NODE_ShrMov},
    {"mov_expr", "unary_expr:1 \"&=\" mov_expr:2", SCR_NODE_BAndMov},
    {"mov_expr", "unary_expr:1 \"^=\" mov_expr:2", SCR_NODE_BXorMov},
    {"mov_expr", "unary_expr:1 \"|=\" mov_expr:2", SCR_NODE_BOrMov},

    {"expr", "mov_expr", 0},
    {"expr", "expr:1 ',' mov_expr:2", SCR_NODE_List},

    {"statement_list", "statement", 0},
    {"statement_list", "statement_list:1 statement:2", SCR_NODE_List},

    {"statement", "declaration_statement", 0},
    {"statement", "jump_statement", 0},
    {"statement", "labeled_statement", 0},
    {"statement", "compound_statement", 0},
    {"statement", "expression_statement", 0},
    {"statement", "selection_statement", 0},
    {"statement", "iteration_statement", 0},

    {"declaration_statement", "var_decl:1 ';'", SCR_NODE_DeclVar},

    {"jump_statement", "\"goto\" IDENTIFIER:1 ';'", SCR_NODE_JumpGoto},
    {"jump_statement", "\"continue\":0 ';'", SCR_NODE_JumpContinue},
    {"jump_statement", "\"continue\" integer:1 ';'", SCR_NODE_JumpContinue},
    {"jump_statement", "\"break\":0 ';'", SCR_NODE_JumpBreak},
    {"jump_statement", "\"break\" integer:1 ';'", SCR_NODE_JumpBreak},
    {"jump_statement", "\"return\":0 ';'", SCR_NODE_JumpReturn},
    {"jump_statement", "\"return\" expr:1 ';'", SCR_NODE_JumpReturn},

    {"labeled_statement", "IDENTIFIER:1 ':' statement:2", SCR_NODE_LabelIdent},

    {"compound_statement", "'{':0 '}'", SCR_NODE_StmtEmpty},
    {"compound_statement", "'{' statement_list:1 '}'", 0},

    {"expression_statement", "';':0", SCR_NODE_StmtEmpty},
    {"expression_statement", "expr:1 ';'", 0},

    {"selection_statement", "\"if\" '(' expr:1 ')' statement:2", SCR_NODE_SelIf},
    {"selection_statement", "\"if\" '(' expr:1 ')' statement:2 \"else\" statement:3", SCR_NODE_SelIf},

    {"iteration_statement", "\"while\" '(' expr:1 ')' statement:2", SCR_NODE_IterWhile},
    {"iteration_statement", "\"do\" statement:1 \"while\" '(' expr:2 ')'", SCR_NODE_IterDoWhile},
    {"iteration_statement", "\"for\" '(' ';' ';' ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' expr:1 ';' ';' ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' ';' expr:2 ';' ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' expr:1 ';' expr:2 ';' ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' ';' ';' expr:3 ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' expr:1 ';' ';' expr:3 ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' ';' expr:2 ';' expr:3 ')' statement:4", SCR_NODE_IterFor},
    {"iteration_statement", "\"for\" '(' expr:1 ';' expr:2 ';' expr:3 ')' statement:4", SCR_NODE_IterFor},
};

// Skips a block comment, the "/*" already read: the token becomes a skipped one
// once "*/" is found.
void BlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token) {
  // Consumes the rest of the comment. For an unterminated comment, the exception's text becomes
  // the parse error.
  if (!SCR_PlumeSkipBlockComment(lexer, token))
    throw XScrPlumeException("Found block comment without terminating \"*/\"");
}

// Registration order: lexer tokens, then terminals binding their tags, then productions.
// GenerateStates comes last, once everything it builds its tables from is registered.
PLUME::IPrsParser* BuildScriptParser() {
  PLUME::IPrsParser* parser = PLUME::PRS_CreateParser(0);
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  // Literals are matched as written, so "If" does not match the keyword "if".
  lexer->SetCaseSensitive(true);
  // Level 1 stays current after this call, so the numeric and character tokens below sit at level
  // 1 beside identifiers and strings.
  SCR_PlumeRegisterCommonTokens(lexer, SCR_TAG_BLOCK_COMMENT, &BlockCommentIntercept, SCR_TAG_IDENTIFIER,
                                SCR_TAG_STRING);
  lexer->RegisterToken(SCR_TAG_FLOAT, lexer->GetBuiltinRegex(9));
  lexer->RegisterToken(SCR_TAG_DECINTEGER, lexer->GetBuiltinRegex(5));
  lexer->RegisterToken(SCR_TAG_HEXINTEGER, lexer->GetBuiltinRegex(6));
  lexer->RegisterToken(SCR_TAG_BININTEGER, lexer->GetBuiltinRegex(8));
  lexer->RegisterToken(SCR_TAG_OCTINTEGER, lexer->GetBuiltinRegex(7));
  lexer->RegisterToken(SCR_TAG_CHARACTER, lexer->GetBuiltinRegex(11));

  // The terminal names must be the ones the productions refer to, such as IDENTIFIER in
  // "\"import\" IDENTIFIER:1 ';'".
  for (const SScrTerminal& terminal : kTerminals) parser->RegisterTerminal(terminal.name, terminal.tag, terminal.value);
  for (const SScrProduction& production : kGrammar)
    parser->RegisterNonTerminal(production.rule, production.production, production.value);
  parser->GenerateStates();
  return parser;
}

// Made on first use, under the caller's client, and kept for the life of the process.
PLUME::IPrsParser* ScriptParser() {
  // A static local, built on the first call under whatever client is installed then;
  // SCR_ScriptTestText sets the kernel's heap client before that call. It is never released.
  static PLUME::IPrsParser* parser = BuildScriptParser();
  return parser;
}

// Writes the tree, one line per node, children indented by two more than their
// parent. Iterative, as a long statement list makes a tree as deep as it is long.
void DumpTree(PLUME::IPrsNode* root) {
  // A pending node, the child slot it fills (printed before its name) and its indent depth.
  struct SDumpItem {
    PLUME::IPrsNode* node;
    uint32_t index;
    uint32_t depth;
  };
  TDatArray<SDumpItem> pending;
  // The root is printed with slot 0.
  pending.AddItem({root, 0, 0});
  // Example: a List root with children A and B logs "0: List", then "  0: A" followed by all of
  // A's subtree at depth 4, and only then "  1: B".
  while (!pending.IsEmpty()) {
    // Copied by value, so the removal and the pushes below cannot change it.
    SDumpItem item = pending[pending.GetCount() - 1];
    pending.Remove(pending.GetCount() - 1);
    const char* indent = STR_Indent(item.depth);
    // A null child prints as NULL with its slot number and has no children to push.
    if (!item.node) {
      LOG_Logf("%s%d: NULL", indent, int(item.index));
      continue;
    }
    const char* name = SCR_GetNodeTypeName(item.node->GetType());
    if (!name) name = "?";
    // The token text is printed with %.*s, bounded by the token's length rather than by a
    // terminator.
    if (PLUME::SLexToken* token = item.node->GetToken())
      LOG_Logf("%s%d: %s \"%.*s\"", indent, int(item.index), name, int(token->length), token->text);
    else
      LOG_Logf("%s%d: %s", indent, int(item.index), name);
    // Pushed last child first, so that the first child is written next.
    for (uint32_t i = item.node->GetChildCount(); i-- > 0;)
      pending.AddItem({item.node->GetChild(i), i, item.depth + 2});
  }
}

// Whether the script holds a token at all: a parse of a script without any gives
// no tree and leaves the parser's error text as an earlier parse set it.
bool HoldsToken(PLUME::IPrsParser* parser, const char* text) {
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  // Same tab width as the parse, though only whether a token exists is used.
  lexer->SetInput(text, 0, 0, 4);
  try {
    // A first tag of 0 is read as the end of the text with no token, the same reading
    // SCR_PlumeParse uses.
    return lexer->NextToken(nullptr, false) != SCR_TAG_SKIP;
  } catch (const PLUME::XLibException&) {
    return true;  // an open block comment: the parse reported it
  }
}

}  // namespace

const char* SCR_GetNodeTypeName(int32_t type) {
  // Negative or too large types give null; type 0 gives the empty name.
  return type >= 0 && type < SCR_NODE_COUNT ? kNodeTypeNames[type] : nullptr;
}

bool SCR_ScriptTestText(const char* name, const char* text) {
  // A null text fails without any log. A null name is logged as empty.
  if (!text) return false;
  if (!name) name = "";
  int strayLine = 0, strayColumn = 0;
  // The length comes from strlen, so only a 0xFF byte can be found here. SCR_ScriptTest scans a
  // file's full length first to catch NULs.
  if (const char* stray = SCR_FindStrayByte(text, uint32_t(std::strlen(text)), "script", strayLine, strayColumn)) {
    // Stray bytes and parse errors both use the form "name(line) : syntax error(column) : text".
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", name, strayLine, strayColumn, stray);
    return false;
  }
  // Installed by hand rather than with CScrPlumeClientScope, so each return path below puts the
  // previous client back itself.
  PLUME::ILibClient* previous = PLUME::LIB_SetClient(SCR_PlumeGetClient());
  // The first call builds the parser, so building it also runs under the kernel's client.
  PLUME::IPrsParser* parser = ScriptParser();
  PLUME::IPrsNode* root = parser->Parse(text, 4);
  if (root) {
    // The tree is logged and released while the client it was parsed under is still installed.
    DumpTree(root);
    LOG_Warnf("Success");
    root->Release();
    PLUME::LIB_SetClient(previous);
    return true;
  }
  // Checked before GetError, because with no token the parser's error would be the text of an
  // earlier parse.
  if (!HoldsToken(parser, text)) {
    LOG_Warnf("%s : empty script: nothing but blanks and comments", name);
  } else {
    int line = 0;
    int column = 0;
    // GetError fills the line and column; a null error text is logged as empty.
    const char* error = parser->GetError(&line, &column);
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", name, line, column, error ? error : "");
  }
  PLUME::LIB_SetClient(previous);
  return false;
}

bool SCR_ScriptTest(const char* path) {
  CDatString text;
  if (!DISK_ReadWholeFile(path, text, SCR_SCRIPT_TEST_MOST_BYTES)) return false;
  // A NUL would end the text where the file goes on: the whole file is looked at.
  int line = 0, column = 0;
  // text.GetLength() counts past any NUL, unlike the strlen in SCR_ScriptTestText.
  if (const char* stray = SCR_FindStrayByte(*text, text.GetLength(), "script", line, column)) {
    LOG_Warnf("%s(%d) : syntax error(%d) : %s", path, line, column, stray);
    return false;
  }
  // The text is scanned there again, up to its first NUL. That finds nothing new once this scan
  // has passed.
  return SCR_ScriptTestText(path, *text);
}

}  // namespace TRV
