// The conversation file reader: settings, the import state, references between
// sections, value clean-up, enumerations and the Import of each class.
#include "ImportDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <deque>
#include <map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#include "DialogSeconds.h"
#include "NodeLists.h"
#include "conversationfile/ConversationFile.h"
#include "textline/LineEnd.h"

namespace {

struct ImportState {
  FString DialogPath;
  FString DialogExt;
  FString CurrentSubdir;
  FString CurrentFile;
  // The section whose Import runs, for its messages: the reference that asked for
  // it, which outlives the Import.
  const FString* CurrentSection = &NoSection;
  static inline const FString NoSection;
  // Its views when read in place, else null: where its references are looked
  // for first.
  const FConfigSectionView* CurrentView = nullptr;
  TMap<FString, ADialog*> ImportCache;
  TMap<FString, ADialogNode*> ImportedTrees;
  // A file asked for during this load, and the actor imported from each of its
  // sections so far: a reference to a section met before costs no look-up by a
  // key of the file's path.
  struct HeldFile {
    FString Path;                       // as asked for
    std::shared_ptr<FConfigFile> File;  // null when unreadable
    std::vector<ADialog*> Actors;       // by section view index; empty before the first view
    // The sections its Root makes participants (the first token of each
    // "Controller" line), as views into its bytes; read when first asked.
    bool ParticipantsRead = false;
    std::unordered_set<std::string_view> Participants;
    ADialog*& ActorOf(const FConfigSectionView* View) {
      if (Actors.empty()) Actors.resize(File->NumSectionViews(), nullptr);
      return Actors[File->SectionViewIndex(View)];
    }
  };
  // By each name it was asked for: one file asked for by names in other letters
  // ("T.Bye" of a file t.dlg, which the system finds as well) is held once, so
  // that a section of it is one actor however a reference names the file.
  TMap<FString, std::shared_ptr<HeldFile>> Files;
  std::map<std::pair<dev_t, ino_t>, std::shared_ptr<HeldFile>> FilesOnDisk;
  struct FoundEnum {
    FString Package, Type;
    UEnum* Enum;
  };
  std::vector<FoundEnum> Enums;  // enumerations found during this load (a few)
  // The enumerator names (after their first "_") of the enumerations the import
  // read during this load, by the type text's address: a value is matched
  // without a copy or a look-up of the enumeration.
  struct ReadEnum {
    const TCHAR* Type;
    std::vector<std::string_view> Names;  // texts of the name table, which lives for the process
  };
  std::vector<ReadEnum> ReadEnums;
  // The current file as messages name it, and the file it was made of: the
  // nodes of a file share one form of its path, made once.
  FString SourceOf, SourceText;
  FString LastFile;              // the file asked for last, and what it gave
  HeldFile* LastHeld = nullptr;
  int Depth = 0;  // 1 while the work list below is being worked through
  int Unfollowed = 0;  // references that could not be followed, since the count was last set to 0
  // Files refused since the list was last emptied, each with why, as the end of a
  // sentence ("it holds a NUL byte"): LoadDialogFiles empties it as it starts.
  std::vector<std::pair<FString, FString>> NotRead;
  // A section whose actor is made and awaits its Import. Links are followed by
  // this list, not by nested calls: a chain of any length costs no stack.
  struct PendingImport {
    ADialog* Actor;
    const FConfigSectionView* View;  // in place; else Section
    FDialogSection* Section;
    const FString* File;  // the file it is read from: the path its HeldFile keeps
    FString Reference;    // the section's name, for messages
    // Made by a link, which names it (ADialogNode::Init) LinkName once its
    // Import is done.
    bool Linked = false;
    FString LinkName;
  };
  std::vector<PendingImport> Pending;  // worked through last first
  // The name a link gives its next node, given once every section is imported:
  // naming must come after the node's own Import, as when links were followed by
  // nested calls. A link to a node that it made itself names it in its pending
  // import instead, while the node is still at hand.
  struct PendingName {
    ADialogNode* Node;
    FString Name;
  };
  std::vector<PendingName> Names;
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

// Marks the work list as being worked through while it lives; on the way out
// (an exception included) nothing is left pending.
struct DepthScope {
  DepthScope() { ++State().Depth; }
  ~DepthScope() {
    --State().Depth;
    State().Pending.clear();
    State().Names.clear();
  }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// ---- values as views ----
// The import reads values where they lie, in the file's bytes, and copies only
// what it stores; the public FString forms below are the same rules.

// A value's text and tokens read by the one rule the editor shares.
[[gnu::always_inline]] inline std::string_view SplitNewLineView(std::string_view V) { return conversationfile::ValueText(V); }

[[gnu::always_inline]] inline std::string_view NextTokenView(std::string_view& Line, std::string_view Separator) {
  return conversationfile::NextToken(Line, Separator);
}

// True when the token's upper-case text is "TRUE".
bool Flag(std::string_view Token) {
  static constexpr char kTrue[] = "TRUE";
  if (Token.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = Token[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != kTrue[i]) return false;
  }
  return true;
}
UEnum* FindEnum(const FString& Type, const FString& Package);

// The enumerator name after its first "_".
std::string_view EnumeratorText(FName Name) {
  std::string_view name(*Name);
  size_t underscore = name.find('_');
  if (underscore != std::string_view::npos) name.remove_prefix(underscore + 1);
  return name;
}

// StrToEnum(Type, Token) of the package "Talkrun". Within a load the names of
// the enumeration are gathered once; what matches none (or an unknown type) goes
// to StrToEnum, which says what is wrong.
uint8_t EnumByte(const TCHAR* Type, std::string_view Token) {
  if (Token.empty()) return 0;
  if (State().Depth > 0) {
    const std::vector<std::string_view>* names = nullptr;
    for (const ImportState::ReadEnum& r : State().ReadEnums)
      if (r.Type == Type) names = &r.Names;
    if (!names)
      if (UEnum* e = FindEnum(FString(Type), FString("Talkrun"))) {
        ImportState::ReadEnum read{Type, {}};
        for (int32_t i = 0; i < e->Names.Num(); ++i) read.Names.push_back(EnumeratorText(e->Names(i)));
        State().ReadEnums.push_back(std::move(read));
        names = &State().ReadEnums.back().Names;
      }
    if (names)
      for (size_t i = 0; i < names->size(); ++i)
        if (conversationfile::SameName((*names)[i], Token)) return static_cast<uint8_t>(i);
  }
  return static_cast<uint8_t>(StrToEnum(Type, FString(Token)));
}

// ---- the keys the import reads ----
// Each known key is a small number: a section's pairs are given theirs once, as
// the section is read, and each of a node's reads is then an index, not a search.

constexpr std::string_view kReadKeys[] = {
    "ShortText",  "LongText",   "Speaker",     "PreDelay",    "Delay",        "PostDelay",        "Priority",
    "Mood",       "Tone",       "ChangeTone",  "AudioDuration", "SpokenMax",  "Enabled",          "HideChoices",
    "UseBookmark", "LipSync",   "TalkRadius",  "SoundRadius", "SubtitleRadius", "Volume",         "Attitude",
    "TurnToSpeaker", "SoundFile", "EndingFocus", "Condition", "SoundActor",   "UseGestures",      "Satellite",
    "ChangeMood", "Animation",  "Event",       "ExitEvent",   "EnableNode",   "DisableNode",      "EnableNodeOnExit",
    "DisableNodeOnExit", "PauseNPC", "UnPauseNPC", "NextNode", "AbortNode",   "ResumeNode",       "Controller",
    "Conversation"};
constexpr size_t kNumReadKeys = std::size(kReadKeys);
constexpr uint8_t kNoKey = 0xff;
static_assert(kNumReadKeys < kNoKey);

// The place of a literal among kReadKeys; a literal that is not there does not
// compile.
consteval uint8_t ReadKeyNumber(std::string_view Text) {
  for (size_t i = 0; i < kNumReadKeys; ++i)
    if (kReadKeys[i] == Text) return static_cast<uint8_t>(i);
  throw "not a key the import reads";
}

// A key the import reads, named by its literal at the call.
struct ReadKey {
  template <size_t N>
  consteval ReadKey(const char (&Literal)[N]) : Number(ReadKeyNumber(std::string_view(Literal, N - 1))) {}
  std::string_view Text() const { return kReadKeys[Number]; }
  uint8_t Number;
};

// An open-addressed table of the known keys, made by the compiler: a slot per
// hash of a key's length and three of its bytes, probed on to the next.
constexpr size_t kKeySlots = 128;
constexpr size_t KeySlotOf(std::string_view Key) {
  const size_t n = Key.size();
  if (n == 0) return 0;
  auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(Key[i])); };
  return (n * 37 + b(0) * 5 + b(n - 1) * 11 + b(n / 2) * 3) & (kKeySlots - 1);
}
struct KeyTable {
  uint8_t Slots[kKeySlots];
};
constexpr KeyTable MakeKeyTable() {
  KeyTable t{};
  for (uint8_t& s : t.Slots) s = kNoKey;
  for (size_t k = 0; k < kNumReadKeys; ++k) {
    size_t i = KeySlotOf(kReadKeys[k]);
    while (t.Slots[i] != kNoKey) i = (i + 1) & (kKeySlots - 1);
    t.Slots[i] = static_cast<uint8_t>(k);
  }
  return t;
}
constexpr KeyTable kKeyTable = MakeKeyTable();

// Keys are short: compared in place, a word at a time (the last word overlapping
// the one before), rather than by a call of the library.
[[gnu::always_inline]] inline bool SameKey(std::string_view A, std::string_view B) {
  const size_t n = A.size();
  if (n != B.size()) return false;
  const char* a = A.data();
  const char* b = B.data();
  auto same = [&](size_t At, auto Word) {
    decltype(Word) x, y;
    std::memcpy(&x, a + At, sizeof x);
    std::memcpy(&y, b + At, sizeof y);
    return x == y;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8)
      if (!same(i, uint64_t())) return false;
    return same(n - 8, uint64_t());
  }
  if (n >= 4) return same(0, uint32_t()) && same(n - 4, uint32_t());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The number of a key among kReadKeys (exact match), else kNoKey.
[[gnu::always_inline]] inline uint8_t ReadKeyOf(std::string_view Key) {
  for (size_t i = KeySlotOf(Key);; i = (i + 1) & (kKeySlots - 1)) {
    uint8_t k = kKeyTable.Slots[i];
    if (k == kNoKey || SameKey(kReadKeys[k], Key)) return k;
  }
}

// The two forms a section comes in: the engine's map of copied texts (the
// classes' Import), and views into the file's bytes (the import's own reads).
struct MapSection {
  FDialogSection* Map;
  bool First(ReadKey Key, std::string_view& Value) const {
    FString* v = Map->Find(FString(Key.Text()));
    if (!v) return false;
    Value = v->Std();
    return true;
  }
  // Calls Fn(value) for each value of Key, in file order.
  template <class Fn>
  void Each(ReadKey Key, Fn&& fn) const {
    TArray<FString> newestFirst;
    Map->MultiFind(FString(Key.Text()), newestFirst);
    for (int32_t i = newestFirst.Num() - 1; i >= 0; --i) fn(std::string_view(newestFirst(i).Std()));
  }
};
struct ViewSection {
  // The first kChained pairs are chained by key number as the section is read;
  // a section longer than that (seldom) is searched past them.
  explicit ViewSection(const FConfigSectionView* V) : View(V), Count(V->Num()) {
    std::memset(FirstOf, kNone, sizeof FirstOf);
    uint8_t lastOf[kNumReadKeys];
    const size_t chained = std::min(Count, kChained);
    for (size_t i = 0; i < chained; ++i) {
      uint8_t k = ReadKeyOf(V->Begin[i].Key);
      NextSame[i] = kNone;
      if (k == kNoKey) continue;
      if (FirstOf[k] == kNone) FirstOf[k] = static_cast<uint8_t>(i);
      else NextSame[lastOf[k]] = static_cast<uint8_t>(i);
      lastOf[k] = static_cast<uint8_t>(i);
    }
  }
  bool First(ReadKey Key, std::string_view& Value) const {
    const FConfigSectionView::Pair* p = Find(Key, FirstOf[Key.Number]);
    if (!p) return false;
    Value = p->Value;
    return true;
  }
  template <class Fn>
  void Each(ReadKey Key, Fn&& fn) const {
    for (const FConfigSectionView::Pair* p = Find(Key, FirstOf[Key.Number]); p; p = After(Key, p)) fn(p->Value);
  }

