/*
 * Vertex abilities that deform an entity's mesh during vertex evaluation. Each reads its
 * parameters in AbilityInit, reports through AbilityVertexEvalGetUse which buffers it changes, and
 * edits points in place over [first, first + count) of the points buffer in AbilityVertexEval; the
 * rippler also edits normals. Point gravity adds itself as a modifier to each attachment at init
 * and removes itself at exit, so ModifierUpdateCoords pulls attachment coordinates with the same
 * formula. Shockwave and rippler share WaveStart for the centre and the wave fraction.
 */
#include "Abilities/AbilPoint.h"

#include <algorithm>
#include <cmath>

#include "Abilities/AbilMeshLinks.h"
#include "Abilities/AbilParams.h"
#include "Core/DatArray.h"
#include "Orb/EntModel.h"
#include "Orb/EntModelSkin.h"
#include "Core/Vec.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"
#include "Orb/EntVertexEval.h"

namespace TRV {

namespace {

EEntVertexEvalBufferUse PointsOnly(EEntVertexEvalBuffer buffer) {
  // The points buffer is marked used, and every other buffer reports none.
  return buffer == ENT_VERTEXEVAL_POINTS ? ENT_VERTEXEVAL_USE_USED : ENT_VERTEXEVAL_USE_NONE;
}

CEntVertexEval::SBuffer& Points(CEntVertexEval& eval) { return eval.buffers[CEntVertexEval::BUFFER_POINTS]; }

// The named node's world origin; false without it.
bool NodeOrigin(REntEntity* entity, const char* name, VVec3& origin) {
  REntNode* node = entity ? entity->EntityGetNodeNamed(name, false) : nullptr;
  if (!node) return false;
  // This is the world origin, since the coordinates are read with true.
  origin = node->NodeGetCoords(true).origin;
  return true;
}

float ThreadFrame(AAbility* ability) {
  IEntScriptThread* thread = ability->AbilityGetThread();
  return thread ? thread->EntScriptThreadGetFrame() : 0.0f;
}

// The start of a travelling wave (shockwave, rippler): the centre node's world
// origin and the fraction f of the wave's course at the thread frame. False when
// the points are not wanted, there is no entity or node, the wave has no length
// (no 0/0) or has ended.
bool WaveStart(AAbility* ability, CEntVertexEval& eval, const char* nodeParam, float frameCount, VVec3& centre,
               float& f) {
  REntEntity* entity = ability->AbilityGetEntity();
  if (!eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferIsWanted() || !entity) return false;
  if (!NodeOrigin(entity, ABIL_ParamText(ability, nodeParam), centre) || frameCount == 0.0f) return false;
  // Example: ShockFrameCount 30 at frame 15 gives f = 0.5; at frame 31, f is about 1.03 and the
  // wave has ended.
  f = ThreadFrame(ability) / frameCount;
  return f <= 1.0f;
}

// The distance `p` moves towards `centre` (0: none); `dist` receives |centre - p|.
inline float GravityPull(const VVec3& p, const VVec3& centre, float radius, float strength, float blend, float& dist) {
  const VVec3 d = centre - p;
  dist = d.Length();
  // The negated test also rejects a NaN distance. Returning 0 below 0.001 means callers never
  // divide a pull by a near-zero distance.
  if (!(dist <= radius) || dist < 0.001f) return 0.0f;
  // Example: radius 100, strength 10, blend 0.5 and dist 50 give 0.5 × (4 × 10 − 10) = 15.
  const float a = blend * ((radius / dist) * (radius / dist) * strength - strength);
  if (!(a >= 0.0f)) return 0.0f;
  return a > dist ? dist : a;
}

// One flattening pass over [begin, end) with the vertical component C; values are
// passed in so that stores into the points cannot alias them.
template <int C, bool kEven>
void FlattenRange(VVec3* p, uint32_t begin, uint32_t end, float level, float top, float thickness) {
  // C1 and C2 are the two components that are not vertical; for C = 1 they are 2 and 0.
  constexpr int C1 = (C + 1) % 3, C2 = (C + 2) % 3;
  // The lambda returns a reference, so stores through up, a1 and a2 change the point itself.
  auto at = [](VVec3& v, int i) -> float& { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  const float inv = thickness != 0.0f ? 1.0f / thickness : 0.0f;
  for (uint32_t i = begin; i < end; ++i) {
    VVec3& v = p[i];
    float &up = at(v, C), &a1 = at(v, C1), &a2 = at(v, C2);
    // For a positive axis (kEven), points above top are clamped to top and moved onto the axis.
    // For a negative axis, points below level are clamped to level and moved onto the axis.
    if (kEven ? up > top : up < level) {
      up = kEven ? top : level;
      a1 = a2 = 0.0f;
    } else if (kEven ? up > level : up < top) {
      // A zero thickness has no narrowing band (no division by it).
      const float w = kEven ? 1.0f - (up - level) * inv : (up - level) * inv;
      a1 *= w;
      a2 *= w;
    }
  }
}

// `v` rotated by `angle` about the unit `axis` (right-hand rule).
VVec3 Rotate(const VVec3& v, const VVec3& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  // Rodrigues' rotation formula, with ^ as the cross product and | as the dot product.
  return v * c + (axis ^ v) * s + axis * ((axis | v) * (1.0f - c));
}

}  // namespace

// Gravity.

TRV_IMPLEMENT_ABILITY(APointGravity)

void APointGravity::StaticClassInit() {
  sClass->AbilityClassSetNames("PointGravity", "Point Gravity Well");
  sClass->AbilityClassSetCategoryName("Vertex Abilities");
  sClass->AbilityClassSetDescription("Performs a gravity effect on the points of the mesh surface.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Radius", 1, "Unit radius of effect"), 100.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Strength", 1, "Effect strength"), 10.0f);
  ABIL_DefaultText(sClass->AbilityClassAddParamString("GravityNode", 1, "Name of node acting as the center of gravity"),
                   "");
}

bool APointGravity::AbilityInit() {
  REntEntity* entity = AbilityGetEntity();
  // Without an entity, init fails before reading anything, and no modifier is added.
  if (!entity) return false;
  mRadius = ABIL_ParamFloat(this, "Radius", 100.0f);
  mStrength = ABIL_ParamFloat(this, "Strength", 10.0f);
  // Each attachment that exists gets this ability as a modifier; AbilityExit runs the same loop to
  // remove it.
  for (uint32_t i = 0, n = entity->EntityGetAttachmentCount(); i < n; ++i)
    if (REntAttachment* a = entity->EntityGetAttachment(i)) a->AttachmentAddModifier(this);
  return true;
}

bool APointGravity::AbilityExit() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return false;
  for (uint32_t i = 0, n = entity->EntityGetAttachmentCount(); i < n; ++i)
    if (REntAttachment* a = entity->EntityGetAttachment(i)) a->AttachmentRemoveModifier(this);
  return true;
}

EEntVertexEvalBufferUse APointGravity::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return PointsOnly(buffer);
}

