#include "folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <tuple>
#include <vector>

#include "doc.h"
#include "linkorder.h"

namespace cf = conversationfile;

namespace {

// The bytes of the regular file at path, read up to one byte past limit, and its
// stamp as read: false when it cannot be read or is larger. Only what is read is
// held, so a file that claims more than it holds costs no more than it holds.
bool ReadConversationFile(const std::string& path, uint64_t limit, std::string& bytes, win32::FileStamp& stamp) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= limit;
  bytes.clear();
  char block[1 << 16];
  while (ok) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes.append(block, static_cast<size_t>(got));
    ok = bytes.size() <= limit;
  }
  if (ok) stamp = win32::FileStamp::OfRead(path, fd, bytes);
  ::close(fd);
  return ok;
}

// The open conversation documents but doc.
std::vector<const CTalkwrightDoc*> OtherDocuments(const CTalkwrightDoc& doc) {
  std::vector<const CTalkwrightDoc*> out;
  CWinApp* app = AfxGetApp();
  if (!app) return out;
  POSITION templates = app->GetFirstDocTemplatePosition();
  while (templates) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(templates);
    POSITION docs = tmpl ? tmpl->GetFirstDocPosition() : nullptr;
    while (docs) {
      const auto* other = dynamic_cast<const CTalkwrightDoc*>(tmpl->GetNextDoc(docs));
      if (other && other != &doc) out.push_back(other);
    }
  }
  return out;
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

// Calls fn for each child of a node deleted without them, in the order they
// take its place among its parent's links: each goes right after it, so they
// stand in reverse order.
template <class Fn>
void LiftedChildren(const CNode* lifted, Fn&& fn) {
  const std::vector<CNode*>& children = lifted->Children();
  std::unordered_set<const CNode*> seen;
  std::vector<const CNode*> own;
  for (const CNode* c : children)
    if (c->GetParent() == lifted && seen.insert(c).second) own.push_back(c);
  for (auto it = own.rbegin(); it != own.rend(); ++it) fn(*it);
}

}  // namespace

std::shared_ptr<cf::FolderFile> FolderFileOf(const CTalkwrightDoc& doc, const std::string& name, const PlayedFolder::Edit& edit) {
  auto file = std::make_shared<cf::FolderFile>(name);
  // The edit's own texts are kept by the file, which outlives the edit.
  const std::string_view newName = edit.renamed ? file->Keep(edit.newName) : std::string_view();
  const CNode* oldParent = edit.moved ? edit.moved->GetParent() : nullptr;
  talkwright::LinkOrder order;
  file->ReserveSections(doc.Nodes().size() + edit.speakers.size());
  for (const CNode* node : doc.Nodes()) {
    if (edit.Removes(node)) continue;
    const std::string_view nodeName = node == edit.renamed ? newName : std::string_view(node->GetName().Std());
    const size_t section = file->Section(nodeName, node);
    // Its lines at most (a lifted child's own children and a moved node aside).
    file->ReserveLines(section, node->Properties().size() + node->Children().size() + 1);
    auto line = [&](const CProperty* p) {
      if (edit.dropped.count(p)) return;
      auto value = edit.values.find(p);
      file->AddLine(section, p->GetName().Std(), value == edit.values.end() ? std::string_view(p->GetValue().Std()) : file->Keep(value->second), p);
    };
    for (const CProperty* p : node->Properties())
      if (!p->GetName().IsEmpty() && !talkwright::LinkOrder::IsAmongLinks(p)) line(p);
    const std::string_view linkKey = cf::LinkKeyOf(nodeName);
    auto child = [&](const CNode* c) {
      if (edit.Removes(c) || edit.unlinked.count(c) || (c == edit.moved && node == oldParent)) return;
      file->AddLine(section, linkKey, c == edit.renamed ? newName : std::string_view(c->GetName().Std()));
    };
    for (const talkwright::LinkOrder::Entry& e : order.Of(node)) {
      if (e.line) {
        if (!e.line->GetName().IsEmpty()) line(e.line);
      }
      else if (e.child == edit.lifted) LiftedChildren(e.child, child);
      else child(e.child);
    }
    if (node == edit.movedTo && edit.moved)
      file->AddLine(section, linkKey, edit.moved == edit.renamed ? newName : std::string_view(edit.moved->GetName().Std()));
  }
  for (const std::string& speaker : edit.speakers) {
    const std::string_view kept = file->Keep(speaker);
    file->AddLine(file->Section(kept), "Speaker", kept);
  }
  return file;
}

