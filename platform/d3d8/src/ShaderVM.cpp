// Shader code: decoding tokens into an instruction list (trusting nothing) and
// running it per vertex or per pixel.
#include "ShaderVM.h"

#include <cmath>
#include <cstring>

#include "d3d8/ShaderTokens.h"

namespace d3d8::detail {
namespace {

using d3d8::ShaderFile;

// Operands an opcode takes: destination (0 or 1) and sources.
struct OpShape {
  // dst is 0 or 1 operand tokens; sources is the number of source tokens that follow it.
  uint8_t dst, sources;
  bool vertex, pixel;   // allowed in vertex / pixel shaders
  bool pixel12;         // pixel shaders from 1.2 only
};

// Indexed directly by the opcode value in Decode, so the entries must stay in opcode order, with
// exactly kOpCount_ of them.
const OpShape kShapes[kOpCount_] = {
    /*nop*/ {0, 0, true, true, false},   /*mov*/ {1, 1, true, true, false},  /*add*/ {1, 2, true, true, false},
    /*sub*/ {1, 2, true, true, false},   /*mad*/ {1, 3, true, true, false},  /*mul*/ {1, 2, true, true, false},
    /*rcp*/ {1, 1, true, false, false},  /*rsq*/ {1, 1, true, false, false}, /*dp3*/ {1, 2, true, true, false},
    /*dp4*/ {1, 2, true, true, true},    /*min*/ {1, 2, true, false, false}, /*max*/ {1, 2, true, false, false},
    /*slt*/ {1, 2, true, false, false},  /*sge*/ {1, 2, true, false, false}, /*exp*/ {1, 1, true, false, false},
    /*log*/ {1, 1, true, false, false},  /*lit*/ {1, 1, true, false, false}, /*dst*/ {1, 2, true, false, false},
    /*lrp*/ {1, 3, false, true, false},  /*frc*/ {1, 1, true, false, false}, /*m4x4*/ {1, 2, true, false, false},
    /*m4x3*/ {1, 2, true, false, false}, /*m3x4*/ {1, 2, true, false, false}, /*m3x3*/ {1, 2, true, false, false},
    /*m3x2*/ {1, 2, true, false, false}, /*expp*/ {1, 1, true, false, false}, /*logp*/ {1, 1, true, false, false},
    /*cnd*/ {1, 3, false, true, false},  /*cmp*/ {1, 3, false, true, true},  /*tex*/ {1, 0, false, true, false},
    /*texcoord*/ {1, 0, false, true, false}, /*texkill*/ {1, 0, false, true, false}, /*def*/ {1, 0, true, true, false},
};

// Register counts by file for vertex and pixel shaders (0: not allowed).
int FileSize(bool pixel, uint8_t file, bool destination) {
  // Pixel shaders have 2 temps, 2 colour inputs, 8 constants and 4 texture registers; inputs and
  // constants can only be read.
  if (pixel) {
    switch (file) {
      case kFileTemp: return 2;
      case kFileInput: return destination ? 0 : 2;
      case kFileConst: return destination ? 0 : 8;
      case kFileTexture: return 4;
      default: return 0;
    }
  }
  switch (file) {
    case kFileTemp: return 12;
    case kFileInput: return destination ? 0 : 16;
    case kFileConst: return destination ? 0 : 96;
    // The address register can only be written; the output files (position, colours, texture
    // coordinates) can only be written, never read.
    case kFileAddress: return destination ? 1 : 0;
    case kFileRastOut: return destination ? 3 : 0;
    case kFileAttrOut: return destination ? 2 : 0;
    case kFileTexCrdOut: return destination ? 8 : 0;
    default: return 0;
  }
}

// Fills o from one operand token; false rejects the token when its register, bits or modifier do
// not fit the shader kind and its role as destination or source.
bool DecodeOperand(uint32_t t, bool pixel, bool destination, uint32_t inputMask, VmOperand* o) {
  if (!(t & kOperandBit)) return false;
  o->file = static_cast<uint8_t>((t >> kFileShift) & 0xF);
  o->index = static_cast<uint16_t>(t & kRegisterMask);
  const int size = FileSize(pixel, o->file, destination);
  // Relative addressing is taken only from source tokens; on a destination the bit is left to the
  // stray-bit check below.
  o->relative = !destination && (t & kRelative);
  if (o->relative) {
    // Only vertex-shader constants may be indexed by a0, and the file size check is skipped
    // because the final index is only known at run time.
    if (pixel || o->file != kFileConst) return false;
  } else if (size == 0 || o->index >= size) {
    return false;
  }
  // The base offset of a relative read must still lie in c0-c95; a0 is added when the shader runs.
  if (o->relative && o->index >= 96) return false;
  if (destination) {
    o->mask = static_cast<uint8_t>((t >> kWriteMaskShift) & 0xF);
    // A write mask of zero, or any bit outside operand, register, file and mask, rejects the
    // token.
    if (o->mask == 0 || (t & ~(kOperandBit | kRegisterMask | (0xFu << kFileShift) | (0xFu << kWriteMaskShift))))
      return false;
  } else {
    if (t & ~(kOperandBit | kRegisterMask | (0xFu << kFileShift) | (0xFFu << kSwizzleShift) |
              (0xFu << kModifierShift) | kRelative))
      return false;
    const uint32_t sw = (t >> kSwizzleShift) & 0xFF;
    // Two bits per component from x upward: 0xE4 gives x=0, y=1, z=2, w=3, the identity swizzle.
    for (int k = 0; k < 4; ++k) o->swizzle[k] = static_cast<uint8_t>((sw >> (2 * k)) & 3);
    o->modifier = static_cast<uint8_t>((t >> kModifierShift) & 0xF);
    if (o->modifier > kModSignScaleNegate) return false;
    // Vertex shaders allow only negation among the source modifiers.
    if (!pixel && o->modifier != kModNone && o->modifier != kModNegate) return false;
    // A vertex input register is accepted only if its bit is set in the declared layout mask.
    if (o->file == kFileInput && !pixel && !(inputMask & (1u << o->index))) return false;
  }
  return true;
}

// Builds the program in a local and hands it to out only on success, so a failed decode leaves out
// untouched; callers must ensure tokens holds at least the version token.
bool Decode(const std::vector<DWORD>& tokens, bool pixel, uint32_t inputMask, std::shared_ptr<ShaderProgram>* out) {
  auto program = std::make_shared<ShaderProgram>();
  program->pixel = pixel;
  program->version = tokens[0];
  const uint32_t minor = tokens[0] & 0xFF;
  size_t i = 1;
  int arithmetic = 0, texture = 0;
  for (;;) {
    // Running past the tokens without reaching the end token fails.
    if (i >= tokens.size()) return false;
    const uint32_t t = tokens[i];
    if (t == kShaderEnd) break;
    if (t & kOperandBit) return false;
    const uint32_t op = t & kInstrOpMask;
    const size_t length = (t >> kInstrLengthShift) & 0xFF;
    // The check uses >= so that the instruction's operands fit and at least one token remains for
    // the end marker.
    if (op >= kOpCount_ || i + 1 + length >= tokens.size()) return false;
    const OpShape& shape = kShapes[op];
    // Rejects opcodes that the table does not allow for this shader kind, and dp4 or cmp in pixel
    // shaders older than 1.2.
    if (pixel ? (!shape.pixel || (shape.pixel12 && minor < 2)) : !shape.vertex) return false;
    VmInstruction in;
    in.op = static_cast<uint16_t>(op);
    in.saturate = t & kInstrSaturate;
    in.scale = static_cast<uint8_t>((t >> kInstrScaleShift) & 3);
    in.coIssue = t & kInstrCoIssue;
    // Saturate, result scale and co-issue are pixel-shader features only.
    if (!pixel && (in.saturate || in.scale || in.coIssue)) return false;
    if (t & ~(kInstrOpMask | (0xFFu << kInstrLengthShift) | kInstrSaturate | (3u << kInstrScaleShift) | kInstrCoIssue))
      return false;
    const uint32_t* operand = &tokens[i + 1];
    if (op == kOpDef) {
      // def is a constant register token followed by four float bit patterns, five tokens in all.
      if (length != 5 || (operand[0] & kOperandBit) == 0) return false;
      const uint32_t reg = operand[0] & kRegisterMask;
      if (((operand[0] >> kFileShift) & 0xF) != kFileConst || reg >= uint32_t(pixel ? 8 : 96)) return false;
      std::memcpy(program->defined[reg], operand + 1, 16);
      // One bit per constant, 32 per word: c40 sets bit 8 of word 1.
      program->definedMask[reg / 32] |= 1u << (reg % 32);
      // def adds no instruction, so it is counted against neither the instruction limits nor the
      // texture-first ordering.
      i += 1 + length;
      continue;
    }
    // The token count must equal the operand count exactly, so no extra tokens are skipped.
    if (length != size_t(shape.dst) + shape.sources) return false;
    if (shape.dst && !DecodeOperand(operand[0], pixel, true, inputMask, &in.dst)) return false;
    in.sourceCount = shape.sources;
    for (int s = 0; s < shape.sources; ++s)
      if (!DecodeOperand(operand[shape.dst + s], pixel, false, inputMask, &in.src[s])) return false;
    // Address register: only mov writes it. Texture ops act on t registers.
    if (in.dst.file == kFileAddress && op != kOpMov) return false;
    if ((op == kOpTex || op == kOpTexCoord || op == kOpTexKill) && in.dst.file != kFileTexture) return false;
    if (op == kOpTex || op == kOpTexCoord || op == kOpTexKill) {
      ++texture;
      if (arithmetic) return false;  // texture instructions come first
    } else if (op != kOpNop) {
      ++arithmetic;
    }
    // Matrix macros read 2 to 4 consecutive constants from the second source.
    if (op >= kOpM4x4 && op <= kOpM3x2 && !in.src[1].relative && in.src[1].file == kFileConst) {
      // m4x4 and m3x4 read 4 rows, m3x2 reads 2, and m4x3 and m3x3 read 3.
      const int rows = (op == kOpM4x4 || op == kOpM3x4) ? 4 : (op == kOpM3x2 ? 2 : 3);
      // For example, m4x4 reading from c93 would need c93-c96 and is rejected.
      if (in.src[1].index + rows > 96) return false;
    }
    // A temp matrix is always bounded as four rows, so r8 is the last allowed start even when
    // fewer rows are read.
    if (op >= kOpM4x4 && op <= kOpM3x2 && in.src[1].file == kFileTemp && in.src[1].index + 4 > 12) return false;
    program->code.push_back(in);
    i += 1 + length;
  }
  // Vertex shaders may hold at most 128 instructions; pixel shaders are limited by kind instead,
  // and nops count toward neither limit.
  if (!pixel && program->code.size() > 128) return false;
  if (pixel && (texture > 4 || arithmetic > 8)) return false;
  *out = std::move(program);
  return true;
}

// --- Running -------------------------------------------------------------------------------

struct VertexState {
  float r[12][4];
  int a0;
  float* outputs;  // [kVertexOutputs][4]
  const float (*inputs)[4];
  const float (*constants)[4];
  const ShaderProgram* program;
};

// A constant defined by the shader's own def wins over the caller's table, and any index outside
// 0-95 reads as zeros.
inline const float* ConstantOf(const ShaderProgram& p, const float (*constants)[4], int index) {
  static const float kZero[4] = {0, 0, 0, 0};
  if (index < 0 || index >= 96) return kZero;
  if (p.definedMask[index / 32] & (1u << (index % 32))) return p.defined[index];
  return constants[index];
}

inline void ApplyModifier(uint8_t modifier, float v[4]) {
  for (int k = 0; k < 4; ++k) {
    switch (modifier) {
      case kModNegate: v[k] = -v[k]; break;
      case kModComplement: v[k] = 1.0f - v[k]; break;
      case kModBias: v[k] = v[k] - 0.5f; break;
      case kModBiasNegate: v[k] = 0.5f - v[k]; break;
      // For example, 0.75 becomes 2 × 0.25 = 0.5, which maps 0-1 onto -1 to 1.
      case kModSignScale: v[k] = 2.0f * (v[k] - 0.5f); break;
      case kModSignScaleNegate: v[k] = -2.0f * (v[k] - 0.5f); break;
      default: break;
    }
  }
}

inline void Swizzle(const float* reg, const VmOperand& o, float v[4]) {
  // Components are picked first and the modifier applies afterward, so -r0.wwww negates w in all
  // four components.
  for (int k = 0; k < 4; ++k) v[k] = reg[o.swizzle[k]];
  if (o.modifier) ApplyModifier(o.modifier, v);
}

// Computes one arithmetic result from sources (already swizzled); false for ops
// that are not arithmetic.
inline void Arithmetic(uint16_t op, const float (*s)[4], float out[4]) {
  switch (op) {
    case kOpMov: for (int k = 0; k < 4; ++k) out[k] = s[0][k]; break;
    case kOpAdd: for (int k = 0; k < 4; ++k) out[k] = s[0][k] + s[1][k]; break;
    case kOpSub: for (int k = 0; k < 4; ++k) out[k] = s[0][k] - s[1][k]; break;
    case kOpMul: for (int k = 0; k < 4; ++k) out[k] = s[0][k] * s[1][k]; break;
    case kOpMad: for (int k = 0; k < 4; ++k) out[k] = s[0][k] * s[1][k] + s[2][k]; break;
    case kOpMin: for (int k = 0; k < 4; ++k) out[k] = s[0][k] < s[1][k] ? s[0][k] : s[1][k]; break;
    // Ties pick the first source, just as min's strict comparison picks the second.
    case kOpMax: for (int k = 0; k < 4; ++k) out[k] = s[0][k] >= s[1][k] ? s[0][k] : s[1][k]; break;
    case kOpSlt: for (int k = 0; k < 4; ++k) out[k] = s[0][k] < s[1][k] ? 1.0f : 0.0f; break;
    case kOpSge: for (int k = 0; k < 4; ++k) out[k] = s[0][k] >= s[1][k] ? 1.0f : 0.0f; break;
    // The first source is the weight: 0.25 gives a quarter of the second source plus three
    // quarters of the third.
    case kOpLrp: for (int k = 0; k < 4; ++k) out[k] = s[0][k] * s[1][k] + (1.0f - s[0][k]) * s[2][k]; break;
    case kOpCnd: for (int k = 0; k < 4; ++k) out[k] = s[0][k] > 0.5f ? s[1][k] : s[2][k]; break;
    case kOpCmp: for (int k = 0; k < 4; ++k) out[k] = s[0][k] >= 0.0f ? s[1][k] : s[2][k]; break;
    case kOpDp3: {
      float d = s[0][0] * s[1][0] + s[0][1] * s[1][1] + s[0][2] * s[1][2];
      out[0] = out[1] = out[2] = out[3] = d;
      break;
    }
    case kOpDp4: {
      float d = s[0][0] * s[1][0] + s[0][1] * s[1][1] + s[0][2] * s[1][2] + s[0][3] * s[1][3];
      out[0] = out[1] = out[2] = out[3] = d;
      break;
    }
    case kOpRcp: {
      // Scalar operations read the last component of the swizzled source.
      float x = s[0][3];
      // An input of exactly 1 gives exactly 1, and both +0 and -0 give +infinity.
      float v = x == 1.0f ? 1.0f : (x == 0.0f ? INFINITY : 1.0f / x);
      out[0] = out[1] = out[2] = out[3] = v;
      break;
    }
    case kOpRsq: {
      float x = std::fabs(s[0][3]);
      float v = x == 1.0f ? 1.0f : (x == 0.0f ? INFINITY : 1.0f / std::sqrt(x));
      out[0] = out[1] = out[2] = out[3] = v;
      break;
    }
    case kOpExp: {
      float v = std::exp2(s[0][3]);
      out[0] = out[1] = out[2] = out[3] = v;
      break;
    }
    case kOpLog: {
      float x = std::fabs(s[0][3]);
      // Zero gives -infinity rather than a value from log2.
      float v = x != 0.0f ? std::log2(x) : -INFINITY;
      out[0] = out[1] = out[2] = out[3] = v;
      break;
    }
    case kOpExpp: {
      // With w = 2.5: floor is 2, giving 4, 0.5, 2^2.5 and 1.
      float w = s[0][3], f = std::floor(w);
      out[0] = std::exp2(f);
      out[1] = w - f;
      out[2] = std::exp2(w);
      out[3] = 1.0f;
      break;
    }
    case kOpLogp: {
      float x = std::fabs(s[0][3]);
      if (x == 0.0f) {
        out[0] = -INFINITY, out[1] = 1.0f, out[2] = -INFINITY, out[3] = 1.0f;
      } else {
        int e;
        // For x = 8, frexp gives 0.5 and e = 4, so the outputs are exponent 3, mantissa 1.0 and
        // log 3.
        float m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
        out[0] = static_cast<float>(e - 1);
        out[1] = m * 2.0f;
        out[2] = std::log2(x);
        out[3] = 1.0f;
      }
      break;
    }
    case kOpFrc: for (int k = 0; k < 4; ++k) out[k] = s[0][k] - std::floor(s[0][k]); break;
    case kOpLit: {
      // x: N.L, y: N.H, w: power (clamped to +-128).
      float nl = s[0][0], nh = s[0][1], power = s[0][3];
      // Keeps the exponent strictly inside ±128 before pow is applied.
      if (power > 127.9961f) power = 127.9961f;
      if (power < -127.9961f) power = -127.9961f;
      out[0] = 1.0f;
      out[1] = nl > 0.0f ? nl : 0.0f;
      // Specular is nonzero only when both dot products are positive: nl 0.5, nh 0.5 and power 2
      // give 0.25.
      out[2] = (nl > 0.0f && nh > 0.0f) ? std::pow(nh, power) : 0.0f;
      out[3] = 1.0f;
      break;
    }
    case kOpDst:
      out[0] = 1.0f;
      out[1] = s[0][1] * s[1][1];
      out[2] = s[0][2];
      out[3] = s[1][3];
      break;
    default:
      // Tex, texcoord, texkill and def reach here and produce zeros.
      out[0] = out[1] = out[2] = out[3] = 0.0f;
      break;
  }
}

}  // namespace

bool DecodeVertexShader(const std::vector<DWORD>& tokens, const VertexLayout& layout,
                        std::shared_ptr<ShaderProgram>* program) {
  if (tokens.size() < 2 || (tokens[0] != D3DVS_VERSION(1, 0) && tokens[0] != D3DVS_VERSION(1, 1))) return false;
  // The layout's register mask limits which vertex input registers the code may read.
  return Decode(tokens, false, layout.regMask, program);
}

bool DecodePixelShader(const std::vector<DWORD>& tokens, std::shared_ptr<ShaderProgram>* program) {
  if (tokens.size() < 2 || (tokens[0] & 0xFFFFFF00u) != D3DPS_VERSION(1, 0) || (tokens[0] & 0xFF) > 3) return false;
  // The mask is 0 because input-register checks apply only to vertex shaders.
  return Decode(tokens, true, 0, program);
}

void RunVertexProgram(const ShaderProgram& program, const float (*inputs)[4], const float (*constants)[4],
                      float (*outputs)[4]) {
  // Temps and a0 start at zero on every call, so nothing carries over from one vertex to the next.
  float r[12][4] = {};
  int a0 = 0;
  for (int i = 0; i < kVertexOutputs; ++i) {
    outputs[i][0] = outputs[i][1] = outputs[i][2] = 0.0f;
    outputs[i][3] = (i == kOutPos || i == kOutD0 || i == kOutD1) ? 1.0f : 0.0f;
  }
  auto source = [&](const VmOperand& o, float v[4]) {
    const float* reg;
    switch (o.file) {
      case kFileTemp: reg = r[o.index]; break;
      case kFileInput: reg = inputs[o.index]; break;
      // After decoding, only constants remain as vertex sources other than temps and inputs;
      // relative reads add a0 to the base index.
      default: reg = ConstantOf(program, constants, o.relative ? a0 + o.index : o.index); break;
    }
    Swizzle(reg, o, v);
  };
  for (const VmInstruction& in : program.code) {
    float s[3][4], result[4];
    // All sources are read before any write, so a destination may also be one of its own sources.
    for (int k = 0; k < in.sourceCount; ++k) source(in.src[k], s[k]);
    const uint16_t op = in.op;
    if (op >= kOpM4x4 && op <= kOpM3x2) {
      // dst.i = dot(src0, row i of the matrix that starts at src1).
      const int rows = (op == kOpM4x4 || op == kOpM3x4) ? 4 : (op == kOpM3x2 ? 2 : 3);
      // m4x4 and m4x3 take four-component dot products, and the m3 forms take three.
      const int width = (op == kOpM4x4 || op == kOpM4x3) ? 4 : 3;
      result[0] = result[1] = result[2] = result[3] = 0.0f;
      for (int row = 0; row < rows; ++row) {
        // Each row uses src1's swizzle, modifier and relative flag, one register further on; rows
        // beyond the count leave their results at zero.
        VmOperand m = in.src[1];
        m.index = static_cast<uint16_t>(m.index + row);
        float mv[4];
        source(m, mv);
        float d = 0;
        for (int k = 0; k < width; ++k) d += s[0][k] * mv[k];
        result[row] = d;
      }
    } else if (op == kOpNop) {
      continue;
    } else {
      Arithmetic(op, s, result);
    }
    float* dst;
    switch (in.dst.file) {
      case kFileTemp: dst = r[in.dst.index]; break;
      case kFileAddress:
        // a0.x takes the floor of the value, kept inside the constant range.
        a0 = static_cast<int>(std::floor(result[0]));
        // A value outside ±96 becomes 96, so every later relative read (base index ≥ 0) falls
        // outside c0-c95 and reads zeros.
        if (a0 < -96 || a0 > 96) a0 = 96;
        continue;
      // Index 0 is the position, 1 is fog, and any other index is the point size.
      case kFileRastOut: dst = outputs[in.dst.index == 0 ? kOutPos : (in.dst.index == 1 ? kOutFog : kOutPts)]; break;
      case kFileAttrOut: dst = outputs[kOutD0 + in.dst.index]; break;
      // Texture coordinate outputs are the only remaining destination file, oTn mapping to slot
      // kOutT0 + n.
      default: dst = outputs[kOutT0 + in.dst.index]; break;
    }
    // Mask bit 0 is x through bit 3 for w.
    for (int k = 0; k < 4; ++k)
      if (in.dst.mask & (1u << k)) dst[k] = result[k];
  }
}

bool RunPixelProgram(const ShaderProgram& program, const float* diffuse, const float* specular,
                     const float* const* coords, const float (*constants)[4], const TextureSampler& sample,
                     float out[4]) {
  // Temps and texture registers start at zero, and v0 and v1 are filled with four floats each from
  // the interpolated colours.
  float r[2][4] = {}, t[4][4] = {}, v[2][4];
  std::memcpy(v[0], diffuse, 16);
  std::memcpy(v[1], specular, 16);
  auto source = [&](const VmOperand& o, float val[4]) {
    const float* reg;
    switch (o.file) {
      case kFileTemp: reg = r[o.index]; break;
      case kFileInput: reg = v[o.index]; break;
      case kFileTexture: reg = t[o.index]; break;
      // Only constants remain here; pixel shaders cannot index them with a0.
      default: reg = ConstantOf(program, constants, o.index); break;
    }
    Swizzle(reg, o, val);
  };
  // A co-issued pair reads the registers as they were before the pair.
  struct Pending {
    float* dst;
    float value[4];
    uint8_t mask;
  } pending[2];
  int pendingCount = 0;
  // Writes the held results in order, each through its own mask, then empties the queue.
  auto commit = [&]() {
    for (int p = 0; p < pendingCount; ++p)
      for (int k = 0; k < 4; ++k)
        if (pending[p].mask & (1u << k)) pending[p].dst[k] = pending[p].value[k];
    pendingCount = 0;
  };
  const size_t n = program.code.size();
  for (size_t i = 0; i < n; ++i) {
    const VmInstruction& in = program.code[i];
    float result[4];
    switch (in.op) {
      case kOpNop: continue;
      case kOpTex: {
        const int stage = in.dst.index;
        // Sampling writes t[stage] immediately, bypassing the co-issue queue, with the coordinates
        // of the stage that matches the register number.
        sample(stage, coords[stage], t[stage]);
        continue;
      }
      case kOpTexCoord: {
        const int stage = in.dst.index;
        for (int k = 0; k < 3; ++k) {
          float c = coords[stage][k];
          // Each coordinate is clamped to 0-1, and w is set to 1.
          t[stage][k] = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
        }
        t[stage][3] = 1.0f;
        continue;
      }
      case kOpTexKill: {
        const float* c = coords[in.dst.index];
        // The test reads the interpolated coordinates rather than the t register, and stops the
        // program as soon as any of x, y or z is negative.
        if (c[0] < 0.0f || c[1] < 0.0f || c[2] < 0.0f) return false;
        continue;
      }
      default: {
        float s[3][4];
        for (int k = 0; k < in.sourceCount; ++k) source(in.src[k], s[k]);
        Arithmetic(in.op, s, result);
      }
    }
    // Indexed by the instruction's scale field; the value 3 halves the result.
    static const float kScale[4] = {1.0f, 2.0f, 4.0f, 0.5f};
    for (int k = 0; k < 4; ++k) {
      // For example, 0.6 with ×2 gives 1.2, and the clamp below brings it to 1.
      float x = result[k] * kScale[in.scale];
      // Pixel shader registers hold -1 to 1; _sat clamps to 0 to 1.
      if (in.saturate) x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
      result[k] = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    }
    // Arithmetic destinations are decoded only as temps or texture registers, so anything other
    // than a temp is a texture register.
    float* dst = in.dst.file == kFileTemp ? r[in.dst.index] : t[in.dst.index];
    Pending& p = pending[pendingCount++];
    p.dst = dst;
    std::memcpy(p.value, result, 16);
    p.mask = in.dst.mask;
    // A result is held only when the next instruction is co-issued and the queue has room, so a
    // pair commits together after its second member and both read the pre-pair registers.
    const bool nextPairs = i + 1 < n && program.code[i + 1].coIssue && pendingCount < 2;
    if (!nextPairs) commit();
  }
  // Flushes anything still held once the loop ends.
  commit();
  // The pixel colour is r0, clamped to 0-1 in each component.
  for (int k = 0; k < 4; ++k) out[k] = r[0][k] < 0.0f ? 0.0f : (r[0][k] > 1.0f ? 1.0f : r[0][k]);
  return true;
}

}  // namespace d3d8::detail
