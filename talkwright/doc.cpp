#include "doc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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

#include "folder.h"
#include "linkorder.h"
#include "script.h"
#include "scriptprops.h"
#include "speakerview.h"
#include "view.h"
#include "win32/FileSave.h"
#include "win32/LibLoaderApi.h"

IMPLEMENT_DYNCREATE(CTalkwrightDoc, CDocument)

using talkwright::IsNamed;
using talkwright::LinkOrder;
using talkwright::ReadLinkUnder;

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

using conversationfile::FirstTokenOf;
std::string_view FirstToken(std::string_view value) { return FirstTokenOf(value); }

// The names of a document's nodes, as the game finds a node of this file by a
// link or a Controller line (by its name as written), and what each section is
// to it. Made for one operation: it holds views of the names, which must not
// change while it is used. What a node looked up by name (EnableNode, ...) is,
// and what lines of the folder's other files name, the folder's reading says
// (PlayedFolder).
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
  }
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  const std::string& Title() const { return m_title; }
  // The first node of the name as written; null when none.
  CNode* Exact(std::string_view name) const {
    auto it = m_exact.find(name);
    return it == m_exact.end() ? nullptr : it->second;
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
  // The node of this file that the line names by a link or a Controller line;
  // null when none, and for a look-up by name.
  CNode* Named(const CNode* from, std::string_view key, std::string_view value) const {
    const conversationfile::NameUse use = UseOf(from, key);
    const std::string_view token = FirstToken(value);
    if (token.empty()) return nullptr;
    if (use == conversationfile::NameUse::Participant) return Exact(token);
    if (use != conversationfile::NameUse::Link) return nullptr;
    const conversationfile::Reference target = conversationfile::ReadReference(token);
    return conversationfile::NamesThisFile(target, m_title) ? Exact(target.Node) : nullptr;
  }

 private:
  std::string m_title;
  std::unordered_map<std::string_view, CNode*> m_exact;  // first node of each name
  std::unordered_set<std::string_view> m_participants;   // the names Root's Controller lines give (views of their values)
  const CNode* m_root = nullptr;
};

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

const char* const CTalkwrightDoc::kKeysTheEditorReads[15] = {
    "Speaker",    "ShortText",  "LongText",          "SoundFile",        "NextNode",
    "Conversation", "Controller", "AbortNode",       "ResumeNode",       "EnableNode",
    "DisableNode", "EnableNodeOnExit", "DisableNodeOnExit", "Animation", "Verification"};

void CTalkwrightDoc::ReadDefinitions() {
  char program[4096] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  std::string path = program;
  size_t sep = path.find_last_of("\\/");
  path = (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + "Properties.txt";
  m_definitionsPath = path;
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
    m_definitionsFault = "it could not be read to its end";
  }
}

void CTalkwrightDoc::ReadDefinitions(CArchive& ar) {
  CString line;
  m_definitionsFault.clear();
  size_t lineNumber = 0;
  try {
    for (bool first = true; ar.ReadString(line); first = false) {
      ++lineNumber;
      std::string_view text = line.Std();
      // No text file holds one: this is another kind of file, or a damaged one.
      if (text.find('\0') != std::string_view::npos) {
        m_definitionsFault = "it holds a NUL byte (on line " + std::to_string(lineNumber) + "), which no text file holds";
        return;
      }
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
    m_definitionsFault = "it could not be read to its end (after line " + std::to_string(lineNumber) + ")";
    return;
  }
  // Without its own keys the editor would take their lines for free text: an
  // empty file, or one cut short, says so here rather than in a conversation
  // read wrongly.
  std::string missing;
  size_t missingCount = 0;
  for (const char* key : kKeysTheEditorReads)
    if (m_definitionOf.find(key) == m_definitionOf.end()) {
      missing += (missing.empty() ? "" : ", ") + std::string(key);
      ++missingCount;
    }
  if (lineNumber == 0)
    m_definitionsFault = "it is empty";
  else if (missingCount == std::size(kKeysTheEditorReads))
    m_definitionsFault = "it defines none of the names Talkwright reads itself (" + missing + ")";
  else if (missingCount > 0)
    m_definitionsFault = "it defines no " + missing + ", which Talkwright reads itself; it may be cut short";
}

BOOL CTalkwrightDoc::OnNewDocument() {
  if (!m_definitionsFault.empty())
    AfxMessageBox(CString(m_definitionsPath + " is damaged: " + m_definitionsFault +
                          ". New nodes are offered only the names it defines, and no conversation file opens until it "
                          "is mended (or the one that came with Talkwright is put back)."),
                  MB_OK | MB_ICONEXCLAMATION);
  return CDocument::OnNewDocument();
}

// ---- the .dlg file -------------------------------------------------------------------------

void CTalkwrightDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    Write(ar);
  else
    Read(ar);
}