bool APointGravity::Centre(VVec3& centre, float& blend) {
  REntEntity* entity = AbilityGetEntity();
  VVec3 n;
  if (!NodeOrigin(entity, ABIL_ParamText(this, "GravityNode"), n)) return false;
  IEntScriptThread* thread = AbilityGetThread();
  IEntScriptProcess* process = thread ? thread->EntScriptThreadGetProcess() : nullptr;
  // The blend is clamped to [0, 1]. Without a process it is 0, which makes every pull 0.
  blend = process ? std::fmin(std::fmax(process->EntScriptProcessGetBlend(), 0.0f), 1.0f) : 0.0f;
  const VCoords3 e = entity->EntityGetCoords();
  // The node origin goes through the entity's coordinates: each component is scaled by the
  // entity's scale on that axis, laid along that axis and added to the entity origin. Example:
  // origin (10, 0, 0), unit axes and scale 2 take node (1, 2, 3) to (12, 4, 6).
  centre = e.origin + e.axes.x * (n.x * e.scale.x) + e.axes.y * (n.y * e.scale.y) + e.axes.z * (n.z * e.scale.z);
  return true;
}

float APointGravity::Pull(const VVec3& p, const VVec3& centre, float blend, float& dist) const {
  return GravityPull(p, centre, mRadius, mStrength, blend, dist);
}

