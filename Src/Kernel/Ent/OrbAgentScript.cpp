/*
 * Compiles agent-language text into a script's tables: channels, inputs with their values and
 * aliases, actions as word code, a transition table per input, and test key bindings; it also
 * looks entries up by name. Compile first rejects stray bytes, then parses, and CompileSections
 * then takes the global items in a fixed order: the required channels, the optional inputs, the
 * actions, then the transitions, which resolve input, value and action names and so must come
 * after them, and finally the optional test. Every check throws XOrbAgentCompileError. Compile
 * catches it, empties the tables and records mLastError. Each outcome ends in RebindUsers, so
 * registered users re-read the tables.
 */
#include "Ent/OrbAgentScript.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Core/ScrPlume.h"
#include "Core/Str.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"

namespace TRV {

namespace {

// Releases a parse tree however the scope is left.
class CTreeHolder {
 public:
  explicit CTreeHolder(PLUME::IPrsNode* root) : mRoot(root) {}
  ~CTreeHolder() { Release(); }
  CTreeHolder(const CTreeHolder&) = delete;
  CTreeHolder& operator=(const CTreeHolder&) = delete;

  // May run early and again from the destructor; clearing the pointer makes the second call do
  // nothing.
  void Release() {
    if (mRoot) mRoot->Release();
    mRoot = nullptr;
  }

 private:
  PLUME::IPrsNode* mRoot;
};

// Closes a stream however the scope is left.
class CStreamHolder {
 public:
  explicit CStreamHolder(IFileReadWrite* stream) : mStream(stream) {}
  ~CStreamHolder() {
    if (mStream) mStream->FileClose();
  }
  CStreamHolder(const CStreamHolder&) = delete;
  CStreamHolder& operator=(const CStreamHolder&) = delete;

  IFileReadWrite* Get() const { return mStream; }

 private:
  IFileReadWrite* mStream;
};

// The line (from 1) of a leaf's token; 0 for a node without one.
int LeafLine(PLUME::IPrsNode* leaf) {
  // Token lines count from 0, so one is added; a leaf with no token gives 0.
  const PLUME::SLexToken* token = leaf ? leaf->GetToken() : nullptr;
  return token ? token->line + 1 : 0;
}

// The names of one kind declared so far and the line of each: a second of a name
// (letter case aside) could never be reached by it, as every look-up finds the
// first, so it is an error naming both lines.
class CDeclaredNames {
 public:
  // `kind` names the plural in the message ("actions").
  explicit CDeclaredNames(const char* kind) : mKind(kind) {}
  void Declare(const COrbRefString& name, PLUME::IPrsNode* leaf) {
    const auto placed = mLines.emplace(name.GetHandle(), LeafLine(leaf));
    if (placed.second) return;
    // The name as the second spells it (the shared string keeps the first's case).
    const PLUME::SLexToken* token = leaf->GetToken();
    // A token's text is not terminated at the name's end, so it is printed by length.
    throw XOrbAgentCompileError("Two %s are named \"%.*s\", on line %d and on line %d", mKind, int(token->length),
                                token->text, placed.first->second, LeafLine(leaf));
  }

