// Calls of our own that the platform has no names for, for the helper layer.
#pragma once

#include <cstdint>
#include <vector>

#include "d3d8/d3d8.h"

namespace d3d8 {

// CreateTexture, with level 0 taking over pixels (width x height values 0xAARRGGBB,
// the top row first) instead of being allocated and copied: a loader hands its
// decoded image over without touching a second copy. pixels is left empty on
// success; on failure it is left as it was.
HRESULT CreateTextureFromPixels(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, D3DFORMAT format,
                                D3DPOOL pool, std::vector<uint32_t>&& pixels, IDirect3DTexture8** texture);

}  // namespace d3d8
