// What the two halves of the D3DU layer share: the current device, the
// software-vertex-processing flag, the client rectangle and applying the view. Only
// the layer's own files include this.
#pragma once

#include "View/D3DU.h"

namespace TRV {

// Makes the device current by plain assignment, without the per-device reset of
// D3DU_SetDevice (painting does this).
void D3DU_SetCurrentDevice(IDirect3DDevice8* device);
void D3DU_SetSoftwareVertexProcessing(bool software);
// The client rectangle of the current device's window, for the viewport.
void D3DU_SetClientRect(const RECT& rect);
// The frustum from the projection and viewport parameters, then the projection,
// view and viewport on the current device.
bool D3DU_ApplyView();

}  // namespace TRV
