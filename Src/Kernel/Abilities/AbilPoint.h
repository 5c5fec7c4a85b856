// Vertex abilities: they deform the evaluated points (and, for the rippler, the
// normals) of the running entity in place, over the buffers' range
// [first, first + count), while the entity evaluates its vertices.
//
// APointGravity pulls points (and, through its attachment modifier, the entity's
// attachments) towards a node; APointShockwave pushes a spherical band outward;
// APointRippler lifts a travelling vertical ripple and tilts the normals to match;
// APointFlattener flattens and collapses the mesh along an axis; APointPlumper
// pushes points out along their normals. A point at the
// centre of a shockwave or ripple, and a zero thickness, leave points unmoved.
#pragma once

#include <cstdint>

#include "Ent/Ability.h"
#include "Orb/EntAttachment.h"

namespace TRV {

class REntNode;

class APointGravity : public AAbility, public IEntAttachmentModifier {
  TRV_DECLARE_CLASS(APointGravity, AClass)

 public:
  APointGravity() = default;

  // Reads the parameters and registers the modifier with every attachment (one
  // that refuses modifiers is not an error); false without entity.
  bool AbilityInit() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  // False when the points are not wanted or no node has the "GravityNode" name.
  bool AbilityVertexEval(CEntVertexEval& eval) override;
  // Removes the modifier from every attachment.
  bool AbilityExit() override;
  // The pull applied to an attachment: the origin moves, the scale shrinks by
  // 1 - pull / distance.
  VCoords3 ModifierUpdateCoords(const VCoords3& coords) override;

 private:
  // The centre in the entity's space and the blend; false without the node.
  bool Centre(VVec3& centre, float& blend);
  // The distance `p` moves towards `centre` (0: none); `dist` receives |centre - p|.
  float Pull(const VVec3& p, const VVec3& centre, float blend, float& dist) const;

  float mRadius = 100.0f;
  float mStrength = 10.0f;
};

class APointShockwave : public AAbility {
  TRV_DECLARE_CLASS(APointShockwave, AClass)

 public:
  APointShockwave() = default;
  bool AbilityInit() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  // False once the wave ended, and for a frame count of 0.
  bool AbilityVertexEval(CEntVertexEval& eval) override;

 private:
  float mRadius = 1000.0f;
  float mFrameCount = 30.0f;
  float mThickness = 20.0f;
  float mStrength = 20.0f;
};

class APointRippler : public AAbility {
  TRV_DECLARE_CLASS(APointRippler, AClass)

 public:
  APointRippler() = default;
  bool AbilityInit() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  // False once the ripple ended, and for a frame count of 0. A normal is written
  // only where the normals buffer's range covers the point's index.
  bool AbilityVertexEval(CEntVertexEval& eval) override;

 private:
  float mRadius = 1000.0f;
  float mFrameCount = 30.0f;
  float mThickness = 20.0f;
  float mStrength = 20.0f;
  float mNormalWarp = 1.0f;
};

class APointFlattener : public AAbility {
  TRV_DECLARE_CLASS(APointFlattener, AClass)

 public:
  APointFlattener() = default;
  // False when the frame count or the height is 0.
  bool AbilityInit() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  bool AbilityVertexEval(CEntVertexEval& eval) override;

 private:
  float mOffset = 0.0f;
  float mHeight = 0.0f;
  float mThickness = 0.0f;
  float mFrameCount = 30.0f;
  int32_t mAxis = 2;  // 0 PosX, 1 NegX, 2 PosY, 3 NegY, 4 PosZ, 5 NegZ
  bool mRootAdjust = false;
};

// APointPlumper: pushes points out along their normals (from the mesh links of
// level 0), by the radius x the ramp, divided by the average depth + 1 of the
// bones the point is bound to. A point without usable weights or normal stays.
class APointPlumper : public AAbility {
  TRV_DECLARE_CLASS(APointPlumper, AClass)

 public:
  APointPlumper() = default;
  // False for a frame count of 0.
  bool AbilityInit() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  // False without model, level 0, links (with points and edges) or skin (with points).
  bool AbilityVertexEval(CEntVertexEval& eval) override;

 private:
  float mRadius = 10.0f;
  float mFrameCount = 30.0f;
};

}  // namespace TRV
