// COrbAgentScript: the compiled form of one agent text.
//
// Compile parses a TAL text (Ent/TalGrammar.h), checks it and fills the tables:
// channels, inputs (with their values and transition tables), actions (each with
// its string table and bytecode, Ent/OrbAgentBytecode.h) and key tests. The code
// lives only in memory and is rebuilt from the text on every compile. After every
// compile, whatever its outcome, each user listed in the script (the run-time
// agents made from it) is told to bind anew, so none keeps indices into old tables.
//
// A script belongs to its agent object and is never copied: a copy of the object
// compiles its own script from its saved text, with an empty list of users.
//
// Names of channels, inputs, values and actions are shared strings, so every
// look-up ignores letter case. Not thread-safe: the application's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Ent/EntAgent.h"
#include "Ent/OrbAgentBytecode.h"
#include "Ent/OrbAgentError.h"
#include "Orb/OrbRefString.h"

namespace PLUME {
class ILexLexer;
class IPrsNode;
class IPrsParser;
struct SLexToken;
}  // namespace PLUME

namespace TRV {

class COrbAgentScript;
class COrbEntAgent;
class CTalNameCache;
class IFileWrite;

// What a script tells the run-time agents listed in it.
class IOrbAgentScriptUser {
 public:
  // The script was compiled (successfully or not): drop every index into its old
  // tables and bind to the new ones.
  virtual void AgentScriptRebind() = 0;

 protected:
  ~IOrbAgentScriptUser() = default;
};

// One compiled action. Owned by its script's action table (moved, never copied,
// when the table grows).
class COrbAgentAction final : public IEntAgentAction {
 public:
  COrbAgentAction() = default;
  COrbAgentAction(const COrbRefString& actionName, COrbAgentScript* owner) : name(actionName), script(owner) {}
  COrbAgentAction(COrbAgentAction&& other) noexcept = default;
  COrbAgentAction& operator=(COrbAgentAction&& other) noexcept = default;
  COrbAgentAction(const COrbAgentAction&) = delete;
  COrbAgentAction& operator=(const COrbAgentAction&) = delete;
  ~COrbAgentAction() = default;

  const char* EntAgentActionGetName() override { return *name; }
  // Runs the action on `agent` (a COrbEntAgent; any other agent gives 0.0): the keep
  // of the first channel claimed after the run, 0.0 when none was claimed or the run
  // failed.
  float EntAgentActionExecute(IEntAgent* agent) override;

  COrbRefString name;
  TDatArray<COrbRefString> strings;  // PUSHS operands index this
  TDatArray<uint32_t> code;          // ends with a 0 word once compiled; empty: no code
  COrbAgentScript* script = nullptr; // the owner
};

class COrbAgentScript {
 public:
  // Longest name or quoted text the compiler accepts, in characters.
  static constexpr uint32_t kNameLimit = 255;
  // Highest chance total of one random block.
  static constexpr uint32_t kChanceTotalLimit = 255;
  // Input flag: declared with a leading '.'; only actions may set it.
  static constexpr uint32_t kInputLocal = 2;

  // One named value of an input and its alias (the value name when none was given).
  struct SValue {
    COrbRefString name;
    COrbRefString alias;
  };
  struct SInput {
    COrbRefString name;
    TDatArray<SValue> values;  // a value's index is its position
    // Action names, value count x value count: row = the value left, column = the
    // value taken; an empty name is no action. Empty when the input has no
    // transition block.
    TDatArray<COrbRefString> transitions;
    uint32_t flags = 0;  // kInputLocal or 0
  };
  // A `call` binding sets only `action`, a `bind` binding only `input` and `value`.
  struct SBinding {
    COrbRefString action;
    COrbRefString input;
    COrbRefString value;
  };
  struct STest {
    COrbRefString key;      // the quoted key text without its quotes
    uint32_t release = 0;   // 0 onpress, 1 onrelease
    TDatArray<SBinding> bindings;
  };
  // The random block being compiled and the chances it has gathered so far.
  struct SRandomContext {
    uint32_t index;
    uint32_t total;
  };

  COrbAgentScript() = default;
  ~COrbAgentScript() = default;
  COrbAgentScript(const COrbAgentScript&) = delete;
  COrbAgentScript& operator=(const COrbAgentScript&) = delete;

  // Compiles `text`; `name` names it in messages (null: "Unnamed"). True when the
  // tables now hold the text. On a null text, a syntax error ("%s(%d) : syntax
  // error(%d) : %s" warning) or a compile error ("%s : %s" warning) the script is
  // left empty and the result is false. Every outcome ends by telling the listed
  // users to rebind. No agent exception leaves it. Two channels, inputs, values of
  // one input or actions of one name (letter case aside) are a compile error naming
  // both lines: the second could never be reached by its name. The last error is
  // kept for the caller's box (GetLastError).
  bool Compile(const char* text, const char* name);
  // The same for the `length` bytes at `text` (a file as read). A NUL byte or the
  // byte 0xFF among them is a syntax error naming its line: no TAL text holds
  // either, and the lexer would take it for the end of the text, leaving what
  // follows neither compiled nor reported.
  bool Compile(const char* text, uint32_t length, const char* name);
  // The warning the last failed compile logged ("" after a success, and for a null
  // text).
  const char* GetLastError() const { return *mLastError; }
  // The first NUL or 0xFF byte of the `length` bytes at `text`: its line and column
  // (from 1) and the words for it; null when there is none.
  static const char* StaticFindStrayByte(const char* text, uint32_t length, int& line, int& column);

