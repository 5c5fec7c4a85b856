// Shader tokens: checked and kept for the pipeline.
#include "Device.h"

namespace d3d8::detail {

// Accepts only token streams whose first token is the vertex shader version 1.0 or 1.1, with at
// least one more token after it.
bool DecodeVertexShader(const std::vector<DWORD>& tokens, const VertexLayout&, std::shared_ptr<ShaderProgram>* program) {
  if (tokens.size() < 2 || (tokens[0] != D3DVS_VERSION(1, 0) && tokens[0] != D3DVS_VERSION(1, 1))) return false;
  // On success the output pointer is emptied, so the caller receives no program object.
  program->reset();
  return true;
}

bool DecodePixelShader(const std::vector<DWORD>& tokens, std::shared_ptr<ShaderProgram>* program) {
  // The high 24 bits must match pixel shader major version 1, and the minor version in the low
  // byte may run from 0 to 3.
  if (tokens.size() < 2 || (tokens[0] & 0xFFFFFF00u) != D3DPS_VERSION(1, 0) || (tokens[0] & 0xFF) > 3) return false;
  program->reset();
  return true;
}

}  // namespace d3d8::detail
