// The shader interpreter.
#include "ShaderVM.h"

namespace d3d8::detail {

void RunVertexProgram(const ShaderProgram&, const float (*)[4], const float (*)[4], float (*outputs)[4]) {
  for (int i = 0; i < kVertexOutputs; ++i)
    for (int k = 0; k < 4; ++k) outputs[i][k] = 0;
}

bool RunPixelProgram(const ShaderProgram&, const float*, const float*, const float* const*, const float (*)[4],
                     const TextureSampler&, float out[4]) {
  for (int k = 0; k < 4; ++k) out[k] = 0;
  return true;
}

}  // namespace d3d8::detail