bool APointGravity::AbilityVertexEval(CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = Points(eval);
  if (!points.BufferIsWanted() || !AbilityGetEntity()) return false;
  VVec3 centre;
  float blend;
  if (!Centre(centre, blend)) return false;
  VVec3* p = static_cast<VVec3*>(points.data);
  // Local copies keep the loop from rereading members while it writes through p.
  const float radius = mRadius, strength = mStrength;
  for (uint32_t i = points.first, end = points.first + points.count; i < end; ++i) {
    float dist;
    const float a = GravityPull(p[i], centre, radius, strength, blend, dist);
    // The point moves a along the unit direction to the centre. Because a never exceeds dist, it
    // stops at the centre at most.
    if (a > 0.0f) p[i] += (centre - p[i]) * (a / dist);
  }
  return true;
}

VCoords3 APointGravity::ModifierUpdateCoords(const VCoords3& coords) {
  VVec3 centre;
  float blend;
  if (!AbilityGetEntity() || !Centre(centre, blend)) return coords;
  float dist;
  const float a = Pull(coords.origin, centre, blend, dist);
  if (!(a > 0.0f)) return coords;
  VCoords3 c = coords;
  c.origin += (centre - coords.origin) * (a / dist);
  // The scale shrinks by the same fraction as the distance: halfway to the centre halves it, and a
  // pull capped at dist makes it 0.
  c.scale = c.scale * (1.0f - a / dist);
  return c;
}

// Shockwave.

TRV_IMPLEMENT_ABILITY(APointShockwave)

void APointShockwave::StaticClassInit() {
  sClass->AbilityClassSetNames("PointShockwave", "Point Shockwave");
  sClass->AbilityClassSetCategoryName("Vertex Abilities");
  sClass->AbilityClassSetDescription(
      "Creates a spherical shockwave effect on the points of the mesh\nsurface, emanating from the given node.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Radius", 1, "Unit radius of end of shockwave"), 1000.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("ShockFrameCount", 1,
                                                      "Number of frames for shockwave to expand from center to radius"),
                    30.0f);
  ABIL_DefaultText(sClass->AbilityClassAddParamString("ShockNode", 1, "Name of node acting as the center of the shockwave"),
                   "");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("Thickness", 1, "Unit thickness of shockwave around the current radius"), 20.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Strength", 1, "Strength of shockwave deformation"), 20.0f);
}

bool APointShockwave::AbilityInit() {
  mRadius = ABIL_ParamFloat(this, "Radius", 1000.0f);
  mFrameCount = ABIL_ParamFloat(this, "ShockFrameCount", 30.0f);
  mThickness = ABIL_ParamFloat(this, "Thickness", 20.0f);
  mStrength = ABIL_ParamFloat(this, "Strength", 20.0f);
  return true;
}

EEntVertexEvalBufferUse APointShockwave::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return PointsOnly(buffer);
}

bool APointShockwave::AbilityVertexEval(CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = Points(eval);
  VVec3 centre;
  float f;
  if (!WaveStart(this, eval, "ShockNode", mFrameCount, centre, f)) return false;
  if (mThickness == 0.0f) return true;  // a band without thickness touches nothing
  // r is the wave front's current radius; it grows linearly from 0 to Radius over the frame count.
  const float radius = mRadius, thickness = mThickness, strength = mStrength, r = f * radius;
  VVec3* p = static_cast<VVec3*>(points.data);
  for (uint32_t i = points.first, end = points.first + points.count; i < end; ++i) {
    const VVec3 d = p[i] - centre;
    const float dist = d.Length();
    if (!(dist > 0.0f)) continue;  // the centre has no direction
    // e is the distance from the front in thicknesses, so only points within one thickness either
    // side are moved.
    const float e = std::fabs((dist - r) / thickness);
    if (!(e <= 1.0f)) continue;
    // k falls linearly from 1 at the centre to 0 at Radius and stays 0 beyond.
    const float k = std::fmax(1.0f - dist / radius, 0.0f);
    // Example: radius 1000, f 0.5 (r = 500), thickness 20, strength 20 and dist 510 give e = 0.5
    // and k = 0.49. The point is pushed 20 × 0.49 × 0.5 = 4.9 units outward.
    p[i] += d * ((k * strength) * (1.0f - e) / dist);
  }
  return true;
}

// Rippler.

TRV_IMPLEMENT_ABILITY(APointRippler)

