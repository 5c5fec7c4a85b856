// The package's registration with the engine, all in this one source because the
// language fixes no order of static initialisation across sources: the ten class
// records with their autoclass pointers, the event-name holders, then the natives
// bound by name. (The visited list of the tree walks and the import's cache and
// map are function-local and made on first use.) Then the natives themselves, the
// events the package offers to other native code, and the loader's entry points.
#include "TalkrunPackage.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ImportDialog.h"

#include "ClassProperties.h"
#include "Events.h"
#include "TalkrunClasses.h"

// ---- classes ----

IMPLEMENT_CLASS(ADialog)

static const FNativePropertyDef ControllerProperties[] = {
    TALKRUN_PROP(ADialogController, SpeakerName, CPT_Str),
    TALKRUN_OBJECT(ADialogController, Actor, AActor),
    TALKRUN_PROP(ADialogController, Mood, CPT_Float),
    TALKRUN_PROP(ADialogController, Attitude, CPT_Byte),
    TALKRUN_OBJECT(ADialogController, Selected, ADialogNode),
    TALKRUN_ARRAY(ADialogController, Candidates),
    TALKRUN_PROP(ADialogController, ReadyTime, CPT_Float),
};
// The class record for ADialogController, built from the seven property entries above, which pair
// each member with its kind: string, object of a given class, float, byte or array.
TALKRUN_IMPLEMENT_CLASS(ADialogController, ControllerProperties)

static const FNativePropertyDef DefaultControllerProperties[] = {
    TALKRUN_BOOL(ADialogControllerDefault, ControllerFlags, bNPCReadyNotified, 2),
};
// Only the one flag bNPCReadyNotified is described for the default controller; the last argument
// is the value it has within ControllerFlags. The node and session tables below give each flag of
// one field its own power of two (1, 2, 4, 8).
TALKRUN_IMPLEMENT_CLASS(ADialogControllerDefault, DefaultControllerProperties)

IMPLEMENT_CLASS(ADialogControllerPlayer)

static const FNativePropertyDef EngineProperties[] = {
    TALKRUN_ARRAY(ADialogEngine, Trees),
    TALKRUN_ARRAY(ADialogEngine, Participants),
};
// The engine record lists its Trees and Participants arrays, which NameChoicesPastTheKeys and
// NameNeverEnabled below read.
TALKRUN_IMPLEMENT_CLASS(ADialogEngine, EngineProperties)

static const FNativePropertyDef GameInfoProperties[] = {
    TALKRUN_OBJECT(ADialogGameInfo, DialogEngine, ADialogEngine),
};
// The game info only exposes the engine object it holds.
TALKRUN_IMPLEMENT_CLASS(ADialogGameInfo, GameInfoProperties)

IMPLEMENT_CLASS(ADialogGameInfoLocal)