 private:
  // The chained pair At (kNone: past the chain, then among the pairs past the
  // chained ones); null when none.
  [[gnu::always_inline]] const FConfigSectionView::Pair* Find(ReadKey Key, uint8_t At) const {
    if (At != kNone) return View->Begin + At;
    return Count > kChained ? Unchained(Key, kChained) : nullptr;
  }
  // The pair of Key after P, in file order; null when none.
  const FConfigSectionView::Pair* After(ReadKey Key, const FConfigSectionView::Pair* P) const {
    size_t i = static_cast<size_t>(P - View->Begin);
    return i < kChained ? Find(Key, NextSame[i]) : Unchained(Key, i + 1);
  }
  const FConfigSectionView::Pair* Unchained(ReadKey Key, size_t From) const {
    for (size_t i = From; i < Count; ++i)
      if (View->Begin[i].Key == Key.Text()) return &View->Begin[i];
    return nullptr;
  }
  static constexpr size_t kChained = 64;
  static constexpr uint8_t kNone = 0xff;
  const FConfigSectionView* View;
  size_t Count;
  uint8_t FirstOf[kNumReadKeys];  // by key number: its first chained pair, else kNone
  uint8_t NextSame[kChained];     // by chained pair: the next chained pair of its key, else kNone
};

// Reads the values of one section: first lines and their tokens.
template <class S>
class SectionReader {
 public:
  explicit SectionReader(const S& Section) : Section(Section), Separator(GetGTokenSeparator().Std()) {}

