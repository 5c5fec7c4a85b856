// The fill of the render window's shared vertex buffer from an entity's evaluated
// mesh: where each fill lands, what each vertex holds, what is evaluated once, and
// the model data it must not trust.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/tests/LogCapture.h"
#include "Orb/EntModel.h"
#include "Orb/tests/EntTestDoubles.h"
#include "View/RenderEntity.h"
#include "d3d8/TestControl.h"
#include "win32/Windows.h"

using namespace TRV;

namespace {

// A model of one level per entry of `levels` (vertex, point, normal counts) over
// `vertices`; stage-0 texture-coordinate indices when `uvIndices` is not empty.
class CFillModel : public IEntModel {
 public:
  // One object stands for a level together with its triangles and primitives; LevelGetTris and
  // LevelGetPrims return itself.
  struct SLevel : IEntModelLevel, IEntModelTris, IEntModelPrims {
    uint32_t LevelGetIndex() override { return index; }
    float LevelGetDetail() override { return 1.0f; }
    uint32_t LevelGetVertexCount() override { return vertexCount; }
    uint32_t LevelGetPointCount() override { return pointCount; }
    uint32_t LevelGetNormalCount() override { return normalCount; }
    // The fixed styles 1 and 2 let a test check that the level's styles reach the evaluation
    // request.
    uint32_t LevelGetPointEvalStyle() override { return 1; }
    uint32_t LevelGetNormalEvalStyle() override { return 2; }
    IEntModelTris* LevelGetTris() override { return this; }
    IEntModelPrims* LevelGetPrims() override { return this; }
    IEntModelLinks* LevelGetLinks() override { return nullptr; }
    uint32_t TrisGetTriangleCount() override { return 1; }
    SEntModelTrisTri* TrisGetTriangles() override { return nullptr; }
    uint32_t PrimsGetBatchCount() override { return 0; }
    SEntModelPrimsBatch* PrimsGetBatches() override { return nullptr; }
    uint32_t PrimsGetCommandCount() override { return 0; }
    SEntModelPrimsCommand* PrimsGetCommands() override { return nullptr; }
    uint32_t PrimsGetIndexCount() override { return uint32_t(indices.size()); }
    // Null when no indices remain, the way the model's arrays report absence.
    uint16_t* PrimsGetIndices() override { return indices.empty() ? nullptr : indices.data(); }

    // vertexCount, pointCount and normalCount are what the damage cases change to produce counts
    // that disagree with the model.
    uint32_t index = 0, vertexCount = 0, pointCount = 0, normalCount = 0;
    std::vector<uint16_t> indices{0};
  };

  uint32_t ModelGetVertexCount() override { return uint32_t(vertices.size()); }
  // A null array is the "no vertex array" case.
  SEntModelVertex* ModelGetVertices() override { return vertices.empty() ? nullptr : vertices.data(); }
  // No indices means no texture stage at all, not a stage holding nothing.
  uint32_t ModelGetTextureStageCount() override { return uvIndices.empty() ? 0 : 1; }
  uint16_t* ModelGetVertexUVs(uint32_t stage) override {
    return stage == 0 && !uvIndices.empty() ? uvIndices.data() : nullptr;
  }
  uint32_t ModelGetLevelCount() override { return uint32_t(levels.size()); }
  // An index past the levels gives null, which the "no such level" case relies on.
  IEntModelLevel* ModelGetLevel(uint32_t index) override { return index < levels.size() ? &levels[index] : nullptr; }
  IEntModelLevel* ModelGetLevelForDetail(float) override { return ModelGetLevel(0); }
  IEntModelSkin* ModelGetSkin() override { return nullptr; }

  // One level holding every vertex, point i = vertex i, normal i = vertex i, uv i.
  void Uniform(uint32_t n) {
    vertices.clear();
    uvIndices.clear();
    for (uint32_t i = 0; i < n; ++i) {
      vertices.push_back({uint16_t(i), uint16_t(i), 0, 0});
      uvIndices.push_back(uint16_t(i));
    }
    levels.assign(1, SLevel());
    levels[0].vertexCount = levels[0].pointCount = levels[0].normalCount = n;
  }

