// How the game reads a folder of conversation files as a whole: the files it
// lists and their order, the conversations (trees) it makes of them and the
// order it keeps them in, the section each line names (a link, a Controller
// line, a node looked up by name), the nodes it loads, and the controller that
// speaks each speaker's lines. The runtime loads a folder so; the editor asks
// every check here, its open documents taken as they are in memory, so that what
// it allows is what the game then plays. The runtime's tests hold this reading
// to the engine's own look-ups.
//
// Reading a folder, the game takes its files in name order (FileNameOrder). Of a
// file with Root it makes a participant of each section a Controller line names
// (the player of one that "PLAYER" names, in any letters) and a conversation
// (a tree) of each node a Conversation line names; of a file without Root, one
// tree of its first section. A section is imported when a line first names it:
// its links (NextNode), abort and resume targets are imported then, depth first,
// the first line first. After the last file, each abort or resume target becomes
// a tree of its own as well (an imported tree), in the order the targets were
// first named. A node looked up by name (a topic, EnableNode, DisableNode and
// their OnExit forms) is the first node of that name, in any letters, met going
// through the trees in order, each depth first along its links.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "conversationfile/ConversationFile.h"

namespace conversationfile {

// The order the game lists a folder's files in: by name without regard to the
// case of letters (A to Z), then byte by byte.
inline bool FileNameOrder(std::string_view A, std::string_view B) {
  auto lower = [](char C) { return static_cast<unsigned char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C); };
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i)
    if (lower(A[i]) != lower(B[i])) return lower(A[i]) < lower(B[i]);
  if (A.size() != B.size()) return A.size() < B.size();
  return A < B;
}

// A map by name the way the engine takes names: without regard to the case of
// letters (SameName). Its keys are views, which must outlive it.
struct NameKeyHash {
  size_t operator()(std::string_view S) const {
    // The empty name is None to the comparison: it hashes as None does.
    if (S.empty()) S = "None";
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : S) h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 0x100000001b3ull;
    return static_cast<size_t>(h);
  }
};
struct NameKeyEqual {
  bool operator()(std::string_view A, std::string_view B) const { return SameName(A, B); }
};
template <class V>
using NameKeyMap = std::unordered_map<std::string_view, V, NameKeyHash, NameKeyEqual>;

// The first token of a line's value, as the game reads a name from it.
inline std::string_view FirstTokenOf(std::string_view Value) {
  std::string_view line = ValueText(Value);
  return NextToken(line, kTokenSeparator);
}

// A reference with the file it names left off ("Node" of "File.Node").
inline std::string_view Unscoped(std::string_view Target) {
  const size_t dot = Target.find('.');
  return dot == std::string_view::npos ? Target : Target.substr(dot + 1);
}

// A property line of a section: its key and value as ReadLine gives them. Tag is
// the caller's own (the editor's property), null for a line read from a file.
struct FolderLine {
  std::string_view Key;
  std::string_view Value;
  const void* Tag = nullptr;
};

// A section: its name and property lines in file order. Tag is the caller's own
// (the editor's node), null for a section read from a file.
struct FolderSection {
  std::string_view Name;
  std::vector<FolderLine> Lines;
  const void* Tag = nullptr;
};

