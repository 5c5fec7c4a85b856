// The satellite display of the render window: the satellite frame's axes and the
// lines that lead from the view's origin to it.
#include "View/EdRenderWindow.h"

namespace TRV {

HRESULT WEdRenderWindow::RenderDrawSatellite(const VCoords3&) {
  // Nothing is drawn yet.
  return D3D_OK;
}

}  // namespace TRV
