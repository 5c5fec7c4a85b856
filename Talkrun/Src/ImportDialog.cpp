// The conversation file reader: settings, the import state, references between
// sections, value clean-up, enumerations and the Import of each class.
#include "ImportDialog.h"

#include <cmath>

namespace {

struct ImportState {
  FString DialogPath;
  FString DialogExt;
  FString CurrentSubdir;
  FString CurrentFile;
  FString CurrentSection;  // the section whose Import runs, for its messages
  TMap<FString, ADialog*> ImportCache;
  TMap<FString, ADialogNode*> ImportedTrees;
  TMap<FString, std::shared_ptr<FConfigFile>> Files;  // files asked for during this load
  int Depth = 0;  // imports in progress, nested
};

ImportState& State() {
  static ImportState state;  // lives while the package is loaded
  return state;
}

// A setting of "Core.System", read while its cached value is empty.
const FString& Setting(FString& Cached, const TCHAR* Key, const FString& Default) {
  if (Cached.IsEmpty()) {
    FString value;
    if (GConfig->GetString("Core.System", Key, value)) {
      Cached = value;
    } else {
      Cached = Default;
      GLog->Logf(NAME_Config, "%s not set -- using '%s'", Key, *Default);
    }
  }
  return Cached;
}

// Counts one nested import while it lives.
struct DepthScope {
  DepthScope() { ++State().Depth; }
  ~DepthScope() { --State().Depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// The values of a repeatable key, in file order.
TArray<FString> AllValues(FDialogSection* Section, const TCHAR* Key) {
  TArray<FString> newestFirst;
  Section->MultiFind(FString(Key), newestFirst);
  TArray<FString> inOrder;
  for (int32_t i = newestFirst.Num() - 1; i >= 0; --i) inOrder.AddItem(newestFirst(i));
  return inOrder;
}

// The first line of a single key's value; false when the key is absent.
bool FirstLine(FDialogSection* Section, const TCHAR* Key, FString& Line) {
  FString* v = Section->Find(FString(Key));
  if (!v) return false;
  Line = SplitNewLine(*v);
  return true;
}

// Reads the single key's first token into Out through Convert.
template <class T, class Fn>
void ReadToken(FDialogSection* Section, const TCHAR* Key, T& Out, Fn Convert) {
  FString line;
  if (FirstLine(Section, Key, line)) Out = Convert(NextToken(line));
}

// The next token when the line still holds one, else the default.
FString OptionalToken(FString& Line, const FString& Default) { return Line.IsEmpty() ? Default : NextToken(Line); }

float Number(const FString& Token) { return static_cast<float>(appAtof(*Token)); }
float Hundredths(const FString& Token) { return static_cast<float>(appAtoi(*Token)) * 0.01f; }
bool Flag(const FString& Token) { return Token.Caps().Std() == "TRUE"; }
uint8_t EnumByte(const TCHAR* Type, const FString& Token) { return static_cast<uint8_t>(StrToEnum(Type, Token)); }

// An abort or resume value: reference, topic, ending; the reference is imported as
// a node and remembered as a tree of imported targets.
struct TargetValue {
  FString Reference;
  FString Topic;
  EDialogEnding Ending;
};
TargetValue ReadTarget(AActor* Allocator, FString Line) {
  TargetValue t;
  t.Reference = OptionalToken(Line, "");
  t.Topic = OptionalToken(Line, "");
  bool hasEnding = !Line.IsEmpty();
  FString ending = OptionalToken(Line, "");
  t.Ending = hasEnding ? StrToEnum("EDialogEnding", ending) : DialogEndingDefault;
  ADialogNode* node = Cast<ADialogNode>(ImportDialog::ImportDialog(Allocator, ADialogNode::StaticClass(), t.Reference));
  ImportDialog::ImportedTrees().Set(ADialog::GetUnScoped(t.Reference), node);
  return t;
}

// Every value of an abort or resume key, in file order, handed to Set(node, topic, ending).
template <class Fn>
void ReadTargets(AActor* Allocator, FDialogSection* Section, const TCHAR* Key, Fn Set) {
  for (const FString& v : AllValues(Section, Key)) {
    TargetValue t = ReadTarget(Allocator, SplitNewLine(v));
    Set(ADialog::GetUnScoped(t.Reference), t.Topic, t.Ending);
  }
}

bool HoldsPathCharacters(const FString& Text) { return Text.Std().find_first_of("\\/:") != std::string::npos; }

// A path as this system writes it, for messages.
FString SystemPath(const FString& Path) {
  std::string s = Path.Std();
  for (char& c : s)
    if (c == '\\') c = *PATH_SEPARATOR;
  return FString(std::move(s));
}

// A time in seconds read from a single key. A value that is not a finite number
// at least 0 would hold the conversation forever or run it backwards: it counts
// as 0, and the writer is told where.
void ReadSeconds(FDialogSection* Section, const TCHAR* Key, float& Out) {
  FString line;
  if (!FirstLine(Section, Key, line)) return;
  FString token = NextToken(line);
  float v = Number(token);
  if (!std::isfinite(v) || v < 0) {
    GLog->Logf(NAME_Dialog, "ImportDialog: %s=%s of node '%s' in '%s' is not a time of 0 seconds or more; 0 used", Key, *token,
               *State().CurrentSection, *SystemPath(State().CurrentFile));
    v = 0;
  }
  Out = v;
}

}  // namespace

// ---- value clean-up ----

FString SplitNewLine(const FString& Value) {
  const std::string& v = Value.Std();
  bool lf = v.find('\n') != std::string::npos, cr = v.find('\r') != std::string::npos;
  FString line = Value;
  if (lf || cr) {
    const char* sep = lf && cr ? "\r\n" : (lf ? "\n" : "\r");
    int32_t at = Value.InStr(sep);
    line = at < 0 ? FString() : Value.Left(at);
  }
  if (line.Len() > 0 && (*line)[0] == '\t') line = line.Mid(line.InStr("\t", true) + 1);
  return line;
}

FString NextToken(FString& Line) {
  FString separator = GetGTokenSeparator();
  FString token;
  int32_t at = separator.IsEmpty() ? -1 : Line.InStr(separator);
  if (at < 0) {
    token = Line;
    Line = FString();
  } else {
    token = Line.Left(at);
    Line = Line.Mid(at + separator.Len());
  }
  int32_t comment = token.InStr("//");
  if (comment >= 0) token = token.Left(comment);
  const std::string& t = token.Std();
  size_t first = t.find_first_not_of(' ');
  if (first == std::string::npos) return FString();
  size_t last = t.find_last_not_of(' ');
  return FString(t.substr(first, last - first + 1));
}

int StrToEnum(const FString& Type, const FString& Value, const FString& Package) {
  guard(ImportUI::StrToEnum);
  if (Value.IsEmpty()) return 0;
  UEnum* e = nullptr;
  for (const FString& prefix : {Package, FString("Core"), FString("Engine")}) {
    e = Cast<UEnum>(UObject::StaticLoadObject(UEnum::StaticClass(), nullptr, *(prefix + "." + Type), nullptr, LOAD_Quiet));
    if (e) break;
  }
  if (!e) {
    GLog->Logf(NAME_Dialog, "StrToEnum: invalid enum type: %s", *Type);
    return 0;
  }
  for (int32_t i = 0; i < e->Names.Num(); ++i) {
    FString name(*e->Names(i));
    int32_t underscore = name.InStr("_");
    if (underscore >= 0) name = name.Mid(underscore + 1);
    if (name == Value) return i;
  }
  GLog->Logf(NAME_Dialog, "StrToEnum: invalid enumeration: %s %s", *Type, *Value);
  return 0;
  unguard;
}

// ---- import state and references ----

namespace ImportDialog {

FString& CurrentSubdir() { return State().CurrentSubdir; }
FString& CurrentFile() { return State().CurrentFile; }
TMap<FString, ADialog*>& ImportCache() { return State().ImportCache; }
TMap<FString, ADialogNode*>& ImportedTrees() { return State().ImportedTrees; }

FDialogSection* FindSection(const FString& File, const FString& Section) {
  std::shared_ptr<FConfigFile>* held = State().Files.Find(File);
  if (!held) held = &State().Files.Set(File, GConfig->FindShared(*File));
  return *held ? (*held)->FindSection(Section) : nullptr;
}

void EndLoad() {
  State().ImportCache.Empty();
  State().ImportedTrees.Empty();
  State().Files.Empty();
}

void ResetSettings() {
  State().DialogPath = FString();
  State().DialogExt = FString();
}

// The default is written with this system's separator, so that its message shows
// the folder as the system names it.
const FString& GetDialogPath() { return Setting(State().DialogPath, "DialogPath", FString("..") + PATH_SEPARATOR + "Dialog"); }

const FString& GetDialogExt() { return Setting(State().DialogExt, "DialogExt", FString("dlg")); }

FString GetFirstSection(const FString& File) {
  guard(ImportDialog::GetFirstSection);
  FString text;
  if (!appLoadFileToString(text, *File)) {
    GLog->Logf(NAME_Dialog, "ImportDialog::GetFirstSection: Unable to read the first section of (%s)", *File);
    return FString();
  }
  const std::string& t = text.Std();
  size_t pos = 0;
  while (pos < t.size()) {
    pos = t.find_first_not_of("\r\n", pos);
    if (pos == std::string::npos) break;
    size_t end = t.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = t.size();
    std::string_view line(t.data() + pos, end - pos);
    pos = end;
    if (line.starts_with("//")) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') return FString(line.substr(1, line.size() - 2));
  }
  return FString();
  unguard;
}

// Resolves a bare node name in CurrentFile.
static ADialog* ImportSection(AActor* Allocator, UClass* Class, const FString& Reference) {
  FString key = FString::Printf("%s.%s", *CurrentFile(), *Reference);
  if (ADialog** cached = ImportCache().Find(key))
    if (*cached) return *cached;
  FDialogSection* section = FindSection(CurrentFile(), Reference);
  if (!section) {
    GLog->Logf(NAME_Warning, "ImportDialog::ImportDialog: Couldn't find dialog node '%s' in file '%s'", *Reference, *CurrentFile());
    return nullptr;
  }
  if (State().Depth >= MaxImportDepth) {
    GLog->Logf(NAME_Dialog, "ImportDialog::ImportDialog: references nested too deeply at '%s'", *Reference);
    return nullptr;
  }
  DepthScope depth;
  ADialog* actor = CastChecked<ADialog>(Allocator->GetLevel()->SpawnActor(Class));
  // In the cache before Import runs, so a reference back to this section gets
  // the actor under construction.
  ImportCache().Set(key, actor);
  FString savedSection = State().CurrentSection;
  State().CurrentSection = Reference;
  try {
    actor->Import(section);
  } catch (...) {
    State().CurrentSection = savedSection;
    throw;
  }
  State().CurrentSection = savedSection;
  return actor;
}

ADialog* LoadDialog(AActor* Allocator, UClass* Class, const FString& File, const FString& Node) {
  guard(ImportDialog::LoadDialog);
  check(Allocator);
  check(Class);
  FString saved = CurrentFile();
  CurrentFile() = File;
  ADialog* result = nullptr;
  try {
    result = ImportSection(Allocator, Class, Node);
  } catch (...) {
    CurrentFile() = saved;
    throw;
  }
  CurrentFile() = saved;
  return result;
  unguard;
}

ADialog* ImportDialog(AActor* Allocator, UClass* Class, const FString& Reference) {
  guard(ImportDialog::ImportDialog);
  check(Allocator);
  check(Class);
  FString filePart, nodePart;
  if (!Reference.Split(".", &filePart, &nodePart)) return ImportSection(Allocator, Class, Reference);
  // The file part names a file of the current subfolder, nothing else.
  if (HoldsPathCharacters(filePart)) {
    GLog->Logf(NAME_Dialog, "ImportDialog::ImportDialog: bad file name in reference '%s'", *Reference);
    return nullptr;
  }
  FString key = filePart + "." + nodePart;
  if (ADialog** cached = ImportCache().Find(key))
    if (*cached) return *cached;
  FString path = GetDialogPath() + "\\" + CurrentSubdir() + "\\" + filePart + "." + GetDialogExt();
  ADialog* result = LoadDialog(Allocator, Class, path, nodePart);
  ImportCache().Set(key, result);
  return result;
  unguard;
}

}  // namespace ImportDialog

// ---- Import of each class ----

void ADialogNode::Import(FDialogSection* Section) {
  guard(ADialogNode::Import);
  FString line;
  if (FirstLine(Section, "ShortText", line)) ShortText = line;
  if (FirstLine(Section, "LongText", line)) LongText = line;
  ReadToken(Section, "Speaker", Speaker, [](const FString& t) { return t; });
  ReadSeconds(Section, "PreDelay", PreDelay);
  ReadSeconds(Section, "Delay", Delay);
  ReadSeconds(Section, "PostDelay", Delay);
  ReadToken(Section, "Priority", Priority, [](const FString& t) { return appAtoi(*t); });
  ReadToken(Section, "Mood", Mood, Number);
  ReadToken(Section, "Tone", Tone, [](const FString& t) { return EnumByte("EDialogTone", t); });
  ReadToken(Section, "ChangeTone", ChangeTone, [](const FString& t) { return EnumByte("EDialogTone", t); });
  ReadSeconds(Section, "AudioDuration", AudioDuration);
  ReadToken(Section, "SpokenMax", SpokenMax, [](const FString& t) { return appAtoi(*t); });
  if (FirstLine(Section, "Enabled", line)) bEnabled = Flag(NextToken(line)) ? 1 : 0;
  if (FirstLine(Section, "HideChoices", line)) bHideChoices = Flag(NextToken(line)) ? 1 : 0;
  ReadToken(Section, "UseBookmark", UseBookmark, [](const FString& t) { return EnumByte("EDialogBoolean", t); });
  if (FirstLine(Section, "LipSync", line)) bLipSync = Flag(NextToken(line)) ? 1 : 0;
  ReadToken(Section, "TalkRadius", TalkRadius, Number);
  ReadToken(Section, "SoundRadius", SoundRadius, Number);
  ReadToken(Section, "SubtitleRadius", SubtitleRadius, Number);
  ReadToken(Section, "Volume", Volume, Number);
  ReadToken(Section, "Attitude", Attitude, [](const FString& t) { return EnumByte("EDialogAttitude", t); });
  ReadToken(Section, "TurnToSpeaker", TurnToSpeaker, [](const FString& t) { return EnumByte("EDialogBoolean", t); });
  if (FirstLine(Section, "SoundFile", line)) {
    SoundFile = NextToken(line);
    FString actor = OptionalToken(line, "");
    if (!actor.IsEmpty()) SoundActors.AddItem(actor);
  }
  if (FirstLine(Section, "EndingFocus", line)) EndingFocus = OptionalToken(line, "None");
  if (FirstLine(Section, "Condition", line)) {
    FString token = NextToken(line);
    delete Condition;
    Condition = new DialogCondition(appToAnsi(*token), token.Len());
    if (!Condition->ParseTree)
      GLog->Logf(NAME_Dialog, "ImportDialog: the condition of node '%s' in '%s' is not a condition: '%s'", *State().CurrentSection,
                 *SystemPath(State().CurrentFile), *token);
  }

  for (FString v : AllValues(Section, "SoundActor")) {
    FString l = SplitNewLine(v);
    SoundActors.AddItem(NextToken(l));
  }
  for (FString v : AllValues(Section, "UseGestures")) {
    FString l = SplitNewLine(v);
    bool use = Flag(NextToken(l));
    FString name = OptionalToken(l, "");
    AddGestures(use ? 1 : 0, name, Hundredths(OptionalToken(l, "")));
  }
  for (FString v : AllValues(Section, "Satellite")) {
    FString l = SplitNewLine(v);
    FString name = OptionalToken(l, ""), second = OptionalToken(l, "");
    AddSatellite(name, second, Hundredths(OptionalToken(l, "")));
  }
  for (FString v : AllValues(Section, "ChangeMood")) {
    FString l = SplitNewLine(v);
    float mood = Number(NextToken(l));
    AddMoodChange(mood, OptionalToken(l, ""));
  }
  for (FString v : AllValues(Section, "Animation")) {
    FString l = SplitNewLine(v);
    FString name = NextToken(l), second = OptionalToken(l, "");
    AddAnimation(name, second, Hundredths(OptionalToken(l, "")));
  }
  for (FString v : AllValues(Section, "Event")) {
    FString l = SplitNewLine(v);
    FString name = NextToken(l), second = OptionalToken(l, "");
    AddNodeEvent(name, second, Hundredths(OptionalToken(l, "")));
  }
  for (FString v : AllValues(Section, "ExitEvent")) {
    FString l = SplitNewLine(v);
    FString name = NextToken(l);
    AddExitEvent(name, OptionalToken(l, ""));
  }
  struct EnableKey {
    const TCHAR* Key;
    int Enable, OnExit;
  } enableKeys[] = {{"EnableNode", 1, 0}, {"DisableNode", 0, 0}, {"EnableNodeOnExit", 1, 1}, {"DisableNodeOnExit", 0, 1}};
  for (const EnableKey& k : enableKeys)
    for (FString v : AllValues(Section, k.Key)) {
      FString l = SplitNewLine(v);
      AddEnable(NextToken(l), k.Enable, k.OnExit);
    }
  for (int pause = 1; pause >= 0; --pause)
    for (FString v : AllValues(Section, pause ? "PauseNPC" : "UnPauseNPC")) {
      FString l = SplitNewLine(v);
      FString name = NextToken(l);
      AddNPCControl(pause, name, Hundredths(OptionalToken(l, "")));
    }
  for (FString v : AllValues(Section, "NextNode")) {
    FString l = SplitNewLine(v);
    FString ref = NextToken(l);
    AddNextNode(GetUnScoped(ref), Cast<ADialogNode>(ImportDialog::ImportDialog(this, ADialogNode::StaticClass(), ref)));
  }
  ReadTargets(this, Section, "AbortNode", [this](const FString& n, const FString& t, EDialogEnding e) { SetAbortNode(n, t, e); });
  ReadTargets(this, Section, "ResumeNode", [this](const FString& n, const FString& t, EDialogEnding e) { SetResumeNode(n, t, e); });
  unguard;
}

void ADialogController::Import(FDialogSection* Section) {
  guard(ADialogController::Import);
  FString line;
  if (FirstLine(Section, "Speaker", line)) SpeakerName = NextToken(line);
  ReadTargets(this, Section, "AbortNode", [this](const FString& n, const FString& t, EDialogEnding e) { SetAbortNodeDefault(n, t, e); });
  ReadTargets(this, Section, "ResumeNode", [this](const FString& n, const FString& t, EDialogEnding e) { SetResumeNodeDefault(n, t, e); });
  unguard;
}

void ADialogControllerDefault::Import(FDialogSection* Section) {
  guard(ADialogControllerDefault::Import);
  Super::Import(Section);
  ReadToken(Section, "Mood", Mood, Number);
  ReadToken(Section, "Attitude", Attitude, [](const FString& t) { return EnumByte("EDialogAttitude", t); });
  unguard;
}

void ADialogEngine::Import(FDialogSection* Section) {
  guard(ADialogEngine::Import);
  for (FString v : AllValues(Section, "Controller")) {
    FString l = SplitNewLine(v);
    FString name = NextToken(l);
    bool player = appStricmp(*name, "PLAYER") == 0;
    UClass* cls = player ? ADialogControllerPlayer::StaticClass() : ADialogControllerDefault::StaticClass();
    ADialog* dc = ImportDialog::ImportDialog(this, cls, name);
    if (dc && dc->IsA(cls)) Participants.AddUniqueItem(static_cast<ADialogController*>(dc));
  }
  for (FString v : AllValues(Section, "Conversation")) {
    FString l = SplitNewLine(v);
    FString ref = NextToken(l);
    AddDialogTree(GetUnScoped(ref), Cast<ADialogNode>(ImportDialog::ImportDialog(this, ADialogNode::StaticClass(), ref)), false);
  }
  unguard;
}
