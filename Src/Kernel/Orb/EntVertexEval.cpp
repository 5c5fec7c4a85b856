/*
 * Translates between ability buffer numbers and descriptor positions, and starts with every
 * descriptor empty.
 */
#include "Orb/EntVertexEval.h"

namespace TRV {

CEntVertexEval::CEntVertexEval() : control(0), signature(0) {
  for (SBuffer& buffer : buffers) buffer.BufferSet(0, nullptr, nullptr, 0, 0, 0);
}

uint32_t CEntVertexEval::StaticBufferIndex(uint32_t kind) {
  if (kind >= ENT_VERTEXEVAL_POINTS && kind <= ENT_VERTEXEVAL_TANGENTS) return kind - ENT_VERTEXEVAL_POINTS;
  // Stage kinds 16 to 23 land on positions 4 to 11; kind 18 gives 6.
  if (kind >= ENT_VERTEXEVAL_TEXSTAGE0 && kind <= ENT_VERTEXEVAL_TEXSTAGE7)
    return BUFFER_TEXSTAGE0 + (kind - ENT_VERTEXEVAL_TEXSTAGE0);
  // Kinds 0, 5 to 15 and above 23 give BUFFER_COUNT.
  return BUFFER_COUNT;
}

uint32_t CEntVertexEval::StaticBufferKind(uint32_t index) {
  if (index < BUFFER_TEXSTAGE0) return ENT_VERTEXEVAL_POINTS + index;
  if (index < BUFFER_COUNT) return ENT_VERTEXEVAL_TEXSTAGE0 + (index - BUFFER_TEXSTAGE0);
  return 0;
}

CEntVertexEval::SBuffer* CEntVertexEval::VertexEvalGetBuffer(uint32_t kind) {
  uint32_t index = StaticBufferIndex(kind);
  // An out-of-range position gives null instead of reading past buffers.
  return index < BUFFER_COUNT ? &buffers[index] : nullptr;
}

}  // namespace TRV