// One conversation file of a folder, as the game reads it. The names, keys and
// values of its sections are views: into the bytes the file read, into texts it
// keeps (Keep), or into the caller's own texts, which must outlive the file.
class FolderFile {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);
  // Name: the file's name as the folder spells it ("T.dlg").
  explicit FolderFile(std::string Name) : m_name(std::move(Name)) {}
  FolderFile(const FolderFile&) = delete;
  FolderFile& operator=(const FolderFile&) = delete;

  const std::string& Name() const { return m_name; }
  const std::vector<FolderSection>& Sections() const { return m_sections; }
  // The bytes Read read (empty for a file made section by section).
  const std::string& Bytes() const { return m_bytes; }
  // Room for Count sections, so that a file made section by section grows once.
  void ReserveSections(size_t Count) {
    m_sections.reserve(Count);
    m_index.reserve(Count);
  }
  // Room for Count lines in the section at Index.
  void ReserveLines(size_t Index, size_t Count) { m_sections[Index].Lines.reserve(Count); }

  // Reads the sections of a file's bytes, which the file keeps: every section in
  // file order, a repeated name's lines added to the first section of that name,
  // and each one's property lines; lines above the first section, comments and
  // text set nothing. Bytes holding a NUL byte are no conversation file to either
  // program: nothing of them is read.
  void Read(std::string Bytes) {
    m_bytes = std::move(Bytes);
    if (HoldsNul(m_bytes)) return;
    size_t current = npos;
    ForEachLine(m_bytes, [&](std::string_view Text) {
      const Line line = ReadLine(Text);
      if (line.Kind == LineKind::Section) current = Section(line.Name);
      else if (line.Kind == LineKind::Property && current != npos) AddLine(current, line.Name, line.Value);
    });
  }
  // The index of the section named Name, made after the others when the file has
  // none of that name (with Tag).
  size_t Section(std::string_view Name, const void* Tag = nullptr) {
    auto [it, added] = m_index.emplace(Name, m_sections.size());
    if (added) m_sections.push_back(FolderSection{Name, {}, Tag});
    return it->second;
  }
  // Adds a line to the section at Index.
  void AddLine(size_t Index, std::string_view Key, std::string_view Value, const void* Tag = nullptr) {
    m_sections[Index].Lines.push_back(FolderLine{Key, Value, Tag});
  }
  // A text made by the caller, kept as long as the file; returns a view of it.
  std::string_view Keep(std::string Text) { return m_texts.emplace_back(std::move(Text)); }
  // The index of the section named Name exactly; npos when none.
  size_t Find(std::string_view Name) const {
    auto it = m_index.find(Name);
    return it == m_index.end() ? npos : it->second;
  }

 private:
  std::string m_name;
  std::string m_bytes;              // the bytes read, which sections read from files view
  std::deque<std::string> m_texts;  // texts kept for the caller (a deque: they never move)
  std::vector<FolderSection> m_sections;
  std::unordered_map<std::string_view, size_t> m_index;  // first section of each name
};

// A section of a folder: its file's place in the folder's order, and its own
// place among that file's sections. A default place is none.
struct SectionPlace {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t File = kNone;
  uint32_t Section = kNone;
  explicit operator bool() const { return File != kNone; }
  bool operator==(const SectionPlace&) const = default;
};

// A folder of conversation files as the game reads it (see the top of this file).
// Made once, then only asked: it reads its files as they are when it is made.
// Work and memory follow the files' size: every walk keeps its own stack.
class ConversationFolder {
 public:
  // A conversation: its topic, the node it starts at, and whether it was made for
  // an abort or resume target.
  struct Tree {
    std::string_view Topic;
    SectionPlace Root;
    bool Imported = false;
  };
  // A participant: the section a Controller line names, whether it is the player,
  // and the speaker it speaks for (its first Speaker line's name).
  struct Participant {
    SectionPlace Section;
    bool Player = false;
    std::string_view Speaker;
  };

  // Files: the folder's conversation files, in any order (they are taken in the
  // game's). Extension: the folder's file extension, without its dot ("dlg"): a
  // reference "File.Node" looks for File.<Extension>, the name as written first,
  // else the first file of that name in other letters.
  ConversationFolder(std::vector<std::shared_ptr<const FolderFile>> Files, std::string Extension)
      : m_files(std::move(Files)), m_extension(std::move(Extension)) {
    std::stable_sort(m_files.begin(), m_files.end(),
                     [](const auto& A, const auto& B) { return FileNameOrder(A->Name(), B->Name()); });
    Index();
    Import();
    Walk();
  }
  ConversationFolder(const ConversationFolder&) = delete;
  ConversationFolder& operator=(const ConversationFolder&) = delete;

  size_t FileCount() const { return m_files.size(); }
  // The file at a place of the game's order.
  const FolderFile& File(size_t Index) const { return *m_files[Index]; }
  // The place of the file named Name exactly; npos when none.
  size_t FileNamed(std::string_view Name) const {
    for (size_t i = 0; i < m_files.size(); ++i)
      if (m_files[i]->Name() == Name) return i;
    return FolderFile::npos;
  }
  const FolderSection& SectionAt(SectionPlace At) const { return m_files[At.File]->Sections()[At.Section]; }

