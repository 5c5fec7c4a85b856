// The folder of a conversation document as the game reads it: the document as
// its save would write it (or as an edit would leave it, to see what the edit
// does), beside the other conversation files of its folder, those open in the
// editor as they are in memory and the others as they are on disk. Every check
// of an edit asks here which node a line names, which nodes the game loads and
// which conversations it can play: the game's own reading of a folder
// (conversationfile::ConversationFolder), asked in one place.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conversationfile/ConversationFolder.h"
#include "win32/FileStamp.h"

class CNode;
class CProperty;
class CTalkwrightDoc;

class PlayedFolder {
 public:
  using SectionPlace = conversationfile::SectionPlace;

  // What an edit changes in the document, to read the folder as the edit would
  // leave it. Pointers are the document's own, not owned.
  struct Edit {
    const CNode* renamed = nullptr;  // a node that takes newName
    std::string newName;
    std::unordered_map<const CProperty*, std::string> values;  // lines that take another value
    std::unordered_set<const CProperty*> dropped;             // lines that go
    std::unordered_set<const CNode*> removed;                 // nodes that go, with every link to them
    const CNode* lifted = nullptr;   // a node that goes, its own children taking its place among its parent's links
    const CNode* moved = nullptr;    // a node whose link from its parent goes ...
    const CNode* movedTo = nullptr;  // ... to the end of this node's links
    std::unordered_set<const CNode*> unlinked;  // nodes no node's tree links lead to any more
    std::vector<std::string> speakers;          // speakers' sections made, each "[Name] Speaker=Name"
    bool Removes(const CNode* node) const { return node == lifted || removed.count(node) != 0; }
  };

  // What a file names, each name by its NameKey: enough to tell which files of
  // a folder bear on each other's reading by the game (a file's look-up finds a
  // node of another, a link names another file, two files hold one topic or
  // target) and which speakers their nodes need a controller for.
  struct Names {
    std::string stem;                          // the file's name less its extension
    std::unordered_set<std::string> sections;  // its sections' names
    std::unordered_set<std::string> lookups;   // the names its look-up lines look up
    std::unordered_set<std::string> files;     // the files its links and Controller lines name (File of File.Node)
    std::unordered_set<std::string> trees;     // its topics, abort and resume targets, and its first section
    std::unordered_set<std::string> speakers;  // the speakers its Speaker lines name
    // Adds what file names, or (section: null) what its lines and their key
    // name; name: a section's name.
    void AddFile(const conversationfile::FolderFile& file);
    void AddLine(std::string_view key, std::string_view value);
    void AddSection(std::string_view name);
  };

