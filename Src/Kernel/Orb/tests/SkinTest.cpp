#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoneTestSupport.h"
#include "ModelDataTestSupport.h"
#include "OrbTestSupport.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbBonePoints.h"
#include "Orb/SkinMath.h"

namespace {

using namespace TRV;
using namespace bonetest;

const VAxes3 kQuarterZ(VVec3(0, 1, 0), VVec3(-1, 0, 0), VVec3(0, 0, 1));
const float kHalf = 32767 * ORB_SKIN_FRACTION_SCALE;  // a weight of 0.5 as applied

struct PointSpec {
  VVec3 position;
  std::vector<SEntModelSkinWeight> weights;
};

// A skeleton of two bones, "Root" at the origin and "Arm" one unit along x under it,
// and a skin bound to it.
class SkinFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    hierarchy = NewModelObject<ROrbBoneHierarchy>();
    BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}, {"Arm", 0, VCoords3(VAxes3(), VVec3(1, 0, 0), VVec3(1, 1, 1))}});
    skin = NewModelObject<ROrbBonePoints>();
  }
  void TearDown() override {
    delete skin;
    delete hierarchy;
  }

  // Fills the skin's data, names it its hierarchy (which binds the loaded data) and
  // builds the runtime weights.
  ROrbBonePointsData* Fill(const std::vector<const char*>& bones, const std::vector<PointSpec>& points,
                           const std::vector<std::pair<VVec3, uint32_t>>& normals = {},
                           const std::vector<SEntModelSkinTangent>& tangents = {}) {
    ROrbBonePointsData* data = skin->BonePointsGetData(false);
    for (const char* name : bones) data->BonePointsGetBoneNames().AddItem(COrbRefString(name));
    for (const PointSpec& p : points) {
      SEntModelSkinPoint& point = data->BonePointsGetPoints()[data->BonePointsGetPoints().AddDefault(1)];
      point.position = p.position;
      for (const SEntModelSkinWeight& w : p.weights) point.weights.AddItem(w);
    }
    for (const auto& n : normals) {
      SEntModelSkinNormal& normal = data->BonePointsGetNormals()[data->BonePointsGetNormals().AddDefault(1)];
      normal.normal = n.first;
      normal.point = n.second;
    }
    for (const SEntModelSkinTangent& t : tangents) data->BonePointsGetTangents().AddItem(t);
    EXPECT_TRUE(skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy));
    return data;
  }

  // Evaluates the wanted buffers into the vectors (sized to the skin).
  bool Eval(SkinEntity& entity, uint32_t pointStyle, uint32_t normalStyle, bool tangentsWanted = false) {
    ROrbBonePointsData* data = skin->BonePointsGetData(false);
    points.assign(data->BonePointsGetPoints().GetCount(), VVec3(-9, -9, -9));
    normals.assign(data->BonePointsGetNormals().GetCount(), VVec3(-9, -9, -9));
    tangents.assign(data->BonePointsGetTangents().GetCount(), SEntModelSkinTangentPair());
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(1, points.data(), nullptr, 0, uint32_t(points.size()),
                                                          pointStyle);
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(normals.empty() ? 0 : 1, normals.data(), nullptr, 0,
                                                           uint32_t(normals.size()), normalStyle);
    eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(tangentsWanted ? 1 : 0, tangents.data(), nullptr, 0,
                                                            uint32_t(tangents.size()), 0);
    return skin->BonePointsEval(&entity, eval);
  }

  // The entity's arm turned a quarter about z and the entity raised by 10 along z.
  void Pose(SkinEntity& entity) {
    entity.own[1]->NodeSetCoords(VCoords3(kQuarterZ, VVec3(1, 0, 0), VVec3(1, 1, 1)), false);
    entity.placement.origin = VVec3(0, 0, 10);
  }

  ROrbBoneHierarchy* hierarchy = nullptr;
  ROrbBonePoints* skin = nullptr;
  std::vector<VVec3> points, normals;
  std::vector<SEntModelSkinTangentPair> tangents;
};