  // What a section is to the game, by its own file: Root, a participant's (a
  // Controller line of its file's Root names it) or a node.
  SectionKind KindOf(SectionPlace At) const {
    const FileInfo& info = m_info[At.File];
    if (At.Section == info.Root) return SectionKind::Root;
    if (info.Participants.count(SectionAt(At).Name)) return SectionKind::Participant;
    return SectionKind::Node;
  }
  // The section a reference in the file at File reaches ("Node", or "File.Node"
  // for a section of another file), as a link (Node: a node only, never Root nor
  // a participant's section) or a Controller line; none when it reaches none.
  SectionPlace Reference(size_t File, std::string_view Target, bool Node) const {
    const size_t dot = Target.find('.');
    if (dot != std::string_view::npos) {
      File = FileReferenced(Target.substr(0, dot));
      if (File == FolderFile::npos) return {};
    }
    return InFile(File, Target.substr(dot == std::string_view::npos ? 0 : dot + 1), Node);
  }
  // The first section of each name in other letters, of each file and of all.
  void IndexByKey() const {
    m_byKey.assign(m_files.size(), {});
    for (size_t f = 0; f < m_files.size(); ++f) {
      const auto& sections = m_files[f]->Sections();
      for (uint32_t sec = 0; sec < sections.size(); ++sec) {
        m_anyByKey.emplace(sections[sec].Name, m_base[f] + sec);
        m_byKey[f].emplace(sections[sec].Name, sec);
      }
    }
  }
  // The file a reference's File part names: File.<extension> as written, else
  // the first of that name in other letters; npos when none. A file's name never
  // holds a path: a part that does names none.
  size_t FileReferenced(std::string_view Part) const {
    if (Part.find_first_of("\\/:") != std::string_view::npos) return FolderFile::npos;
    std::string wanted(Part);
    wanted += '.';
    wanted += m_extension;
    if (auto it = m_fileByName.find(wanted); it != m_fileByName.end()) return it->second;
    if (auto it = m_fileByKey.find(wanted); it != m_fileByKey.end()) return it->second;
    return FolderFile::npos;
  }
  // The node the game finds by Name (GetNode): the first of that name, in any
  // letters, met going through the trees in order, each depth first; none when
  // no loaded node has it.
  SectionPlace Lookup(std::string_view Name) const {
    auto it = m_firstOf.find(Name);
    return it == m_firstOf.end() ? SectionPlace{} : Place(it->second);
  }
  // What the line Key=Value of the section at From names, as the game reads it
  // (NameUseOf): the section a link or a Controller line reaches, or the node a
  // look-up finds; none when it names none.
  SectionPlace Named(SectionPlace From, std::string_view Key, std::string_view Value) const {
    const NameUse use = NameUseOf(KindOf(From), Key);
    if (use == NameUse::NoName) return {};
    const std::string_view token = FirstTokenOf(Value);
    switch (use) {
      case NameUse::Link: {
        const SectionPlace to = Reference(From.File, token, true);
        // A section the game made a participant of is no node, wherever it lies.
        return to && m_kind[Id(to)] > kNode ? SectionPlace{} : to;
      }
      case NameUse::Lookup:
        return Lookup(token);
      case NameUse::Participant:
        return Reference(From.File, token, false);
      case NameUse::NoName:
        break;
    }
    return {};
  }
  // The section the line Key=Value of the section at From names by its name,
  // whether or not the game follows the line there: the section a link or a
  // Controller line names (of whatever kind), or, for a look-up by name, the
  // node the game finds, else the section of that name (as written, else in
  // other letters) in From's file, else in the first file that has one; none
  // when no section has the name. What a line refers to, for an edit that keeps
  // every line naming what it names.
  SectionPlace Refers(SectionPlace From, std::string_view Key, std::string_view Value) const {
    const NameUse use = NameUseOf(KindOf(From), Key);
    if (use == NameUse::NoName) return {};
    const std::string_view token = FirstTokenOf(Value);
    if (use != NameUse::Lookup) return Reference(From.File, token, false);
    if (const SectionPlace found = Lookup(token)) return found;
    if (const size_t own = m_files[From.File]->Find(token); own != FolderFile::npos)
      return {From.File, static_cast<uint32_t>(own)};
    // Looked for so seldom (a name the game finds nowhere) that the index is
    // made when first asked.
    if (m_anyByKey.empty()) IndexByKey();
    if (auto it = m_byKey[From.File].find(token); it != m_byKey[From.File].end()) return {From.File, it->second};
    auto it = m_anyByKey.find(token);
    return it == m_anyByKey.end() ? SectionPlace{} : Place(it->second);
  }
  // Whether the game loads the node: a tree leads to it.
  bool Loaded(SectionPlace At) const { return m_loaded[Id(At)] != 0; }
  // The nodes a node links to, in the order the game follows them; none for a
  // section the game does not load as a node.
  std::vector<SectionPlace> NextNodes(SectionPlace At) const {
    std::vector<SectionPlace> out;
    for (uint32_t to : m_next[Id(At)]) out.push_back(Place(to));
    return out;
  }
  // The conversations in the game's order: those of Root's Conversation lines
  // and of files without Root, file by file, then the imported ones.
  const std::vector<Tree>& Trees() const { return m_trees; }
  // The conversation the game plays for Topic (the first of that topic, in any
  // letters); null when none.
  const Tree* TreeOf(std::string_view Topic) const {
    for (const Tree& t : m_trees)
      if (SameName(t.Topic, Topic)) return &t;
    return nullptr;
  }
  // The participants, in the order the game made them, each once.
  const std::vector<Participant>& Participants() const { return m_participants; }
  // The participant whose lines a node of Speaker says (the first that speaks
  // for that name, in any letters); null when none does.
  const Participant* ControllerOf(std::string_view Speaker) const {
    auto it = m_controllerOf.find(Speaker);
    return it == m_controllerOf.end() ? nullptr : &m_participants[it->second];
  }
  // The speaker of a section: its first Speaker line's name ("" without one).
  std::string_view SpeakerOf(SectionPlace At) const { return m_speaker[Id(At)]; }
  // The speakers of a conversation's nodes, in the order a depth-first walk
  // meets them, each once (in any letters), "" included: those a game plays it
  // with.
  std::vector<std::string_view> SpeakersOf(const Tree& T) const {
    std::vector<std::string_view> out;
    ForEachReached(Id(T.Root), [&](uint32_t id) {
      const std::string_view s = m_speaker[id];
      if (std::none_of(out.begin(), out.end(), [&](std::string_view o) { return SameName(o, s); })) out.push_back(s);
    });
    return out;
  }
  // Whether the conversation leads to the node at At (its start included).
  bool Reaches(const Tree& T, SectionPlace At) const {
    bool found = false;
    const uint32_t wanted = Id(At);
    ForEachReached(Id(T.Root), [&](uint32_t id) { found = found || id == wanted; });
    return found;
  }
  // Whether any of the conversations leads to the node at At (a start
  // included): one walk over them all, each node met once.
  bool AnyReaches(const std::vector<const Tree*>& Ts, SectionPlace At) const {
    std::vector<uint8_t> seen(m_kind.size(), 0);
    const uint32_t wanted = Id(At);
    bool found = false;
    for (const Tree* t : Ts) {
      DepthFirst(Id(t->Root), seen, [&](uint32_t id) { found = found || id == wanted; });
      if (found) return true;
    }
    return false;
  }
  // Whether the game can play the conversation once it is chosen: its nodes name
  // a speaker, and each speaker they name has a controller. (A conversation of
  // no speaker, or of one without a controller, is refused.)
  bool Playable(const Tree& T) const {
    if (m_reach.empty()) Reach();
    const uint8_t flags = m_reach[Id(T.Root)];
    return (flags & kVoiced) && !(flags & kUncontrolled);
  }