  // The first line of a single key's value; false when the key is absent.
  bool FirstLine(ReadKey Key, std::string_view& Line) const {
    if (!Section.First(Key, Line)) return false;
    Line = SplitNewLineView(Line);
    return true;
  }
  // The first token of a single key's value, through Convert into Out.
  template <class T, class Fn>
  void Token(ReadKey Key, T& Out, Fn Convert) const {
    std::string_view line;
    if (FirstLine(Key, line)) Out = Convert(Next(line));
  }
  // Calls Fn(first line) for each value of a repeatable key, in file order.
  template <class Fn>
  void EachLine(ReadKey Key, Fn&& fn) const {
    Section.Each(Key, [&](std::string_view V) { fn(SplitNewLineView(V)); });
  }
  std::string_view Next(std::string_view& Line) const { return NextTokenView(Line, Separator); }
  // The next token when the line still holds one, else the default.
  std::string_view Optional(std::string_view& Line, std::string_view Default = {}) const { return Line.empty() ? Default : Next(Line); }

  // A time in seconds. A value that is not a finite number at least 0 would hold
  // the conversation forever or run it backwards: it counts as 0, and the writer
  // is told where.
  void Seconds(ReadKey Key, float& Out) const;

  // Numbers by the one reading of the conversation files: a whole number
  // (rounded down: below 0 stays below 0), or a number within a float's range.
  // Token is a token of Line, a first line of Key; a token that does not read as
  // written is named, with the number it gives.
  int32_t Whole(ReadKey Key, std::string_view Line, std::string_view Token) const;
  float Real(ReadKey Key, std::string_view Line, std::string_view Token) const;
  // A flag: true when Token is "True" in any case. Any other text but "False" (in
  // any case) or none is named: "Enabled=yes" leaves a node that is never said.
  bool FlagOf(ReadKey Key, std::string_view Line, std::string_view Token) const {
    const bool on = Flag(Token);
    if (!on && !Token.empty() && !conversationfile::SameName(Token, "False")) NameValue(Key, Line, "is not True or False", FString("False"));
    return on;
  }
  // The flag of a single key, the first token of its first line Line.
  bool FlagToken(ReadKey Key, std::string_view Line) const {
    std::string_view rest = Line;
    return FlagOf(Key, Line, Next(rest));
  }
  // A time in hundredths of a second, written as a whole number (150 is 1.5).
  float Hundredths(ReadKey Key, std::string_view Line, std::string_view Token) const {
    return static_cast<float>(Whole(Key, Line, Token)) * 0.01f;
  }
  // A single key of one number: its first token, read as above; the writer is
  // told of text after that token too, which no part of the game reads.
  void WholeToken(ReadKey Key, int32_t& Out) const { OneNumber(Key, Out, conversationfile::ReadWholeNumber); }
  void RealToken(ReadKey Key, float& Out) const { OneNumber(Key, Out, conversationfile::ReadNumber); }

  // What the section is to messages: a "node" or a "section" (a speaker's).
  const char* What = "node";

  // An abort or resume key: each value's reference is imported as a node and
  // remembered as a tree of imported targets; Set(node, topic, ending).
  template <class Fn>
  void Targets(AActor* Allocator, ReadKey Key, Fn Set) const {
    EachLine(Key, [&](std::string_view Line) {
      FString reference(Optional(Line));
      FString topic(Optional(Line));
      bool hasEnding = !Line.empty();
      FString ending(Optional(Line));
      EDialogEnding e = hasEnding ? StrToEnum("EDialogEnding", ending) : DialogEndingDefault;
      ADialogNode* node = Cast<ADialogNode>(ImportDialog::ImportDialog(Allocator, ADialogNode::StaticClass(), reference));
      ImportDialog::ImportedTrees().Set(ADialog::GetUnScoped(reference), node);
      Set(ADialog::GetUnScoped(reference), topic, e);
    });
  }

