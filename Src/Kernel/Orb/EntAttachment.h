// REntAttachment: one attachment of another entity to an entity, and
// IEntAttachmentModifier, through which abilities move attached entities.
//
// The kernel fixes the operations and their order; the entity runtime implements
// the attachment. The last four operations have working defaults here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Core/Class.h"
#include "Core/Object.h"
#include "Core/Vec.h"

namespace TRV {

class CEntVertexEval;
class IOrbAttrTable;
class REntEntity;
class REntNode;

// Changes an attachment's coordinates. Abilities that move attached entities
// implement it and register with AttachmentAddModifier for as long as they run.
class IEntAttachmentModifier {
 public:
  // Given the attachment's coordinates, returns them modified.
  virtual VCoords3 ModifierUpdateCoords(const VCoords3& coords) = 0;

 protected:
  ~IEntAttachmentModifier() = default;
};

// Where the entity runtime and the renderer name an operation differently, the
// other name is noted beside it; the declaration here is the one they implement.
class REntAttachment : public RObject {
  TRV_DECLARE_CLASS(REntAttachment, RClass)

 public:
  // Flags.
  enum : uint32_t {
    ATTACHMENT_SCRIPT_MIMIC = 0x1,  // the attached entity mimics the carrier's scripts
    ATTACHMENT_SCRIPT_PROXY = 0x4,  // it acts as the carrier's script proxy
  };

  REntAttachment(const REntAttachment&) = delete;
  REntAttachment& operator=(const REntAttachment&) = delete;
  // Destroyed by whoever owns the object, through this class.
  ~REntAttachment() override = default;

  // The entity that carries the attachment. (The renderer's notes call the attached
  // entity "AttachmentGetEntity"; that one is AttachmentGetChildEntity here.)
  virtual bool AttachmentSetEntity(REntEntity* entity) = 0;
  virtual REntEntity* AttachmentGetEntity() = 0;
  // Its index in that entity.
  virtual bool AttachmentSetIndex(uint32_t index) = 0;
  virtual uint32_t AttachmentGetIndex() = 0;
  virtual bool AttachmentSetName(const char* name) = 0;
  virtual const char* AttachmentGetName() = 0;
  // Node of the carrier the attachment hangs from; null: the entity itself.
  virtual bool AttachmentSetNode(REntNode* node) = 0;
  virtual REntNode* AttachmentGetNode() = 0;
  // The attached entity. (Entity runtime: AttachmentSetAttached / AttachmentGetAttached.)
  virtual bool AttachmentSetChildEntity(REntEntity* entity) = 0;
  virtual REntEntity* AttachmentGetChildEntity() = 0;
  // Number of coordinate frames the attachment keeps. (Renderer:
  // AttachmentGetPlacementCount.)
  virtual uint32_t AttachmentGetCoordsCount() = 0;
  // Sets frame `index`; false for an index the attachment does not keep.
  virtual bool AttachmentSetCoords(uint32_t index, const VCoords3& coords) = 0;
  // Frame `index`; identity coordinates for an index it does not keep. (Renderer:
  // AttachmentGetPlacement.)
  virtual VCoords3 AttachmentGetCoords(uint32_t index) = 0;
  // ATTACHMENT_* bits.
  virtual bool AttachmentSetFlags(uint32_t flags) = 0;
  virtual uint32_t AttachmentGetFlags() = 0;
  // Configures the attachment from a blueprint's attachment attributes: the carrier,
  // the blueprint's attribute table and the attachment's index among them.
  // (Entity runtime: AttachmentCreate.)
  virtual bool AttachmentInit(REntEntity* entity, IOrbAttrTable* attributes, uint32_t index) = 0;

  // After the entity's vertices were evaluated. Default: nothing.
  virtual void AttachmentVertexUpdate(CEntVertexEval* eval);
  // Registers a modifier (not owned). Default: refuses (false); an attachment that
  // keeps modifiers overrides both.
  virtual bool AttachmentAddModifier(IEntAttachmentModifier* modifier);
  virtual bool AttachmentRemoveModifier(IEntAttachmentModifier* modifier);
  // The coordinates after every registered modifier changed them in turn. Default:
  // `coords` unchanged.
  virtual VCoords3 AttachmentModifiersUpdateCoords(const VCoords3& coords);

 protected:
  REntAttachment() = default;
};

}  // namespace TRV