 private:
  // What the game made of a section when a line first named it.
  enum : uint8_t { kNotImported = 0, kNode = 1, kDefault = 2, kPlayer = 3 };
  // What a node's reach holds, for Playable.
  enum : uint8_t { kVoiced = 1, kUncontrolled = 2 };

  struct FileInfo {
    uint32_t Root = SectionPlace::kNone;                     // the section Root, if any
    std::unordered_set<std::string_view> Participants;       // the names Root's Controller lines give
  };

  uint32_t Id(SectionPlace At) const { return m_base[At.File] + At.Section; }
  SectionPlace Place(uint32_t Id) const {
    const auto at = std::upper_bound(m_base.begin(), m_base.end(), Id) - 1;
    const uint32_t file = static_cast<uint32_t>(at - m_base.begin());
    return {file, Id - *at};
  }
  const FolderSection& SectionOf(uint32_t Id) const { return SectionAt(Place(Id)); }

  void Index() {
    uint32_t total = 0;
    m_base.reserve(m_files.size());
    m_info.resize(m_files.size());
    for (size_t f = 0; f < m_files.size(); ++f) {
      const FolderFile& file = *m_files[f];
      m_base.push_back(total);
      total += static_cast<uint32_t>(file.Sections().size());
      m_fileByName.emplace(file.Name(), f);
      m_fileByKey.emplace(file.Name(), f);  // the first of its letters, in the game's order
      const size_t root = file.Find("Root");
      if (root == FolderFile::npos) continue;
      m_info[f].Root = static_cast<uint32_t>(root);
      for (const FolderLine& l : file.Sections()[root].Lines)
        if (l.Key == "Controller") m_info[f].Participants.insert(FirstTokenOf(l.Value));
    }
    m_kind.assign(total, kNotImported);
    m_next.assign(total, {});
    m_linkedFrom.assign(total, SectionPlace::kNone);
    m_loaded.assign(total, 0);
    m_speaker.assign(total, std::string_view());
    for (uint32_t id = 0; id < total; ++id)
      for (const FolderLine& l : SectionOf(id).Lines)
        if (l.Key == "Speaker") {
          m_speaker[id] = FirstTokenOf(l.Value);
          break;
        }
  }
  // The section Name of the file at File (no file part); a node only when Node.
  SectionPlace InFile(size_t File, std::string_view Name, bool Node) const {
    const FolderFile& file = *m_files[File];
    const size_t at = file.Find(Name);
    if (at == FolderFile::npos) return {};
    const SectionPlace place{static_cast<uint32_t>(File), static_cast<uint32_t>(at)};
    if (Node && KindOf(place) != SectionKind::Node) return {};
    return place;
  }

