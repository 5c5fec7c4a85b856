// The renderer's translations of a material's stored codes into Direct3D states:
// blend factors, texture-stage operations and arguments, and texture-coordinate
// sources. The codes come from .orb data, so every value has an answer.
#pragma once

#include <cstdint>

#include "d3d8/d3d8.h"

namespace TRV {

// The Direct3D factor of a stored blend factor (EEntMaterialBlend); ZERO for any
// value the table does not hold.
D3DBLEND RenderMaterialBlend(uint32_t blend);

// The operation of a stage's colour or alpha word: operations 1 to 26 pass as they
// are; 0 and anything above 26 give the default, SELECTARG1 for alpha and MODULATE
// for colour.
D3DTEXTUREOP RenderStageOp(uint32_t word, bool alpha);

// Argument 1 or 2 of a stage word as a D3DTA value with its replicate (0x20) and
// complement (0x10) modifiers. A source of 0, or one above 5, gives the argument's
// default: TEXTURE for argument 1, DIFFUSE for argument 2.
uint32_t RenderStageArg(uint32_t word, uint32_t argument);

// D3DTSS_TEXCOORDINDEX for a coordinate set and a generation mode (0 none, 1 camera
// position, 2 camera normal, 3 reflection vector); other modes add nothing.
uint32_t RenderStageTexCoordIndex(uint32_t set, uint32_t generation);

}  // namespace TRV
