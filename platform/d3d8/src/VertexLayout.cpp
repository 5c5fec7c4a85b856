// Vertex layouts from vertex-format codes and from shader declarations.
#include "Device.h"

namespace d3d8::detail {
namespace {

// Bytes that each declaration type takes in its stream, indexed by the type field.
// LayoutFromDeclaration adds this to the stream's running offset, so its type check must keep the
// index within these eight entries.
const uint8_t kTypeSize[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// Records one element and sets its register and stream bits. Both values must be below 32, or the
// shifts are undefined.
void Add(VertexLayout* l, uint8_t stream, uint8_t reg, uint8_t type, uint16_t offset) {
  l->elements.push_back({stream, reg, type, offset});
  l->regMask |= 1u << reg;
  l->streamMask |= 1u << stream;
}

}  // namespace

// Builds a one-stream layout in a fixed order: position, normal, diffuse, specular, then each
// texture set, each placed at the running offset. A code that FvfStride rejects with 0 returns
// false and leaves *layout untouched.
bool LayoutFromFvf(DWORD fvf, VertexLayout* layout) {
  UINT stride = FvfStride(fvf);
  if (stride == 0) return false;
  VertexLayout l;
  uint16_t offset = 0;
  Add(&l, 0, D3DVSDE_POSITION, D3DVSDT_FLOAT3, offset);
  offset += 12;
  if (fvf & D3DFVF_NORMAL) {
    Add(&l, 0, D3DVSDE_NORMAL, D3DVSDT_FLOAT3, offset);
    offset += 12;
  }
  if (fvf & D3DFVF_DIFFUSE) {
    Add(&l, 0, D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR, offset);
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    Add(&l, 0, D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR, offset);
    offset += 4;
  }
  static const uint8_t kComponents[4] = {2, 3, 4, 1};
  l.texCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  for (int i = 0; i < l.texCount; ++i) {
    // Set i's size field is bits 16+2i and 17+2i. With n floats the element type is FLOAT1 + n -
    // 1, and the set takes 4n bytes; for example, n = 2 adds 8.
    uint8_t n = kComponents[(fvf >> (16 + 2 * i)) & 3];
    l.texSize[i] = n;
    Add(&l, 0, static_cast<uint8_t>(D3DVSDE_TEXCOORD0 + i), static_cast<uint8_t>(D3DVSDT_FLOAT1 + n - 1), offset);
    offset += 4 * n;
  }
  // The stride is FvfStride's value, not the summed offset.
  l.fvfStride = stride;
  *layout = std::move(l);
  return true;
}

// Each STREAM token picks the stream that later REG and SKIP tokens fill. Each stream keeps its
// own offset. Any bad token fails the whole parse and leaves *layout untouched.
bool LayoutFromDeclaration(const DWORD* declaration, VertexLayout* layout) {
  if (!declaration) return false;
  VertexLayout l;
  int stream = -1;
  uint32_t offsets[kMaxStreams] = {};
  for (int i = 0;; ++i) {
    // Without an end token within 64 entries, the parse fails instead of reading further.
    if (i >= 64) return false;
    DWORD t = declaration[i];
    if (t == D3DVSD_END()) break;
    switch (D3DVSD_TOKENTYPE(t)) {
      case D3DVSD_TOKEN_STREAM:
        if ((t & 0x0FFFFFFFu) >= kMaxStreams) return false;
        stream = static_cast<int>(t & 0xFFFF);
        break;
      case D3DVSD_TOKEN_REG: {
        uint32_t reg = t & 0xFFFF, type = (t >> 16) & 0xFF;
        if (stream < 0 || reg >= kInputRegisters || type > D3DVSDT_SHORT4 || (t & 0x0F000000u)) return false;
        // A register used twice fails, so registers stay unique across all streams.
        if (l.regMask & (1u << reg)) return false;
        // The start offset must fit the 16-bit field. Only the start is checked.
        if (offsets[stream] > 0xFFFF) return false;
        Add(&l, static_cast<uint8_t>(stream), static_cast<uint8_t>(reg), static_cast<uint8_t>(type),
            static_cast<uint16_t>(offsets[stream]));
        offsets[stream] += kTypeSize[type];
        break;
      }
      case D3DVSD_TOKEN_SKIP:
        if (stream < 0) return false;
        // Skips a count of DWORDs: a count of 2 moves the offset 8 bytes and adds no element.
        offsets[stream] += 4 * (t & 0xFFFF);
        break;
      default:
        return false;
    }
  }
  *layout = std::move(l);
  return true;
}

}  // namespace d3d8::detail
