// TalkrunHost: runs a conversation from .dlg files on the command line. It links
// only the engine, loads the Talkrun package as a game would, and plays the part
// of the game's script: the enumerations, a pawn per speaker, a game info with a
// conversation engine, the natives called by name and the events answered.
//
//   TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE]
//               (--topic NAME | --participants A,B) [--choose 1,2,...] [--delta SECONDS]
//
// Lines are printed as they start, choices as they are offered; the player's
// choice is the next number of --choose, or else a line read from standard input.
// Exit codes: 0 the conversation ended, 1 bad usage, 2 nothing to play or no
// choice given, 3 a fatal error of the engine (its message and guard history).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/UI.h"
#include "SampleEnums.h"

// The package's classes, named only where a native checks the type of an array
// it is handed: the host never reaches into them.
class ADialogController;
class ADialogTree;
typedef TArray<ADialogController*> FControllerList;
typedef TArray<ADialogTree*> FTreeList;

#ifndef TALKRUN_PACKAGE_DIR
#define TALKRUN_PACKAGE_DIR nullptr
#endif

namespace {

struct Options {
  std::string Ini = "TalkrunHost.ini";
  std::string DialogPath;
  std::string Subfolder;
  std::string File;
  std::string Topic;
  std::vector<std::string> Participants;
  std::vector<int> Choices;
  float Delta = 1.0f / 30.0f;
};

std::vector<std::string> SplitList(const std::string& Text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= Text.size()) {
    size_t comma = Text.find(',', start);
    if (comma == std::string::npos) comma = Text.size();
    if (comma > start) out.push_back(Text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

int Usage(const char* Why) {
  std::fprintf(stderr, "TalkrunHost: %s\n", Why);
  std::fprintf(stderr,
               "usage: TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE] (--topic NAME | --participants A,B) "
               "[--choose 1,2,...] [--delta SECONDS]\n");
  return 1;
}

// Returns 0 when the options are good, else the exit code.
int ParseOptions(int argc, char** argv, Options& O) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& Out) {
      if (i + 1 >= argc) return false;
      Out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--ini") {
      if (!value(O.Ini)) return Usage("--ini needs a file");
    } else if (a == "--dialog-path") {
      if (!value(O.DialogPath)) return Usage("--dialog-path needs a folder");
    } else if (a == "--topic") {
      if (!value(O.Topic)) return Usage("--topic needs a name");
    } else if (a == "--participants") {
      if (!value(v)) return Usage("--participants needs names");
      O.Participants = SplitList(v);
    } else if (a == "--choose") {
      if (!value(v)) return Usage("--choose needs numbers");
      for (const std::string& n : SplitList(v)) {
        char* end = nullptr;
        long c = std::strtol(n.c_str(), &end, 10);
        if (*end || c < 1 || c > 9) return Usage("--choose takes numbers 1 to 9");
        O.Choices.push_back(static_cast<int>(c));
      }
    } else if (a == "--delta") {
      if (!value(v)) return Usage("--delta needs seconds");
      char* end = nullptr;
      O.Delta = std::strtof(v.c_str(), &end);
      if (*end || !(O.Delta > 0 && O.Delta <= 10)) return Usage("--delta takes seconds above 0, at most 10");
    } else if (a.rfind("--", 0) == 0) {
      return Usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage("give a subfolder and at most one file");
  O.Subfolder = positional[0];
  if (positional.size() == 2) O.File = positional[1];
  if (O.Topic.empty() == O.Participants.empty()) return Usage("give either --topic or --participants");
  return 0;
}

// ---- reading and writing script-visible fields by name ----

UProperty* FindProperty(UObject* Object, const char* Name) {
  for (TFieldIterator<UProperty> it(Object->GetClass()); it; ++it)
    if (appStricmp(it->GetName(), Name) == 0) return *it;
  GError->Logf("TalkrunHost: %s has no field %s", Object->GetName(), Name);
  return nullptr;
}

template <class T>
T& Field(UObject* Object, const char* Name) {
  return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(Object) + FindProperty(Object, Name)->Offset);
}

void SetFlag(UObject* Object, const char* Name, bool On) {
  auto* p = Cast<UBoolProperty>(FindProperty(Object, Name));
  check(p);
  DWORD& word = *reinterpret_cast<DWORD*>(reinterpret_cast<uint8_t*>(Object) + p->Offset);
  word = On ? (word | p->BitMask) : (word & ~p->BitMask);
}

// Sets a field of the pawn's own properties from its text in the ini.
void SetFromText(UObject* Object, UProperty* P, const FString& Text) {
  uint8_t* at = reinterpret_cast<uint8_t*>(Object) + P->Offset;
  if (auto* b = Cast<UBoolProperty>(P)) {
    bool on = Text == FString("True") || Text == FString("1");
    DWORD& word = *reinterpret_cast<DWORD*>(at);
    word = on ? (word | b->BitMask) : (word & ~b->BitMask);
  } else if (P->IsA(UIntProperty::StaticClass())) {
    *reinterpret_cast<int32_t*>(at) = appAtoi(*Text);
  } else if (P->IsA(UFloatProperty::StaticClass())) {
    *reinterpret_cast<float*>(at) = appAtof(*Text);
  } else if (P->IsA(UStrProperty::StaticClass())) {
    *reinterpret_cast<FString*>(at) = Text;
  } else if (P->IsA(UNameProperty::StaticClass())) {
    *reinterpret_cast<FName*>(at) = FName(*Text);
  }
}

UClass* NeedClass(const char* Name) {
  UClass* c = UClass::FindClass(Name);
  if (!c) GError->Logf("TalkrunHost: the package has no class %s", Name);
  return c;
}

// ---- the stand-in game script ----

class StandInScript {
 public:
  explicit StandInScript(const Options& O) : Opt(O) {}