bool PlayedFolder::Others::SameFiles(const Others& other) const {
  return folder == other.folder && ownName == other.ownName && extension == other.extension && files == other.files &&
         open == other.open;
}

std::shared_ptr<const PlayedFolder::Others> PlayedFolder::OthersOf(const CTalkwrightDoc& doc, const Others* known, bool keepOpen) {
  namespace fs = std::filesystem;
  auto others = std::make_shared<Others>();
  const std::string path = doc.GetPathName().Std();
  if (path.empty()) return others;
  const fs::path self(path);
  others->ownName = self.filename().string();
  others->extension = self.extension().string();
  if (!others->extension.empty()) others->extension.erase(0, 1);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  others->folder = folder.string();
  if (known && (known->folder != others->folder || known->extension != others->extension)) known = nullptr;
  // What the known reading holds, by file name.
  std::unordered_map<std::string, size_t> knownAt;
  if (known)
    for (size_t i = 0; i < known->files.size(); ++i) knownAt.emplace(known->files[i]->Name(), i);
  auto add = [&](std::shared_ptr<const cf::FolderFile> file, const CTalkwrightDoc* open, win32::FileStamp stamp) {
    others->files.push_back(std::move(file));
    others->open.push_back(open);
    others->stamps.push_back(std::move(stamp));
  };
  // The open documents of the folder, as they are in memory.
  std::vector<fs::path> open;
  for (const CTalkwrightDoc* other : OtherDocuments(doc)) {
    const fs::path at(other->GetPathName().Std());
    if (other->GetPathName().IsEmpty() || !cf::SameName(at.extension().string(), self.extension().string())) continue;
    const fs::path in = at.has_parent_path() ? at.parent_path() : fs::path(".");
    if (!SameFile(in, folder) || SameFile(at, self)) continue;
    open.push_back(at);
    const std::string name = at.filename().string();
    const auto was = knownAt.find(name);
    if (keepOpen && was != knownAt.end() && known->open[was->second] == other)
      add(known->files[was->second], other, win32::FileStamp());
    else
      add(FolderFileOf(*other, name, Edit()), other, win32::FileStamp());
  }
  // The rest as the game lists them: regular files of the extension, in any
  // letters; a name holding '\' would name another path to it, and is not listed.
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code one;
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(one) || one || name.find('\\') != std::string::npos) continue;
    if (!cf::SameName(it->path().extension().string(), self.extension().string())) continue;
    if (SameFile(it->path(), self) || std::any_of(open.begin(), open.end(), [&](const fs::path& o) { return SameFile(it->path(), o); }))
      continue;
    // A file read before and as it was then is not read again.
    const std::string at = it->path().string();
    const auto was = knownAt.find(name);
    if (was != knownAt.end() && !known->open[was->second] && !win32::CompareWithDisk(at, known->stamps[was->second])) {
      add(known->files[was->second], nullptr, known->stamps[was->second]);
      continue;
    }
    std::string bytes;
    win32::FileStamp stamp;
    if (!ReadConversationFile(at, cf::kMaxConversationBytes, bytes, stamp) || cf::HoldsNul(bytes)) continue;
    auto file = std::make_shared<cf::FolderFile>(name);
    file->Read(std::move(bytes));
    add(std::move(file), nullptr, std::move(stamp));
  }
  return others;
}

PlayedFolder::PlayedFolder(const CTalkwrightDoc& doc) : PlayedFolder(doc, nullptr, Edit()) {}

