// The import that reads sections in place, held against the classes' Import of
// the copied section maps, over random folders of conversation files: the same
// actors, field by field, and the same log lines.
#include <cstdio>
#include <random>
#include <set>

#include "TalkrunTestSupport.h"

namespace {

using talkruntest::DialogWorld;
using talkruntest::LogCapture;

// Key, or (half the time) a key near it that the import does not read: its
// case changed, cut, lengthened or a byte changed, or empty.
std::string OddKey(std::mt19937& Rng, std::string Key) {
  switch (Rng() % 12) {
    case 0: Key[Rng() % Key.size()] ^= 0x20; break;
    case 1: Key.resize(Rng() % Key.size()); break;
    case 2: Key += "s"; break;
    case 3: Key.insert(Key.begin(), 'X'); break;
    case 4: Key[Rng() % Key.size()] = static_cast<char>('!' + Rng() % 90); break;
    case 5: Key = std::string(Rng() % 20, 'a' + Rng() % 26); break;
    default: break;
  }
  return Key;
}

// A random line of a conversation file: mostly keys the import reads, with
// values of every shape a writer or a damaged file gives.
std::string RandomLine(std::mt19937& Rng, bool OddKeys = false) {
  auto pick = [&Rng](std::initializer_list<const char*> L) { return std::string(L.begin()[Rng() % L.size()]); };
  static const char* kKeys[] = {"ShortText", "LongText", "Speaker", "PreDelay", "Delay", "PostDelay", "Priority", "Mood",
                                "Tone", "ChangeTone", "AudioDuration", "SpokenMax", "Enabled", "HideChoices", "UseBookmark",
                                "LipSync", "TalkRadius", "SoundRadius", "SubtitleRadius", "Volume", "Attitude",
                                "TurnToSpeaker", "SoundFile", "EndingFocus", "Condition", "SoundActor", "UseGestures",
                                "Satellite", "ChangeMood", "Animation", "Event", "ExitEvent", "EnableNode", "DisableNode",
                                "EnableNodeOnExit", "DisableNodeOnExit", "PauseNPC", "UnPauseNPC", "NextNode", "AbortNode",
                                "ResumeNode", "Controller", "Conversation"};
  auto token = [&]() {
    return pick({"", "A", "B", "C", "Root", "PLAYER", "Tobel", "F1.A", "F0.B", "F2.C", "x/y.A", "1", "150", "-3", "0.5", "nan", "inf",
                 "1e40", "True", "true", "TRUE ", "yes", "Normal", "Hostile", "Friendly", "Aborted", "Any", "Bogus",
                 "'Tobel'.Health > 50", "1 >> 2", "a // note", "\t\tTabbed", "  spaced  "});
  };
  std::string value = token();
  for (int i = Rng() % 4; i > 0; --i) value += pick({",", ", ", ",,", " , "}) + token();
  if (Rng() % 8 == 0) value += pick({"\r", "\rsecond", " // comment", "\t"});
  switch (Rng() % 16) {
    case 0: return pick({"// a comment", "; another", "", "no key here", "[unclosed", "  "});
    case 1: return pick({"[A] // first", "[B]", "[C]", "[Root]", "[PLAYER]", "[Tobel]", "[ A ]", "[A]\r"});
    case 2: return pick({"  ", "\t"}) + kKeys[Rng() % std::size(kKeys)] + pick({" = ", "="}) + value;
    default: break;
  }
  std::string key = kKeys[Rng() % std::size(kKeys)];
  if (OddKeys) key = OddKey(Rng, key);
  return key + "=" + value;
}

std::string RandomFile(std::mt19937& Rng, int MaxLines = 12, bool OddKeys = false) {
  std::string text;
  const char* sections[] = {"Root", "A", "B", "C", "PLAYER", "Tobel"};
  for (int s = 1 + Rng() % 5; s > 0; --s) {
    text += std::string("[") + sections[Rng() % std::size(sections)] + "]\n";
    for (int l = static_cast<int>(Rng() % static_cast<unsigned>(MaxLines)); l > 0; --l) text += RandomLine(Rng, OddKeys) + "\n";
  }
  return text;
}

template <class T>
std::string Floats(T V) {
  char b[64];
  std::snprintf(b, sizeof b, "%a", static_cast<double>(V));
  return b;
}

// Every field of a node, names for the nodes it links to.
std::string Describe(ADialogNode* N) {
  std::string d = std::string(*N->NodeName) + "|" + N->ShortText.Std() + "|" + N->LongText.Std() + "|" + N->SoundFile.Std() + "|" +
                  N->Speaker.Std() + "|" + Floats(N->PreDelay) + "|" + Floats(N->Delay) + "|" + std::to_string(N->Priority) + "|" +
                  std::to_string(N->SpokenMax) + "|" + Floats(N->Mood) + "|" + std::to_string(N->Attitude) + "|" +
                  std::to_string(N->Tone) + "|" + std::to_string(N->ChangeTone) + "|" + Floats(N->AudioDuration) + "|" +
                  std::to_string(N->NodeFlags) + "|" + std::to_string(N->TurnToSpeaker) + "|" + Floats(N->TalkRadius) + "|" +
                  std::to_string(N->UseBookmark) + "|" + N->EndingFocus.Std() + "|" + Floats(N->SoundRadius) + "|" +
                  Floats(N->Volume) + "|" + Floats(N->SubtitleRadius) + "|" +
                  (N->Condition ? std::string(N->Condition->SourceText) + (N->Condition->ParseTree ? "+" : "-") : "none");
  for (auto& a : N->Animations) d += "|anim " + std::string(*a.AnimName) + " " + *a.SecondName + " " + Floats(a.Time);
  for (auto& e : N->Events) d += "|event " + std::string(*e.EventName) + " " + *e.SecondName + " " + Floats(e.Time);
  for (auto& e : N->ExitEvents) d += "|exit " + std::string(*e.EventName) + " " + *e.SecondName;
  for (auto& m : N->MoodChanges) d += "|mood " + std::string(*m.Name) + " " + Floats(m.Mood);
  for (auto& e : N->Enables) d += "|enable " + std::string(*e.NodeName) + std::to_string(e.bEnable) + std::to_string(e.bOnExit);
  for (auto& g : N->Gestures) d += "|gesture " + std::to_string(g.bUse) + *g.Name + " " + Floats(g.Time);
  for (auto& s : N->Satellites) d += "|satellite " + std::string(*s.Name) + " " + *s.SecondName + " " + Floats(s.Time);
  for (auto& c : N->NPCControls) d += "|npc " + std::to_string(c.bPause) + *c.Name + " " + Floats(c.Time);
  for (auto& a : N->AbortMap) d += "|abort " + a.Topic.Std() + " " + std::to_string(a.Ending) + " " + *a.Node;
  for (auto& r : N->ResumeMap) d += "|resume " + r.Topic.Std() + " " + std::to_string(r.Ending) + " " + *r.Node;
  for (auto& s : N->SoundActors) d += "|actor " + s.Std();
  for (ADialogNode* n : N->NextNodes) d += "|next " + std::string(n ? *n->NodeName : "null");
  return d;
}

// The engine's trees and participants, every node reached once, in walk order.
std::string DescribeAll(ADialogEngine* E) {
  std::string d;
  for (ADialogController* c : E->Participants) {
    d += "controller " + c->SpeakerName.Std() + " " + c->GetClass()->GetName() + " " + Floats(c->Mood) + " " + std::to_string(c->Attitude);
    for (auto& a : c->AbortDefault) d += " abort " + a.Topic.Std() + std::to_string(a.Ending) + *a.Node;
    for (auto& r : c->ResumeDefault) d += " resume " + r.Topic.Std() + std::to_string(r.Ending) + *r.Node;
    d += "\n";
  }
  std::set<ADialogNode*> seen;
  for (ADialogTree* t : E->Trees) {
    d += "tree " + std::string(*t->Topic) + (t->bImported ? " imported" : "") + "\n";
    std::vector<ADialogNode*> todo{t};
    while (!todo.empty()) {
      ADialogNode* n = todo.back();
      todo.pop_back();
      if (!n || !seen.insert(n).second) continue;
      d += Describe(n) + "\n";
      for (ADialogNode* next : n->NextNodes) todo.push_back(next);
    }
  }
  return d;
}

struct Outcome {
  std::string Actors;
  std::vector<std::string> Log;
};

Outcome Import(const std::vector<std::string>& Files, bool InPlace) {
  ImportDialog::ReadsInPlace() = InPlace;
  DialogWorld w;
  for (size_t i = 0; i < Files.size(); ++i) w.Write("R", "F" + std::to_string(i) + ".dlg", Files[i]);
  LogCapture log;
  w.Engine->LoadDialogFiles("R", "");
  Outcome o{DescribeAll(w.Engine), log.Lines()};
  for (std::string& l : o.Log)
    for (size_t at; (at = l.find(w.Folder)) != std::string::npos;) l.replace(at, w.Folder.size(), "$");
  ImportDialog::ReadsInPlace() = true;
  return o;
}

TEST(ImportInPlaceTest, SameActorsAndMessagesAsTheSectionMaps) {
  std::mt19937 rng(20261213);
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> files;
    for (int f = 1 + rng() % 3; f > 0; --f) files.push_back(RandomFile(rng));
    Outcome inPlace = Import(files, true);
    Outcome maps = Import(files, false);
    ASSERT_EQ(inPlace.Actors, maps.Actors) << "round " << round << ":\n" << files[0];
    ASSERT_EQ(inPlace.Log, maps.Log) << "round " << round << ":\n" << files[0];
  }
}