SEntModelSkinTangent Tangent(VVec3 t, VVec3 b, uint32_t point) {
  SEntModelSkinTangent tangent;
  tangent.tangent = t;
  tangent.binormal = b;
  tangent.point = point;
  return tangent;
}

// Worked by hand: the root stays, the arm turns a quarter about z at (1, 0, 0), and
// the entity stands at (0, 0, 10).
//   p0 (0, 0, 0), all root:           (0, 0, 10)
//   p1 (2, 0, 0), all arm:            (1, 0, 0) + turned (1, 0, 0) = (1, 1, 0), raised
//   p2 (1, 0, 0), half root, half arm: both bones put it at (1, 0, 10); the halves
//                                      are 32767/65535 each
TEST_F(SkinFixture, TwoBonesThreePointsByHand) {
  Fill({"Root", "Arm"}, {{{0, 0, 0}, {{0, 1.0f}}}, {{2, 0, 0}, {{1, 1.0f}}}, {{1, 0, 0}, {{0, 0.5f}, {1, 0.5f}}}},
       {{{1, 0, 0}, 1}, {{0, 1, 0}, 2}}, {Tangent({1, 0, 0}, {0, 0, 1}, 2)});
  SkinEntity entity(hierarchy);
  Pose(entity);

  ASSERT_TRUE(Eval(entity, 0, 0, true));
  ExpectVec(points[0], 0, 0, 10);
  ExpectVec(points[1], 1, 1, 10);
  ExpectVec(points[2], 2 * kHalf, 0, 20 * kHalf);
  ExpectVec(normals[0], 0, 1, 0);                  // turned with the arm
  ExpectVec(normals[1], -kHalf, kHalf, 0);         // half unturned, half turned: not normalised
  const float h = std::sqrt(0.5f);
  ExpectVec(tangents[0].tangent, h, h, 0);         // blended, then made unit length
  ExpectVec(tangents[0].binormal, 0, 0, 1);

  // Style 1: each point rigid with its dominant bone; equal weights keep the first.
  ASSERT_TRUE(Eval(entity, 1, 1));
  ExpectVec(points[1], 1, 1, 10);
  ExpectVec(points[2], 1, 0, 10);
  ExpectVec(normals[1], 0, 1, 0);  // dominant root: unturned

  // Style 2 for normals: the stored normals as they are.
  ASSERT_TRUE(Eval(entity, 0, 2));
  ExpectVec(normals[0], 1, 0, 0);
  ExpectVec(normals[1], 0, 1, 0);
}

// Tangents turn from the model space through each bone's bind frame at once, but
// only while the bone-local pairs are those binding made: a pair edited since is
// turned as it now stands.
TEST_F(SkinFixture, EditedTangentPairsAreTurnedAsTheyStand) {
  // The arm's rest frame turned a quarter about z, so that its bone-local pairs
  // differ from the model-space ones.
  delete hierarchy;
  hierarchy = NewModelObject<ROrbBoneHierarchy>();
  BuildHierarchy(hierarchy, {{"Root", -1, VCoords3()}, {"Arm", 0, VCoords3(kQuarterZ, VVec3(1, 0, 0), VVec3(1, 1, 1))}});
  ROrbBonePointsData* data =
      Fill({"Root", "Arm"}, {{{2, 0, 0}, {{1, 1.0f}}}}, {}, {Tangent({1, 0, 0}, {0, 0, 1}, 0)});
  EXPECT_TRUE(data->BonePointsHasTangentBlend());
  SkinEntity entity(hierarchy);
  ASSERT_TRUE(Eval(entity, 0, 0, true));
  // Rest pose: the bone-local pair itself, model x being the arm's -y.
  ExpectVec(tangents[0].tangent, 0, -1, 0);
  ExpectVec(tangents[0].binormal, 0, 0, 1);

  data->BonePointsGetTangents()[0].boneLocals[0].tangent = VVec3(0, 3, 0);
  data->BonePointsBuildRuntimeWeights();
  EXPECT_FALSE(data->BonePointsHasTangentBlend());
  ASSERT_TRUE(Eval(entity, 0, 0, true));
  ExpectVec(tangents[0].tangent, 0, 1, 0);  // made unit length
  ExpectVec(tangents[0].binormal, 0, 0, 1);
}

