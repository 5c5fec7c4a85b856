#include "doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "script.h"
#include "scriptprops.h"
#include "speakerview.h"
#include "view.h"
#include "win32/FileSave.h"
#include "win32/LibLoaderApi.h"

IMPLEMENT_DYNCREATE(CTalkwrightDoc, CDocument)

namespace {

// The title of generated SoundFile values: the saved file's name without its
// folder and without the extension after its last '.'.
std::string SoundFileTitle(const CArchive& ar) {
  return std::string(conversationfile::FileTitle(ar.GetFile() ? ar.GetFile()->GetFilePath().Std() : std::string()));
}

// Union-find over node indices, for the tree each node belongs to while links
// are resolved: a link from A to the root B closes a loop exactly when B is the
// root of A's tree.
class TreeSets {
 public:
  explicit TreeSets(size_t n) : m_up(n), m_size(n, 1), m_root(n) {
    std::iota(m_up.begin(), m_up.end(), 0);
    std::iota(m_root.begin(), m_root.end(), 0);
  }
  size_t RootOf(size_t i) { return m_root[Find(i)]; }
  // child (a root) joins parent's tree.
  void Attach(size_t child, size_t parent) {
    size_t a = Find(parent), b = Find(child);
    size_t treeRoot = m_root[a];
    if (m_size[a] < m_size[b]) std::swap(a, b);
    m_up[b] = a;
    m_size[a] += m_size[b];
    m_root[a] = treeRoot;
  }

 private:
  size_t Find(size_t i) {
    while (m_up[i] != i) {
      m_up[i] = m_up[m_up[i]];
      i = m_up[i];
    }
    return i;
  }
  std::vector<size_t> m_up;
  std::vector<size_t> m_size;
  std::vector<size_t> m_root;  // per set representative: the tree's root node
};

// The first token of a line's value, as the game reads a name from it.
std::string_view FirstToken(std::string_view value) {
  std::string_view line = conversationfile::ValueText(value);
  return conversationfile::NextToken(line, conversationfile::kTokenSeparator);
}

// The names of a document's nodes, as the game finds a node by a line: by its
// name as written, or without regard to case; and what each section is to it.
// Made for one operation: it holds views of the names, which must not change
// while it is used.
class NameIndex {
 public:
  NameIndex(const std::vector<CNode*>& nodes, std::string title) : m_title(std::move(title)) {
    m_exact.reserve(nodes.size());
    for (CNode* n : nodes) m_exact.emplace(n->GetName().Std(), n);
    m_root = Exact("Root");
    if (m_root)
      for (const CProperty* p : m_root->Properties())
        if (conversationfile::NameUseOf(conversationfile::SectionKind::Root, p->GetName().Std()) ==
            conversationfile::NameUse::Participant)
          m_participants.emplace(FirstToken(p->GetValue().Std()));
    m_nodes = &nodes;
  }
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  const std::string& Title() const { return m_title; }
  // The first node of the name as written; null when none.
  CNode* Exact(std::string_view name) const {
    auto it = m_exact.find(name);
    return it == m_exact.end() ? nullptr : it->second;
  }
  // The node a look-up without regard to case finds. Where nodes' names differ
  // only in the case of their letters, the game finds the first of them it meets
  // walking the file's conversations (topic after topic, each depth first, a
  // node's links in the order the save writes them); where it meets none of them,
  // and for a name no other node shares, the one of the name as written, else
  // the first of the name in other letters.
  CNode* Lookup(std::string_view name) const {
    if (m_byKey.empty() && !m_nodes->empty()) {
      for (CNode* n : *m_nodes)
        if (!m_byKey.emplace(conversationfile::NameKey(n->GetName().Std()), n).second)
          m_twinKeys.insert(conversationfile::NameKey(n->GetName().Std()));
    }
    const std::string key = conversationfile::NameKey(name);
    if (!m_twinKeys.empty() && m_twinKeys.count(key)) {
      if (!m_walked) WalkAsTheGame();
      auto met = m_metFirst.find(key);
      if (met != m_metFirst.end()) return met->second;
    }
    if (CNode* n = Exact(name)) return n;
    auto it = m_byKey.find(key);
    return it == m_byKey.end() ? nullptr : it->second;
  }
  // Calls f(node) for each node the links of from lead to, in the order the
  // save writes its link lines: the lines linked in the editor that stand among
  // its properties, then the links read from the file in their order, then the
  // children linked in the editor.
  template <class F>
  void ForEachLinkTarget(const CNode* from, F&& f) const {
    if (KindOf(from) == conversationfile::SectionKind::Participant) return;
    const std::string_view key = conversationfile::LinkKeyOf(from->GetName().Std());
    std::vector<std::pair<int, CNode*>> placed;
    auto target = [&](const CProperty* p) -> CNode* {
      CNode* to = Named(from, key, p->GetValue().Std());
      return to && KindOf(to) == conversationfile::SectionKind::Node ? to : nullptr;
    };
    for (const CProperty* p : from->Properties()) {
      if (p->GetName().Std() != key) continue;
      if (p->GetLinkOrder() < 0) {
        if (CNode* to = target(p)) f(to);
      } else {
        placed.emplace_back(p->GetLinkOrder(), target(p));
      }
    }
    std::vector<CNode*> later;
    for (CNode* child : from->Children()) {
      const CNode::ReadLink* read = child->GetParent() == from ? child->GetReadLink() : nullptr;
      if (read) placed.emplace_back(read->order, child);
      else later.push_back(child);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, to] : placed)
      if (to) f(to);
    for (CNode* to : later) f(to);
  }
  // The nodes the game loads from this file: those its topics lead to (Root's
  // Conversation lines, or the first section of a file without Root), in the
  // order it meets them.
  std::vector<CNode*> Loaded() const { return LoadedWithout({}, nullptr, {}); }
  // The same once the nodes removed are gone, and lifted with them, whose
  // children (liftedTo) take its place where a link leads to it.
  // adjust, when given, changes the nodes a node's links lead to (a move).
  std::vector<CNode*> LoadedWithout(const std::unordered_set<const CNode*>& removed, const CNode* lifted,
                                    const std::vector<CNode*>& liftedTo,
                                    const std::function<void(const CNode*, std::vector<CNode*>&)>& adjust = {}) const {
    std::vector<CNode*> order;
    std::unordered_set<const CNode*> seen;
    std::vector<std::vector<CNode*>> stack;
    auto targets = [&](const CNode* n) {
      std::vector<CNode*> next;
      ForEachLinkTarget(n, [&](CNode* to) {
        if (to == lifted && lifted) next.insert(next.end(), liftedTo.begin(), liftedTo.end());
        else if (!removed.count(to)) next.push_back(to);
      });
      if (adjust) adjust(n, next);
      return next;
    };
    auto enter = [&](CNode* n) {
      if (n == lifted || removed.count(n) || !seen.insert(n).second) return;
      order.push_back(n);
      std::vector<CNode*> next = targets(n);
      std::reverse(next.begin(), next.end());
      stack.push_back(std::move(next));
    };
    std::vector<CNode*> topics;
    if (m_root && m_root != lifted && !removed.count(m_root)) {
      topics = targets(m_root);
    } else if (!m_root) {
      for (CNode* n : *m_nodes)
        if (n != lifted && !removed.count(n)) {
          topics.push_back(n);
          break;
        }
    }
    for (CNode* topic : topics) {
      enter(topic);
      while (!stack.empty()) {
        if (stack.back().empty()) {
          stack.pop_back();
          continue;
        }
        CNode* n = stack.back().back();
        stack.back().pop_back();
        enter(n);
      }
    }
    return order;
  }
  conversationfile::SectionKind KindOf(const CNode* node) const {
    if (node && node == m_root) return conversationfile::SectionKind::Root;
    if (node && !m_participants.empty() && m_participants.count(node->GetName().Std()))
      return conversationfile::SectionKind::Participant;
    return conversationfile::SectionKind::Node;
  }
  // How a line key=value of from names a node.
  conversationfile::NameUse UseOf(const CNode* from, std::string_view key) const {
    return conversationfile::NameUseOf(KindOf(from), key);
  }
  // The node of this file that the line names; null when none.
  CNode* Named(const CNode* from, std::string_view key, std::string_view value) const {
    const conversationfile::NameUse use = UseOf(from, key);
    if (use == conversationfile::NameUse::NoName) return nullptr;
    const std::string_view token = FirstToken(value);
    if (token.empty()) return nullptr;
    switch (use) {
      case conversationfile::NameUse::Link: {
        const conversationfile::Reference target = conversationfile::ReadReference(token);
        return conversationfile::NamesThisFile(target, m_title) ? Exact(target.Node) : nullptr;
      }
      case conversationfile::NameUse::Lookup:
        return Lookup(token);
      case conversationfile::NameUse::Participant:
        return Exact(token);
      case conversationfile::NameUse::NoName:
        break;
    }
    return nullptr;
  }
  // Whether the line would name a node called name, were there one: it names
  // name, and finds no node by it now.
  bool WouldName(const CNode* from, std::string_view key, std::string_view value, std::string_view name) const {
    const conversationfile::NameUse use = UseOf(from, key);
    if (use == conversationfile::NameUse::NoName) return false;
    const std::string_view token = FirstToken(value);
    switch (use) {
      case conversationfile::NameUse::Link: {
        const conversationfile::Reference target = conversationfile::ReadReference(token);
        return conversationfile::NamesThisFile(target, m_title) && target.Node == name && !Exact(name);
      }
      case conversationfile::NameUse::Lookup:
        return conversationfile::SameName(token, name) && !Lookup(token);
      case conversationfile::NameUse::Participant:
        return token == name && !Exact(name);
      case conversationfile::NameUse::NoName:
        break;
    }
    return false;
  }

 private:
  // The first node of each name shared in other letters the game meets.
  void WalkAsTheGame() const {
    m_walked = true;
    for (CNode* n : Loaded()) {
      const std::string key = conversationfile::NameKey(n->GetName().Std());
      if (m_twinKeys.count(key)) m_metFirst.emplace(key, n);
    }
  }

  std::string m_title;
  const std::vector<CNode*>* m_nodes = nullptr;
  mutable std::unordered_set<std::string> m_twinKeys;             // NameKeys more than one node has
  mutable std::unordered_map<std::string, CNode*> m_metFirst;     // of those, the node the game meets first
  mutable bool m_walked = false;
  std::unordered_map<std::string_view, CNode*> m_exact;          // first node of each name
  mutable std::unordered_map<std::string, CNode*> m_byKey;       // first node of each NameKey; made when first asked
  std::unordered_set<std::string_view> m_participants;           // the names Root's Controller lines give (views of their values)
  const CNode* m_root = nullptr;
};

// A line of another conversation file of the folder that names a node of this
// file, as the game reads it: a link "Title.Node" naming this file by its title
// (in any letters) and the node as written, or an EnableNode or DisableNode line
// (and their OnExit forms) naming a node by its name in any letters, which the
// game looks for among every loaded conversation, when the line's own file has
// no node of that name.
struct ForeignLine {
  std::string text;  // as a box names it: "U.dlg [Other] NextNode=T.Bye"
  std::string name;  // the name it looks for here
  bool lookup;       // the name is found without regard to case
  CNode* Found(const NameIndex& names) const { return lookup ? names.Lookup(name) : names.Exact(name); }
};

// The lines of the other files of path's folder with its extension (in any
// letters) that name a node of the file titled title, by the name they look for;
// whether they find one is for the caller to say. A file that cannot be read, one
// over the size limit and one holding a NUL byte (no conversation to the game
// either) are passed over.
// Calls fn(file name, bytes) for each other file of path's folder with its
// extension (in any letters), in the order of their names, so that a box names
// what it finds alike each time. A file that cannot be read, one over the size
// limit and one holding a NUL byte (no conversation to the game either) are
// passed over.
template <class Fn>
void ForEachOtherFile(const std::string& path, Fn&& fn) {
  if (path.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self(path);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  const std::string extension = self.extension().string();
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code one;
    if (it->is_regular_file(one) && !one && conversationfile::SameName(it->path().extension().string(), extension))
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::error_code one;
    if (fs::equivalent(file, self, one)) continue;
    const uintmax_t size = fs::file_size(file, one);
    if (one || size > conversationfile::kMaxConversationBytes) continue;
    std::string bytes(static_cast<size_t>(size), '\0');
    std::ifstream in(file, std::ios::binary);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) || conversationfile::HoldsNul(bytes)) continue;
    fn(file.filename().string(), bytes);
  }
}