  // The files of a document's folder other than its own (those of the
  // document's extension, in any letters), read once and shared by the readings
  // before and after an edit. An untitled document has no folder: none.
  struct Others {
    std::string folder;     // the folder's path as the document's path gives it
    std::string ownName;    // the document's file name ("T.dlg"); empty when untitled
    std::string extension;  // the document's extension without its dot
    std::vector<std::shared_ptr<const conversationfile::FolderFile>> files;
    std::vector<const CTalkwrightDoc*> open;  // by file: the open document it was made of, null for one read from disk
    std::vector<win32::FileStamp> stamps;     // by file: the file on disk as it was read (none for an open document)
    std::vector<std::shared_ptr<const Names>> names;  // by file: what it names
    std::unordered_map<std::string, size_t> at;  // file name: its place among files
    // Names of the extension the listing had that were not read: no status (a
    // link to nothing yet), no regular file, unreadable, or holding a NUL byte
    // (by the stamp of the bytes read, none for the others). Each check looks
    // at such a name's status, and reads it again where its stamp does not show
    // it as it was: the file it comes to name may be made or written through a
    // path in another folder, which no watch of this one hears.
    std::map<std::string, win32::FileStamp> unread;
    bool part = false;  // some of the folder's files only (CTalkwrightDoc::ReadingFor)
    // Whether other holds the very files this does (the same readings, not only
    // the same bytes), under the same names.
    bool SameFiles(const Others& other) const;
  };
  // The other files of doc's folder: the open documents among them as they are
  // in memory (every other open document whose file is in the folder, on disk
  // or not), the others as on disk. A file that cannot be read, one over the
  // size limit and one holding a NUL byte are no conversation to the game
  // either, and are left out.
  //
  // Known: an earlier reading of the folder, brought up to date here: a file on
  // disk its stamp shows unchanged since it was read (win32::CompareWithDisk) is
  // taken from it as it is, so that only the files another program made,
  // changed or replaced since are read; files gone from the folder are left
  // out. keepOpen: the open documents are taken from it as well (they cannot
  // have changed since, see CTalkwrightDoc::ReadingHold); else each is read
  // from memory again.
  static std::shared_ptr<const Others> OthersOf(const CTalkwrightDoc& doc, const Others* known = nullptr,
                                                bool keepOpen = false);
  // Whether known (OthersOf(doc)) still holds doc's folder as it is, by a look
  // at each file's status alone: the same files listed in the same order, each
  // shown unchanged by its stamp (win32::FileStamp::UnchangedBy), and no open
  // document among them nor in the folder. False says nothing: OthersOf then
  // brings the reading up to date.
  static bool StillAsRead(const CTalkwrightDoc& doc, const Others& known);
  // known (OthersOf(doc)) brought up to date by the names of doc's folder that
  // changed since it was read (those its watch told, win32::ReadFolderChanges)
  // and by the status of every file it holds: a watch hears no write through a
  // name in another folder (a hard link made at any time), through a shared
  // mapping, nor a file mounted over one of the folder's names, so it says
  // where to look, never what stayed as it was. Each file of a name told, and
  // each file or name the listing took and did not read (Others::unread) whose
  // status its stamp does not show as read (win32::FileStamp::UnchangedBy), is
  // looked at again (its bytes where the status cannot tell), added or left
  // out as the listing would; the others are taken as they are. Costs one
  // status a file, and the reading of what changed. Null when that cannot
  // tell: an open document among the files or in the folder, the folder not to
  // be opened, or doc's name, folder or extension not those known was read for.
  static std::shared_ptr<const Others> ChangedBy(const CTalkwrightDoc& doc, const std::shared_ptr<const Others>& known,
                                                 const std::vector<std::string>& changed);

  // The speakers' sections of a reading, in the order the game makes them: each
  // its file's name, the speaker it speaks for (NameKey) and whether it is the
  // player's.
  using Controller = std::tuple<std::string, std::string, bool>;
  std::vector<Controller> Controllers() const;

  // doc as it is, beside the other files of its folder (OthersOf).
  explicit PlayedFolder(const CTalkwrightDoc& doc);
  // doc, changed by edit, beside others (OthersOf(doc) when null).
  PlayedFolder(const CTalkwrightDoc& doc, std::shared_ptr<const Others> others, const Edit& edit);
  PlayedFolder(const PlayedFolder&) = delete;
  PlayedFolder& operator=(const PlayedFolder&) = delete;

  const conversationfile::ConversationFolder& Game() const { return *m_game; }
  const std::shared_ptr<const Others>& OtherFiles() const { return m_others; }
  // The document's own file among the folder's.
  uint32_t OwnFile() const { return m_ownFile; }
  // The place of node's section; none for a node the edit removes.
  SectionPlace PlaceOf(const CNode* node) const;
  // The document's node at At; null when At is no section of the document.
  CNode* NodeAt(SectionPlace At) const;
  // What stays one section from one reading to another: the document's node, or
  // the section of another file (read once for both readings); null for none.
  const void* Identity(SectionPlace At) const;
  // Whether the game loads node (a conversation leads to it).
  bool Loaded(const CNode* node) const;
  // Whether the game reads the lines of the section at At: Root, a speaker's
  // section, or a node it loads.
  bool ReadByTheGame(SectionPlace At) const;
  // A line of the section at At as a box names it: "[Node] Key=Value" in the
  // document, "U.dlg [Node] Key=Value" in another file.
  std::string LineText(SectionPlace At, const conversationfile::FolderLine& Line) const;
  // A section as a box names it: "[Node]", or "U.dlg [Node]".
  std::string SectionText(SectionPlace At) const;