  std::vector<SEntModelVertex> vertices;
  std::vector<uint16_t> uvIndices;
  std::vector<SLevel> levels;
};

// An entity over a CFillModel whose evaluation writes point i = (i, 2i, 3i), normal
// i = (0, 0, i), uv i = (i / 2, i / 4) and colour i = i, and keeps what it was
// asked for.
class RFillEntity : public enttest::REntEntityDouble {
 public:
  IEntModel* EntityGetModel() override { return &model; }
  uint32_t EntityGetColorCount() override { return colorCount; }
  uint32_t EntityGetTexUVCount(uint32_t stage) override { return stage == 0 ? uvCount : 0; }
  // Keeps a copy of each request before writing, then fills only wanted buffers up to their
  // counts. For vertex 3 the fill gives point (3, 6, 9), normal (0, 0, 3) and coordinate (1.5,
  // 0.75).
  bool EntityVertexEval(CEntVertexEval& eval) override {
    asked.push_back(eval);
    auto& b = eval.buffers;
    if (b[CEntVertexEval::BUFFER_POINTS].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_POINTS].count; ++i)
        static_cast<VVec3*>(b[CEntVertexEval::BUFFER_POINTS].data)[i] = VVec3(float(i), 2.0f * i, 3.0f * i);
    if (b[CEntVertexEval::BUFFER_NORMALS].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_NORMALS].count; ++i)
        static_cast<VVec3*>(b[CEntVertexEval::BUFFER_NORMALS].data)[i] = VVec3(0.0f, 0.0f, float(i));
    if (b[CEntVertexEval::BUFFER_TEXSTAGE0].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_TEXSTAGE0].count; ++i)
        static_cast<VVec2*>(b[CEntVertexEval::BUFFER_TEXSTAGE0].data)[i] = VVec2(i / 2.0f, i / 4.0f);
    if (b[CEntVertexEval::BUFFER_COLORS].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_COLORS].count; ++i)
        static_cast<uint32_t*>(b[CEntVertexEval::BUFFER_COLORS].data)[i] = i;
    return true;
  }

  CFillModel model;
  // Zero unless a test sets them, which leaves the colour and coordinate requests with a count of
  // 0.
  uint32_t colorCount = 0, uvCount = 0;
  std::vector<CEntVertexEval> asked;
};

class RenderFillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(64, 64, false, false, &window, &d3d);
    ASSERT_NE(device, nullptr);
    D3DU_SetDevice(device);
    // The one shared buffer the fills land in; index 0 of the stream names it, and index 1 names
    // nothing.
    stream.buffers.AddItem(
        D3DU_CreateVertexBuffer(RENDER_VERTEX_BUFFER_SIZE, sizeof(SRenderVertex), RENDER_VERTEX_FVF, true));
  }
  void TearDown() override {
    // The record is released before its buffers and the device it used.
    record.RenderRelease();
    for (ID3DUVertexBuffer* b : stream.buffers) b->VertexBufferDestroy();
    stream.buffers.Clear();
    D3DU_SetDevice(nullptr);
    device->Release();
    d3d->Release();
    DestroyWindow(window);
    d3d8::Reset();
  }
  // The vertices first .. first + count - 1 of the buffer as they are now.
  std::vector<SRenderVertex> Read(uint32_t first, uint32_t count) {
    std::vector<SRenderVertex> out(count);
    void* data = stream.buffers[0]->VertexBufferLock(first, count);
    EXPECT_NE(data, nullptr);
    if (data) std::memcpy(out.data(), data, count * sizeof(SRenderVertex));
    stream.buffers[0]->VertexBufferUnlock();
    return out;
  }
  // Calls of the device log that lock the vertex buffer.
  static int VertexLocks() {
    int locks = 0;
    for (const d3d8::Call& c : d3d8::CallLog()) locks += std::string(c.name) == "VertexBuffer::Lock";
    return locks;
  }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  HWND window = nullptr;
  SVertexStream stream;
  CRenderEntity record;
};

}  // namespace

// The shared buffer holds 32768 vertices. Two fills of 100 use 0..199; 200 + 32700 is past 32768,
// so the large fill starts over at 0 and its last vertex, 32699, carries point 32699.
TEST_F(RenderFillTest, FillsFollowEachOtherAndStartOverWhenFull) {
  RFillEntity small, large;
  small.model.Uniform(100);
  large.model.Uniform(32700);
  CRenderEntity other;
  ASSERT_TRUE(record.RenderSetup(&small, device));
  ASSERT_TRUE(other.RenderSetup(&large, device));

  ASSERT_TRUE(record.BuildVertexBuffer(0, stream));
  EXPECT_EQ(stream.firstVertex, 0u);
  const std::vector<SRenderVertex> before = Read(0, 100);
  ASSERT_TRUE(record.BuildVertexBuffer(0, stream));
  EXPECT_EQ(stream.firstVertex, 100u) << "the second fill of a frame goes behind the first";
  const std::vector<SRenderVertex> after = Read(0, 100);
  EXPECT_EQ(std::memcmp(before.data(), after.data(), 100 * sizeof(SRenderVertex)), 0)
      << "the first fill's vertices stay as they were";
  ASSERT_TRUE(other.BuildVertexBuffer(0, stream));
  EXPECT_EQ(stream.firstVertex, 0u) << "32,700 vertices do not fit behind 200: the buffer starts over";
  EXPECT_FLOAT_EQ(Read(32699, 1)[0].x, 32699.0f);
}