TEST_F(SkinFixture, SkinBoneOrderNeedNotFollowTheHierarchy) {
  // The same skin with its bones listed the other way round.
  ROrbBonePointsData* data =
      Fill({"Arm", "Root"}, {{{0, 0, 0}, {{1, 1.0f}}}, {{2, 0, 0}, {{0, 1.0f}}}, {{1, 0, 0}, {{1, 0.5f}, {0, 0.5f}}}},
           {{{1, 0, 0}, 1}}, {Tangent({1, 0, 0}, {0, 0, 1}, 1)});
  EXPECT_EQ(std::vector<int32_t>(data->BonePointsGetNodeMap().begin(), data->BonePointsGetNodeMap().end()),
            (std::vector<int32_t>{1, 0}));
  SkinEntity entity(hierarchy);
  Pose(entity);
  ASSERT_TRUE(Eval(entity, 0, 0, true));
  ExpectVec(points[0], 0, 0, 10);
  ExpectVec(points[1], 1, 1, 10);
  ExpectVec(points[2], 2 * kHalf, 0, 20 * kHalf);
  ExpectVec(normals[0], 0, 1, 0);
  ExpectVec(tangents[0].tangent, 0, 1, 0);
  ASSERT_TRUE(Eval(entity, 1, 1));
  ExpectVec(points[2], 1, 0, 10);  // dominant: the first of the equal weights, the arm
}

TEST_F(SkinFixture, RestPoseGivesRestPositions) {
  Fill({"Root", "Arm"}, {{{0.5f, 2, -1}, {{0, 0.25f}, {1, 0.75f}}}, {{3, 1, 0}, {{1, 1.0f}}}});
  SkinEntity entity(hierarchy);
  ASSERT_TRUE(Eval(entity, 1, 0));
  ExpectVec(points[0], 0.5f, 2, -1);
  ExpectVec(points[1], 3, 1, 0);
}

TEST_F(SkinFixture, PointsWithoutWeights) {
  Fill({"Root", "Arm"}, {{{1, 2, 3}, {}}});
  SkinEntity entity(hierarchy);
  entity.placement.origin = VVec3(0, 5, 0);
  ASSERT_TRUE(Eval(entity, 1, 0));
  ExpectVec(points[0], 1, 7, 3);  // bone 0's frame
  ASSERT_TRUE(Eval(entity, 0, 0));
  ExpectVec(points[0], 0, 0, 0);
}

// A bone whose node the entity lacks takes no skinning frame: its points stay at
// their rest places, carried by the entity's placement like the rest of the skin
// (the output is in the placed space, so the bare identity would leave them behind
// at the model's origin).
TEST_F(SkinFixture, BonesWithoutAnEntityNodeFollowOnlyThePlacement) {
  Fill({"Root", "Arm"}, {{{0, 0, 0}, {{0, 1.0f}}}, {{2, 0, 0}, {{1, 1.0f}}}}, {{{1, 0, 0}, 1}});
  SkinEntity posed(hierarchy);
  Pose(posed);
  ASSERT_TRUE(Eval(posed, 0, 0));  // leaves the arm's turned frame in the shared tables
  ExpectVec(points[1], 1, 1, 10);

  SkinEntity entity(hierarchy);
  Pose(entity);
  REntNode* arm = entity.own[1];
  arm->TreeSetParent(nullptr);
  delete arm;
  entity.own.resize(1);
  ASSERT_TRUE(Eval(entity, 0, 0));
  ExpectVec(points[0], 0, 0, 10);
  ExpectVec(points[1], 2, 0, 10);  // rest place, placed; not the turned arm of the last call
  ExpectVec(normals[0], 1, 0, 0);  // not turned
}

