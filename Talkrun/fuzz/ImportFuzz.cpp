// Any bytes as a conversation file of a fresh subfolder: load it, walk every tree,
// destroy the level. No crash, no leak.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "ImportDialog.h"
#include "SampleScript.h"

namespace {

struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "talkrunfuzz.XXXXXX").string();
    Path = mkdtemp(tmpl.data());
    std::filesystem::create_directories(Path + "/Dialog/Sub");
    std::ofstream(Path + "/Host.ini") << "[Core.System]\nDialogPath=" << Path << "/Dialog\nDialogExt=dlg\n";
    GConfig->SetDefaultFile((Path + "/Host.ini").c_str());
    TalkrunSample::DefineEnums();
  }
  std::string Path;
};

void WalkTree(ADialogTree* Tree) {
  std::vector<ADialogNode*> queue{Tree};
  std::unordered_set<ADialogNode*> seen{Tree};
  for (size_t i = 0; i < queue.size(); ++i)
    for (ADialogNode* n : queue[i]->NextNodes)
      if (n && seen.insert(n).second) queue.push_back(n);
  for (ADialogNode* n : queue)
    if (n != Tree && n->Tree) Tree->GetParentNode(n);
  Tree->GetNode(FName("Root"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static Folder* folder = new Folder();
  {
    std::ofstream out(folder->Path + "/Dialog/Sub/Fuzz.dlg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
  }
  GConfig->Flush();  // the file changes faster than its time stamp
  UGameEngine game("FuzzTalk", ADialogGameInfo::StaticClass());
  ADialogEngine* engine = static_cast<ADialogEngine*>(game.GetLevel()->SpawnActor(ADialogEngine::StaticClass()));
  static_cast<ADialogGameInfo*>(game.GetLevel()->GetLevelInfo()->Game)->DialogEngine = engine;
  engine->LoadDialogFiles("Sub", "");
  for (ADialogTree* tree : engine->Trees)
    if (tree) WalkTree(tree);
  return 0;
}