 private:
  template <class T, class Fn>
  void OneNumber(ReadKey Key, T& Out, Fn&& Read) const;
  // Names Key's value Line, which gives Read, for Why.
  void NameValue(ReadKey Key, std::string_view Line, const char* Why, const FString& Read) const;

  const S& Section;
  std::string Separator;  // the UI's token separator, asked once per section
};

bool HoldsPathCharacters(const FString& Text) { return Text.Std().find_first_of("\\/:") != std::string::npos; }

// A path as this system writes it, for messages.
FString SystemPath(const FString& Path) {
  std::string s = Path.Std();
  for (char& c : s)
    if (c == '\\') c = *PATH_SEPARATOR;
  return FString(std::move(s));
}

// The current file as messages name it.
const FString& SourcePath() {
  ImportState& state = State();
  if (state.SourceOf.Std() != state.CurrentFile.Std() || state.SourceText.IsEmpty()) {
    state.SourceOf = state.CurrentFile;
    state.SourceText = SystemPath(state.CurrentFile);
  }
  return state.SourceText;
}

template <class S>
void SectionReader<S>::Seconds(ReadKey Key, float& Out) const {
  std::string_view line;
  if (!FirstLine(Key, line)) return;
  float v = 0;
  if (!ParseSeconds(line, v)) {
    const char* why = SecondsPastLongest(line) ? "is more than 3.4e38 seconds, the longest a time may be" : "is not a time of 0 seconds or more";
    GLog->Logf(NAME_Dialog, "ImportDialog: %s=%s of node '%s' in '%s' %s; 0 used", *FString(Key.Text()), *FString(SecondsText(line)),
               **State().CurrentSection, *SourcePath(), why);
    v = 0;
  }
  Out = v;
}

// A number as the log shows it.
FString Shown(int32_t V) { return FString::Printf("%d", V); }
FString Shown(float V) { return FString::Printf("%g", static_cast<double>(V)); }

template <class S>
void SectionReader<S>::NameValue(ReadKey Key, std::string_view Line, const char* Why, const FString& Read) const {
  GLog->Logf(NAME_Dialog, "ImportDialog: %s=%s of %s '%s' in '%s' %s; read as %s", *FString(Key.Text()), *FString(SecondsText(Line)), What,
             **State().CurrentSection, *SourcePath(), Why, *Read);
}

template <class S>
int32_t SectionReader<S>::Whole(ReadKey Key, std::string_view Line, std::string_view Token) const {
  int32_t v = 0;
  if (const char* why = conversationfile::ReadWholeNumber(Token, v)) NameValue(Key, Line, why, Shown(v));
  return v;
}

template <class S>
float SectionReader<S>::Real(ReadKey Key, std::string_view Line, std::string_view Token) const {
  float v = 0;
  if (const char* why = conversationfile::ReadNumber(Token, v)) NameValue(Key, Line, why, Shown(v));
  return v;
}

template <class S>
template <class T, class Fn>
void SectionReader<S>::OneNumber(ReadKey Key, T& Out, Fn&& Read) const {
  std::string_view line;
  if (!FirstLine(Key, line)) return;
  const std::string_view whole = line;
  const std::string_view token = Next(line);
  const char* why = Read(token, Out);
  // "0,5" is one number to a writer, and the number 0 to the game.
  std::string more;
  if (!NextTokenView(line, std::string_view()).empty()) {
    more = "is read up to its first '" + Separator + "'";
    why = more.c_str();
  }
  if (why) NameValue(Key, whole, why, Shown(Out));
}

// ---- the import of each class, from either form of section ----

template <class S>
void ImportNode(ADialogNode* N, const S& Section) {
  SectionReader<S> r(Section);
  std::string_view line;
  N->SourceFile = SourcePath();
  if (r.FirstLine("ShortText", line)) N->ShortText = FString(line);
  if (r.FirstLine("LongText", line)) N->LongText = FString(line);
  r.Token("Speaker", N->Speaker, [](std::string_view t) { return FString(t); });
  r.Seconds("PreDelay", N->PreDelay);
  r.Seconds("Delay", N->Delay);
  r.Seconds("PostDelay", N->Delay);
  r.WholeToken("Priority", N->Priority);
  r.RealToken("Mood", N->Mood);
  r.Token("Tone", N->Tone, [](std::string_view t) { return EnumByte("EDialogTone", t); });
  r.Token("ChangeTone", N->ChangeTone, [](std::string_view t) { return EnumByte("EDialogTone", t); });
  r.Seconds("AudioDuration", N->AudioDuration);
  r.WholeToken("SpokenMax", N->SpokenMax);
  if (r.FirstLine("Enabled", line)) N->bEnabled = r.FlagToken("Enabled", line) ? 1 : 0;
  if (r.FirstLine("HideChoices", line)) N->bHideChoices = r.FlagToken("HideChoices", line) ? 1 : 0;
  r.Token("UseBookmark", N->UseBookmark, [](std::string_view t) { return EnumByte("EDialogBoolean", t); });
  if (r.FirstLine("LipSync", line)) N->bLipSync = r.FlagToken("LipSync", line) ? 1 : 0;
  r.RealToken("TalkRadius", N->TalkRadius);
  r.RealToken("SoundRadius", N->SoundRadius);
  r.RealToken("SubtitleRadius", N->SubtitleRadius);
  r.RealToken("Volume", N->Volume);
  r.Token("Attitude", N->Attitude, [](std::string_view t) { return EnumByte("EDialogAttitude", t); });
  r.Token("TurnToSpeaker", N->TurnToSpeaker, [](std::string_view t) { return EnumByte("EDialogBoolean", t); });
  if (r.FirstLine("SoundFile", line)) {
    N->SoundFile = FString(r.Next(line));
    std::string_view actor = r.Optional(line);
    if (!actor.empty()) N->SoundActors.AddItem(FString(actor));
  }
  if (r.FirstLine("EndingFocus", line)) N->EndingFocus = FString(r.Optional(line, "None"));
  if (r.FirstLine("Condition", line)) {
    std::string_view token = r.Next(line);
    delete N->Condition;
    N->Condition = new DialogCondition(token.data(), static_cast<int32_t>(token.size()));
    if (!N->Condition->ParseTree)
      GLog->Logf(NAME_Dialog, "ImportDialog: the condition of node '%s' in '%s' is not a condition: '%s'", **State().CurrentSection,
                 *SourcePath(), *FString(token));
  }

  r.EachLine("SoundActor", [&](std::string_view l) { N->SoundActors.AddItem(FString(r.Next(l))); });
  r.EachLine("UseGestures", [&](std::string_view l) {
    const std::string_view whole = l;
    bool use = r.FlagOf("UseGestures", whole, r.Next(l));
    FString name(r.Optional(l));
    N->AddGestures(use ? 1 : 0, name, r.Hundredths("UseGestures", whole, r.Optional(l)));
  });
  r.EachLine("Satellite", [&](std::string_view l) {
    const std::string_view whole = l;
    FString name(r.Optional(l)), second(r.Optional(l));
    N->AddSatellite(name, second, r.Hundredths("Satellite", whole, r.Optional(l)));
  });
  r.EachLine("ChangeMood", [&](std::string_view l) {
    const std::string_view whole = l;
    float mood = r.Real("ChangeMood", whole, r.Next(l));
    N->AddMoodChange(mood, FString(r.Optional(l)));
  });
  r.EachLine("Animation", [&](std::string_view l) {
    const std::string_view whole = l;
    FString name(r.Next(l)), second(r.Optional(l));
    N->AddAnimation(name, second, r.Hundredths("Animation", whole, r.Optional(l)));
  });
  r.EachLine("Event", [&](std::string_view l) {
    const std::string_view whole = l;
    FString name(r.Next(l)), second(r.Optional(l));
    N->AddNodeEvent(name, second, r.Hundredths("Event", whole, r.Optional(l)));
  });
  r.EachLine("ExitEvent", [&](std::string_view l) {
    FString name(r.Next(l));
    N->AddExitEvent(name, FString(r.Optional(l)));
  });
  struct EnableKey {
    ReadKey Key;
    int Enable, OnExit;
  } enableKeys[] = {{"EnableNode", 1, 0}, {"DisableNode", 0, 0}, {"EnableNodeOnExit", 1, 1}, {"DisableNodeOnExit", 0, 1}};
  for (const EnableKey& k : enableKeys)
    r.EachLine(k.Key, [&](std::string_view l) { N->AddEnable(FString(r.Next(l)), k.Enable, k.OnExit); });
  for (int pause = 1; pause >= 0; --pause)
    r.EachLine(pause ? ReadKey("PauseNPC") : ReadKey("UnPauseNPC"), [&](std::string_view l) {
      const std::string_view whole = l;
      FString name(r.Next(l));
      N->AddNPCControl(pause, name, r.Hundredths(pause ? ReadKey("PauseNPC") : ReadKey("UnPauseNPC"), whole, r.Optional(l)));
    });
  int32_t links = 0;
  r.EachLine("NextNode", [&](std::string_view) { ++links; });
  N->NextNodes.Reserve(N->NextNodes.Num() + links);
  // A link is made once, in the order the node's links are read.
  UniqueNodeAdder linked(N->NextNodes, links);
  auto link = [&](ADialogNode* Next) { linked.Add(Next); };
  r.EachLine("NextNode", [&](std::string_view l) {
    FString ref(r.Next(l));
    std::vector<ImportState::PendingImport>& pending = State().Pending;
    const size_t pendingBefore = pending.size();
    auto* next = Cast<ADialogNode>(ImportDialog::ImportDialog(N, ADialogNode::StaticClass(), ref));
    if (!next) {
      // The reason was logged where the look-up failed; this says whose link it is.
      GLog->Logf(NAME_Warning, "ImportDialog: the link NextNode=%s of node '%s' in '%s' cannot be followed", *ref,
                 **State().CurrentSection, *N->SourceFile);
      return;
    }
    if (State().Depth == 0) {
      // What AddNextNode does: the next node named, then linked once.
      next->Init(ADialog::GetUnScoped(ref));
      link(next);
      return;
    }
    // What AddNextNode does, in two steps: the link (once) now, in the order the
    // node's links are read; the name once the next node is imported. Nothing
    // reads either before the load ends.
    link(next);
    if (pending.size() == pendingBefore + 1 && pending.back().Actor == next) {
      pending.back().Linked = true;
      pending.back().LinkName = ADialog::GetUnScoped(ref);
      // The name is entered after the node's Import: its place in the name
      // table, far off in a large one, is on its way meanwhile.
      FName::Prefetch(pending.back().LinkName.Std());
    } else State().Names.push_back({next, ADialog::GetUnScoped(ref)});
  });
  r.Targets(N, "AbortNode", [N](const FString& n, const FString& t, EDialogEnding e) { N->SetAbortNode(n, t, e); });
  r.Targets(N, "ResumeNode", [N](const FString& n, const FString& t, EDialogEnding e) { N->SetResumeNode(n, t, e); });
}

template <class S>
void ImportController(ADialogController* C, const S& Section) {
  SectionReader<S> r(Section);
  std::string_view line;
  if (r.FirstLine("Speaker", line)) C->SpeakerName = FString(r.Next(line));
  r.Targets(C, "AbortNode", [C](const FString& n, const FString& t, EDialogEnding e) { C->SetAbortNodeDefault(n, t, e); });
  r.Targets(C, "ResumeNode", [C](const FString& n, const FString& t, EDialogEnding e) { C->SetResumeNodeDefault(n, t, e); });
}

template <class S>
void ImportControllerDefault(ADialogControllerDefault* C, const S& Section) {
  ImportController(C, Section);
  SectionReader<S> r(Section);
  r.What = "section";
  r.RealToken("Mood", C->Mood);
  r.Token("Attitude", C->Attitude, [](std::string_view t) { return EnumByte("EDialogAttitude", t); });
}

template <class S>
void ImportEngine(ADialogEngine* E, const S& Section) {
  SectionReader<S> r(Section);
  r.EachLine("Controller", [&](std::string_view l) {
    FString name(r.Next(l));
    bool player = appStricmp(*name, "PLAYER") == 0;
    UClass* cls = player ? ADialogControllerPlayer::StaticClass() : ADialogControllerDefault::StaticClass();
    ADialog* dc = ImportDialog::ImportDialog(E, cls, name);
    if (dc && dc->IsA(cls)) E->Participants.AddUniqueItem(static_cast<ADialogController*>(dc));
  });
  r.EachLine("Conversation", [&](std::string_view l) {
    FString ref(r.Next(l));
    E->AddDialogTree(ADialog::GetUnScoped(ref), Cast<ADialogNode>(ImportDialog::ImportDialog(E, ADialogNode::StaticClass(), ref)), false);
  });
}

// The import of an actor from a section's views: the Import of its class, read
// from the file's bytes in place.
void ImportViewOf(ADialog* Actor, const FConfigSectionView& View) {
  ViewSection section(&View);
  if (auto* d = Cast<ADialogControllerDefault>(Actor)) ImportControllerDefault(d, section);
  else if (auto* c = Cast<ADialogController>(Actor)) ImportController(c, section);
  else if (auto* n = Cast<ADialogNode>(Actor)) ImportNode(n, section);
  else if (auto* e = Cast<ADialogEngine>(Actor)) ImportEngine(e, section);
}

}  // namespace