TEST_F(SkinFixture, BindingLogsMissingBonesOnce) {
  orbtest::LogCapture log;
  ROrbBonePointsData* data = Fill({"Root", "Tail", "Arm"}, {{{1, 0, 0}, {{2, 1.0f}}}});
  EXPECT_EQ(std::vector<int32_t>(data->BonePointsGetNodeMap().begin(), data->BonePointsGetNodeMap().end()),
            (std::vector<int32_t>{0, -1, 1}));
  size_t lines = 0;
  for (const std::string& line : log.lines) lines += line.find("DEBUG: BindHierarchy: Could not locate bone \"Tail\"") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  // Bone-local positions are taken in each weight's rest frame.
  ExpectVec(data->BonePointsGetPoints()[0].boneLocals[0], 0, 0, 0);

  // A bone the skeleton lacks moves its points with the entity only.
  data->BonePointsGetPoints()[0].weights[0].bone = 1;
  data->BonePointsBuildRuntimeWeights();
  SkinEntity entity(hierarchy);
  Pose(entity);
  ASSERT_TRUE(Eval(entity, 1, 0));
  ExpectVec(points[0], 1, 0, 10);
}

TEST_F(SkinFixture, EvalRefusesWithoutWhatItNeeds) {
  SkinEntity entity(hierarchy);
  CEntVertexEval eval;
  VVec3 out(-9, -9, -9);
  eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(1, &out, nullptr, 0, 1, 0);
  EXPECT_FALSE(skin->BonePointsEval(&entity, eval));  // no bones bound
  Fill({"Root"}, {{{1, 1, 1}, {{0, 1.0f}}}});
  EXPECT_FALSE(skin->BonePointsEval(nullptr, eval));
  CEntVertexEval nothing;
  EXPECT_FALSE(skin->BonePointsEval(&entity, nothing));
  ExpectVec(out, -9, -9, -9);
  EXPECT_TRUE(skin->BonePointsEval(&entity, eval));
  ExpectVec(out, 1, 1, 1);

  // Without a hierarchy binding fails and the node map stays empty.
  EXPECT_TRUE(skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, nullptr));
  EXPECT_TRUE(skin->BonePointsGetData(true)->BonePointsGetNodeMap().IsEmpty());
  EXPECT_FALSE(skin->BonePointsEval(&entity, eval));
}

TEST_F(SkinFixture, ChangingTheHierarchyRebindsLoadedData) {
  ROrbBonePointsData* data = Fill({"Arm"}, {{{2, 0, 0}, {{0, 1.0f}}}});
  ASSERT_EQ(data->BonePointsGetNodeMap().GetCount(), 1u);
  EXPECT_EQ(data->BonePointsGetNodeMap()[0], 1);
  ROrbBoneHierarchy* other = NewModelObject<ROrbBoneHierarchy>();
  BuildHierarchy(other, {{"Arm", -1, VCoords3()}});
  EXPECT_TRUE(skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, other));
  EXPECT_EQ(skin->BonePointsGetHierarchy(), other);
  EXPECT_EQ(data->BonePointsGetNodeMap()[0], 0);
  ExpectVec(data->BonePointsGetPoints()[0].boneLocals[0], 2, 0, 0);
  delete other;
  EXPECT_EQ(skin->BonePointsGetHierarchy(), nullptr);
}

