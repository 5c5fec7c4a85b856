/*
 * Translates material codes stored in .orb data into Direct3D 8 values, one pure lookup per kind
 * of state, each with a fallback, so an unknown or damaged code still yields a value the device
 * accepts.
 */
#include "View/RenderStates.h"

#include "Orb/MaterialCodes.h"

namespace TRV {

// A code with 0x8000 added maps to the inverse of the factor its low bits map to, e.g. 0x8008
// gives INVSRCALPHA where 0x8 gives SRCALPHA.
D3DBLEND RenderMaterialBlend(uint32_t blend) {
  switch (blend) {
    case 0x1: return D3DBLEND_ONE;
    case 0x2: return D3DBLEND_SRCCOLOR;
    case 0x4: return D3DBLEND_DESTCOLOR;
    case 0x8: return D3DBLEND_SRCALPHA;
    case 0x10: return D3DBLEND_DESTALPHA;
    case 0x20: return D3DBLEND_SRCALPHASAT;
    case 0x8002: return D3DBLEND_INVSRCCOLOR;
    case 0x8004: return D3DBLEND_INVDESTCOLOR;
    case 0x8008: return D3DBLEND_INVSRCALPHA;
    case 0x8010: return D3DBLEND_INVDESTALPHA;
    default: return D3DBLEND_ZERO;
  }
}

D3DTEXTUREOP RenderStageOp(uint32_t word, bool alpha) {
  const uint32_t op = ORB_StageWordOp(word);
  // DISABLE (1) to LERP (26) is one unbroken range of the D3D8 enumeration, so a code inside it
  // casts directly.
  if (op >= D3DTOP_DISABLE && op <= D3DTOP_LERP) return D3DTEXTUREOP(op);
  return alpha ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE;
}

uint32_t RenderStageArg(uint32_t word, uint32_t argument) {
  // Any argument number other than 1, including 0 or 3, reads argument 2.
  const uint32_t byte = argument == 1 ? ORB_StageWordArg1(word) : ORB_StageWordArg2(word);
  uint32_t value;
  switch (byte & ORB_STAGEARG_SOURCE_MASK) {
    case ORB_STAGEARG_CURRENT: value = D3DTA_CURRENT; break;
    case ORB_STAGEARG_TEXTURE: value = D3DTA_TEXTURE; break;
    case ORB_STAGEARG_DIFFUSE: value = D3DTA_DIFFUSE; break;
    case ORB_STAGEARG_SPECULAR: value = D3DTA_SPECULAR; break;
    case ORB_STAGEARG_CONSTANT: value = D3DTA_TFACTOR; break;
    default: value = argument == 1 ? D3DTA_TEXTURE : D3DTA_DIFFUSE; break;
  }
  // The modifiers are added after the source is chosen, so they also apply to a fallback source.
  if (byte & ORB_STAGEARG_ALPHAREP) value |= D3DTA_ALPHAREPLICATE;
  if (byte & ORB_STAGEARG_ONEMINUS) value |= D3DTA_COMPLEMENT;
  return value;
}

uint32_t RenderStageTexCoordIndex(uint32_t set, uint32_t generation) {
  switch (generation) {
    case ORB_STAGETEXGEN_POSITION: return set | D3DTSS_TCI_CAMERASPACEPOSITION;
    case ORB_STAGETEXGEN_NORMAL: return set | D3DTSS_TCI_CAMERASPACENORMAL;
    case ORB_STAGETEXGEN_REFLECTION: return set | D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
    default: return set;
  }
}

}  // namespace TRV