// What the game reads of a file's sections: their names in file order, the
// participants' sections (those Root's Controller lines name) and the topics
// (the nodes Root's Conversation lines name, without a file's title; the first
// section of a file without Root).
struct FileSections {
  std::vector<std::string_view> sections;
  std::unordered_set<std::string_view> participants;
  std::vector<std::string_view> topics;
  bool hasRoot = false;
  explicit FileSections(std::string_view bytes) {
    std::unordered_set<std::string_view> seen;
    std::string_view current;
    conversationfile::ForEachLine(bytes, [&](std::string_view text) {
      const conversationfile::Line line = conversationfile::ReadLine(text);
      if (line.Kind == conversationfile::LineKind::Section) {
        current = line.Name;
        if (seen.insert(current).second) sections.push_back(current);
      } else if (line.Kind == conversationfile::LineKind::Property && current == "Root") {
        if (line.Name == "Controller") participants.insert(FirstToken(line.Value));
        if (line.Name == "Conversation") topics.push_back(conversationfile::ReadReference(FirstToken(line.Value)).Node);
      }
    });
    hasRoot = seen.count("Root") != 0;
    if (!hasRoot) {
      participants.clear();
      topics.clear();
      if (!sections.empty()) topics.push_back(sections.front());
    }
  }
  // Whether the game reads the section as a node, a line to say.
  bool IsNode(std::string_view name) const { return !(hasRoot && (name == "Root" || participants.count(name))); }
};

std::vector<ForeignLine> ForeignLinesOf(const std::string& path, std::string_view title) {
  std::vector<ForeignLine> out;
  if (path.empty() || title.empty()) return out;
  ForEachOtherFile(path, [&](const std::string& fileName, const std::string& bytes) {
    // What each section is to the game: Root, a participant's (a Controller line
    // of Root names it) or a node; and the file's own node names.
    std::unordered_set<std::string_view> sections, participants;
    std::unordered_set<std::string> keys;
    {
      std::string_view current;
      conversationfile::ForEachLine(bytes, [&](std::string_view text) {
        const conversationfile::Line line = conversationfile::ReadLine(text);
        if (line.Kind == conversationfile::LineKind::Section) {
          current = line.Name;
          if (sections.insert(current).second) keys.insert(conversationfile::NameKey(current));
        } else if (line.Kind == conversationfile::LineKind::Property && current == "Root" && line.Name == "Controller") {
          participants.insert(FirstToken(line.Value));
        }
      });
    }
    const bool hasRoot = sections.count("Root") != 0;
    std::string_view current;
    bool inSection = false;
    conversationfile::ForEachLine(bytes, [&](std::string_view text) {
      const conversationfile::Line line = conversationfile::ReadLine(text);
      if (line.Kind == conversationfile::LineKind::Section) {
        current = line.Name;
        inSection = true;
        return;
      }
      if (!inSection || line.Kind != conversationfile::LineKind::Property) return;
      const conversationfile::SectionKind kind = hasRoot && current == "Root" ? conversationfile::SectionKind::Root
                                                 : hasRoot && participants.count(current) ? conversationfile::SectionKind::Participant
                                                                                          : conversationfile::SectionKind::Node;
      const conversationfile::NameUse use = conversationfile::NameUseOf(kind, line.Name);
      const std::string_view token = FirstToken(line.Value);
      if (token.empty()) return;
      ForeignLine found;
      if (use == conversationfile::NameUse::Link) {
        const conversationfile::Reference target = conversationfile::ReadReference(token);
        if (!target.Scoped || target.File.empty() || !conversationfile::NamesFileTitled(target.File, title)) return;
        found = {std::string(), std::string(target.Node), false};
      } else if (use == conversationfile::NameUse::Lookup) {
        if (keys.count(conversationfile::NameKey(token))) return;
        found = {std::string(), std::string(token), true};
      } else {
        return;
      }
      found.text = fileName + " [" + std::string(current) + "] " + std::string(conversationfile::Trim(text));
      out.push_back(std::move(found));
    });
  });
  return out;
}

// A line of a node as a box names it: "[node] key=value".
std::string LineText(const CNode* node, const std::string& line) { return "[" + node->GetName().Std() + "] " + line; }

}  // namespace

CTalkwrightDoc::CTalkwrightDoc() { ReadDefinitions(); }

CTalkwrightDoc::~CTalkwrightDoc() {
  // Views that outlive the document (the hidden ones are in no list that
  // would tell them) no longer point at it.
  for (FrameViews& views : m_frameViews)
    for (CView* view : {static_cast<CView*>(views.nodes), views.speakers, views.script})
      if (view && view->m_pDocument == this) view->m_pDocument = nullptr;
  DeleteContents();
  for (CProperty* d : m_definitions) delete d;
}

void CTalkwrightDoc::DeleteContents() {
  for (CNode* n : m_nodes) delete n;
  m_nodes.clear();
  for (CSpeaker* s : m_speakers) delete s;
  m_speakers.clear();
}

CNode* CTalkwrightDoc::GetNode(int index) const {
  if (index < 0 || index >= GetNodeCount()) return nullptr;
  return m_nodes[static_cast<size_t>(index)];
}

CSpeaker* CTalkwrightDoc::GetSpeaker(int index) const {
  if (index < 0 || index >= GetSpeakerCount()) return nullptr;
  return m_speakers[static_cast<size_t>(index)];
}

CProperty* CTalkwrightDoc::GetDefinition(int index) const {
  if (index < 0 || index >= GetDefinitionCount()) return nullptr;
  return m_definitions[static_cast<size_t>(index)];
}

// ---- Properties.txt ---------------------------------------------------------------------

void CTalkwrightDoc::ReadDefinitions() {
  char program[4096] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string path = program;
  size_t sep = path.find_last_of("\\/");
  path = (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + "Properties.txt";
  CFile file;
  // The definitions are a short list: a file of more than the limit is no such
  // list, and is not read into memory.
  if (!file.Open(path.c_str(), CFile::modeRead) || file.GetLength() > kMaxDefinitionsBytes) {
    AfxMessageBox("Unable to open file Properties.txt", MB_OK);
    return;
  }
  try {
    CArchive ar(&file, CArchive::load);
    ReadDefinitions(ar);
  } catch (CException* e) {
    e->Delete();
  }
}

void CTalkwrightDoc::ReadDefinitions(CArchive& ar) {
  CString line;
  try {
    for (bool first = true; ar.ReadString(line); first = false) {
      std::string_view text = line.Std();
      // An editor's byte-order mark is not part of the first definition's name.
      if (first) text.remove_prefix(conversationfile::ByteOrderMarkSize(text));
      size_t equals = text.find('=');
      // A line without a name would turn every file line holding a '=' into a
      // nameless property: such lines define nothing.
      if (equals == std::string_view::npos) continue;
      std::string_view name = TrimLine(text.substr(0, equals));
      if (name.empty()) continue;
      m_definitions.push_back(new CProperty(CString(std::string(name)), CString(std::string(TrimLine(text))), ""));
      m_definitionOf.emplace(std::string(name), m_definitions.size() - 1);
    }
  } catch (CException* e) {
    e->Delete();  // keep what was read
  }
}

// ---- the .dlg file -------------------------------------------------------------------------

void CTalkwrightDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    Write(ar);
  else
    Read(ar);
}

namespace {

// Gathers the text of a save in a block of its own and hands it to the archive
// a whole block at a time: the file is written as it is made, never held whole.
// The block lives in the writer, on the stack: a block from the heap cost each
// save a sweep of the free lists that reading a large file leaves behind, and
// fresh pages to fault in.
//
// A save holds to the size the reader opens: a file that would pass it is refused
// before its last block is written (the file on disk is left as it was), since
// writing it would make a file that can no longer be opened.
class SaveWriter {
 public:
  static constexpr size_t kBlock = size_t(1) << 16;
  // Each '\n' piece ends a line with lineEnd, the file's own.
  explicit SaveWriter(CArchive& ar, std::string_view lineEnd = "\n")
      : m_ar(ar), m_lineEnd(lineEnd.empty() || lineEnd.size() > 2 ? std::string_view("\n") : lineEnd) {}
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;
  // A piece that fits the room left is copied in place; the rest (the block
  // full, or a piece larger than a block) goes the long way, out of line. A line
  // end waits until something follows it, so that the last one can be left off.
  SaveWriter& operator<<(std::string_view text) {
    if (m_ends) EndLines();
    if (text.size() <= kBlock - m_used) [[likely]]
      Append(text);
    else
      Overflow(text);
    return *this;
  }
  SaveWriter& operator<<(char c) {
    if (c == '\n') {
      ++m_ends;
      return *this;
    }
    if (m_ends) EndLines();
    if (m_used == kBlock) Flush();
    m_block[m_used++] = c;
    return *this;
  }
  // A line of several pieces (texts and characters) with one look at the room
  // left (twice its size: a line end may take two bytes); written piece by
  // piece, as above, where it does not fit.
  template <class... Pieces>
  void Put(const Pieces&... pieces) {
    if (m_ends) EndLines();
    const size_t size = (SizeOf(pieces) + ...);
    if (2 * size <= kBlock - m_used) [[likely]]
      (AppendPiece(pieces), ...);
    else
      ((*this << pieces), ...);
  }
  // The end of the file: the last line's end is written when lastLineEnd; else
  // neither it nor empty lines after it (which a file whose last line has no
  // end cannot hold: they would read back as none).
  void Finish(bool lastLineEnd) {
    if (!lastLineEnd) m_ends = 0;
    EndLines();
    Flush();
  }
  void Flush() {
    if (m_used > 0) {
      Count(m_used);
      m_ar.Write(m_block, static_cast<UINT>(m_used));
    }
    m_used = 0;
  }