PlayedFolder::PlayedFolder(const CTalkwrightDoc& doc, std::shared_ptr<const Others> others, const Edit& edit)
    : m_others(others ? std::move(others) : doc.FolderFiles()) {
  std::shared_ptr<cf::FolderFile> own = FolderFileOf(doc, m_others->ownName, edit);
  m_sectionOf.reserve(own->Sections().size());
  for (uint32_t s = 0; s < own->Sections().size(); ++s)
    if (const auto* node = static_cast<const CNode*>(own->Sections()[s].Tag)) m_sectionOf.emplace(node, s);
  std::vector<std::shared_ptr<const cf::FolderFile>> files = m_others->files;
  const cf::FolderFile* ownFile = own.get();
  files.push_back(std::move(own));
  m_game = std::make_unique<cf::ConversationFolder>(std::move(files), m_others->extension);
  for (uint32_t f = 0; f < m_game->FileCount(); ++f)
    if (&m_game->File(f) == ownFile) m_ownFile = f;
}

PlayedFolder::SectionPlace PlayedFolder::PlaceOf(const CNode* node) const {
  auto it = m_sectionOf.find(node);
  return it == m_sectionOf.end() ? SectionPlace{} : SectionPlace{m_ownFile, it->second};
}

CNode* PlayedFolder::NodeAt(SectionPlace At) const {
  if (!At || At.File != m_ownFile) return nullptr;
  return const_cast<CNode*>(static_cast<const CNode*>(m_game->SectionAt(At).Tag));
}

const void* PlayedFolder::Identity(SectionPlace At) const {
  if (!At) return nullptr;
  if (At.File == m_ownFile) return m_game->SectionAt(At).Tag;
  return &m_game->SectionAt(At);
}

bool PlayedFolder::Loaded(const CNode* node) const {
  const SectionPlace at = PlaceOf(node);
  return at && m_game->Loaded(at);
}

bool PlayedFolder::ReadByTheGame(SectionPlace At) const { return m_game->KindOf(At) != cf::SectionKind::Node || m_game->Loaded(At); }

std::string PlayedFolder::SectionText(SectionPlace At) const {
  const std::string section = "[" + std::string(m_game->SectionAt(At).Name) + "]";
  return At.File == m_ownFile ? section : m_game->File(At.File).Name() + " " + section;
}

std::string PlayedFolder::LineText(SectionPlace At, const cf::FolderLine& Line) const {
  return SectionText(At) + " " + std::string(Line.Key) + "=" + std::string(cf::Trim(Line.Value));
}

std::vector<Retarget> Retargeted(const PlayedFolder& before, const PlayedFolder& after) {
  using Place = PlayedFolder::SectionPlace;
  // A section of the document that holds the same properties in the same order
  // in both readings (all but those an edit touches) pairs its lines by their
  // places; the lines of the other sections are found by the property they
  // are, among the lines of the sections that are not the same. (A property is
  // one line of a reading at most: one that is the same section's in both is
  // no other section's.)
  const std::vector<cf::FolderSection>& wasSections = before.Game().File(before.OwnFile()).Sections();
  const std::vector<cf::FolderSection>& nowSections = after.Game().File(after.OwnFile()).Sections();
  std::vector<uint8_t> same(std::max(wasSections.size(), nowSections.size()), 0);
  for (size_t s = 0; s < wasSections.size() && s < nowSections.size(); ++s) {
    const std::vector<cf::FolderLine>& a = wasSections[s].Lines;
    const std::vector<cf::FolderLine>& b = nowSections[s].Lines;
    bool lines = a.size() == b.size();
    for (size_t i = 0; lines && i < a.size(); ++i) lines = a[i].Tag == b[i].Tag;
    same[s] = lines ? 1 : 0;
  }
  // The document's other lines before the edit, by the property they are.
  std::unordered_map<const void*, std::pair<Place, const cf::FolderLine*>> was;
  for (uint32_t s = 0; s < wasSections.size(); ++s) {
    if (same[s]) continue;
    for (const cf::FolderLine& line : wasSections[s].Lines)
      if (line.Tag) was.emplace(line.Tag, std::make_pair(Place{before.OwnFile(), s}, &line));
  }
  std::vector<Retarget> out;
  after.ForEachLine([&](Place at, const cf::FolderLine& line) {
    // The other files are the same files in both, in the same order.
    Place from = at;
    const cf::FolderLine* old = &line;
    if (at.File == after.OwnFile()) {
      if (!line.Tag) return;
      if (same[at.Section]) {
        const size_t index = static_cast<size_t>(&line - nowSections[at.Section].Lines.data());
        from = Place{before.OwnFile(), at.Section};
        old = &wasSections[at.Section].Lines[index];
      } else {
        auto it = was.find(line.Tag);
        if (it == was.end()) return;
        std::tie(from, old) = it->second;
      }
    }
    const Place b = before.Game().Named(from, old->Key, old->Value);
    const Place a = after.Game().Named(at, line.Key, line.Value);
    const Place rb = before.Game().Refers(from, old->Key, old->Value);
    const Place ra = after.Game().Refers(at, line.Key, line.Value);
    const bool unloaded = b && before.Game().Loaded(b) && !(a && after.Game().Loaded(a));
    if (before.Identity(b) != after.Identity(a) || before.Identity(rb) != after.Identity(ra) || unloaded)
      out.push_back({at, &line, b, a, rb, ra});
  });
  return out;
}

