// The conversation runtime's hot paths: parsing conditions, and evaluating one in
// a level of 1,000 actors beside a hand-written C++ function doing the same reads.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchFolder.h"
#include "ConversationTable.h"
#include "DialogCondition.h"
#include "ImportDialog.h"
#include "SampleScript.h"

namespace {

// The import runs after the level before it was torn down. With the C library's
// default trimming that teardown gives the heap's pages back, and the import
// (alone of the two sides) faults them in again; both sides run with a heap
// that keeps its pages, so they compare like for like. Setting the trim
// threshold also pins the threshold above which a block is mapped on its own
// (which otherwise grows to the largest block freed) at its small start: the
// large buffers of a big import (the file's bytes, its section table and
// pair views) would then be mapped afresh and faulted in page by page on every
// load, those of a small one not, and a 100,000-node chain would pay some 7,000
// page faults per load that a 10,000-node one never does. Large blocks stay in
// the heap too.
const bool kHeapKeepsPages =
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024) != 0 && mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024) != 0;

struct Quest {
  UClass* GuardClass;
  UClass* QuestClass;
};

Quest Classes() {
  static Quest q = {
      DefineScriptClass("TalkrunBench", "BenchGuard", AActor::StaticClass(), {{"Health", CPT_Int}}),
      DefineScriptClass("TalkrunBench", "BenchQuest", AActor::StaticClass(), {{"Stage", CPT_Int}}),
  };
  return q;
}

int32_t& IntField(UObject* Object, UClass* Class, const char* Name) {
  UProperty* p = FindField(Class, Name);
  return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(Object) + p->Offset);
}

// 998 plain actors, then the guard and the quest at the end of the list.
struct BenchLevel {
  BenchLevel() : Engine("BenchLevel") {
    ULevel* level = Engine.GetLevel();
    Context = level->SpawnActor(AActor::StaticClass());
    while (level->Actors.Num() < 998) level->SpawnActor(AActor::StaticClass())->Tag = FName("Crowd");
    Guard = level->SpawnActor(Classes().GuardClass);
    Guard->Tag = FName("Guard");
    QuestActor = level->SpawnActor(Classes().QuestClass, FName("Quest12"));
    IntField(Guard, Classes().GuardClass, "Health") = 75;
    IntField(QuestActor, Classes().QuestClass, "Stage") = 3;
  }
  UGameEngine Engine;
  AActor* Context;
  AActor* Guard;
  AActor* QuestActor;
};

const char kCondition[] = "'Guard'.Health > 50 && Quest12.Stage == 3";

void BM_ParseCondition(benchmark::State& state) {
  for (auto _ : state) {
    PLUME::IPrsNode* tree = ParseExpression(kCondition);
    benchmark::DoNotOptimize(tree);
    tree->Release();
  }
}
BENCHMARK(BM_ParseCondition);

