// The bytecode of compiled agent actions.
//
// An action's code is an array of 32-bit words: an opcode word followed by its
// operand words. Jump targets are word indices from the start of the action's
// code; float operands are IEEE single-precision bit patterns; string operands
// index the action's string table; input, channel and action operands index the
// script's tables. No word ever holds an object or an address, so compiled code
// needs no fixing up when objects move. Every action ends with a 0 word (RETURN).
#pragma once

#include <cstdint>
#include <cstring>

namespace TRV {

enum EOrbAgentOp : uint32_t {
  AGENT_OP_RETURN = 0,        // end of the action
  AGENT_OP_PUSHS = 1,         // string index
  AGENT_OP_PUSHSI = 2,        // input index, alias flag (1 alias text, 0 value name)
  AGENT_OP_COPY = 3,          //
  AGENT_OP_POP = 4,           //
  AGENT_OP_CMPEQ = 5,         //
  AGENT_OP_CMPNE = 6,         //
  AGENT_OP_JMP = 7,           // target
  AGENT_OP_JT = 8,            // target
  AGENT_OP_JF = 9,            // target
  AGENT_OP_SETB = 10,         // channel index, end target, check level, bind level
  AGENT_OP_SETE = 11,         //
  AGENT_OP_SETKEEP = 12,      // float a, float b
  AGENT_OP_CALL = 13,         // action index
  AGENT_OP_SCRIPT = 14,       //
  AGENT_OP_IFHAS = 15,        //
  AGENT_OP_IFHASNO = 16,      //
  AGENT_OP_BLEND = 17,        // float
  AGENT_OP_RATE = 18,         // float
  AGENT_OP_DURATION = 19,     // float
  AGENT_OP_LOOPING = 20,      // integer
  AGENT_OP_RESTART = 21,      // integer
  AGENT_OP_WAITBLENDIN = 22,  // integer
  AGENT_OP_WAITBLENDOUT = 23, // integer
  AGENT_OP_BLENDIN = 24,      // integer
  AGENT_OP_BLENDNULL = 25,    // integer
  AGENT_OP_NOTIFY = 26,       // float time
  AGENT_OP_TIMER = 27,        // float time, action index
  AGENT_OP_SYNC = 28,         // channel index
  AGENT_OP_RESET = 29,        // channel index
  AGENT_OP_SFRAME = 30,       // float a, float b
  AGENT_OP_STRB = 31,         //
  AGENT_OP_STRE = 32,         //
  AGENT_OP_RND = 33,          // random block index, chance total
  AGENT_OP_RCMP = 34,         // chance
  AGENT_OP_RCLOSE = 35,       //
  AGENT_OP_RKEEP = 36,        // random block index, float a, float b
  AGENT_OP_BIND = 37,         //
  AGENT_OP_COUNT = 38
};

// Operand words that follow each opcode.
inline constexpr uint8_t kAgentOperandCounts[AGENT_OP_COUNT] = {
    0, 1, 2, 0, 0, 0, 0, 1, 1, 1,  // RETURN PUSHS PUSHSI COPY POP CMPEQ CMPNE JMP JT JF
    4, 0, 2, 1, 0, 0, 0, 1, 1, 1,  // SETB SETE SETKEEP CALL SCRIPT IFHAS IFHASNO BLEND RATE DURATION
    1, 1, 1, 1, 1, 1, 1, 2, 1, 1,  // LOOPING RESTART WAITBLENDIN WAITBLENDOUT BLENDIN BLENDNULL NOTIFY TIMER SYNC RESET
    2, 0, 0, 2, 1, 0, 3, 0,        // SFRAME STRB STRE RND RCMP RCLOSE RKEEP BIND
};

// Operand words that follow opcode `op`; 0 for an opcode of AGENT_OP_COUNT or more.
inline uint32_t AGENT_GetOperandCount(uint32_t op) { return op < AGENT_OP_COUNT ? kAgentOperandCounts[op] : 0; }

// A float operand's word and back, bit for bit.
inline uint32_t AGENT_FloatWord(float value) {
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}
inline float AGENT_WordFloat(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof(value));
  return value;
}

}  // namespace TRV
