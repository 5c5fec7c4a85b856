// TalkrunHost: runs a conversation from .dlg files on the command line. It links
// only the engine, loads the Talkrun package as a game would, and plays the part
// of the game's script: the enumerations, a pawn per speaker, a game info with a
// conversation engine, the natives called by name and the events answered.
//
//   TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE]
//               (--topic NAME | --participants A,B) [--choose 1,2,...] [--delta SECONDS]
//               [--max-lines N] [--check]
//   TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE] --loaded
//
// Lines are printed as they start, choices as they are offered; the player's
// choice is the next number of --choose, or else a line read from standard input.
// A run with --choose (or --max-lines) stops after N lines (10,000 by default)
// when another is due, naming the nodes it went round (if it did). Log lines are
// printed once each. --check loads the ini and the files, finds the conversation
// and its speakers, names each condition of its nodes that gives no bool, each
// line that is never said (a Priority below 0) and each menu of more choices than
// the keys 1 to 9 can pick, counts the references (links, records that enable or
// disable a node) that cannot be followed and the files that hold the topic, says
// why when the conversation's first line cannot be said (played, it would say
// nothing), and stops. --loaded loads the files and prints what the game holds
// of them, and stops: each conversation by its topic, and each node its walk
// meets (depth first, first links first, each once) with its fields of one
// value, the references it follows by name as the game finds them, and the
// nodes it links to, each node named "file:name"; the speakers of the
// controllers; then the count
// of references that cannot be followed and of EnableNode and DisableNode
// lines that find no node, whose log lines name them. --dialog-path holds with or without an ini; an ini or a
// dialog folder named on the command line is read, or the run is refused naming
// it. Each line of the ini that sets nothing (a line without '=', a section line
// without ']', a section or key the host does not read) is named; an ini holding
// a NUL byte is refused, the line shown whole. A conversation file that is not
// read (a NUL byte in it) is named with why wherever the files looked in are.
// A wait (a line's audio, a PreDelay) of any length runs down: time moves on
// over it in one step.
// A conversation that can make no progress (no line starts, none waits its turn,
// no choice is offered) ends, naming the nodes that wait.
// An [Actor.<Speaker>] section for no speaker of the dialog folder's
// conversations is refused, naming it, played or checked.
// Exit codes: 0 the conversation ended, 1 bad usage, a damaged ini (a pawn's section for no speaker
// included) or a stalled conversation, 2
// nothing to play, a choice not given or not offered, or too many lines, 3 a fatal
// error of the engine (its message and guard history), memory running out included.
// The conversation and the log go to standard output, the reason a run fails to
// standard error.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "conversationfile/ConversationFile.h"
#include "conversationfile/ConversationFolder.h"
#include "engine/Engine.h"
#include "engine/UI.h"
#include "SampleEnums.h"
#include "TalkrunHostIni.h"
#include "TalkrunPackage.h"
#include "programexit/ProgramExit.h"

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
  bool IniGiven = false;  // named on the command line: then it must be read
  std::string DialogPath;
  std::string Subfolder;
  std::string File;
  std::string Topic;
  std::vector<std::string> Participants;
  std::vector<int> Choices;
  float Delta = 1.0f / 30.0f;
  long long MaxLines = 10000;
  bool MaxLinesGiven = false;
  bool Check = false;  // load and stop before playing
  bool Loaded = false;  // print what was loaded and stop
};

// The most choices one menu shows: the number keys 1 to 9 pick them.
constexpr int kMaxChoices = 9;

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

// "1 line", "2 lines": a count and what it counts.
std::string Counted(long long N, const char* One, const char* Many) { return std::to_string(N) + " " + (N == 1 ? One : Many); }

int Usage(const char* Why) {
  std::fprintf(stderr, "TalkrunHost: %s\n", Why);
  std::fprintf(stderr,
               "usage: TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE] (--topic NAME | --participants A,B) "
               "[--choose 1,2,...] [--delta SECONDS] [--max-lines N] [--check]\n"
               "       TalkrunHost [--ini FILE] [--dialog-path DIR] SUBFOLDER [FILE] --loaded\n");
  return 1;
}

// Why a run fails, on standard error, after what the conversation printed so far.
[[gnu::format(printf, 1, 2)]] void Error(const char* Format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, Format);
  std::vfprintf(stderr, Format, args);
  va_end(args);
  std::fflush(stderr);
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
      O.IniGiven = true;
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
        // Whether the number is offered is known only when the menu is shown.
        if (n.empty() || *end || c < 1 || c > 1000000) return Usage("--choose takes numbers from 1");
        O.Choices.push_back(static_cast<int>(c));
      }
    } else if (a == "--delta") {
      if (!value(v)) return Usage("--delta needs seconds");
      char* end = nullptr;
      O.Delta = std::strtof(v.c_str(), &end);
      if (*end || !(O.Delta > 0 && O.Delta <= 10)) return Usage("--delta takes seconds above 0, at most 10");
    } else if (a == "--check") {
      O.Check = true;
    } else if (a == "--loaded") {
      O.Loaded = true;
    } else if (a == "--max-lines") {
      if (!value(v)) return Usage("--max-lines needs a number");
      char* end = nullptr;
      errno = 0;
      O.MaxLines = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end || errno == ERANGE || O.MaxLines < 1)
        return Usage("--max-lines takes a number from 1 to 9223372036854775807");
      O.MaxLinesGiven = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return Usage("give a subfolder and at most one file");
  O.Subfolder = positional[0];
  if (positional.size() == 2) O.File = positional[1];
  if (O.Loaded && (!O.Topic.empty() || !O.Participants.empty() || O.Check))
    return Usage("--loaded takes no --topic, --participants or --check");
  if (!O.Loaded && O.Topic.empty() == O.Participants.empty()) return Usage("give either --topic or --participants");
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

bool IsSet(UObject* Object, const char* Name) {
  auto* p = Cast<UBoolProperty>(FindProperty(Object, Name));
  check(p);
  return (*reinterpret_cast<DWORD*>(reinterpret_cast<uint8_t*>(Object) + p->Offset) & p->BitMask) != 0;
}

void SetFlag(UObject* Object, const char* Name, bool On) {
  auto* p = Cast<UBoolProperty>(FindProperty(Object, Name));
  check(p);
  DWORD& word = *reinterpret_cast<DWORD*>(reinterpret_cast<uint8_t*>(Object) + p->Offset);
  word = On ? (word | p->BitMask) : (word & ~p->BitMask);
}

