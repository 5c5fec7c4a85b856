// Drawing one entity of the render window: its level's batches with their
// materials, then its attachments.
#include "View/EdRenderWindow.h"

namespace TRV {

bool WEdRenderWindow::DrawEntity(CRenderEntity*, uint32_t, SVertexStream&, const VCoords3&, bool, uint32_t*) {
  // Nothing is drawn yet: the frame shows the background alone.
  return true;
}

}  // namespace TRV