void BM_EvaluateCondition(benchmark::State& state) {
  BenchLevel level;
  DialogCondition condition(kCondition, sizeof kCondition - 1);
  for (auto _ : state) {
    bool result = false;
    condition.Evaluate(level.Context, result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_EvaluateCondition);

// The same reads by hand: the first actor tagged Guard, its Health property; the
// object Quest12 of the level's package, its Stage property.
bool HandWritten(AActor* Context) {
  FName guardTag("Guard", FNAME_Find);
  AActor* guard = nullptr;
  for (AActor* a : Context->GetLevel()->Actors)
    if (a && a->Tag == guardTag) {
      guard = a;
      break;
    }
  UObject* quest = UObject::StaticFindObject(UObject::StaticClass(), Context->GetLevel()->GetOuter(), "Quest12");
  if (!guard || !quest) return false;
  UProperty* health = FindField(guard->GetClass(), "Health");
  UProperty* stage = FindField(quest->GetClass(), "Stage");
  int32_t h = 0, s = 0;
  health->CopySingleValue(&h, reinterpret_cast<uint8_t*>(guard) + health->Offset);
  stage->CopySingleValue(&s, reinterpret_cast<uint8_t*>(quest) + stage->Offset);
  return h > 50 && s == 3;
}

void BM_HandWrittenCondition(benchmark::State& state) {
  BenchLevel level;
  for (auto _ : state) benchmark::DoNotOptimize(HandWritten(level.Context));
}
BENCHMARK(BM_HandWrittenCondition);

// ---- import ----

// A subfolder of 200 files of 100 nodes each, written as the editor writes them.
#ifndef kBenchFiles
#define kBenchFiles 200
#endif
struct BenchFolder {
  BenchFolder() {
    Path = bench::NewFolder("talkrun");
    bench::MakeFolders(Path + "/Dialog/Town");
    bench::WriteFile(Path + "/Host.ini", "[Core.System]\nDialogPath=" + Path + "/Dialog\nDialogExt=dlg\n");
    for (int f = 0; f < kBenchFiles; ++f) {
      std::string title = "Talk" + std::to_string(f);
      std::string text;
      for (int n = 0; n < 100; ++n) {
        std::string name = "N" + std::to_string(n);
        text += "[" + name + "]\nSpeaker=" + (n % 2 ? "PLAYER" : "Tobel") + "\nShortText=Line " + name +
                "\nLongText=Something worth saying, line " + name + ".\nSoundFile=" + title + "." + name +
                "\nPriority=5\nMood=0.5\nTone=Normal\nEnabled=True\nAnimation=Wave,Hand,150\n";
        if (n % 10 == 0) text += "Condition='Guard'.Health > 50\n";
        if (n + 1 < 100) text += "NextNode=N" + std::to_string(n + 1) + "\n";
        if (n + 2 < 100) text += "NextNode=N" + std::to_string(n + 2) + "\n";
        text += "\n";
      }
      bench::WriteFile(Path + "/Dialog/Town/" + title + ".dlg", text);
      Bytes += static_cast<int64_t>(text.size());
      Files.push_back(Path + "/Dialog/Town/" + title + ".dlg");
    }
  }
  ~BenchFolder() { std::filesystem::remove_all(Path); }
  std::string Path;
  std::vector<std::string> Files;
  int64_t Bytes = 0;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

// The import alone: the level is made before and torn down after each timed load.
void BM_ImportFolder(benchmark::State& state) {
  GConfig->SetDefaultFile((Folder().Path + "/Host.ini").c_str());
  ImportDialog::ResetSettings();
  TalkrunSample::DefineEnums();
  size_t nodes = 0;
  double loadSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GConfig->Flush();
    {
      UGameEngine game("BenchTalk", ADialogGameInfo::StaticClass());
      ADialogEngine* engine = static_cast<ADialogEngine*>(game.GetLevel()->SpawnActor(ADialogEngine::StaticClass()));
      static_cast<ADialogGameInfo*>(game.GetLevel()->GetLevelInfo()->Game)->DialogEngine = engine;
      state.ResumeTiming();
      auto t0 = std::chrono::steady_clock::now();
      engine->LoadDialogFiles("Town", "");
      loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      state.PauseTiming();
      nodes = static_cast<size_t>(game.GetLevel()->Actors.Num());
    }
    state.ResumeTiming();
  }
  state.counters["actors"] = static_cast<double>(nodes);
  state.counters["load_ms"] = loadSeconds * 1000 / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Folder().Bytes);
}
BENCHMARK(BM_ImportFolder)->Unit(benchmark::kMillisecond);

// A conversation of one file in a folder of the benchmark's own, made the
// settings' dialog path; the settings are put back and the folder removed at the
// end.
struct ConversationFolder {
  explicit ConversationFolder(const std::string& Text) : Bytes(static_cast<int64_t>(Text.size())) {
    bench::MakeFolders(Path + "/Dialog/Talk");
    bench::WriteFile(Path + "/Host.ini", "[Core.System]\nDialogPath=" + Path + "/Dialog\nDialogExt=dlg\n");
    bench::WriteFile(Path + "/Dialog/Talk/Talk.dlg", Text);
    GConfig->SetDefaultFile((Path + "/Host.ini").c_str());
    ImportDialog::ResetSettings();
    TalkrunSample::DefineEnums();
  }
  ~ConversationFolder() {
    GConfig->SetDefaultFile("");
    GConfig->Flush();
    ImportDialog::ResetSettings();
    std::filesystem::remove_all(Path);
  }
  ConversationFolder(const ConversationFolder&) = delete;
  ConversationFolder& operator=(const ConversationFolder&) = delete;
  const std::string Path = bench::NewFolder("talkrunconversation");
  const int64_t Bytes;  // of the file
};

// A level with a conversation engine that has loaded the folder's file.
struct LoadedLevel {
  LoadedLevel() : Game(std::make_unique<UGameEngine>("BenchTalk", ADialogGameInfo::StaticClass())) {
    Engine = static_cast<ADialogEngine*>(Game->GetLevel()->SpawnActor(ADialogEngine::StaticClass()));
    static_cast<ADialogGameInfo*>(Game->GetLevel()->GetLevelInfo()->Game)->DialogEngine = Engine;
  }
  std::unique_ptr<UGameEngine> Game;
  ADialogEngine* Engine;
};

// Conversations of Count nodes besides the root: 0 a chain (each node linked to
// the next), 1 a wide tree (one node whose Count next nodes a character says),
// 2 a menu (one node whose Count next nodes are the player's choices).
enum Shape { kChain = 0, kWide = 1, kMenu = 2 };
std::string Conversation(int Shape, int Count) {
  if (Shape == kChain) return conversationtable::Chain(Count);
  std::string text = conversationtable::Root("W") + "[W]\nSpeaker=Tobel\nEnabled=True\nLongText=Pick one\n";
  for (int i = 0; i < Count; ++i) text += "NextNode=C" + std::to_string(i) + "\n";
  for (int i = 0; i < Count; ++i) {
    const std::string n = std::to_string(i);
    text += "[C" + n + "]\nSpeaker=" + (Shape == kMenu ? "PLAYER" : "Tobel") + "\nEnabled=True\nShortText=Choice " + n +
            "\nLongText=Line " + n + "\nPriority=" + std::to_string(i % 7) + "\n";
  }
  return text;
}

// The import of a conversation of range(0) nodes of that shape: the import
// follows every link, and its time grows with the file, not faster.
void ImportConversation(benchmark::State& state, int Shape) {
  const std::string text = Conversation(Shape, static_cast<int>(state.range(0)));
  ConversationFolder folder(text);
  size_t actors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      LoadedLevel level;
      state.ResumeTiming();
      level.Engine->LoadDialogFiles("Talk", "");
      state.PauseTiming();
      actors = static_cast<size_t>(level.Game->GetLevel()->Actors.Num());
      if (level.Engine->Trees.Num() != 1) state.SkipWithError("the file gave no conversation");
    }
    state.ResumeTiming();
  }
  state.counters["actors"] = static_cast<double>(actors);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * folder.Bytes);
}