TEST_F(RenderFillTest, EachVertexTakesItsPointNormalAndStageZeroCoordinateOnly) {
  RFillEntity entity;
  entity.model.Uniform(4);
  entity.uvCount = 4;
  entity.colorCount = 4;
  // Vertex 3 uses point 1 and normal 2.
  entity.model.vertices[3] = {1, 2, 0, 0};
  ASSERT_TRUE(record.RenderSetup(&entity, device));
  ASSERT_TRUE(record.BuildVertexBuffer(0, stream));
  const std::vector<SRenderVertex> v = Read(0, 4);
  const float zeros[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    const float p = float(i == 3 ? 1 : i), n = float(i == 3 ? 2 : i);
    EXPECT_EQ(VVec3(v[i].x, v[i].y, v[i].z), VVec3(p, 2 * p, 3 * p)) << i;
    EXPECT_EQ(VVec3(v[i].nx, v[i].ny, v[i].nz), VVec3(0, 0, n)) << i;
    EXPECT_FLOAT_EQ(v[i].u, i / 2.0f);
    EXPECT_FLOAT_EQ(v[i].v, i / 4.0f);
    EXPECT_EQ(v[i].diffuse, 0u) << "colours are evaluated but not carried";
    EXPECT_EQ(v[i].specular, 0u);
    EXPECT_EQ(std::memcmp(v[i].set1, zeros, 16), 0);
    EXPECT_EQ(std::memcmp(v[i].set2, zeros, 16), 0);
  }
  // The evaluation was asked for points, normals and tangents with the level's
  // styles, and for colours and coordinates once.
  ASSERT_TRUE(record.BuildVertexBuffer(0, stream));
  ASSERT_EQ(entity.asked.size(), 2u);
  const CEntVertexEval& first = entity.asked[0];
  EXPECT_EQ(first.control, 0u);
  EXPECT_EQ(first.buffers[CEntVertexEval::BUFFER_POINTS].evalStyle, 1u);
  EXPECT_EQ(first.buffers[CEntVertexEval::BUFFER_NORMALS].evalStyle, 2u);
  // The tangent and colour requests cover all 4 of the level's vertices.
  EXPECT_EQ(first.buffers[CEntVertexEval::BUFFER_TANGENTS].count, 4u);
  EXPECT_EQ(first.buffers[CEntVertexEval::BUFFER_COLORS].count, 4u);
  EXPECT_TRUE(first.buffers[CEntVertexEval::BUFFER_TEXSTAGE0].BufferIsWanted());
  for (uint32_t b : {CEntVertexEval::BUFFER_COLORS, CEntVertexEval::BUFFER_TEXSTAGE0})
    EXPECT_FALSE(entity.asked[1].buffers[b].BufferIsWanted()) << "evaluated by the first fill only: " << b;
  // The colours of the first fill stay on the record even though vertices do not carry them.
  EXPECT_EQ(record.colors.GetCount(), 4u);
  EXPECT_EQ(record.colors[3], 3u);
}

// Colour and coordinate counts are 0 here. An empty result is never treated as cached, so every
// fill asks for both again with a count of 0.
TEST_F(RenderFillTest, EmptyCachesAreAskedForAgainOnEveryFill) {
  RFillEntity entity;
  entity.model.Uniform(3);
  ASSERT_TRUE(record.RenderSetup(&entity, device));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(record.BuildVertexBuffer(0, stream));
  for (const CEntVertexEval& eval : entity.asked)
    for (uint32_t b : {CEntVertexEval::BUFFER_COLORS, CEntVertexEval::BUFFER_TEXSTAGE0}) {
      EXPECT_TRUE(eval.buffers[b].BufferIsWanted()) << b;
      EXPECT_EQ(eval.buffers[b].count, 0u) << b;
    }
  // Without coordinates every vertex reads (0, 0).
  for (const SRenderVertex& v : Read(stream.firstVertex, 3)) EXPECT_EQ(v.u + v.v, 0.0f);
}