void APointRippler::StaticClassInit() {
  sClass->AbilityClassSetNames("PointRippler", "Point Rippler");
  sClass->AbilityClassSetCategoryName("Vertex Abilities");
  sClass->AbilityClassSetDescription("Performs a vertical ripple effect on the points of the mesh surface.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Radius", 1, "Unit radius of end of rippler"), 1000.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("RippleFrameCount", 1,
                                                      "Number of frames for rippler to expand from center to radius"),
                    30.0f);
  ABIL_DefaultText(sClass->AbilityClassAddParamString("RippleNode", 1, "Name of node acting as the center of the rippler"),
                   "");
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("Thickness", 1, "Unit thickness of rippler around the current radius"), 20.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Strength", 1, "Strength of rippler deformation"), 20.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("NormalWarpFactor", 1,
                                                      "Factor to multiply amount that the vertex normals are warped by"),
                    1.0f);
}

bool APointRippler::AbilityInit() {
  mRadius = ABIL_ParamFloat(this, "Radius", 1000.0f);
  mFrameCount = ABIL_ParamFloat(this, "RippleFrameCount", 30.0f);
  mThickness = ABIL_ParamFloat(this, "Thickness", 20.0f);
  mStrength = ABIL_ParamFloat(this, "Strength", 20.0f);
  mNormalWarp = ABIL_ParamFloat(this, "NormalWarpFactor", 1.0f);
  return true;
}

EEntVertexEvalBufferUse APointRippler::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return buffer == ENT_VERTEXEVAL_POINTS || buffer == ENT_VERTEXEVAL_NORMALS ? ENT_VERTEXEVAL_USE_USED
                                                                            : ENT_VERTEXEVAL_USE_NONE;
}

bool APointRippler::AbilityVertexEval(CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = Points(eval);
  CEntVertexEval::SBuffer& normals = eval.buffers[CEntVertexEval::BUFFER_NORMALS];
  VVec3 centre;
  float f;
  if (!WaveStart(this, eval, "RippleNode", mFrameCount, centre, f)) return false;
  if (mThickness == 0.0f) return true;  // a band without thickness touches nothing
  // fade drops from 1 to 0 over the wave's course. warp is NormalWarpFactor times π/8.
  const float fade = 1.0f - f, r = f * mRadius, warp = mNormalWarp * 3.1415925f * 0.125f;
  const float thickness = mThickness, lift = mStrength * fade;
  // waveNumber makes the phase advance by π per thickness; invR is 0 when the front is still at
  // the centre, which avoids dividing by zero.
  const float waveNumber = 3.1415925f / thickness, invThickness = 1.0f / thickness, invR = r > 0.0f ? 1.0f / r : 0.0f;
  VVec3* p = static_cast<VVec3*>(points.data);
  VVec3* n = normals.BufferIsWanted() ? static_cast<VVec3*>(normals.data) : nullptr;
  for (uint32_t i = points.first, end = points.first + points.count; i < end; ++i) {
    const VVec3 d = p[i] - centre;
    const float dist = d.Length();
    if (!(dist > 0.0f)) continue;  // the centre has no direction
    // e is positive inside the front and negative outside it.
    const float e = r - dist;
    float s;
    if (e < 0.0f) {
      if (e < -thickness) continue;
      // Outside the front, s rises from 0 one thickness out to 1 at the front. Example: r 100,
      // thickness 20 and dist 110 give e = −10 and s = 0.5.
      s = e * invThickness + 1.0f;
    } else {
      // r − e equals dist, so inside the front s is dist / r: 0 at the centre and 1 at the front.
      s = (r - e) * invR;
    }
    s = std::fmax(s, 0.0f);
    const float phase = e * waveNumber;
    // Only the y component is lifted, by a sine of the phase whose height fades as the wave runs.
    p[i].y += s * std::sin(phase) * lift;
    // The normals' range may be shorter than the points'.
    if (!n || i < normals.first || i - normals.first >= normals.count) continue;
    const VVec3 u = d / dist;
    if ((u | u) > 1e-6f) {
      // This is the horizontal axis perpendicular to the radial direction's x-z part. A purely
      // vertical direction leaves it zero, and the next line skips that normal.
      VVec3 axis(-u.z, 0.0f, u.x);
      if (axis.Length2() <= 0.0f) continue;
      axis.Normalize();
      // The tilt follows the cosine of the same phase, the slope of the lift, scaled by s, warp
      // and fade.
      n[i] = Rotate(n[i], axis, fade * (-s * std::cos(phase) * warp));
    }
  }
  return true;
}

// Flattener.

TRV_IMPLEMENT_ABILITY(APointFlattener)