TEST_F(SkinFixture, SkeletonsPastTheOldTablesAreSkinned) {
  // 300 bones in a chain, each one unit along x from its parent; the skin uses the last.
  std::vector<BoneSpec> bones;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("b" + std::to_string(i));
  for (int i = 0; i < 300; ++i)
    bones.push_back({names[i].c_str(), i - 1, VCoords3(VAxes3(), VVec3(i ? 1.0f : 0.0f, 0, 0), VVec3(1, 1, 1))});
  delete hierarchy;
  hierarchy = NewModelObject<ROrbBoneHierarchy>();
  BuildHierarchy(hierarchy, bones);
  Fill({"b299", "b0"}, {{{299, 1, 0}, {{0, 1.0f}}}});
  EXPECT_EQ(skin->BonePointsGetData(true)->BonePointsGetNodeMap()[0], 299);
  SkinEntity entity(hierarchy);
  entity.own[150]->NodeSetCoords(VCoords3(kQuarterZ, VVec3(1, 0, 0), VVec3(1, 1, 1)), false);
  ASSERT_TRUE(Eval(entity, 1, 0));
  // Turned a quarter at bone 150 (x = 150): 149 units along x become 149 along y.
  ExpectVec(points[0], 149, 149, 0, 1e-3f);
}

class SkinBlockFixture : public SkinFixture {
 protected:
  ROrbBonePointsData* LoadSkin(const std::vector<uint8_t>& block, std::vector<int32_t> counts, bool* ok = nullptr,
                               uint32_t version = 1) {
    const char* names[] = {"BoneCount", "PointCount", "WeightCount", "NormalCount", "TangentCount"};
    for (int i = 0; i < 5; ++i) SetCount(skin, names[i], counts[i]);
    skin->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);
    ROrbBonePointsData* data = skin->BonePointsGetData(false);
    bool loaded = LoadBlock(data, block, version);
    if (ok) *ok = loaded;
    return data;
  }
  COrbRefString root{"Root"}, arm{"Arm"};
};

TEST_F(SkinBlockFixture, SaveWritesTheRecordsAndLoadBindsThem) {
  Fill({"Root", "Arm"}, {{{1, 2, 3}, {{0, 0.5f}, {1, 0.5f}}}, {{4, 5, 6}, {{257, 1.0f}}}}, {{{0, 0, 1}, 1}},
       {Tangent({1, 0, 0}, {0, 1, 0}, 0)});
  EXPECT_EQ(GetCount(skin, "WeightCount"), 3);
  EXPECT_EQ(GetCount(skin, "TangentCount"), 1);
  bool ok = false;
  std::vector<uint32_t> fixups;
  std::vector<uint8_t> bytes = SaveWithFixups(skin->BonePointsGetData(false), &ok, &fixups);
  ASSERT_TRUE(ok);
  Block expected;
  expected.U32(root.GetHandle()).U32(arm.GetHandle());
  expected.Vec(1, 2, 3).U16(2).U16(0).Vec(4, 5, 6).U16(1).U16(2);
  expected.U32(0).F32(0.5f).U32(1).F32(0.5f).U32(1).F32(1.0f);  // bone 257 keeps its low 8 bits
  expected.Vec(0, 0, 1).U16(1).U16(0);
  expected.Vec(1, 0, 0).Vec(0, 1, 0).U16(0).U16(0);
  EXPECT_EQ(bytes, expected.bytes);
  EXPECT_EQ(fixups, (std::vector<uint32_t>{ORB_FIXUP_STRINGS | (1u << 16) | 0, ORB_FIXUP_END}));

  ROrbBonePoints* copy = NewModelObject<ROrbBonePoints>();
  for (const char* name : {"BoneCount", "PointCount", "WeightCount", "NormalCount", "TangentCount"})
    SetCount(copy, name, GetCount(skin, name));
  copy->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);
  ASSERT_TRUE(LoadBlock(copy->BonePointsGetData(false), bytes));
  ROrbBonePointsData* data = copy->BonePointsGetData(true);
  ASSERT_EQ(data->BonePointsGetPoints().GetCount(), 2u);
  EXPECT_EQ(data->BonePointsGetPoints()[1].weights[0].bone, 1);
  ASSERT_EQ(data->BonePointsGetNodeMap().GetCount(), 2u);  // bound while loading
  EXPECT_EQ(data->BonePointsGetPoints()[0].boneLocals.GetCount(), 2u);
  // The point stream: element, weights of 0.5 as 32767, and the end.
  const TDatArray<uint32_t>& stream = data->BonePointsGetPointStream();
  ASSERT_GE(stream.GetCount(), 6u);
  EXPECT_EQ(stream[0], 0xFFFF0002u);
  EXPECT_EQ(stream[4], 0x7FFF0001u);
  EXPECT_EQ(stream[5], 0x7FFF0101u);
  EXPECT_EQ(stream[stream.GetCount() - 1], 0u);
  EXPECT_STREQ(copy->SkinGetNodeName(1), "Arm");
  EXPECT_EQ(copy->SkinGetNodeName(2), nullptr);
  EXPECT_EQ(copy->SkinGetPointCount(), 2u);
  EXPECT_NE(copy->SkinGetNormals(), nullptr);
  delete copy;
}