// Sets a field of the pawn's own properties from its text in the ini section
// Section. Numbers read as a conversation file's do; one that does not read as
// written is named, with what it gives.
void SetFromText(UObject* Object, UProperty* P, const FString& Text, const FString& Section) {
  uint8_t* at = reinterpret_cast<uint8_t*>(Object) + P->Offset;
  const std::string_view number = conversationfile::Trim(Text.Std());
  auto name = [&](const char* Why, const std::string& Read) {
    if (Why)
      GLog->Logf(NAME_Warning, "TalkrunHost: %s=%s of [%s] %s; read as %s", P->GetName(), *Text, *Section, Why, Read.c_str());
  };
  if (auto* b = Cast<UBoolProperty>(P)) {
    const FString flag(number);
    bool on = flag == FString("True") || flag == FString("1");
    if (!on && !(flag == FString("False") || flag == FString("0"))) name("is not True or False", "False");
    DWORD& word = *reinterpret_cast<DWORD*>(at);
    word = on ? (word | b->BitMask) : (word & ~b->BitMask);
  } else if (P->IsA(UIntProperty::StaticClass())) {
    int32_t& v = *reinterpret_cast<int32_t*>(at);
    const char* why = conversationfile::ReadWholeNumber(number, v);
    name(why, std::to_string(v));
  } else if (P->IsA(UFloatProperty::StaticClass())) {
    float& v = *reinterpret_cast<float*>(at);
    const char* why = conversationfile::ReadNumber(number, v);
    name(why, *FString::Printf("%g", static_cast<double>(v)));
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
      if (b->Index < 0) return;
      if (b->Index >= kMaxChoices) {
        // No key picks it: the writer is told which line the player can never say.
        GLog->Logf(NAME_Warning, "TalkrunHost: choice %d '%s' is not offered: the keys 1 to %d pick the first %d choices of a menu",
                   b->Index + 1, *b->Text, kMaxChoices, kMaxChoices);
        return;
      }
      Offered[b->Index] = b->Text.Std();
      ChoicesChanged = true;
    });
    DefineScriptFunction(player, "RemoveChoice", [this](UObject*, void* Parms) {
      int32_t index = *static_cast<int32_t*>(Parms);
      if (index >= 0 && index < kMaxChoices && Offered.erase(index)) ChoicesChanged = true;
    });
  }

  // A pawn tagged with the speaker's name, its fields from [Actor.<Speaker>] of
  // the ini. The speaker is found there as everywhere else, whatever the case of
  // its letters (Speaker=tobel is given [Actor.Tobel]); so are the fields, whose
  // names the engine takes in any case too, and so is "Actor." ([actor.Tobel]
  // is Tobel's as well). Of two sections for one speaker the one spelt as the
  // speaker is ("Actor." and the name), else the first whose name is, else the
  // first, gives the fields; of two lines for one field, the first; the writer is
  // told of the others, and of a line that names no field.
  AActor* SpawnPawn(ULevel* Level, const FString& Speaker) {
    AActor* pawn = Level->SpawnActor(Pawn);
    pawn->Tag = FName(*Speaker);
    SetFlag(pawn, "bAlive", true);
    FConfigFile* ini = GConfig->Find(*GConfig->GetDefaultFile());
    if (!ini) return pawn;
    const std::string prefix = "Actor.";
    std::vector<FString> sections;
    for (const FString& name : ini->SectionNames()) {
      const std::string_view n = name.Std();
      if (n.size() >= prefix.size() && conversationfile::SameName(n.substr(0, prefix.size()), prefix) &&
          conversationfile::SameName(n.substr(prefix.size()), Speaker.Std()))
        sections.push_back(name);
    }
    if (sections.empty()) return pawn;
    FString chosen = sections.front();
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
      if (std::string_view(it->Std()).substr(prefix.size()) == Speaker.Std()) chosen = *it;
    for (const FString& s : sections)
      if (s.Std() == prefix + Speaker.Std()) chosen = s;
    if (sections.size() > 1) {
      std::string others;
      for (const FString& s : sections)
        if (s.Std() != chosen.Std()) others += (others.empty() ? "[" : ", [") + s.Std() + "]";
      GLog->Logf(NAME_Warning, "TalkrunHost: the pawn of %s takes its fields from [%s], not from %s: the case of a speaker's letters does not count",
                 *Speaker, *chosen, others.c_str());
    }
    FConfigSection* section = ini->FindSection(chosen);
    std::set<UProperty*> set;
    for (const auto& [key, value] : *section) {
      UProperty* field = nullptr;
      for (UField* f = Pawn->Children; f; f = f->Next)
        if (auto* p = Cast<UProperty>(f); p && conversationfile::SameName(p->GetName(), key.Std())) field = p;
      if (!field) {
        GLog->Logf(NAME_Warning, "TalkrunHost: %s= of [%s] names no field of a pawn (%s); it sets nothing", *key, *chosen, PawnFields().c_str());
      } else if (!set.insert(field).second) {
        GLog->Logf(NAME_Warning, "TalkrunHost: %s= of [%s] is there before: the first sets %s", *key, *chosen, field->GetName());
      } else {
        SetFromText(pawn, field, value, chosen);
      }
    }
    return pawn;
  }

  // The pawn's fields, joined with ", ".
  std::string PawnFields() const {
    std::string names;
    for (const std::string& name : PawnFieldNames()) names += (names.empty() ? "" : ", ") + name;
    return names;
  }
  std::vector<std::string> PawnFieldNames() const {
    std::vector<std::string> names;
    for (UField* f = Pawn->Children; f; f = f->Next)
      if (auto* p = Cast<UProperty>(f)) names.push_back(p->GetName());
    return names;
  }

  // After each of the game's ticks: a choice is made when one is offered and no
  // line plays (the offers of a finished line are brought up to date by the tick
  // after it ends), then the line's audio runs out.
  // Returns an exit code when the run must stop, else -1.
  int AfterTick(UObject* Session, float Delta) {
    if (Ended) {
      if (Said == 0) std::printf("(end of conversation: %s)\n", NothingSaid().c_str());
      else std::printf("(end of conversation)\n");
      return 0;
    }
    if (TooMany) {
      const std::string round = LoopNodes();
      const std::string said = Counted(Said, "line", "lines");
      if (round.empty()) Error("(stopped after %s: the limit came before any line was said twice)\n", said.c_str());
      else Error("(stopped after %s: the conversation goes round %s)\n", said.c_str(), round.c_str());
      return 2;
    }
    if (ChoicesChanged && !Playing && !Offered.empty()) {
      ChoicesChanged = false;
      for (const auto& [index, text] : Offered) std::printf("  %d. %s\n", index + 1, text.c_str());
      int choice = NextChoice();
      if (choice == kNotOffered) return 2;
      if (choice < 0) {
        Error("(no choice given)\n");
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
        // The clock the next lines wait by (the line's Delay, then their own
        // PreDelay) starts as the line ends: what came before has no part in it.
        Field<float>(Session, "TimeSinceSpoken") = 0;
        FScriptCall(Session, "NodeCompleted").Call();
        LineStartedOrEnded = true;
      }
    }
    SteadyTicks = LineStartedOrEnded ? 0 : SteadyTicks + 1;
    LineStartedOrEnded = false;
    // A conversation whose candidates can never win (a Priority below 0) neither
    // speaks nor asks how to go on: the session keeps them and waits for ever.
    // Once no line plays, no choice is offered and every wait of the next lines
    // is over, nothing can change any more; a few quiet ticks in a row end it.
    std::string waiting;
    if (Playing || !Offered.empty() || StillWaiting(Session) || (waiting = WaitingNodes(Session)).empty()) {
      QuietTicks = 0;
    } else if (++QuietTicks >= kStalledTicks) {
      Error("(conversation stalled after %s: no line can start, none waits its turn and no choice is offered; "
            "the nodes that wait: %s)\n",
            Counted(Said, "line", "lines").c_str(), waiting.c_str());
      return 1;
    }
    return -1;
  }

  // The time the next tick moves on by: the frame time, or, where only time can
  // change what comes next, the time until it does. That is so once a tick has
  // passed in which no line started or ended, while no choice is on offer: a
  // line plays out, or the next lines wait out their PreDelay after the last
  // line's Delay. Every wait then ends in a few ticks, however long it is: the
  // session's clock, a float, would stop moving by a frame's time past about
  // 2^20 seconds.
  float NextDelta(UObject* Session, float Delta) const {
    // (A menu taken back leaves ChoicesChanged set with nothing on offer: that
    // holds nothing up.)
    if (SteadyTicks < 1 || !Offered.empty()) return Delta;
    if (Playing) return AudioLeft > 2.0 * Delta ? static_cast<float>(AudioLeft) : Delta;
    float due = TimeUntilDue(Session, Delta);
    return due > 0 ? due : Delta;
  }

  // The conversation's tree and where it came from, for the reason an empty run
  // ends with.
  void SetPlayed(UObject* Tree, std::string Topic, std::string Files) {
    PlayedTree = Tree;
    PlayedTopic = std::move(Topic);
    PlayedFiles = std::move(Files);
  }

 private:
  void Talk(UObject* Session) {
    UObject* node = Field<UObject*>(Session, "CurrentNode");
    if (!node) return;
    // A limited run stops as a line past its limit is due, unsaid: a conversation
    // of just that many lines ends as it would without a limit.
    if (Limited() && Said >= Opt.MaxLines) {
      TooMany = true;
      return;
    }
    const FString& text = Field<FString>(node, "LongText");
    const FString& sound = Field<FString>(node, "SoundFile");
    const FString& speaker = SpeakerOf(Session, node);
    if (sound.IsEmpty()) {
      std::printf("%s: %s\n", *speaker, *text);
    } else {
      FString ogg = FScriptCall(Session, "GetOggFilename").Str(sound).CallResult<FString>();
      std::printf("%s: %s  [%s]\n", *speaker, *text, *ogg);
    }
    // The import makes every duration a finite number of seconds, at least 0.
    float duration = Field<float>(node, "AudioDuration");
    if (!(duration > 0)) duration = 0.05f * static_cast<float>(text.Len());
    AudioLeft = duration;
    Playing = true;
    LineStartedOrEnded = true;
    // Busy while the line plays: nothing is offered from the place the line
    // leaves behind, and what was offered there is taken back.
    SetFlag(Session, "bAudioPlaying", true);
    SetFlag(Session, "bBusy", true);
    ++Said;
    if (Limited()) History.push_back(*Field<FName>(node, "NodeName"));
  }

  // True while a next line of a tree may still become due: its PreDelay after the
  // last line's Delay has not yet passed (the session holds such a line back).
  static bool StillWaiting(UObject* Session) {
    UObject* current = Field<UObject*>(Session, "CurrentNode");
    if (!current) return false;
    float since = Field<float>(Session, "TimeSinceSpoken") - Field<float>(current, "Delay");
    for (UObject* tree : Field<TArray<UObject*>>(Session, "Trees")) {
      UObject* position = tree ? Field<UObject*>(tree, "Position") : nullptr;
      if (!position) continue;
      for (UObject* next : Field<TArray<UObject*>>(position, "NextNodes"))
        if (next && since <= Field<float>(next, "PreDelay")) return true;
    }
    return false;
  }

  // The time after which the first next line that waits its PreDelay no longer
  // waits, by the session's own float arithmetic; 0 when none waits. At least
  // Delta.
  static float TimeUntilDue(UObject* Session, float Delta) {
    UObject* current = Field<UObject*>(Session, "CurrentNode");
    if (!current) return 0;
    const float now = Field<float>(Session, "TimeSinceSpoken");
    const float delay = Field<float>(current, "Delay");
    float first = 0;
    for (UObject* tree : Field<TArray<UObject*>>(Session, "Trees")) {
      UObject* position = tree ? Field<UObject*>(tree, "Position") : nullptr;
      if (!position) continue;
      for (UObject* next : Field<TArray<UObject*>>(position, "NextNodes")) {
        if (!next) continue;
        const float preDelay = Field<float>(next, "PreDelay");
        if (!(now - delay <= preDelay)) continue;
        // The step that takes the clock past the wait, in the steps the clock
        // can take at its size.
        const double left = static_cast<double>(preDelay) + delay - now;
        float step = std::max(Delta, static_cast<float>(left));
        for (float then = now + step; then - delay <= preDelay; then = now + step)
          step += std::max(Delta, std::nextafter(then, HUGE_VALF) - then);
        if (first == 0 || step < first) first = step;
      }
    }
    return first;
  }

  // Who says node, as the speaker's controller spells the name: a speaker is
  // one, printed one way, whatever the letters its nodes write it in. A speaker
  // with no controller in the session, as its node has it.
  static const FString& SpeakerOf(UObject* Session, UObject* Node) {
    const FString& named = Field<FString>(Node, "Speaker");
    for (UObject* participant : Field<TArray<UObject*>>(Session, "Participants"))
      if (participant && Field<FString>(participant, "SpeakerName") == named) return Field<FString>(participant, "SpeakerName");
    return named;
  }

  // The participants' candidates, each once, as "Name (Priority P)", joined with
  // ", "; "" when none has any.
  static std::string WaitingNodes(UObject* Session) {
    std::string names;
    std::set<UObject*> named;
    for (UObject* participant : Field<TArray<UObject*>>(Session, "Participants")) {
      if (!participant) continue;
      for (UObject* node : Field<TArray<UObject*>>(participant, "Candidates"))
        if (node && named.insert(node).second)
          names += (names.empty() ? "" : ", ") + std::string(*Field<FName>(node, "NodeName")) + " (Priority " +
                   std::to_string(Field<int32_t>(node, "Priority")) + ")";
    }
    return names;
  }

  // A run that no person steers has a limit of lines.
  bool Limited() const { return !Opt.Choices.empty() || Opt.MaxLinesGiven; }

  // The nodes from the line before the last of the last line's node, up to the
  // last line: one round of the loop; "" when that node was not said before.
  std::string LoopNodes() const {
    if (History.empty()) return "";
    size_t last = History.size() - 1, from = last;
    while (from > 0 && History[--from] != History[last]) {
    }
    if (from == last || History[from] != History[last]) return "";
    std::string names;
    for (size_t i = from; i < last; ++i) names += (names.empty() ? "" : ", ") + History[i];
    return names;
  }

  // Why a conversation ended before its first line.
  std::string NothingSaid() const {
    if (!PlayedTree) return "nothing was said";
    // Every node of the tree once, without recursion: trees from files can be deep.
    // The tree is a node whose next nodes are the conversation's first lines.
    std::vector<UObject*> todo{PlayedTree};
    std::set<UObject*> seen;
    int enabled = 0;
    while (!todo.empty()) {
      UObject* n = todo.back();
      todo.pop_back();
      if (!seen.insert(n).second) continue;
      if (n != PlayedTree && IsSet(n, "bEnabled")) ++enabled;
      for (UObject* next : Field<TArray<UObject*>>(n, "NextNodes"))
        if (next) todo.push_back(next);
    }
    if (enabled == 0)
      return "no node of topic " + PlayedTopic + " in " + PlayedFiles + " is enabled; a node needs Enabled=True to be said";
    return "no node of topic " + PlayedTopic + " in " + PlayedFiles + " could be said now (its conditions, speakers or limits ruled each out)";
  }

  static constexpr int kNotOffered = -2;
  // Quiet ticks in a row after which a conversation that can make no progress
  // ends: the session reacts to a change within a tick or two.
  static constexpr int kStalledTicks = 30;

  // "1 to 3", or "1, 3" when some number between is not offered.
  std::string OfferedRange() const {
    int first = Offered.begin()->first + 1, last = Offered.rbegin()->first + 1;
    if (last - first + 1 == static_cast<int>(Offered.size()))
      return first == last ? std::to_string(first) : std::to_string(first) + " to " + std::to_string(last);
    std::string list;
    for (const auto& entry : Offered) list += (list.empty() ? "" : ", ") + std::to_string(entry.first + 1);
    return list;
  }

  // The player's choice: an offered number; -1 when none is given, kNotOffered
  // when a scripted one is not offered (said here).
  int NextChoice() {
    auto offered = [this](long C) { return C >= 1 && C <= kMaxChoices && Offered.count(static_cast<int32_t>(C - 1)); };
    if (NextScripted < Opt.Choices.size()) {
      int c = Opt.Choices[NextScripted++];
      if (offered(c)) return c;
      Error("choice %d is not offered; choose %s\n", c, OfferedRange().c_str());
      return kNotOffered;
    }
    if (!Opt.Choices.empty()) return -1;  // a scripted run never waits for a person
    std::printf("(type a number: %s)\n", OfferedRange().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
      char* end = nullptr;
      errno = 0;
      long c = std::strtol(line.c_str(), &end, 10);
      // A number past a long is named as typed, not as the long it was held to.
      std::string typed(line.c_str(), static_cast<size_t>(end - line.c_str()));
      typed.erase(0, typed.find_first_not_of(" \t\n\v\f\r"));
      if (end != line.c_str() && errno != ERANGE && offered(c)) return static_cast<int>(c);
      if (end != line.c_str()) std::printf("choice %s is not offered; choose %s\n", typed.c_str(), OfferedRange().c_str());
      else std::printf("(type a number: %s)\n", OfferedRange().c_str());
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
  double AudioLeft = 0;               // seconds of the playing line still to come
  bool LineStartedOrEnded = false;    // during this tick
  int SteadyTicks = 0;                // ticks in a row in which no line started or ended
  size_t NextScripted = 0;
  long long Said = 0;                // lines started
  bool TooMany = false;              // a limited run reached its limit
  std::vector<std::string> History;  // node names of the lines, in a limited run
  int QuietTicks = 0;                // ticks in a row without progress, all waits over
  UObject* PlayedTree = nullptr;
  std::string PlayedTopic;
  std::string PlayedFiles;
};

// The ini, with DialogPath given on the command line in place of the file's own.
void UseIni(const Options& O) {
  GConfig->SetDefaultFile(O.Ini.c_str());
  // Run from another folder, the default ini is simply not there: say which file
  // was looked for, before the package's own notes on the settings it then lacks.
  struct stat st;
  if (::stat(O.Ini.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::error_code ec;
    std::filesystem::path looked = std::filesystem::absolute(O.Ini, ec).lexically_normal();
    GLog->Logf(NAME_Warning, "TalkrunHost: no ini file '%s' -- its settings take their defaults",
               (ec ? O.Ini : looked.string()).c_str());
  }
  if (O.DialogPath.empty()) return;
  if (FConfigSection* section = GConfig->GetSectionPrivate("Core.System", true, false)) {
    if (FString* value = section->Find(FString("DialogPath"))) *value = FString(O.DialogPath.c_str());
    else section->Add(FString("DialogPath"), FString(O.DialogPath.c_str()));
    return;
  }
  GLog->Logf(NAME_Warning, "TalkrunHost: can't read '%s'", O.Ini.c_str());
}

// Prints each log line once: a node tested every frame repeats its messages, and
// a writer needs each only once.
class FOutputDeviceOnce : public FOutputDevice {
 public:
  void Serialize(const TCHAR* Text, EName Category) override {
    std::string line = FormatLogLine(Text, Category).Std();
    if (!Printed.insert(line).second) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

 private:
  std::set<std::string> Printed;
};

// The folder of conversation files, as the package finds it (its default when the
// ini names none), written as this system writes paths.
std::string DialogFolder(const std::string& Subfolder) {
  FString path;
  if (!GConfig->GetString("Core.System", "DialogPath", path)) path = FString("..") + PATH_SEPARATOR + "Dialog";
  std::string p = path.Std() + "/" + Subfolder;
  std::replace(p.begin(), p.end(), '\\', '/');
  FString real = appResolvePath(p.c_str());
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(real.IsEmpty() ? p : real.Std(), ec).lexically_normal();
  std::string text = shown.string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The texts joined with ", ".
std::string Joined(const std::vector<std::string>& Texts) {
  std::string joined;
  for (const std::string& t : Texts) joined += (joined.empty() ? "" : ", ") + t;
  return joined;
}

// The names of the files, without their folder, joined with ", ".
std::string FileNames(const TArray<FString>& Files) {
  std::string names;
  for (const FString& f : Files) {
    std::string n = f.Std();
    size_t cut = n.find_last_of("\\/");
    names += (names.empty() ? "" : ", ") + (cut == std::string::npos ? n : n.substr(cut + 1));
  }
  return names;
}

// The file asked for, with the extension the package adds when it has none.
std::string FileWithExtension(const std::string& File) {
  FString ext;
  if (!GConfig->GetString("Core.System", "DialogExt", ext)) ext = "dlg";
  return File.find('.') == std::string::npos ? File + "." + ext.Std() : File;
}

// The bytes of the regular file at Path, up to Limit: false for a file that is
// no regular file, cannot be read, or is larger.
bool ReadBounded(const std::string& Path, uint64_t Limit, std::string& Bytes) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= Limit;
  Bytes.clear();
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = Bytes.size() + static_cast<size_t>(n) <= Limit;
    if (ok) Bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

// The speakers the conversation files of the dialog folder name (the first
// token of each Speaker line, in every section), in every subfolder the game
// loads a conversation from: the ini is the game's, and a pawn's section may be
// for a conversation of another subfolder. False when the dialog folder cannot
// be listed (what is played then says why).
bool SpeakersOfTheDialogFolder(std::vector<std::string>& Speakers) {
  namespace fs = std::filesystem;
  FString ext;
  if (!GConfig->GetString("Core.System", "DialogExt", ext)) ext = "dlg";
  const std::string wanted = "." + ext.Std();
  std::error_code ec;
  fs::directory_iterator folders(DialogFolder(""), ec);
  if (ec) return false;
  for (fs::directory_iterator end; folders != end; folders.increment(ec)) {
    if (ec) break;
    std::error_code one;
    if (!folders->is_directory(one) || one) continue;
    fs::directory_iterator files(folders->path(), one);
    for (fs::directory_iterator last; !one && files != last; files.increment(one)) {
      if (!conversationfile::SameName(files->path().extension().string(), wanted)) continue;
      std::string bytes;
      if (!ReadBounded(files->path().string(), conversationfile::kMaxConversationBytes, bytes) || conversationfile::HoldsNul(bytes))
        continue;
      conversationfile::FolderFile file(files->path().filename().string());
      file.Read(std::move(bytes));
      for (const conversationfile::FolderSection& section : file.Sections())
        for (const conversationfile::FolderLine& line : section.Lines) {
          if (line.Key != "Speaker") continue;
          const std::string_view speaker = conversationfile::FirstTokenOf(line.Value);
          if (!speaker.empty() && std::none_of(Speakers.begin(), Speakers.end(), [&](const std::string& s) {
                return conversationfile::SameName(s, speaker);
              }))
            Speakers.emplace_back(speaker);
        }
    }
  }
  return true;
}

// The [Actor.<Speaker>] sections of the ini that are for no speaker of the
// dialog folder's conversations (a name mistyped gives its fields to nobody, and
// the speaker meant plays at the defaults), as the refusal names them; empty when
// every one is for a speaker, or the dialog folder cannot be listed.
std::string ActorSectionsForNobody(const std::vector<talkrunhost::IniSetting>& Sections, const std::string& Ini) {
  if (Sections.empty()) return std::string();
  std::vector<std::string> speakers;
  if (!SpeakersOfTheDialogFolder(speakers)) return std::string();
  std::string named;
  for (const talkrunhost::IniSetting& s : Sections) {
    const std::string_view speaker = std::string_view(s.Section).substr(talkrunhost::kActorPrefix.size());
    if (std::any_of(speakers.begin(), speakers.end(), [&](const std::string& o) { return conversationfile::SameName(o, speaker); }))
      continue;
    named += (named.empty() ? "" : ", ") + std::string("[") + s.Section + "] (line " + std::to_string(s.Line) + ")";
  }
  if (named.empty()) return std::string();
  std::sort(speakers.begin(), speakers.end(), conversationfile::FileNameOrder);
  return named + " of " + Ini + " " + (named.find("), [") == std::string::npos ? "is" : "are") +
         " for no speaker of the conversations in " + DialogFolder("") + " (" +
         (speakers.empty() ? std::string("they name none") : "their speakers: " + Joined(speakers)) +
         "): a pawn's fields would go to nobody; name the speaker as a Speaker= line does";
}

// Why nothing can be played: the folder or file that is missing, or what was
// looked for in which files.
std::string NothingFound(const Options& O, const TArray<FString>& Files, const TArray<FString>& NotRead, const TArray<FString>& Why) {
  std::string folder = DialogFolder(O.Subfolder);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Named with where the dialog folder came from, so that the person mends the
    // right thing: the option, the ini's line, or the ini that is not there.
    FString named;
    std::string from;
    if (!O.DialogPath.empty()) from = "--dialog-path " + O.DialogPath;
    else if (GConfig->GetString("Core.System", "DialogPath", named)) from = "DialogPath=" + named.Std() + " of " + O.Ini;
    else if (::stat(O.Ini.c_str(), &st) == 0 && S_ISREG(st.st_mode)) from = "the default folder: " + O.Ini + " names no DialogPath";
    else from = "the default folder: there is no ini file " + O.Ini;
    const bool there = ::stat(folder.c_str(), &st) == 0;
    return (there ? folder + " is not a folder (" : "the folder " + folder + " does not exist (") + from + ")";
  }
  if (Files.Num() == 0) {
    FString ext;
    if (!GConfig->GetString("Core.System", "DialogExt", ext)) ext = "dlg";
    return "no ." + ext.Std() + " file in " + folder;
  }
  if (!O.File.empty()) {
    bool read = false;
    for (const FString& f : Files) {
      std::string n = f.Std();
      size_t cut = n.find_last_of("\\/");
      std::string name = cut == std::string::npos ? n : n.substr(cut + 1);
      std::string stem = name.substr(0, name.rfind('.'));
      if (appStricmp(name.c_str(), O.File.c_str()) == 0 || appStricmp(stem.c_str(), O.File.c_str()) == 0) read = true;
    }
    if (!read) return "no file " + FileWithExtension(O.File) + " in " + folder + " (it holds " + FileNames(Files) + ")";
  }
  // The files looked in are those read: each file that was not is named with why.
  std::string read = O.File.empty() ? FileNames(Files) : FileWithExtension(O.File);
  std::string unread;
  if (NotRead.Num() > 0) {
    TArray<FString> kept;
    for (const FString& f : Files) {
      bool refused = false;
      for (const FString& n : NotRead) refused = refused || n == f;
      if (!refused) kept.AddItem(f);
    }
    read = O.File.empty() ? FileNames(kept) : kept.Num() == Files.Num() ? read : std::string();
    for (int32_t i = 0; i < NotRead.Num(); ++i) {
      TArray<FString> one;
      one.AddItem(NotRead(i));
      unread += (unread.empty() ? "" : "; ") + FileNames(one) + " was not read: " + Why(i).Std();
    }
  }
  std::string what = !O.Topic.empty() ? "no topic " + O.Topic : "no conversation between " + Joined(O.Participants);
  if (!read.empty()) what += " in " + read;
  return unread.empty() ? what : what + (read.empty() ? ": " : "; ") + unread;
}

// Calls Fn(node) for each node of the tree once, first links first, without
// recursion: trees from files can be deep. The tree itself is no node.
template <class Fn>
void ForEachNode(UObject* Tree, Fn&& fn) {
  std::vector<UObject*> todo{Tree};
  std::set<UObject*> seen;
  while (!todo.empty()) {
    UObject* n = todo.back();
    todo.pop_back();
    if (!n || !seen.insert(n).second) continue;
    if (n != Tree) fn(n);
    const TArray<UObject*>& next = Field<TArray<UObject*>>(n, "NextNodes");
    for (int32_t i = next.Num(); i-- > 0;) todo.push_back(next(i));
  }
}

// Names each condition of the tree's nodes that gives no bool as the game tests
// it (with the speakers' pawns in the level): such a condition never holds its
// node back, which is rarely what its writer meant. Returns how many.
int NameConditionsWithoutBool(UObject* Tree) {
  static const auto checkNode = reinterpret_cast<decltype(&CheckNodeCondition)>(::dlsym(RTLD_DEFAULT, "CheckNodeCondition"));
  if (!checkNode) {
    GLog->Logf(NAME_Warning, "TalkrunHost: the package cannot check conditions");
    return 0;
  }
  int count = 0;
  ForEachNode(Tree, [&](UObject* n) {
    FString file, condition, why;
    if (checkNode(static_cast<AActor*>(n), &file, &condition, &why)) {
      std::printf("Condition of node '%s' in '%s' gives no bool and leaves the node sayable: '%s' %s\n",
                  *Field<FName>(n, "NodeName"), *file, *condition, *why);
      ++count;
    }
  });
  std::fflush(stdout);
  return count;
}

// Calls the package's check Name (which logs what it finds) for each node of the
// tree. Returns the sum of its answers.
using NodeCheck = int (*)(AActor*);
static_assert(std::is_same_v<NodeCheck, decltype(&NameUnfoundEnables)> && std::is_same_v<NodeCheck, decltype(&NameNeverSaid)> &&
              std::is_same_v<NodeCheck, decltype(&NameChoicesPastTheKeys)>);
int SumOfCheck(UObject* Tree, const char* Name) {
  const auto nodeCheck = reinterpret_cast<NodeCheck>(::dlsym(RTLD_DEFAULT, Name));
  int count = 0;
  if (nodeCheck) ForEachNode(Tree, [&](UObject* n) { count += nodeCheck(static_cast<AActor*>(n)); });
  else GLog->Logf(NAME_Warning, "TalkrunHost: the package has no check %s", Name);
  return count;
}

// A speaker's name as its controller spells it (the Speaker= of the section a
// Controller= line names), so that one speaker is named one way whatever the
// letters of its nodes; as given when no controller speaks by that name.
FString Spelled(UObject* Engine, const FString& Speaker) {
  auto* dc = FScriptCall(Engine, "StringToDC").Str(Speaker).CallResult<ADialogController*>();
  return dc ? Field<FString>(reinterpret_cast<UObject*>(dc), "SpeakerName") : Speaker;
}

// Why none of the conversation's first lines can be said as the session stands
// (its participants and their pawns in the level), naming each with its reason;
// "" when one can. Nothing is said before a first line, so nothing then changes
// what can be said: played, the conversation ends at once.
std::string WhyNoFirstLine(UObject* Engine, UObject* Tree, UObject* Session) {
  auto valid = [](UObject* Node, UObject* In) { return FScriptCall(Node, "IsValid").Object(In).Bool(false).CallResult<INT>() != 0; };
  auto takesPart = [&](const FString& Speaker) {
    for (UObject* p : Field<TArray<UObject*>>(Session, "Participants"))
      if (p && Field<FString>(p, "SpeakerName") == Speaker) return true;
    return false;
  };
  std::string why;
  const TArray<UObject*>& first = Field<TArray<UObject*>>(Tree, "NextNodes");
  for (int32_t i = 0; i < first.Num(); ++i) {
    UObject* n = first(i);
    if (!n) continue;
    const int32_t priority = Field<int32_t>(n, "Priority"), spokenMax = Field<int32_t>(n, "SpokenMax");
    if (priority >= 0 && valid(n, Session)) return "";
    std::string reason;
    if (!IsSet(n, "bEnabled")) reason = "is not enabled (a node needs Enabled=True to be said)";
    else if (priority < 0) reason = "has Priority " + std::to_string(priority) + ", below 0";
    else if (spokenMax < 0) reason = "has SpokenMax " + std::to_string(spokenMax) + ", below 0";
    else if (!valid(n, nullptr)) reason = "has a condition that is false";
    else if (!takesPart(Field<FString>(n, "Speaker"))) reason = "is " + Spelled(Engine, Field<FString>(n, "Speaker")).Std() + "'s, who takes no part";
    else reason = "has a Tone or an Attitude that the conversation or its speaker does not have";
    why += std::string(why.empty() ? "it starts at '" : ", and at '") + *Field<FName>(n, "NodeName") + "', which " + reason;
  }
  return why.empty() ? "it has no first line" : why;
}

// A node as --loaded names it: its file without the folder, and its name.
std::string LoadedName(UObject* Node) {
  static const auto sourceFile = reinterpret_cast<decltype(&NodeSourceFile)>(::dlsym(RTLD_DEFAULT, "NodeSourceFile"));
  FString file;
  if (sourceFile) sourceFile(static_cast<AActor*>(Node), &file);
  return file.Std() + ":" + *Field<FName>(Node, "NodeName");
}

// The fields of one value of Node, in the class's order ("Name=value"), the
// references it follows by name, and the nodes it links to ("-> file:name"), a
// line each. The file it came from is in its name.
std::string LoadedFields(UObject* Node) {
  std::string out;
  char number[64];
  for (TFieldIterator<UProperty> it(Node->GetClass()); it; ++it) {
    UProperty* p = *it;
    const std::string name = p->GetName();
    if (name == "NodeName") continue;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(Node) + p->Offset;
    std::string value;
    if (auto* b = Cast<UBoolProperty>(p)) value = (*reinterpret_cast<const DWORD*>(at) & b->BitMask) ? "1" : "0";
    else if (p->IsA(UIntProperty::StaticClass())) value = std::to_string(*reinterpret_cast<const int32_t*>(at));
    else if (p->IsA(UFloatProperty::StaticClass())) std::snprintf(number, sizeof number, "%.9g", *reinterpret_cast<const float*>(at)), value = number;
    else if (p->IsA(UByteProperty::StaticClass())) value = std::to_string(*at);
    else if (p->IsA(UNameProperty::StaticClass())) value = **reinterpret_cast<const FName*>(at);
    else if (p->IsA(UStrProperty::StaticClass())) value = reinterpret_cast<const FString*>(at)->Std();
    else continue;
    out += "    " + name + "=" + value + "\n";
  }
  static const auto references = reinterpret_cast<decltype(&NodeReferences)>(::dlsym(RTLD_DEFAULT, "NodeReferences"));
  TArray<FString> texts;
  if (references) references(static_cast<AActor*>(Node), &texts);
  for (const FString& t : texts) out += "    " + t.Std() + "\n";
  for (UObject* next : Field<TArray<UObject*>>(Node, "NextNodes"))
    if (next) out += "    -> " + LoadedName(next) + "\n";
  return out;
}

// --loaded: what the game holds of the files the engine loaded. Returns 0.
int PrintLoaded(UObject* Engine) {
  static const auto unfollowed = reinterpret_cast<decltype(&UnfollowedReferences)>(::dlsym(RTLD_DEFAULT, "UnfollowedReferences"));
  const int references = unfollowed ? unfollowed() : 0;
  int enables = 0;
  for (UObject* tree : Field<TArray<UObject*>>(Engine, "Trees")) {
    if (!tree) continue;
    std::printf("topic %s%s\n", *Field<FName>(tree, "Topic"), IsSet(tree, "bImported") ? " (imported)" : "");
    ForEachNode(tree, [&](UObject* n) { std::printf("  node %s\n%s", LoadedName(n).c_str(), LoadedFields(n).c_str()); });
    std::fflush(stdout);
    enables += SumOfCheck(tree, "NameUnfoundEnables");
  }
  for (UObject* c : Field<TArray<UObject*>>(Engine, "Participants"))
    if (c) std::printf("speaker %s\n", *Field<FString>(c, "SpeakerName"));
  std::printf("unfollowed references %d\nunfound enables %d\n", references, enables);
  return 0;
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
  FOutputDeviceOnce out;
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
    // Every line of the ini is read or named; an ini that is no text file is
    // not read at all, and nothing is played with a setting cut at its NUL.
    size_t iniLinesNamed = 0;
    std::vector<talkrunhost::IniSetting> actorSections;  // [Actor.<Speaker>] sections, as read
    if (FConfigFile* ini = GConfig->Find(O.Ini.c_str())) {
      const talkrunhost::IniReading reading = talkrunhost::ReadIni(ini->Bytes(), O.Ini, script.PawnFieldNames());
      if (!reading.Refused.empty()) {
        Error("TalkrunHost: the ini file %s is damaged: %s; nothing was played\n", O.Ini.c_str(), reading.Refused.c_str());
        return 1;
      }
      for (const std::string& named : reading.Named) GLog->Logf(NAME_Warning, "TalkrunHost: %s", named.c_str());
      iniLinesNamed = reading.Named.size();
      actorSections = reading.ActorSections;
    }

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
    if (O.Loaded) return PrintLoaded(engine);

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
          FScriptCall(engine, "GetDialogByParticipants").Array(participants).Array(trees).CallResult<INT>()) {
        tree = reinterpret_cast<UObject*>(trees(0));
        // Several conversations have these speakers: the first is played, and the
        // writer is told which the others are.
        if (trees.Num() > 1) {
          std::string topics;
          for (ADialogTree* t : trees) topics += std::string(topics.empty() ? "" : ", ") + *Field<FName>(reinterpret_cast<UObject*>(t), "Topic");
          GLog->Logf(NAME_Warning, "TalkrunHost: %d conversations have the %s %s: %s; %s is played, --topic names another", trees.Num(),
                     O.Participants.size() == 1 ? "speaker" : "speakers", Joined(O.Participants).c_str(), topics.c_str(),
                     *Field<FName>(tree, "Topic"));
        }
      }
    }
    TArray<FString> files, notRead, whyNotRead;
    FScriptCall(engine, "FindDialogFiles").Str(O.Subfolder.c_str()).Array(files).Call();
    static const auto filesNotRead = reinterpret_cast<decltype(&FilesNotRead)>(::dlsym(RTLD_DEFAULT, "FilesNotRead"));
    if (filesNotRead) filesNotRead(&notRead, &whyNotRead);
    if (!tree) {
      Error("(no conversation found: %s)\n", NothingFound(O, files, notRead, whyNotRead).c_str());
      return 2;
    }
    // A pawn's section for no speaker is a mistake of the ini (a name mistyped):
    // played, the speaker meant would stand at the defaults without a word.
    if (const std::string nobody = ActorSectionsForNobody(actorSections, O.Ini); !nobody.empty()) {
      Error("TalkrunHost: %s; nothing was played\n", nobody.c_str());
      return 1;
    }
    // A conversation whose lines name no speaker has nobody to say them.
    if (participants.Num() == 0 && Missing.IsEmpty()) {
      Error("(no speaker: no line of %s has a Speaker= line naming who says it)\n", *Field<FName>(tree, "Topic"));
      return 2;
    }
    if (participants.FindItemIndex(nullptr) >= 0 || participants.Num() == 0) {
      Error("(a speaker has no controller: %s)\n", *Missing);
      return 2;
    }
    // Chosen by some of its speakers, a conversation is played by those alone:
    // the lines of the others are never said, and the writer is told whose.
    std::vector<std::string> absent;
    for (const FString& speaker : Field<TArray<FString>>(tree, "Speakers")) {
      bool present = speaker.IsEmpty();
      for (ADialogController* p : participants) present = present || Field<FString>(reinterpret_cast<UObject*>(p), "SpeakerName") == speaker;
      if (!present) absent.push_back(Spelled(engine, speaker).Std());
    }
    if (!absent.empty())
      GLog->Logf(NAME_Warning, "TalkrunHost: speakers of %s that take no part: %s; their lines are not said (--topic plays it with all its speakers)",
                 *Field<FName>(tree, "Topic"), Joined(absent).c_str());

    UObject* session = level->SpawnActor(NeedClass("DialogSession"));
    UClass* playerClass = NeedClass("DialogControllerPlayer");
    for (ADialogController* participant : participants) {
      auto* dc = reinterpret_cast<UObject*>(participant);
      Field<UObject*>(dc, "Actor") = script.SpawnPawn(level, Field<FString>(dc, "SpeakerName"));
      Field<FControllerList>(session, "Participants").AddItem(participant);
      if (dc->IsA(playerClass)) FScriptCall(dc, "ListenToKeyboard").Call();
    }
    if (O.Check) {
      // What the log named while loading and what the conversation's nodes hold,
      // counted after the sentence that says the conversation can be played.
      std::string notes;
      auto note = [&](long long N, const char* One, const char* Many) {
        if (N > 0) notes += "; " + std::to_string(N) + " " + (N == 1 ? One : Many);
      };
      note(NameConditionsWithoutBool(tree), "condition gives no bool", "conditions give no bool");
      static const auto unfollowed = reinterpret_cast<decltype(&UnfollowedReferences)>(::dlsym(RTLD_DEFAULT, "UnfollowedReferences"));
      note((unfollowed ? unfollowed() : 0) + SumOfCheck(tree, "NameUnfoundEnables"), "reference cannot be followed",
           "references cannot be followed");
      note(SumOfCheck(tree, "NameNeverSaid"), "line is never said", "lines are never said");
      static const auto neverEnabled = reinterpret_cast<decltype(&NameNeverEnabled)>(::dlsym(RTLD_DEFAULT, "NameNeverEnabled"));
      note(neverEnabled ? neverEnabled(reinterpret_cast<AActor*>(tree)) : 0, "line is never enabled", "lines are never enabled");
      note(SumOfCheck(tree, "NameChoicesPastTheKeys"), "menu has more choices than keys", "menus have more choices than keys");
      const FName topic = Field<FName>(tree, "Topic");
      int holders = 0;
      for (UObject* t : Field<TArray<UObject*>>(engine, "Trees"))
        if (t && !IsSet(t, "bImported") && Field<FName>(t, "Topic") == topic) ++holders;
      if (holders > 1) notes += "; " + std::to_string(holders) + " files hold the topic: the first is played";
      note(static_cast<long long>(absent.size()), "speaker takes no part", "speakers take no part");
      note(notRead.Num(), "file was not read", "files were not read");
      note(static_cast<long long>(iniLinesNamed), "line of the ini sets nothing", "lines of the ini set nothing");
      const std::string speakers = Counted(participants.Num(), "speaker", "speakers");
      // Played, a conversation whose first line cannot be said ends at once,
      // having said nothing: that is no conversation ready to play.
      const std::string unsaid = WhyNoFirstLine(engine, tree, session);
      if (!unsaid.empty()) std::printf("(no line of %s can be said with %s: %s%s)\n", *topic, speakers.c_str(), unsaid.c_str(), notes.c_str());
      else std::printf("(ready to play %s with %s%s)\n", *topic, speakers.c_str(), notes.c_str());
      return 0;
    }
    script.SetPlayed(tree, *Field<FName>(tree, "Topic"), O.File.empty() ? FileNames(files) : FileWithExtension(O.File));
    Field<uint8_t>(session, "SessionMode") = 2;
    FScriptCall(session, "AddDialog").Object(tree).Call();

    for (;;) {
      const float delta = script.NextDelta(session, O.Delta);
      game.Tick(delta);
      int code = script.AfterTick(session, delta);
      if (code >= 0) return code;
    }
  } catch (const FEngineFatal& e) {
    Error("%s\nHistory: %s\n", e.what(), *GetErrorHistory());
    return 3;
  } catch (const std::bad_alloc&) {
    // The C++ heap ran out, in the engine, the package or here; whatever was being
    // built is unwound by now. The text is fixed: there may be no memory to format.
    Error("Ran out of memory\nHistory: %s\n", *GetErrorHistory());
    return 3;
  }
}

}  // namespace