  // ---- the import ----
  // A reference of the section being read (in the file at File) to a section
  // made Kind when first named: the section, or kNone when none (or a section
  // made another kind before).
  uint32_t ImportReference(size_t File, std::string_view Target, uint8_t Kind) {
    return Made(Reference(File, Target, Kind == kNode), Kind);
  }
  uint32_t Made(SectionPlace At, uint8_t Kind) {
    if (!At) return SectionPlace::kNone;
    const uint32_t id = Id(At);
    if (m_kind[id] == kNotImported) {
      m_kind[id] = Kind;
      m_pending.push_back(id);
    }
    return m_kind[id] == Kind ? id : SectionPlace::kNone;
  }
  // Imports what is pending, depth first, each section's references first
  // reference first.
  void WorkThrough() {
    while (!m_pending.empty()) {
      const uint32_t id = m_pending.back();
      m_pending.pop_back();
      const size_t before = m_pending.size();
      ImportSection(id);
      std::reverse(m_pending.begin() + static_cast<std::ptrdiff_t>(before), m_pending.end());
    }
  }
  void ImportSection(uint32_t Id) {
    const SectionPlace at = Place(Id);
    const FolderSection& section = SectionAt(at);
    if (m_kind[Id] == kNode)
      for (const FolderLine& l : section.Lines)
        if (l.Key == "NextNode") {
          const uint32_t to = ImportReference(at.File, FirstTokenOf(l.Value), kNode);
          // Each link once: the node last linked to it from is marked on it, so
          // that a node of many links costs no search of them per link.
          if (to != SectionPlace::kNone && m_linkedFrom[to] != Id) {
            m_linkedFrom[to] = Id;
            m_next[Id].push_back(to);
          }
        }
    for (const std::string_view key : {std::string_view("AbortNode"), std::string_view("ResumeNode")})
      for (const FolderLine& l : section.Lines)
        if (l.Key == key) {
          const std::string_view target = FirstTokenOf(l.Value);
          const uint32_t to = ImportReference(at.File, target, kNode);
          const std::string_view name = Unscoped(target);
          auto [it, added] = m_targetIndex.emplace(name, m_targets.size());
          if (added) m_targets.push_back({name, to});
          else m_targets[it->second].second = to;
        }
  }
  void AddTree(std::string_view Topic, uint32_t Root, bool Imported) {
    if (Root == SectionPlace::kNone) return;
    // A topic named again for the same node is one conversation.
    if (!Imported && !m_topicRoots.emplace(NameKey(Topic), Root).second) return;
    m_trees.push_back({Topic, Place(Root), Imported});
  }
  void Import() {
    for (size_t f = 0; f < m_files.size(); ++f) {
      const FolderFile& file = *m_files[f];
      if (m_info[f].Root != SectionPlace::kNone) {
        const FolderSection& root = file.Sections()[m_info[f].Root];
        for (const FolderLine& l : root.Lines)
          if (l.Key == "Controller") {
            const std::string_view name = FirstTokenOf(l.Value);
            const bool player = SameName(name, "PLAYER");
            const uint32_t id = ImportReference(f, name, player ? kPlayer : kDefault);
            WorkThrough();
            if (id != SectionPlace::kNone &&
                std::none_of(m_participants.begin(), m_participants.end(), [&](const Participant& p) { return Id(p.Section) == id; }))
              m_participants.push_back({Place(id), player, m_speaker[id]});
          }
        for (const FolderLine& l : root.Lines)
          if (l.Key == "Conversation") {
            const std::string_view target = FirstTokenOf(l.Value);
            const uint32_t id = ImportReference(f, target, kNode);
            WorkThrough();
            AddTree(Unscoped(target), id, false);
          }
      } else if (!file.Sections().empty()) {
        // A file without Root is one conversation from its first section, named
        // as it is: a '.' in the name is no file part here.
        const std::string_view name = file.Sections().front().Name;
        const uint32_t id = Made(InFile(f, name, true), kNode);
        WorkThrough();
        AddTree(name, id, false);
      }
    }
    for (const auto& [name, id] : m_targets) AddTree(name, id, true);
    for (size_t i = 0; i < m_participants.size(); ++i) m_controllerOf.emplace(m_participants[i].Speaker, i);
  }

