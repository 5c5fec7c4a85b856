// Bone points ("Bone Weighted Points"): a model's skin. The rest positions of its
// points, with normals and tangent pairs, and for each point the bones that move it
// and with what weight. The skin names its skeleton through the attribute
// "BoneHierarchy" and binds its bones to that hierarchy's nodes by name; every frame
// the model asks it to skin one entity's points, normals and tangents into a
// CEntVertexEval.
//
// Type "OrbBonePoints". Attributes: "BoneHierarchy" (object reference, changes
// reported), and the integers "BoneCount", "PointCount", "WeightCount" (weights of
// all points), "NormalCount", "TangentCount", refreshed from the loaded data. Data
// block, version 1, little-endian, no header, no padding:
//   BoneCount x 4 bytes     bone names (string references)
//   PointCount x 16         position (3 x f32), weight count (u16), index of the
//                           first weight record (u16)
//   WeightCount x 8         bone (skin bone index in byte 0; bytes 1-3 written 0 and
//                           not read), weight (f32)
//   NormalCount x 16        normal (3 x f32), point index (u16), 0 (u16)
//   TangentCount x 28       tangent (3 x f32), binormal (3 x f32), point index
//                           (u16), 0 (u16)
// Binding (the node map and the bone-local copies) and the runtime weight streams
// are rebuilt when the data loads and when "BoneHierarchy" changes; they are not
// stored.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Orb/EntModel.h"
#include "Orb/EntModelSkin.h"
#include "Orb/OrbObject.h"
#include "Orb/SkinBlend.h"
#include "Orb/SkinMath.h"

namespace TRV {

class CEntVertexEval;
class REntEntity;
class ROrbBoneHierarchy;

// The point record finds its weights through two 16-bit fields: a point has at
// most ORB_SKIN_MAX_POINT_WEIGHTS weights, and the weights of the points before it
// number at most ORB_SKIN_MAX_FIRST_WEIGHT. So a skin holds at most
// ORB_SKIN_MAX_WEIGHTS weights together. The writer and whoever makes a skin from
// a file hold each point to ORB_SkinWeightsFit.
constexpr uint32_t ORB_SKIN_MAX_POINT_WEIGHTS = 0xFFFF;
constexpr uint32_t ORB_SKIN_MAX_FIRST_WEIGHT = 0xFFFF;
constexpr uint32_t ORB_SKIN_MAX_WEIGHTS = ORB_SKIN_MAX_FIRST_WEIGHT + ORB_SKIN_MAX_POINT_WEIGHTS;
// Whether a point whose weights start at `first` (the weights of all points before
// it) and number `count` fits its record. A point without weights fits wherever it
// stands: its first weight is never read.
constexpr bool ORB_SkinWeightsFit(uint64_t first, uint64_t count) {
  return count == 0 || (first <= ORB_SKIN_MAX_FIRST_WEIGHT && count <= ORB_SKIN_MAX_POINT_WEIGHTS);
}

class ROrbBonePointsData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbBonePointsData, ROrbObjectDataClass)

 public:
  ROrbBonePointsData() = default;
  ~ROrbBonePointsData() override = default;
  ROrbBonePointsData(const ROrbBonePointsData&) = delete;
  ROrbBonePointsData& operator=(const ROrbBonePointsData&) = delete;

  // Reads the block of the counts in the owning object's attributes, then binds
  // and builds the runtime weights. Refuses (false, logged; the skin stays empty) a
  // null stream, a version other than 1, a block shorter than its counts, and one
  // with an entry that names a record past those of the block (a point's weight
  // range past the weight records, a weight's bone not below BoneCount, a normal's
  // or tangent's point not below PointCount): read, it would be saved without them.
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes the block. False for a null stream, a null fixup table, a point whose
  // weights do not fit its record (ORB_SkinWeightsFit; logged, nothing written) or
  // a failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  // Maps each skin bone to the node of that name in the owning object's hierarchy
  // (-1 and a log line for a name the hierarchy lacks) and computes the bone-local
  // copies of the points, normals and tangents. False, with an empty node map, when
  // there is no owning object or no hierarchy.
  bool BonePointsBindHierarchy();
  // Rebuilds the point and normal streams from the weights, and the tangent runs
  // from the weights and the tangents' bone-local pairs (see Orb/SkinMath.h); then
  // the blend sets the weighted skinning walks (see Orb/SkinBlend.h).
  // Weights whose bone is outside the skin's bones, or beyond the 256 bones a
  // stream can name, are left out (logged). True.
  bool BonePointsBuildRuntimeWeights();

  // The arrays, for the skin's readers and for tools that build a skin (binding
  // and the streams are not rebuilt by editing them).
  TDatArray<COrbRefString>& BonePointsGetBoneNames() { return mBoneNames; }
  TDatArray<SEntModelSkinPoint>& BonePointsGetPoints() { return mPoints; }
  TDatArray<SEntModelSkinNormal>& BonePointsGetNormals() { return mNormals; }
  TDatArray<SEntModelSkinTangent>& BonePointsGetTangents() { return mTangents; }
  // Per skin bone: the hierarchy node index of that name, -1 when there is none.
  const TDatArray<int32_t>& BonePointsGetNodeMap() const { return mNodeMap; }
  const TDatArray<uint32_t>& BonePointsGetPointStream() const { return mPointStream; }
  const TDatArray<uint32_t>& BonePointsGetNormalStream() const { return mNormalStream; }
  // Per tangent pair its run of weights (built with the streams).
  const TDatArray<SSkinTangentRun>& BonePointsGetTangentRuns() const { return mTangentRuns; }
  const TDatArray<SSkinTangentWeight>& BonePointsGetTangentWeights() const { return mTangentWeights; }
  // The streams and tangent runs laid out for blend-then-transform skinning. The
  // tangent set is only there (`BonePointsHasTangentBlend`) when every bone-local
  // pair of the runs is the tangent pair turned into the bone's frame at binding,
  // so that each bone's turn can be taken from the model space at once.
  const SSkinBlendSet& BonePointsGetPointBlend() const { return mPointBlend; }
  const SSkinBlendSet& BonePointsGetNormalBlend() const { return mNormalBlend; }
  const SSkinBlendSet& BonePointsGetTangentBlend() const { return mTangentBlend; }
  bool BonePointsHasTangentBlend() const { return mTangentBlendReady; }
  // Points, normals and tangents together, when they follow the same weights
  // element by element (and the tangent set is there); else an empty set.
  const SSkinBlendSet& BonePointsGetJointBlend() const { return mJointBlend; }
  // Per skin bone: the axes of its rest frame at binding (identity when unbound).
  const TDatArray<VAxes3>& BonePointsGetBindAxes() const { return mBindAxes; }
  // Weights of all points.
  uint32_t BonePointsGetWeightCount() const;

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  TDatArray<COrbRefString> mBoneNames;  // position: skin bone index
  TDatArray<SEntModelSkinPoint> mPoints;
  TDatArray<SEntModelSkinNormal> mNormals;
  TDatArray<SEntModelSkinTangent> mTangents;
  TDatArray<int32_t> mNodeMap;  // per skin bone
  TDatArray<uint32_t> mPointStream;
  TDatArray<uint32_t> mNormalStream;
  TDatArray<SSkinTangentRun> mTangentRuns;
  TDatArray<SSkinTangentWeight> mTangentWeights;
  TDatArray<VAxes3> mBindAxes;  // per skin bone
  SSkinBlendSet mPointBlend;
  SSkinBlendSet mNormalBlend;
  SSkinBlendSet mTangentBlend;
  SSkinBlendSet mJointBlend;
  bool mTangentBlendReady = false;
  bool mLoading = false;
};