// ---- value clean-up ----

FString SplitNewLine(const FString& Value) { return FString(SplitNewLineView(Value.Std())); }

FString NextToken(FString& Line) {
  std::string_view rest = Line.Std();
  FString token(NextTokenView(rest, GetGTokenSeparator().Std()));
  Line = FString(rest);
  return token;
}

int StrToEnum(const FString& Type, const FString& Value, const FString& Package) {
  guard(ImportUI::StrToEnum);
  if (Value.IsEmpty()) return 0;
  UEnum* e = FindEnum(Type, Package);
  if (!e) {
    GLog->Logf(NAME_Dialog, "StrToEnum: invalid enum type: %s", *Type);
    return 0;
  }
  // Each enumerator's name after its first "_", by the engine's string equality
  // (ASCII case ignored), read in place.
  for (int32_t i = 0; i < e->Names.Num(); ++i)
    if (conversationfile::SameName(EnumeratorText(e->Names(i)), Value.Std())) return i;
  GLog->Logf(NAME_Dialog, "StrToEnum: invalid enumeration: %s %s", *Type, *Value);
  return 0;
  unguard;
}

namespace {

// The enumeration Type of Package, else of Core, else of Engine; null when none.
// Within a load every node asks for the same few enumerations: each is found
// once per load (the load's end forgets them).
UEnum* FindEnum(const FString& Type, const FString& Package) {
  const bool loading = State().Depth > 0;
  UEnum* e = nullptr;
  if (loading)
    for (const ImportState::FoundEnum& f : State().Enums)
      if (f.Type.Std() == Type.Std() && f.Package.Std() == Package.Std()) e = f.Enum;
  for (const FString& prefix : {Package, FString("Core"), FString("Engine")}) {
    if (e) break;
    e = Cast<UEnum>(UObject::StaticLoadObject(UEnum::StaticClass(), nullptr, *(prefix + "." + Type), nullptr, LOAD_Quiet));
    if (e && loading) State().Enums.push_back({Package, Type, e});
  }
  return e;
}

}  // namespace