namespace {

// A line's end as a piece of a line written: the file's own, or the one the line
// had when it was read.
struct EndOf {
  LineEndAsRead code;
};

// Gathers the text of a save in a block of its own and hands it to the archive
// a whole block at a time: the file is written as it is made, never held whole.
// Every block but the last goes full, so that each lands at an offset that is a
// multiple of its size: the kernel keeps the bytes of a write in pages no larger
// than the write and its place in the file allow, and a file handed over in
// ragged pieces had it make, write back and free many times the pages a plain
// write of the same bytes makes, which cost the save more than the copy of its
// bytes. The larger the block, the fewer such pages (and calls); a quarter of a
// MiB costs the kernel about what the whole file in one write does. The block
// lives in the writer, on the stack: a block from the heap cost each save a
// sweep of the free lists that reading a large file leaves behind, and fresh
// pages to fault in (the heap gives them back between saves).
//
// A save holds to the size the reader opens: a file that would pass it is refused
// before its last block is written (the file on disk is left as it was), since
// writing it would make a file that can no longer be opened.
class SaveWriter {
 public:
  static constexpr size_t kBlock = CTalkwrightDoc::kSaveBlockBytes;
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
  // Most lines end as the file's first did: a count; another end goes the
  // long way, out of line.
  SaveWriter& operator<<(EndOf end) {
    if (end.code == kFileLineEnd) [[likely]]
      ++m_ends;
    else
      OtherEnd(end);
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
  // left, for them and for the line ends that wait (each at its longest, two
  // bytes); written piece by piece, as above, where it does not fit or where a
  // line end other than the file's waits or comes.
  template <class... Pieces>
  [[gnu::always_inline]] void Put(const Pieces&... pieces) {
    const size_t size = (SizeOf(pieces) + ...);
    if (m_tailEnds == 0 && (IsFileEnd(pieces) && ...) && 2 * (m_ends + size) <= kBlock - m_used) [[likely]] {
      Placing at{m_block + m_used, m_ends, m_lineEnd[0], m_lineEnd.back(), m_lineEnd.size()};
      (at.Place(pieces), ...);
      m_used = static_cast<size_t>(at.to - m_block);
      m_ends = at.ends;
    } else {
      if (m_ends) EndLines();
      ((*this << pieces), ...);
    }
  }
  // Ends count more lines with nothing on them (the file's own line end each).
  void EmptyLines(size_t count) { m_ends += count; }
  // The end of the file: the last line's end is written when lastLineEnd; else
  // neither it nor empty lines after it (which a file whose last line has no
  // end cannot hold: they would read back as none).
  void Finish(bool lastLineEnd) {
    if (!lastLineEnd) {
      m_ends = 0;
      m_tail.clear();
      m_tailEnds = 0;
    }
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
  static size_t SizeOf(EndOf) { return 1; }
  static bool IsFileEnd(std::string_view) { return true; }
  static bool IsFileEnd(char) { return true; }
  static bool IsFileEnd(EndOf end) { return end.code == kFileLineEnd; }
  [[gnu::always_inline]] void Append(std::string_view text) {
    Copy(m_block + m_used, text.data(), text.size());
    m_used += text.size();
  }
  // The pieces of a Put that has room, placed with the place and the count of
  // line ends that wait held apart from the writer: a byte stored in the block
  // may be any of the writer's fields to the compiler, which would load them
  // again after each. A line end waits (the file's own: Put takes no other
  // here), other pieces go in place after those that wait.
  struct Placing {
    char* to;
    size_t ends;
    char endFirst, endLast;  // the file's line end: one byte, or two
    size_t endSize;
    [[gnu::always_inline]] void Ends() {
      for (; ends > 0; --ends) {
        to[0] = endFirst;
        to[endSize - 1] = endLast;
        to += endSize;
      }
    }
    [[gnu::always_inline]] void Place(std::string_view text) {
      if (ends) Ends();
      Copy(to, text.data(), text.size());
      to += text.size();
    }
    [[gnu::always_inline]] void Place(char c) {
      if (c == '\n') {
        ++ends;
        return;
      }
      if (ends) Ends();
      *to++ = c;
    }
    [[gnu::always_inline]] void Place(EndOf) { ++ends; }
  };
  // Another end waits after those of the file's own before it, and before
  // those after it; the count stays above 0 while any waits.
  __attribute__((noinline)) void OtherEnd(EndOf end) {
    for (; m_tailEnds < m_ends; ++m_tailEnds) m_tail += m_lineEnd;
    m_tail += LineEndText(end.code);
    ++m_tailEnds;
    ++m_ends;
  }
  __attribute__((noinline)) void EndTail() {
    const std::string tail = std::move(m_tail);
    m_tail.clear();
    m_ends -= m_tailEnds;
    m_tailEnds = 0;
    for (char c : tail) {
      if (m_used == kBlock) Flush();
      m_block[m_used++] = c;
    }
  }
  // Writes the line ends that wait.
  [[gnu::always_inline]] void EndLines() {
    if (m_tailEnds > 0) [[unlikely]]
      EndTail();
    for (; m_ends > 0; --m_ends)
      for (char c : m_lineEnd) {
        if (m_used == kBlock) Flush();
        m_block[m_used++] = c;
      }
  }
  // A piece larger than the room left fills the block to its end; whole
  // blocks of what follows go to the file straight from the piece, and the rest
  // starts the next block.
  __attribute__((noinline)) void Overflow(std::string_view text) {
    const size_t room = kBlock - m_used;
    std::memcpy(m_block + m_used, text.data(), room);
    m_used = kBlock;
    text.remove_prefix(room);
    Flush();
    for (; text.size() >= kBlock; text.remove_prefix(kBlock)) {
      Count(kBlock);
      m_ar.Write(text.data(), static_cast<UINT>(kBlock));
    }
    std::memcpy(m_block, text.data(), text.size());
    m_used = text.size();
  }
  // Most pieces are a few bytes (a name, a key, a line end): they are copied in
  // place as two fixed-size moves that overlap, with no call and no loop, and
  // never touch a byte outside either range.
  [[gnu::always_inline]] static void Copy(char* to, const char* from, size_t n) {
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
  // Of those, the first m_tailEnds are the text m_tail (a line end other than
  // the file's among them), the others the file's own.
  std::string m_tail;
  size_t m_tailEnds = 0;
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
  // What a node's parent reads of it: its name, its parent and its link as read
  // up to the key, which follow one another (the key, last, is read only where
  // the value no longer is the name).
  static constexpr size_t kChildBytes = sizeof(CString) + sizeof(CNode*) + sizeof(CNode::ReadLink) - sizeof(CString);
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

// Whether two texts are the same. Those a save compares for every node (a name,
// the value and key of the line that linked it) are short: up to 16 bytes they
// are compared by two loads each that overlap, where the library's comparison
// is a call.
[[gnu::always_inline]] inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const auto same = [&](auto word) {
    using Word = decltype(word);
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), sizeof(Word));
    std::memcpy(&a1, a.data() + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b0, b.data(), sizeof(Word));
    std::memcpy(&b1, b.data() + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  };
  if (n >= 8 && n <= 16) return same(uint64_t());
  if (n >= 4 && n < 8) return same(uint32_t());
  return a == b;
}

// The value of a link line read (read) whose value is not the child's name
// alone (name), as ChildLinkValue below says; out of line, as it is seldom.
__attribute__((noinline)) std::string_view LinkValueAsRead(const CNode::ReadLink* read, std::string_view name,
                                                           const std::string& title, std::string& renamed) {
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

// The value of the line that links a node's child (key: the parent's link key;
// read: the child's link as read under the parent, ReadLinkUnder):
// the value as the file had it while the child stays where it was read; its
// first token names the child by its name of now where it no longer finds the
// child in the file saved (titled title): after a rename ("T.Node" keeps naming
// the file saved by its title), or a save under another title (the name alone).
// What follows the token (a comment, more tokens) stays. Without such a line,
// the child's name.
[[gnu::always_inline]] inline std::string_view ChildLinkValue(const CNode::ReadLink* read, const CNode* child, std::string_view key,
                                                              const std::string& title, std::string& renamed) {
  const std::string_view name = child->GetName().Std();
  // Mostly the value read is the name alone: the same either way.
  if (!read || SameText(read->value.Std(), name) || !SameText(read->key.Std(), key)) return name;
  return LinkValueAsRead(read, name, title, renamed);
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
void WriteSectionLine(SaveWriter& out, const std::string& name, const std::string& line, EndOf end) {
  const bool bare = line.size() == name.size() + 2 && line.front() == '[' && line.back() == ']' &&
                    SameText(std::string_view(line.data() + 1, name.size()), name);
  std::string_view readName;
  if (bare || (!line.empty() && conversationfile::IsSectionLine(line, &readName) && readName == name))
    out.Put(line, end);
  else
    out.Put('[', name, ']', end);
}

// A free line that reads as a section line is the repeat of its node's section
// (reading gives no other): written as one of the node's name, so that the
// lines after it stay with the node.
bool WriteRepeatedSectionLine(SaveWriter& out, const std::string& name, const std::string& line, EndOf end) {
  std::string_view readName;
  if (!conversationfile::IsSectionLine(line, &readName)) return false;
  if (readName == name) out << line << end;
  else out << '[' << name << ']' << std::string_view(line).substr(line.find(']') + 1) << end;
  return true;
}

// One property line: a free line as it is (a repeated section line by the node's
// name of now), else key=value, and after a LongText its SoundFile line, in the
// LongText's line end.
[[gnu::always_inline]] inline void WriteProperty(SaveWriter& out, const CProperty* p, const std::string& name, const std::string& title) {
  const std::string& key = p->GetName().Std();
  const std::string& value = p->GetValue().Std();
  const EndOf end{p->GetLineEnd()};
  if (key.empty()) [[unlikely]] {
    if (!WriteRepeatedSectionLine(out, name, value, end)) out.Put(value, end);
    return;
  }
  out.Put(key, '=', value, end);
  if (IsNamed(p->GetName(), "LongText")) out.Put("SoundFile=", title, '.', name, end);
}

// The line that links a child: its line as read keeps its value and end while
// the child stays where it was read.
[[gnu::always_inline]] inline void WriteChildLink(SaveWriter& out, const CNode* node, const CNode* child, std::string_view linkKey,
                                                  const std::string& title, std::string& renamed) {
  const CNode::ReadLink* read = ReadLinkUnder(node, child);
  out.Put(linkKey, '=', ChildLinkValue(read, child, linkKey, title, renamed), EndOf{read ? read->end : kFileLineEnd});
}

}  // namespace

void CTalkwrightDoc::Write(CArchive& ar) const {
  const std::string title = SoundFileTitle(ar);
  SaveWriter out(ar, m_lineEnd);
  if (m_byteOrderMark) out << conversationfile::kByteOrderMark;
  for (size_t i = 0; i < m_headerLines.size(); ++i)
    out << m_headerLines[i] << EndOf{i < m_headerLineEnds.size() ? m_headerLineEnds[i] : kFileLineEnd};
  const SaveLookahead lookahead(m_nodes);
  LinkOrder links;
  std::string renamed;  // a link line's value rewritten for the file saved
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    lookahead.Before(i);
    const CNode* node = m_nodes[i];
    const std::string& name = node->GetName().Std();
    WriteSectionLine(out, name, node->GetSectionLine().Std(), EndOf{node->GetSectionLineEnd()});
    bool amongLinks = false;
    for (const CProperty* p : node->Properties()) {
      if (LinkOrder::IsAmongLinks(p)) {
        amongLinks = true;
        continue;
      }
      WriteProperty(out, p, name, title);
    }
    const std::string_view linkKey = conversationfile::LinkKeyOf(name);
    if (!amongLinks && ChildrenInReadOrder(node)) {
      // The common case: the children as they stand, without the sort.
      for (const CNode* child : node->Children()) WriteChildLink(out, node, child, linkKey, title, renamed);
    } else {
      for (const LinkOrder::Entry& e : links.Of(node)) {
        if (e.line)
          WriteProperty(out, e.line, name, title);
        else
          WriteChildLink(out, node, e.child, linkKey, title, renamed);
      }
    }
    out.EmptyLines(node->GetBlankLinesAfter());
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
  // Damaged definitions would read the editor's own lines as free text; nothing
  // is read, so nothing can be saved over the file. An empty file (a new
  // document's) holds no line to read wrongly.
  if (!m_definitionsFault.empty() && (!ar.GetFile() || ar.GetFile()->GetLength() > 0)) {
    CString path = ar.GetFile() ? ar.GetFile()->GetFilePath() : CString();
    AfxMessageBox(CString("Cannot open ") + path + CString(": " + m_definitionsPath + " is damaged: " +
                                                          m_definitionsFault +
                                                          ". Its lines would be read wrongly, and a save would write "
                                                          "them wrongly: mend it (or put the one that came with "
                                                          "Talkwright back) and open the file again."),
                  MB_OK | MB_ICONEXCLAMATION);
    throw new CUserException;
  }
  DeleteContents();
  // A file that grew past the limit after it was looked at is not read either.
  if (ar.GetFile() && ar.GetFile()->GetLength() > kMaxConversationBytes)
    throw new CArchiveException(CArchiveException::genericException);
  CNode::SetCounter(0);
  CNode::EmptyRegistry();
  m_rawText.clear();
  m_headerLines.clear();
  m_headerLineEnds.clear();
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
  // Each line of a section has a place, counted from its first line: a line at
  // or after the node's first link line stands among the links, at its place,
  // and is written back there (CProperty::GetLinkOrder); one above them is
  // written above them, in its order.
  std::vector<int> places;           // the next place of each node's section
  std::vector<uint8_t> linked;       // each node's section has had a link line
  // The empty lines not yet placed (they go with the line after them, or end
  // the section): the plain ones, after those of blanks or of another line end,
  // which are lines of their own and are kept with their text and end.
  uint32_t blanks = 0;
  std::vector<std::pair<std::string, LineEndAsRead>> oddBlanks;
  auto freeLine = [&](std::string_view text, LineEndAsRead lineEnd, bool amongLinks) {
    auto* p = new CProperty("", "", CString(std::string(text)));
    p->SetLineEnd(lineEnd);
    if (amongLinks) p->SetLinkOrder(places[currentIndex]);
    ++places[currentIndex];
    current->AddProperty(p);
    return p;
  };
  // Before a line of the section: the empty lines above it stand there.
  auto placeBlanks = [&](bool amongLinks) {
    for (const auto& [text, lineEnd] : oddBlanks) freeLine(text, lineEnd, amongLinks);
    oddBlanks.clear();
    for (; blanks > 0; --blanks) freeLine("", kFileLineEnd, amongLinks);
  };
  // At the section's end: those of their own stay lines; the plain ones after
  // the last of them are the section's empty lines after it.
  auto endSection = [&] {
    if (!current) return;
    for (const auto& [text, lineEnd] : oddBlanks) freeLine(text, lineEnd, linked[currentIndex] != 0);
    oddBlanks.clear();
    current->SetBlankLinesAfter(current->GetBlankLinesAfter() + blanks);
    blanks = 0;
  };
  while (ar.ReadString(line)) {
    ++lineNumber;
    const std::string_view end = ar.LastLineEnd();
    if (!lineEndSeen && !end.empty()) {
      m_lineEnd = std::string(end);
      lineEndSeen = true;
    }
    m_finalLineEnd = !end.empty();
    const LineEndAsRead lineEnd = LineEndCode(end, m_lineEnd);
    std::string_view fileLine = line.Std();
    // A text file holds no NUL byte: this is a program, an image or the like,
    // however much of it looks like sections. Opened, it would be saved over as
    // a conversation of garbage. The game refuses it too, and says why.
    if (fileLine.find('\0') != std::string_view::npos) {
      DeleteContents();
      m_rawText.clear();
      m_headerLines.clear();
      m_headerLineEnds.clear();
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
    // Trimmed as the rule trims (blanks and tabs only), for the section text.
    const std::string_view text = conversationfile::Trim(fileLine);
    if (read.Kind == conversationfile::LineKind::Section) {
      // A repeated section adds its lines to the node of the first, as the
      // runtime reads it.
      auto found = byName.find(read.Name);
      // The empty lines before it end the section above.
      endSection();
      if (found != byName.end()) {
        currentIndex = found->second;
        current = m_nodes[currentIndex];
        // The empty lines that ended the node's section so far stand before the
        // repeat, as lines of their own.
        for (uint32_t k = current->GetBlankLinesAfter(); k > 0; --k) freeLine("", kFileLineEnd, linked[currentIndex] != 0);
        current->SetBlankLinesAfter(0);
        // Its line stays, a free line of that node: written back there, it
        // reads back as the same repeat.
        freeLine(fileLine, lineEnd, linked[currentIndex] != 0);
      } else {
        current = new CNode(CString(std::string(read.Name)));
        current->SetSectionLine(CString(std::string(fileLine)));
        current->SetSectionLineEnd(lineEnd);
        current->SetBlankLinesAfter(0);  // until the file shows one
        m_nodes.push_back(current);
        sections.emplace_back();
        places.push_back(0);
        linked.push_back(0);
        currentIndex = m_nodes.size() - 1;
        byName.emplace(current->GetName().Std(), currentIndex);
      }
    } else if (!current) {
      // Above the first section: the file's own notes, kept as they are.
      m_headerLines.emplace_back(fileLine);
      m_headerLineEnds.push_back(lineEnd);
      continue;
    } else if (read.Kind == conversationfile::LineKind::Blank) {
      if (fileLine.empty() && lineEnd == kFileLineEnd) {
        ++blanks;
      } else {
        for (; blanks > 0; --blanks) oddBlanks.emplace_back(std::string(), kFileLineEnd);
        oddBlanks.emplace_back(std::string(fileLine), lineEnd);
      }
    } else if (read.Kind == conversationfile::LineKind::Comment || read.Kind == conversationfile::LineKind::Text) {
      placeBlanks(linked[currentIndex] != 0);
      freeLine(fileLine, lineEnd, linked[currentIndex] != 0);
    } else if (read.Kind == conversationfile::LineKind::Property) {
      // A key is the text before the first '=', matched whole against the
      // definitions; a key that none defines leaves the line free text.
      auto definition = m_definitionOf.find(std::string(read.Name));
      const std::string_view valueText = conversationfile::ValueText(read.Value);
      if (definition == m_definitionOf.end()) {
        placeBlanks(linked[currentIndex] != 0);
        freeLine(fileLine, lineEnd, linked[currentIndex] != 0);
      } else {
        const CProperty* defined = m_definitions[definition->second];
        const CString& key = defined->GetName();
        // A section links by its one link key; the other key is read by
        // nobody where it stands, and stays a line like any other.
        if (key.Std() == conversationfile::LinkKeyOf(current->GetName().Std())) {
          // The empty lines before the first link stand among the links.
          linked[currentIndex] = 1;
          placeBlanks(true);
          std::string_view rest = valueText;
          std::string_view target = conversationfile::NextToken(rest, conversationfile::kTokenSeparator);
          current->AddLinkName(CString(std::string(target)), defined, CString(std::string(valueText)), places[currentIndex]++,
                               lineEnd);
        } else if (key == "SoundFile") {
          placeBlanks(linked[currentIndex] != 0);
          soundLines.push_back({currentIndex, std::string(valueText)});
        } else {
          placeBlanks(linked[currentIndex] != 0);
          auto* p = new CProperty(defined, CString(std::string(valueText)));
          p->SetLineEnd(lineEnd);
          if (linked[currentIndex]) p->SetLinkOrder(places[currentIndex]);
          ++places[currentIndex];
          current->AddProperty(p);
        }
      }
    }
    if (!text.empty()) {
      sections[currentIndex] += text;
      sections[currentIndex] += "\r\n";
    }
  }
  endSection();
  for (size_t i = 0; i < m_nodes.size(); ++i) m_nodes[i]->SetText(CString(std::move(sections[i])));
  // A file that gives no node is no conversation (another kind of file, bytes
  // that are not text at all, or nothing but blank lines): opening it as an empty
  // document would let the next save write an empty file over it. Only an empty
  // file is an empty conversation.
  if (!current && anyLine) {
    m_headerLines.clear();
    m_headerLineEnds.clear();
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
    bool keptAny = false;  // a link of the node was kept as a line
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
        child->SetReadLink({.parent = from, .order = from->GetLinkOrder(k), .end = from->GetLinkLineEnd(k),
                            .value = from->GetLinkValue(k), .key = from->GetLinkKey(k)});
        trees.Attach(found->second, a);
      } else {
        // A link to a node that has a parent already, into another file, to no
        // node, or one that would make a node its own ancestor: kept as the line
        // it was, outside the tree, in its place among the node's links.
        auto* kept = new CProperty(from->GetLinkKey(k), from->GetLinkDefinition(k), from->GetLinkValue(k));
        kept->SetLinkOrder(from->GetLinkOrder(k));
        kept->SetLineEnd(from->GetLinkLineEnd(k));
        from->AddProperty(kept);
        keptAny = true;
      }
    }
    from->ClearLinks();
    // Node Properties lists the lines in the order the save writes them: a link
    // kept as a line takes its place among the lines read after the first link
    // (those above the links come first, as read).
    if (keptAny) {
      std::vector<CProperty*> lines;
      from->SwapProperties(lines);
      std::stable_sort(lines.begin(), lines.end(),
                       [](const CProperty* a, const CProperty* b) { return a->GetLinkOrder() < b->GetLinkOrder(); });
      from->SwapProperties(lines);
      keptAny = false;
    }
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

// What deleting the nodes `doomed` would leave naming a node that is gone, and
// what stays so that nothing does.
struct DeletePlan {
  std::unordered_set<const CNode*> kept;  // doomed nodes that lines of nodes that stay name, and what they lead to
  std::vector<std::string> lines;         // the first lines outside the doomed nodes that name one of them
  size_t lineCount = 0;                   // all of them
};

// The plan for a delete of `doomed`, in the folder as the game reads it: lines
// of the nodes that stay and of the folder's other files that name a doomed node
// keep it, and a kept node keeps what its own lines name. The line that links
// cut.parent to cut.child goes with the delete (the link the tree shows to what
// is deleted).
struct Cut {
  const CNode* parent;
  const CNode* child;
};
DeletePlan PlanDelete(const PlayedFolder& folder, const std::vector<CNode*>& doomed, Cut cut) {
  DeletePlan plan;
  const std::unordered_set<const CNode*> in(doomed.begin(), doomed.end());
  std::vector<const CNode*> stack;
  auto keep = [&](const CNode* n) {
    if (n && in.count(n) && plan.kept.insert(n).second) stack.push_back(n);
  };
  folder.ForEachLine([&](PlayedFolder::SectionPlace at, const conversationfile::FolderLine& line) {
    const CNode* from = folder.NodeAt(at);
    if (from && in.count(from)) return;
    const CNode* named = folder.NodeAt(folder.Game().Refers(at, line.Key, line.Value));
    if (!named || !in.count(named)) return;
    if (!line.Tag && from == cut.parent && named == cut.child) return;
    if (plan.lineCount++ < kNamedLines) plan.lines.push_back(folder.LineText(at, line));
    keep(named);
  });
  // A node that stays keeps what its own lines name.
  while (!stack.empty()) {
    const CNode* n = stack.back();
    stack.pop_back();
    const PlayedFolder::SectionPlace at = folder.PlaceOf(n);
    for (const conversationfile::FolderLine& line : folder.Game().SectionAt(at).Lines)
      keep(folder.NodeAt(folder.Game().Refers(at, line.Key, line.Value)));
  }
  return plan;
}

// What a delete of Root's tree (subtree, as plan keeps it) would leave of the
// file's conversations, as a box names it: the lines outside the tree that keep
// nodes of it, and Root's Conversation lines to topics apart from the tree;
// empty when nothing.
std::string TopicsLeftWithoutRoot(const PlayedFolder& folder, const std::vector<CNode*>& subtree, const DeletePlan& plan) {
  const std::unordered_set<const CNode*> tree(subtree.begin(), subtree.end());
  std::vector<std::string> lines = plan.lines;
  size_t count = plan.lineCount;
  const PlayedFolder::SectionPlace root = folder.PlaceOf(subtree.front());
  for (const conversationfile::FolderLine& line : folder.Game().SectionAt(root).Lines)
    if (line.Key == "Conversation") {
      const CNode* topic = folder.NodeAt(folder.Game().Refers(root, line.Key, line.Value));
      if (topic && !tree.count(topic) && count++ < kNamedLines) lines.push_back(folder.LineText(root, line));
    }
  return count == 0 ? std::string() : NamedLines(lines, count);
}

}  // namespace

std::string CTalkwrightDoc::Title() const { return std::string(conversationfile::FileTitle(GetPathName().Std())); }

conversationfile::SectionKind CTalkwrightDoc::KindOf(const CNode* node) const {
  // As NameIndex tells it, without indexing every name for one node: Root is
  // the first node of that name, and a Controller line of it names a speaker's
  // section by its name as written.
  const CNode* root = FindNode("Root");
  if (node && node == root) return conversationfile::SectionKind::Root;
  if (node && root)
    for (const CProperty* p : root->Properties())
      if (conversationfile::NameUseOf(conversationfile::SectionKind::Root, p->GetName().Std()) ==
              conversationfile::NameUse::Participant &&
          FirstToken(p->GetValue().Std()) == node->GetName().Std())
        return conversationfile::SectionKind::Participant;
  return conversationfile::SectionKind::Node;
}

std::vector<CNode*> CTalkwrightDoc::SpeakerSectionNodes() const {
  std::vector<CNode*> out;
  const NameIndex names(m_nodes, Title());
  for (CNode* n : m_nodes)
    if (names.KindOf(n) == conversationfile::SectionKind::Participant) out.push_back(n);
  return out;
}

CNode* CTalkwrightDoc::NamedBy(const CNode* from, const CString& key, const CString& value) const {
  const std::shared_ptr<const PlayedFolder> reading = Reading();
  const PlayedFolder& folder = *reading;
  return folder.NodeAt(folder.Game().Refers(folder.PlaceOf(from), key.Std(), value.Std()));
}

CNode* CTalkwrightDoc::FindNode(std::string_view name) const {
  for (CNode* n : m_nodes)
    if (n->GetName().Std() == name) return n;
  return nullptr;
}

std::string CTalkwrightDoc::LinkTo(const CNode* node) const {
  if (const CNode* parent = node->GetParent())
    return LineText(parent, std::string(conversationfile::LinkKeyOf(parent->GetName().Std())) + "=" + node->GetName().Std());
  const NameIndex names(m_nodes, Title());
  for (const CNode* from : m_nodes)
    for (const CProperty* p : from->Properties())
      if (p->GetName().Std() == conversationfile::LinkKeyOf(from->GetName().Std()) &&
          names.Named(from, p->GetName().Std(), p->GetValue().Std()) == node)
        return LineText(from, p->GetText().Std());
  return std::string();
}

std::string CTalkwrightDoc::LinkFault(const CNode* parent, const CNode* child) const {
  if (parent && KindOf(parent) == conversationfile::SectionKind::Participant)
    return "Nothing can be linked under [" + parent->GetName().Std() +
           "]: a Controller line of Root names it, so it is a speaker's section, where the game reads no link; a node under "
           "it would never be said.";
  if (child)
    if (const char* why = conversationfile::LinkTargetFault(KindOf(child)))
      return "[" + child->GetName().Std() + "] cannot be linked under another node: " + why;
  return std::string();
}

void CTalkwrightDoc::AddNode() {
  CNode* parent = GetSelectedNode();
  if (const std::string fault = LinkFault(parent, nullptr); !fault.empty()) {
    AfxMessageBox(CString(fault), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CNodeView* view = GetNodeView();
  CNode* const selected = view ? view->GetSelectedNode() : nullptr;
  const int32_t counterBefore = CNode::GetCounter();
  // The node goes in before the folder is read, so that a reading made here
  // serves the checks of its property box as well.
  const ReadingHold hold(*this);
  auto* node = new CNode;
  auto place = [&](CNode* n) {
    m_nodes.push_back(n);
    if (parent) {
      n->SetParent(parent);
      parent->AddChild(n);
    }
  };
  place(node);
  // A name that a line of the folder already names would have that line find
  // the new node (in place of none, or of the node it finds now): such names
  // are passed over.
  std::unordered_set<std::string> named;  // by NameKey, so that every kind of line is covered
  const std::string firstName = node->GetName().Std();
  size_t firstNamed = 0;  // lines naming the first name taken, its parent's link to it among them
  {
    // The lines that could name the new node's first name: those of the files
    // that bear on the document, the new node's section among its own. Where it
    // is taken, the names after it are those of every file's lines.
    std::shared_ptr<const PlayedFolder> reading = ReadingFor(PlayedFolder::Names());
    auto eachName = [&](const PlayedFolder& folder, auto&& name) {
      const conversationfile::ConversationFolder& game = folder.Game();
      folder.ForEachLine([&](PlayedFolder::SectionPlace at, const conversationfile::FolderLine& line) {
        const conversationfile::NameUse use = conversationfile::NameUseOf(game.KindOf(at), line.Key);
        if (use == conversationfile::NameUse::NoName) return;
        const std::string_view token = FirstToken(line.Value);
        if (use == conversationfile::NameUse::Lookup) {
          name(token);
          return;
        }
        // A link or a Controller line finds the node in the file it names.
        const conversationfile::Reference target = conversationfile::ReadReference(token);
        const size_t file = target.Scoped ? game.FileReferenced(target.File) : at.File;
        if (file == folder.OwnFile()) name(target.Node);
      });
    };
    // The first name is mostly free: only when it is not are the names of
    // every line gathered, for the names after it.
    eachName(*reading, [&](std::string_view name) { firstNamed += conversationfile::SameName(name, firstName) ? 1 : 0; });
    if (firstNamed > (parent ? 1u : 0u)) {
      reading = Reading();
      eachName(*reading, [&](std::string_view name) { named.insert(conversationfile::NameKey(name)); });
    }
  }
  if (firstNamed > (parent ? 1u : 0u)) {
    // Named by another line than its parent's link: the node goes again, and
    // the next free name is taken. (The link names none of the names after it.)
    ForgetReading();
    m_nodes.pop_back();
    if (parent) parent->RemoveChild(node);
    do {
      delete node;
      node = new CNode;
    } while (named.count(conversationfile::NameKey(node->GetName().Std())));
    place(node);
  }
  const int32_t counterAfter = CNode::GetCounter();
  UpdateNodeViews(kHintInsertNode, node);
  UpdateNodeViews(kHintSelectNode, node);
  const int edited = node->EditProperties(this);
  // Taken or cancelled, the document changes from here on.
  ForgetReading();
  if (edited) {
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
  // The folder as the game reads it: lines of its other files, the open ones as
  // they are in memory, count as lines outside. Those of the files that bear on
  // the document: a delete names nothing new.
  const std::shared_ptr<const PlayedFolder> reading = ReadingFor(PlayedFolder::Names());
  const PlayedFolder& before = *reading;
  auto refuse = [&](const DeletePlan& plan) {
    AfxMessageBox(CString("[" + node->GetName().Std() +
                          "] is not deleted: these lines name it, or nodes that lead back to it, and would be left naming "
                          "no node:" + NamedLines(plan.lines, plan.lineCount)),
                  MB_OK | MB_ICONEXCLAMATION);
  };
  // A node the game loads only because the deleted nodes lead to it would be
  // loaded no more: the lines naming it would name nothing the game loads.
  auto strands = [&](const std::unordered_set<const CNode*>& removed, bool tree) {
    PlayedFolder::Edit edit;
    edit.removed.insert(removed.begin(), removed.end());
    if (!tree) edit.lifted = node;
    // Where the delete changes the speakers' sections of the files that bear on
    // the document, every file is read.
    std::shared_ptr<const PlayedFolder> whole;
    auto after = std::make_unique<const PlayedFolder>(*this, before.OtherFiles(), edit);
    if (before.OtherFiles()->part && after->Controllers() != before.Controllers()) {
      whole = WholeReading();
      after = std::make_unique<const PlayedFolder>(*this, whole->OtherFiles(), edit);
    }
    // A delete is held to the rules of every other edit: no conversation the
    // game plays is left unplayable, no speaker changes sides, no line strands.
    const std::string fault =
        LoadFault(whole ? *whole : before, *after, (tree ? "The tree of [" : "[") + node->GetName().Std() + "] is not deleted");
    if (fault.empty()) return false;
    AfxMessageBox(CString(fault), MB_OK | MB_ICONEXCLAMATION);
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
    whole = PlanDelete(before, subtree, cut);
    if (whole.kept.count(node)) {
      refuse(whole);
      return;
    }
    // Root goes only with the file's topics: alone, the file would keep nodes
    // the game then plays as one conversation from the first of them, with no
    // speakers at all.
    if (KindOf(node) == conversationfile::SectionKind::Root)
      if (const std::string topics = TopicsLeftWithoutRoot(before, subtree, whole); !topics.empty()) {
        AfxMessageBox(CString("The tree of Root is not deleted: the game reads a file's speakers and topics from Root, and "
                              "without it would play the nodes left as one conversation from the first of them, with no "
                              "speakers. These stay, as lines outside the tree name them or Root leads to them apart from "
                              "the tree:" + topics),
                      MB_OK | MB_ICONEXCLAMATION);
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
    const DeletePlan plan = PlanDelete(before, {node}, cut);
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
    if (strands({}, false)) return;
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
          child->SetReadLink(
              {.parent = parent, .order = read->order, .end = read->end, .value = child->GetName(), .key = read->key});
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
    // Without Root, what stays of the file would be played as one conversation
    // from its first section (a speaker's section, another tree), which the
    // game did not play before.
    if (KindOf(node) == conversationfile::SectionKind::Root && doomed.size() < m_nodes.size()) {
      AfxMessageBox("The tree of Root is not deleted: sections outside it stay, and without Root the game would play the "
                    "file as one conversation from its first section that stays, [" +
                        CString((*std::find_if(m_nodes.begin(), m_nodes.end(), [&](const CNode* n) {
                                  return std::find(doomed.begin(), doomed.end(), n) == doomed.end();
                                }))->GetName()) +
                        "]. Delete those sections first.",
                    MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if (strands(std::unordered_set<const CNode*>(doomed.begin(), doomed.end()), true)) return;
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
          if (!LinkOrder::IsAmongLinks(p) || p->GetName().Std() != conversationfile::LinkKeyOf(from->GetName().Std())) continue;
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
      k->SetReadLink({.parent = from, .order = line->GetLinkOrder(), .end = line->GetLineEnd(), .value = line->GetValue(),
                      .key = line->GetName()});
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
  const std::vector<CProperty*>& lines = properties;  // in the list's order
  const bool anyPlaced =
      std::any_of(lines.begin(), lines.end(), [](const CProperty* p) { return p->GetLinkOrder() >= 0; });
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
  // an unplaced line follows the line above it in the list; those above every
  // placed line stay above the links. So the save writes the lines in the
  // list's order, each link read from the file among them where it stood.
  std::vector<CProperty*> placed;
  for (CProperty* p : lines)
    if (p->GetLinkOrder() >= 0) placed.push_back(p);
  std::unordered_map<const CProperty*, std::vector<CProperty*>> after;  // unplaced lines after a line
  const CProperty* last = nullptr;  // the line above, once a placed one was met
  for (CProperty* p : lines) {
    if (p->GetLinkOrder() < 0 && last) after[last].push_back(p);
    if (last || p->GetLinkOrder() >= 0) last = p;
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
  for (const Entry& e : entries) {
    if (!e.line) {
      out.push_back(e);
      continue;
    }
    emitWithFollowers(placed[next++], emitWithFollowers);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const int order = static_cast<int>(i);
    if (out[i].line) {
      out[i].line->SetLinkOrder(order);
    } else {
      const CNode::ReadLink* read = out[i].child->GetReadLink();
      out[i].child->SetReadLink(
          {.parent = read->parent, .order = order, .end = read->end, .value = read->value, .key = read->key});
    }
  }
}

size_t CTalkwrightDoc::LinkTypedLines(CNode* node, bool everyNode) {
  // Mostly no line the node holds is a link line: nothing to index.
  auto mayLink = [](const CNode* n) {
    const std::string_view key = conversationfile::LinkKeyOf(n->GetName().Std());
    return std::any_of(n->Properties().begin(), n->Properties().end(),
                       [&](const CProperty* p) { return p->GetName().Std() == key; });
  };
  std::vector<CNode*> from;
  if (everyNode) {
    for (CNode* n : m_nodes)
      if (mayLink(n)) from.push_back(n);
  } else if (node && mayLink(node)) {
    from.push_back(node);
  }
  if (from.empty()) return 0;
  const NameIndex names(m_nodes, Title());
  size_t adopted = 0;
  for (CNode* n : from) {
    if (names.KindOf(n) == conversationfile::SectionKind::Participant) continue;
    const std::string_view key = conversationfile::LinkKeyOf(n->GetName().Std());
    // The lines that lead to a node the tree does not show under a node, each
    // with it; the first line of a name takes it.
    std::unordered_map<const CProperty*, CNode*> taking;
    std::unordered_set<const CNode*> taken;
    for (const CProperty* p : n->Properties()) {
      if (p->GetName().Std() != key) continue;
      CNode* to = names.Named(n, key, p->GetValue().Std());
      if (!to || to->GetParent() || to == n || taken.count(to) ||
          names.KindOf(to) != conversationfile::SectionKind::Node)
        continue;
      bool above = false;
      for (const CNode* up = n->GetParent(); up && !above; up = up->GetParent()) above = up == to;
      if (above) continue;
      taking.emplace(p, to);
      taken.insert(to);
    }
    if (taking.empty()) continue;
    // The lines and links as the save writes them now: the lines outside the
    // links first, then the links in their order. Each takes its place as its
    // order, so that the lines that become links are written where they were.
    struct Entry {
      CProperty* line;
      CNode* child;
    };
    std::vector<Entry> written;
    for (CProperty* p : n->Properties())
      if (!LinkOrder::IsAmongLinks(p)) written.push_back({p, nullptr});
    {
      LinkOrder order;
      for (const LinkOrder::Entry& e : order.Of(n))
        written.push_back({const_cast<CProperty*>(e.line), const_cast<CNode*>(e.child)});
    }
    std::vector<CNode*> children;  // in the order the save writes them
    std::vector<CProperty*> gone;
    for (size_t i = 0; i < written.size(); ++i) {
      const int at = static_cast<int>(i);
      const Entry& e = written[i];
      auto to = e.line ? taking.find(e.line) : taking.end();
      if (e.child && e.child->GetParent() != n) {
        children.push_back(e.child);  // an entry of a list that lost its node: left as it is
      } else if (e.child) {
        const CNode::ReadLink* read = ReadLinkUnder(n, e.child);
        e.child->SetReadLink(read ? CNode::ReadLink{.parent = n, .order = at, .end = read->end, .value = read->value, .key = read->key}
                                  : CNode::ReadLink{.parent = n, .order = at, .end = kFileLineEnd, .value = e.child->GetName(),
                                                    .key = CString(std::string(key))});
        children.push_back(e.child);
      } else if (to != taking.end()) {
        CNode* child = to->second;
        child->SetParent(n);
        child->SetReadLink({.parent = n, .order = at, .end = e.line->GetLineEnd(), .value = e.line->GetValue(),
                            .key = e.line->GetName()});
        children.push_back(child);
        gone.push_back(e.line);
      } else {
        e.line->SetLinkOrder(at);
      }
    }
    // The tree shows the children in the order the game offers them.
    const std::vector<CNode*> before = n->Children();
    std::vector<CNode*> kept;  // children the views show already, in their new order
    for (CNode* c : children)
      if (!taken.count(c)) kept.push_back(c);
    // A node first in a list lands after the items there are: the items come
    // again in order when a new child comes first.
    const bool reordered = kept != before || (!kept.empty() && taken.count(children.front()));
    n->RemoveChildrenIf([](const CNode*) { return true; });
    for (CNode* c : children) n->AddChild(c);
    for (CProperty* p : gone) delete n->RemoveProperty(p);
    for (CNode* c : children)
      if (c->GetParent() == n && (reordered || taken.count(c))) {
        UpdateNodeViews(kHintRemoveNode, c);
        UpdateNodeViews(kHintInsertNode, c);
      }
    adopted += taken.size();
  }
  return adopted;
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
  // Its line as read is no longer the one that links it, even under the parent
  // it was read under again: the save writes its link where the tree shows it,
  // last among the new parent's links.
  node->SetReadLink({});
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