  // Calls Fn(section place, line) for each property line of every file, the
  // document's first.
  template <class Fn>
  void ForEachLine(Fn&& F) const {
    ForEachOwnLine(F);
    for (uint32_t f = 0; f < m_game->FileCount(); ++f)
      if (f != m_ownFile) ForEachLineOf(f, F);
  }
  // The same for the document's own lines alone.
  template <class Fn>
  void ForEachOwnLine(Fn&& F) const {
    ForEachLineOf(m_ownFile, F);
  }

 private:
  template <class Fn>
  void ForEachLineOf(uint32_t File, Fn& F) const {
    const auto& sections = m_game->File(File).Sections();
    for (uint32_t s = 0; s < sections.size(); ++s)
      for (const conversationfile::FolderLine& line : sections[s].Lines) F(SectionPlace{File, s}, line);
  }

  std::shared_ptr<const Others> m_others;
  std::unique_ptr<conversationfile::ConversationFolder> m_game;
  uint32_t m_ownFile = 0;
  std::unordered_map<const CNode*, uint32_t> m_sectionOf;  // the document's nodes by their section
};

// A line of the folder that names another section in one reading than in
// another (before and after an edit), or a node the game loaded and loads no
// more: the line (in the reading after), its section, and what it names in each.
struct Retarget {
  PlayedFolder::SectionPlace at;
  const conversationfile::FolderLine* line = nullptr;
  PlayedFolder::SectionPlace before, after;          // what the game reaches by it (ConversationFolder::Named)
  PlayedFolder::SectionPlace refersBefore, refersAfter;  // what its name refers to (ConversationFolder::Refers)
};
// The lines that name another section after an edit than before it, as the
// game reaches it or as their names refer to it (by PlayedFolder::Identity), or
// a node the game loaded before and does not load after: those of the other
// files, and the document's properties that both readings hold (the links the
// tree shows are the edit's own doing).
std::vector<Retarget> Retargeted(const PlayedFolder& before, const PlayedFolder& after);

// Lines named in a box: one a line, the first kNamedLines of them, then how
// many more there are (count: all of them).
std::string NamedLines(const std::vector<std::string>& lines, size_t count);
constexpr size_t kNamedLines = 20;

// Lines for a box: the first kNamedLines of them, and how many there are.
struct NamedLineList {
  std::vector<std::string> lines;
  size_t count = 0;
  void Add(std::string line) {
    if (count++ < kNamedLines) lines.push_back(std::move(line));
  }
  // The lines as a box names them (NamedLines).
  std::string Text() const { return NamedLines(lines, count); }
};
// The lines an edit would leave naming a node the game no longer loads (lost),
// or another node than they name now (moved): lines the game reads after it
// (those of Root, of the speakers' sections and of the nodes it loads then, in
// every file of the folder) that name a node it loads before it.
struct StrandedList {
  NamedLineList lost, moved;
  size_t Count() const { return lost.count + moved.count; }
  // The box's text after head ("[A] is not deleted"), empty when there is none.
  std::string Text(const std::string& head) const;
};
StrandedList StrandedLines(const PlayedFolder& before, const PlayedFolder& after);

// Why a change that makes the folder read as `after` in place of `before` is not
// taken, as a box says it after head; empty when it is: a conversation the game
// plays would be refused, a speaker would change sides, or lines would name a
// node no conversation leads to any more, or another node than they name now.
std::string LoadFault(const PlayedFolder& before, const PlayedFolder& after, const std::string& head);

// The document's file as the game reads its save, changed by edit: each node a
// section (tagged with the node), its property lines (tagged with the property)
// and its link lines in the order the save writes them (untagged).
std::shared_ptr<conversationfile::FolderFile> FolderFileOf(const CTalkwrightDoc& doc, const std::string& name,
                                                           const PlayedFolder::Edit& edit);
