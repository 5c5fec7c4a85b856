// Running decoded vertex and pixel shaders. Internal.
#pragma once

#include "Device.h"

namespace d3d8::detail {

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
