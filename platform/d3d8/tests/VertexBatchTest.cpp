// The rasteriser's eight-lane vertex path: over random vertices, matrices, lights
// and materials it gives the one-by-one path's clip-space positions, colours,
// texture sets, outcodes and screen positions bit for bit, in each instruction
// form the processor has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "../src/Pipeline.h"
#include "DeviceFixture.h"

using namespace d3d8::detail;

namespace d3d8test {
namespace {

// Fixture that makes a 64 by 48 device for each test. TearDown allows the AVX2 vertex form again,
// so a test that narrowed the allowed forms does not carry that into the next test.
class VertexBatchTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    MakeDevice(64, 48);
  }
  void TearDown() override {
    AllowVertexForms(SpanForm::kAvx2);
    DeviceTest::TearDown();
  }
};

// Compares bit patterns rather than values, so 0 and -0 count as different and NaNs with equal
// bits count as equal. This holds the batch to bit-for-bit agreement, which is stricter than ==.
bool SameBits(const float* a, const float* b, int count) { return std::memcmp(a, b, sizeof(float) * count) == 0; }

// For each round it builds random vertices and device state, transforms them once with batching
// off as the reference, then once per allowed instruction form with batching on, and compares
// every output field.
TEST_F(VertexBatchTest, BatchesMatchTheOneByOnePath) {
  ASSERT_NE(device, nullptr);
  Device& dev = *static_cast<Device*>(device);
  std::mt19937 random(94);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Each component is unit + 1, so it lies in [0, 2): colours and lights can go past 1.
  auto colour = [&] { return D3DCOLORVALUE{unit(random) + 1, unit(random) + 1, unit(random) + 1, unit(random) + 1}; };
  auto matrix = [&](float scale) {
    D3DMATRIX m;
    for (auto& row : m.m)
      for (float& v : row) v = unit(random) * scale;
    return m;
  };
  // Layouts the batch takes: lit with normals, colours and texture sets, and unlit.
  const DWORD fvfs[] = {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                        D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, D3DFVF_XYZ,
                        D3DFVF_XYZ | D3DFVF_TEX1};
  const float odd[] = {0.0f, -0.0f, 1e-7f, -1e-7f, 1e30f, -1e30f, 0.5f};
  int batched = 0;
  for (int round = 0; round < 400; ++round) {
    const DWORD fvf = fvfs[round % std::size(fvfs)];
    VertexLayout layout;
    ASSERT_TRUE(LayoutFromFvf(fvf, &layout));
    // Between 1 and 40 vertices, so rounds cover full eight-lane groups as well as a partial last
    // group.
    const int count = 1 + static_cast<int>(random() % 40);  // whole and partial batches
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * layout.fvfStride);
    // The buffer is written in whole 4-byte words. Colour fields are filled the same way, so they
    // hold arbitrary bit patterns.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      // Floats around the unit, some odd; colour fields take whatever bits land there.
      const float f = random() % 16 == 0 ? odd[random() % std::size(odd)] : unit(random) * 3.0f;
      std::memcpy(&bytes[i], &f, 4);
    }

    D3DMATRIX world = matrix(2.0f), view = matrix(1.0f), projection = matrix(1.5f);
    // With row vectors, putting 1 in m[2][3] and 0 in m[3][3] makes the output w equal to the
    // input z. This is the perspective case, where w varies from vertex to vertex.
    if (round % 3 == 0) projection.m[2][3] = 1, projection.m[3][3] = 0;  // perspective: w from z
    // A zero third row makes the world matrix singular, so the lighting path has no inverse to use
    // for normals.
    if (round % 11 == 0) world.m[2][0] = world.m[2][1] = world.m[2][2] = 0;  // singular: no normal matrix
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    auto below = [&](uint32_t n) { return static_cast<DWORD>(random() % n); };
    // The origin lies inside the 64 by 48 target (X below 16, Y below 12), and width and height
    // are at least 1.
    D3DVIEWPORT8 viewport{below(16), below(12), 1 + below(48), 1 + below(36), 0, 1};
    if (round % 2) viewport.MinZ = 0.25f, viewport.MaxZ = 0.75f;
    device->SetViewport(&viewport);

    // Lighting is off in one round out of five, which covers the unlit batch path.
    const bool lit = round % 5 != 4;
    device->SetRenderState(D3DRS_LIGHTING, lit);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, round % 4 < 2);
    device->SetRenderState(D3DRS_AMBIENT, static_cast<DWORD>(random()));
    // Colours from the vertex would vary the sums' constant terms: the sources name
    // the material, or a vertex colour the layout does not have.
    device->SetRenderState(D3DRS_COLORVERTEX, round % 7 == 0);
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE,
                           (fvf & D3DFVF_DIFFUSE) || round % 2 ? D3DMCS_MATERIAL : D3DMCS_COLOR1);
    device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE,
                           (fvf & D3DFVF_SPECULAR) || round % 2 ? D3DMCS_MATERIAL : D3DMCS_COLOR2);
    D3DMATERIAL8 material{colour(), colour(), colour(), colour(), unit(random) * 10};
    device->SetMaterial(&material);
    // All eight lights are set again each round, so nothing is left over from earlier rounds. Only
    // indices below `lights` (0 to 8) are enabled.
    const int lights = static_cast<int>(random() % 9);
    for (int i = 0; i < 8; ++i) {
      D3DLIGHT8 light{};
      light.Type = D3DLIGHT_DIRECTIONAL;
      light.Diffuse = colour();
      light.Ambient = colour();
      light.Specular = colour();
      light.Direction = {unit(random), unit(random), unit(random)};
      // Every thirteenth round gives each light a zero direction, a degenerate vector.
      if (round % 13 == 0) light.Direction = {0, 0, 0};
      device->SetLight(i, &light);
      device->LightEnable(i, i < lights);
    }

    DrawSource source{D3DPT_POINTLIST, static_cast<UINT>(count), static_cast<UINT>(count)};
    source.userVertices = bytes.data();
    source.userStride = layout.fvfStride;
    Pipeline pipeline;
    // The reference result, with the batch path turned off.
    const std::vector<ProcessedVertex> plain =
        pipeline.TransformVertices(dev, source, layout, static_cast<uint32_t>(count), false);
    for (SpanForm form : {SpanForm::kPlain, SpanForm::kAvx2}) {
      // AllowVertexForms returns the form it actually allowed. A form the processor lacks comes
      // back different and is skipped.
      if (AllowVertexForms(form) != form) continue;
      const std::vector<ProcessedVertex> wide =
          pipeline.TransformVertices(dev, source, layout, static_cast<uint32_t>(count), true);
      // Every layout and state this round sets is one the batch accepts, so falling back to the
      // one-by-one path counts as a failure.
      ASSERT_TRUE(pipeline.batched()) << "round " << round;
      ++batched;
      // Each texture set adds four attributes to the eight base ones. At most 12 are compared, so
      // with two sets only the first of the two sets' attributes is checked.
      const int attrs = 8 + 4 * layout.texCount;
      for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(::testing::Message() << "round " << round << ", vertex " << i << ", form "
                                          << static_cast<int>(form));
        const ProcessedVertex &a = plain[static_cast<size_t>(i)], &b = wide[static_cast<size_t>(i)];
        ASSERT_TRUE(SameBits(a.clip.pos, b.clip.pos, 4));
        ASSERT_TRUE(SameBits(a.clip.attr, b.clip.attr, std::min(attrs, 12)));
        ASSERT_EQ(a.code, b.code);
        // Screen values are compared only when the outcode is 0. Any other outcode skips them.
        if (a.code != 0) continue;
        ASSERT_TRUE(SameBits(&a.screen.x, &b.screen.x, 4));
        ASSERT_TRUE(SameBits(a.screen.attr, b.screen.attr, std::min(attrs, 12)));
      }
    }
  }
  // Each batched comparison adds one. A total below 400 means that on average fewer than one form
  // per round was compared.
  EXPECT_GE(batched, 400);
}

