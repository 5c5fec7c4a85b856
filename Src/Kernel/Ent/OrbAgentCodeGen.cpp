// Code generation: one statement tree of an action into bytecode.
#include <cstdint>
#include <vector>

#include "Core/File.h"
#include "Core/Log.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/TalGrammar.h"
#include "PlumeParser.h"

namespace TRV {

using PLUME::IPrsNode;

// Writes the code of one action. Lists (a statement list, the parameters of str)
// are walked with a loop over a shared work stack, and so are chains of `and` and
// `or`: like lists they are left-recursive, so the parser reduces them as it goes
// and a chain of any length costs it one stack entry. Only real nesting (if, set,
// random, chance, parentheses) recurses, and each level of it holds entries of the
// parser's stack, whose limit bounds the depth of the calls.
class COrbAgentScript::CCodeGen {
 public:
  // The words are gathered here and written to `code` by Flush, in one piece.
  CCodeGen(COrbAgentScript& script, COrbAgentAction& action, IFileWrite* code)
      : mScript(script),
        mAction(action),
        mCode(code),
        mBase(code->FileTell() / sizeof(uint32_t)),
        mWords(script.mCodeScratch),
        mPending(script.mWalkScratch) {
    mWords.clear();
    mPending.clear();
  }
  CCodeGen(const CCodeGen&) = delete;
  CCodeGen& operator=(const CCodeGen&) = delete;

  // The code of a statement or statement list; null generates nothing.
  void Statements(IPrsNode* node) {
    const size_t base = mPending.size();
    mPending.push_back(node);
    while (mPending.size() > base) {
      IPrsNode* next = Pop();
      if (!next) continue;
      if (next->GetType() == TAL_NODE_List) {
        mPending.push_back(next->GetChild(1));
        mPending.push_back(next->GetChild(0));
        continue;
      }
      Node(next);
    }
  }

  // Writes the words generated so far to the stream; false when it refuses them.
  bool Flush() {
    const bool written = mCode->FileWrite(mWords.data(), uint32_t(mWords.size() * sizeof(uint32_t)));
    mWords.clear();
    return written;
  }

 private:
  IPrsNode* Pop() {
    IPrsNode* node = mPending.back();
    mPending.pop_back();
    return node;
  }

  void Word(uint32_t word) { mWords.push_back(word); }
  // A float operand; `field` names it in the error of a number it cannot hold.
  void Float(IPrsNode* node, const char* field) {
    const float value = mScript.mNameCache ? mScript.mNameCache->Float(node) : TAL_LeafFloat(node);
    Word(AGENT_FloatWord(TAL_CheckFloat(node, value, field)));
  }
  // The index of the next word, counted from the start of the stream.
  uint32_t Here() const { return mBase + uint32_t(mWords.size()); }
  // Writes a 0 word to be patched later; returns its index.
  uint32_t Placeholder() {
    const uint32_t at = Here();
    Word(0);
    return at;
  }
  void Patch(uint32_t at, uint32_t value) { mWords[at - mBase] = value; }

  // Enters the name or quoted text of leaf `node` into the action's string table
  // (equal handles share one entry); returns its index.
  uint32_t Enter(IPrsNode* node) {
    if (!TAL_IsLeaf(node, TAL_NODE_Identifier) && !TAL_IsLeaf(node, TAL_NODE_String))
      Unsupported("Unsupported node tag %d found (%s)", node);
    if (!mScript.mNameCache) mScratch = TAL_LeafName(node);
    const COrbRefString& name = mScript.mNameCache ? mScript.mNameCache->Name(node) : mScratch;
    TDatArray<COrbRefString>& strings = mAction.strings;
    for (uint32_t i = 0; i < strings.GetCount(); ++i)
      if (strings[i] == name) return i;
    return strings.AddItem(name);
  }
  // String `index` of the action (valid until the next Enter).
  const COrbRefString& Text(uint32_t index) const { return mAction.strings[index]; }