static const FNativePropertyDef NodeProperties[] = {
    TALKRUN_PROP(ADialogNode, NodeName, CPT_Name),
    TALKRUN_OBJECT(ADialogNode, Tree, ADialogTree),
    TALKRUN_PROP(ADialogNode, ShortText, CPT_Str),
    TALKRUN_PROP(ADialogNode, LongText, CPT_Str),
    TALKRUN_PROP(ADialogNode, SoundFile, CPT_Str),
    TALKRUN_PROP(ADialogNode, Speaker, CPT_Str),
    TALKRUN_PROP(ADialogNode, PreDelay, CPT_Float),
    TALKRUN_PROP(ADialogNode, Delay, CPT_Float),
    TALKRUN_ARRAY(ADialogNode, NextNodes),
    TALKRUN_PROP(ADialogNode, Priority, CPT_Int),
    TALKRUN_PROP(ADialogNode, SpokenCount, CPT_Int),
    TALKRUN_PROP(ADialogNode, SpokenMax, CPT_Int),
    TALKRUN_PROP(ADialogNode, Mood, CPT_Float),
    TALKRUN_PROP(ADialogNode, Attitude, CPT_Byte),
    TALKRUN_PROP(ADialogNode, Tone, CPT_Byte),
    TALKRUN_PROP(ADialogNode, ChangeTone, CPT_Byte),
    TALKRUN_PROP(ADialogNode, AudioDuration, CPT_Float),
    TALKRUN_BOOL(ADialogNode, NodeFlags, bEnabled, 1),
    TALKRUN_BOOL(ADialogNode, NodeFlags, bLipSync, 2),
    TALKRUN_BOOL(ADialogNode, NodeFlags, bHideChoices, 4),
    TALKRUN_PROP(ADialogNode, TurnToSpeaker, CPT_Byte),
    TALKRUN_PROP(ADialogNode, TalkRadius, CPT_Float),
    TALKRUN_PROP(ADialogNode, UseBookmark, CPT_Byte),
    TALKRUN_PROP(ADialogNode, EndingFocus, CPT_Str),
    TALKRUN_PROP(ADialogNode, SoundRadius, CPT_Float),
    TALKRUN_PROP(ADialogNode, Volume, CPT_Float),
    TALKRUN_PROP(ADialogNode, SubtitleRadius, CPT_Float),
};
// The node record, the longest table: text, sound, timing, spoken limits, mood and tone values,
// radii, and three flags in NodeFlags.
TALKRUN_IMPLEMENT_CLASS(ADialogNode, NodeProperties)

static const FNativePropertyDef SessionProperties[] = {
    TALKRUN_ARRAY(ADialogSession, Trees),
    TALKRUN_ARRAY(ADialogSession, Participants),
    TALKRUN_OBJECT(ADialogSession, CurrentNode, ADialogNode),
    TALKRUN_PROP(ADialogSession, SessionTone, CPT_Byte),
    TALKRUN_PROP(ADialogSession, TimeSinceSpoken, CPT_Float),
    TALKRUN_BOOL(ADialogSession, SessionFlags, bAudioPlaying, 1),
    TALKRUN_BOOL(ADialogSession, SessionFlags, bBusy, 2),
    TALKRUN_BOOL(ADialogSession, SessionFlags, bAskScript, 4),
    TALKRUN_BOOL(ADialogSession, SessionFlags, bReady, 8),
    TALKRUN_PROP(ADialogSession, WalkAwayRadius, CPT_Float),
    TALKRUN_PROP(ADialogSession, SessionMode, CPT_Byte),
    TALKRUN_PROP(ADialogSession, SessionName, CPT_Name),
};
// The session record; its four flags share SessionFlags at the values 1, 2, 4 and 8.
TALKRUN_IMPLEMENT_CLASS(ADialogSession, SessionProperties)

static const FNativePropertyDef TreeProperties[] = {
    TALKRUN_PROP(ADialogTree, Topic, CPT_Name),
    TALKRUN_OBJECT(ADialogTree, Position, ADialogNode),
    TALKRUN_ARRAY(ADialogTree, Speakers),
    TALKRUN_BOOL(ADialogTree, TreeFlags, bImported, 1),
};
// The tree record; bImported is the value 1 of TreeFlags.
TALKRUN_IMPLEMENT_CLASS(ADialogTree, TreeProperties)

// ---- event names ----

const char16_t GPackage[] = u"Talkrun";

// Expands once per entry of TALKRUN_EVENT_NAMES into a global FName called TALKRUN_ followed by
// the event's name. These start empty and are only filled by PackageInit.
#define TALKRUN_DEFINE_EVENT_NAME(Event) FName TALKRUN_##Event;
TALKRUN_EVENT_NAMES(TALKRUN_DEFINE_EVENT_NAME)
#undef TALKRUN_DEFINE_EVENT_NAME

// ---- natives, bound by name in this order ----