class ROrbBonePoints : public ROrbObject, public IEntModelSkin {
  TRV_DECLARE_CLASS(ROrbBonePoints, ROrbObjectClass)

 public:
  ROrbBonePoints() = default;
  ~ROrbBonePoints() override = default;
  ROrbBonePoints(const ROrbBonePoints&) = delete;
  ROrbBonePoints& operator=(const ROrbBonePoints&) = delete;

  // Creates the six attributes when absent, then follows "BoneHierarchy".
  void OrbObjInitAttributes() override;
  // Refreshes the counts while the data is loaded. True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // Follows a new "BoneHierarchy" and, while the data is loaded, binds to it again
  // and rebuilds the runtime weights. True.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // IEntModelSkin.
  uint32_t SkinGetPointCount() override;
  // Loads the data on demand; null when there are no points.
  SEntModelSkinPoint* SkinGetPoints() override;
  uint32_t SkinGetNormalCount() override;
  SEntModelSkinNormal* SkinGetNormals() override;
  uint32_t SkinGetNodeCount() override;
  // The text of bone name `index`, "" when empty; null without data or past the names.
  const char* SkinGetNodeName(uint32_t index) override;

  // Skins the entity's points, normals and tangent axes into the wanted buffers of
  // `eval` from the entity's current node coordinates and the hierarchy's rest
  // coordinates. False without touching the buffers when the entity is null, none
  // of the three buffers is wanted, or the skin has no data or no bound bones.
  // Uses process-wide scratch tables: not re-entrant.
  bool BonePointsEval(REntEntity* entity, CEntVertexEval& eval);

  // The hierarchy named by "BoneHierarchy"; null when none or gone.
  ROrbBoneHierarchy* BonePointsGetHierarchy();
  ROrbBonePointsData* BonePointsGetData(bool loadedOnly);

 private:
  CRefPtr mHierarchy;  // follows "BoneHierarchy"
};

}  // namespace TRV