void APointFlattener::StaticClassInit() {
  sClass->AbilityClassSetNames("PointFlattener", "Point Flattener");
  sClass->AbilityClassSetCategoryName("Vertex Abilities");
  sClass->AbilityClassSetDescription("Flattens and collapses the points of the mesh surface along a given axis.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("VertOffset", 1, "Vertical offset to start flattening process"),
                    0.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "VertHeight", 1, "Vertical height to move over the course of the flattening process"),
                    0.0f);
  ABIL_DefaultFloat(
      sClass->AbilityClassAddParamFloat("VertThickness", 1, "Vertical height thickness to flatten from center"), 0.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "FlattenFrameCount", 1,
                        "Number of frames for flattener to use from full to flattened.\nA negative count inverts the "
                        "process, from flattened to full"),
                    30.0f);
  AClass::IParam* axis = sClass->AbilityClassAddParamInteger(
      "VertAxis", 1, "Axis that's treated as \"vertical\" upward, for flattening purposes");
  if (axis) axis->ParamSetLabels(6, "PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ");
  ABIL_DefaultInt(axis, 2);
  ABIL_DefaultInt(sClass->AbilityClassAddParamBoolean("UseRootAdjust", 1,
                                                      "Adjust the flattening axes according to the root bone rotation"),
                  0);
}

bool APointFlattener::AbilityInit() {
  mOffset = ABIL_ParamFloat(this, "VertOffset", 0.0f);
  mHeight = ABIL_ParamFloat(this, "VertHeight", 0.0f);
  mThickness = ABIL_ParamFloat(this, "VertThickness", 0.0f);
  mFrameCount = ABIL_ParamFloat(this, "FlattenFrameCount", 30.0f);
  mAxis = ABIL_ParamInt(this, "VertAxis", 2);
  mRootAdjust = ABIL_ParamInt(this, "UseRootAdjust", 0) != 0;
  // Init fails for a zero frame count (the eval divides by it) or a zero height (nothing would
  // move).
  return mFrameCount != 0.0f && mHeight != 0.0f;
}

EEntVertexEvalBufferUse APointFlattener::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return PointsOnly(buffer);
}

bool APointFlattener::AbilityVertexEval(CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = Points(eval);
  REntEntity* entity = AbilityGetEntity();
  if (!points.BufferIsWanted() || !entity || mFrameCount == 0.0f) return false;
  const float q = ThreadFrame(this) / mFrameCount;
  const float m = std::fabs(q) - std::floor(std::fabs(q));
  // m is the fractional part of |q|. A positive count lowers level from offset + height to offset
  // in each cycle; a negative count raises it. Example: count 30, height 10, offset 0 at frame 6
  // give level 8, and count −30 gives 2.
  const float level = mOffset + mHeight * (q < 0.0f ? m : 1.0f - m);
  const float top = level + mThickness;
  // Values outside 0..5, negatives included through the unsigned cast, fall back to 2, PosY. Even
  // labels are the positive directions, and axis / 2 picks the component.
  const uint32_t axis = uint32_t(mAxis) < 6 ? uint32_t(mAxis) : 2u;
  // Node 0 serves as the root whose world axes turn the points.
  REntNode* root = mRootAdjust ? entity->EntityGetNode(0, false) : nullptr;
  VVec3* p = static_cast<VVec3*>(points.data);
  const uint32_t begin = points.first, end = points.first + points.count;
  // Root adjust turns each point into the root's axes, flattens, and turns it back.
  const VAxes3 r = root ? root->NodeGetCoords(true).axes : VAxes3();
  if (root)
    for (uint32_t i = begin; i < end; ++i) p[i] = VVec3(r.x | p[i], r.y | p[i], r.z | p[i]);
  switch (axis) {
    case 0: FlattenRange<0, true>(p, begin, end, level, top, mThickness); break;
    case 1: FlattenRange<0, false>(p, begin, end, level, top, mThickness); break;
    case 2: FlattenRange<1, true>(p, begin, end, level, top, mThickness); break;
    case 3: FlattenRange<1, false>(p, begin, end, level, top, mThickness); break;
    case 4: FlattenRange<2, true>(p, begin, end, level, top, mThickness); break;
    default: FlattenRange<2, false>(p, begin, end, level, top, mThickness); break;
  }
  if (root)
    for (uint32_t i = begin; i < end; ++i) p[i] = r.x * p[i].x + r.y * p[i].y + r.z * p[i].z;
  return true;
}