  uint32_t Channel(IPrsNode* node) {
    const COrbRefString& name = Text(Enter(node));
    const int32_t index = mScript.FindChannel(name);
    if (index < 0) throw XOrbAgentCompileError("Unrecognized channel name \"%s\"", *name);
    return uint32_t(index);
  }
  // The input's index; its name's string index in `string` when given.
  uint32_t Input(IPrsNode* node, uint32_t* string = nullptr) {
    const uint32_t entered = Enter(node);
    if (string) *string = entered;
    const COrbRefString& name = Text(entered);
    const int32_t index = mScript.FindInput(name);
    if (index < 0) throw XOrbAgentCompileError("Unrecognized input name \"%s\"", *name);
    return uint32_t(index);
  }
  // Checks that value `node` belongs to input `input`; returns its string index.
  uint32_t Value(IPrsNode* node, uint32_t input) {
    const uint32_t string = Enter(node);
    const COrbRefString& name = Text(string);
    if (mScript.FindInputValue(int32_t(input), name) < 0)
      throw XOrbAgentCompileError("Unrecognized value name \"%s\" for input \"%s\"", *name,
                                  *mScript.mInputs[input].name);
    return string;
  }
  // Only actions already in the table: those earlier in the text and this one.
  uint32_t Action(IPrsNode* node) {
    const COrbRefString& name = Text(Enter(node));
    const int32_t index = mScript.FindAction(name);
    if (index < 0) throw XOrbAgentCompileError("Unrecognized action name \"%s\"", *name);
    return uint32_t(index);
  }

  [[noreturn]] static void Unsupported(const char* format, IPrsNode* node) {
    const int32_t kind = node ? node->GetType() : TAL_NODE_None;
    throw XOrbAgentCompileError(format, int(kind), TAL_GetNodeName(kind));
  }

  SRandomContext& InnermostRandom(const char* outside) {
    if (mScript.mRandomContexts.IsEmpty()) throw XOrbAgentCompileError("%s", outside);
    return mScript.mRandomContexts[mScript.mRandomContexts.GetCount() - 1];
  }

  // The code that leaves a string on the stack: an input name gives its alias, a
  // quoted text itself, str(...) its parameters between STRB and STRE.
  void String(IPrsNode* node) {
    const size_t base = mPending.size();
    mPending.push_back(node);
    while (mPending.size() > base) {
      IPrsNode* next = Pop();
      if (!next) continue;
      switch (next->GetType()) {
        case TAL_NODE_List:
          mPending.push_back(next->GetChild(1));
          mPending.push_back(next->GetChild(0));
          break;
        case TAL_NODE_Identifier: {
          const uint32_t input = Input(next);
          Word(AGENT_OP_PUSHSI);
          Word(input);
          Word(1);
          break;
        }
        case TAL_NODE_String: {
          const uint32_t index = Enter(next);
          Word(AGENT_OP_PUSHS);
          Word(index);
          break;
        }
        case TAL_NODE_ParamStr:
          Word(AGENT_OP_STRB);
          String(next->GetChild(0));
          Word(AGENT_OP_STRE);
          break;
        default:
          Unsupported("Unsupported string block node tag %d found (%s)", next);
      }
    }
  }

  // A chain of `and` and `or`: each link is its left operand; COPY; JT (or) or JF
  // (and) past the right operand; POP; its right operand. The left operands nest
  // down the chain's left edge, so that edge is walked with a stack: the innermost
  // link's code comes first and each link ends where the next one's jump starts.
  void Chain(IPrsNode* node) {
    const size_t base = mPending.size();
    while (node && IsLink(node->GetType())) {
      mPending.push_back(node);
      node = node->GetChild(0);
    }
    Node(node);
    while (mPending.size() > base) {
      IPrsNode* link = Pop();
      Word(AGENT_OP_COPY);
      Word(link->GetType() == TAL_NODE_Or ? AGENT_OP_JT : AGENT_OP_JF);
      const uint32_t done = Placeholder();
      Word(AGENT_OP_POP);
      Node(link->GetChild(1));
      Patch(done, Here());
    }
  }
  static bool IsLink(int32_t kind) { return kind == TAL_NODE_Or || kind == TAL_NODE_And; }

