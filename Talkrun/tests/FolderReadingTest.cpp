// The reading of a whole folder that the editor asks every check of
// (conversationfile::ConversationFolder) is the engine's own: for folders of
// several files, the conversations the engine makes and their order, the
// participants, the nodes it loads and their links, the speakers of each
// conversation, and the node each name finds (ADialogEngine::GetNode) are the
// ones the reading gives. Hand-written folders show each rule; random folders of
// three files, with names that differ only in letters, links across files, to
// Root and to speakers' sections, abort targets and topics twice, hold the rest.
#include <random>
#include <set>

#include "TalkrunTestSupport.h"
#include "conversationfile/ConversationFolder.h"

namespace {

using talkruntest::DialogWorld;
namespace cf = conversationfile;

// A folder: its files by name, each with its text.
using Files = std::vector<std::pair<std::string, std::string>>;

// Each section's own LongText, "<file>/<section>", after its section line: the
// engine's node is then known by the section it was read from, whatever
// spelling the name table keeps of its name.
std::string Marked(const std::string& File, const std::string& Text) {
  std::string out;
  cf::ForEachLine(Text, [&](std::string_view line) {
    out += std::string(line) + "\n";
    const cf::Line read = cf::ReadLine(line);
    if (read.Kind == cf::LineKind::Section) out += "LongText=" + File + "/" + std::string(read.Name) + "\n";
  });
  return out;
}

std::string Id(const ADialogNode* Node) { return Node ? Node->LongText.Std() : "none"; }

// Every name a row looks up: each section's name, in its own letters and all in
// capitals, and a name no section has.
std::vector<std::string> NamesOf(const Files& Folder) {
  std::set<std::string> names{"Nowhere"};
  for (const auto& [file, text] : Folder)
    cf::ForEachLine(text, [&](std::string_view line) {
      const cf::Line read = cf::ReadLine(line);
      if (read.Kind != cf::LineKind::Section || read.Name.empty()) return;
      names.emplace(read.Name);
      std::string upper(read.Name);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      names.insert(upper);
    });
  return {names.begin(), names.end()};
}

// What the engine made of the folder, written out.
std::string EngineReading(const DialogWorld& W, const std::vector<std::string>& Names) {
  std::string out = "trees:\n";
  std::set<ADialogNode*> loaded;
  for (ADialogTree* tree : W.Engine->Trees) {
    ADialogNode* root = tree->NextNodes.Num() > 0 ? tree->NextNodes(0) : nullptr;
    out += "  " + cf::NameKey(*tree->Topic) + " " + Id(root) + (tree->bImported ? " imported" : "") + " speakers";
    bool voiced = false, controlled = true;
    for (const FString& s : tree->Speakers) {
      out += " '" + cf::NameKey(s.Std()) + "'";
      if (s.IsEmpty()) continue;
      voiced = true;
      controlled = controlled && ADialogEngine::StringToDC(W.Engine, s) != nullptr;
    }
    out += voiced && controlled ? " playable\n" : "\n";
    std::vector<ADialogNode*> stack{root};
    while (!stack.empty()) {
      ADialogNode* n = stack.back();
      stack.pop_back();
      if (!n || !loaded.insert(n).second) continue;
      for (ADialogNode* next : n->NextNodes) stack.push_back(next);
    }
  }
  out += "participants:\n";
  for (ADialogController* p : W.Engine->Participants)
    out += "  " + cf::NameKey(p->SpeakerName.Std()) + (p->IsA(ADialogControllerPlayer::StaticClass()) ? " player\n" : "\n");
  std::set<std::string> lines;
  for (ADialogNode* n : loaded) {
    std::string line = "  " + Id(n) + " >";
    for (ADialogNode* next : n->NextNodes) line += " " + Id(next);
    lines.insert(line + "\n");
  }
  out += "loaded:\n";
  for (const std::string& line : lines) out += line;
  out += "look-ups:\n";
  for (const std::string& name : Names) out += "  " + name + " " + Id(ADialogEngine::GetNode(W.Engine, FName(name.c_str(), FNAME_Add))) + "\n";
  return out;
}

// The same, as the folder's reading gives it.
std::string FolderReading(const cf::ConversationFolder& F, const std::vector<std::string>& Names) {
  auto id = [&](cf::SectionPlace at) {
    return at ? F.File(at.File).Name() + "/" + std::string(F.SectionAt(at).Name) : std::string("none");
  };
  std::string out = "trees:\n";
  for (const cf::ConversationFolder::Tree& t : F.Trees()) {
    out += "  " + cf::NameKey(t.Topic) + " " + id(t.Root) + (t.Imported ? " imported" : "") + " speakers";
    for (std::string_view s : F.SpeakersOf(t)) out += " '" + cf::NameKey(s) + "'";
    out += F.Playable(t) ? " playable\n" : "\n";
  }
  out += "participants:\n";
  for (const cf::ConversationFolder::Participant& p : F.Participants())
    out += "  " + cf::NameKey(p.Speaker) + (p.Player ? " player\n" : "\n");
  std::set<std::string> lines;
  for (uint32_t f = 0; f < F.FileCount(); ++f)
    for (uint32_t s = 0; s < F.File(f).Sections().size(); ++s) {
      const cf::SectionPlace at{f, s};
      if (!F.Loaded(at)) continue;
      std::string line = "  " + id(at) + " >";
      for (cf::SectionPlace next : F.NextNodes(at)) line += " " + id(next);
      lines.insert(line + "\n");
    }
  out += "loaded:\n";
  for (const std::string& line : lines) out += line;
  out += "look-ups:\n";
  for (const std::string& name : Names) out += "  " + name + " " + id(F.Lookup(name)) + "\n";
  return out;
}

// Loads the folder both ways and compares.
void ExpectOneReading(const Files& Folder, const std::string& What) {
  SCOPED_TRACE(What);
  DialogWorld w;
  std::vector<std::shared_ptr<const cf::FolderFile>> files;
  for (const auto& [name, text] : Folder) {
    const std::string marked = Marked(name, text);
    w.Write("F", name, marked);
    auto file = std::make_shared<cf::FolderFile>(name);
    file->Read(marked);
    files.push_back(file);
  }
  w.Engine->LoadDialogFiles("F", "");
  const cf::ConversationFolder folder(files, "dlg");
  const std::vector<std::string> names = NamesOf(Folder);
  EXPECT_EQ(FolderReading(folder, names), EngineReading(w, names));
}

const char kSpeakers[] = "[Root]\nController=Tobel\nController=PLAYER\n";

TEST(FolderReadingTest, EachRuleOfAFolderReadsAsTheEngineReadsIt) {
  struct Row {
    const char* what;
    Files files;
  } rows[] = {
      {"files in name order, letters aside: a look-up finds the first file's node",
       {{"T.dlg", "[Start]\nEnableNode=yes\nNextNode=yes\n[yes]\n"}, {"a.dlg", "[Hello]\nNextNode=Yes\n[Yes]\n"}}},
      {"a name in other letters is the same name to a look-up, within a file, in tree order",
       {{"T.dlg", "[Root]\nConversation=B\nConversation=A\n[A]\nNextNode=x\n[x]\n[B]\nNextNode=X\n[X]\n"}}},
      {"a node renamed onto a later file's name is found first",
       {{"T.dlg", "[Start]\nNextNode=Zed\n[Zed]\n"}, {"Z.dlg", "[Top]\nEnableNode=Zed\nNextNode=Zed\n[Zed]\n"}}},
      {"links across files, the file named in other letters, a file and a node not there",
       {{"A.dlg", "[Start]\nNextNode=b.Mid\nNextNode=B.mid\nNextNode=C.Mid\nNextNode=B.\n"},
        {"B.dlg", "[Top]\n[Mid]\nNextNode=A.Start\n"}}},
      {"links to Root and to a speaker's section are not followed, in the file or across",
       {{"A.dlg", std::string(kSpeakers) + "Conversation=Start\n[Tobel]\nSpeaker=Tobel\n[PLAYER]\nSpeaker=PLAYER\n"
                                           "[Start]\nSpeaker=Tobel\nNextNode=Root\nNextNode=Tobel\nNextNode=B.Tobel\n"},
        {"B.dlg", "[Tobel]\nNextNode=A.Root\n"}}},
      {"speakers of several files, the player named in small letters, a speaker without controller",
       {{"A.dlg", "[Root]\nController=player\nController=Mara\nConversation=Hi\n[player]\nSpeaker=Me\n[Mara]\nSpeaker=mara\n"
                  "[Hi]\nSpeaker=Mara\nNextNode=Bye\n[Bye]\nSpeaker=me\n"},
        {"B.dlg", "[Root]\nConversation=Lone\n[Lone]\nSpeaker=Vessa\n"},
        {"C.dlg", "[Mute]\nNextNode=Quiet\n[Quiet]\n"}}},
      {"abort and resume targets become trees after the others, by first naming",
       {{"A.dlg", "[Start]\nAbortNode=Off, Topic\nResumeNode=B.Back\nNextNode=Next\n[Next]\nAbortNode=Off2\n[Off]\n[Off2]\n"},
        {"B.dlg", "[Root]\nController=Tobel\nConversation=Go\n[Tobel]\nSpeaker=Tobel\nAbortNode=Gone\n[Go]\n[Gone]\n[Back]\n"}}},
      {"a topic twice, in two files and in one",
       {{"A.dlg", "[Root]\nConversation=Start\nConversation=Start\nConversation=Other\n[Start]\n[Other]\nNextNode=Start\n"},
        {"B.dlg", "[Root]\nConversation=Start\n[Start]\n"}}},
      {"a repeated section adds its lines to the first; a loop is followed once",
       {{"A.dlg", "[Start]\nNextNode=B\n[B]\nNextNode=Start\n[Start]\nNextNode=C\n[C]\nNextNode=B\n"}}},
      {"a file without sections and one whose first section is a comment's neighbour",
       {{"A.dlg", "// nothing here\n"}, {"B.dlg", "// note\n[First]\nNextNode=Second\n[Second]\n"}}},
  };
  for (const Row& row : rows) ExpectOneReading(row.files, row.what);
}

// Random folders of three files. The names are few, and some differ only in
// letters, so that every kind of line often names an existing section of the
// file or of another, in its letters or not.
Files RandomFolder(std::mt19937& Random) {
  static const char* const kNames[] = {"Start", "start", "Yes", "yes", "Bye", "Mara", "PLAYER", "Tobel", "Root", "Off"};
  static const char* const kFiles[] = {"A.dlg", "b.dlg", "C.dlg"};
  auto pick = [&](size_t n) { return static_cast<size_t>(Random() % n); };
  auto name = [&] { return std::string(kNames[pick(std::size(kNames))]); };
  auto target = [&] {
    switch (pick(6)) {
      case 0: return std::string("A.") + name();
      case 1: return std::string("B.") + name();  // b.dlg in other letters
      case 2: return std::string("D.") + name();  // no such file
      default: return name();
    }
  };
  Files folder;
  for (const char* file : kFiles) {
    std::string text;
    const size_t sections = 1 + pick(6);
    for (size_t s = 0; s < sections; ++s) {
      const std::string section = pick(5) == 0 ? std::string("Root") : name();
      text += "[" + section + "]\n";
      const size_t lines = pick(5);
      for (size_t l = 0; l < lines; ++l) {
        switch (pick(8)) {
          case 0: text += "Controller=" + name() + "\n"; break;
          case 1: text += "Conversation=" + target() + "\n"; break;
          case 2: text += "Speaker=" + name() + "\n"; break;
          case 3: text += "EnableNode=" + name() + "\n"; break;
          case 4: text += std::string(pick(2) ? "AbortNode=" : "ResumeNode=") + target() + "\n"; break;
          default: text += "NextNode=" + target() + "\n"; break;
        }
      }
    }
    folder.push_back({file, text});
  }
  return folder;
}

TEST(FolderReadingTest, RandomFoldersReadAsTheEngineReadsThem) {
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const Files folder = RandomFolder(random);
    std::string shown;
    for (const auto& [name, text] : folder) shown += "--- " + name + "\n" + text;
    ExpectOneReading(folder, "seed " + std::to_string(seed) + "\n" + shown);
    if (HasFailure()) break;
  }
}

}  // namespace