 private:
  const char* mKind;
  std::unordered_map<uint32_t, int> mLines;  // name handle -> line
};

[[noreturn]] void ThrowUnsupported(const char* format, PLUME::IPrsNode* node) {
  // A null node reports TAL_NODE_None. The format receives the kind's number and then its name.
  const int32_t kind = node ? node->GetType() : TAL_NODE_None;
  throw XOrbAgentCompileError(format, int(kind), TAL_GetNodeName(kind));
}

// The single node of `kind` among the global items; null when there is none. A
// second one throws `multiple`.
PLUME::IPrsNode* FindSection(const TDatArray<PLUME::IPrsNode*>& items, int32_t kind, const char* multiple) {
  PLUME::IPrsNode* found = nullptr;
  for (PLUME::IPrsNode* item : items) {
    if (item->GetType() != kind) continue;
    // The scan runs over all items, so a second section anywhere throws, not only one next to the
    // first.
    if (found) throw XOrbAgentCompileError("%s", multiple);
    found = item;
  }
  return found;
}

}  // namespace

// Returns a message for the first stray byte with its line and column, or null when there is none.
const char* COrbAgentScript::StaticFindStrayByte(const char* text, uint32_t length, int& line, int& column) {
  return SCR_FindStrayByte(text, length, "TAL text", line, column);
}

bool COrbAgentScript::Compile(const char* text, const char* name) {
  // Null text passes a length of 0, and the other overload then fails on the null.
  return Compile(text, text ? uint32_t(std::strlen(text)) : 0, name);
}

bool COrbAgentScript::Compile(const char* text, uint32_t length, const char* name) {
  if (!name) name = "Unnamed";
  // Cleared first, so a successful compile leaves no error behind.
  mLastError = nullptr;
  // The old tables go first: a name they alone held is freed, so the new text's
  // spelling of it is the one interned and listed.
  Empty();
  if (!text) {
    // Users are rebound even on failure, because Empty has already cleared the tables they index.
    RebindUsers();
    return false;
  }
  int line = 0;
  int column = 0;
  if (const char* stray = StaticFindStrayByte(text, length, line, column)) {
    mLastError.Setf("%s(%d) : syntax error(%d) : %s", name, line, column, stray);
    LOG_Warnf("%s", *mLastError);
    RebindUsers();
    return false;
  }
  const char* error = "";
  PLUME::IPrsNode* root = StaticParse(text, &line, &column, &error);
  if (!root) {
    mLastError.Setf("%s(%d) : syntax error(%d) : %s", name, line, column, error);
    LOG_Warnf("%s", *mLastError);
    RebindUsers();
    return false;
  }
  CTreeHolder tree(root);
  CTalNameCache names;
  // The cache lives on this stack frame, so the pointer is cleared on every way out of the try,
  // including both catch arms.
  mNameCache = &names;
  try {
    CompileSections(root);
    mNameCache = nullptr;
  } catch (const XOrbAgentCompileError& failure) {
    mNameCache = nullptr;
    mLastError.Setf("%s : %s", name, failure.GetMessage());
    LOG_Warnf("%s", *mLastError);
    // Releasing here leaves nothing for the holder's destructor to release.
    tree.Release();
    Empty();
    RebindUsers();
    return false;
  } catch (...) {
    // Whatever else went wrong, no user is left holding indices into half-built tables.
    mNameCache = nullptr;
    tree.Release();
    Empty();
    RebindUsers();
    throw;
  }
  tree.Release();
  RebindUsers();
  return true;
}

// Transitions call FindInput, FindInputValue and FindAction, so they are compiled after the inputs
// and actions are in place.
void COrbAgentScript::CompileSections(PLUME::IPrsNode* root) {
  TDatArray<PLUME::IPrsNode*> items;
  TAL_FlattenList(root, items);

  PLUME::IPrsNode* channels = FindSection(items, TAL_NODE_Channels, "Multiple \"channels\" blocks found");
  // The only required section; inputs and test may be absent, and there may be any number of
  // transitions.
  if (!channels) throw XOrbAgentCompileError("\"channels\" block not found");
  CompileChannels(channels);

  if (PLUME::IPrsNode* inputs = FindSection(items, TAL_NODE_Inputs, "Multiple \"inputs\" blocks found"))
    CompileInputs(inputs);

  CompileActions(items);

  for (PLUME::IPrsNode* item : items)
    if (item->GetType() == TAL_NODE_Transition) CompileTransition(item);

  if (PLUME::IPrsNode* test = FindSection(items, TAL_NODE_Test, "Multiple \"test\" blocks found")) CompileTest(test);
}

void COrbAgentScript::CompileChannels(PLUME::IPrsNode* channels) {
  TDatArray<PLUME::IPrsNode*> list;
  TAL_FlattenList(channels->GetChild(0), list);
  CDeclaredNames declared("channels");
  for (PLUME::IPrsNode* node : list) {
    if (node->GetType() != TAL_NODE_Channel)
      ThrowUnsupported("Unsupported channel block node tag %d found (%s)", node);
    PLUME::IPrsNode* name = node->GetChild(0);
    if (!TAL_IsLeaf(name, TAL_NODE_Identifier))
      throw XOrbAgentCompileError("Unexpected child of Channel node; expecting Identifier");
    const COrbRefString channel = TAL_LeafName(name);
    declared.Declare(channel, name);
    mChannels.AddItem(channel);
  }
  // A channels block that holds no channels is an error as well.
  if (mChannels.IsEmpty()) throw XOrbAgentCompileError("No channels found");
}

void COrbAgentScript::CompileInputs(PLUME::IPrsNode* inputs) {
  TDatArray<PLUME::IPrsNode*> list;
  TDatArray<PLUME::IPrsNode*> values;
  TAL_FlattenList(inputs->GetChild(0), list);
  CDeclaredNames declared("inputs");
  for (PLUME::IPrsNode* node : list) {
    const int32_t kind = node->GetType();
    if (kind != TAL_NODE_InputExternal && kind != TAL_NODE_InputLocal)
      ThrowUnsupported("Unsupported input block node tag %d found (%s)", node);
    PLUME::IPrsNode* name = node->GetChild(0);
    if (!TAL_IsLeaf(name, TAL_NODE_Identifier))
      throw XOrbAgentCompileError("Unexpected child of Input node; expecting Identifier");
    const COrbRefString inputName = TAL_LeafName(name);
    declared.Declare(inputName, name);
    // AddDefault returns the new element's index. The reference is used only before the next input
    // is added.
    SInput& input = mInputs[mInputs.AddDefault(1)];
    input.name = inputName;
    input.flags = kind == TAL_NODE_InputLocal ? kInputLocal : 0;
    // The buffer is reused for each input, so it is emptied before every flatten.
    values.Remove(0, values.GetCount());
    TAL_FlattenList(node->GetChild(1), values);
    // The message's kind text must outlive declaredValues, which keeps only its pointer. Being
    // declared first, it is destroyed last.
    const CDatString valuesOf(STR_Va("values of input \"%s\"", *inputName));
    CDeclaredNames declaredValues(*valuesOf);
    for (PLUME::IPrsNode* value : values) {
      if (value->GetType() != TAL_NODE_InputValue)
        ThrowUnsupported("Unsupported input value block node tag %d found (%s)", value);
      PLUME::IPrsNode* valueName = value->GetChild(0);
      if (!TAL_IsLeaf(valueName, TAL_NODE_Identifier))
        throw XOrbAgentCompileError("Unexpected child of InputValue node; expecting Identifier");
      SValue entry;
      entry.name = TAL_LeafName(valueName);
      declaredValues.Declare(entry.name, valueName);
      // The alias is optional; without one it equals the value's name.
      if (PLUME::IPrsNode* alias = value->GetChild(1)) {
        if (!TAL_IsLeaf(alias, TAL_NODE_String))
          throw XOrbAgentCompileError("Unexpected child of InputValue node; expecting String");
        entry.alias = TAL_LeafName(alias);
      } else {
        entry.alias = entry.name;
      }
      input.values.AddItem(std::move(entry));
    }
  }
}

void COrbAgentScript::CompileActions(const TDatArray<PLUME::IPrsNode*>& items) {
  // Both start from zero before the first action is compiled, so the count covers this compile
  // only.
  mActions.Clear();
  mRandomBlockCount = 0;
  // One stream serves every action: each starts again at 0 and its code is what
  // was written up to the position after its end word.
  CStreamHolder stream(MEM_CreateMemoryFile(nullptr, 0));
  CDeclaredNames declared("actions");
  for (PLUME::IPrsNode* item : items) {
    if (item->GetType() != TAL_NODE_Action) continue;
    PLUME::IPrsNode* name = item->GetChild(0);
    if (!TAL_IsLeaf(name, TAL_NODE_Identifier))
      throw XOrbAgentCompileError("Unexpected child of Action node; expecting Identifier");
    const COrbRefString actionName = TAL_LeafName(name);
    declared.Declare(actionName, name);
    // The action is added before its code is compiled; the code is copied into it afterwards by
    // index.
    const uint32_t index = mActions.AddItem(COrbAgentAction(actionName, this));
    // The stream is rewound but not truncated, so the position after the end word, not the stream
    // size, marks this action's length.
    stream.Get()->FileSeek(0);
    CompileAction(&mActions[index], item->GetChild(1), stream.Get(), true);
    const uint32_t end = AGENT_OP_RETURN;
    // A failed write cannot leave an action without its end word; the compile fails instead.
    if (!stream.Get()->FileWrite(&end, sizeof(end))) throw XOrbAgentCompileError("Out of room for the code");
    const uint32_t bytes = stream.Get()->FileTell();
    TDatArray<uint32_t>& code = mActions[index].code;
    // The byte position becomes a word count. Example: a position of 24 gives 6 words, copied from
    // the start of the buffer.
    code.SetCount(bytes / sizeof(uint32_t));
    if (!code.IsEmpty()) std::memcpy(code.GetData(), stream.Get()->FileGetBuffer(), size_t(code.GetCount()) * 4);
  }
  if (mActions.IsEmpty()) throw XOrbAgentCompileError("No actions found");
}

void COrbAgentScript::CompileTransition(PLUME::IPrsNode* transition) {
  PLUME::IPrsNode* inputName = transition->GetChild(0);
  if (!TAL_IsLeaf(inputName, TAL_NODE_Identifier))
    throw XOrbAgentCompileError("Unexpected child of Transition node; expecting Identifier");
  const COrbRefString name = TAL_LeafName(inputName);
  const int32_t inputIndex = FindInput(name);
  if (inputIndex < 0) throw XOrbAgentCompileError("Unrecognized input name \"%s\" for transition", *name);
  SInput& input = mInputs[uint32_t(inputIndex)];
  // A non-empty table marks an input whose transition block has already been compiled.
  if (!input.transitions.IsEmpty())
    throw XOrbAgentCompileError("Input \"%s\" already has a transition block", *input.name);
  const uint32_t count = input.values.GetCount();
  // The table is count x count names; a count whose square passes the array's
  // 32-bit limit would wrap and be indexed past its end.
  if (uint64_t(count) * count * sizeof(COrbRefString) > 0xFFFFFFFFu)
    throw XOrbAgentCompileError("Input \"%s\" has too many values for a transition block", *input.name);
  // Row-major by value index: with 3 values, the cell from 1 to 2 is 1*3+2 = 5.
  input.transitions.AddDefault(count * count);

  // The name "None" maps to an empty name, meaning no action for that transition.
  const COrbRefString none("None");
  TDatArray<PLUME::IPrsNode*> list;
  TAL_FlattenList(transition->GetChild(1), list);
  for (PLUME::IPrsNode* item : list) {
    // Items of any other kind in the list are passed over without an error.
    if (item->GetType() != TAL_NODE_TransItem) continue;
    // An end left at -1 matches every value.
    int32_t ends[2] = {-1, -1};  // from, to
    // The from and to children may be absent, but the action child at index 2 must always be an
    // identifier.
    for (uint32_t i = 0; i < 3; ++i) {
      PLUME::IPrsNode* child = item->GetChild(i);
      if ((child || i == 2) && !TAL_IsLeaf(child, TAL_NODE_Identifier))
        throw XOrbAgentCompileError("Unexpected child of Transition item node; expecting Identifier");
    }
    for (uint32_t i = 0; i < 2; ++i) {
      PLUME::IPrsNode* child = item->GetChild(i);
      if (!child) continue;
      const COrbRefString valueName = TAL_LeafName(child);
      ends[i] = FindInputValue(inputIndex, valueName);
      if (ends[i] < 0)
        throw XOrbAgentCompileError("Unrecognized input value name \"%s\" for transition", *valueName);
    }
    COrbRefString action = TAL_LeafName(item->GetChild(2));
    if (action == none)
      action = COrbRefString();
    else if (FindAction(action) < 0)
      throw XOrbAgentCompileError("Unrecognized action name \"%s\" for transition", *action);
    // Items are applied in order, and later ones overwrite earlier cells. Example: "any to B : X"
    // followed by "A to B : Y" leaves Y in the cell from A to B and X in the other cells to B.
    for (uint32_t from = 0; from < count; ++from) {
      if (ends[0] >= 0 && from != uint32_t(ends[0])) continue;
      for (uint32_t to = 0; to < count; ++to) {
        if (ends[1] >= 0 && to != uint32_t(ends[1])) continue;
        input.transitions[from * count + to] = action;
      }
    }
  }
}

void COrbAgentScript::CompileTest(PLUME::IPrsNode* test) {
  TDatArray<PLUME::IPrsNode*> list;
  TDatArray<PLUME::IPrsNode*> binds;
  TAL_FlattenList(test->GetChild(0), list);
  for (PLUME::IPrsNode* item : list) {
    const int32_t kind = item->GetType();
    if (kind != TAL_NODE_OnPress && kind != TAL_NODE_OnRelease)
      ThrowUnsupported("Unsupported test block node tag %d found (%s)", item);
    PLUME::IPrsNode* key = item->GetChild(0);
    if (!TAL_IsLeaf(key, TAL_NODE_String))
      throw XOrbAgentCompileError("Unexpected child of OnPress/OnRelease node; expecting String");
    STest& record = mTests[mTests.AddDefault(1)];
    record.key = TAL_LeafName(key);
    // Stored as 0 or 1: 1 for a release, 0 for a press.
    record.release = kind == TAL_NODE_OnRelease ? 1 : 0;
    binds.Remove(0, binds.GetCount());
    TAL_FlattenList(item->GetChild(1), binds);
    // A binding is either an input and value pair or an action name. The names are stored as
    // written and are not resolved against the tables here.
    for (PLUME::IPrsNode* bind : binds) {
      SBinding binding;
      if (bind->GetType() == TAL_NODE_Bind) {
        if (!TAL_IsLeaf(bind->GetChild(0), TAL_NODE_Identifier))
          throw XOrbAgentCompileError("Unexpected onpress/onrelease input name node; expecting Identifier");
        if (!TAL_IsLeaf(bind->GetChild(1), TAL_NODE_Identifier))
          throw XOrbAgentCompileError("Unexpected onpress/onrelease input value node; expecting Identifier");
        binding.input = TAL_LeafName(bind->GetChild(0));
        binding.value = TAL_LeafName(bind->GetChild(1));
      } else if (bind->GetType() == TAL_NODE_Call) {
        if (!TAL_IsLeaf(bind->GetChild(0), TAL_NODE_Identifier))
          throw XOrbAgentCompileError("Unexpected onpress/onrelease call node; expecting Identifier");
        binding.action = TAL_LeafName(bind->GetChild(0));
      } else {
        ThrowUnsupported("Unsupported input value block node tag %d found (%s)", bind);
      }
      record.bindings.AddItem(std::move(binding));
    }
  }
}

// Users and mLastError are left as they are; only the compiled tables and the random block count
// go.
void COrbAgentScript::Empty() {
  mChannels.Clear();
  mInputs.Clear();
  mActions.Clear();
  mTests.Clear();
  mRandomContexts.Clear();
  mRandomBlockCount = 0;
}

void COrbAgentScript::RebindUsers() {
  // By index, reading the count anew: a user may take itself off the list.
  for (uint32_t i = 0; i < mUsers.GetCount(); ++i) mUsers[i]->AgentScriptRebind();
}

// Each look-up is a linear scan returning the first match, or -1 when there is none. Compiling
// rejects repeated names, so the first match is the only one.
int32_t COrbAgentScript::FindChannel(const COrbRefString& name) const {
  for (uint32_t i = 0; i < mChannels.GetCount(); ++i)
    if (mChannels[i] == name) return int32_t(i);
  return -1;
}

int32_t COrbAgentScript::FindInput(const COrbRefString& name) const {
  for (uint32_t i = 0; i < mInputs.GetCount(); ++i)
    if (mInputs[i].name == name) return int32_t(i);
  return -1;
}

int32_t COrbAgentScript::FindInputValue(int32_t input, const COrbRefString& value) const {
  // An out-of-range input index gives -1, just as an unknown value does.
  if (input < 0 || uint32_t(input) >= mInputs.GetCount()) return -1;
  const TDatArray<SValue>& values = mInputs[uint32_t(input)].values;
  for (uint32_t i = 0; i < values.GetCount(); ++i)
    if (values[i].name == value) return int32_t(i);
  return -1;
}

int32_t COrbAgentScript::FindAction(const COrbRefString& name) const {
  for (uint32_t i = 0; i < mActions.GetCount(); ++i)
    if (mActions[i].name == name) return int32_t(i);
  return -1;
}

void COrbAgentScript::AddUser(IOrbAgentScriptUser* user) {
  // A null user is ignored.
  if (user) mUsers.AddItem(user);
}

void COrbAgentScript::RemoveUser(IOrbAgentScriptUser* user) { mUsers.RemoveItem(user); }

}  // namespace TRV
