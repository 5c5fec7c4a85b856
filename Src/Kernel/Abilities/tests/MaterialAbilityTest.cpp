// Material abilities: the colour wheel and the alpha fade on the entity's own
// material clones, and what each leaves behind when it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../Ent/tests/EntDoubles.h"
#include "Abilities/AbilMaterial.h"
#include "AbilTestSupport.h"
#include "Orb/OrbMaterialsMat.h"

namespace abiltest {
namespace {

// A model with two materials (constant colours 0x80102030 and 0x80405060, flags 3).
class CMaterialModel : public enttest::CEntTestModel {
 public:
  CMaterialModel() {
    for (uint32_t i = 0; i < 2; ++i) {
      mats.push_back(new ROrbMaterialsMat);
      mats[i]->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, i == 0 ? 0x80102030u : 0x80405060u);
      mats[i]->MaterialSetFlags(3);
    }
  }
  ~CMaterialModel() override {
    for (ROrbMaterialsMat* m : mats) delete m;
  }
  uint32_t OrbModelGetMaterialCount() override { return uint32_t(mats.size()); }
  REntMaterial* OrbModelGetMaterial(uint32_t i) override { return i < mats.size() ? mats[i] : nullptr; }
  std::vector<ROrbMaterialsMat*> mats;
};

// An entity of that model with clones of its materials, and a group whose
// "Material" script (`frames` long) runs `cls` on thread 0 from frame 0.
struct MaterialScene {
  MaterialScene(AClass* cls, float frames, const std::function<void(AClass::CParamList&)>& set = {}) {
    group = NewScripts("G");
    AddItem(AddScript(group, "Material", frames), cls, 0, 0.0f, set);
    entity = NewEntity();
    entity->EntitySetModel(model);
    for (uint32_t i = 0; i < 2; ++i) entity->EntitySetMaterial(i, model->mats[i]->MaterialClone());
    entity->EntityAddScriptGroup(group, nullptr);
    process = Play(entity, "Material");
  }
  ~MaterialScene() {
    delete entity;
    delete model;
    delete group;
  }
  uint32_t Color(uint32_t i) { return entity->EntityGetMaterial(i, false)->MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT); }
  uint32_t StageOp(uint32_t i) { return entity->EntityGetMaterial(i, false)->MaterialGetStage(0)->StageGetColorOp(); }
  uint32_t Flags(uint32_t i) { return entity->EntityGetMaterial(i, false)->MaterialGetFlags(); }

  CMaterialModel* model = new CMaterialModel;
  ROrbScripts* group;
  ROrbEntity* entity;
  IEntScriptProcess* process;
};

TEST(MaterialColorTest, HueWheelOverTheScript) {
  struct {
    float rate, frame;
    uint32_t color;
  } cases[] = {
      {1.0f, 0.0f, 0x00FF0000}, {1.0f, 2.0f, 0x007FFF00}, {1.0f, 4.0f, 0x0000FFFF},
      {1.0f, 7.0f, 0x00FF00BF},  // sector 5, on the way back to red
      {2.0f, 2.0f, 0x0000FFFF},  {-1.0f, 2.0f, 0x00000000}, {-1.0f, 0.0f, 0x00FF0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    MaterialScene s(AMaterialColorTest::StaticGetClass(), 8.0f,
                    [&](AClass::CParamList& p) { Value(p, "RateMultiplier")->ValueSetFloat(c.rate); });
    EXPECT_TRUE(EvalAt(s.process, c.frame));
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(s.Color(i), c.color);
      EXPECT_EQ(s.StageOp(i), AMaterialColorTest::kStageColorOp);
    }
    EXPECT_EQ(s.model->mats[0]->MaterialGetColor(ENT_MATERIAL_COLOR_CONSTANT), 0x80102030u);
    // Leaving the item: white, default stage operation.
    delete s.entity->EntityGetProcess(0, false);
    s.entity->EntitySetProcess(0, nullptr, false);
    EXPECT_EQ(s.Color(1), 0x00FFFFFFu);
    EXPECT_EQ(s.StageOp(1), 0u);
  }
  // Frame 8 of 8 is red again; phases without a number are black.
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct {
    double phase;
    uint32_t color;
  } phases[] = {{1.0, 0x00FF0000}, {nan, 0}, {inf, 0}, {-inf, 0}, {-0.25, 0}, {1e30, 0x00FF0000}};
  for (const auto& p : phases) EXPECT_EQ(AMaterialColorTest::ColorForPhase(p.phase), p.color) << p.phase;
}

TEST(MaterialAlphaFader, FadesAndRestoresTheModel) {
  struct {
    float count, frame;
    uint32_t alpha;
  } cases[] = {
      {30.0f, 0.0f, 255}, {30.0f, 15.0f, 127}, {30.0f, 30.0f, 0}, {30.0f, 45.0f, 0},
      {-30.0f, 0.0f, 0},  {-30.0f, 15.0f, 127}, {-30.0f, 30.0f, 255}, {-30.0f, 45.0f, 255},
      {0.0f, 0.0f, 0},    {0.0f, 10.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " at " << c.frame);
    MaterialScene s(AMaterialAlphaFader::StaticGetClass(), 100.0f, [&](AClass::CParamList& p) {
      Value(p, "FadeFrameCount")->ValueSetFloat(c.count);
      Value(p, "UseNoDepthWrite")->ValueSetInt(1);
    });
    EXPECT_TRUE(EvalAt(s.process, c.frame));
    EXPECT_EQ(s.Color(0), c.alpha << 24 | 0x102030u);
    EXPECT_EQ(s.Color(1), c.alpha << 24 | 0x405060u);
    EXPECT_EQ(s.Flags(0), 3u | AMaterialAlphaFader::kNoDepthWrite);
    // Another ability changes a colour meanwhile; the end brings the model's back.
    s.entity->EntityGetMaterial(1, false)->MaterialSetColor(ENT_MATERIAL_COLOR_CONSTANT, 0x11111111);
    delete s.entity->EntityGetProcess(0, false);
    s.entity->EntitySetProcess(0, nullptr, false);
    EXPECT_EQ(s.Color(0), 0x80102030u);
    EXPECT_EQ(s.Color(1), 0x80405060u);
    EXPECT_EQ(s.Flags(0), 3u);
  }
  // Without the option the flags stay; out-of-range frames stay within a byte.
  MaterialScene s(AMaterialAlphaFader::StaticGetClass(), 100.0f);
  EvalAt(s.process, 15.0f);
  EXPECT_EQ(s.Flags(0), 3u);
  EXPECT_EQ(AMaterialAlphaFader::AlphaFor(-15.0f, 30.0f), 255u);
  EXPECT_EQ(AMaterialAlphaFader::AlphaFor(std::nanf(""), 30.0f), 0u);
}

TEST(MaterialAbilities, EntityWithoutMaterials) {
  for (AClass* cls : {AMaterialColorTest::StaticGetClass(), AMaterialAlphaFader::StaticGetClass()}) {
    SCOPED_TRACE(cls->GetName());
    ROrbScripts* group = NewScripts("G");
    AddItem(AddScript(group, "M", 10.0f), cls, 0, 0.0f);
    ROrbEntity* e = NewEntity();
    e->EntityAddScriptGroup(group, nullptr);
    e->EntitySetMaterial(1, new ROrbMaterialsMat);  // index 0 stays empty
    IEntScriptProcess* p = Play(e, "M");
    EXPECT_TRUE(EvalAt(p, 3.0f));
    delete e;
    delete group;
  }
}

}  // namespace
}  // namespace abiltest
