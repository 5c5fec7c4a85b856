#include "Pipeline.h"

namespace d3d8::detail {

void Pipeline::Draw(Device&, const DrawSource&, const VertexLayout&) {}

}  // namespace d3d8::detail
