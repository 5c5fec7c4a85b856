// A skeleton that is one long chain of bones (each bone the parent of the next), as
// a file may hold: the skeleton display (F4) drawing every bone's axes in the
// render window, and the bone hierarchy's edit page filling and opening its tree.
// Both should grow with the number of bones, not with its square: compare the
// times at 1,000 and 10,000 bones (and 100,000 for the page). Items are bones.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/Dialog.h"
#include "Core/WinApp.h"
#include "Core/Window.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyDialog.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbNodeTreeView.h"
#include "Orb/tests/EntTestDoubles.h"
#include "View/EdRenderWindow.h"
#include "View/RenderEntity.h"
#include "d3d8/TestControl.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace {

using namespace TRV;

// Each bone a little further along and a little turned from its parent, so that
// the chain curls up inside the view.
VCoords3 Link(int i) {
  return VCoords3(VAxes3(VEulers3(0.01f, 0.002f * float(i % 7), 0.0f)), VVec3(0.0f, 0.05f, 0.01f),
                  VVec3(1.0f, 1.0f, 1.0f));
}

// An entity of `count` bones in a chain, each also present in the model.
class RChainEntity : public enttest::REntEntityDouble {
 public:
  explicit RChainEntity(int count) {
    for (int i = 0; i < count; ++i) {
      auto* node = new ROrbBoneHierarchyNode();
      node->NodeSetIndex(uint32_t(i));
      node->NodeSetCoords(Link(i), false);
      if (i) node->TreeSetParent(nodes.back(), false);
      nodes.push_back(node);
    }
  }
  ~RChainEntity() override {
    for (ROrbBoneHierarchyNode* node : nodes) node->TreeSetParent(nullptr);
    for (ROrbBoneHierarchyNode* node : nodes) delete node;
  }
  RChainEntity(const RChainEntity&) = delete;
  RChainEntity& operator=(const RChainEntity&) = delete;

  uint32_t EntityGetNodeCount() override { return uint32_t(nodes.size()); }
  REntNode* EntityGetNode(uint32_t i, bool) override { return i < nodes.size() ? nodes[i] : nullptr; }

  std::vector<ROrbBoneHierarchyNode*> nodes;
};

// A software device the render window draws on, as the studio's.
struct DrawScene {
  DrawScene() {
    d3d8::Reset();
    device = d3d8::CreateWindowedDevice(256, 192, true, false, &hwnd, &d3d);
    if (!device) return;
    D3DU_SetDevice(device);
    window = new WEdRenderWindow;
    window->mBones = true;
  }
  ~DrawScene() {
    delete window;
    D3DU_SetDevice(nullptr);
    if (device) device->Release();
    if (d3d) d3d->Release();
    DestroyWindow(hwnd);
  }
  DrawScene(const DrawScene&) = delete;
  DrawScene& operator=(const DrawScene&) = delete;

  IDirect3D8* d3d = nullptr;
  IDirect3DDevice8* device = nullptr;
  HWND hwnd = nullptr;
  WEdRenderWindow* window = nullptr;
};

DrawScene& TheDrawScene() {
  static DrawScene scene;
  return scene;
}

// One frame of the skeleton display: every bone's axes, placed through its chain.
void BM_SkeletonDisplayChain(benchmark::State& state) {
  DrawScene& s = TheDrawScene();
  if (!s.device) return state.SkipWithError("no device");
  RChainEntity entity(int(state.range(0)));
  for (auto _ : state) {
    s.device->BeginScene();
    s.window->RenderDrawSkeleton(&entity);
    s.device->EndScene();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

// The bone hierarchy's edit page ("Modify..."): made in its host window, which
// fills the tree with every bone and opens each item that has children, and
// closed again.
void BM_HierarchyPageChain(benchmark::State& state) {
  const int count = int(state.range(0));
  win32::ScriptedUser::Reset();
  ROrbBoneHierarchy* hierarchy = static_cast<ROrbBoneHierarchy*>(ROrbBoneHierarchy::StaticNew());
  hierarchy->OrbObjInitAttributes();
  hierarchy->OrbItemSetName(COrbRefString("Chain"));
  ROrbBoneHierarchyData* data = hierarchy->HierGetData(false);
  TDatArray<CRefPtr>& nodes = data->HierGetNodes();
  nodes.AddDefault(uint32_t(count));
  for (int i = 0; i < count; ++i) {
    auto* node = new ROrbBoneHierarchyNode();
    node->NodeSetIndex(uint32_t(i));
    node->NodeSetName(("b" + std::to_string(i)).c_str());
    node->NodeSetCoords(Link(i), false);
    nodes[uint32_t(i)].Set(node);
    if (i) node->TreeSetParent(data->HierGetNode(uint32_t(i - 1)), false);
  }
  WWindow* host = new WWindow;
  if (!host->WindowCreate(nullptr, 10, 10, 900, 500, "Object", WS_OVERLAPPEDWINDOW, 0, 0))
    return state.SkipWithError("no host window");
  WDialogClass* cls = ObjCast<WDialogClass>(RClass::StaticGetClassNamed("WOrbBoneHierarchyDialog"));
  if (!cls) return state.SkipWithError("no dialog class");
  int shown = 0;
  for (auto _ : state) {
    WOrbBoneHierarchyDialog* dialog = ObjCast<WOrbBoneHierarchyDialog>(cls->New());
    dialog->WindowSetContext(hierarchy);
    if (!dialog->DialogCreate(host, false)) return state.SkipWithError("the page did not open");
    ShowWindow(dialog->WindowGetHandle(), SW_SHOW);
    UpdateWindow(dialog->WindowGetHandle());
    WOrbNodeTreeView* tree = dialog->BoneDialogGetNodeTree();
    shown = tree ? int(SendMessageA(tree->WindowGetHandle(), TVM_GETCOUNT, 0, 0)) : 0;
    delete dialog;
  }
  if (shown != count + 1) state.SkipWithError("not every bone was shown");
  delete host;
  delete hierarchy;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

}  // namespace

BENCHMARK(BM_SkeletonDisplayChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HierarchyPageChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
