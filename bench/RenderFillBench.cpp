// The per-frame fill of the render window's shared vertex buffer for the 128 x 128
// plane: 16,641 vertices on a one-bone skin. Measured three ways beside memcpy of
// the same 72-byte vertices into the same locked buffer:
// - RenderFill: the whole fill, the entity's evaluation (skinning) included;
// - RenderFillNoEval: the fill over the same model for an entity whose evaluation
//   does nothing, that is the fill's own work (scratch, lock, copy, unlock);
// - EntityEval: the entity's evaluation alone, with the buffers the fill asks for.
// Items are vertices.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Core/Disk.h"
#include "Ent/OrbBlueprint.h"
#include "Editor/MeshGenerators.h"
#include "Orb/EntModel.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/tests/EntTestDoubles.h"
#include "View/RenderEntity.h"
#include "d3d8/TestControl.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;

// A 128 x 128 plane has 129 vertices along each side, so 129 * 129 = 16,641. This count is the
// item count for every benchmark and the number of vertices memcpy appends.
constexpr uint32_t kVertices = 129 * 129;

// The fill's model without the entity's evaluation.
class RNoEvalEntity : public enttest::REntEntityDouble {
 public:
  // Returns the real entity's model, which Scene copies in. This double never deletes it.
  IEntModel* EntityGetModel() override { return model; }
  // Only stage 0 reports texture coordinate sets. The count is copied from the real entity, so
  // both records are set up for the same UV layout.
  uint32_t EntityGetTexUVCount(uint32_t stage) override { return stage == 0 ? uvs : 0; }
  // Reports success without writing into any of the eval's buffers.
  bool EntityVertexEval(CEntVertexEval&) override { return true; }
  IEntModel* model = nullptr;
  uint32_t uvs = 0;
};

struct Scene {
  // Every benchmark shares the one Scene built here, so the device, the vertex buffer and the
  // plane are created once for all four.
  Scene() {
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(64, 64, false, false, &window, &d3d);
    D3DU_SetDevice(device);
    // The stream holds exactly one vertex buffer, and every benchmark fills that same buffer.
    stream.buffers.AddItem(
        D3DU_CreateVertexBuffer(RENDER_VERTEX_BUFFER_SIZE, sizeof(SRenderVertex), RENDER_VERTEX_FVF, true));

    folder = bench::NewFolder("fill");
    workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    workspace->OrbWorkspaceSetRoot(folder.c_str());
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(workspace);
    file->OrbItemSetName(COrbRefString("Plane.orb"));
    // The blueprint is taken as the file's last child after MESH_CreatePlane. If creation fails,
    // entity stays null, Ready() is false and every benchmark skips.
    if (MESH_CreatePlane(file, "Plane", 1000.0f, 128, 4))
      entity = ObjCast<ROrbBlueprint>(file->TreeGetChild(file->TreeGetChildCount() - 1))->EntityFactoryNew(nullptr);
    if (entity) {
      record.RenderSetup(entity, device);
      // The bare entity borrows the real entity's model and stage-0 UV count, so both records fill
      // from the same mesh.
      bare.model = entity->EntityGetModel();
      bare.uvs = entity->EntityGetTexUVCount(0);
      bareRecord.RenderSetup(&bare, device);
    }
    source.resize(kVertices);
    // The memcpy source is filled with one nonzero byte. Only the size of the copy matters here,
    // not the values.
    std::memset(source.data(), 0x3F, source.size() * sizeof(SRenderVertex));
  }
  // The records are released before the entity they were set up on is deleted. The vertex buffers
  // are destroyed before the device is cleared and released.
  ~Scene() {
    record.RenderRelease();
    bareRecord.RenderRelease();
    delete entity;
    delete workspace;
    // Deleting the workspace does not remove the folder on disk, so the folder is deleted here.
    DISK_DeleteFolder(folder.c_str());
    for (ID3DUVertexBuffer* b : stream.buffers) b->VertexBufferDestroy();
    D3DU_SetDevice(nullptr);
    if (device) device->Release();
    if (d3d) d3d->Release();
    DestroyWindow(window);
  }
  // All four benchmarks check this first. It fails if the device, the stream's buffer, the entity
  // or the record's setup is missing.
  bool Ready() { return device && stream.StreamGetBuffer() && entity && record.RenderGetEntity(); }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  HWND window = nullptr;
  SVertexStream stream;
  std::string folder;
  ROrbWorkspaceFolder* workspace = nullptr;
  REntEntity* entity = nullptr;
  CRenderEntity record;
  RNoEvalEntity bare;
  CRenderEntity bareRecord;
  std::vector<SRenderVertex> source;
};

// The scene is built the first time any benchmark runs and is destroyed at program exit.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_RenderFill(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  for (auto _ : state)
    if (!s.record.BuildVertexBuffer(0, s.stream)) return state.SkipWithError("fill failed");
  // The iteration count is widened to 64 bits before it is multiplied by 16,641.
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_RenderFillNoEval(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  for (auto _ : state)
    if (!s.bareRecord.BuildVertexBuffer(0, s.stream)) return state.SkipWithError("fill failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_EntityEval(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  // Level 0 of the real entity's model sets the point and normal buffer sizes and their eval
  // styles. The tangent buffer holds 2 * 16,641 vectors, two per vertex.
  IEntModelLevel* level = s.entity->EntityGetModel()->ModelGetLevel(0);
  std::vector<VVec3> points(level->LevelGetPointCount()), normals(level->LevelGetNormalCount());
  std::vector<VVec3> tangents(2 * size_t(kVertices));
  for (auto _ : state) {
    // The eval object and its three BufferSet calls are rebuilt inside the loop, so their cost is
    // part of the timing.
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_POINTS].BufferSet(CEntVertexEval::BUFFER_WANTED, points.data(), nullptr, 0,
                                                          uint32_t(points.size()), level->LevelGetPointEvalStyle());
    eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(CEntVertexEval::BUFFER_WANTED, normals.data(), nullptr, 0,
                                                           uint32_t(normals.size()), level->LevelGetNormalEvalStyle());
    eval.buffers[CEntVertexEval::BUFFER_TANGENTS].BufferSet(CEntVertexEval::BUFFER_WANTED, tangents.data(), nullptr,
                                                            0, kVertices, 0);
    s.entity->EntityVertexEval(eval);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_MemcpyVertices(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  ID3DUVertexBuffer* buffer = s.stream.StreamGetBuffer();
  for (auto _ : state) {
    uint32_t first = 0;
    // Appends space for 16,641 vertices. The start index is written to first and is not used. A
    // null return ends the run as an error.
    void* out = buffer->VertexBufferLockAppend(kVertices, &first, false);
    if (!out) return state.SkipWithError("lock failed");
    std::memcpy(out, s.source.data(), s.source.size() * sizeof(SRenderVertex));
    buffer->VertexBufferUnlock();
    // Makes sure the copy into the locked buffer is not optimized away.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

}  // namespace

BENCHMARK(BM_RenderFill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderFillNoEval)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntityEval)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyVertices)->Unit(benchmark::kMicrosecond);
