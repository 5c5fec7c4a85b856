// Building the line lists of the render window's wireframes.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "View/RenderVertex.h"

namespace TRV {

// A line vertex: unlit (normal (0, 0, 1)), coloured, without specular or texture.
inline SRenderVertex RenderLineVertex(const VVec3& p, uint32_t colour) {
  SRenderVertex v;
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.nx = 0.0f;
  v.ny = 0.0f;
  v.nz = 1.0f;
  v.diffuse = colour;
  v.specular = 0;
  v.u = v.v = 0.0f;
  for (float& f : v.set1) f = 0.0f;
  for (float& f : v.set2) f = 0.0f;
  return v;
}

inline void RenderAddLine(TDatArray<SRenderVertex>& lines, const VVec3& a, const VVec3& b, uint32_t colour) {
  lines.AddItem(RenderLineVertex(a, colour));
  lines.AddItem(RenderLineVertex(b, colour));
}

// Puts the device back on the fixed-function pipeline for lines: the vertex format
// of SRenderVertex, no pixel shader and stages 1-7 off. Wireframes come after
// batches that may have left their own shaders or extra stages behind, and the
// line drawing only resets stage 0.
void RenderSelectLineState();

}  // namespace TRV