  // ---- the walks ----
  // Calls Fn(id) for each node reached from Root that Seen does not mark yet,
  // depth first, links in order, marking each.
  template <class Fn>
  void DepthFirst(uint32_t Root, std::vector<uint8_t>& Seen, Fn&& F) const {
    if (Seen[Root]) return;
    std::vector<std::pair<uint32_t, size_t>> stack;
    Seen[Root] = 1;
    F(Root);
    stack.push_back({Root, 0});
    while (!stack.empty()) {
      auto& [id, next] = stack.back();
      if (next >= m_next[id].size()) {
        stack.pop_back();
        continue;
      }
      const uint32_t to = m_next[id][next++];
      if (Seen[to]) continue;
      Seen[to] = 1;
      F(to);
      stack.push_back({to, 0});
    }
  }
  // Calls Fn(id) for each node reached from Root, depth first, links in order,
  // each once.
  template <class Fn>
  void ForEachReached(uint32_t Root, Fn&& F) const {
    std::vector<uint8_t> seen(m_kind.size(), 0);
    DepthFirst(Root, seen, F);
  }
  // The loaded nodes, and the first node of each name the look-up meets. What an
  // earlier tree reached holds everything reachable from it, so a later tree
  // that meets it meets no name there first: one walk over every tree, each node
  // once, gives the look-up's answers.
  void Walk() {
    m_firstOf.reserve(m_kind.size());
    for (const Tree& t : m_trees)
      DepthFirst(Id(t.Root), m_loaded, [&](uint32_t id) { m_firstOf.emplace(SectionOf(id).Name, id); });
  }
  // What each loaded node's reach holds (kVoiced, kUncontrolled): one pass over
  // the strongly connected parts of the links (Tarjan's, with its own stack),
  // each part taking what the parts it leads to hold.
  void Reach() const {
    const uint32_t n = static_cast<uint32_t>(m_kind.size());
    m_reach.assign(n, 0);
    std::vector<uint8_t> own(n, 0);
    for (uint32_t id = 0; id < n; ++id) {
      if (!m_loaded[id]) continue;
      const std::string_view s = m_speaker[id];
      if (!s.empty()) own[id] = kVoiced | (ControllerOf(s) ? 0 : kUncontrolled);
    }
    constexpr uint32_t kUnvisited = UINT32_MAX;
    std::vector<uint32_t> index(n, kUnvisited), low(n, 0);
    std::vector<uint8_t> onStack(n, 0);
    std::vector<uint32_t> parts;  // Tarjan's stack
    std::vector<std::pair<uint32_t, size_t>> calls;
    uint32_t counter = 0;
    for (uint32_t start = 0; start < n; ++start) {
      if (!m_loaded[start] || index[start] != kUnvisited) continue;
      auto visit = [&](uint32_t id) {
        index[id] = low[id] = counter++;
        parts.push_back(id);
        onStack[id] = 1;
        calls.push_back({id, 0});
      };
      visit(start);
      while (!calls.empty()) {
        auto& [id, next] = calls.back();
        if (next < m_next[id].size()) {
          const uint32_t to = m_next[id][next++];
          if (index[to] == kUnvisited) visit(to);
          else if (onStack[to]) low[id] = std::min(low[id], index[to]);
          continue;
        }
        const uint32_t done = id;
        calls.pop_back();
        if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
        if (low[done] != index[done]) continue;
        // A whole part: what it holds, and what the parts it leads to hold (each
        // of those finished before it).
        uint8_t flags = 0;
        size_t at = parts.size();
        do --at;
        while (parts[at] != done);
        for (size_t k = at; k < parts.size(); ++k) {
          flags |= own[parts[k]];
          for (uint32_t to : m_next[parts[k]])
            if (!onStack[to]) flags |= m_reach[to];
        }
        for (size_t k = at; k < parts.size(); ++k) {
          m_reach[parts[k]] = flags;
          onStack[parts[k]] = 0;
        }
        parts.resize(at);
      }
    }
  }