// ---- import state and references ----

namespace ImportDialog {

FString& CurrentSubdir() { return State().CurrentSubdir; }
FString& CurrentFile() { return State().CurrentFile; }
int& UnfollowedReferences() { return State().Unfollowed; }
std::vector<std::pair<FString, FString>>& FilesNotRead() { return State().NotRead; }
TMap<FString, ADialog*>& ImportCache() { return State().ImportCache; }
TMap<FString, ADialogNode*>& ImportedTrees() { return State().ImportedTrees; }

// Reads and parses a conversation file by the rule the editor shares; null when
// it is missing, not a regular file, unreadable or over the size limit (refused
// with a log line before anything is read), or holds a NUL byte (refused with a
// log line, as the editor refuses it).
// Fd is the file opened (negative: it could not be), st what it is; the caller
// closes it.
static std::shared_ptr<FConfigFile> ReadConversationFile(const FString& File, int fd, const struct stat& st) {
  if (fd < 0) return nullptr;
  const uint64_t limit = conversationfile::kMaxConversationBytes;
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
    GLog->Logf(NAME_Warning, "ImportDialog: '%s' is %lld bytes, more than the %llu bytes a conversation file may have; not read",
               *SystemPath(File), static_cast<long long>(st.st_size), static_cast<unsigned long long>(limit));
    State().NotRead.push_back({File, FString::Printf("it is %lld bytes, more than the %llu bytes a conversation file may have",
                                                     static_cast<long long>(st.st_size), static_cast<unsigned long long>(limit))});
    return nullptr;
  }
  std::string bytes;
  if (!appReadOpenFile(bytes, fd, st.st_size, static_cast<int64_t>(limit))) {
    GLog->Logf(NAME_Warning, "ImportDialog: '%s' could not be read whole, or grew past the %llu bytes a conversation file may have; not read",
               *SystemPath(File), static_cast<unsigned long long>(limit));
    State().NotRead.push_back({File, FString("it could not be read whole")});
    return nullptr;
  }
  return ReadConversationBytes(File, std::move(bytes));
}

