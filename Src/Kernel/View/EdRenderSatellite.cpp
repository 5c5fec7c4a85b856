// The satellite display of the render window: the satellite frame's axes and the
// lines that lead from the view's origin to it.
#include "View/EdRenderWindow.h"
#include "View/RenderLines.h"

namespace TRV {

HRESULT WEdRenderWindow::RenderDrawSatellite(const VCoords3& satellite) {
  // The view as the entity is drawn in it: pulled back 320 units, panned, then
  // turned about z, x and y by the angles shown.
  mView = VCoords3();
  mView.origin = VVec3(mPanNow.x, mPanNow.y, mPanNow.z - 320.0f);
  mView.axes = VAxes3(VEulers3(mRotationNow[0], mRotationNow[1], mRotationNow[2]));
  D3DU_SetWorldTransform(mView);
  RenderSelectLineState();
  RenderDrawAxes(satellite, true);

  IDirect3DDevice8* device = D3DU_GetDevice();
  if (!device) return D3DERR_INVALIDCALL;
  // Along x, then z, then y: the walk reads as "across, in, up" from the view's
  // origin whatever the satellite frame's own axes are.
  const VVec3& s = satellite.origin;
  const SRenderVertex lines[6] = {
      RenderLineVertex(VVec3(0.0f, 0.0f, 0.0f), 0xFF7F0000), RenderLineVertex(VVec3(s.x, 0.0f, 0.0f), 0xFF7F0000),
      RenderLineVertex(VVec3(s.x, 0.0f, 0.0f), 0xFF00007F), RenderLineVertex(VVec3(s.x, 0.0f, s.z), 0xFF00007F),
      RenderLineVertex(VVec3(s.x, 0.0f, s.z), 0xFF007F00), RenderLineVertex(VVec3(s.x, s.y, s.z), 0xFF007F00)};
  return device->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(SRenderVertex));
}

}  // namespace TRV