TEST_F(RenderFillTest, DamagedModelDataFillsZerosOrNothing) {
  LogCapture log;
  d3d8::StartCallLog();
  struct Case {
    const char* name;
    void (*damage)(RFillEntity&);
    bool filled;
    bool zeroGeometry;  // vertex 3's position and normal read zero
  } cases[] = {
      {"indices past what was evaluated",
       [](RFillEntity& e) {
         // Vertex 3 names point 2 of 2, normal 1 of 1 and coordinate 3 of 3, each one past what
         // was evaluated, so it reads zeros while the fill still succeeds.
         e.model.levels[0].pointCount = 2;
         e.model.levels[0].normalCount = 1;
         e.uvCount = 3;
         e.model.vertices[3] = {2, 1, 0, 0};
         e.model.uvIndices[3] = 3;
       },
       true, true},
      {"no texture stage", [](RFillEntity& e) { e.model.uvIndices.clear(); }, true, false},
      {"no vertex array",
       [](RFillEntity& e) {
         e.model.vertices.clear();
         e.model.uvIndices.clear();
       },
       false, false},
      {"more level vertices than the model has", [](RFillEntity& e) { e.model.levels[0].vertexCount = 5; }, false,
       false},
      {"no such level", [](RFillEntity& e) { e.model.levels.resize(0); }, false, false},
      // Counts a damaged block could give: more points or normals than 16-bit
      // indices name are never evaluated (one past 0xFFFFFFFF is 0).
      {"point count 0xFFFFFFFF", [](RFillEntity& e) { e.model.levels[0].pointCount = 0xFFFFFFFFu; }, false, false},
      {"normal count 0xFFFFFFFF", [](RFillEntity& e) { e.model.levels[0].normalCount = 0xFFFFFFFFu; }, false,
       false},
      {"point count 0x20000000", [](RFillEntity& e) { e.model.levels[0].pointCount = 0x20000000u; }, false, false},
      {"normal count 65537", [](RFillEntity& e) { e.model.levels[0].normalCount = 0x10001u; }, false, false},
      {"point count 65536, every 16-bit index, no texture stage",
       [](RFillEntity& e) {
         e.model.levels[0].pointCount = 0x10000u;
         e.model.uvIndices.clear();
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RFillEntity entity;
    entity.model.Uniform(4);
    entity.uvCount = 4;
    // A fresh entity for each case, set up before the damage is applied.
    ASSERT_TRUE(record.RenderSetup(&entity, device));
    c.damage(entity);
    const int locks = VertexLocks();
    const size_t evaluations = entity.asked.size();
    EXPECT_EQ(record.BuildVertexBuffer(0, stream), c.filled);
    if (!c.filled) {
      EXPECT_EQ(VertexLocks(), locks) << "nothing is locked";
      // Only the oversized counts are required to stop before any evaluation; the other refusals
      // may still evaluate.
      if (entity.model.levels.size() && (entity.model.levels[0].pointCount > 0x10000u ||
                                         entity.model.levels[0].normalCount > 0x10000u))
        EXPECT_EQ(entity.asked.size(), evaluations) << "nothing is evaluated";
      continue;
    }
    // Read from where this fill landed, since fills move along the shared buffer.
    const SRenderVertex v = Read(stream.firstVertex, 4)[3];
    const float p = c.zeroGeometry ? 0.0f : 3.0f;
    EXPECT_EQ(VVec3(v.x, v.y, v.z), VVec3(p, 2 * p, 3 * p));
    EXPECT_EQ(VVec3(v.nx, v.ny, v.nz), VVec3(0, 0, p));
    // In every filled case vertex 3 has no coordinate: its index is past the 3 evaluated, or there
    // is no stage.
    EXPECT_EQ(v.u + v.v, 0.0f);
  }

  // A level larger than the shared buffer: refused without a lock, logged once.
  RFillEntity huge;
  // 40000 vertices are more than the shared buffer's 32768.
  huge.model.Uniform(40000);
  ASSERT_TRUE(record.RenderSetup(&huge, device));
  const int locks = VertexLocks();
  log.Clear();
  EXPECT_FALSE(record.BuildVertexBuffer(0, stream));
  // A second refusal adds no second log line: the message is logged once.
  EXPECT_FALSE(record.BuildVertexBuffer(0, stream));
  EXPECT_EQ(VertexLocks(), locks);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[Log] DEBUG: Level 0 has 40000 vertices, more than the vertex "
                                                "buffer's 32768"});
}

TEST_F(RenderFillTest, NothingIsFilledWithoutEntityBufferOrLevel) {
  RFillEntity entity;
  entity.model.Uniform(3);
  SVertexStream empty;
  SVertexStream nullBuffer;
  nullBuffer.buffers.AddItem(nullptr);
  {
    // After the entity is deleted the record reports no entity, and a fill is refused.
    auto* gone = new RFillEntity;
    gone->model.Uniform(3);
    ASSERT_TRUE(record.RenderSetup(gone, device));
    delete gone;
    EXPECT_EQ(record.RenderGetEntity(), nullptr);
    EXPECT_FALSE(record.BuildVertexBuffer(0, stream)) << "the entity is gone";
  }
  ASSERT_TRUE(record.RenderSetup(&entity, device));
  // A stream without buffers, a null buffer and a stream index past the only buffer are each
  // refused. The last fill shows that the entity itself is sound.
  EXPECT_FALSE(record.BuildVertexBuffer(0, empty));
  EXPECT_FALSE(record.BuildVertexBuffer(0, nullBuffer));
  EXPECT_FALSE(record.BuildVertexBuffer(1, stream));
  EXPECT_TRUE(record.BuildVertexBuffer(0, stream));
}