  void DefineScript() {
    TalkrunSample::DefineSampleEnums();
    Pawn = DefineScriptClass("TalkrunHost", "DialogPawn", AActor::StaticClass(),
                             {{"Health", CPT_Int}, {"bAlive", CPT_Bool}, {"Morale", CPT_Float}, {"Title", CPT_Str}, {"Faction", CPT_Name}});
    UClass* session = NeedClass("DialogSession");
    DefineScriptFunction(session, "Talk", [this](UObject* Self, void*) { Talk(Self); });
    for (const char* e : {"TryNormalDialog", "TryInterruptResponseDialog", "TryInterruptWalkAwayDialog"})
      DefineScriptFunction(session, e, [this](UObject*, void* Parms) {
        *static_cast<int32_t*>(Parms) = 0;
        Ended = true;
      });
    DefineScriptFunction(session, "NotifyDialogWalkedAway", [](UObject*, void* Parms) {
      AActor* who = *static_cast<AActor**>(Parms);
      std::printf("(%s walked away)\n", who ? *who->Tag : "someone");
    });
    DefineScriptFunction(NeedClass("DialogControllerDefault"), "NotifyNPCReady", [](UObject*, void*) {});
    UClass* player = NeedClass("DialogControllerPlayer");
    // The offered choices are kept until a choice is due: choices offered while a
    // line plays belong to the line before it and are taken back when it ends.
    DefineScriptFunction(player, "AddChoice", [this](UObject*, void* Parms) {
      struct Block {
        int32_t Index;
        FString Text;
      }* b = static_cast<Block*>(Parms);
      if (b->Index < 0 || b->Index > 6) return;
      Offered[b->Index] = b->Text.Std();
      ChoicesChanged = true;
    });
    DefineScriptFunction(player, "RemoveChoice", [this](UObject*, void* Parms) {
      int32_t index = *static_cast<int32_t*>(Parms);
      if (index >= 0 && index <= 6 && Offered.erase(index)) ChoicesChanged = true;
    });
  }

