// The listing of compiled actions, and the shape of each instruction.
#include <cstdint>

#include "Core/Log.h"
#include "Ent/OrbAgentBytecode.h"
#include "Ent/OrbAgentScript.h"

namespace TRV {


// Logs each instruction as its hex word offset, a mnemonic and its operands decoded into names or
// numbers. The walk steps by the same AGENT_GetOperandCount widths the interpreter uses, so both
// split the code at the same instruction boundaries. Unlike the interpreter, which stops at the
// first RETURN word, the listing goes on to the last word of the code, so anything placed after a
// RETURN is listed too.
void COrbAgentScript::Dump(const COrbAgentAction* action) const {
  if (!action) return;
  LOG_Logf("Action: %s", *action->name);
  const TDatArray<uint32_t>& code = action->code;
  if (code.IsEmpty()) {
    LOG_Logf("    No code");
    return;
  }
  // Indices out of range read as "": the listing never reads past a table.
  auto string = [&](uint32_t i) { return i < action->strings.GetCount() ? *action->strings[i] : ""; };
  // Channel, input and action operands index the script's own tables, while string operands index
  // the action's table.
  auto channel = [&](uint32_t i) { return i < mChannels.GetCount() ? *mChannels[i] : ""; };
  auto input = [&](uint32_t i) { return i < mInputs.GetCount() ? *mInputs[i].name : ""; };
  auto actionName = [&](uint32_t i) { return i < mActions.GetCount() ? *mActions[i].name : ""; };

  const uint32_t count = code.GetCount();
  for (uint32_t at = 0; at < count;) {
    const uint32_t op = code[at];
    const uint32_t operands = AGENT_GetOperandCount(op);
    // Because at < count, count - at - 1 cannot wrap. Example: 5 words, an opcode at 3 that takes
    // 2 operands leaves 1 word, so the listing stops there instead of reading past the end.
    if (operands > count - at - 1) break;  // a cut instruction: nothing more to list
    const uint32_t* w = &code[at + 1];
    // An operand word is reinterpreted as a float by AGENT_WordFloat, then widened to double for
    // the printf-style formats.
    auto f = [&](uint32_t i) { return double(AGENT_WordFloat(w[i])); };
    switch (op) {
      case AGENT_OP_RETURN: LOG_Logf("%04x: RETURN", at); break;
      case AGENT_OP_PUSHS: LOG_Logf("%04x: PUSHS %s", at, string(w[0])); break;
      case AGENT_OP_PUSHSI: LOG_Logf("%04x: PUSHSI %s (aliased %d)", at, input(w[0]), int(w[1])); break;
      case AGENT_OP_COPY: LOG_Logf("%04x: COPY", at); break;
      case AGENT_OP_POP: LOG_Logf("%04x: POP", at); break;
      case AGENT_OP_CMPEQ: LOG_Logf("%04x: CMPEQ", at); break;
      case AGENT_OP_CMPNE: LOG_Logf("%04x: CMPNE", at); break;
      case AGENT_OP_JMP: LOG_Logf("%04x: JMP %04x", at, w[0]); break;
      case AGENT_OP_JT: LOG_Logf("%04x: JT %04x", at, w[0]); break;
      case AGENT_OP_JF: LOG_Logf("%04x: JF %04x", at, w[0]); break;
      case AGENT_OP_SETB:
        // The check operand is the level a channel must already hold for the block to be skipped
        // to the target, and the bind operand is the level it takes when claimed.
        LOG_Logf("%04x: SETB %s %04x (check %d bind %d)", at, channel(w[0]), w[1], int(w[2]), int(w[3]));
        break;
      case AGENT_OP_SETE: LOG_Logf("%04x: SETE", at); break;
      case AGENT_OP_SETKEEP: LOG_Logf("%04x: SETKEEP %.3f %.3f", at, f(0), f(1)); break;
      case AGENT_OP_CALL: LOG_Logf("%04x: CALL %s", at, actionName(w[0])); break;
      case AGENT_OP_SCRIPT: LOG_Logf("%04x: SCRIPT", at); break;
      case AGENT_OP_IFHAS: LOG_Logf("%04x: IFHAS", at); break;
      case AGENT_OP_IFHASNO: LOG_Logf("%04x: IFHASNO", at); break;
      case AGENT_OP_BLEND: LOG_Logf("%04x: BLEND %.3f", at, f(0)); break;
      case AGENT_OP_RATE: LOG_Logf("%04x: RATE %.3f", at, f(0)); break;
      case AGENT_OP_DURATION: LOG_Logf("%04x: DURATION %.3f", at, f(0)); break;
      case AGENT_OP_LOOPING: LOG_Logf("%04x: LOOPING %d", at, int(w[0])); break;
      case AGENT_OP_RESTART: LOG_Logf("%04x: RESTART %d", at, int(w[0])); break;
      case AGENT_OP_WAITBLENDIN: LOG_Logf("%04x: WAITBLENDIN %d", at, int(w[0])); break;
      case AGENT_OP_WAITBLENDOUT: LOG_Logf("%04x: WAITBLENDOUT %d", at, int(w[0])); break;
      case AGENT_OP_BLENDIN: LOG_Logf("%04x: BLENDIN %d", at, int(w[0])); break;
      case AGENT_OP_BLENDNULL: LOG_Logf("%04x: BLENDNULL %d", at, int(w[0])); break;
      case AGENT_OP_NOTIFY: LOG_Logf("%04x: NOTIFY %f", at, f(0)); break;
      case AGENT_OP_TIMER: LOG_Logf("%04x: TIMER %f", at, f(0)); break;
      case AGENT_OP_SYNC: LOG_Logf("%04x: SYNC %s", at, channel(w[0])); break;
      case AGENT_OP_RESET: LOG_Logf("%04x: RESET %s", at, channel(w[0])); break;
      case AGENT_OP_SFRAME: LOG_Logf("%04x: SFRAME %.3f %.3f", at, f(0), f(1)); break;
      case AGENT_OP_STRB: LOG_Logf("%04x: STRB", at); break;
      case AGENT_OP_STRE: LOG_Logf("%04x: STRE", at); break;
      // The first operand is the random block's index into the agent's states, and the second is
      // the chance total its shuffle bag is dealt from.
      case AGENT_OP_RND: LOG_Logf("%04x: RND[%d] %d ", at, int(w[0]), int(w[1])); break;
      case AGENT_OP_RCMP: LOG_Logf("%04x: RCMP %d", at, int(w[0])); break;
      case AGENT_OP_RCLOSE: LOG_Logf("%04x: RCLOSE", at); break;
      case AGENT_OP_RKEEP: LOG_Logf("%04x: RKEEP[%d] %.3f %.3f", at, int(w[0]), f(1), f(2)); break;
      case AGENT_OP_BIND: LOG_Logf("%04x: BIND", at); break;
      default: LOG_Logf("%04x: UNKNOWN %d", at, int(op)); break;
    }
    // An opcode without operands advances one word; for example, SETB with its four operands
    // advances five.
    at += 1 + operands;
  }
}

}  // namespace TRV