IMPLEMENT_FUNCTION(ADialogNode, -1, execIsValid)
IMPLEMENT_FUNCTION(ADialog, -1, execGetOggFilename)
IMPLEMENT_FUNCTION(ADialogSession, -1, execTimeSinceLastSpoken)
IMPLEMENT_FUNCTION(ADialogSession, -1, execWhoIsSpeaking)
IMPLEMENT_FUNCTION(ADialogSession, -1, execContains)
IMPLEMENT_FUNCTION(ADialogSession, -1, execNodeCompleted)
IMPLEMENT_FUNCTION(ADialogSession, -1, execAddDialog)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execLoadSubtitleFont)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execNameToDC)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execStringToDC)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execNameToActor)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execStringToActor)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execGetNode)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execGetDialogByTopic)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execGetDialogByParticipants)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execLoadDialogFiles)
IMPLEMENT_FUNCTION(ADialogEngine, -1, execFindDialogFiles)
IMPLEMENT_FUNCTION(ADialogControllerPlayer, -1, execUnlistenToKeyboard)
IMPLEMENT_FUNCTION(ADialogControllerPlayer, -1, execListenToKeyboard)
IMPLEMENT_FUNCTION(ADialogController, -1, execSetResumeTopic)
IMPLEMENT_FUNCTION(ADialogController, -1, execSetAbortTopic)

template <class T>
static void SetResult(void* Result, const T& Value) {
  // A null Result means the caller keeps no return value, so nothing is written. T fixes how many
  // bytes are stored, which is why callers name INT or FLOAT where the value would otherwise
  // convert.
  if (Result) *static_cast<T*>(Result) = Value;
}

// Reads the session object and an optional flag that defaults to false when the caller leaves it
// out. P_FINISH ends the argument list before the call. The bool answer is stored as an INT.
void ADialogNode::execIsValid(FFrame& Stack, void* Result) {
  guard(ADialogNode::execIsValid);
  P_GET_OBJECT(ADialogSession, Session);
  P_GET_UBOOL_OPTX(LimitFlag, false);
  P_FINISH;
  SetResult<INT>(Result, IsValid(Session, LimitFlag != 0));
  unguard;
}

// Takes a name string and returns whatever GetOggFilename builds from it, with the type of that
// call's result.
void ADialog::execGetOggFilename(FFrame& Stack, void* Result) {
  guard(ADialog::execGetOggFilename);
  P_GET_STR(Name);
  P_FINISH;
  SetResult(Result, GetOggFilename(Name));
  unguard;
}

// Takes no arguments; the elapsed time is stored as a FLOAT.
void ADialogSession::execTimeSinceLastSpoken(FFrame& Stack, void* Result) {
  guard(ADialogSession::execTimeSinceLastSpoken);
  P_FINISH;
  SetResult<FLOAT>(Result, TimeSinceLastSpoken());
  unguard;
}

// No arguments; the result keeps the type that WhoIsSpeaking returns.
void ADialogSession::execWhoIsSpeaking(FFrame& Stack, void* Result) {
  guard(ADialogSession::execWhoIsSpeaking);
  P_FINISH;
  SetResult(Result, WhoIsSpeaking());
  unguard;
}

// Like execIsValid, the bool answer of Contains is widened to an INT for the caller.
void ADialogSession::execContains(FFrame& Stack, void* Result) {
  guard(ADialogSession::execContains);
  P_GET_STR(Name);
  P_FINISH;
  SetResult<INT>(Result, Contains(Name));
  unguard;
}

// Returns nothing; Result is left untouched even when a caller passes it.
void ADialogSession::execNodeCompleted(FFrame& Stack, void* Result) {
  guard(ADialogSession::execNodeCompleted);
  P_FINISH;
  NodeCompleted();
  unguard;
}

// The tree argument goes to AddDialog as read; a null object is passed on unchanged, and no result
// is written.
void ADialogSession::execAddDialog(FFrame& Stack, void* Result) {
  guard(ADialogSession::execAddDialog);
  P_GET_OBJECT(ADialogTree, NewTree);
  P_FINISH;
  AddDialog(NewTree);
  unguard;
}