// `Text` with every line feed written as `LineEnd`.
std::string WithLineEnds(const std::string& Text, const char* LineEnd) {
  std::string out;
  for (char c : Text) {
    if (c == '\n') out += LineEnd;
    else out += c;
  }
  return out;
}

// The same files with line feeds, carriage return and line feed pairs, or
// carriage returns alone, read in place and through the section maps: one set of
// actors and messages. (A carriage return inside a random value ends its line in
// every form.)
TEST(ImportInPlaceTest, EveryKindOfLineEndReadsAlike) {
  std::mt19937 rng(13121);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> files;
    for (int f = 1 + rng() % 3; f > 0; --f) files.push_back(RandomFile(rng));
    const Outcome expected = Import(files, true);
    for (const char* lineEnd : {"\r\n", "\r"})
      for (bool inPlace : {true, false}) {
        std::vector<std::string> written;
        for (const std::string& f : files) written.push_back(WithLineEnds(f, lineEnd));
        const Outcome got = Import(written, inPlace);
        ASSERT_EQ(got.Actors, expected.Actors) << "round " << round << (inPlace ? " in place" : " maps") << ":\n"
                                               << files[0];
        ASSERT_EQ(got.Log, expected.Log) << "round " << round << ":\n" << files[0];
      }
    ASSERT_EQ(Import(files, false).Actors, expected.Actors) << "round " << round;
  }
}