std::string NamedLines(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (const std::string& line : lines) text += "\n" + line;
  if (count > lines.size()) text += "\n... and " + std::to_string(count - lines.size()) + " more.";
  return text;
}

StrandedList StrandedLines(const PlayedFolder& before, const PlayedFolder& after) {
  StrandedList out;
  for (const Retarget& r : Retargeted(before, after)) {
    if (!after.ReadByTheGame(r.at) || !r.before || !before.Game().Loaded(r.before)) continue;
    (r.after ? out.moved : out.lost).Add(after.LineText(r.at, *r.line));
  }
  return out;
}

std::string StrandedList::Text(const std::string& head) const {
  if (lost.count > 0)
    return head + ": no conversation would lead any more to the nodes these lines name, and the game loads only the nodes "
                  "its conversations lead to, so the lines would name no node of the loaded conversations:" + lost.Text();
  if (moved.count > 0)
    return head + ": these lines would find another node by the name they give than they find now (the game looks a name "
                  "up in the order its conversations meet the nodes), and the game would play that one in its place:" +
           moved.Text();
  return std::string();
}

// ---- the document's reading, shared while the document stands ------------------------------

std::shared_ptr<const PlayedFolder::Others> CTalkwrightDoc::FolderFiles() const {
  // While a reading is held, the open documents are as it read them.
  m_folderFiles = PlayedFolder::OthersOf(*this, m_folderFiles.get(), m_heldReading != nullptr);
  return m_folderFiles;
}

std::shared_ptr<const PlayedFolder> CTalkwrightDoc::Reading() const {
  const std::shared_ptr<const PlayedFolder::Others> others = FolderFiles();
  if (m_heldReading && m_heldReading->OtherFiles()->SameFiles(*others)) return m_heldReading;
  auto reading = std::make_shared<const PlayedFolder>(*this, others, PlayedFolder::Edit());
  m_heldReading = m_readingHolds > 0 && !m_readingForgotten ? reading : nullptr;
  return reading;
}

CTalkwrightDoc::ReadingHold::ReadingHold(const CTalkwrightDoc& doc) : m_doc(doc) { ++m_doc.m_readingHolds; }

CTalkwrightDoc::ReadingHold::~ReadingHold() {
  if (--m_doc.m_readingHolds > 0) return;
  m_doc.m_heldReading = nullptr;
  m_doc.m_renamedFrom = m_doc.m_renamed = nullptr;
  m_doc.m_renamedRetargets = nullptr;
  m_doc.m_lastRetargets = {};
  m_doc.m_readingForgotten = false;
}

void CTalkwrightDoc::ForgetReading() const {
  m_heldReading = nullptr;
  m_renamedFrom = m_renamed = nullptr;
  m_renamedRetargets = nullptr;
  m_lastRetargets = {};
  if (m_readingHolds > 0) m_readingForgotten = true;
}