// Passes the path string on; the return type follows LoadSubtitleFont.
void ADialogEngine::execLoadSubtitleFont(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execLoadSubtitleFont);
  P_GET_STR(Path);
  P_FINISH;
  SetResult(Result, LoadSubtitleFont(Path));
  unguard;
}

// The lookups from here on pass the engine itself as their first argument, so the static helpers
// search from this engine.
void ADialogEngine::execNameToDC(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execNameToADC);
  P_GET_NAME(Name);
  P_FINISH;
  SetResult(Result, NameToDC(this, Name));
  unguard;
}

// Same as the name lookup above, but the key is read as a string.
void ADialogEngine::execStringToDC(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execStringToDC);
  P_GET_STR(Name);
  P_FINISH;
  SetResult(Result, StringToDC(this, Name));
  unguard;
}

// Finds an actor rather than a controller, keyed by an FName.
void ADialogEngine::execNameToActor(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execNameToActor);
  P_GET_NAME(Name);
  P_FINISH;
  SetResult(Result, NameToActor(this, Name));
  unguard;
}

// The string-keyed form of the actor lookup.
void ADialogEngine::execStringToActor(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execStringToActor);
  P_GET_STR(Name);
  P_FINISH;
  SetResult(Result, StringToActor(this, Name));
  unguard;
}

// GetNode is the same lookup by name that the tool checks below use to resolve EnableNode targets.
void ADialogEngine::execGetNode(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execGetNode);
  P_GET_NAME(Name);
  P_FINISH;
  SetResult(Result, GetNode(this, Name));
  unguard;
}

// Takes a topic name; the tree found is returned in the type of GetDialogByTopic's result.
void ADialogEngine::execGetDialogByTopic(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execGetDialogByTopic);
  P_GET_NAME(Topic);
  P_FINISH;
  SetResult(Result, GetDialogByTopic(Topic));
  unguard;
}

// List is read as a value, but Trees is read by reference, so GetDialogByParticipants fills the
// caller's own array. Its count comes back as an INT.
void ADialogEngine::execGetDialogByParticipants(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execGetDialogByParticipants);
  P_GET_TARRAY(ADialogController*, List);
  P_GET_TARRAY_REF(ADialogTree*, Trees);
  P_FINISH;
  SetResult<INT>(Result, GetDialogByParticipants(List, *Trees));
  unguard;
}

// File is optional: when it is omitted an empty FString is passed, and LoadDialogFiles decides
// what that means.
void ADialogEngine::execLoadDialogFiles(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execLoadDialogFiles);
  P_GET_STR(Subdir);
  P_GET_STR_OPTX(File, FString());
  P_FINISH;
  LoadDialogFiles(Subdir, File);
  unguard;
}

// Files is the caller's array, passed by reference, so the names found are added to it in place.
void ADialogEngine::execFindDialogFiles(FFrame& Stack, void* Result) {
  guard(ADialogEngine::execFindDialogFiles);
  P_GET_STR(Subdir);
  P_GET_TARRAY_REF(FString, Files);
  P_FINISH;
  FindDialogFiles(Subdir, *Files);
  unguard;
}

// No arguments and no result; only the call is forwarded.
void ADialogControllerPlayer::execUnlistenToKeyboard(FFrame& Stack, void* Result) {
  guard(ADialogControllerPlayer::execUnlistenToKeyboard);
  P_FINISH;
  UnlistenToKeyboard();
  unguard;
}

// The counterpart of execUnlistenToKeyboard, with the same shape.
void ADialogControllerPlayer::execListenToKeyboard(FFrame& Stack, void* Result) {
  guard(ADialogControllerPlayer::execListenToKeyboard);
  P_FINISH;
  ListenToKeyboard();
  unguard;
}