  // A pawn tagged with the speaker's name, its fields from [Actor.<Tag>].
  AActor* SpawnPawn(ULevel* Level, const FString& Speaker) {
    AActor* pawn = Level->SpawnActor(Pawn);
    pawn->Tag = FName(*Speaker);
    SetFlag(pawn, "bAlive", true);
    FString section = FString("Actor.") + Speaker;
    for (UField* f = Pawn->Children; f; f = f->Next) {
      auto* p = Cast<UProperty>(f);
      FString text;
      if (p && GConfig->GetString(*section, p->GetName(), text)) SetFromText(pawn, p, text);
    }
    return pawn;
  }

  // After each of the game's ticks: a choice is made when one is offered and no
  // line plays (the offers of a finished line are brought up to date by the tick
  // after it ends), then the line's audio runs out.
  // Returns an exit code when the run must stop, else -1.
  int AfterTick(UObject* Session, float Delta) {
    if (Ended) {
      std::printf("(end of conversation)\n");
      return 0;
    }
    if (ChoicesChanged && !Playing && !Offered.empty()) {
      ChoicesChanged = false;
      for (const auto& [index, text] : Offered) std::printf("  %d. %s\n", index + 1, text.c_str());
      int choice = NextChoice();
      if (choice < 0) {
        std::printf("(no choice given)\n");
        return 2;
      }
      std::printf("> %d\n", choice);
      GetGConsole()->InjectKey(static_cast<EInputKey>(IK_0 + choice), IST_Press, Delta);
    }
    if (Playing) {
      AudioLeft -= Delta;
      if (AudioLeft <= 0) {
        Playing = false;
        SetFlag(Session, "bAudioPlaying", false);
        SetFlag(Session, "bBusy", false);
        FScriptCall(Session, "NodeCompleted").Call();
      }
    }
    return -1;
  }

 private:
  void Talk(UObject* Session) {
    UObject* node = Field<UObject*>(Session, "CurrentNode");
    if (!node) return;
    const FString& text = Field<FString>(node, "LongText");
    FString ogg = FScriptCall(Session, "GetOggFilename").Str(Field<FString>(node, "SoundFile")).CallResult<FString>();
    std::printf("%s: %s  [%s]\n", *Field<FString>(node, "Speaker"), *text, *ogg);
    float duration = Field<float>(node, "AudioDuration");
    if (duration <= 0) duration = 0.05f * static_cast<float>(text.Len());
    AudioLeft = duration;
    Playing = true;
    // Busy while the line plays: nothing is offered from the place the line
    // leaves behind, and what was offered there is taken back.
    SetFlag(Session, "bAudioPlaying", true);
    SetFlag(Session, "bBusy", true);
  }

  int NextChoice() {
    if (NextScripted < Opt.Choices.size()) return Opt.Choices[NextScripted++];
    if (!Opt.Choices.empty()) return -1;  // a scripted run never waits for a person
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
      char* end = nullptr;
      long c = std::strtol(line.c_str(), &end, 10);
      if (end != line.c_str() && c >= 1 && c <= 9) return static_cast<int>(c);
      std::printf("(type a number from 1 to 9)\n");
      std::fflush(stdout);
    }
    return -1;
  }

  const Options& Opt;
  UClass* Pawn = nullptr;
  bool Ended = false;
  bool Playing = false;
  std::map<int32_t, std::string> Offered;  // index -> text
  bool ChoicesChanged = false;
  float AudioLeft = 0;
  size_t NextScripted = 0;
};

// The ini, with DialogPath given on the command line in place of the file's own.
void UseIni(const Options& O) {
  GConfig->SetDefaultFile(O.Ini.c_str());
  if (O.DialogPath.empty()) return;
  if (FConfigSection* section = GConfig->GetSectionPrivate("Core.System", true, false)) {
    if (FString* value = section->Find(FString("DialogPath"))) *value = FString(O.DialogPath.c_str());
    else section->Add(FString("DialogPath"), FString(O.DialogPath.c_str()));
    return;
  }
  GLog->Logf(NAME_Warning, "TalkrunHost: can't read '%s'", O.Ini.c_str());
}