// Sections of many lines: keys met past the first few dozen pairs of a section
// are found as well as the first.
TEST(ImportInPlaceTest, LongSectionsReadAsTheSectionMaps) {
  std::mt19937 rng(9412);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> files{RandomFile(rng, 120)};
    Outcome inPlace = Import(files, true);
    Outcome maps = Import(files, false);
    ASSERT_EQ(inPlace.Actors, maps.Actors) << "round " << round << ":\n" << files[0];
    ASSERT_EQ(inPlace.Log, maps.Log) << "round " << round << ":\n" << files[0];
  }
}

// Keys the import does not read beside those it does, and near misses of them:
// what a section holds of the keys it reads is found as the maps find it.
TEST(ImportInPlaceTest, UnknownAndNearKeysReadAsTheSectionMaps) {
  std::mt19937 rng(4711);
  for (int round = 0; round < 120; ++round) {
    std::vector<std::string> files;
    for (int f = 1 + rng() % 3; f > 0; --f) files.push_back(RandomFile(rng, 40, true));
    Outcome inPlace = Import(files, true);
    Outcome maps = Import(files, false);
    ASSERT_EQ(inPlace.Actors, maps.Actors) << "round " << round << ":\n" << files[0];
    ASSERT_EQ(inPlace.Log, maps.Log) << "round " << round << ":\n" << files[0];
  }
}

// The table that numbers a section's keys, against a search of the list of keys
// read, over those keys and random near misses of them.
TEST(ImportInPlaceTest, KeyNumbersAreThoseOfTheKeyList) {
  std::vector<std::string> keys;
  for (int k = 0; !ImportDialog::ReadKeyName(k).empty(); ++k) keys.emplace_back(ImportDialog::ReadKeyName(k));
  ASSERT_EQ(keys.size(), 43u);
  EXPECT_TRUE(ImportDialog::ReadKeyName(-1).empty());
  auto listed = [&](const std::string& Key) {
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == Key) return static_cast<int>(k);
    return -1;
  };
  for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(ImportDialog::ReadKeyNumber(keys[k]), static_cast<int>(k)) << keys[k];
  std::mt19937 rng(943);
  int misses = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string key = OddKey(rng, keys[rng() % keys.size()]);
    if (rng() % 4 == 0) key += std::string(1, static_cast<char>(rng() % 256));
    misses += listed(key) < 0;
    ASSERT_EQ(ImportDialog::ReadKeyNumber(key), listed(key)) << key;
  }
  EXPECT_GT(misses, 5000);
  EXPECT_EQ(ImportDialog::ReadKeyNumber(""), -1);
  EXPECT_EQ(ImportDialog::ReadKeyNumber(std::string_view("Mood\0", 5)), -1);
}

}  // namespace