void BM_ImportChain(benchmark::State& state) { ImportConversation(state, kChain); }
BENCHMARK(BM_ImportChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Range(1) the shape.
void BM_ImportShape(benchmark::State& state) { ImportConversation(state, static_cast<int>(state.range(1))); }
BENCHMARK(BM_ImportShape)->ArgsProduct({{10000, 100000}, {kWide, kMenu}})->Unit(benchmark::kMillisecond);

// The teardown of the level of an imported conversation (range(0) nodes of
// range(1) shape): every node actor destroyed and freed.
void BM_UnloadShape(benchmark::State& state) {
  ConversationFolder folder(Conversation(static_cast<int>(state.range(1)), static_cast<int>(state.range(0))));
  for (auto _ : state) {
    state.PauseTiming();
    LoadedLevel level;
    level.Engine->LoadDialogFiles("Talk", "");
    state.ResumeTiming();
    level.Game.reset();
  }
}
BENCHMARK(BM_UnloadShape)->ArgsProduct({{10000, 100000}, {kChain, kWide}})->Unit(benchmark::kMillisecond);

// A conversation of range(0) nodes of range(1) shape played to its end as the
// host plays it: a line ends at the tick after it starts, the player takes the
// first choice offered. The time of a whole play, its lines counted.
void BM_PlayShape(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ConversationFolder folder(Conversation(static_cast<int>(state.range(1)), count));
  TalkrunSample::FRecordingScript script;
  int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      LoadedLevel level;
      ULevel* world = level.Game->GetLevel();
      level.Engine->LoadDialogFiles("Talk", "");
      auto* session = static_cast<ADialogSession*>(world->SpawnActor(ADialogSession::StaticClass()));
      ADialogTree* tree = level.Engine->Trees.Num() == 1 ? level.Engine->Trees(0) : nullptr;
      if (!tree) {
        state.SkipWithError("the file gave no conversation");
        break;
      }
      for (const FString& speaker : tree->Speakers) {
        ADialogController* dc = ADialogEngine::StringToDC(level.Engine, speaker);
        dc->Actor = world->SpawnActor(AActor::StaticClass());
        session->Participants.AddItem(dc);
      }
      session->SessionMode = 2;
      session->AddDialog(tree);
      script.Events.clear();
      lines = 0;
      state.ResumeTiming();
      for (bool ended = false; !ended;) {
        level.Game->Tick();
        bool talked = false, offered = false;
        for (const TalkrunSample::FRecordedEvent& e : script.Events) {
          talked |= e.Name == "Talk";
          offered |= e.Name == "AddChoice";
          ended |= e.Name.rfind("Try", 0) == 0;
        }
        script.Events.clear();
        if (talked) {
          ++lines;
          session->NodeCompleted();
        } else if (offered) {
          for (ADialogController* p : session->Participants)
            if (auto* player = Cast<ADialogControllerPlayer>(p)) player->ProcessKey(static_cast<EInputKey>(IK_0 + 1), IST_Press, 0);
        }
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PlayShape)->ArgsProduct({{10000, 100000}, {kChain, kWide, kMenu}})->Unit(benchmark::kMillisecond);

// A session taking up a chain of range(0) nodes where it was left, at its last
// line: every line from there back to the first is checked on the way.
void BM_ResumeChain(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ConversationFolder folder(Conversation(kChain, count));
  LoadedLevel level;
  ULevel* world = level.Game->GetLevel();
  level.Engine->LoadDialogFiles("Talk", "");
  ADialogTree* tree = level.Engine->Trees.Num() == 1 ? level.Engine->Trees(0) : nullptr;
  ADialogNode* last = tree ? tree->GetNode(FName(("N" + std::to_string(count - 1)).c_str())) : nullptr;
  if (!last) {
    state.SkipWithError("the file gave no chain");
    return;
  }
  ADialogController* tobel = ADialogEngine::StringToDC(level.Engine, FString("Tobel"));
  tobel->Actor = world->SpawnActor(AActor::StaticClass());
  for (auto _ : state) {
    state.PauseTiming();
    auto* session = static_cast<ADialogSession*>(world->SpawnActor(ADialogSession::StaticClass()));
    session->Participants.AddItem(tobel);
    tree->Position = last;
    state.ResumeTiming();
    session->AddDialog(tree);
    state.PauseTiming();
    if (tree->Position != last) state.SkipWithError("the session did not take up the chain where it was left");
    session->Destroy();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ResumeChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor under the chain's import: one node actor spawned per node, named.
void BM_SpawnChainNodes(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      UGameEngine game("BenchChain", ADialogGameInfo::StaticClass());
      ULevel* level = game.GetLevel();
      state.ResumeTiming();
      for (int i = 0; i < count; ++i)
        static_cast<ADialogNode*>(level->SpawnActor(ADialogNode::StaticClass()))->Init(FString("N") + FString(std::to_string(i).c_str()));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SpawnChainNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor under the import that no reading can lower: making one node actor
// (its object, name and place in the level) per section of the same folder.
void BM_SpawnNodesOfFolder(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      UGameEngine game("BenchSpawn", ADialogGameInfo::StaticClass());
      ULevel* level = game.GetLevel();
      state.ResumeTiming();
      for (int n = 0; n < 200 * 100; ++n) benchmark::DoNotOptimize(level->SpawnActor(ADialogNode::StaticClass()));
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SpawnNodesOfFolder)->Unit(benchmark::kMillisecond);

void BM_ConfigParseFolder(benchmark::State& state) {
  for (auto _ : state) {
    GConfig->Flush();
    for (const std::string& f : Folder().Files) {
      FConfigFile* file = GConfig->Find(f.c_str());
      for (const FString& name : file->SectionNames()) benchmark::DoNotOptimize(file->FindSection(name));
    }
  }
}
BENCHMARK(BM_ConfigParseFolder)->Unit(benchmark::kMillisecond);

// The peer of the import: the same files read whole, one after the other.
void BM_PlainReadFolder(benchmark::State& state) {
  std::string bytes;
  for (auto _ : state)
    for (const std::string& f : Folder().Files) {
      appLoadFileBytes(bytes, f.c_str(), MaxConfigFileBytes);
      benchmark::DoNotOptimize(bytes.data());
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Folder().Bytes);
}
BENCHMARK(BM_PlainReadFolder)->Unit(benchmark::kMillisecond);

// ---- sessions ----

// One session of 8 non-player participants over a 1,000-node tree: node n is
// spoken by participant n % 8 and leads to n + 1 and n + 2, so every frame weighs
// two candidates. Lines end at once (the stand-in completes each as it starts), and
// when the script is asked at the end the tree starts again, so every frame has
// work. Counts frames per second.
void BM_SessionTicks(benchmark::State& state) {
  std::string path = bench::NewFolder("talkrunsession");
  bench::MakeFolders(path + "/Dialog/Long");
  bench::WriteFile(path + "/Host.ini", "[Core.System]\nDialogPath=" + path + "/Dialog\nDialogExt=dlg\n");
  {
    std::ostringstream dlg;
    dlg << "[Root]\n";
    for (int p = 0; p < 8; ++p) dlg << "Controller=P" << p << "\n";
    dlg << "Conversation=N0\n\n";
    for (int p = 0; p < 8; ++p) dlg << "[P" << p << "]\nSpeaker=P" << p << "\nMood=0.5\n\n";
    for (int n = 0; n < 1000; ++n) {
      dlg << "[N" << n << "]\nSpeaker=P" << n % 8 << "\nLongText=Line " << n << "\nPriority=" << 1 + n % 5
          << "\nMood=0.5\nEnabled=True\n";
      if (n % 10 == 0) dlg << "Condition=P" << n % 8 << ".Mood > 0.1\n";
      if (n + 1 < 1000) dlg << "NextNode=N" << n + 1 << "\n";
      if (n + 2 < 1000) dlg << "NextNode=N" << n + 2 << "\n";
      dlg << "\n";
    }
    bench::WriteFile(path + "/Dialog/Long/Long.dlg", dlg.str());
  }
  GConfig->SetDefaultFile((path + "/Host.ini").c_str());
  ImportDialog::ResetSettings();
  TalkrunSample::DefineEnums();
  TalkrunSample::FRecordingScript script;
  {
    UGameEngine game("BenchSession", ADialogGameInfo::StaticClass());
    ULevel* level = game.GetLevel();
    auto* engine = static_cast<ADialogEngine*>(level->SpawnActor(ADialogEngine::StaticClass()));
    static_cast<ADialogGameInfo*>(level->GetLevelInfo()->Game)->DialogEngine = engine;
    engine->LoadDialogFiles("Long", "");
    auto* session = static_cast<ADialogSession*>(level->SpawnActor(ADialogSession::StaticClass()));
    for (int p = 0; p < 8; ++p) {
      ADialogController* dc = ADialogEngine::StringToDC(engine, FString(("P" + std::to_string(p)).c_str()));
      dc->Actor = level->SpawnActor(AActor::StaticClass());
      session->Participants.AddItem(dc);
    }
    session->SessionMode = 2;
    ADialogTree* tree = engine->GetDialogByTopic(FName("N0"));
    session->AddDialog(tree);
    int64_t lines = 0;
    for (auto _ : state) {
      game.Tick();
      if (!script.Events.empty()) {
        for (const TalkrunSample::FRecordedEvent& e : script.Events) {
          lines += e.Name == "Talk";
          if (e.Name.rfind("Try", 0) == 0) tree->Position = tree;  // the script starts it again
        }
        if (script.Events.back().Name == "Talk") session->NodeCompleted();
        script.Events.clear();
      }
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lines"] = static_cast<double>(lines);
  }
  GConfig->SetDefaultFile("");
  GConfig->Flush();
  ImportDialog::ResetSettings();
  std::filesystem::remove_all(path);
}
BENCHMARK(BM_SessionTicks);

}  // namespace