  // Generates the code of statement tree `tree` (null: nothing) into `code` for
  // `action`, resolving names against this script's tables and entering every name
  // and quoted text met into the action's string table. With `propagate` a compile
  // error is thrown to the caller; without, it is logged ("COrbAgentScript::
  // CompileAction: %s"), the random-block context stack is emptied and the result
  // is false. The 0 word that ends an action is the caller's to write.
  bool CompileAction(COrbAgentAction* action, PLUME::IPrsNode* tree, IFileWrite* code, bool propagate);

  // Runs `action` on `agent` with empty stacks; `first` receives the first channel
  // claimed (-1 when none). False when the action or agent is null, the action has
  // no code, or the run stopped on a bad operand or the call depth limit.
  static bool InterpretAction(COrbAgentAction* action, COrbEntAgent* agent, int32_t& first);

  // Runs the statements of `text` as a temporary action "!Immediate" of this script
  // on `agent` (bound to this script). The agent's extra channels resolve for the
  // length of the call, and random blocks of the text start afresh on every run.
  // Compiled code is kept in the agent's cache, keyed by the wrapped text. False on a
  // null text or agent, a syntax error, a text that is not one action's statements,
  // a compile error (nothing cached) or a failed run; each is logged. Whatever the
  // outcome, the script's tables are as before the call.
  bool ImmediateAction(const char* text, COrbEntAgent* agent, int32_t& first);

  // Calls nest at most this deep.
  static constexpr uint32_t kCallDepthLimit = 64;

  // Logs the listing of `action`'s code, one line per instruction ("Action: %s",
  // then "%04x: ..." lines, or "    No code"). A null action logs nothing.
  void Dump(const COrbAgentAction* action) const;

  // First index whose name has the same handle; -1 when none.
  int32_t FindChannel(const COrbRefString& name) const;
  int32_t FindInput(const COrbRefString& name) const;
  // The index of `value` among the values of input `input`; -1 when none or when
  // `input` is out of range.
  int32_t FindInputValue(int32_t input, const COrbRefString& value) const;
  int32_t FindAction(const COrbRefString& name) const;

  const TDatArray<COrbRefString>& GetChannels() const { return mChannels; }
  const TDatArray<SInput>& GetInputs() const { return mInputs; }
  TDatArray<COrbAgentAction>& GetActions() { return mActions; }
  const TDatArray<COrbAgentAction>& GetActions() const { return mActions; }
  const TDatArray<STest>& GetTests() const { return mTests; }
  // Random blocks numbered so far: after a compile, those of the whole text. Run-time
  // agents size their random states by it.
  uint32_t GetRandomBlockCount() const { return mRandomBlockCount; }
  void SetRandomBlockCount(uint32_t count) { mRandomBlockCount = count; }

  // The users told to rebind after each compile (not owned). Add appends (a user
  // may be listed more than once); Remove takes out every occurrence.
  void AddUser(IOrbAgentScriptUser* user);
  void RemoveUser(IOrbAgentScriptUser* user);
  const TDatArray<IOrbAgentScriptUser*>& GetUsers() const { return mUsers; }

  // The one process-wide TAL parser, built on the first call under the kernel's
  // library client and never released.
  static PLUME::IPrsParser* StaticGetParser();

  // The one parse entry of every TAL user. Parses `text` (tab width 4) under the
  // kernel's library client and returns the tree, which the caller releases. On any
  // failure returns null with the 1-based line and column and the error text in the
  // out-parameters (each may be null): a rejected text; an unterminated block
  // comment (its message, where the lexer stopped); a text without any token
  // ("Found \"(eoi)\"" at its end). The error text stays valid until the next parse.
  static PLUME::IPrsNode* StaticParse(const char* text, int* line, int* column, const char** error);

  // The intercept of the block-comment opener: reads to the closing "*/" and turns
  // the token into a skipped one; throws XOrbAgentParseError when the input ends first.
  static void StaticBlockCommentIntercept(PLUME::ILexLexer* lexer, PLUME::SLexToken* token);

 private:
  class CCodeGen;

  // Empties every table and the random-block context stack; the count goes to 0.
  void Empty();
  // Tells every listed user to rebind.
  void RebindUsers();
  // The compile steps after the parse; each throws XOrbAgentCompileError.
  void CompileSections(PLUME::IPrsNode* root);
  void CompileChannels(PLUME::IPrsNode* channels);
  void CompileInputs(PLUME::IPrsNode* inputs);
  void CompileActions(const TDatArray<PLUME::IPrsNode*>& items);
  void CompileTransition(PLUME::IPrsNode* transition);
  void CompileTest(PLUME::IPrsNode* test);

  TDatArray<COrbRefString> mChannels;  // a channel's index is its position
  TDatArray<SInput> mInputs;
  TDatArray<COrbAgentAction> mActions;
  TDatArray<STest> mTests;
  TDatArray<SRandomContext> mRandomContexts;  // innermost last; only while compiling
  uint32_t mRandomBlockCount = 0;
  TDatArray<IOrbAgentScriptUser*> mUsers;
  CTalNameCache* mNameCache = nullptr;  // while Compile runs: the names of its tree
  CDatString mLastError;                // the warning of the last failed compile
  // Scratch of the code generator, kept between actions so that each action does
  // not grow its own.
  std::vector<uint32_t> mCodeScratch;
  std::vector<PLUME::IPrsNode*> mWalkScratch;
};

}  // namespace TRV
