// The entity state loader on arbitrary bytes, on an entity with a model, two nodes,
// a group of two scripts and an agent that reads up to 8 bytes of its block. What loads is
// saved, and the saved record must load again. Anything but a crash, a leak, a hang
// or a read outside the stream is fine.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/Mem.h"
#include "Ent/EntAgent.h"
#include "Ent/OrbEntity.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbModel.h"
#include "../tests/EntDoubles.h"

using namespace TRV;

namespace {

struct SScene {
  SScene() {
    model = static_cast<ROrbModel*>(ROrbModel::StaticNew());
    model->OrbObjInitAttributes();
    group = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
    group->OrbItemSetName(COrbRefString("FuzzGroup"));
    group->OrbObjInitAttributes();
    for (const char* name : {"Walk", "Run"}) {
      ROrbScriptsData::CScript* s = group->OrbScriptsGetData()->ScriptsAppend(name);
      s->ScriptSetFrameCount(30.0f);
      s->ScriptAddItem()->thread = 1;
    }
  }
  ROrbModel* model;
  ROrbScripts* group;
};

SScene& Scene() {
  static SScene* scene = new SScene();
  return *scene;
}

ROrbEntity* NewEntity() {
  auto* e = static_cast<ROrbEntity*>(ROrbEntity::StaticNew());
  e->EntitySetModel(Scene().model);
  e->EntityAddScriptGroup(Scene().group, nullptr);
  const char* names[2] = {"Root", "Tip"};
  for (uint32_t i = 0; i < 2; ++i) {
    auto* node = new ROrbBoneHierarchyNode();
    node->NodeSetName(names[i]);
    e->EntitySetNode(i, node);
  }
  e->EntitySetAgent(new enttest::CEntTestAgent(5, 8));
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  IFileReadWrite* in = MEM_CreateMemoryFile(bytes.data(), bytes.size());
  if (!in) return 0;
  ROrbEntity* e = NewEntity();
  bool loaded = e->EntityLoadState(in);
  if (in->FileTell() > size) abort();
  in->FileClose();
  if (loaded) {
    IFileReadWrite* out = MEM_CreateMemoryFile(nullptr, 0);
    if (!e->EntitySaveState(out)) abort();
    out->FileSeek(0);
    ROrbEntity* again = NewEntity();
    if (!again->EntityLoadState(out)) abort();
    out->FileClose();
    delete again;
  }
  delete e;
  return 0;
}
