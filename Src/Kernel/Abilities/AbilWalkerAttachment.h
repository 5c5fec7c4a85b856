// RSurfaceWalkerAttachment: the attachment behind the surface walkers. It holds one
// walker entity, built from its blueprint, and draws it once per walker, each walker
// with its own coordinates; its vertex update moves the walkers along the edges of
// the carrier's evaluated mesh (level 0's adjacency over the evaluated points).
//
// The surface-walkers ability fills the walker states and feeds them travel
// distance; the attachment consumes the distance at the next vertex evaluation. A
// blueprint names the class through "AttachClass".
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "Orb/EntAttachment.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class IEntModelLinks;

// One walker.
struct SSurfaceWalker {
  int32_t edge = -1;     // the edge it is on; -1: placed at random at the next update
  float t = 0.0f;        // position along the edge: 0 at its start point, 1 at its end point
  float distance = 0.0f; // distance still to travel, in mesh units
  float reset = 0.0f;    // distance left before it is placed at random again; 0: never
  VCoords3 coords;       // only origin (offset in the walker's own frame) and scale are used
  int32_t prevEdge = -1; // the edge it came from
};

class RSurfaceWalkerAttachment : public REntAttachment {
  TRV_DECLARE_CLASS(RSurfaceWalkerAttachment, RClass)

 public:
  RSurfaceWalkerAttachment();
  // Deletes the walker entity.
  ~RSurfaceWalkerAttachment() override;

  bool AttachmentSetEntity(REntEntity* entity) override;
  REntEntity* AttachmentGetEntity() override;
  bool AttachmentSetIndex(uint32_t index) override {
    mIndex = index;
    return true;
  }
  uint32_t AttachmentGetIndex() override { return mIndex; }
  bool AttachmentSetName(const char* name) override {
    mName = name;
    return true;
  }
  const char* AttachmentGetName() override { return *mName; }
  bool AttachmentSetNode(REntNode* node) override;
  REntNode* AttachmentGetNode() override;
  // Takes ownership of `entity`; a walker entity it replaces is deleted.
  bool AttachmentSetChildEntity(REntEntity* entity) override;
  REntEntity* AttachmentGetChildEntity() override;
  // One set per walker once the walkers were updated.
  uint32_t AttachmentGetCoordsCount() override { return mCoords.GetCount(); }
  // Grows the sets up to `index` (new ones identity) and stores; true.
  bool AttachmentSetCoords(uint32_t index, const VCoords3& coords) override;
  // Identity coordinates past the end.
  VCoords3 AttachmentGetCoords(uint32_t index) override;
  // Bit 1 (value 2) is always kept set.
  bool AttachmentSetFlags(uint32_t flags) override {
    mFlags = flags | 2u;
    return true;
  }
  uint32_t AttachmentGetFlags() override { return mFlags; }
  // Takes the walker blueprint from "AttachBlueprint" at `index` (false when that is
  // no blueprint), the name from "AttachName" and the walker script from
  // "AttachScript" (empty when absent). Builds no entity and sets no coordinates.
  bool AttachmentInit(REntEntity* entity, IOrbAttrTable* attributes, uint32_t index) override;
  // The walker update: moves every walker by its travel distance along the mesh
  // edges and stores its coordinates. Does nothing unless the points buffer is
  // wanted and the carrier's model has level 0 with adjacency holding points and
  // edges. A walker whose edge has a point outside the buffer's range is left as it
  // is.
  void AttachmentVertexUpdate(CEntVertexEval* eval) override;

  // true: builds the walker entity from the blueprint when there is none, and starts
  // the walker script on its channel 0 when one is named; false only when no entity
  // can be built. false: deletes the walker entity; true.
  bool SetWalkersActive(bool active);

  TDatArray<SSurfaceWalker>& GetWalkers() { return mWalkers; }
  // Where walkers emit from (the carrier's node space, before the entity's
  // coordinates) and how far they are on their way from it to the surface (1: on
  // the surface).
  void SetEmitPoint(const VVec3& point) { mEmitPoint = point; }
  void SetEmitBlend(float blend) { mEmitBlend = blend; }
  float GetEmitBlend() const { return mEmitBlend; }

 private:
  CRefPtr mEntity;       // the carrier
  uint32_t mIndex = 0;   // position in the carrier's list
  COrbRefString mName;
  CRefPtr mNode;         // hanging node of the carrier (not used for placing walkers)
  CRefPtr mChild;        // the walker entity, owned
  TDatArray<VCoords3> mCoords;  // one set per walker, relative to the carrier
  uint32_t mFlags = 2;
  CRefPtr mBlueprint;    // the walker entity's blueprint
  COrbRefString mScriptName;  // started on the walker entity; empty: none
  TDatArray<SSurfaceWalker> mWalkers;
  VVec3 mEmitPoint{0.0f, 0.0f, 0.0f};
  float mEmitBlend = 1.0f;
};

}  // namespace TRV
