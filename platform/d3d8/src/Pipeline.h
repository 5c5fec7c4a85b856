// The rasteriser: turns a validated draw into pixels of the device's target.
// Internal.
#pragma once

#include "Device.h"

namespace d3d8::detail {

class Pipeline {
 public:
  Pipeline() = default;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  // Draws source with the device's states into its target; layout reads the
  // vertices, vertexLimit bounds every vertex index (already checked).
  void Draw(Device& device, const DrawSource& source, const VertexLayout& layout);
};

}  // namespace d3d8::detail
