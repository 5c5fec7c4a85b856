/*
 * Registers the attachment class and gives its optional operations defaults: no vertex work,
 * modifiers refused and coordinates returned unchanged.
 */
#include "Orb/EntAttachment.h"

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(REntAttachment, RObject, RClass)

void REntAttachment::AttachmentVertexUpdate(CEntVertexEval*) {}

bool REntAttachment::AttachmentAddModifier(IEntAttachmentModifier*) { return false; }

bool REntAttachment::AttachmentRemoveModifier(IEntAttachmentModifier*) { return false; }

VCoords3 REntAttachment::AttachmentModifiersUpdateCoords(const VCoords3& coords) { return coords; }

}  // namespace TRV
