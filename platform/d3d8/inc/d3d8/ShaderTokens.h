// The token encoding of shader code that the assembler writes and the device reads.
//
// Code is a DWORD array: a version token (D3DVS_VERSION / D3DPS_VERSION), then
// instructions, then kShaderEnd. An instruction token holds the opcode, how many
// tokens follow it, and for pixel shaders the co-issue flag and the result
// modifiers; the destination token comes next (if any), then one token per source.
// `def` is followed by its destination and four raw float tokens.
#pragma once

#include <cstdint>

namespace d3d8 {

constexpr uint32_t kShaderEnd = 0x0000FFFFu;

enum ShaderOp : uint16_t {
  kOpNop = 0,
  kOpMov,
  kOpAdd,
  kOpSub,
  kOpMad,
  kOpMul,
  kOpRcp,
  kOpRsq,
  kOpDp3,
  kOpDp4,
  kOpMin,
  kOpMax,
  kOpSlt,
  kOpSge,
  kOpExp,
  kOpLog,
  kOpLit,
  kOpDst,
  kOpLrp,
  kOpFrc,
  kOpM4x4,
  kOpM4x3,
  kOpM3x4,
  kOpM3x3,
  kOpM3x2,
  kOpExpp,
  kOpLogp,
  kOpCnd,
  kOpCmp,
  kOpTex,
  kOpTexCoord,
  kOpTexKill,
  kOpDef,
  kOpCount_
};

// Instruction token.
constexpr uint32_t kInstrOpMask = 0xFFFFu;
constexpr int kInstrLengthShift = 16;        // tokens that follow, 8 bits
constexpr uint32_t kInstrSaturate = 1u << 24;
constexpr int kInstrScaleShift = 25;         // 0 none, 1 _x2, 2 _x4, 3 _d2
constexpr uint32_t kInstrCoIssue = 1u << 30;

// Register files.
enum ShaderFile : uint8_t {
  kFileTemp = 0,      // r
  kFileInput = 1,     // v
  kFileConst = 2,     // c
  kFileAddress = 3,   // a0
  kFileTexture = 4,   // t (pixel shaders)
  kFileRastOut = 5,   // oPos 0, oFog 1, oPts 2
  kFileAttrOut = 6,   // oD0, oD1
  kFileTexCrdOut = 7  // oT0-oT7
};

// Operand tokens: bit 31 set; register number bits 0-10, file bits 12-15.
constexpr uint32_t kOperandBit = 1u << 31;
constexpr uint32_t kRegisterMask = 0x7FFu;
constexpr int kFileShift = 12;
// Destination: write mask bits 16-19 (x, y, z, w).
constexpr int kWriteMaskShift = 16;
// Source: swizzle bits 16-23 (two bits per output component, 0 = x .. 3 = w),
// modifier bits 24-27, relative addressing (c[a0.x + n]) bit 28.
constexpr int kSwizzleShift = 16;
constexpr uint32_t kIdentitySwizzle = 0xE4u;  // x y z w
constexpr int kModifierShift = 24;
constexpr uint32_t kRelative = 1u << 28;

enum ShaderModifier : uint8_t {
  kModNone = 0,
  kModNegate,      // -x
  kModComplement,  // 1 - x
  kModBias,        // x - 0.5
  kModBiasNegate,  // -(x - 0.5)
  kModSignScale,   // 2 (x - 0.5)   (_bx2)
  kModSignScaleNegate,
};

}  // namespace d3d8
