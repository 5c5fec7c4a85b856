// CEntVertexEval: the buffers into which one entity's vertex data for one frame is
// evaluated (points, normals, colours, tangent axes, eight texture stages).
//
// The caller (the renderer) points each buffer at its own storage, sets its range
// and the wanted flag; the entity's EntityVertexEval lets the model fill the wanted
// buffers with the rest pose and then lets the running abilities change them. The
// object never owns the storage it points at.
#pragma once

#include <cstdint>

namespace TRV {

// The numbers by which abilities name a buffer (AbilityVertexEvalGetUse). Any other
// number names no buffer.
enum EEntVertexEvalBuffer : uint32_t {
  ENT_VERTEXEVAL_POINTS = 1,      // VVec3 per element
  ENT_VERTEXEVAL_NORMALS = 2,     // VVec3 per element
  ENT_VERTEXEVAL_COLORS = 3,      // uint32_t ARGB per element
  ENT_VERTEXEVAL_TANGENTS = 4,    // two VVec3 per element: tangent, then binormal
  ENT_VERTEXEVAL_TEXSTAGE0 = 16,  // two floats (u, v) per element; stage s is 16 + s
  ENT_VERTEXEVAL_TEXSTAGE7 = 23,
};

class CEntVertexEval {
 public:
  // Buffer flags.
  enum : uint32_t {
    BUFFER_WANTED = 0x1,    // the caller wants the buffer filled
    BUFFER_SECOND = 0x2,    // the buffer also uses the second data block, which must then be set
    BUFFER_REPLACED = 0x4,  // a running ability replaces the content: the model does not fill it
  };
  // Control word.
  enum : uint32_t {
    CONTROL_SKIP_UNCHANGED = 0x1,  // skip the evaluation when the entity's state has not changed
  };
  // Positions of the descriptors in `buffers`.
  enum : uint32_t {
    BUFFER_POINTS = 0,
    BUFFER_NORMALS = 1,
    BUFFER_COLORS = 2,
    BUFFER_TANGENTS = 3,
    BUFFER_TEXSTAGE0 = 4,  // stage s at 4 + s
    BUFFER_COUNT = 12,
    TEXTURE_STAGE_COUNT = 8,
  };

  // One buffer descriptor.
  struct SBuffer {
    uint32_t flags;      // BUFFER_* bits
    void* data;          // the caller's element array, element `first` onwards is written
    void* data2;         // second element array, used with BUFFER_SECOND
    uint32_t first;      // index of the first element to evaluate
    uint32_t count;      // number of elements to evaluate from `first` on
    uint32_t evalStyle;  // points and normals: the level's evaluation style; 0 for the others

    // Fills the six fields in their order.
    void BufferSet(uint32_t aFlags, void* aData, void* aData2, uint32_t aFirst, uint32_t aCount,
                   uint32_t aEvalStyle) {
      flags = aFlags;
      data = aData;
      data2 = aData2;
      first = aFirst;
      count = aCount;
      evalStyle = aEvalStyle;
    }
    bool BufferIsWanted() const { return (flags & BUFFER_WANTED) != 0; }

    // Copies the elements `first` to `first + count - 1` of `source` (which holds
    // `sourceCount` elements of the buffer's element type) to the same positions of
    // `data`. Elements of the range that `source` does not hold are left as they
    // are. Returns how many were copied (0 without data).
    template <typename T>
    uint32_t BufferCopyRange(const T* source, uint32_t sourceCount) {
      if (!data || !source || first >= sourceCount) return 0;
      uint32_t n = sourceCount - first < count ? sourceCount - first : count;
      T* to = static_cast<T*>(data);
      for (uint32_t i = first; i < first + n; ++i) to[i] = source[i];
      return n;
    }
  };

  // Nothing wanted: every descriptor field, the control word and the signature are 0.
  CEntVertexEval();

  // The descriptor of a buffer kind (EEntVertexEvalBuffer); null for a number that
  // names no buffer.
  SBuffer* VertexEvalGetBuffer(uint32_t kind);
  // The position in `buffers` of a buffer kind; BUFFER_COUNT for a number that names
  // no buffer.
  static uint32_t StaticBufferIndex(uint32_t kind);
  // The buffer kind of position `index` (0 for an index not below BUFFER_COUNT).
  static uint32_t StaticBufferKind(uint32_t index);

  SBuffer buffers[BUFFER_COUNT];  // points, normals, colours, tangent axes, texture stages 0-7
  uint32_t control;               // CONTROL_* bits
  uint32_t signature;             // entity state last evaluated into this object; odd once set, 0 = none
};

}  // namespace TRV
