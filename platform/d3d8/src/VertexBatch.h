// Fixed-function transform and lighting of eight vertices at once, for draws whose
// lights are all directional and whose colours do not come from the vertices: the
// position to clip space, its clip outcode and place on screen, and the lit
// diffuse colour. A plain form and, on x86-64 processors that have it, a 256-bit
// vector form picked at run time; both do the one-vertex path's float operations
// in its order, lane by lane, so that every result is the same bit for bit.
// Internal.
#pragma once

#include <cstdint>

#include "SpanKernels.h"

namespace d3d8::detail {

constexpr int kBatchLanes = 8;
constexpr int kMaxBatchLights = 8;

// A draw's constants, decoded once.
struct VertexBatchSetup {
  float wvp[4][4];     // object to clip space (row vectors)
  float normal[3][3];  // object normals to camera space
  bool lit = false;
  bool normalise = false;  // normals scaled to unit length after the transform
  int lightCount = 0;
  float toLight[kMaxBatchLights][3];  // camera space, unit length
  float ambient[kMaxBatchLights][3];  // the material's ambient times the light's
  float diffuse[kMaxBatchLights][3];  // the material's diffuse times the light's
  float base[3];                      // emissive plus ambient times the scene's ambient
  float vpX, vpY, vpW, vpH, vpMinZ, vpMaxZ;
};

// Eight vertices side by side: inputs, then what TransformBatch fills in.
struct alignas(32) VertexLanes {
  float p[3][kBatchLanes];  // object-space position
  float n[3][kBatchLanes];  // object-space normal (read when lit)
  float pos[4][kBatchLanes];     // clip space
  float colour[3][kBatchLanes];  // lit red, green, blue, clamped to 0-1 (when lit)
  float q[kBatchLanes];          // 1 / w
  float x[kBatchLanes], y[kBatchLanes], z[kBatchLanes];  // on screen: pixels, and depth 0-1
  uint32_t code[kBatchLanes];    // clip outcode: bit i set outside plane i
};

// Fills out's outputs from its inputs, all eight lanes.
void TransformBatch(const VertexBatchSetup& setup, VertexLanes& lanes);

// Lets TransformBatch use forms up to `widest` where the processor has them (the
// default: all), so that both forms can be checked on one machine. Returns the
// form in use now. Process-wide; not for use while drawing.
SpanForm AllowVertexForms(SpanForm widest);

}  // namespace d3d8::detail
