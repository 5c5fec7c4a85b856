// Running decoded vertex and pixel shaders. Internal.
#pragma once

#include "Device.h"

namespace d3d8::detail {

// One operand of a decoded instruction.
struct VmOperand {
  uint8_t file = 0;      // d3d8::ShaderFile
  uint8_t modifier = 0;  // d3d8::ShaderModifier (sources)
  uint8_t mask = 0xF;    // write mask (destination)
  bool relative = false; // c[a0.x + index]
  uint16_t index = 0;
  uint8_t swizzle[4] = {0, 1, 2, 3};
};

struct VmInstruction {
  uint16_t op = 0;
  uint8_t scale = 0;  // 0 none, 1 x2, 2 x4, 3 d2
  bool saturate = false;
  bool coIssue = false;  // runs with the instruction before it, reading the same state
  uint8_t sourceCount = 0;
  VmOperand dst;
  VmOperand src[3];
};

// Decoded shader code: the instruction list and the constants it defines.
struct ShaderProgram {
  bool pixel = false;
  uint32_t version = 0;
  std::vector<VmInstruction> code;
  uint32_t definedMask[3] = {0, 0, 0};  // constants c0-c95 the code defines
  float defined[96][4] = {};
};

// Vertex shader outputs: oPos, oD0, oD1, oT0-oT7, oFog, oPts.
enum : int { kOutPos = 0, kOutD0 = 1, kOutD1 = 2, kOutT0 = 3, kOutFog = 11, kOutPts = 12, kVertexOutputs = 13 };

// Samples texture stage `stage` at uvw (u, v, and w for cube maps) into out.
struct TextureSampler {
  void (*fn)(void* context, int stage, const float* uvw, float out[4]);
  void* context;
  void operator()(int stage, const float* uvw, float out[4]) const { fn(context, stage, uvw, out); }
};

// Runs a vertex program on the input registers with the constants; fills every
// output (unwritten ones are (0, 0, 0, 1) for colours and positions, 0 otherwise).
void RunVertexProgram(const ShaderProgram& program, const float (*inputs)[4], const float (*constants)[4],
                      float (*outputs)[4]);

// Runs a pixel program: v0 = diffuse, v1 = specular, t0-t3 from coords; out is r0.
// False when the pixel is killed (texkill).
bool RunPixelProgram(const ShaderProgram& program, const float* diffuse, const float* specular,
                     const float* const* coords, const float (*constants)[4], const TextureSampler& sample,
                     float out[4]);

}  // namespace d3d8::detail