// The map struct is taken by reference and split into its node, topic and ending for the
// current-node setter.
void ADialogController::execSetResumeTopic(FFrame& Stack, void* Result) {
  guard(ADialogController::execSetResumeTopic);
  P_GET_STRUCT_REF(FResumeMapT, Map);
  P_FINISH;
  SetResumeNodeCurrent(Map->Node, Map->Topic, Map->Ending);
  unguard;
}

// Mirrors execSetResumeTopic, but uses the abort map's fields.
void ADialogController::execSetAbortTopic(FFrame& Stack, void* Result) {
  guard(ADialogController::execSetAbortTopic);
  P_GET_STRUCT_REF(FAbortMapT, Map);
  P_FINISH;
  SetAbortNodeCurrent(Map->Node, Map->Topic, Map->Ending);
  unguard;
}

// ---- events offered to the game's other native code ----

namespace {
// The speed change, old value first, as one block for RaiseDialogEvent.
struct FSpeedParms {
  FLOAT OldSpeed, NewSpeed;
};
// A block with one actor, shared by every event that names only an actor.
struct FActorParms {
  AActor* Actor;
};
// The interruption block: who interrupts, who is interrupted, and the kind as a plain integer.
struct FInterruptionParms {
  AActor* Interrupter;
  AActor* Interrupted;
  INT Kind;
};
// Word starts at 0, so the answer is 0 unless the raised event writes into it. The three Try
// events below return this word as their answer.
int32_t AskScript(UObject* Object, const TCHAR* Event) {
  INT Word = 0;
  RaiseDialogEvent(Object, Event, &Word);
  return Word;
}
// Wraps the actor in an FActorParms and raises the named event with it.
void RaiseWithActor(UObject* Object, const TCHAR* Event, AActor* Actor) {
  FActorParms Parms{Actor};
  RaiseDialogEvent(Object, Event, &Parms);
}
}  // namespace

// The session and the engine each raise their own speed event on themselves, with the same
// parameter block.
void ADialogSession::eventNotifyGameSpeedChanged(float OldSpeed, float NewSpeed) {
  FSpeedParms Parms{OldSpeed, NewSpeed};
  RaiseDialogEvent(this, "NotifyGameSpeedChanged", &Parms);
}
// The aborted and scripted-abort events of a session carry the actor involved.
void ADialogSession::eventNotifyDialogAborted(AActor* Actor) { RaiseWithActor(this, "NotifyDialogAborted", Actor); }
void ADialogSession::eventNotifyDialogScriptedAbort(AActor* Actor) { RaiseWithActor(this, "NotifyDialogScriptedAbort", Actor); }
// AudioFinished passes no parameter block at all.
void ADialogSession::eventAudioFinished() { RaiseDialogEvent(this, "AudioFinished", nullptr); }
// Each Try event asks script for a word and returns it unchanged; it is 0 when nothing writes it.
int32_t ADialogSession::eventTryResumeDialog() { return AskScript(this, "TryResumeDialog"); }
int32_t ADialogSession::eventTryAbortDialog() { return AskScript(this, "TryAbortDialog"); }
int32_t ADialogSession::eventTryInterruptRequestDialog() { return AskScript(this, "TryInterruptRequestDialog"); }
// Kind is narrowed from int32_t into the block's INT field.
void ADialogSession::eventNotifyInterruption(AActor* Interrupter, AActor* Interrupted, int32_t Kind) {
  FInterruptionParms Parms{Interrupter, Interrupted, Kind};
  RaiseDialogEvent(this, "NotifyInterruption", &Parms);
}