  void Node(IPrsNode* node) {
    if (!node) return;
    const int32_t kind = node->GetType();
    switch (kind) {
      case TAL_NODE_If: {
        Node(node->GetChild(0));
        Word(AGENT_OP_JF);
        const uint32_t skip = Placeholder();
        Statements(node->GetChild(1));
        if (IPrsNode* otherwise = node->GetChild(2)) {
          Word(AGENT_OP_JMP);
          const uint32_t over = Placeholder();
          Patch(skip, Here());
          Statements(otherwise);
          Patch(over, Here());
        } else {
          Patch(skip, Here());
        }
        break;
      }
      case TAL_NODE_Or:
      case TAL_NODE_And:
        Chain(node);
        break;
      case TAL_NODE_Equals:
      case TAL_NODE_NotEquals: {
        const uint32_t input = Input(node->GetChild(0));
        const uint32_t value = Value(node->GetChild(1), input);
        Word(AGENT_OP_PUSHSI);
        Word(input);
        Word(0);
        Word(AGENT_OP_PUSHS);
        Word(value);
        Word(kind == TAL_NODE_Equals ? AGENT_OP_CMPEQ : AGENT_OP_CMPNE);
        break;
      }
      case TAL_NODE_Set:
      case TAL_NODE_Force: {
        const uint32_t channel = Channel(node->GetChild(0));
        // The check level, the larger of the two words, must hold the level plus 1
        // or 2.
        const uint32_t level = TAL_LeafIntegerWithin(node->GetChild(2), kind == TAL_NODE_Set ? 0xFFFFFFFEu : 0xFFFFFFFDu,
                                                     kind == TAL_NODE_Set ? "a \"set\" level" : "a \"force\" level");
        Word(AGENT_OP_SETB);
        Word(channel);
        const uint32_t end = Placeholder();
        Word(level + (kind == TAL_NODE_Set ? 1 : 2));  // check
        Word(level + 1);                               // bind
        Statements(node->GetChild(1));
        Word(AGENT_OP_SETE);
        Patch(end, Here());
        break;
      }
      case TAL_NODE_Random: {
        const uint32_t index = mScript.mRandomBlockCount++;
        Word(AGENT_OP_RND);
        Word(index);
        const uint32_t total = Placeholder();
        mScript.mRandomContexts.AddItem(SRandomContext{index, 0});
        Statements(node->GetChild(0));
        const uint32_t sum = mScript.mRandomContexts[mScript.mRandomContexts.GetCount() - 1].total;
        if (sum == 0)
          throw XOrbAgentCompileError("\"random\" blocks must have at least one \"chance\" block within them");
        if (sum > kChanceTotalLimit)
          throw XOrbAgentCompileError("\"random\" blocks cannot have a \"chance\" total exceeding 255.");
        Patch(total, sum);
        Word(AGENT_OP_POP);
        mScript.mRandomContexts.Remove(mScript.mRandomContexts.GetCount() - 1);
        break;
      }
      case TAL_NODE_Chance: {
        SRandomContext& context = InnermostRandom("\"chance\" blocks can only exist inside a \"random\" block");
        const uint32_t chance = TAL_LeafInteger(node->GetChild(0));
        if (chance == 0) throw XOrbAgentCompileError("\"chance\" blocks must have positive integer chance values");
        // Saturating, so that huge chances cannot wrap round to a small total.
        context.total = chance > 0xFFFFFFFFu - context.total ? 0xFFFFFFFFu : context.total + chance;
        Word(AGENT_OP_RCMP);
        Word(chance);
        Word(AGENT_OP_JF);
        const uint32_t skip = Placeholder();
        Statements(node->GetChild(1));
        Word(AGENT_OP_RCLOSE);
        Patch(skip, Here());
        break;
      }
      case TAL_NODE_Ifhas:
      case TAL_NODE_Ifhasno:
        String(node->GetChild(0));
        Word(kind == TAL_NODE_Ifhas ? AGENT_OP_IFHAS : AGENT_OP_IFHASNO);
        break;
      case TAL_NODE_Return:
        Word(AGENT_OP_RETURN);
        break;
      case TAL_NODE_Call: {
        const uint32_t action = Action(node->GetChild(0));
        Word(AGENT_OP_CALL);
        Word(action);
        break;
      }
      case TAL_NODE_Script:
        String(node->GetChild(0));
        Word(AGENT_OP_SCRIPT);
        break;
      case TAL_NODE_Blend:
      case TAL_NODE_Rate:
      case TAL_NODE_Duration:
        Word(kind == TAL_NODE_Blend ? AGENT_OP_BLEND : kind == TAL_NODE_Rate ? AGENT_OP_RATE : AGENT_OP_DURATION);
        Float(node->GetChild(0), kind == TAL_NODE_Blend  ? "a \"blend\" time"
                                 : kind == TAL_NODE_Rate ? "a \"rate\""
                                                         : "a \"duration\"");
        break;
      case TAL_NODE_Looping:
      case TAL_NODE_Restart:
      case TAL_NODE_WaitBlendIn:
      case TAL_NODE_WaitBlendOut:
      case TAL_NODE_BlendIn:
      case TAL_NODE_BlendNull: {
        // The six kinds and the six opcodes run in the same order.
        static const char* const kFields[] = {"a \"looping\" value",      "a \"restart\" value",
                                              "a \"waitblendin\" value",  "a \"waitblendout\" value",
                                              "a \"blendin\" value",      "a \"blendnull\" value"};
        Word(AGENT_OP_LOOPING + uint32_t(kind - TAL_NODE_Looping));
        Word(TAL_LeafIntegerWithin(node->GetChild(0), 0xFFFFFFFFu, kFields[kind - TAL_NODE_Looping]));
        break;
      }
      case TAL_NODE_Notify:
        String(node->GetChild(1));
        Word(AGENT_OP_NOTIFY);
        Float(node->GetChild(0), "a \"notify\" time");
        break;
      case TAL_NODE_Timer: {
        const uint32_t action = Action(node->GetChild(1));
        Word(AGENT_OP_TIMER);
        Float(node->GetChild(0), "a \"timer\" time");
        Word(action);
        break;
      }
      case TAL_NODE_SyncChannel:
      case TAL_NODE_ResetChannel: {
        const uint32_t channel = Channel(node->GetChild(0));
        Word(kind == TAL_NODE_SyncChannel ? AGENT_OP_SYNC : AGENT_OP_RESET);
        Word(channel);
        break;
      }
      case TAL_NODE_StartFrame:
      case TAL_NODE_Keepset:
        Word(kind == TAL_NODE_StartFrame ? AGENT_OP_SFRAME : AGENT_OP_SETKEEP);
        Float(node->GetChild(0), kind == TAL_NODE_StartFrame ? "a \"startframe\" value" : "a \"keepset\" time");
        Float(node->GetChild(1), kind == TAL_NODE_StartFrame ? "a \"startframe\" value" : "a \"keepset\" time");
        break;
      case TAL_NODE_Keepchance: {
        const uint32_t index = InnermostRandom("\"keepchance\" can only exist inside a \"random\" block").index;
        Word(AGENT_OP_RKEEP);
        Word(index);
        Float(node->GetChild(0), "a \"keepchance\" time");
        Float(node->GetChild(1), "a \"keepchance\" time");
        break;
      }
      case TAL_NODE_Bind: {
        uint32_t name = 0;
        const uint32_t input = Input(node->GetChild(0), &name);
        const uint32_t value = Value(node->GetChild(1), input);
        const SInput& record = mScript.mInputs[input];
        if (!(record.flags & kInputLocal))
          throw XOrbAgentCompileError(
              "Input \"%s\" is not local; only local inputs can be bound within actions", *record.name);
        Word(AGENT_OP_PUSHS);
        Word(name);
        Word(AGENT_OP_PUSHS);
        Word(value);
        Word(AGENT_OP_BIND);
        break;
      }
      default:
        Unsupported("Unsupported node tag %d found (%s)", node);
    }
  }

  COrbAgentScript& mScript;
  COrbAgentAction& mAction;
  IFileWrite* mCode;
  const uint32_t mBase;            // the stream's word position when generation began
  std::vector<uint32_t>& mWords;     // generated, not yet written
  std::vector<IPrsNode*>& mPending;  // lists being walked, innermost last
  COrbRefString mScratch;           // the last name entered, when there is no name cache
};

bool COrbAgentScript::CompileAction(COrbAgentAction* action, IPrsNode* tree, IFileWrite* code, bool propagate) {
  if (!action || !code) return false;
  CCodeGen generator(*this, *action, code);
  try {
    generator.Statements(tree);
  } catch (const XOrbAgentError& failure) {
    // The code up to the error stays in the stream, as it was generated.
    generator.Flush();
    if (propagate) throw;
    LOG_Logf("COrbAgentScript::CompileAction: %s", failure.GetMessage());
    mRandomContexts.Clear();
    return false;
  }
  if (!generator.Flush()) {
    if (propagate) throw XOrbAgentCompileError("Out of room for the code");
    LOG_Logf("COrbAgentScript::CompileAction: %s", "Out of room for the code");
    mRandomContexts.Clear();
    return false;
  }
  return true;
}

}  // namespace TRV