 private:
  static size_t SizeOf(std::string_view text) { return text.size(); }
  static size_t SizeOf(char) { return 1; }
  void Append(std::string_view text) {
    Copy(m_block + m_used, text.data(), text.size());
    m_used += text.size();
  }
  void Append(char c) { m_block[m_used++] = c; }
  // Within a Put that has room: a line end waits, other pieces go in place.
  void AppendPiece(std::string_view text) {
    if (m_ends) EndLines();
    Append(text);
  }
  void AppendPiece(char c) {
    if (c == '\n') {
      ++m_ends;
      return;
    }
    if (m_ends) EndLines();
    Append(c);
  }
  // Writes the line ends that wait.
  void EndLines() {
    for (; m_ends > 0; --m_ends)
      for (char c : m_lineEnd) {
        if (m_used == kBlock) Flush();
        m_block[m_used++] = c;
      }
  }
  __attribute__((noinline)) void Overflow(std::string_view text) {
    Flush();
    if (text.size() < kBlock) {
      Append(text);
      return;
    }
    for (size_t at = 0; at < text.size(); at += kBlock) {
      const size_t piece = std::min(kBlock, text.size() - at);
      Count(piece);
      m_ar.Write(text.data() + at, static_cast<UINT>(piece));
    }
  }
  // Most pieces are a few bytes (a name, a key, a line end): they are copied in
  // place as two fixed-size moves that overlap, with no call and no loop, and
  // never touch a byte outside either range.
  static void Copy(char* to, const char* from, size_t n) {
    if (n >= 16) {
      if (n > 32) {
        std::memcpy(to, from, n);
        return;
      }
      Move<16>(to, from);
      Move<16>(to + n - 16, from + n - 16);
    } else if (n >= 8) {
      Move<8>(to, from);
      Move<8>(to + n - 8, from + n - 8);
    } else if (n >= 4) {
      Move<4>(to, from);
      Move<4>(to + n - 4, from + n - 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  template <size_t kSize>
  static void Move(char* to, const char* from) {
    char piece[kSize];
    std::memcpy(piece, from, kSize);
    std::memcpy(to, piece, kSize);
  }
  // Adds `size` bytes to what the file holds; past the limit, says so and ends
  // the save (CUserException: the box has been shown).
  void Count(size_t size) {
    m_written += size;
    if (m_written <= CTalkwrightDoc::kMaxConversationBytes) return;
    CString path = m_ar.GetFile() ? m_ar.GetFile()->GetFilePath() : CString();
    CString text;
    text.Format("Cannot save %s: the conversation would take more than the %" PRIu64
                " bytes (%" PRIu64 " MiB) a conversation file may have, and could not be opened again. "
                "The file on disk is left as it is.",
                path.GetString(), CTalkwrightDoc::kMaxConversationBytes, CTalkwrightDoc::kMaxConversationBytes >> 20);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    throw new CUserException;
  }

  CArchive& m_ar;
  std::string_view m_lineEnd;
  size_t m_ends = 0;  // line ends that wait for what follows them
  char m_block[kBlock];
  size_t m_used = 0;
  uint64_t m_written = 0;  // bytes handed to the archive so far
};

// A node's text is spread over the heap: the node, its property list, each
// property, a long value's bytes, each child for its name. Written one after
// the other, a large tree waits on memory at every step of that chain, one
// node at a time. The nodes a few places ahead are fetched early instead, one
// link of the chain per stage, so that each stage finds the link it follows
// already in the cache and the waits of many nodes overlap.
class SaveLookahead {
 public:
  explicit SaveLookahead(const std::vector<CNode*>& nodes) : m_nodes(nodes) {}
  // Called before node i is written.
  void Before(size_t i) const {
    if (const CNode* n = At(i + kNode)) FetchUpTo(n, &n->GetName());
    if (const CNode* n = At(i + kLists)) {
      Fetch(n->Properties().data());
      Fetch(n->Children().data());
    }
    if (const CNode* n = At(i + kItems)) {
      ForFew(n->Properties(), [](const CProperty* p) { FetchUpTo(p, &p->GetValue()); });
      // A child's link as read (its section line and the line that linked it)
      // is looked at when its parent is written: the whole child comes early.
      ForFew(n->Children(), [](const CNode* c) { FetchFrom(&c->GetName(), kChildBytes); });
    }
    if (const CNode* n = At(i + kTexts)) {
      ForFew(n->Properties(), [](const CProperty* p) { FetchText(p->GetValue().Std()); });
      ForFew(n->Children(), [](const CNode* c) { FetchText(c->GetName().Std()); });
    }
  }

 private:
  // How far ahead each link is fetched: far enough that it has arrived when the
  // next stage follows it, near enough that it is still in the cache when the
  // node is written.
  static constexpr size_t kNode = 32, kLists = 24, kItems = 16, kTexts = 8;
  // Beyond this many properties or children a node's own writing takes long
  // enough to hide the waits.
  static constexpr size_t kFew = 8;

  const CNode* At(size_t i) const { return i < m_nodes.size() ? m_nodes[i] : nullptr; }
  // The compiler's prefetch builtin counts as free of effects, and a call that
  // only fetches is dropped as dead once it is found so: the instruction is
  // written out where it can be.
  static void Fetch(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p, 0, 3);
#endif
  }
  // The lines of an object up to the end of the string field, the last one the
  // save reads of it (the fields it reads come first).
  static void FetchUpTo(const void* object, const CString* field) {
    const auto* from = static_cast<const char*>(object);
    FetchFrom(from, static_cast<size_t>(reinterpret_cast<const char*>(field) + sizeof(CString) - from));
  }
  // What a node's parent reads of it: its name, its parent and its link as read,
  // which follow one another.
  static constexpr size_t kChildBytes = sizeof(CString) + sizeof(CNode*) + sizeof(CNode::ReadLink);
  static void FetchFrom(const void* p, size_t size) {
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + size;
    for (uintptr_t at = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(63); at < end; at += 64)
      Fetch(reinterpret_cast<const void*>(at));
  }
  // A string's bytes, up to a few lines of them; a short string's are in it,
  // fetched with its object.
  static void FetchText(const std::string& s) {
    if (s.size() < 16) return;
    const char* d = s.data();
    const size_t lines = std::min<size_t>(s.size() / 64 + 1, 4);
    for (size_t k = 0; k < lines; ++k) Fetch(d + 64 * k);
  }
  template <class T, class F>
  static void ForFew(const std::vector<T*>& items, F&& f) {
    const size_t n = std::min(items.size(), kFew);
    for (size_t k = 0; k < n; ++k) f(items[k]);
  }

  const std::vector<CNode*>& m_nodes;
};

// CProperty::IsLongText's test, in line: the save asks it of every property,
// and the framework's comparison with a C string is a call that measures the
// literal each time.
bool IsNamed(const CString& name, std::string_view what) { return std::string_view(name.Std()) == what; }

// The link as read of a child of parent: null when the child was not read
// under it or has moved since.
const CNode::ReadLink* ReadLinkUnder(const CNode* parent, const CNode* child) {
  return child->GetParent() == parent ? child->GetReadLink() : nullptr;
}

// A node's link lines in the order the save writes them: the links read from the
// file in the order they were read (those that became children and those kept as
// properties alike), then the children linked in the editor, in child order.
class LinkOrder {
 public:
  struct Entry {
    int order;              // place among the link lines read; INT_MAX: linked in the editor
    const CNode* child;     // a child, or
    const CProperty* line;  // a link kept as a property
  };
  // The node's ordered link properties are skipped where the properties are
  // written, and written here among the children.
  // (The name first: it is at hand, where the place may be a fetch of its own.)
  static bool IsOrderedLink(const CProperty* p) {
    return (IsNamed(p->GetName(), "NextNode") || IsNamed(p->GetName(), "Conversation")) && p->GetLinkOrder() >= 0;
  }
  const std::vector<Entry>& Of(const CNode* node) {
    m_entries.clear();
    for (const CNode* child : node->Children()) {
      const CNode::ReadLink* read = ReadLinkUnder(node, child);
      m_entries.push_back({read ? read->order : INT_MAX, child, nullptr});
    }
    for (const CProperty* p : node->Properties())
      if (IsOrderedLink(p)) m_entries.push_back({p->GetLinkOrder(), nullptr, p});
    // Mostly in order already (read links come as they were read): then nothing
    // moves, and a short list is put in order in place, where a stable sort
    // would take a buffer from the heap for every node.
    const auto before = [](const Entry& a, const Entry& b) { return a.order < b.order; };
    if (std::is_sorted(m_entries.begin(), m_entries.end(), before)) return m_entries;
    if (m_entries.size() <= kShort) {
      for (size_t i = 1; i < m_entries.size(); ++i)
        for (size_t j = i; j > 0 && before(m_entries[j], m_entries[j - 1]); --j) std::swap(m_entries[j], m_entries[j - 1]);
    } else {
      std::stable_sort(m_entries.begin(), m_entries.end(), before);
    }
    return m_entries;
  }

 private:
  static constexpr size_t kShort = 16;  // sorted in place up to this many lines
  std::vector<Entry> m_entries;  // reused from node to node
};

// The value of the line that links a node's child (key: the parent's link key):
// the value as the file had it while the child stays where it was read; its
// first token names the child by its name of now where it no longer finds the
// child in the file saved (titled title): after a rename ("T.Node" keeps naming
// the file saved by its title), or a save under another title (the name alone).
// What follows the token (a comment, more tokens) stays. Without such a line,
// the child's name.
std::string_view ChildLinkValue(const CNode* parent, const CNode* child, std::string_view key, const std::string& title,
                                std::string& renamed) {
  const std::string_view name = child->GetName().Std();
  const CNode::ReadLink* read = ReadLinkUnder(parent, child);
  // Mostly the value read is the name alone: the same either way.
  if (!read || read->value.Std() == name || read->key.Std() != key) return name;
  std::string_view rest = read->value.Std();
  const conversationfile::Reference target =
      conversationfile::ReadReference(conversationfile::NextToken(rest, conversationfile::kTokenSeparator));
  const bool thisFile = conversationfile::NamesThisFile(target, title);
  if (target.Node == name && thisFile) return read->value.Std();
  // A link that named the file saved by its title goes on naming it so.
  renamed = conversationfile::WithFirstToken(read->value.Std(), thisFile && target.Scoped ? std::string(target.File) + "." + std::string(name)
                                                                                         : std::string(name));
  return renamed;
}

// Whether the node's children come in the order their links were read (those
// linked in the editor last): then the save writes them as they stand.
bool ChildrenInReadOrder(const CNode* node) {
  int last = INT_MIN;
  for (const CNode* child : node->Children()) {
    const CNode::ReadLink* read = ReadLinkUnder(node, child);
    const int order = read ? read->order : INT_MAX;
    if (order < last) return false;
    last = order;
  }
  return true;
}

// The node's section line: as read while it still names the node (most often
// it is "[name]" itself, which is the same bytes either way), else "[name]".
void WriteSectionLine(SaveWriter& out, const std::string& name, const std::string& line) {
  const bool bare = line.size() == name.size() + 2 && line.front() == '[' && line.back() == ']' &&
                    line.compare(1, name.size(), name) == 0;
  std::string_view readName;
  if (bare || (!line.empty() && conversationfile::IsSectionLine(line, &readName) && readName == name))
    out.Put(line, '\n');
  else
    out.Put('[', name, ']', '\n');
}

// A free line that reads as a section line is the repeat of its node's section
// (reading gives no other): written as one of the node's name, so that the
// lines after it stay with the node.
bool WriteRepeatedSectionLine(SaveWriter& out, const std::string& name, const std::string& line) {
  std::string_view readName;
  if (!conversationfile::IsSectionLine(line, &readName)) return false;
  if (readName == name) out << line << '\n';
  else out << '[' << name << ']' << std::string_view(line).substr(line.find(']') + 1) << '\n';
  return true;
}

}  // namespace

void CTalkwrightDoc::Write(CArchive& ar) const {
  const std::string title = SoundFileTitle(ar);
  SaveWriter out(ar, m_lineEnd);
  if (m_byteOrderMark) out << conversationfile::kByteOrderMark;
  for (const std::string& line : m_headerLines) out << line << '\n';
  const SaveLookahead lookahead(m_nodes);
  LinkOrder links;
  std::string renamed;  // a link line's value rewritten for the file saved
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    lookahead.Before(i);
    const CNode* node = m_nodes[i];
    const std::string& name = node->GetName().Std();
    WriteSectionLine(out, name, node->GetSectionLine().Std());
    bool ordered = false;
    for (const CProperty* p : node->Properties()) {
      const std::string& key = p->GetName().Std();
      const std::string& value = p->GetValue().Std();
      if (key.empty()) {
        if (!WriteRepeatedSectionLine(out, name, value)) out.Put(value, '\n');
        continue;
      }
      if (LinkOrder::IsOrderedLink(p)) {
        ordered = true;
        continue;
      }
      out.Put(key, '=', value, '\n');
      if (IsNamed(p->GetName(), "LongText")) out.Put("SoundFile=", title, '.', name, '\n');
    }
    const std::string_view linkKey = conversationfile::LinkKeyOf(name);
    // The empty lines the file had before the links stand before them.
    const bool anyLink = ordered || !node->Children().empty();
    if (anyLink)
      for (uint32_t k = node->GetBlankLinesBeforeLinks(); k > 0; --k) out << '\n';
    if (!ordered && ChildrenInReadOrder(node)) {
      // The common case: the children as they stand, without the sort.
      for (const CNode* child : node->Children())
        out.Put(linkKey, '=', ChildLinkValue(node, child, linkKey, title, renamed), '\n');
    } else {
      for (const LinkOrder::Entry& e : links.Of(node)) {
        if (e.line)
          out.Put(e.line->GetName().Std(), '=', e.line->GetValue().Std(), '\n');
        else
          out.Put(linkKey, '=', ChildLinkValue(node, e.child, linkKey, title, renamed), '\n');
      }
    }
    for (uint32_t k = node->GetBlankLinesAfter() + (anyLink ? 0 : node->GetBlankLinesBeforeLinks()); k > 0; --k) out << '\n';
  }
  out.Finish(m_finalLineEnd);
}

namespace {

// The box that follows the opening of a file: text, then the things named, one a
// line, and the count of those past them (count in all).
void ShowNamed(CString text, const std::vector<std::string>& named, size_t count) {
  for (const std::string& one : named) text += CString("\n") + CString(one);
  if (count > named.size()) {
    CString more;
    more.Format("\n... and %zu more.", count - named.size());
    text += more;
  }
  AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

BOOL CTalkwrightDoc::OnOpenDocument(LPCTSTR path) {
  // What a save killed on its way left beside the file goes first.
  if (path && *path) win32::FileSave::RemoveStaleTemps(path);
  struct stat st {};
  if (path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxConversationBytes) {
    CString text;
    text.Format("Cannot open %s: the file is %" PRIu64 " bytes, more than the %" PRIu64
                " bytes (%" PRIu64 " MiB) a conversation file may have.",
                path, uint64_t(st.st_size), kMaxConversationBytes, kMaxConversationBytes >> 20);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (!CDocument::OnOpenDocument(path)) return FALSE;
  if (m_soundFileChangeCount > 0) {
    CString text;
    text.Format("Saving %s will add, change or drop %zu SoundFile line(s); a save writes one "
                "SoundFile=<file>.<node> after each LongText and no other:",
                path, m_soundFileChangeCount);
    ShowNamed(text, m_soundFileChanges, m_soundFileChangeCount);
  }
  // Nodes whose names differ only in the case of their letters: links find each
  // by its own name, but the game takes them for one where it looks a node up
  // by name. Named, the first screenful of them.
  std::unordered_map<std::string, const CNode*> firstOf;  // by NameKey
  std::vector<std::string> twins;
  size_t twinCount = 0;
  for (const CNode* node : m_nodes) {
    auto [first, added] = firstOf.emplace(conversationfile::NameKey(node->GetName().Std()), node);
    if (!added && twinCount++ < kNamedSoundFileChanges)
      twins.push_back("[" + first->second->GetName().Std() + "] and [" + node->GetName().Std() + "]");
  }
  if (twinCount > 0) {
    CString text;
    text.Format("In %s, %zu node name(s) differ from another only in the case of their letters. Links find each node by "
                "its own name, but the game takes such names for one: a topic, EnableNode and DisableNode reach only one "
                "of the nodes:",
                path, twinCount);
    ShowNamed(text, twins, twinCount);
  }
  return TRUE;
}

BOOL CTalkwrightDoc::OnSaveDocument(LPCTSTR path) {
  // A save writes SoundFile=<title>.<node> after each LongText: the title of the
  // file it writes, a name the folder holds in other letters as the disk spells it.
  const std::string disk = win32::DiskSpelling(path ? path : "");
  const std::string_view title = conversationfile::FileTitle(disk);
  const char* fault = conversationfile::SoundFileTitleFault(title);
  const auto hasLongText = [](const CNode* node) {
    return std::any_of(node->Properties().begin(), node->Properties().end(), [](const CProperty* p) { return p->IsLongText(); });
  };
  if (fault && std::any_of(m_nodes.begin(), m_nodes.end(), hasLongText)) {
    CString text;
    text.Format("Cannot save %s: a save writes SoundFile=<file>.<node> after each LongText, and %s "
                "Save the conversation under a name without it. The file on disk is left as it is.",
                path, fault);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // Under another title, "<old title>.Node" would name the old file: such links
  // name their nodes without the title, which finds them in either file.
  UnscopeLinksToThisFile(title);
  // Another program's change to the file since it was read or written here (or
  // the file moved, deleted or made since) is asked about by the save helper.
  return CDocument::OnSaveDocument(path);
}

void CTalkwrightDoc::RefuseAsNoConversation(CArchive& ar, const std::string& why) {
  CString path = ar.GetFile() ? ar.GetFile()->GetFilePath() : CString();
  AfxMessageBox("no conversation found in " + path + CString(why.empty() ? why : ": " + why), MB_OK | MB_ICONEXCLAMATION);
  throw new CUserException;
}

void CTalkwrightDoc::Read(CArchive& ar) {
  DeleteContents();
  // A file that grew past the limit after it was looked at is not read either.
  if (ar.GetFile() && ar.GetFile()->GetLength() > kMaxConversationBytes)
    throw new CArchiveException(CArchiveException::genericException);
  CNode::SetCounter(0);
  CNode::EmptyRegistry();
  m_rawText.clear();
  m_headerLines.clear();
  m_byteOrderMark = false;
  m_lineEnd = "\n";
  m_finalLineEnd = true;
  m_soundFileChanges.clear();
  m_soundFileChangeCount = 0;
  const std::string title = SoundFileTitle(ar);
  // Lines are handled as they are read; the raw text keeps every one of them.
  std::unordered_map<std::string_view, size_t> byName;  // the node of each name
  std::vector<std::string> sections;                   // section text by node
  struct SoundLine {
    size_t node;
    std::string value;
  };
  std::vector<SoundLine> soundLines;  // as read, in file order
  CNode* current = nullptr;
  size_t currentIndex = 0;
  CString line;
  bool anyLine = false;  // the file is not empty
  uint64_t lineNumber = 0;
  bool lineEndSeen = false;
  uint32_t blanks = 0;  // empty lines of the current section not yet placed
  // Empty lines before a line of the section other than a link stand there, as
  // free lines without text.
  auto placeBlanks = [&] {
    for (; blanks > 0; --blanks) current->AddProperty(new CProperty("", "", ""));
  };
  while (ar.ReadString(line)) {
    ++lineNumber;
    const std::string_view end = ar.LastLineEnd();
    if (!lineEndSeen && !end.empty()) {
      m_lineEnd = std::string(end);
      lineEndSeen = true;
    }
    m_finalLineEnd = !end.empty();
    std::string_view fileLine = line.Std();
    // A text file holds no NUL byte: this is a program, an image or the like,
    // however much of it looks like sections. Opened, it would be saved over as
    // a conversation of garbage. The game refuses it too, and says why.
    if (fileLine.find('\0') != std::string_view::npos) {
      DeleteContents();
      m_rawText.clear();
      m_headerLines.clear();
      RefuseAsNoConversation(ar, "it holds a NUL byte (on line " + std::to_string(lineNumber) +
                                     "), which no text file holds, so neither Talkwright nor the game reads it as a "
                                     "conversation file.");
    }
    if (!anyLine && conversationfile::ByteOrderMarkSize(fileLine)) {
      m_byteOrderMark = true;
      fileLine.remove_prefix(conversationfile::ByteOrderMarkSize(fileLine));
    }
    anyLine = true;
    m_rawText += fileLine;
    m_rawText += '\n';
    const conversationfile::Line read = conversationfile::ReadLine(fileLine);
    // Trimmed as the rule trims (blanks and tabs only): a line kept as text
    // reads back as it read.
    const std::string_view text = conversationfile::Trim(fileLine);
    if (read.Kind == conversationfile::LineKind::Section) {
      // A repeated section adds its lines to the node of the first, as the
      // runtime reads it.
      auto found = byName.find(read.Name);
      // The empty lines before it end the section above.
      if (current) current->SetBlankLinesAfter(current->GetBlankLinesAfter() + blanks);
      blanks = 0;
      if (found != byName.end()) {
        currentIndex = found->second;
        current = m_nodes[currentIndex];
        // Its line stays, a free line of that node: written back there, it
        // reads back as the same repeat.
        current->AddProperty(new CProperty("", "", CString(std::string(text))));
      } else {
        current = new CNode(CString(std::string(read.Name)));
        current->SetSectionLine(CString(std::string(text)));
        current->SetBlankLinesAfter(0);  // until the file shows one
        m_nodes.push_back(current);
        sections.emplace_back();
        currentIndex = m_nodes.size() - 1;
        byName.emplace(current->GetName().Std(), currentIndex);
      }
    } else if (!current) {
      // Above the first section: the file's own notes, kept as they are.
      m_headerLines.emplace_back(fileLine);
      continue;
    } else if (read.Kind == conversationfile::LineKind::Blank) {
      ++blanks;
    } else if (read.Kind == conversationfile::LineKind::Comment || read.Kind == conversationfile::LineKind::Text) {
      placeBlanks();
      current->AddProperty(new CProperty("", "", CString(std::string(text))));
    } else if (read.Kind == conversationfile::LineKind::Property) {
      // A key is the text before the first '=', matched whole against the
      // definitions; a key that none defines leaves the line free text.
      auto definition = m_definitionOf.find(std::string(read.Name));
      const std::string_view valueText = conversationfile::ValueText(read.Value);
      if (definition == m_definitionOf.end()) {
        placeBlanks();
        current->AddProperty(new CProperty("", "", CString(std::string(text))));
      } else {
        const CProperty* defined = m_definitions[definition->second];
        const CString& key = defined->GetName();
        // A section links by its one link key; the other key is read by
        // nobody where it stands, and stays a line like any other.
        if (key.Std() == conversationfile::LinkKeyOf(current->GetName().Std())) {
          // Empty lines before the first link stand before the links; those
          // between two links, after the section.
          if (current->GetLinkCount() == 0) {
            current->SetBlankLinesBeforeLinks(current->GetBlankLinesBeforeLinks() + blanks);
            blanks = 0;
          }
          std::string_view rest = valueText;
          std::string_view target = conversationfile::NextToken(rest, conversationfile::kTokenSeparator);
          current->AddLinkName(CString(std::string(target)), defined, CString(std::string(valueText)));
        } else if (key == "SoundFile") {
          placeBlanks();
          soundLines.push_back({currentIndex, std::string(valueText)});
        } else {
          placeBlanks();
          current->AddProperty(new CProperty(defined, CString(std::string(valueText))));
        }
      }
    }
    if (!text.empty()) {
      sections[currentIndex] += text;
      sections[currentIndex] += "\r\n";
    }
  }
  if (current) current->SetBlankLinesAfter(current->GetBlankLinesAfter() + blanks);
  for (size_t i = 0; i < m_nodes.size(); ++i) m_nodes[i]->SetText(CString(std::move(sections[i])));
  // A file that gives no node is no conversation (another kind of file, bytes
  // that are not text at all, or nothing but blank lines): opening it as an empty
  // document would let the next save write an empty file over it. Only an empty
  // file is an empty conversation.
  if (!current && anyLine) {
    m_headerLines.clear();
    RefuseAsNoConversation(ar);
  }
  // What a save would write in place of the SoundFile lines read: one line
  // "<title>.<node>" after each LongText of the node.
  std::vector<size_t> seen(m_nodes.size(), 0);  // SoundFile lines of each node so far
  // Each change is counted; the first few are named (the text made only for them).
  auto note = [this](auto&& describe) {
    if (m_soundFileChangeCount++ < kNamedSoundFileChanges) m_soundFileChanges.push_back(describe());
  };
  auto longTextsOf = [](const CNode* node) {
    size_t longTexts = 0;
    for (const CProperty* p : node->Properties()) longTexts += p->IsLongText() ? 1 : 0;
    return longTexts;
  };
  for (const SoundLine& sound : soundLines) {
    const CNode* node = m_nodes[sound.node];
    const size_t at = seen[sound.node]++;
    const std::string written = title + "." + node->GetName().Std();
    if (at >= longTextsOf(node))
      note([&] { return "[" + node->GetName().Std() + "] SoundFile=" + sound.value + " is dropped (no LongText of its own)"; });
    else if (sound.value != written)
      note([&] { return "[" + node->GetName().Std() + "] SoundFile=" + sound.value + " becomes SoundFile=" + written; });
  }
  // A LongText without a SoundFile line of its own gets one.
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    const CNode* node = m_nodes[i];
    const size_t longTexts = longTextsOf(node);
    for (size_t k = seen[i]; k < longTexts; ++k)
      note([&] { return "[" + node->GetName().Std() + "] SoundFile=" + title + "." + node->GetName().Std() + " is added"; });
  }
  ResolveLinks(title);
  RebuildSpeakers();
}

void CTalkwrightDoc::ResolveLinks(const std::string& title) {
  std::unordered_map<std::string_view, size_t> byName;  // first node of each name
  for (size_t i = 0; i < m_nodes.size(); ++i) byName.emplace(m_nodes[i]->GetName().Std(), i);
  // Root and the speakers' sections are no lines to say: the game follows no
  // link to them, and reads none from a speaker's section.
  const NameIndex names(m_nodes, title);
  TreeSets trees(m_nodes.size());
  for (size_t a = 0; a < m_nodes.size(); ++a) {
    CNode* from = m_nodes[a];
    const bool links = names.KindOf(from) != conversationfile::SectionKind::Participant;
    for (int k = 0; k < from->GetLinkCount(); ++k) {
      // "File.Node" finds Node in this file only when File names this file.
      const CString name = from->GetLinkName(k);
      const conversationfile::Reference target = conversationfile::ReadReference(name.Std());
      auto found = links && conversationfile::NamesThisFile(target, title) ? byName.find(target.Node) : byName.end();
      if (found != byName.end() && names.KindOf(m_nodes[found->second]) != conversationfile::SectionKind::Node)
        found = byName.end();
      if (found != byName.end() && !m_nodes[found->second]->GetParent() && trees.RootOf(a) != found->second) {
        CNode* child = m_nodes[found->second];
        from->AddChild(child);
        child->SetParent(from);
        child->SetReadLink({from, from->GetLinkKey(k), from->GetLinkValue(k), k});
        trees.Attach(found->second, a);
      } else {
        // A link to a node that has a parent already, into another file, to no
        // node, or one that would make a node its own ancestor: kept as the line
        // it was, outside the tree, in its place among the node's links.
        auto* kept = new CProperty(from->GetLinkKey(k), from->GetLinkDefinition(k), from->GetLinkValue(k));
        kept->SetLinkOrder(k);
        from->AddProperty(kept);
      }
    }
    from->ClearLinks();
  }
}

// ---- views --------------------------------------------------------------------------------

CTalkwrightDoc::FrameViews* CTalkwrightDoc::EntryFor(CFrameWnd* frame) {
  if (!frame) return nullptr;
  for (FrameViews& views : m_frameViews)
    if (views.frame == frame) return &views;
  m_frameViews.push_back(FrameViews{frame});
  return &m_frameViews.back();
}

const CTalkwrightDoc::FrameViews* CTalkwrightDoc::ViewsIn(const CFrameWnd* frame) const {
  for (const FrameViews& views : m_frameViews)
    if (views.frame == frame) return &views;
  return nullptr;
}

const CTalkwrightDoc::FrameViews* CTalkwrightDoc::ActiveViews() const {
  if (m_frameViews.empty()) return nullptr;
  auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  const FrameViews* active = main ? ViewsIn(main->GetActiveFrame()) : nullptr;
  return active ? active : &m_frameViews.front();
}

CNodeView* CTalkwrightDoc::GetNodeView() const {
  const FrameViews* views = ActiveViews();
  return views ? views->nodes : nullptr;
}

CView* CTalkwrightDoc::GetSpeakerView() const {
  const FrameViews* views = ActiveViews();
  return views ? views->speakers : nullptr;
}

CView* CTalkwrightDoc::GetScriptView() const {
  const FrameViews* views = ActiveViews();
  return views ? views->script : nullptr;
}

void CTalkwrightDoc::SetNodeView(CNodeView* view) {
  if (FrameViews* views = EntryFor(view ? view->GetParentFrame() : nullptr)) views->nodes = view;
}

void CTalkwrightDoc::SetSpeakerView(CView* view) {
  if (FrameViews* views = EntryFor(view ? view->GetParentFrame() : nullptr)) views->speakers = view;
}

void CTalkwrightDoc::SetScriptView(CView* view) {
  if (FrameViews* views = EntryFor(view ? view->GetParentFrame() : nullptr)) views->script = view;
}

void CTalkwrightDoc::ForgetView(const CView* view) {
  if (!view) return;
  for (FrameViews& views : m_frameViews) {
    if (views.nodes == view) views.nodes = nullptr;
    if (views.speakers == view) views.speakers = nullptr;
    if (views.script == view) views.script = nullptr;
  }
  m_frameViews.erase(std::remove_if(m_frameViews.begin(), m_frameViews.end(),
                                    [](const FrameViews& v) { return !v.nodes && !v.speakers && !v.script; }),
                     m_frameViews.end());
}

void CTalkwrightDoc::CreateViews(CFrameWnd* frame) {
  CNodeView* nodes = nullptr;
  POSITION pos = GetFirstViewPosition();
  while (pos && !nodes) {
    auto* view = dynamic_cast<CNodeView*>(GetNextView(pos));
    if (view && (!frame || view->GetParentFrame() == frame)) nodes = view;
  }
  if (!frame) frame = nodes ? nodes->GetParentFrame() : nullptr;
  if (!frame || !nodes) return;
  const bool first = m_frameViews.empty() || (m_frameViews.size() == 1 && m_frameViews.front().frame == frame);
  FrameViews* views = EntryFor(frame);
  views->nodes = nodes;
  auto make = [&](CRuntimeClass* viewClass, UINT pane) -> CView* {
    CCreateContext context;  // no document: the view stays out of the list
    context.m_pNewViewClass = viewClass;
    auto* view = static_cast<CView*>(frame->CreateView(&context, pane));
    if (!view) return nullptr;
    view->ShowWindow(SW_HIDE);
    view->m_pDocument = this;
    return view;
  };
  views->speakers = make(RUNTIME_CLASS(CSpeakerView), 0xE901);
  views->script = make(RUNTIME_CLASS(CScriptView), 0xE903);
  nodes->FillTree(first);
  // The question's box runs messages: the frame may have gone meanwhile.
  const FrameViews* made = ViewsIn(frame);
  if (CView* speakers = made ? made->speakers : nullptr)
    for (CSpeaker* speaker : m_speakers) speakers->OnUpdate(nullptr, kHintAddSpeaker, speaker);
}

void CTalkwrightDoc::UpdateNodeViews(LPARAM hint, CNode* node) {
  UpdateAllViews(nullptr, hint, node);
  if (hint == kHintSelectNode) return;
  auto listed = [this](const CView* view) {
    return std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end();
  };
  // A copy: a view may go while it updates; one that went is not called.
  std::vector<CNodeView*> hidden;
  for (const FrameViews& views : m_frameViews)
    if (views.nodes && !listed(views.nodes)) hidden.push_back(views.nodes);
  for (CNodeView* view : hidden) {
    auto still = std::find_if(m_frameViews.begin(), m_frameViews.end(),
                              [view](const FrameViews& views) { return views.nodes == view; });
    if (still != m_frameViews.end() && !listed(view)) view->OnUpdate(nullptr, hint, node);
  }
}

// ---- operations ---------------------------------------------------------------------------

CNode* CTalkwrightDoc::GetSelectedNode() const {
  CNodeView* view = GetNodeView();
  CNode* selected = view ? view->GetSelectedNode() : nullptr;
  if (!selected && !m_nodes.empty()) selected = m_nodes.front();
  return selected;
}

namespace {

// Lines named in a box: one a line, the first screenful of them, then how many
// more there are.
std::string NamedLines(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (const std::string& line : lines) text += "\n" + line;
  if (count > lines.size()) text += "\n... and " + std::to_string(count - lines.size()) + " more.";
  return text;
}
constexpr size_t kNamedLines = 20;

// What deleting the nodes `doomed` would leave naming a node that is gone, and
// what stays so that nothing does.
struct DeletePlan {
  std::unordered_set<const CNode*> kept;  // doomed nodes that lines of nodes that stay name, and what they lead to
  std::vector<std::string> lines;         // the first lines outside the doomed nodes that name one of them
  size_t lineCount = 0;                   // all of them
};

// The line that links parent to child (its link key and the child's name).
std::string ChildLine(const CNode* parent, const CNode* child) {
  return std::string(conversationfile::LinkKeyOf(parent->GetName().Std())) + "=" + child->GetName().Std();
}

// The plan for a delete of `doomed`. The line that links cut.parent to cut.child
// goes with the delete (the link the tree shows to what is deleted).
struct Cut {
  const CNode* parent;
  const CNode* child;
};
DeletePlan PlanDelete(const NameIndex& names, const std::vector<CNode*>& nodes, const std::vector<CNode*>& doomed, Cut cut,
                      const std::vector<ForeignLine>& foreign) {
  DeletePlan plan;
  const std::unordered_set<const CNode*> in(doomed.begin(), doomed.end());
  std::vector<const CNode*> stack;
  auto keep = [&](const CNode* n) {
    if (n && in.count(n) && plan.kept.insert(n).second) stack.push_back(n);
  };
  auto note = [&](const CNode* from, const std::string& line) {
    if (plan.lineCount++ < kNamedLines) plan.lines.push_back(LineText(from, line));
  };
  for (const CNode* from : nodes) {
    if (in.count(from)) continue;
    for (const CNode* child : from->Children())
      if (in.count(child) && !(from == cut.parent && child == cut.child)) {
        note(from, ChildLine(from, child));
        keep(child);
      }
    for (const CProperty* p : from->Properties()) {
      const CNode* named = names.Named(from, p->GetName().Std(), p->GetValue().Std());
      if (named && in.count(named)) {
        note(from, p->GetText().Std());
        keep(named);
      }
    }
  }
  // Lines of the folder's other files count as lines outside.
  for (const ForeignLine& line : foreign) {
    const CNode* named = line.Found(names);
    if (named && in.count(named)) {
      if (plan.lineCount++ < kNamedLines) plan.lines.push_back(line.text);
      keep(named);
    }
  }
  // A node that stays keeps what its own lines name.
  while (!stack.empty()) {
    const CNode* n = stack.back();
    stack.pop_back();
    for (const CNode* child : n->Children()) keep(child);
    for (const CProperty* p : n->Properties()) keep(names.Named(n, p->GetName().Std(), p->GetValue().Std()));
  }
  return plan;
}

// The lines a delete would leave naming a node the game no longer loads: lines
// the game reads (those of the nodes it loads once the nodes removed, and
// lifted, are gone, of Root and of the speakers' sections, and the folder's
// other files' lines), that name a node it loads now and would not load then,
// since no conversation would lead to it. liftedTo: lifted's children, which
// take its place where a link leads to it.
DeletePlan StrandedLines(const NameIndex& names, const std::vector<CNode*>& nodes, const std::unordered_set<const CNode*>& removed,
                         const CNode* lifted, const std::vector<CNode*>& liftedTo, const std::vector<ForeignLine>& foreign) {
  DeletePlan plan;
  const std::vector<CNode*> now = names.Loaded();
  const std::vector<CNode*> then = names.LoadedWithout(removed, lifted, liftedTo);
  const std::unordered_set<const CNode*> loadedNow(now.begin(), now.end()), loadedThen(then.begin(), then.end());
  auto strands = [&](const CNode* named) {
    return named && named != lifted && !removed.count(named) && loadedNow.count(named) && !loadedThen.count(named);
  };
  for (const CNode* from : nodes) {
    if (from == lifted || removed.count(from)) continue;
    if (names.KindOf(from) == conversationfile::SectionKind::Node && !loadedThen.count(from)) continue;
    for (const CProperty* p : from->Properties()) {
      const std::string& key = p->GetName().Std();
      const conversationfile::NameUse use = names.UseOf(from, key);
      // A link line of the section's own key leads to what it names: that stays loaded.
      if (use == conversationfile::NameUse::Participant || use == conversationfile::NameUse::NoName ||
          key == conversationfile::LinkKeyOf(from->GetName().Std()))
        continue;
      const CNode* named = names.Named(from, key, p->GetValue().Std());
      if (strands(named)) {
        if (plan.lineCount++ < kNamedLines) plan.lines.push_back(LineText(from, p->GetText().Std()));
        plan.kept.insert(named);
      }
    }
  }
  for (const ForeignLine& line : foreign) {
    const CNode* named = line.Found(names);
    if (strands(named)) {
      if (plan.lineCount++ < kNamedLines) plan.lines.push_back(line.text);
      plan.kept.insert(named);
    }
  }
  return plan;
}

}  // namespace

std::string CTalkwrightDoc::Title() const { return std::string(conversationfile::FileTitle(GetPathName().Std())); }

conversationfile::SectionKind CTalkwrightDoc::KindOf(const CNode* node) const {
  const NameIndex names(m_nodes, Title());
  return names.KindOf(node);
}

CNode* CTalkwrightDoc::NamedBy(const CNode* from, const CString& key, const CString& value) const {
  const NameIndex names(m_nodes, Title());
  return names.Named(from, key.Std(), value.Std());
}

CNode* CTalkwrightDoc::FindNode(std::string_view name) const {
  for (CNode* n : m_nodes)
    if (n->GetName().Std() == name) return n;
  return nullptr;
}

std::string CTalkwrightDoc::LinkTo(const CNode* node) const {
  if (const CNode* parent = node->GetParent()) return LineText(parent, ChildLine(parent, node));
  const NameIndex names(m_nodes, Title());
  for (const CNode* from : m_nodes)
    for (const CProperty* p : from->Properties())
      if (p->GetName().Std() == conversationfile::LinkKeyOf(from->GetName().Std()) &&
          names.Named(from, p->GetName().Std(), p->GetValue().Std()) == node)
        return LineText(from, p->GetText().Std());
  return std::string();
}

std::string CTalkwrightDoc::LinkFault(const CNode* parent, const CNode* child) const {
  const NameIndex names(m_nodes, Title());
  if (parent && names.KindOf(parent) == conversationfile::SectionKind::Participant)
    return "Nothing can be linked under [" + parent->GetName().Std() +
           "]: a Controller line of Root names it, so it is a speaker's section, where the game reads no link; a node under "
           "it would never be said.";
  if (child)
    if (const char* why = conversationfile::LinkTargetFault(names.KindOf(child)))
      return "[" + child->GetName().Std() + "] cannot be linked under another node: " + why;
  return std::string();
}

void CTalkwrightDoc::AddNode() {
  CNode* parent = GetSelectedNode();
  if (const std::string fault = LinkFault(parent, nullptr); !fault.empty()) {
    AfxMessageBox(CString(fault), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // A name that a line already names, finding no node by it, would have that
  // line find the new node: such names are passed over.
  std::unordered_set<std::string> named;  // by NameKey, so that every kind of line is covered
  {
    const NameIndex names(m_nodes, Title());
    for (const CNode* n : m_nodes)
      for (const CProperty* p : n->Properties()) {
        const conversationfile::NameUse use = names.UseOf(n, p->GetName().Std());
        if (use == conversationfile::NameUse::NoName) continue;
        std::string_view name = FirstToken(p->GetValue().Std());
        if (use == conversationfile::NameUse::Link) {
          const conversationfile::Reference target = conversationfile::ReadReference(name);
          if (!conversationfile::NamesThisFile(target, names.Title())) continue;
          name = target.Node;
        }
        if (!names.Lookup(name)) named.insert(conversationfile::NameKey(name));
      }
  }
  CNodeView* view = GetNodeView();
  CNode* const selected = view ? view->GetSelectedNode() : nullptr;
  const int32_t counterBefore = CNode::GetCounter();
  auto* node = new CNode;
  while (named.count(conversationfile::NameKey(node->GetName().Std()))) {
    delete node;
    node = new CNode;
  }
  const int32_t counterAfter = CNode::GetCounter();
  m_nodes.push_back(node);
  if (parent) {
    node->SetParent(parent);
    parent->AddChild(node);
  }
  UpdateNodeViews(kHintInsertNode, node);
  UpdateNodeViews(kHintSelectNode, node);
  if (node->EditProperties(this)) {
    UpdateNodeViews(kHintRefreshNode, node);
    SetModifiedFlag(TRUE);
  } else {
    // The new node itself goes, even when a view did not select it, and leaves the
    // document as it was: the node that was selected is again, the document is as
    // modified as before, and the name the cancelled node took is free for the next
    // one (unless a node was numbered since).
    const BOOL modified = IsModified();
    DeleteThisNode(node);
    SetModifiedFlag(modified);
    if (selected) UpdateNodeViews(kHintSelectNode, selected);
    if (CNode::GetCounter() == counterAfter) CNode::SetCounter(counterBefore);
  }
}

void CTalkwrightDoc::DeleteNode() {
  if (CNode* node = GetSelectedNode()) DeleteThisNode(node);
}

void CTalkwrightDoc::DeleteThisNode(CNode* node) {
  const std::vector<CNode*>& children = node->Children();
  bool hasOwnChild = std::any_of(children.begin(), children.end(), [node](CNode* c) { return c->GetParent() == node; });
  const Cut cut{node->GetParent(), node};
  // Other files of the folder may name nodes of this one: their lines count too.
  const std::vector<ForeignLine> foreign = ForeignLinesOf(GetPathName().Std(), Title());
  auto refuse = [&](const DeletePlan& plan) {
    AfxMessageBox(CString("[" + node->GetName().Std() +
                          "] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming "
                          "no node:" + NamedLines(plan.lines, plan.lineCount)),
                  MB_OK | MB_ICONEXCLAMATION);
  };
  // A node the game loads only because the deleted nodes lead to it would be
  // loaded no more: the lines naming it would name nothing the game loads.
  auto strands = [&](const std::unordered_set<const CNode*>& removed, const std::vector<CNode*>& liftedTo, bool tree) {
    DeletePlan plan;
    {
      const NameIndex names(m_nodes, Title());
      plan = StrandedLines(names, m_nodes, removed, tree ? nullptr : node, liftedTo, foreign);
    }
    if (plan.lineCount == 0) return false;
    AfxMessageBox(CString((tree ? "The tree of [" : "[") + node->GetName().Std() +
                          "] is not deleted: no conversation would lead any more to the nodes these lines name, and the "
                          "game loads only the nodes its conversations lead to, so the lines would name no node of the "
                          "loaded conversations:" + NamedLines(plan.lines, plan.lineCount)),
                  MB_OK | MB_ICONEXCLAMATION);
    return true;
  };
  int answer = IDNO;
  std::vector<CNode*> subtree;
  DeletePlan whole;
  if (hasOwnChild) {
    // The subtree through own children only, without recursion.
    std::vector<CNode*> stack{node};
    while (!stack.empty()) {
      CNode* n = stack.back();
      stack.pop_back();
      subtree.push_back(n);
      for (CNode* c : n->Children())
        if (c->GetParent() == n) stack.push_back(c);
    }
    {
      const NameIndex names(m_nodes, Title());
      whole = PlanDelete(names, m_nodes, subtree, cut, foreign);
    }
    if (whole.kept.count(node)) {
      refuse(whole);
      return;
    }
    std::string question = "Do you want to delete the entire tree?";
    if (!whole.kept.empty())
      question += "\n\nNodes of the tree that lines outside it name stay, with the nodes they lead to, so that no line is "
                  "left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, ResumeNode and Controller "
                  "lines):" + NamedLines(whole.lines, whole.lineCount);
    answer = AfxMessageBox(CString(question), MB_YESNOCANCEL);
  }
  // Only Yes deletes the tree: a box that ends without an answer is a Cancel.
  if (answer != IDYES && answer != IDNO) return;
  if (answer == IDNO) {
    DeletePlan plan;
    {
      const NameIndex names(m_nodes, Title());
      plan = PlanDelete(names, m_nodes, {node}, cut, foreign);
    }
    if (!plan.kept.empty()) {
      refuse(plan);
      return;
    }
    // Without Root the game would find none of the file's speakers and topics,
    // and play the file as one conversation from its first section: as Root
    // cannot be renamed, it does not go alone.
    if (KindOf(node) == conversationfile::SectionKind::Root && m_nodes.size() > 1) {
      AfxMessageBox("Root is not deleted on its own: the game reads a file's speakers and topics from it; without it the file "
                    "would have none, and would be played as one conversation from its first section. Delete the entire "
                    "tree to delete its conversations with it.",
                    MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    CNode* parent = node->GetParent();
    {
      std::vector<CNode*> liftedTo;
      if (parent)
        for (CNode* child : children)
          if (child->GetParent() == node) liftedTo.push_back(child);
      if (strands({}, liftedTo, false)) return;
    }
    // Each child goes right after the deleted node, so they end in reverse order;
    // without a parent they stand as trees of their own. All go at once: one by
    // one, a node of many children far down a long list would cost a search of
    // that list for each.
    std::vector<CNode*> moving;
    {
      std::unordered_set<const CNode*> seen;
      for (CNode* child : children)
        if (child->GetParent() == node && seen.insert(child).second) moving.push_back(child);
    }
    std::reverse(moving.begin(), moving.end());
    // Each child's item comes again in its new place, in the order of the list,
    // after the one before it (the first after the node's), then the node's goes.
    for (CNode* child : moving) child->SetParent(parent);
    if (parent) {
      parent->InsertChildrenAfter(moving, node);
      // The save writes them where the tree shows them: in the deleted node's
      // place among the parent's links, not after the others.
      if (const CNode::ReadLink* read = node->GetReadLink())
        for (CNode* child : moving)
          child->SetReadLink({parent, read->key, child->GetName(), read->order});
    }
    for (CNode* child : moving) {
      UpdateNodeViews(kHintRemoveNode, child);
      UpdateNodeViews(kHintInsertNode, child);
    }
    UpdateNodeViews(kHintRemoveNode, node);
    DestroyNodes({node});
  } else {
    std::vector<CNode*> doomed, kept;
    for (CNode* n : subtree) (whole.kept.count(n) ? kept : doomed).push_back(n);
    if (strands(std::unordered_set<const CNode*>(doomed.begin(), doomed.end()), {}, true)) return;
    UpdateNodeViews(kHintRemoveNode, node);
    // A node that stays and loses its parent goes under a node that stays and
    // links to it by a line read from the file (which becomes the link the tree
    // shows, in its place among that node's links), the first in file order.
    std::unordered_map<const CNode*, std::pair<CNode*, CProperty*>> linker;
    if (!kept.empty()) {
      const std::unordered_set<const CNode*> gone(doomed.begin(), doomed.end());
      const NameIndex names(m_nodes, Title());
      for (CNode* from : m_nodes) {
        if (gone.count(from) || names.KindOf(from) == conversationfile::SectionKind::Participant) continue;
        for (CProperty* p : from->Properties()) {
          if (!LinkOrder::IsOrderedLink(p) || p->GetName().Std() != conversationfile::LinkKeyOf(from->GetName().Std())) continue;
          const CNode* to = names.Named(from, p->GetName().Std(), p->GetValue().Std());
          if (to && whole.kept.count(to)) linker.emplace(to, std::make_pair(from, p));
        }
      }
    }
    DestroyNodes(doomed);
    // In the order of the lines that link them, as the save writes them.
    std::stable_sort(kept.begin(), kept.end(), [&](const CNode* a, const CNode* b) {
      auto la = linker.find(a), lb = linker.find(b);
      const int oa = la == linker.end() ? INT_MAX : la->second.second->GetLinkOrder();
      const int ob = lb == linker.end() ? INT_MAX : lb->second.second->GetLinkOrder();
      return oa < ob;
    });
    for (CNode* k : kept) {
      if (k->GetParent()) continue;
      auto found = linker.find(k);
      if (found == linker.end()) continue;
      auto [from, line] = found->second;
      // Not under a node of its own tree.
      bool loop = false;
      for (const CNode* n = from; n && !loop; n = n->GetParent()) loop = n == k;
      if (loop) continue;
      k->SetParent(from);
      from->AddChild(k);
      k->SetReadLink({from, line->GetName(), line->GetValue(), line->GetLinkOrder()});
      delete from->RemoveProperty(line);
    }
    for (CNode* k : kept)
      if (!k->GetParent() || !whole.kept.count(k->GetParent())) UpdateNodeViews(kHintInsertNode, k);
  }
  SetModifiedFlag(TRUE);
}

void CTalkwrightDoc::DestroyNodes(const std::vector<CNode*>& doomed) {
  std::unordered_set<const CNode*> gone(doomed.begin(), doomed.end());
  m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [&](CNode* n) { return gone.count(n) != 0; }),
                m_nodes.end());
  // No list may keep a node that is destroyed, nor a link as read point at one.
  for (CNode* n : m_nodes) {
    const std::vector<CNode*>& children = n->Children();
    if (std::any_of(children.begin(), children.end(), [&](const CNode* c) { return gone.count(c) != 0; }))
      n->RemoveChildrenIf([&](const CNode* c) { return gone.count(c) != 0; });
    if (gone.count(n->GetParent())) n->SetParent(nullptr);
    if (gone.count(n->GetReadLinkParent())) n->SetReadLink({});
  }
  for (CNode* n : doomed) delete n;
}

std::string CTalkwrightDoc::RenameFault(const CNode* node, const CString& name) const {
  const std::string& old = node->GetName().Std();
  if (old == name.Std()) return std::string();
  if (old == "Root")
    return "Root cannot be renamed: the game reads a file's speakers and topics from the section of that name; renamed, "
           "the file would have none.";
  if (name.Std() == "Root")
    return "A node cannot be named Root: the game reads the section of that name as the file's speakers and topics, never "
           "as a line to say.";
  const NameIndex names(m_nodes, Title());
  // The game makes the player (whose lines are offered as choices) of the
  // speaker's section a Controller line names PLAYER, in any letters, and a
  // speaker like any other of every other: a rename may not change which.
  if (names.KindOf(node) == conversationfile::SectionKind::Participant) {
    const bool player = conversationfile::SameName(old, "PLAYER"), becomes = conversationfile::SameName(name.Std(), "PLAYER");
    if (player && !becomes)
      return "[" + old + "] cannot be named " + name.Std() +
             ": the game makes the player, whose lines are offered as choices, of the speaker's section that a Controller line "
             "names PLAYER (in any letters); renamed so, the player's lines would be said without a choice.";
    if (!player && becomes)
      return "[" + old + "] cannot be named " + name.Std() +
             ": the game makes the player, whose lines are offered as choices, of the speaker's section that a Controller line "
             "names PLAYER (in any letters); renamed so, " + old + "'s lines would be offered as the player's choices.";
  }
  std::vector<std::string> lines;
  size_t count = 0;
  for (const CNode* n : m_nodes)
    for (const CProperty* p : n->Properties())
      if (names.WouldName(n, p->GetName().Std(), p->GetValue().Std(), name.Std()) && count++ < kNamedLines)
        lines.push_back(LineText(n, p->GetText().Std()));
  if (count == 0) return std::string();
  return "[" + old + "] cannot be named " + name.Std() + ": lines of this file name " + name.Std() +
         " and find no node by it now; renamed so, the node would be found by them, and the game would play it where "
         "they stand:" + NamedLines(lines, count);
}

std::string CTalkwrightDoc::RenameElsewhere(const CNode* node, const CString& name) const {
  const std::string& old = node->GetName().Std();
  if (old == name.Std()) return std::string();
  // A topic's name is what the game plays it by: renamed onto a topic another
  // file of the folder holds, one of the two would be played for both.
  std::string topicText;
  {
    const NameIndex names(m_nodes, Title());
    bool topic = false;
    if (const CNode* root = names.Exact("Root"))
      names.ForEachLinkTarget(root, [&](const CNode* to) { topic = topic || to == node; });
    else
      topic = !m_nodes.empty() && m_nodes.front() == node;
    std::vector<std::string> holders;
    if (topic && !conversationfile::SameName(old, name.Std()))
      ForEachOtherFile(GetPathName().Std(), [&](const std::string& fileName, const std::string& bytes) {
        const FileSections other(bytes);
        for (std::string_view t : other.topics)
          if (conversationfile::SameName(t, name.Std())) {
            holders.push_back(fileName);
            break;
          }
      });
    if (!holders.empty()) {
      topicText = "[" + old + "] is a topic, and " + name.Std() + " is a topic of ";
      for (size_t i = 0; i < holders.size(); ++i) topicText += (i == 0 ? "" : i + 1 == holders.size() ? " and " : ", ") + holders[i];
      topicText += " too: when files of a folder hold one topic, the game plays the first of them by name for it, and the "
                   "other is never played by that topic.";
    }
  }
  const std::vector<ForeignLine> foreign = ForeignLinesOf(GetPathName().Std(), Title());
  if (foreign.empty()) return topicText.empty() ? std::string() : topicText + "\n\nRename it all the same?";
  const NameIndex names(m_nodes, Title());
  std::vector<std::string> losing, finding;
  size_t losingCount = 0, findingCount = 0;
  for (const ForeignLine& line : foreign) {
    if (line.Found(names) == node) {
      if (losingCount++ < kNamedLines) losing.push_back(line.text);
    } else if (!line.Found(names) &&
               (line.lookup ? conversationfile::SameName(line.name, name.Std()) : line.name == name.Std())) {
      if (findingCount++ < kNamedLines) finding.push_back(line.text);
    }
  }
  if (losingCount == 0 && findingCount == 0) return topicText.empty() ? std::string() : topicText + "\n\nRename it all the same?";
  std::string text = (topicText.empty() ? std::string() : topicText + "\n\n") + "[" + old + "] is renamed " + name.Std() +
                     " in this file only: other files of its folder, which this rename does not change, have lines that ";
  if (losingCount > 0) text += "name it, and would name no node:" + NamedLines(losing, losingCount);
  if (losingCount > 0 && findingCount > 0) text += "\nand lines that ";
  if (findingCount > 0) text += "name " + name.Std() + ", find no node by it now, and would find it:" + NamedLines(finding, findingCount);
  return text + "\n\nRename it all the same?";
}

std::string CTalkwrightDoc::LookupLineFault(std::string_view, std::string_view key, std::string_view value) const {
  const std::string k(key);
  const bool vowel = !k.empty() && std::string_view("AEIOU").find(k.front()) != std::string_view::npos;
  const std::string token(FirstToken(value));
  if (token.empty()) return std::string(vowel ? "An " : "A ") + k + " line needs the name of the node it " +
                            (key.starts_with("Enable") ? "enables." : "disables.");
  const NameIndex names(m_nodes, Title());
  const CNode* notNode = nullptr;
  const CNode* unloaded = nullptr;
  std::vector<CNode*> loaded;
  for (const CNode* n : m_nodes)
    if (conversationfile::SameName(n->GetName().Std(), token)) {
      if (names.KindOf(n) != conversationfile::SectionKind::Node) {
        notNode = n;
        continue;
      }
      if (loaded.empty()) loaded = names.Loaded();
      if (std::find(loaded.begin(), loaded.end(), n) != loaded.end()) return std::string();
      unloaded = n;
    }
  bool elsewhere = false;
  ForEachOtherFile(GetPathName().Std(), [&](const std::string&, const std::string& bytes) {
    if (elsewhere) return;
    const FileSections other(bytes);
    for (std::string_view section : other.sections)
      if (conversationfile::SameName(section, token) && other.IsNode(section)) elsewhere = true;
  });
  if (elsewhere) return std::string();
  const std::string head = k + "=" + token + " ";
  if (unloaded)
    return head + "names [" + unloaded->GetName().Std() + "], which no conversation of this file leads to: the game loads "
           "only the nodes its conversations lead to, and the line would " + (key.starts_with("Enable") ? "enable" : "disable") +
           " nothing.";
  if (notNode && names.KindOf(notNode) == conversationfile::SectionKind::Root)
    return head + "names Root, where the game reads the file's speakers and topics: it is no node, and the line would " +
           (key.starts_with("Enable") ? "enable" : "disable") + " nothing.";
  if (notNode)
    return head + "names [" + notNode->GetName().Std() +
           "], a speaker's section (a Controller line of Root names it), which the game reads as the speaker: it is no node, "
           "and the line would " + (key.starts_with("Enable") ? "enable" : "disable") + " nothing.";
  return head + "names no node: neither this file nor another file of its folder has a node named " + token +
         " (in any letters), and the game would " + (key.starts_with("Enable") ? "enable" : "disable") + " nothing.";
}

std::string CTalkwrightDoc::SpeakerFault(std::string_view from, std::string_view value) const {
  const std::string speaker = SpeakerName(CString(std::string(value))).Std();
  const CNode* node = FindNode(from);
  if (speaker.empty() || !node) return std::string();
  const NameIndex names(m_nodes, Title());
  const CNode* root = FindNode("Root");
  // A file without Root has no controllers at all, and a node no conversation
  // leads to is never played: neither changes what plays.
  if (!root || names.KindOf(node) != conversationfile::SectionKind::Node) return std::string();
  const std::vector<CNode*> loaded = names.Loaded();
  if (std::find(loaded.begin(), loaded.end(), node) == loaded.end()) return std::string();
  for (const CProperty* p : root->Properties()) {
    if (p->GetName().Std() != "Controller") continue;
    const CNode* section = FindNode(FirstToken(p->GetValue().Std()));
    if (!section) continue;
    for (const CProperty* q : section->Properties())
      if (q->IsSpeaker()) {
        if (conversationfile::SameName(SpeakerName(q->GetValue()).Std(), speaker)) return std::string();
        break;
      }
  }
  return "Speaker=" + speaker + " names a speaker no Controller line of Root gives (a Controller line names a speaker's "
         "section, whose Speaker line names the speaker): the game would refuse to play the conversation, saying \"a speaker "
         "has no controller: " + speaker + "\". Add the speaker's section and its Controller line first.";
}

namespace {

// The speakers of the nodes the game loads that no controller gives (by
// NameKey): the game refuses to play a conversation with one. None in a file
// without Root, which has no controllers at all.
std::set<std::string> Speakerless(const NameIndex& names, const std::vector<CNode*>& loaded) {
  std::set<std::string> out;
  const CNode* root = names.Exact("Root");
  if (!root) return out;
  std::unordered_set<std::string> controlled;
  for (const CProperty* p : root->Properties())
    if (p->GetName().Std() == "Controller")
      if (const CNode* section = names.Exact(FirstToken(p->GetValue().Std())))
        for (const CProperty* q : section->Properties())
          if (q->IsSpeaker()) {
            controlled.insert(conversationfile::NameKey(SpeakerName(q->GetValue()).Std()));
            break;
          }
  for (const CNode* n : loaded)
    for (const CProperty* p : n->Properties())
      if (p->IsSpeaker()) {
        const std::string speaker = SpeakerName(p->GetValue()).Std();
        if (!speaker.empty() && !controlled.count(conversationfile::NameKey(speaker))) out.insert(speaker);
        break;
      }
  return out;
}

// Why a change that makes the game load `after` in place of `before` (the
// nodes it loads, as names reads the file once changed) is not taken, as a box
// says it after head ("[A] cannot take these lines"); empty when it is: a
// speaker of a node it loads would have no controller where all had one, or
// lines would name a node no conversation leads to any more.
std::string LoadFault(const NameIndex& names, const std::vector<CNode*>& nodes, const std::vector<CNode*>& before,
                      const std::set<std::string>& speakerlessBefore, const std::vector<CNode*>& after, const std::string& head) {
  std::vector<std::string> speakers;
  for (const std::string& s : Speakerless(names, after))
    if (!speakerlessBefore.count(s)) speakers.push_back(s);
  if (!speakers.empty()) {
    std::string list;
    for (const std::string& s : speakers) list += (list.empty() ? "" : ", ") + s;
    return head + ": no Controller line of Root would give a speaker of the lines the conversations say (" + list +
           "), and the game would refuse to play them, saying \"a speaker has no controller: " + speakers.front() + "\".";
  }
  const std::unordered_set<const CNode*> was(before.begin(), before.end()), now(after.begin(), after.end());
  std::vector<std::string> lines;
  size_t count = 0;
  for (const CNode* from : nodes) {
    if (names.KindOf(from) == conversationfile::SectionKind::Node && !now.count(from)) continue;
    for (const CProperty* p : from->Properties()) {
      const conversationfile::NameUse use = names.UseOf(from, p->GetName().Std());
      if (use != conversationfile::NameUse::Lookup && use != conversationfile::NameUse::Link) continue;
      // A link line of the section's own key leads to what it names (a move
      // takes those of the old parent with it).
      if (p->GetName().Std() == conversationfile::LinkKeyOf(from->GetName().Std())) continue;
      const CNode* named = names.Named(from, p->GetName().Std(), p->GetValue().Std());
      if (named && was.count(named) && !now.count(named) && count++ < kNamedLines) lines.push_back(LineText(from, p->GetText().Std()));
    }
  }
  if (count == 0) return std::string();
  return head + ": no conversation would lead any more to the nodes these lines name, and the game loads only the nodes "
                "its conversations lead to, so the lines would name no node of the loaded conversations:" +
         NamedLines(lines, count);
}

}  // namespace

std::string CTalkwrightDoc::PropertiesFault(CNode* node, std::vector<CProperty*>& properties) const {
  std::vector<CNode*> loadedBefore;
  std::set<std::string> speakerlessBefore;
  {
    const NameIndex names(m_nodes, Title());
    loadedBefore = names.Loaded();
    speakerlessBefore = Speakerless(names, loadedBefore);
  }
  node->SwapProperties(properties);
  std::string fault;
  {
    const NameIndex names(m_nodes, Title());
    fault = LoadFault(names, m_nodes, loadedBefore, speakerlessBefore, names.Loaded(),
                      "[" + node->GetName().Std() + "] cannot take these lines");
  }
  node->SwapProperties(properties);
  return fault;
}

std::string CTalkwrightDoc::MoveFault(const CNode* newParent, const CNode* node) const {
  const NameIndex names(m_nodes, Title());
  const std::vector<CNode*> before = names.Loaded();
  const CNode* old = node->GetParent();
  const std::vector<CNode*> after = names.LoadedWithout({}, nullptr, {}, [&](const CNode* from, std::vector<CNode*>& next) {
    if (from == old) next.erase(std::remove(next.begin(), next.end(), node), next.end());
    if (from == newParent) next.push_back(const_cast<CNode*>(node));
  });
  return LoadFault(names, m_nodes, before, Speakerless(names, before), after,
                   "[" + node->GetName().Std() + "] is not moved under [" + newParent->GetName().Std() + "]");
}

void CTalkwrightDoc::RenameNode(CNode* node, const CString& name) {
  const std::string old = node->GetName().Std();
  if (old == name.Std()) return;
  // Every rewrite is found first, while the names are as they were.
  std::vector<std::pair<CProperty*, std::string>> changes;
  {
    const NameIndex names(m_nodes, Title());
    for (CNode* n : m_nodes)
      for (CProperty* p : n->Properties()) {
        const std::string& key = p->GetName().Std();
        const std::string& value = p->GetValue().Std();
        std::string_view read;
        if (key.empty()) {
          // A repeated section line of the node.
          if (n == node && conversationfile::IsSectionLine(value, &read) && read == old)
            changes.emplace_back(p, conversationfile::WithSectionName(value, name.Std()));
          continue;
        }
        if (names.Named(n, key, value) != node) continue;
        std::string token = name.Std();
        // A link that names this file by its title goes on naming it so.
        const conversationfile::Reference target = conversationfile::ReadReference(FirstToken(value));
        if (names.UseOf(n, key) == conversationfile::NameUse::Link && target.Scoped) token = std::string(target.File) + "." + token;
        changes.emplace_back(p, conversationfile::WithFirstToken(value, token));
      }
  }
  for (auto& [p, value] : changes) p->SetValue(CString(std::move(value)));
  std::string_view read;
  const std::string& line = node->GetSectionLine().Std();
  if (conversationfile::IsSectionLine(line, &read) && read == old)
    node->SetSectionLine(CString(conversationfile::WithSectionName(line, name.Std())));
  // The links that make it a child follow it when they are written.
  node->SetName(name);
}

void CTalkwrightDoc::UnscopeLinksToThisFile(std::string_view newTitle) {
  const std::string title = Title();
  if (title.empty() || conversationfile::NamesFileTitled(title, newTitle)) return;
  std::vector<std::pair<CProperty*, std::string>> changes;
  {
    const NameIndex names(m_nodes, title);
    for (CNode* n : m_nodes)
      for (CProperty* p : n->Properties()) {
        if (names.UseOf(n, p->GetName().Std()) != conversationfile::NameUse::Link) continue;
        const conversationfile::Reference target = conversationfile::ReadReference(FirstToken(p->GetValue().Std()));
        if (target.Scoped && conversationfile::NamesThisFile(target, title))
          changes.emplace_back(p, conversationfile::WithFirstToken(p->GetValue().Std(), target.Node));
      }
  }
  for (auto& [p, value] : changes) p->SetValue(CString(std::move(value)));
}

void CTalkwrightDoc::OrderLinkLines(CNode* node, const std::vector<CProperty*>& properties) const {
  const std::string_view key = conversationfile::LinkKeyOf(node->GetName().Std());
  std::vector<CProperty*> lines;  // the link lines, in the list's order
  bool anyPlaced = false;
  for (CProperty* p : properties)
    if (p->GetName().Std() == key) {
      lines.push_back(p);
      anyPlaced = anyPlaced || p->GetLinkOrder() >= 0;
    }
  // Without a line placed among the links, the lines are written where they
  // stand, before the links, in the list's order already.
  if (!anyPlaced) return;
  // The links as the save writes them now: the children read from the file and
  // the placed lines, by place (those linked in the editor come last, unplaced).
  struct Entry {
    int order;
    CNode* child;
    CProperty* line;
  };
  std::vector<Entry> entries;
  for (CNode* child : node->Children())
    if (const CNode::ReadLink* read = ReadLinkUnder(node, child)) entries.push_back({read->order, child, nullptr});
  for (CProperty* p : lines)
    if (p->GetLinkOrder() >= 0) entries.push_back({p->GetLinkOrder(), nullptr, p});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  // The places of the placed lines take the placed lines in the list's order;
  // an unplaced line follows the line above it in the list (the first place's
  // line when none is above it).
  std::vector<CProperty*> placed;
  for (CProperty* p : lines)
    if (p->GetLinkOrder() >= 0) placed.push_back(p);
  std::unordered_map<const CProperty*, std::vector<CProperty*>> after;  // unplaced lines after a line
  std::vector<CProperty*> before;                                      // unplaced lines above every placed one
  const CProperty* last = nullptr;
  for (CProperty* p : lines) {
    if (p->GetLinkOrder() < 0) (last ? after[last] : before).push_back(p);
    last = p;
  }
  // An unplaced line right after another unplaced one follows it: they go in a
  // row after the line above them.
  std::vector<Entry> out;
  size_t next = 0;
  auto emitWithFollowers = [&](CProperty* p, auto&& self) -> void {
    out.push_back({0, nullptr, p});
    auto it = after.find(p);
    if (it == after.end()) return;
    for (CProperty* q : it->second) self(q, self);
  };
  bool first = true;
  for (const Entry& e : entries) {
    if (!e.line) {
      out.push_back(e);
      continue;
    }
    if (first)
      for (CProperty* q : before) emitWithFollowers(q, emitWithFollowers);
    first = false;
    emitWithFollowers(placed[next++], emitWithFollowers);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const int order = static_cast<int>(i);
    if (out[i].line) {
      out[i].line->SetLinkOrder(order);
    } else {
      const CNode::ReadLink* read = out[i].child->GetReadLink();
      out[i].child->SetReadLink({read->parent, read->key, read->value, order});
    }
  }
}

void CTalkwrightDoc::EditNodeProperties() {
  CNode* node = GetSelectedNode();
  if (!node || !node->EditProperties(this)) return;
  UpdateNodeViews(kHintRefreshNode, node);
  SetModifiedFlag(TRUE);
}

void CTalkwrightDoc::ShowScriptProperties() {
  auto* script = dynamic_cast<CScriptView*>(GetScriptView());
  CScriptPropertiesDialog dialog(this, script);
  // The speaker chosen is the one whose lines the script view shows and prints.
  if (dialog.DoModal() != IDOK) return;
  // The box ran messages: the view is taken again.
  if ((script = dynamic_cast<CScriptView*>(GetScriptView())) != nullptr) script->SetCurrentSpeaker(dialog.GetChosenSpeaker());
}

BOOL CTalkwrightDoc::ReparentNode(CNode* newParent, CNode* node) {
  if (!newParent || !node) return FALSE;
  if (node->GetParent() == newParent) return TRUE;
  for (const CNode* n = newParent; n; n = n->GetParent())
    if (n == node) return FALSE;
  if (const std::string fault = LinkFault(newParent, node); !fault.empty()) {
    AfxMessageBox(CString(fault), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  if (const std::string fault = MoveFault(newParent, node); !fault.empty()) {
    AfxMessageBox(CString(fault), MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The game reads a node's links to one node as one link: the old parent's
  // other lines naming the node go with the link the tree shows, or the game
  // would still lead from it to the node moved away.
  std::vector<CProperty*> alsoLinking;
  if (CNode* old = node->GetParent()) {
    const NameIndex names(m_nodes, Title());
    const std::string_view key = conversationfile::LinkKeyOf(old->GetName().Std());
    for (CProperty* p : old->Properties())
      if (p->GetName().Std() == key && names.Named(old, key, p->GetValue().Std()) == node) alsoLinking.push_back(p);
  }
  UpdateNodeViews(kHintRemoveNode, node);
  if (CNode* old = node->GetParent()) {
    old->RemoveChild(node);
    for (CProperty* p : alsoLinking) delete old->RemoveProperty(p);
  }
  node->SetParent(newParent);
  newParent->AddChild(node);
  UpdateNodeViews(kHintInsertNode, node);
  UpdateNodeViews(kHintSelectNode, node);
  SetModifiedFlag(TRUE);
  return TRUE;
}

void CTalkwrightDoc::RebuildSpeakers() {
  for (CSpeaker* s : m_speakers) delete s;
  m_speakers.clear();
  std::unordered_set<std::string> seen;
  for (const CNode* node : m_nodes)
    for (int i = 0; i < node->GetPropertyCount(); ++i) {
      const CProperty* p = node->GetProperty(i);
      if (!p->IsSpeaker()) continue;
      const CString name = SpeakerName(p->GetValue());
      // The game takes a name in other letters for the same speaker: the first
      // spelling names it.
      if (!seen.insert(conversationfile::NameKey(name.Std())).second) continue;
      auto* speaker = new CSpeaker;
      speaker->SetName(name);
      m_speakers.push_back(speaker);
    }
  // No script view may keep a speaker that is gone.
  std::vector<CScriptView*> scripts;
  for (const FrameViews& views : m_frameViews)
    if (auto* script = dynamic_cast<CScriptView*>(views.script)) scripts.push_back(script);
  for (CScriptView* script : scripts) script->OnSpeakersRebuilt();
}

void CTalkwrightDoc::ResetNodeCounter() const {
  int32_t highest = 0;
  for (const CNode* n : m_nodes) highest = std::max(highest, n->GetNumber());
  CNode::SetCounter(static_cast<int32_t>(static_cast<uint32_t>(highest) + 1u));
}