// The engine's events raise on the engine object, so a handler there sees them even when the
// session is not its own.
void ADialogEngine::eventNotifyGameSpeedChanged(float OldSpeed, float NewSpeed) {
  FSpeedParms Parms{OldSpeed, NewSpeed};
  RaiseDialogEvent(this, "NotifyGameSpeedChanged", &Parms);
}
// Each engine notification that follows carries one actor through RaiseWithActor.
void ADialogEngine::eventNotifyDialogAborted(AActor* Actor) { RaiseWithActor(this, "NotifyDialogAborted", Actor); }
void ADialogEngine::eventNotifyDialogWalkedAway(AActor* Actor) { RaiseWithActor(this, "NotifyDialogWalkedAway", Actor); }
void ADialogEngine::eventNotifyDialogScriptedAbort(AActor* Actor) { RaiseWithActor(this, "NotifyDialogScriptedAbort", Actor); }
void ADialogEngine::eventNotifyDialogSpeakerDied(AActor* Actor) { RaiseWithActor(this, "NotifyDialogSpeakerDied", Actor); }
void ADialogEngine::eventNotifyDialogSpeakerTookDamage(AActor* Actor) { RaiseWithActor(this, "NotifyDialogSpeakerTookDamage", Actor); }

// ---- the loader's entry points ----

static void* GModuleHandle = nullptr;

// Keeps the loader's handle and always reports success with 1.
int ModuleEntry(void* Handle) {
  GModuleHandle = Handle;
  return 1;
}

// Gives each event-name global the intrinsic FName of its own spelling. It must run before any
// event is raised by name, since until then the globals are empty.
void PackageInit() {
#define TALKRUN_MAKE_EVENT_NAME(Event) TALKRUN_##Event = FName(#Event, FNAME_Intrinsic);
  TALKRUN_EVENT_NAMES(TALKRUN_MAKE_EVENT_NAME)
#undef TALKRUN_MAKE_EVENT_NAME
}

// ---- checks for tools ----

int UnfollowedReferences() { return ImportDialog::UnfollowedReferences(); }

// Either output may be null. Each file and its reason are appended together, so when both arrays
// start empty, Files(i) and Why(i) describe the same file. The count returned is every file not
// read, even when neither array is given.
int FilesNotRead(TArray<FString>* Files, TArray<FString>* Why) {
  const auto& notRead = ImportDialog::FilesNotRead();
  for (const auto& [file, why] : notRead) {
    if (Files) Files->AddItem(file);
    if (Why) Why->AddItem(why);
  }
  return static_cast<int>(notRead.size());
}

// A non-node gives 0. Each Enables entry whose name GetNode cannot resolve logs one warning and
// adds 1. For an enabling entry fired on exit, the key reads EnableNodeOnExit and the sentence
// ends "it enables nothing".
int NameUnfoundEnables(AActor* Node) {
  guard(NameUnfoundEnables);
  auto* node = Cast<ADialogNode>(Node);
  if (!node) return 0;
  int count = 0;
  for (const FNodeEnableInfo& r : node->Enables) {
    if (ADialogEngine::GetNode(node, r.NodeName)) continue;
    GLog->Logf(NAME_Warning, "%sNode%s=%s of node '%s' in '%s' names no node of the loaded conversations: it %sables nothing",
               r.bEnable ? "Enable" : "Disable", r.bOnExit ? "OnExit" : "", *r.NodeName, *node->NodeName, *node->SourceFile,
               r.bEnable ? "en" : "dis");
    ++count;
  }
  return count;
  unguard;
}

namespace {

// A file's name as the tools name it: without its folder.
FString WithoutFolder(const FString& File) {
  // Takes the later of the last backslash and the last slash. For "Conv\Sub/A.dlg" the cut is at
  // the slash, giving "A.dlg"; with neither character both searches give -1, and the name is
  // returned whole.
  const int32_t cut = std::max(File.InStr("\\", true), File.InStr("/", true));
  return cut >= 0 ? File.Mid(cut + 1) : File;
}

}  // namespace

// Returns 1 for any node, even when File is null; the folder is dropped from the file name.
int NodeSourceFile(AActor* Node, FString* File) {
  guard(NodeSourceFile);
  auto* node = Cast<ADialogNode>(Node);
  if (!node) return 0;
  if (File) *File = WithoutFolder(node->SourceFile);
  return 1;
  unguard;
}

