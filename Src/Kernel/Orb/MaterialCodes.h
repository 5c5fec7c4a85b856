// The codes of a material's settings, shared by the materials data, its dialog, the
// renderer and the material abilities: level flags, stage flags, blend factors
// (EEntMaterialBlend, Orb/EntMaterial.h), the texture-stage operation word and the
// texture-coordinate generation modes. The values are stored in .orb files.
//
// An operation word (colour or alpha) packs three bytes: byte 0 the operation,
// byte 1 argument 1, byte 2 argument 2; byte 3 is 0. An argument byte holds the
// source in bits 0-3, "Alpha Rep" (replicate alpha) in bit 4 and "One Minus" in
// bit 5.
#pragma once

#include <cstdint>

namespace TRV {

// Level flags.
constexpr uint32_t ORB_MATERIAL_TWO_SIDED = 0x1;
constexpr uint32_t ORB_MATERIAL_ALPHA_BLEND = 0x4;
constexpr uint32_t ORB_MATERIAL_NO_DEPTH_WRITE = 0x10000;

// Stage flags.
constexpr uint32_t ORB_STAGE_DISABLED = 0x1;
constexpr uint32_t ORB_STAGE_NO_FILTER = 0x2;

// Operation codes (byte 0 of an operation word).
enum EOrbStageOp : uint32_t {
  ORB_STAGEOP_DEFAULT = 0,
  ORB_STAGEOP_DISABLE = 1,
  ORB_STAGEOP_SELECTARG1 = 2,
  ORB_STAGEOP_SELECTARG2 = 3,
  ORB_STAGEOP_MODULATE = 4,
  ORB_STAGEOP_MODULATE2X = 5,
  ORB_STAGEOP_MODULATE4X = 6,
  ORB_STAGEOP_ADD = 7,
  ORB_STAGEOP_ADDSIGNED = 8,
  ORB_STAGEOP_ADDSIGNED2X = 9,
  ORB_STAGEOP_SUBTRACT = 10,
  ORB_STAGEOP_ADDSMOOTH = 11,
  ORB_STAGEOP_BLENDDIFFUSEALPHA = 12,
  ORB_STAGEOP_BLENDTEXTUREALPHA = 13,
  ORB_STAGEOP_BLENDCONSTANTALPHA = 14,
  ORB_STAGEOP_BLENDTEXTUREALPHAPM = 15,
  ORB_STAGEOP_BLENDCURRENTALPHA = 16,
  ORB_STAGEOP_PREMODULATE = 17,
  ORB_STAGEOP_MODALPHAADDCOLOR = 18,   // colour operation only
  ORB_STAGEOP_MODCOLORADDALPHA = 19,   // colour operation only
  ORB_STAGEOP_MODINVALPHAADDCOLOR = 20,  // colour operation only
  ORB_STAGEOP_MODINVCOLORADDALPHA = 21,  // colour operation only
  ORB_STAGEOP_BUMPENVMAP = 22,           // colour operation only
  ORB_STAGEOP_BUMPENVMAPLUMINANCE = 23,  // colour operation only
  ORB_STAGEOP_DOTPRODUCT3 = 24,
};

// Argument sources (bits 0-3 of an argument byte) and modifiers.
enum EOrbStageArg : uint32_t {
  ORB_STAGEARG_DEFAULT = 0,
  ORB_STAGEARG_CURRENT = 1,
  ORB_STAGEARG_TEXTURE = 2,
  ORB_STAGEARG_DIFFUSE = 3,
  ORB_STAGEARG_SPECULAR = 4,
  ORB_STAGEARG_CONSTANT = 5,
  ORB_STAGEARG_SOURCE_MASK = 0xF,
  ORB_STAGEARG_ALPHAREP = 0x10,
  ORB_STAGEARG_ONEMINUS = 0x20,
};

// The same fields in place in an operation word.
constexpr uint32_t ORB_STAGEWORD_OP_MASK = 0xFF;
constexpr uint32_t ORB_STAGEWORD_ARG1_MASK = 0xFF00;
constexpr uint32_t ORB_STAGEWORD_ARG1_SOURCE = 0xF00;
constexpr uint32_t ORB_STAGEWORD_ARG1_ALPHAREP = 0x1000;
constexpr uint32_t ORB_STAGEWORD_ARG1_ONEMINUS = 0x2000;
constexpr uint32_t ORB_STAGEWORD_ARG2_MASK = 0xFF0000;
constexpr uint32_t ORB_STAGEWORD_ARG2_SOURCE = 0xF0000;
constexpr uint32_t ORB_STAGEWORD_ARG2_ALPHAREP = 0x100000;
constexpr uint32_t ORB_STAGEWORD_ARG2_ONEMINUS = 0x200000;

// Texture-coordinate generation modes.
enum EOrbStageTexGen : uint32_t {
  ORB_STAGETEXGEN_NONE = 0,
  ORB_STAGETEXGEN_POSITION = 1,
  ORB_STAGETEXGEN_NORMAL = 2,
  ORB_STAGETEXGEN_REFLECTION = 3,
};

constexpr uint32_t ORB_StageWord(uint32_t op, uint32_t arg1, uint32_t arg2) {
  return (op & 0xFF) | ((arg1 & 0xFF) << 8) | ((arg2 & 0xFF) << 16);
}
constexpr uint32_t ORB_StageWordOp(uint32_t word) { return word & 0xFF; }
constexpr uint32_t ORB_StageWordArg1(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr uint32_t ORB_StageWordArg2(uint32_t word) { return (word >> 16) & 0xFF; }

// A code and the label the user sees for it.
struct SOrbMaterialCode {
  uint32_t code;
  const char* label;
};

// The blend factors: "Zero", "One", "SrcColor", "DstColor", "SrcAlpha", "DstAlpha",
// "SrcAlphaSat", "1-SrcColor", "1-DstColor", "1-SrcAlpha", "1-DstAlpha".
extern const SOrbMaterialCode ORB_MATERIAL_BLENDS[11];
// The operations, in code order 0 to 24.
extern const SOrbMaterialCode ORB_STAGE_OPS[25];
// The argument sources, 0 to 5.
extern const SOrbMaterialCode ORB_STAGE_ARG_SOURCES[6];
// The generation modes, 0 to 3.
extern const SOrbMaterialCode ORB_STAGE_TEXGENS[4];

// The label of `code` in `table` (`count` entries); null when the table lacks it.
const char* ORB_MaterialCodeLabel(const SOrbMaterialCode* table, uint32_t count, uint32_t code);

}  // namespace TRV
