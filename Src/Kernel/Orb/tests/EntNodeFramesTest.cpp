// The frames of an entity's nodes worked out once per node: each the frame its node
// gives when composed up its own chain, for trees with turned and unevenly scaled
// bones, in any order of indices, with gaps and with nodes the table does not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoneTestSupport.h"
#include "Orb/EntNodeFrames.h"

namespace TRV {
namespace {

// Equal within a part in 10^4 of the larger size (frames far down a chain grow).
void ExpectSameFrame(const VCoords3& have, const VCoords3& want, const std::string& what) {
  auto near = [&](const VVec3& a, const VVec3& b, const char* part) {
    const float size = std::fmax(1.0f, std::fmax(std::fabs(b.x), std::fmax(std::fabs(b.y), std::fabs(b.z))));
    EXPECT_NEAR(a.x, b.x, 1e-4f * size) << what << " " << part;
    EXPECT_NEAR(a.y, b.y, 1e-4f * size) << what << " " << part;
    EXPECT_NEAR(a.z, b.z, 1e-4f * size) << what << " " << part;
  };
  near(have.axes.x, want.axes.x, "axis x");
  near(have.axes.y, want.axes.y, "axis y");
  near(have.axes.z, want.axes.z, "axis z");
  near(have.origin, want.origin, "origin");
  near(have.scale, want.scale, "scale");
}

// The skinning's entity double, counting its nodes.
class CFramesEntity : public bonetest::SkinEntity {
 public:
  using SkinEntity::SkinEntity;
  uint32_t EntityGetNodeCount() override { return uint32_t(own.size()); }
};

// A turned, moved and unevenly scaled frame, different for each k.
VCoords3 Odd(int k) {
  const float a = 0.05f * float(k % 17);
  return VCoords3(VAxes3(VEulers3(a, 0.3f * a, -0.7f * a)), VVec3(1.0f + float(k % 5), 0.5f * float(k % 3), -0.25f),
                  VVec3(1.0f + 0.01f * float(k % 4), 0.98f, 1.0f + 0.02f * float(k % 2)));
}

TEST(EntNodeFramesTest, EachFrameIsTheOneComposedUpItsChain) {
  struct Case {
    const char* name;
    std::vector<int32_t> parents;  // by index; -1: a root
    bool ownIndices = true;        // false: every node believes its index is 0
  };
  std::vector<int32_t> chain(300), backwards(300), forest;
  for (int32_t i = 0; i < 300; ++i) chain[size_t(i)] = i - 1;
  // Each node's parent comes after it, so no node finds its parent done.
  for (int32_t i = 0; i < 300; ++i) backwards[size_t(i)] = i + 1 < 300 ? i + 1 : -1;
  // Two roots, branches and a node whose parent lies between its children.
  forest = {-1, 0, 0, 1, 1, 3, -1, 6, 7, 7, 2, 10};
  const Case cases[] = {
      {"chain", chain},
      {"children listed before their parents", backwards},
      {"forest", forest},
      {"one node", {-1}},
      {"nodes that do not know their index", chain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bonetest::BoneSpec> bones;
    std::vector<std::string> names(c.parents.size());
    for (size_t i = 0; i < c.parents.size(); ++i) {
      names[i] = "b" + std::to_string(i);
      bones.push_back({names[i].c_str(), c.parents[i], Odd(int(i))});
    }
    ROrbBoneHierarchy* hierarchy = mdtest::NewModelObject<ROrbBoneHierarchy>();
    bonetest::BuildHierarchy(hierarchy, bones);
    CFramesEntity entity(hierarchy);
    if (!c.ownIndices)
      for (uint32_t i = 0; i < entity.own.size(); ++i) {
        entity.own[i]->NodeSetIndex(0);
        entity.model[i]->NodeSetIndex(0);
      }
    for (bool model : {false, true}) {
      CEntNodeFrames frames;
      frames.Compute(&entity, model);
      for (uint32_t i = 0; i < c.parents.size(); ++i) {
        REntNode* node = entity.EntityGetNode(i, model);
        const VCoords3 want = node->NodeGetCoords(true);
        ExpectSameFrame(frames.Frame(i), want, names[i]);
        ExpectSameFrame(frames.FrameOf(node), want, names[i]);
      }
    }
    delete hierarchy;
  }
}

// An index without a node reads as the identity; a node the table does not hold (a
// node of another tree, or one whose index names another node) is composed on its own.
TEST(EntNodeFramesTest, GapsAndStrangersAreAnsweredAlike) {
  ROrbBoneHierarchy* hierarchy = mdtest::NewModelObject<ROrbBoneHierarchy>();
  bonetest::BuildHierarchy(hierarchy, {{"r", -1, Odd(1)}, {"a", 0, Odd(2)}, {"b", 1, Odd(3)}});
  CFramesEntity entity(hierarchy);
  REntNode* gap = entity.own[1];
  entity.own[1] = nullptr;  // the entity has no node 1; node 2's parent is still there
  CEntNodeFrames frames;
  frames.Compute(&entity, false);
  entity.own[1] = gap;
  ExpectSameFrame(frames.Frame(1), VCoords3(), "no node");
  ExpectSameFrame(frames.Frame(7), VCoords3(), "past the end");
  ExpectSameFrame(frames.Frame(2), entity.own[2]->NodeGetCoords(true), "below the gap");
  ExpectSameFrame(frames.FrameOf(gap), gap->NodeGetCoords(true), "the node of the gap");
  // The model's nodes share indices with the entity's own but are other nodes.
  REntNode* stranger = entity.model[2];
  ExpectSameFrame(frames.FrameOf(stranger), stranger->NodeGetCoords(true), "a model node");
  ExpectSameFrame(frames.FrameOf(nullptr), VCoords3(), "null");

  CEntNodeFrames none;
  none.Compute(nullptr, false);
  ExpectSameFrame(none.Frame(0), VCoords3(), "no entity");
  delete hierarchy;
}

}  // namespace
}  // namespace TRV