// Why a file or folder named on the command line cannot be used, naming it and
// the option that named it; empty when it can. Checked before anything runs: a
// settings file the person named is read, or the run is refused, never played
// with the defaults in its place.
std::string WhyNotUsable(const Options& O) {
  const auto missing = [] {
    return std::string(errno == ENOENT    ? "does not exist"
                       : errno == ENOTDIR ? "does not exist (a folder on its way is a file)"
                                          : std::string("cannot be reached: ") + std::strerror(errno));
  };
  struct stat st;
  if (O.IniGiven) {
    if (::stat(O.Ini.c_str(), &st) != 0)
      return "the ini file " + O.Ini + " (--ini) " + missing();
    if (S_ISDIR(st.st_mode)) return "the ini file " + O.Ini + " (--ini) is a folder";
    if (!S_ISREG(st.st_mode)) return "the ini file " + O.Ini + " (--ini) is not a regular file";
    if (::access(O.Ini.c_str(), R_OK) != 0) return "the ini file " + O.Ini + " (--ini) cannot be read";
  }
  if (!O.DialogPath.empty()) {
    if (::stat(O.DialogPath.c_str(), &st) != 0)
      return "the dialog folder " + O.DialogPath + " (--dialog-path) " + missing();
    if (!S_ISDIR(st.st_mode)) return "the dialog folder " + O.DialogPath + " (--dialog-path) is not a folder";
  }
  return std::string();
}

int TalkrunHostMain(int argc, char** argv) {
  Options options;
  if (int code = ParseOptions(argc, argv, options)) return code;
  const std::string why = WhyNotUsable(options);
  if (!why.empty()) {
    Error("TalkrunHost: %s\n", why.c_str());
    return 1;
  }
  int code = Play(options);
  std::fflush(stdout);
  return code;
}

// The fuzz target runs the program many times in one process.
#ifndef TALKRUNHOST_NO_MAIN
int main(int argc, char** argv) { return programexit::Main("TalkrunHost", TalkrunHostMain, argc, argv); }
#endif
