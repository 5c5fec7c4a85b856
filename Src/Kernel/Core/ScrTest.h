// The script test: a C-like script grammar built on the PLUME parser, and a check
// that parses a script and writes its tree, or the syntax error, to the log.
// Exported for hosts and tools; nothing in the studio calls it.
#pragma once

#include <cstdint>

namespace TRV {

// The node types of the script grammar, in value order, named as the dump prints them.
#define TRV_SCR_NODE_TYPES(X)                                                                                       \
  X(TermIdentifier) X(TermString) X(TermCharacter) X(TermFloat) X(TermDecInteger) X(TermHexInteger)               \
  X(TermBinInteger) X(TermOctInteger) X(List) X(GlobalImport) X(ClassDecl) X(FuncDeclPrototype) X(FuncDecl)        \
  X(FuncDef) X(FuncModNative) X(FuncModFinal) X(FuncModConstructor) X(FuncModDestructor) X(FuncModPublic)          \
  X(FuncModProtected) X(FuncModPrivate) X(FuncDefBody) X(FuncDefArg) X(VarDecl) X(VarDeclIdent) X(VarType)         \
  X(VarTypeModUnsigned) X(VarTypeModSigned) X(VarTypeModConst) X(VarTypeSpecInt) X(VarTypeSpecFloat)               \
  X(VarTypeSpecString) X(VarTypeSpecVector) X(VarTypeSpecAxes) X(VarTypeSpecCoords) X(VarTypeSpecObject)           \
  X(VarTypeSpecArray) X(VarTypeSpecRef) X(ArrayIndex) X(FuncCall) X(Field) X(PostInc) X(PostDec) X(PreInc)         \
  X(PreDec) X(SizeOf) X(UnaryPlus) X(Neg) X(BNot) X(LNot) X(Cast) X(Mul) X(Div) X(Mod) X(Add) X(Sub) X(Shl) X(Shr) \
  X(CmpLT) X(CmpGT) X(CmpLE) X(CmpGE) X(CmpEQ) X(CmpNE) X(BAnd) X(BXor) X(BOr) X(LAnd) X(LOr) X(Mov) X(MulMov)     \
  X(DivMov) X(ModMov) X(AddMov) X(SubMov) X(ShlMov) X(ShrMov) X(BAndMov) X(BXorMov) X(BOrMov) X(DeclVar)           \
  X(JumpGoto) X(JumpContinue) X(JumpBreak) X(JumpReturn) X(LabelIdent) X(StmtEmpty) X(SelIf) X(IterWhile)          \
  X(IterDoWhile) X(IterFor)

enum EScrNodeType : int32_t {
  SCR_NODE_None = 0,  // no node (pass-through productions)
#define TRV_SCR_NODE_ENUM(name) SCR_NODE_##name,
  TRV_SCR_NODE_TYPES(TRV_SCR_NODE_ENUM)
#undef TRV_SCR_NODE_ENUM
  SCR_NODE_COUNT  // 92: types 0 to 91
};

// The dump's name of a node type: "" for 0, "TermIdentifier" for 1 ... "IterFor"
// for 91; null for any other value.
const char* SCR_GetNodeTypeName(int32_t type);

// Parses the script file at `path` with the script grammar. On success writes the
// tree to the log, one line per node, then "Success" as a warning, and returns
// true. A syntax error is logged as "<path>(<line>) : syntax error(<column>) :
// <text>" (both counted from 1) and gives false, as does a file holding nothing
// but blanks and comments. A file that cannot be read gives false without a log
// line; one of more than SCR_SCRIPT_TEST_MOST_BYTES is refused from its size
// before it is read, with a log line giving its size and the limit.
bool SCR_ScriptTest(const char* path);

// The largest script file parsed: scripts are hand-written pages of text.
constexpr uint64_t SCR_SCRIPT_TEST_MOST_BYTES = uint64_t(16) << 20;

// The same on a zero-terminated script in memory; `name` stands for the path in
// the error line.
bool SCR_ScriptTestText(const char* name, const char* text);

}  // namespace TRV
