// The draw of the 128 x 128 plane (32,768 textured triangles, 16,641 vertices)
// through the render window's DrawEntity against the same buffers drawn straight
// on the device with the same states set once: the difference is DrawEntity's own
// work (view, light, material and stage states, shader constants, texture and
// shader look-ups, passes). Both run inside a scene on a 256 x 192 device and
// rasterise the same triangles. Items are triangles.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BenchFolder.h"
#include "Core/Disk.h"
#include "Editor/MeshGenerators.h"
#include "Ent/OrbBlueprint.h"
#include "Orb/EntEntity.h"
#include "Orb/EntModel.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbTriPrims.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindow.h"
#include "View/RenderEntity.h"
#include "d3d8/FramePng.h"
#include "d3d8/TestControl.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;

// Triangles in one draw of the plane: 128 x 128 cells of two each, so 32,768; both benchmarks
// report this count per iteration.
constexpr int64_t kTriangles = 128 * 128 * 2;

// The getWorkspace lambda captures nothing, so it reaches the workspace through this namespace
// global rather than through the scene.
ROrbWorkspaceFolder* sWorkspace = nullptr;

struct Scene {
  Scene() {
    d3d8::Reset();
    // When the device cannot be made the constructor stops here; window stays null and inked stays
    // 0, so Ready() is false and both benchmarks skip.
    device = d3d8::CreateWindowedDevice(256, 192, true, false, &hwnd, &d3d);
    if (!device) return;
    D3DU_SetDevice(device);
    stream.buffers.AddItem(
        D3DU_CreateVertexBuffer(RENDER_VERTEX_BUFFER_SIZE, sizeof(SRenderVertex), RENDER_VERTEX_FVF, true));

    folder = bench::NewFolder("draw");
    std::vector<uint32_t> checker(64 * 64);
    // Makes 8 x 8 checker squares: i / 8 counts 8-pixel runs, and a 64-pixel row holds 8 runs, so
    // every row starts on an even run; i / 512 flips every 8 rows. For i = 520 (row 8, column 8),
    // 65 + 1 = 66 is even, so the second colour.
    for (int i = 0; i < 64 * 64; ++i) checker[size_t(i)] = ((i / 8 + i / 512) & 1) ? 0xFFFFFFFFu : 0xFF3050A0u;
    std::string why;
    if (!d3d8::WritePng(folder + "/Ground.png", 64, 64, checker.data(), &why))
      bench::CannotMake(folder + "/Ground.png", why);
    sWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    sWorkspace->OrbWorkspaceSetRoot(folder.c_str());
    sWorkspace->OrbWorkspaceSetTexturesRoot(folder.c_str());
    services.getWorkspace = [] { return sWorkspace; };
    ORB_SetEditorServices(&services);
    auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(sWorkspace);
    file->OrbItemSetName(COrbRefString("Plane.orb"));
    // The blueprint the generator adds is taken as the file's last child. If the generator fails,
    // entity stays null and the next line ends the setup.
    if (MESH_CreatePlane(file, "Plane", 1000.0f, 128, 4))
      entity = ObjCast<ROrbBlueprint>(file->TreeGetChild(file->TreeGetChildCount() - 1))->EntityFactoryNew(nullptr);
    if (!entity) return;
    // "Ground" matches Ground.png, written into the folder that is also set as the textures root.
    if (auto* m = ObjCast<ROrbMaterialsMat>(entity->EntityGetMaterial(0, false)))
      m->MaterialGetStage(0)->StageSetTextureName("Ground");
    // The record and the level-0 vertex buffer are built once here and shared by both benchmarks.
    record.RenderSetup(entity, device);
    record.BuildVertexBuffer(0, stream);
    window = new WEdRenderWindow;
    window->mRotationNow[1] = 0.9f;  // tilt the plane toward the view
    // The plane must cover the frame, or the comparison measures nothing drawn.
    uint32_t triangles = 0;
    // The target is cleared to 0, so after Present any pixel whose low 24 bits are non-zero was
    // drawn by the plane.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->BeginScene();
    window->DrawEntity(&record, 0, stream, VCoords3(), false, &triangles);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    if (const d3d8::Frame* frame = d3d8::GetLastFrame(device))
      for (uint32_t p : frame->pixels) inked += (p & 0xFFFFFF) != 0;
  }
  // Teardown runs roughly in reverse of setup: the window before the record, the record before the
  // entity, the services before the workspace, and the vertex buffers before the device.
  ~Scene() {
    delete window;
    record.RenderRelease();
    delete entity;
    ORB_SetEditorServices(nullptr);
    delete sWorkspace;
    DISK_DeleteFolder(folder.c_str());
    for (ID3DUVertexBuffer* b : stream.buffers) b->VertexBufferDestroy();
    D3DU_SetDevice(nullptr);
    if (device) device->Release();
    if (d3d) d3d->Release();
    DestroyWindow(hwnd);
  }
  // Needs the plane to cover more than a quarter of the frame (256 x 192 / 4 = 12,288 pixels), and
  // the window, the record's entity and a first index buffer to exist.
  bool Ready() { return inked > 256 * 192 / 4 && window && record.RenderGetEntity() && !record.indexBuffers.IsEmpty() && record.indexBuffers[0]; }

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  HWND hwnd = nullptr;
  SVertexStream stream;
  std::string folder;
  SOrbEditorServices services;
  REntEntity* entity = nullptr;
  CRenderEntity record;
  WEdRenderWindow* window = nullptr;
  int inked = 0;  // pixels the plane covers
};

Scene& TheScene() {
  // Built on the first call, so both benchmarks use one device and one entity; it is destroyed at
  // exit.
  static Scene scene;
  return scene;
}

void BM_DrawEntityPlane(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  uint32_t triangles = 0;
  for (auto _ : state) {
    s.device->BeginScene();
    if (!s.window->DrawEntity(&s.record, 0, s.stream, VCoords3(), false, &triangles))
      return state.SkipWithError("draw failed");
    s.device->EndScene();
  }
  // The count is summed over every draw, so after n iterations it must equal n x 32,768.
  if (triangles != uint32_t(kTriangles * state.iterations())) state.SkipWithError("not every triangle drawn");
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}

// The same buffers, texture and states, set once; only the draws each frame.
void BM_DrawDirectPlane(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.Ready()) return state.SkipWithError("no scene");
  uint32_t triangles = 0;
  s.device->BeginScene();
  // One untimed DrawEntity leaves the buffers, texture and states bound, so the timed loop issues
  // only the draws.
  s.window->DrawEntity(&s.record, 0, s.stream, VCoords3(), false, &triangles);
  s.device->EndScene();
  IEntModelPrims* prims = s.entity->EntityGetModel()->ModelGetLevel(0)->LevelGetPrims();
  const SEntModelPrimsCommand* commands = prims->PrimsGetCommands();
  const uint32_t count = prims->PrimsGetCommandCount();
  for (auto _ : state) {
    s.device->BeginScene();
    for (uint32_t c = 0; c < count; ++c)
      s.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, commands[c].lowestVertex, commands[c].vertexSpan,
                                     commands[c].firstIndex, commands[c].indexCount / 3u);
    s.device->EndScene();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTriangles);
}

}  // namespace

BENCHMARK(BM_DrawEntityPlane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDirectPlane)->Unit(benchmark::kMillisecond);
