#include "folder.h"

#include <dirent.h>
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
#include "win32/FolderChanges.h"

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

// Whether the file the folder lists at `at` (its status st, through a link
// where the name is one) is still the one read with stamp. The disk's compare
// looks at the name itself, never through a link: a file the folder names by a
// link that its status does not show unchanged is taken as changed, and read
// again.
bool StillAsStamped(const std::string& at, const win32::FileStamp& stamp, const struct stat& st) {
  if (stamp.UnchangedBy(st)) return true;
  struct stat name {};
  return ::lstat(at.c_str(), &name) == 0 && S_ISREG(name.st_mode) && !win32::CompareWithDisk(at, stamp);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  const bool same = std::filesystem::equivalent(a, b, ec);
  return !ec && same;
}

// Whether the folder's listing takes an entry of that name for a file of the
// extension (with its dot, in any letters).
bool ListedAs(std::string_view name, std::string_view extension) {
  if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) return false;
  const size_t dot = name.rfind('.');
  return cf::SameName(dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot), extension);
}

// Whether known was read for doc's folder as it stands now, its files all from
// disk: doc titled, its name, folder and extension those known was read for,
// and no open document among known's files nor in the folder (OthersOf counts
// one as it is in memory).
bool ReadFromDiskFor(const CTalkwrightDoc& doc, const PlayedFolder::Others& known) {
  namespace fs = std::filesystem;
  const std::string path = doc.GetPathName().Std();
  if (path.empty() || std::any_of(known.open.begin(), known.open.end(), [](const CTalkwrightDoc* d) { return d != nullptr; }))
    return false;
  const fs::path self(path);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  std::string extension = self.extension().string();
  if (self.filename().string() != known.ownName || folder.string() != known.folder) return false;
  const std::string ownExtension = extension;
  if (!extension.empty()) extension.erase(0, 1);
  if (extension != known.extension) return false;
  for (const CTalkwrightDoc* other : OtherDocuments(doc)) {
    const fs::path at(other->GetPathName().Std());
    const fs::path in = at.has_parent_path() ? at.parent_path() : fs::path(".");
    if (!other->GetPathName().IsEmpty() && cf::SameName(at.extension().string(), ownExtension) && SameFile(in, folder))
      return false;
  }
  return true;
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

void PlayedFolder::Names::AddSection(std::string_view name) {
  sections.insert(cf::NameKey(name));
}

void PlayedFolder::Names::AddLine(std::string_view key, std::string_view value) {
  const std::string_view token = cf::FirstTokenOf(value);
  if (key == "Speaker") {
    speakers.insert(cf::NameKey(token));
    return;
  }
  if (key == "EnableNode" || key == "DisableNode" || key == "EnableNodeOnExit" || key == "DisableNodeOnExit") {
    lookups.insert(cf::NameKey(token));
    return;
  }
  if (key != "NextNode" && key != "AbortNode" && key != "ResumeNode" && key != "Conversation" && key != "Controller") return;
  if (const size_t dot = token.find('.'); dot != std::string_view::npos) files.insert(cf::NameKey(token.substr(0, dot)));
  if (key != "NextNode" && key != "Controller") trees.insert(cf::NameKey(cf::Unscoped(token)));
}

void PlayedFolder::Names::AddFile(const cf::FolderFile& file) {
  const std::string& name = file.Name();
  const size_t dot = name.rfind('.');
  stem = cf::NameKey(std::string_view(name).substr(0, dot == std::string::npos ? name.size() : dot));
  const std::vector<cf::FolderSection>& all = file.Sections();
  // A file without Root is one conversation, of its first section's name.
  if (!all.empty() && file.Find("Root") == cf::FolderFile::npos) trees.insert(cf::NameKey(all.front().Name));
  for (const cf::FolderSection& section : all) {
    AddSection(section.Name);
    for (const cf::FolderLine& line : section.Lines) AddLine(line.Key, line.Value);
  }
}

bool PlayedFolder::StillAsRead(const CTalkwrightDoc& doc, const Others& known) {
  namespace fs = std::filesystem;
  if (!ReadFromDiskFor(doc, known)) return false;
  const std::string path = doc.GetPathName().Std();
  const fs::path self(path);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  struct stat own {};
  const bool ownOnDisk = ::stat(path.c_str(), &own) == 0;
  DIR* listing = ::opendir(folder.string().c_str());
  if (!listing) return false;
  size_t next = 0;  // the known file the listing meets next
  bool same = true;
  while (same) {
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const std::string_view name = entry->d_name;
    if (!ListedAs(name, self.extension().string())) continue;
    struct stat st {};
    if (::fstatat(::dirfd(listing), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    if (ownOnDisk && st.st_dev == own.st_dev && st.st_ino == own.st_ino) continue;
    same = next < known.files.size() && known.files[next]->Name() == name && known.stamps[next].UnchangedBy(st);
    ++next;
  }
  ::closedir(listing);
  return same && next == known.files.size();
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
  const std::string ownExtension = self.extension().string();
  others->folder = folder.string();
  if (known && (known->folder != others->folder || known->extension != others->extension)) known = nullptr;
  // What the known reading holds, by file name.
  std::unordered_map<std::string, size_t> knownAt;
  if (known)
    for (size_t i = 0; i < known->files.size(); ++i) knownAt.emplace(known->files[i]->Name(), i);
  auto add = [&](std::shared_ptr<const cf::FolderFile> file, const CTalkwrightDoc* open, win32::FileStamp stamp,
                 std::shared_ptr<const Names> names = nullptr) {
    if (!names) {
      auto made = std::make_shared<Names>();
      made->AddFile(*file);
      names = std::move(made);
    }
    others->at.emplace(file->Name(), others->files.size());
    others->files.push_back(std::move(file));
    others->open.push_back(open);
    others->stamps.push_back(std::move(stamp));
    others->names.push_back(std::move(names));
  };
  // Files by their identity on disk, each found once: the document's own and
  // the open ones are passed over in the listing below.
  auto identity = [](const std::string& at, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
  };
  std::vector<std::pair<dev_t, ino_t>> passedOver;
  if (std::pair<dev_t, ino_t> id; identity(path, id)) passedOver.push_back(id);
  // The open documents of the folder, as they are in memory.
  for (const CTalkwrightDoc* other : OtherDocuments(doc)) {
    const fs::path at(other->GetPathName().Std());
    if (other->GetPathName().IsEmpty() || !cf::SameName(at.extension().string(), self.extension().string())) continue;
    const fs::path in = at.has_parent_path() ? at.parent_path() : fs::path(".");
    if (!SameFile(in, folder) || SameFile(at, self)) continue;
    if (std::pair<dev_t, ino_t> id; identity(at.string(), id)) passedOver.push_back(id);
    const std::string name = at.filename().string();
    const auto was = knownAt.find(name);
    if (keepOpen && was != knownAt.end() && known->open[was->second] == other)
      add(known->files[was->second], other, win32::FileStamp(), known->names[was->second]);
    else
      add(FolderFileOf(*other, name, Edit()), other, win32::FileStamp());
  }
  // The rest as the game lists them: regular files of the extension, in any
  // letters; a name holding '\' would name another path to it, and is not listed.
  // Each is looked at once (its status), and read only when that and its stamp
  // do not show it as it was read.
  const std::string folderPath = folder.string();
  DIR* listing = ::opendir(folderPath.c_str());
  while (listing) {
    const dirent* entry = ::readdir(listing);
    if (!entry) break;
    const std::string name = entry->d_name;
    if (!ListedAs(name, ownExtension)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(listing), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) {
      others->unread.emplace(name, win32::FileStamp());
      continue;
    }
    if (std::find(passedOver.begin(), passedOver.end(), std::make_pair(st.st_dev, st.st_ino)) != passedOver.end()) continue;
    const std::string at = (folder / name).string();
    // A file read before and as it was then is not read again.
    const auto was = knownAt.find(name);
    if (was != knownAt.end() && !known->open[was->second] && StillAsStamped(at, known->stamps[was->second], st)) {
      add(known->files[was->second], nullptr, known->stamps[was->second], known->names[was->second]);
      continue;
    }
    std::string bytes;
    win32::FileStamp stamp;
    if (!ReadConversationFile(at, cf::kMaxConversationBytes, bytes, stamp) || cf::HoldsNul(bytes)) {
      others->unread.emplace(name, std::move(stamp));
      continue;
    }
    auto file = std::make_shared<cf::FolderFile>(name);
    file->Read(std::move(bytes));
    add(std::move(file), nullptr, std::move(stamp));
  }
  if (listing) ::closedir(listing);
  return others;
}

std::shared_ptr<const PlayedFolder::Others> PlayedFolder::ChangedBy(const CTalkwrightDoc& doc, const std::shared_ptr<const Others>& known,
                                                                   const std::vector<std::string>& changed) {
  namespace fs = std::filesystem;
  if (!ReadFromDiskFor(doc, *known)) return nullptr;
  const std::string path = doc.GetPathName().Std();
  const fs::path self(path);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  const std::string ownExtension = self.extension().string();
  // The names to look at: those changed, and every file whose status is not
  // as its stamp knows it. The folder opened once, its files looked at in it
  // by name, costs a status a file and no walk of its path each time.
  std::vector<std::string_view> names(changed.begin(), changed.end());
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return nullptr;
  for (const auto& [name, stamp] : known->unread) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, 0) != 0 || !stamp.UnchangedBy(st)) names.push_back(name);
  }
  for (size_t i = 0; i < known->files.size(); ++i) {
    struct stat st {};
    if (::fstatat(dir, known->files[i]->Name().c_str(), &st, 0) != 0 || !known->stamps[i].UnchangedBy(st))
      names.push_back(known->files[i]->Name());
  }
  ::close(dir);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  struct stat own {};
  const bool ownOnDisk = ::stat(path.c_str(), &own) == 0;
  std::shared_ptr<Others> others;  // made at the first file that is not as known
  auto edited = [&]() -> Others& {
    if (!others) others = std::make_shared<Others>(*known);
    return *others;
  };
  for (const std::string_view name : names) {
    const auto was = known->at.find(std::string(name));
    // As the listing takes it: a regular file of the extension, in any
    // letters, that is not the document's own.
    bool listed = ListedAs(name, ownExtension);
    const std::string at = (folder / std::string(name)).string();
    struct stat st {};
    const bool status = ::stat(at.c_str(), &st) == 0;
    const bool isOwn = status && ownOnDisk && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
    listed = listed && status && S_ISREG(st.st_mode) && !isOwn;
    if (listed && was != known->at.end() && known->stamps[was->second].UnchangedBy(st)) continue;
    std::string bytes;
    win32::FileStamp stamp;
    const bool read = listed && ReadConversationFile(at, cf::kMaxConversationBytes, bytes, stamp) && !cf::HoldsNul(bytes);
    // A file whose status could not tell (it had changed just before it was
    // read) and that holds the bytes read: the reading stands, under the stamp
    // taken now, which its status may tell by from now on.
    if (read && was != known->at.end() && stamp.SameBytes(known->stamps[was->second])) {
      edited().stamps[edited().at.at(std::string(name))] = std::move(stamp);
      continue;
    }
    // Not as known: the file goes (its place taken by the last), and is read
    // again where the listing has it.
    if (was != known->at.end() || (others && others->at.count(std::string(name)))) {
      Others& o = edited();
      const size_t i = o.at.at(std::string(name));
      const size_t last = o.files.size() - 1;
      if (i != last) {
        o.at[o.files[last]->Name()] = i;
        o.files[i] = std::move(o.files[last]);
        o.open[i] = o.open[last];
        o.stamps[i] = std::move(o.stamps[last]);
        o.names[i] = std::move(o.names[last]);
      }
      o.at.erase(std::string(name));
      o.files.pop_back();
      o.open.pop_back();
      o.stamps.pop_back();
      o.names.pop_back();
    }
    // A name the listing takes and that was not read is looked at again next time.
    struct stat entry {};
    const bool leftOut = !read && !isOwn && ListedAs(name, ownExtension) && ::lstat(at.c_str(), &entry) == 0;
    if (leftOut)
      edited().unread[std::string(name)] = std::move(stamp);
    else if ((others ? others.get() : known.get())->unread.count(std::string(name)))
      edited().unread.erase(std::string(name));
    if (!read) continue;
    auto file = std::make_shared<cf::FolderFile>(std::string(name));
    file->Read(std::move(bytes));
    auto fileNames = std::make_shared<Names>();
    fileNames->AddFile(*file);
    Others& o = edited();
    o.at.emplace(file->Name(), o.files.size());
    o.files.push_back(std::move(file));
    o.open.push_back(nullptr);
    o.stamps.push_back(std::move(stamp));
    o.names.push_back(std::move(fileNames));
  }
  return others ? others : known;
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

std::vector<PlayedFolder::Controller> PlayedFolder::Controllers() const {
  std::vector<Controller> out;
  for (const cf::ConversationFolder::Participant& p : m_game->Participants())
    out.emplace_back(m_game->File(p.Section.File).Name(), cf::NameKey(p.Speaker), p.Player);
  return out;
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

// A watch on the document's folder (win32 change notification), set before the
// folder is read whole, so that what changes after is told to the next look.
struct CTalkwrightDoc::FolderWatch {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string folder;  // the folder's path as the document's path gives it
  dev_t device = 0;    // the folder watched, by its identity: a folder put in
  ino_t inode = 0;     // its place is another, which this watch does not see
  FolderWatch() = default;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() {
    if (handle != INVALID_HANDLE_VALUE) FindCloseChangeNotification(handle);
  }
  // Whether the folder at `path` is still the one watched.
  bool Watches(const std::string& path) const {
    struct stat st {};
    return handle != INVALID_HANDLE_VALUE && path == folder && ::stat(path.c_str(), &st) == 0 && st.st_dev == device &&
           st.st_ino == inode;
  }
};

namespace {

// The names changed that a look takes one by one: past this (in the platform's
// records' bytes, some 500 names), the folder is looked at whole again, which
// then costs about as much.
constexpr DWORD kChangeRecordBytes = 16 * 1024;

// The folder of the document at path ("" for an untitled one).
std::string FolderOf(const std::string& path) {
  if (path.empty()) return std::string();
  const std::filesystem::path self(path);
  return (self.has_parent_path() ? self.parent_path() : std::filesystem::path(".")).string();
}

}  // namespace

std::shared_ptr<const PlayedFolder::Others> CTalkwrightDoc::FolderFiles() const {
  // One look a step: its checks read the files as the first of them found them.
  if (m_folderFiles && m_lookedAtFolder) return m_folderFiles;
  m_lookedAtFolder = m_folderLooks > 0;
  ++m_folderLookCount;
  const std::string folder = FolderOf(GetPathName().Std());
  // By the names the folder's watch tells changed since the last look: what
  // changed is looked at, not the folder.
  if (m_folderFiles && m_folderWatch && m_folderWatch->Watches(folder)) {
    std::vector<win32::FolderChange> changes;
    if (win32::ReadFolderChanges(m_folderWatch->handle, kChangeRecordBytes, changes)) {
      std::vector<std::string> names;
      names.reserve(changes.size());
      for (win32::FolderChange& c : changes) names.push_back(std::move(c.FileName));
      if (auto updated = PlayedFolder::ChangedBy(*this, m_folderFiles, names)) {
        m_folderFiles = std::move(updated);
        return m_folderFiles;
      }
    }
  }
  // Else the whole folder, by its listing; the watch set (or its changes let
  // go) first, so that a change made while it is looked at is told after.
  ++m_folderPassCount;
  if (m_folderWatch && m_folderWatch->Watches(folder)) {
    FindNextChangeNotification(m_folderWatch->handle);
  } else {
    m_folderWatch = nullptr;
    struct stat st {};
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0) {
      auto watch = std::make_shared<FolderWatch>();
      watch->folder = folder;
      watch->device = st.st_dev;
      watch->inode = st.st_ino;
      // Where no watch can be set, every look goes over the folder: slower, and
      // nothing else.
      watch->handle = FindFirstChangeNotificationA(folder.c_str(), FALSE,
                                                   FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                                       FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES);
      // The folder there when the watch was set is the one watched.
      struct stat now {};
      if (watch->handle != INVALID_HANDLE_VALUE && ::stat(folder.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
          now.st_ino == st.st_ino)
        m_folderWatch = std::move(watch);
    }
  }
  if (m_folderFiles && PlayedFolder::StillAsRead(*this, *m_folderFiles)) return m_folderFiles;
  // While a reading is held, the open documents are as it read them.
  m_folderFiles = PlayedFolder::OthersOf(*this, m_folderFiles.get(), m_heldReading != nullptr);
  return m_folderFiles;
}

CTalkwrightDoc::FolderLook::FolderLook(const CTalkwrightDoc& doc) : m_doc(doc) { ++m_doc.m_folderLooks; }

CTalkwrightDoc::FolderLook::~FolderLook() {
  if (--m_doc.m_folderLooks == 0) m_doc.m_lookedAtFolder = false;
}

namespace {

using FilesByName = std::unordered_map<std::string, std::vector<uint32_t>>;

}  // namespace

// The other files by each name they hold, and the first speaker's section of
// each speaker as the whole folder reads it.
struct CTalkwrightDoc::WholeControllers {
  std::shared_ptr<const PlayedFolder::Others> others;  // the files the whole reading read
  std::vector<PlayedFolder::Controller> controllers;   // its speakers' sections
  bool indexed = false;  // the rest is made when first asked
  FilesByName bySection, byLookup, byFile, byTree;
  std::unordered_map<std::string, uint32_t> byName;   // file name: its place among others
  std::unordered_map<std::string, std::string> firstControllerOf;  // speaker: the file of its first section
  void Index() {
    if (indexed) return;
    indexed = true;
    for (uint32_t i = 0; i < others->files.size(); ++i) {
      const PlayedFolder::Names& names = *others->names[i];
      for (const std::string& k : names.sections) bySection[k].push_back(i);
      for (const std::string& k : names.lookups) byLookup[k].push_back(i);
      for (const std::string& k : names.files) byFile[k].push_back(i);
      for (const std::string& k : names.trees) byTree[k].push_back(i);
      byName.emplace(others->files[i]->Name(), i);
    }
    for (const auto& [file, speaker, player] : controllers) firstControllerOf.emplace(speaker, file);
  }
};

std::shared_ptr<const PlayedFolder> CTalkwrightDoc::Reading() const {
  const std::shared_ptr<const PlayedFolder::Others> others = FolderFiles();
  if (m_heldReading && m_heldReading->OtherFiles()->SameFiles(*others)) return m_heldReading;
  auto reading = std::make_shared<const PlayedFolder>(*this, others, PlayedFolder::Edit());
  m_heldReading = m_readingHolds > 0 && !m_readingForgotten ? reading : nullptr;
  // What ReadingFor needs of the whole folder: its speakers' sections, while
  // the document names no other file (its links then import no section of
  // another file, and so decide no other file's speakers).
  PlayedFolder::Names own;
  own.AddFile(reading->Game().File(reading->OwnFile()));
  m_wholeControllers = nullptr;
  if (std::all_of(own.files.begin(), own.files.end(), [&](const std::string& f) { return f == own.stem; })) {
    auto whole = std::make_shared<WholeControllers>();
    whole->others = others;
    whole->controllers = reading->Controllers();
    m_wholeControllers = std::move(whole);
  }
  return reading;
}

std::shared_ptr<const PlayedFolder> CTalkwrightDoc::ReadingFor(const PlayedFolder::Names& extra) const {
  const std::shared_ptr<const PlayedFolder::Others> others = FolderFiles();
  if (!m_wholeControllers || !m_wholeControllers->others->SameFiles(*others)) return Reading();
  WholeControllers& whole = *m_wholeControllers;
  // What the document names now, and as the edit would have it.
  PlayedFolder::Names own;
  own.AddFile(*FolderFileOf(*this, others->ownName, PlayedFolder::Edit()));
  own.sections.insert(extra.sections.begin(), extra.sections.end());
  own.lookups.insert(extra.lookups.begin(), extra.lookups.end());
  own.files.insert(extra.files.begin(), extra.files.end());
  own.trees.insert(extra.trees.begin(), extra.trees.end());
  own.speakers.insert(extra.speakers.begin(), extra.speakers.end());
  // A document that names another file imports its sections: read whole.
  if (!std::all_of(own.files.begin(), own.files.end(), [&](const std::string& f) { return f == own.stem; })) return Reading();
  whole.Index();
  // The files that bear on the document, and those that bear on them: each a
  // file whose look-ups find a name they hold or that holds a name their
  // look-ups find, that links into one of them (importing its sections), that
  // holds one of their topics or targets, or whose speaker's section is the
  // first of a speaker their lines name. (A file one of them links into bears
  // on it only by those: the names met there, its topics and targets, and its
  // speakers' sections, which the whole reading's are checked against.)
  std::vector<uint8_t> in(others->files.size(), 0);
  std::vector<const PlayedFolder::Names*> work{&own};
  auto take = [&](uint32_t i) {
    if (in[i]) return;
    in[i] = 1;
    work.push_back(others->names[i].get());
  };
  auto each = [&](const FilesByName& by, const std::string& key) {
    if (auto it = by.find(key); it != by.end())
      for (uint32_t i : it->second) take(i);
  };
  while (!work.empty()) {
    const PlayedFolder::Names& x = *work.back();
    work.pop_back();
    each(whole.byFile, x.stem);
    for (const std::string& k : x.lookups) each(whole.bySection, k);
    for (const std::string& k : x.sections) each(whole.byLookup, k);
    for (const std::string& k : x.trees) each(whole.byTree, k);
    for (const std::string& k : x.speakers)
      if (auto it = whole.firstControllerOf.find(k); it != whole.firstControllerOf.end())
        if (auto at = whole.byName.find(it->second); at != whole.byName.end()) take(at->second);
  }
  if (std::all_of(in.begin(), in.end(), [](uint8_t b) { return b != 0; })) return Reading();
  auto part = std::make_shared<PlayedFolder::Others>();
  part->part = true;
  part->folder = others->folder;
  part->ownName = others->ownName;
  part->extension = others->extension;
  std::unordered_set<std::string> read{others->ownName};
  for (uint32_t i = 0; i < in.size(); ++i) {
    if (!in[i]) continue;
    part->files.push_back(others->files[i]);
    part->open.push_back(others->open[i]);
    part->stamps.push_back(others->stamps[i]);
    part->names.push_back(others->names[i]);
    read.insert(others->files[i]->Name());
  }
  auto reading = std::make_shared<const PlayedFolder>(*this, part, PlayedFolder::Edit());
  // Its speakers' sections must be those the whole reading found in its files
  // (the document's own among them), or that reading no longer stands.
  std::vector<PlayedFolder::Controller> wanted;
  for (const PlayedFolder::Controller& c : whole.controllers)
    if (read.count(std::get<0>(c))) wanted.push_back(c);
  if (reading->Controllers() != wanted) {
    m_wholeControllers = nullptr;
    return Reading();
  }
  return reading;
}

void CTalkwrightDoc::ForgetWholeControllers() const { m_wholeControllers = nullptr; }

std::shared_ptr<const PlayedFolder> CTalkwrightDoc::WholeReading() const {
  std::shared_ptr<const PlayedFolder> reading = Reading();
  ForgetWholeControllers();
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
