// Drawing the entities attached to a drawn entity: each filled at the level that
// matches its carrier's detail and drawn at each of its placements; their own
// attachments follow through DrawEntity to any depth.
#include "Core/Log.h"
#include "Orb/EntAttachment.h"
#include "Orb/EntEntity.h"
#include "Orb/EntModel.h"
#include "Orb/EntNode.h"
#include "View/EdRenderWindow.h"

namespace TRV {

void WEdRenderWindow::DrawAttachments(CRenderEntity* record, uint32_t levelIndex, SVertexStream&, const VCoords3&,
                                      bool wireframe, uint32_t* triangles) {
  REntEntity* parent = record ? record->RenderGetEntity() : nullptr;
  if (!parent) return;
  IEntModel* parentModel = parent->EntityGetModel();
  IEntModelLevel* parentLevel = parentModel ? parentModel->ModelGetLevel(levelIndex) : nullptr;
  // Without the carrier's level there is no detail to match.
  if (!parentLevel) return;

  for (uint32_t i = 0; i < parent->EntityGetAttachmentCount(); ++i) {
    REntAttachment* attachment = parent->EntityGetAttachment(i);
    REntEntity* child = attachment ? attachment->AttachmentGetChildEntity() : nullptr;
    if (!child) continue;
    CRenderEntity* childRecord = RenderFindEntity(child);
    if (!childRecord || !childRecord->RenderGetEntity()) continue;
    IEntModel* childModel = child->EntityGetModel();
    IEntModelLevel* childLevel = childModel ? childModel->ModelGetLevelForDetail(parentLevel->LevelGetDetail()) : nullptr;
    if (!childLevel) continue;
    const uint32_t level = childLevel->LevelGetIndex();

    SVertexStream& stream = RenderGetStream();
    if (!childRecord->BuildVertexBuffer(level, stream)) {
      // An attached model too large to draw is left out (its record has said why
      // in the log once) rather than drawn from what the buffer held before.
      if (*childRecord->RenderGetNotDrawnReason()) continue;
      LOG_Logf("DEBUG: BuildVertexBuffer failed");
    }
    // Each placement draws from this fill, although the attachments of the one
    // before have filled the stream since.
    const uint32_t firstVertex = stream.firstVertex;

    REntNode* node = attachment->AttachmentGetNode();
    const uint32_t placements = attachment->AttachmentGetCoordsCount();
    for (uint32_t j = 0; j < placements; ++j) {
      VCoords3 coords = attachment->AttachmentGetCoords(j);
      const VCoords3 carrier = parent->EntityGetCoords();
      if (node) {
        coords <<= node->NodeGetCoords(true);
        coords <<= carrier;
      } else {
        coords <<= VCoords3(VAxes3(), VVec3(0.0f, 0.0f, 0.0f), carrier.scale);
      }
      coords = attachment->AttachmentModifiersUpdateCoords(coords);
      SVertexStream& current = RenderGetStream();
      current.firstVertex = firstVertex;
      if (!DrawEntity(childRecord, level, current, coords, wireframe, triangles)) LOG_Logf("DEBUG: DrawEntity failed");
      mStreamIndex = (mStreamIndex + 1) % 1;
    }
  }
}

}  // namespace TRV