// The most lines of one file that the log names one by one as setting nothing;
// the rest are counted in one line, so that a file of junk does not flood it.
constexpr size_t kMostNamedLines = 20;

std::shared_ptr<FConfigFile> ReadConversationBytes(const FString& File, std::string bytes, size_t* Named) {
  if (Named) *Named = 0;
  if (conversationfile::HoldsNul(bytes)) {
    GLog->Logf(NAME_Warning, "ImportDialog: '%s' holds a NUL byte: no conversation file; not read", *SystemPath(File));
    State().NotRead.push_back({File, FString("it holds a NUL byte, which no conversation file holds")});
    return nullptr;
  }
  // A line that is no section, property or comment sets nothing: a key without
  // its '=' loses its value, and a section line without its ']' adds the lines
  // after it to the node before. Each is named, with where it is.
  // So does a property before the first section, which no section holds. A line
  // is named by its text: its number would depend on how the lines end.
  size_t named = 0;
  bool inSection = false;
  conversationfile::ForEachLine(bytes, [&](std::string_view Line) {
    const conversationfile::LineKind kind = conversationfile::ReadLine(Line).Kind;
    if (kind == conversationfile::LineKind::Section) inSection = true;
    const bool before = kind == conversationfile::LineKind::Property && !inSection;
    if (kind != conversationfile::LineKind::Text && !before) return;
    if (++named > kMostNamedLines) return;
    const bool opens = conversationfile::Trim(Line).starts_with('[');
    GLog->Logf(NAME_Warning, "ImportDialog: '%s' holds the line '%s', which %s", *SystemPath(File), conversationfile::ShownText(Line).c_str(),
               before  ? "comes before any section: it sets nothing"
               : opens ? "opens no section: a section line is '[', its name and ']'; the lines after it belong to the section before it"
                       : "is no section, property or comment: it sets nothing");
  });
  if (named > kMostNamedLines)
    GLog->Logf(NAME_Warning, "ImportDialog: %zu more lines of '%s' are no section, property or comment", named - kMostNamedLines,
               *SystemPath(File));
  if (Named) *Named = named;
  bytes.erase(0, conversationfile::ByteOrderMarkSize(bytes));
  auto file = std::make_shared<FConfigFile>();
  file->Parse(std::move(bytes), [](std::string_view Line, std::string_view* Name) { return conversationfile::IsSectionLine(Line, Name); });
  return file;
}

// The parsed file, read once per load.
static ImportState::HeldFile* Held(const FString& File) {
  // Sections are asked for file by file: the last answer usually serves.
  if (State().LastHeld && State().LastFile.Std() == File.Std()) return State().LastHeld;
  std::shared_ptr<ImportState::HeldFile>* held = State().Files.Find(File);
  if (!held) {
    struct stat st {};
    const int fd = appOpenRegularFile(*File, st, nullptr);
    struct CloseFd {
      int Fd;
      ~CloseFd() {
        if (Fd >= 0) ::close(Fd);
      }
    } closeFd{fd};
    std::shared_ptr<ImportState::HeldFile> one;
    // The same file under another spelling of its name is the one held.
    if (fd >= 0)
      if (auto same = State().FilesOnDisk.find({st.st_dev, st.st_ino}); same != State().FilesOnDisk.end()) one = same->second;
    if (!one) {
      one = std::make_shared<ImportState::HeldFile>();
      one->Path = File;
      one->File = ReadConversationFile(File, fd, st);
      if (fd >= 0) State().FilesOnDisk[{st.st_dev, st.st_ino}] = one;
    }
    held = &State().Files.Set(File, std::move(one));
  }
  State().LastFile = File;
  State().LastHeld = held->get();
  return held->get();
}

FDialogSection* FindSection(const FString& File, const FString& Section) {
  FConfigFile* file = Held(File)->File.get();
  return file ? file->FindSection(Section) : nullptr;
}

const FConfigSectionView* FindSectionView(const FString& File, const FString& Section) {
  FConfigFile* file = Held(File)->File.get();
  return file ? file->FindSectionView(Section) : nullptr;
}

void ImportFromView(ADialog* Actor, const FConfigSectionView& View) { ImportViewOf(Actor, View); }

std::string_view ReadKeyName(int Number) {
  return Number >= 0 && static_cast<size_t>(Number) < kNumReadKeys ? kReadKeys[Number] : std::string_view();
}

int ReadKeyNumber(std::string_view Key) {
  uint8_t k = ReadKeyOf(Key);
  return k == kNoKey ? -1 : k;
}

bool& ReadsInPlace() {
  static bool inPlace = true;
  return inPlace;
}

void EndLoad() {
  State().ImportCache.Empty();
  State().ImportedTrees.Empty();
  State().Files.Empty();
  State().FilesOnDisk.clear();
  State().Enums.clear();
  State().ReadEnums.clear();
  State().LastFile = FString();
  State().LastHeld = nullptr;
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
  // The file is read as its sections are, and held for the load.
  FConfigFile* file = Held(File)->File.get();
  if (!file) {
    GLog->Logf(NAME_Dialog, "ImportDialog::GetFirstSection: Unable to read the first section of (%s)", *File);
    return FString();
  }
  TArray<FString> names = file->SectionNames();
  return names.Num() > 0 ? names(0) : FString();
  unguard;
}

