// The vertex of the render window's buffers and of every line the renderer draws,
// and the window's vertex stream.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "View/D3DU.h"

namespace TRV {

// XYZ | NORMAL | DIFFUSE | SPECULAR | TEX3 | TEXCOORDSIZE4(1) | TEXCOORDSIZE4(2).
constexpr uint32_t RENDER_VERTEX_FVF = 0x2803D2;
// Vertices of the window's one dynamic buffer, which every fill of a frame shares.
constexpr uint32_t RENDER_VERTEX_BUFFER_SIZE = 32768;

// 72 bytes without padding, in the order the format code lays them out. The default
// constructor leaves every field as it is.
struct SRenderVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;   // ARGB
  uint32_t specular;  // ARGB
  float u, v;         // texture set 0
  float set1[4];      // texture set 1
  float set2[4];      // texture set 2
};
static_assert(sizeof(SRenderVertex) == 72, "the vertex buffer's stride");

// The stream the window fills and draws through.
struct SVertexStream {
  SVertexStream() = default;
  SVertexStream(const SVertexStream&) = delete;
  SVertexStream& operator=(const SVertexStream&) = delete;

  // The buffer that is used (the first), null when there is none.
  ID3DUVertexBuffer* StreamGetBuffer() const { return buffers.IsEmpty() ? nullptr : buffers[0]; }

  TDatArray<ID3DUVertexBuffer*> buffers;  // owned by the window; only the first is used
  uint32_t firstVertex = 0;               // where the most recent fill began
};

}  // namespace TRV