// Device states the batch path refuses must send the vertices down the one-by-one path. A
// directional-light control case confirms that the same setup is batched otherwise.
TEST_F(VertexBatchTest, StatesTheBatchCannotTakeGoOneByOne) {
  ASSERT_NE(device, nullptr);
  Device& dev = *static_cast<Device*>(device);
  VertexLayout layout;
  ASSERT_TRUE(LayoutFromFvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1, &layout));
  std::vector<uint8_t> bytes(layout.fvfStride, 0);
  DrawSource source{D3DPT_POINTLIST, 1, 1};
  source.userVertices = bytes.data();
  source.userStride = layout.fvfStride;
  // A point light with a range. Each case overwrites the light's type and direction below.
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Range = 10;
  device->SetLight(0, &light);
  device->SetRenderState(D3DRS_LIGHTING, TRUE);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  // Each case sets one render state to `value`, chooses the light type, and gives the expected
  // batched() result.
  struct Case {
    const char* what;
    D3DRENDERSTATETYPE state;
    DWORD value;
    bool pointLight;
    bool batched;
  } cases[] = {
      {"directional light", D3DRS_FOGENABLE, FALSE, false, true},
      {"point light", D3DRS_FOGENABLE, FALSE, true, false},
      {"specular", D3DRS_SPECULARENABLE, TRUE, false, false},
      {"diffuse from the vertex", D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1, false, false},
      {"ambient from the vertex", D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1, false, false},
  };
  for (const Case& c : cases) {
    // The direction is set for every case so that the directional light has a valid one.
    light.Type = c.pointLight ? D3DLIGHT_POINT : D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    DWORD before = 0;
    // The state is read before the case and restored after it, so each case differs from the
    // common setup only in its own state.
    device->GetRenderState(c.state, &before);
    device->SetRenderState(c.state, c.value);
    Pipeline pipeline;
    pipeline.TransformVertices(dev, source, layout, 1, true);
    EXPECT_EQ(pipeline.batched(), c.batched) << c.what;
    device->SetRenderState(c.state, before);
  }
  // Generated texture coordinates need the camera-space position.
  device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  Pipeline pipeline;
  pipeline.TransformVertices(dev, source, layout, 1, true);
  EXPECT_FALSE(pipeline.batched());
}

}  // namespace
}  // namespace d3d8test