// A point record finds its weights through two 16-bit fields, its count and its
// first weight: a skin whose points would wrap either is refused by the writer
// (nothing written, the point named), and every other is written and read back
// whole. A point without weights fits wherever it stands.
TEST_F(SkinBlockFixture, WeightsPastThePointRecordsFieldsAreRefusedNotWrapped) {
  struct Case {
    std::vector<uint32_t> perPoint;  // weights of each point, in order
    const char* refusal;             // null: written and read back
  } cases[] = {
      {{65535}, nullptr},
      {{65536}, "point 0 has 65536 weights starting at weight 0"},
      {{65535, 65535}, nullptr},
      {{65535, 1, 1}, "point 2 has 1 weights starting at weight 65536"},
      {{65535, 1, 0}, nullptr},
      {{1, 65535, 0, 2}, "point 3 has 2 weights starting at weight 65536"},
      {{3, 65536, 1}, "point 1 has 65536 weights starting at weight 3"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (uint32_t n : c.perPoint) trace += std::to_string(n) + " ";
    SCOPED_TRACE(trace);
    delete skin;
    skin = NewModelObject<ROrbBonePoints>();
    std::vector<PointSpec> points(c.perPoint.size());
    for (size_t i = 0; i < points.size(); ++i) {
      points[i].position = VVec3(float(i), 0, 0);
      for (uint32_t k = 0; k < c.perPoint[i]; ++k) points[i].weights.push_back({int32_t(k & 1), 1.0f});
    }
    Fill({"Root", "Arm"}, points);
    orbtest::LogCapture log;
    bool ok = !c.refusal;
    std::vector<uint8_t> bytes = SaveWithFixups(skin->BonePointsGetData(false), &ok);
    if (c.refusal) {
      EXPECT_FALSE(ok);
      EXPECT_TRUE(bytes.empty());
      EXPECT_TRUE(log.Contains(c.refusal));
      continue;
    }
    ASSERT_TRUE(ok);
    ROrbBonePoints* copy = NewModelObject<ROrbBonePoints>();
    for (const char* name : {"BoneCount", "PointCount", "WeightCount", "NormalCount", "TangentCount"})
      SetCount(copy, name, GetCount(skin, name));
    copy->OrbObjGetAttributes()->AttrTableSetObjectNamed("BoneHierarchy", 0, hierarchy);
    EXPECT_TRUE(LoadBlock(copy->BonePointsGetData(false), bytes));
    const auto& loaded = copy->BonePointsGetData(false)->BonePointsGetPoints();
    ASSERT_EQ(loaded.GetCount(), uint32_t(c.perPoint.size()));
    for (uint32_t i = 0; i < loaded.GetCount(); ++i) {
      ASSERT_EQ(loaded[i].weights.GetCount(), c.perPoint[i]) << "point " << i;
      if (c.perPoint[i]) EXPECT_EQ(loaded[i].weights[c.perPoint[i] - 1].bone, int32_t((c.perPoint[i] - 1) & 1));
    }
    EXPECT_FALSE(log.Contains("past the"));
    delete copy;
  }
}

// A weight, normal or tangent that names a record past those of its block is
// damage: the block is refused whole, rather than saved without the records named
// (a weight record lost at each save).
TEST_F(SkinBlockFixture, EntriesNamingRecordsPastTheBlockAreRefused) {
  struct Case {
    const char* what;
    uint16_t firstOfPoint1, weightsOfPoint1, boneOfWeight2, pointOfNormal1, pointOfTangent;
    const char* said;  // "" for a sound block
  } cases[] = {
      {"sound", 2, 1, 1, 2, 1, ""},
      {"point weights past the three records", 2, 2, 1, 2, 1, "point 1 names weights 2 to 4 of 3"},
      {"a first weight one past", 3, 1, 1, 2, 1, "point 1 names weights 3 to 4 of 3"},
      {"a weight's bone past the bones", 2, 1, 2, 2, 1, "weight 2 names bone 2 of 2"},
      {"a normal's point past the points", 2, 1, 1, 3, 1, "normal 1 follows point 3 of 3"},
      {"a tangent's point past the points", 2, 1, 1, 2, 7, "tangent 0 follows point 7 of 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block block;
    block.U32(root.GetHandle()).U32(arm.GetHandle());
    block.Vec(0, 0, 0).U16(2).U16(0);  // weights 0 and 1
    block.Vec(1, 0, 0).U16(c.weightsOfPoint1).U16(c.firstOfPoint1);
    block.Vec(2, 0, 0).U16(0).U16(3);
    block.U32(0).F32(0.5f).U32(0x301).F32(0.5f).U32(c.boneOfWeight2).F32(1.0f);  // bytes 1-3 of a bone are not read
    block.Vec(0, 0, 1).U16(2).U16(0);
    block.Vec(0, 1, 0).U16(c.pointOfNormal1).U16(0);
    block.Vec(1, 0, 0).Vec(0, 1, 0).U16(c.pointOfTangent).U16(0);
    orbtest::LogCapture log;
    bool ok = false;
    ROrbBonePointsData* data = LoadSkin(block.bytes, {2, 3, 3, 2, 1}, &ok);
    EXPECT_EQ(ok, !*c.said);
    if (*c.said) {
      EXPECT_TRUE(log.Contains(c.said)) << (log.lines.empty() ? "" : log.lines.back());
      EXPECT_TRUE(data->BonePointsGetPoints().IsEmpty());
      EXPECT_TRUE(data->BonePointsGetBoneNames().IsEmpty());
      continue;
    }
    ASSERT_EQ(data->BonePointsGetPoints().GetCount(), 3u);
    EXPECT_EQ(data->BonePointsGetPoints()[0].weights.GetCount(), 2u);
    EXPECT_EQ(data->BonePointsGetPoints()[0].weights[1].bone, 1);
    EXPECT_EQ(data->BonePointsGetPoints()[1].weights.GetCount(), 1u);
    EXPECT_EQ(data->BonePointsGetNormals().GetCount(), 2u);
    EXPECT_EQ(data->BonePointsGetTangents().GetCount(), 1u);
    EXPECT_EQ(GetCount(skin, "WeightCount"), 3);
  }
}

TEST_F(SkinBlockFixture, ShortBlocksAndOtherVersionsAreRefused) {
  Block block;
  block.U32(root.GetHandle()).Vec(0, 0, 0).U16(0).U16(0);
  bool ok = true;
  orbtest::LogCapture log;
  ROrbBonePointsData* data = LoadSkin(block.bytes, {1, 1, 1, 0, 0}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(data->BonePointsGetPoints().IsEmpty());
  EXPECT_TRUE(log.Contains("data block refused"));
  data = LoadSkin(block.bytes, {1, 1, 0, 0, 0x7FFFFFFF}, &ok);
  EXPECT_FALSE(ok);
  data = LoadSkin(block.bytes, {1, 1, 0, 0, 0}, &ok, 2);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(data->BonePointsGetBoneNames().IsEmpty());
  data = LoadSkin(block.bytes, {1, 1, 0, 0, 0}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(data->BonePointsGetBoneNames().GetCount(), 1u);
}

}  // namespace