const char* PackageFolder() {
  // Beside the program when installed there, else where the build made it.
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string folder(exe, static_cast<size_t>(n));
    folder = folder.substr(0, folder.rfind('/'));
    if (::access((folder + "/libTalkrun.so").c_str(), R_OK) == 0) return nullptr;
  }
  return TALKRUN_PACKAGE_DIR;
}

int Play(const Options& O) {
  FOutputDeviceStdout out;
  GLog->AddOutputDevice(&out);
  struct Detach {
    FOutputDevice* Device;
    ~Detach() { GLog->RemoveOutputDevice(Device); }
  } detach{&out};
  try {
    if (!LoadPackage("Talkrun", PackageFolder())) return 3;
    UseIni(O);
    StandInScript script(O);
    script.DefineScript();

    CreateGConsole();
    struct EndConsole {
      ~EndConsole() { DestroyGConsole(); }
    } endConsole;
    UGameEngine game("TalkLevel", NeedClass("DialogGameInfo"));
    ULevel* level = game.GetLevel();
    UObject* engine = level->SpawnActor(NeedClass("DialogEngine"));
    Field<UObject*>(level->GetLevelInfo()->Game, "DialogEngine") = engine;

    FScriptCall load(engine, "LoadDialogFiles");
    load.Str(O.Subfolder.c_str());
    if (!O.File.empty()) load.Str(O.File.c_str());
    load.Call();

    FControllerList participants;
    UObject* tree = nullptr;
    FString Missing;
    auto controller = [&](const FString& Speaker) {
      auto* dc = FScriptCall(engine, "StringToDC").Str(Speaker).CallResult<ADialogController*>();
      if (!dc) Missing = Missing.IsEmpty() ? Speaker : Missing + FString(", ") + Speaker;
      return dc;
    };
    if (!O.Topic.empty()) {
      tree = FScriptCall(engine, "GetDialogByTopic").Name(FName(O.Topic.c_str())).CallResult<UObject*>();
      if (tree)
        for (const FString& speaker : Field<TArray<FString>>(tree, "Speakers"))
          if (!speaker.IsEmpty()) participants.AddItem(controller(speaker));
    } else {
      for (const std::string& speaker : O.Participants) participants.AddItem(controller(speaker.c_str()));
      FTreeList trees;
      if (participants.FindItemIndex(nullptr) < 0 &&
          FScriptCall(engine, "GetDialogByParticipants").Array(participants).Array(trees).CallResult<INT>())
        tree = reinterpret_cast<UObject*>(trees(0));
    }
    if (!tree) {
      std::printf("(no conversation found)\n");
      return 2;
    }
    if (participants.FindItemIndex(nullptr) >= 0 || participants.Num() == 0) {
      std::printf("(a speaker has no controller: %s)\n", *Missing);
      return 2;
    }

    UObject* session = level->SpawnActor(NeedClass("DialogSession"));
    UClass* playerClass = NeedClass("DialogControllerPlayer");
    for (ADialogController* participant : participants) {
      auto* dc = reinterpret_cast<UObject*>(participant);
      Field<UObject*>(dc, "Actor") = script.SpawnPawn(level, Field<FString>(dc, "SpeakerName"));
      Field<FControllerList>(session, "Participants").AddItem(participant);
      if (dc->IsA(playerClass)) FScriptCall(dc, "ListenToKeyboard").Call();
    }
    Field<uint8_t>(session, "SessionMode") = 2;
    FScriptCall(session, "AddDialog").Object(tree).Call();

    for (;;) {
      game.Tick(O.Delta);
      int code = script.AfterTick(session, O.Delta);
      if (code >= 0) return code;
    }
  } catch (const FEngineFatal& e) {
    std::printf("%s\nHistory: %s\n", e.what(), *GetErrorHistory());
    return 3;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int code = ParseOptions(argc, argv, options)) return code;
  int code = Play(options);
  std::fflush(stdout);
  return code;
}