  std::vector<std::shared_ptr<const FolderFile>> m_files;  // in the game's order
  std::string m_extension;
  std::vector<uint32_t> m_base;  // by file: the id of its first section
  std::vector<FileInfo> m_info;  // by file
  std::unordered_map<std::string_view, size_t> m_fileByName;  // views of the files' names
  NameKeyMap<size_t> m_fileByKey;                 // the first file of a name's letters
  mutable NameKeyMap<uint32_t> m_anyByKey;        // the first section of a name's letters, in file order; see IndexByKey
  mutable std::vector<NameKeyMap<uint32_t>> m_byKey;  // by file: the same in each file
  // By section id:
  std::vector<uint8_t> m_kind;                 // what the import made of it
  std::vector<std::vector<uint32_t>> m_next;   // a node's links, each once, in order
  std::vector<uint32_t> m_linkedFrom;          // the node whose links were read last that links to it
  std::vector<uint8_t> m_loaded;               // a tree leads to it
  std::vector<std::string_view> m_speaker;     // its first Speaker line's name
  mutable std::vector<uint8_t> m_reach;        // see Reach; made when first asked
  std::vector<uint32_t> m_pending;             // the import's work list
  std::vector<std::pair<std::string_view, uint32_t>> m_targets;  // abort and resume targets, by first naming
  std::unordered_map<std::string_view, size_t> m_targetIndex;
  std::vector<Tree> m_trees;
  std::set<std::pair<std::string, uint32_t>> m_topicRoots;  // of the trees not imported: the topic (NameKey) and its start
  std::vector<Participant> m_participants;
  NameKeyMap<size_t> m_controllerOf;  // by a speaker's name: the first participant for it
  NameKeyMap<uint32_t> m_firstOf;     // by a name: the node the look-up finds
};

}  // namespace conversationfile
