// The reading of a whole folder that the editor asks every check of
// (conversationfile::ConversationFolder) is the engine's own: for folders of
// several files, the conversations the engine makes and their order, the
// participants, the nodes it loads and their links, the speakers of each
// conversation, and the node each name finds (ADialogEngine::GetNode) are the
// ones the reading gives. Hand-written folders show each rule; random folders of
// three files, with names that differ only in letters, links across files, to
// Root and to speakers' sections, abort targets and topics twice, hold the rest.
#include <random>

#include "FolderReadings.h"
#include "TalkrunTestSupport.h"

namespace {

using talkruntest::DialogWorld;
using namespace folderreading;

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
  EXPECT_EQ(FolderReading(folder, names), EngineReading(w.Engine, names));
}

const char kSpeakers[] = "[Root]\nController=Tobel\nController=PLAYER\n";

TEST(FolderReadingTest, EachRuleOfAFolderReadsAsTheEngineReadsIt) {
  struct Row {
    const char* what;
    Files files;
  } rows[] = {
      {"a section of the empty name is the engine's None, to a topic and to a look-up",
       {{"B.dlg", "[\n[]\nEnableNode=none\n"}, {"c.dlg", "[Top]\nEnableNode=NONE\nNextNode=B.\n"}}},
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
      {"abort targets of nodes imported first, first reference first, each name's last target its tree",
       {{"A.dlg", "[Start]\nNextNode=P\nNextNode=Q\n[P]\nAbortNode=Y\nAbortNode=X\n[Q]\nAbortNode=Z\nResumeNode=B.X\n[X]\n[Y]\n[Z]\n"},
        {"B.dlg", "[X]\n"}}},
      {"a section another file made a participant is no node to a link",
       {{"A.dlg", "[Root]\nController=B.Keeper\nConversation=Start\n[Start]\nSpeaker=Keeper\n"},
        {"B.dlg", "[Begin]\nNextNode=Keeper\n[Keeper]\nSpeaker=Keeper\n"}}},
      {"a speaker without a controller deep in a conversation, past a loop",
       {{"A.dlg", std::string(kSpeakers) + "Conversation=Go\n[Tobel]\nSpeaker=Tobel\n[PLAYER]\nSpeaker=PLAYER\n"
                  "[Go]\nSpeaker=Tobel\nNextNode=Back\n[Back]\nSpeaker=PLAYER\nNextNode=Go\nNextNode=Far\n[Far]\nSpeaker=Vessa\n"}}},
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
          case 0: text += "Controller=" + (pick(3) ? name() : target()) + "\n"; break;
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