// Lists every reference of the node as text and counts it whether or not Texts is given. A
// resolved enable reads like "EnableNodeOnExit=A.dlg:Greet", an unresolved one like
// "DisableNode=?Greet".
int NodeReferences(AActor* Node, TArray<FString>* Texts) {
  guard(NodeReferences);
  auto* node = Cast<ADialogNode>(Node);
  if (!node) return 0;
  int count = 0;
  auto add = [&](const FString& text) {
    if (Texts) Texts->AddItem(text);
    ++count;
  };
  for (const FNodeEnableInfo& r : node->Enables) {
    FString key = FString(r.bEnable ? "EnableNode" : "DisableNode") + FString(r.bOnExit ? "OnExit=" : "=");
    if (ADialogNode* found = ADialogEngine::GetNode(node, r.NodeName)) {
      add(key + WithoutFolder(found->SourceFile) + ":" + *found->NodeName);
    } else {
      add(key + "?" + *r.NodeName);
    }
  }
  // An abort entry reads like "AbortNode=Topic/Node,2", with the ending printed as a decimal
  // number; resume entries follow the same pattern.
  for (const FAbortMapT& r : node->AbortMap) add(FString("AbortNode=") + r.Topic + "/" + *r.Node + "," + FString::Printf("%d", r.Ending));
  for (const FResumeMapT& r : node->ResumeMap) add(FString("ResumeNode=") + r.Topic + "/" + *r.Node + "," + FString::Printf("%d", r.Ending));
  return count;
  unguard;
}

// At most one warning per node. A node that fails CanBeSaid is reported as the Priority case
// before SpokenMax is looked at, and 1 is returned only when a warning was logged.
int NameNeverSaid(AActor* Node) {
  guard(NameNeverSaid);
  auto* node = Cast<ADialogNode>(Node);
  if (!node) return 0;
  // A limit below 0 is reached before the first time: the line is never said either.
  if (!node->CanBeSaid())
    GLog->Logf(NAME_Warning, "Node '%s' in '%s' has Priority %d, below 0: it is never said", *node->NodeName, *node->SourceFile, node->Priority);
  else if (node->SpokenMax < 0)
    GLog->Logf(NAME_Warning, "Node '%s' in '%s' has SpokenMax %d, below 0: it is never said", *node->NodeName, *node->SourceFile, node->SpokenMax);
  else
    return 0;
  return 1;
  unguard;
}

// Counts the followers that can be said and whose Speaker equals the SpeakerName of a player
// controller among the participants. Because ++choices only runs for such lines, other lines never
// move the count. With 11 player lines the tenth and eleventh are named, and 1 is returned.
int NameChoicesPastTheKeys(AActor* Node) {
  guard(NameChoicesPastTheKeys);
  auto* node = Cast<ADialogNode>(Node);
  ADialogEngine* engine = node ? ADialogEngine::GetInstance(node) : nullptr;
  if (!engine) return 0;
  constexpr int kKeys = 9;  // the digits 1 to 9 pick a choice
  int choices = 0;
  FString past;
  for (ADialogNode* next : node->NextNodes) {
    if (!next || !next->CanBeSaid()) continue;
    bool player = false;
    for (ADialogController* p : engine->Participants)
      player = player || (p && p->IsA(ADialogControllerPlayer::StaticClass()) && p->SpeakerName == next->Speaker);
    if (player && ++choices > kKeys) past += FString(past.IsEmpty() ? "'" : ", '") + *next->NodeName + "'";
  }
  if (choices <= kKeys) return 0;
  GLog->Logf(NAME_Warning,
             "Node '%s' in '%s' is followed by %d lines of the player's, and a menu offers the first %d that can be said: "
             "%s may never be offered",
             *node->NodeName, *node->SourceFile, choices, kKeys, *past);
  return 1;
  unguard;
}

