// Any bytes as a conversation file of a fresh subfolder: load it, walk every tree,
// destroy the level. No crash, no leak. And the sections the import finds, with
// their key lines, are those the shared rule finds, the editor's reading.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "ConversationTable.h"
#include "FuzzFolder.h"
#include "ImportDialog.h"
#include "conversationfile/ConversationFile.h"
#include "SampleScript.h"

namespace {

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

// What the import reads of the bytes, written as conversationtable::GameReading
// writes what the shared rule reads.
std::string ImportReading(const std::string& Bytes) {
  FConfigFile file;
  file.Parse(Bytes.substr(conversationfile::ByteOrderMarkSize(Bytes)),
             [](std::string_view Line, std::string_view* Name) { return conversationfile::IsSectionLine(Line, Name); });
  std::string out;
  for (const FString& name : file.SectionNames()) {
    out += "[" + name.Std() + "]\n";
    const FConfigSectionView* view = file.FindSectionView(name);
    std::map<std::string, std::vector<std::string>> byKey;
    for (const FConfigSectionView::Pair* p = view ? view->Begin : nullptr; view && p != view->End; ++p)
      if (p->Key != "SoundFile") byKey[std::string(p->Key)].emplace_back(conversationfile::ValueText(p->Value));
    for (const auto& [key, values] : byKey)
      for (const std::string& v : values) out += key + "=" + v + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static FuzzFolder* folder = new FuzzFolder("talkrunfuzz");
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);
  if (ImportReading(bytes) != conversationtable::GameReading(bytes)) __builtin_trap();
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
