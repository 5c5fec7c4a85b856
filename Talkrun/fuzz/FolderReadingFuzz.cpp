// Any bytes as a folder of three conversation files (the input cut in three at
// the places its first two bytes give): the engine loads the folder, and the
// reading the editor asks every check of (conversationfile::ConversationFolder)
// must give the same conversations, participants, loaded nodes, links and
// look-ups by name. A difference stops the run.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "FolderReadings.h"
#include "FuzzFolder.h"
#include "ImportDialog.h"
#include "SampleScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static FuzzFolder* folder = new FuzzFolder("talkrunfolderfuzz");
  // Three files, in other letters than the game's order would sort them by bytes.
  static const char* const kNames[] = {"a.dlg", "B.dlg", "c.dlg"};
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  const size_t rest = Size < 2 ? 0 : Size - 2;
  const size_t first = Size < 2 ? 0 : Data[0] % (rest + 1);
  const size_t second = Size < 2 ? 0 : first + Data[1] % (rest - first + 1);
  const std::string body = Size < 2 ? std::string() : input.substr(2);
  const std::string parts[] = {body.substr(0, first), body.substr(first, second - first), body.substr(second)};
  folderreading::Files files;
  std::vector<std::shared_ptr<const conversationfile::FolderFile>> read;
  for (size_t i = 0; i < 3; ++i) {
    const std::string marked = folderreading::Marked(kNames[i], parts[i]);
    files.push_back({kNames[i], marked});
    std::ofstream(folder->Path + "/Dialog/Sub/" + kNames[i], std::ios::binary | std::ios::trunc) << marked;
    auto file = std::make_shared<conversationfile::FolderFile>(kNames[i]);
    file->Read(marked);
    read.push_back(std::move(file));
  }
  GConfig->Flush();  // the files change faster than their time stamps
  UGameEngine game("FuzzFolder", ADialogGameInfo::StaticClass());
  ADialogEngine* engine = static_cast<ADialogEngine*>(game.GetLevel()->SpawnActor(ADialogEngine::StaticClass()));
  static_cast<ADialogGameInfo*>(game.GetLevel()->GetLevelInfo()->Game)->DialogEngine = engine;
  engine->LoadDialogFiles("Sub", "");
  const conversationfile::ConversationFolder model(read, "dlg");
  const std::vector<std::string> names = folderreading::NamesOf(files);
  if (folderreading::FolderReading(model, names) != folderreading::EngineReading(engine, names)) __builtin_trap();
  return 0;
}