// Warns for each node reachable from this tree that starts disabled and is named by no enabling
// entry of any loaded tree, and returns how many were found. A tree with no engine gives 0.
int NameNeverEnabled(AActor* Tree) {
  guard(NameNeverEnabled);
  auto* tree = Cast<ADialogTree>(Tree);
  ADialogEngine* engine = tree ? ADialogEngine::GetInstance(tree) : nullptr;
  if (!engine) return 0;
  // The nodes of a tree, depth first along their links, each once.
  auto walk = [](ADialogTree* t, std::unordered_set<ADialogNode*>& seen, auto&& visit) {
    // The walk starts only from the tree's first link, NextNodes(0). A tree without links visits
    // nothing.
    if (!t || t->NextNodes.Num() == 0) return;
    std::vector<std::pair<ADialogNode*, int32_t>> stack;
    auto enter = [&](ADialogNode* n) {
      // A node already in seen is neither visited nor pushed again, so links that loop back end
      // the walk there.
      if (!n || !seen.insert(n).second) return;
      visit(n);
      stack.push_back({n, 0});
    };
    enter(t->NextNodes(0));
    while (!stack.empty()) {
      // Each stack entry holds a node and the index of its next link to try.
      auto& [n, next] = stack.back();
      // Once every link of the top node is tried, it is dropped and its parent resumes.
      if (next >= n->NextNodes.Num()) {
        stack.pop_back();
        continue;
      }
      // The index is advanced while the argument is evaluated, before enter runs. The binding is
      // not touched after enter may grow the stack.
      enter(n->NextNodes(next++));
    }
  };
  // The node the game finds by each name (GetNode: the first met, tree after
  // tree, depth first) and every node it loads, in one walk: what an earlier
  // tree reached holds every name a later tree could meet there.
  std::unordered_map<int32_t, ADialogNode*> firstOf;
  // Every node reached by any tree, in the order first visited.
  std::vector<ADialogNode*> loaded;
  // One seen set is shared by all trees, so a node reached by an earlier tree is skipped by later
  // ones.
  std::unordered_set<ADialogNode*> seen;
  for (ADialogTree* t : engine->Trees)
    walk(t, seen, [&](ADialogNode* n) {
      loaded.push_back(n);
      // emplace keeps an existing entry, so the first node met for a name index stays the one
      // enable lookups resolve to.
      firstOf.emplace(n->NodeName.GetIndex(), n);
    });
  // The nodes that some enabling entry of a loaded node resolves to; disabling entries are
  // ignored.
  std::unordered_set<ADialogNode*> enabled;
  for (ADialogNode* n : loaded)
    for (const FNodeEnableInfo& r : n->Enables)
      if (r.bEnable)
        if (auto it = firstOf.find(r.NodeName.GetIndex()); it != firstOf.end()) enabled.insert(it->second);
  // The second walk, over this tree alone, uses a fresh set so that nodes seen in the first pass
  // are visited again.
  int count = 0;
  std::unordered_set<ADialogNode*> own;
  walk(tree, own, [&](ADialogNode* n) {
    // A node that starts enabled, or that some entry enables, is skipped; every other node reached
    // logs one warning.
    if (n->bEnabled || enabled.count(n)) return;
    GLog->Logf(NAME_Warning, "Node '%s' in '%s' is not enabled, and no EnableNode line of the loaded conversations enables it: "
                             "it is never said", *n->NodeName, *n->SourceFile);
    ++count;
  });
  return count;
  unguard;
}

// Returns 1 only when the node has a condition and WhyNotABool gives non-empty text. The outputs
// are optional, and a null SourceText is given as an empty string.
int CheckNodeCondition(AActor* Node, FString* File, FString* Condition, FString* Why) {
  guard(CheckNodeCondition);
  auto* node = Cast<ADialogNode>(Node);
  if (!node || !node->Condition) return 0;
  FString why = node->Condition->WhyNotABool(node);
  if (why.IsEmpty()) return 0;
  if (File) *File = node->SourceFile;
  if (Condition) *Condition = FString(node->Condition->SourceText ? node->Condition->SourceText : "");
  if (Why) *Why = why;
  return 1;
  unguard;
}