// Imports every pending section, and the sections their references add, one
// after the other; then gives the nodes the names their links still owe them,
// in the order the links were read. The sections a section refers to are
// imported before the sections after it, in file order, as nested imports
// would have done.
static void WorkThroughPending() {
  DepthScope working;
  ImportState& state = State();
  const FString savedFile = CurrentFile();
  const FString* savedSection = state.CurrentSection;
  const FConfigSectionView* savedView = state.CurrentView;
  try {
    while (!state.Pending.empty()) {
      ImportState::PendingImport item = std::move(state.Pending.back());
      state.Pending.pop_back();
      const size_t before = state.Pending.size();
      CurrentFile() = *item.File;
      state.CurrentSection = &item.Reference;
      state.CurrentView = item.View;
      if (item.View) ImportFromView(item.Actor, *item.View);
      else item.Actor->Import(item.Section);
      // Named by the link that made it, while it is at hand (a link makes only nodes).
      if (item.Linked) static_cast<ADialogNode*>(item.Actor)->Init(item.LinkName);
      // What this section referred to, first reference first.
      std::reverse(state.Pending.begin() + static_cast<std::ptrdiff_t>(before), state.Pending.end());
    }
    for (const ImportState::PendingName& n : state.Names) n.Node->Init(n.Name);
  } catch (...) {
    CurrentFile() = savedFile;
    state.CurrentSection = savedSection;
    state.CurrentView = savedView;
    throw;
  }
  CurrentFile() = savedFile;
  state.CurrentSection = savedSection;
  state.CurrentView = savedView;
}

// Why the section Name of a file is no node, as the end of a log line; null when
// it is one (or is not there). Root holds the file's participants and topics,
// and a section that a Controller line of Root names is a participant's: the
// editor shows no link to either, and the game follows none.
static const char* NoNodeSection(ImportState::HeldFile& Held, std::string_view Name) {
  FConfigFile* file = Held.File.get();
  if (!file) return nullptr;
  if (!Held.ParticipantsRead) {
    Held.ParticipantsRead = true;
    if (const FConfigSectionView* root = file->FindSectionView(FString("Root"))) {
      const std::string separator = GetGTokenSeparator().Std();
      root->ForEach("Controller", [&](std::string_view Value) {
        std::string_view line = SplitNewLineView(Value);
        Held.Participants.insert(NextTokenView(line, separator));
      });
    }
  }
  if (Name == "Root")
    return file->FindSectionView(FString("Root")) ? "the file's Root, where its participants and topics are read from, no node"
                                                   : nullptr;
  if (!Held.Participants.empty() && Held.Participants.count(Name) && file->FindSectionView(FString(Name)))
    return "a participant's section (a Controller line of Root names it), no node";
  return nullptr;
}

// Resolves a bare node name in CurrentFile.
static ADialog* ImportSection(AActor* Allocator, UClass* Class, const FString& Reference) {
  // In place, the actors of a file's sections are kept by section; the section
  // maps keep them under "<file>.<section>" in ImportCache. The key is made in one
  // reused buffer (free again before the nested imports below use it).
  static FString key;
  const bool inPlace = ReadsInPlace();
  const bool link = Class->IsChildOf(ADialogNode::StaticClass());  // a node is asked for
  ImportState::HeldFile* held = inPlace || link ? Held(CurrentFile()) : nullptr;
  // A link reaches nodes only.
  if (link)
    if (const char* why = NoNodeSection(*held, Reference.Std())) {
      GLog->Logf(NAME_Warning, "ImportDialog::ImportDialog: '%s' in file '%s' is %s: a link to it is not followed", *Reference,
                 *SystemPath(CurrentFile()), why);
      ++State().Unfollowed;
      return nullptr;
    }
  FDialogSection* section = nullptr;
  const FConfigSectionView* view = nullptr;
  ADialog** slot = nullptr;
  if (inPlace) {
    view = held->File ? held->File->FindSectionView(Reference, State().CurrentView) : nullptr;
    if (view) {
      slot = &held->ActorOf(view);
      if (*slot) return *slot;
    }
  } else {
    // The file as it was first asked for: one file is one file to the cache,
    // however a reference spells its name.
    key.Std().assign(Held(CurrentFile())->Path.Std()).append(1, '.').append(Reference.Std());
    if (ADialog** cached = ImportCache().Find(key))
      if (*cached) return *cached;
    section = FindSection(CurrentFile(), Reference);
  }
  if (!section && !view) {
    GLog->Logf(NAME_Warning, "ImportDialog::ImportDialog: Couldn't find dialog node '%s' in file '%s'", *Reference,
               *SystemPath(CurrentFile()));
    ++State().Unfollowed;
    return nullptr;
  }
  ADialog* actor = CastChecked<ADialog>(Allocator->GetLevel()->SpawnActor(Class));
  // In the cache before Import runs, so a reference back to this section gets
  // the actor under construction.
  if (slot) *slot = actor;
  else ImportCache().Set(key, actor);
  State().Pending.push_back({actor, view, section, &Held(CurrentFile())->Path, Reference, false, {}});
  // An import that the work list's own imports asked for waits its turn there.
  if (State().Depth > 0) return actor;
  WorkThroughPending();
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
  // Most references name a section of the current file: no copies for those.
  if (Reference.Std().find('.') == std::string::npos) return ImportSection(Allocator, Class, Reference);
  FString filePart, nodePart;
  Reference.Split(".", &filePart, &nodePart);
  // The file part names a file of the current subfolder, nothing else.
  if (HoldsPathCharacters(filePart)) {
    GLog->Logf(NAME_Dialog, "ImportDialog::ImportDialog: bad file name in reference '%s'", *Reference);
    ++State().Unfollowed;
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
  ImportNode(this, MapSection{Section});
  unguard;
}

void ADialogController::Import(FDialogSection* Section) {
  guard(ADialogController::Import);
  ImportController(this, MapSection{Section});
  unguard;
}

void ADialogControllerDefault::Import(FDialogSection* Section) {
  guard(ADialogControllerDefault::Import);
  ImportControllerDefault(this, MapSection{Section});
  unguard;
}

void ADialogEngine::Import(FDialogSection* Section) {
  guard(ADialogEngine::Import);
  ImportEngine(this, MapSection{Section});
  unguard;
}