// Plumper.

TRV_IMPLEMENT_ABILITY(APointPlumper)

void APointPlumper::StaticClassInit() {
  sClass->AbilityClassSetNames("PointPlumper", "Point Plumper");
  sClass->AbilityClassSetCategoryName("Vertex Abilities");
  sClass->AbilityClassSetDescription(
      "Performs a \"plumping\" of the points of the mesh surface outward\nbased on the vertex normal and the depth of "
      "the node in the node\nhierarchy.");
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat("Radius", 1, "Unit radius of plumping"), 10.0f);
  ABIL_DefaultFloat(sClass->AbilityClassAddParamFloat(
                        "PlumpFrameCount", 1,
                        "Number of frames for plumping to expand from center to radius; must be nonzero"),
                    30.0f);
}

bool APointPlumper::AbilityInit() {
  mRadius = ABIL_ParamFloat(this, "Radius", 10.0f);
  mFrameCount = ABIL_ParamFloat(this, "PlumpFrameCount", 30.0f);
  // Init fails for a zero frame count, because the eval divides by it.
  return mFrameCount != 0.0f;
}

EEntVertexEvalBufferUse APointPlumper::AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) {
  return PointsOnly(buffer);
}

bool APointPlumper::AbilityVertexEval(CEntVertexEval& eval) {
  CEntVertexEval::SBuffer& points = Points(eval);
  REntEntity* entity = AbilityGetEntity();
  if (!points.BufferIsWanted() || !entity || mFrameCount == 0.0f) return false;
  IEntModel* model = entity->EntityGetModel();
  IEntModelLevel* level = model ? model->ModelGetLevel(0) : nullptr;
  IEntModelLinks* links = level ? level->LevelGetLinks() : nullptr;
  IEntModelSkin* skin = model ? model->ModelGetSkin() : nullptr;
  // Plumping needs level 0 links with points and edges, and a skin with points; anything less
  // returns false.
  if (!links || links->LinksGetPointCount() == 0 || links->LinksGetEdgeCount() == 0 || !skin ||
      skin->SkinGetPointCount() == 0)
    return false;
  // Depth of each skin node's namesake in the entity's tree; the table lives only
  // for this call.
  TDatArray<uint32_t> depth;
  depth.AddZeroed(skin->SkinGetNodeCount());
  for (uint32_t k = 0; k < depth.GetCount(); ++k)
    if (REntNode* node = entity->EntityGetNodeNamed(skin->SkinGetNodeName(k), false))
      for (REntNode* up = node->TreeGetParent(); up; up = up->TreeGetParent()) ++depth[k];
  // The distance grows linearly with the frame and is capped at Radius once the frame count is
  // passed. Example: radius 10, count 30 and frame 15 give 5.
  const float a = mRadius * std::fmin(ThreadFrame(this) / mFrameCount, 1.0f);
  const uint32_t limit = points.first + points.count;
  // Only points that both the links and the skin know are visited, and only inside the points
  // buffer's range.
  const uint32_t n = std::min(links->LinksGetPointCount(), skin->SkinGetPointCount());
  VVec3* p = static_cast<VVec3*>(points.data);
  SEntModelSkinPoint* skinPoints = skin->SkinGetPoints();
  for (uint32_t i = points.first; i < limit && i < n; ++i) {
    const VVec3 normal = ABIL_LinksPointNormal(links, p, limit, i);
    // A normal whose length is not finite leaves its point where it is.
    if (!std::isfinite(normal.Length())) continue;
    float sum = 0.0f;
    uint32_t used = 0;
    const TDatArray<SEntModelSkinWeight>& weights = skinPoints[i].weights;
    for (uint32_t w = 0; w < weights.GetCount(); ++w) {
      if (weights[w].bone < 0 || uint32_t(weights[w].bone) >= depth.GetCount()) continue;  // no such skin node
      sum += float(depth[uint32_t(weights[w].bone)] + 1);
      ++used;
    }
    if (used == 0) continue;  // no weights: no depth to divide by
    // The offset is a divided by the mean of depth + 1 over the valid weights; the weight values
    // themselves are not used. Example: bones at depths 0 and 2 give sum 4 and used 2, so the
    // point moves a × 0.5 along its normal.
    p[i] += normal * (a * float(used) / sum);
  }
  return true;
}

}  // namespace TRV
