// The configuration cache and the profile-file rules it reads by.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/Log.h"
#include "textline/LineEnd.h"

namespace {

FConfigCache TheConfig;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first byte C in [P, End), or null; eight bytes at a time.
[[gnu::always_inline]] inline const char* FindByteInLine(const char* P, const char* End, char C) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t pattern = ones * static_cast<unsigned char>(C);
  for (; End - P >= 8; P += 8) {
    uint64_t w;
    std::memcpy(&w, P, 8);
    uint64_t x = w ^ pattern;
    uint64_t hit = (x - ones) & ~x & (ones * 0x80);
    if (hit) return P + (__builtin_ctzll(hit) >> 3);
  }
  for (; P < End; ++P)
    if (*P == C) return P;
  return nullptr;
}

// Calls Fn(line) for each line of [Begin, End), without its line end.
template <class Fn>
void ForEachLine(const std::string& Text, size_t Begin, size_t End, Fn&& fn) {
  const char* base = Text.data();
  const char* p = base + Begin;
  const char* end = base + End;
  while (p < end) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    std::string_view line(p, static_cast<size_t>(eol - p));
    p = next;
    fn(line, static_cast<size_t>(p - base));
  }
}

// The slot hash of a section name: names are short and asked for once per
// reference, so a word at a time, folded, beats the library's string hash.
inline size_t NameHash(std::string_view Name) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ Name.size();
  const char* p = Name.data();
  size_t n = Name.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  if (n) std::memcpy(&tail, p, n);
  h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
  return static_cast<size_t>(h ^ (h >> 32));
}

bool IsSectionLine(std::string_view Line) { return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']'; }

}  // namespace

FConfigCache* GConfig = &TheConfig;

int32_t FConfigFile::FindLines(std::string_view Name) const {
  if (Slots.empty()) return -1;
  const size_t hash = NameHash(Name);
  const uint32_t tag = SlotTag(hash);
  size_t mask = Slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const NameSlot& slot = Slots[i];
    if (slot.At < 0) return -1;
    // Only a slot whose tag matches sends the search to the section and its name
    // in the text, which lie far apart in a large file.
    if (slot.Tag == tag && Sections[static_cast<size_t>(slot.At)].Name == Name) return slot.At;
  }
}

void FConfigFile::PlaceSlot(size_t Hash, int32_t At) {
  size_t mask = Slots.size() - 1;
  size_t i = Hash & mask;
  while (Slots[i].At >= 0) i = (i + 1) & mask;
  Slots[i] = NameSlot{At, SlotTag(Hash)};
}

int32_t FConfigFile::AddLines(std::string_view Name) {
  int32_t at = static_cast<int32_t>(Sections.size());
  Sections.emplace_back();
  Sections.back().Name = Name;
  if (Sections.size() * 2 > Slots.size()) {
    Slots.assign(std::max<size_t>(16, Slots.size() * 2), NameSlot{});
    for (size_t s = 0; s + 1 < Sections.size(); ++s) PlaceSlot(NameHash(Sections[s].Name), static_cast<int32_t>(s));
  }
  PlaceSlot(NameHash(Name), at);
  return at;
}

void FConfigFile::Parse(std::string Bytes, FSectionLineRule Rule) {
  // A settings file saved by an editor that marks its encoding: the mark is not
  // part of the first section line. A reader of another format skips its own.
  if (!Rule) Bytes.erase(0, textline::ByteOrderMarkSize(Bytes));
  Text = std::move(Bytes);
  Sections.clear();
  Slots.clear();
  AddedNames.clear();
  ViewPairs.clear();
  SectionViews.clear();
  ViewsMade = false;
  // Only a line that starts with '[' can open a section, and such lines are few:
  // jump from one '[' to the next instead of walking every line. The section
  // lines are found first, in one walk over the text; their count sizes the list
  // and its index once, instead of growing and copying them section by section.
  const char* base = Text.data();
  const size_t size = Text.size();
  struct SectionLine {
    std::string_view Name;
    size_t LineStart;  // where the section line starts
    size_t Next;       // where the line after it starts
  };
  // Each section line opens with a '[': their count bounds the section lines.
  size_t brackets = 0;
  for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '[', static_cast<size_t>(base + size - p)))); ++p) ++brackets;
  std::vector<SectionLine> lines;
  lines.reserve(brackets);
  size_t pos = 0;
  while (pos < size) {
    const void* hit = std::memchr(base + pos, '[', size - pos);
    if (!hit) break;
    size_t start = static_cast<size_t>(static_cast<const char*>(hit) - base);
    const char* after;
    size_t eol = static_cast<size_t>(textline::LineEnd(base + start, base + size, &after) - base);
    size_t next = static_cast<size_t>(after - base);
    pos = next;
    size_t lineStart = start;
    // A rule of another format may allow blanks and tabs before the '['.
    if (Rule)
      while (lineStart > 0 && IsBlank(base[lineStart - 1])) --lineStart;
    if (!textline::AtLineStart(base, base + lineStart)) continue;
    std::string_view line(base + lineStart, eol - lineStart);
    std::string_view name;
    if (Rule ? !Rule(line, &name) : !IsSectionLine(line)) continue;
    if (!Rule) name = line.substr(1, line.size() - 2);
    lines.push_back({name, lineStart, next});
  }
  Sections.reserve(lines.size());
  size_t slots = 16;
  while (slots < lines.size() * 2) slots *= 2;
  Slots.assign(slots, NameSlot{});
  // Each section line asks the index whether its name was met before. In a large
  // file the index's places are seldom cached: the place a few lines ahead will
  // need is brought in while this one is looked up.
  constexpr size_t kAhead = 8;
  int32_t current = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + kAhead < lines.size()) __builtin_prefetch(&Slots[NameHash(lines[i + kAhead].Name) & (Slots.size() - 1)]);
    if (current >= 0) Sections[static_cast<size_t>(current)].Ranges.back().second = lines[i].LineStart;
    current = FindLines(lines[i].Name);
    if (current < 0) current = AddLines(lines[i].Name);
    Sections[static_cast<size_t>(current)].Ranges.emplace_back(lines[i].Next, size);
  }
}

// Calls Fn(key, value) for each key line of the section's ranges, in file order.
template <class RangeList, class Fn>
void ForEachKeyLine(const std::string& Text, const RangeList& Ranges, Fn&& fn) {
  for (size_t r = 0; r < Ranges.size(); ++r)
    ForEachLine(Text, Ranges[r].first, Ranges[r].second, [&](std::string_view line, size_t) {
      std::string_view lead = Trim(line);
      if (lead.starts_with(';') || lead.starts_with("//")) return;
      size_t eq = line.find('=');
      if (eq == std::string_view::npos) return;
      fn(Trim(line.substr(0, eq)), line.substr(eq + 1));
    });
}

// The same rules as ForEachKeyLine, in one walk over each range that looks at
// a line's bytes at most twice (its end, its '='): the views of a whole file are
// made at once, so this walk is most of a file's parse.
template <class RangeList>
void AppendKeyLines(const std::string& Text, const RangeList& Ranges, std::vector<FConfigSectionView::Pair>& Out) {
  const char* base = Text.data();
  for (size_t r = 0; r < Ranges.size(); ++r) {
    const char* p = base + Ranges[r].first;
    const char* end = base + Ranges[r].second;
    while (p < end) {
      const char* next;
      const char* lineEnd = textline::LineEnd(p, end, &next);
      const char* lead = p;
      while (lead < lineEnd && IsBlank(*lead)) ++lead;
      bool comment = lead < lineEnd && (*lead == ';' || (*lead == '/' && lead + 1 < lineEnd && lead[1] == '/'));
      const char* eq = comment ? nullptr : FindByteInLine(lead, lineEnd, '=');
      if (eq) {
        const char* keyEnd = eq;
        while (keyEnd > lead && IsBlank(keyEnd[-1])) --keyEnd;
        Out.push_back({std::string_view(lead, static_cast<size_t>(keyEnd - lead)), std::string_view(eq + 1, static_cast<size_t>(lineEnd - eq - 1))});
      }
      p = next;
    }
  }
}

FConfigSection* FConfigFile::FindSection(const FString& Name) {
  int32_t at = FindLines(Name.Std());
  if (at < 0) return nullptr;
  SectionLines* s = &Sections[static_cast<size_t>(at)];
  if (!s->Parsed) {
    s->Parsed = std::make_unique<FConfigSection>();
    ForEachKeyLine(Text, s->Ranges, [&](std::string_view Key, std::string_view Value) { s->Parsed->Add(FString(Key), FString(Value)); });
  }
  return s->Parsed.get();
}

const FConfigSectionView* FConfigFile::FindSectionView(const FString& Name, const FConfigSectionView* Near) {
  // Names are unique among the sections, so the one below Near, when its name
  // matches and it has lines in the file, is the one the index would give.
  const auto first = reinterpret_cast<uintptr_t>(SectionViews.data());
  const auto near = reinterpret_cast<uintptr_t>(Near);
  if (Near && near >= first && near < first + SectionViews.size() * sizeof(FConfigSectionView)) {
    const size_t below = SectionViewIndex(Near) + 1;
    if (below < SectionViews.size() && Sections[below].Name == Name.Std() && Sections[below].Ranges.size() > 0) return &SectionViews[below];
  }
  int32_t at = FindLines(Name.Std());
  if (at < 0) return nullptr;
  if (Sections[static_cast<size_t>(at)].Ranges.size() == 0) return nullptr;  // added in memory only
  if (!ViewsMade) {
    ViewsMade = true;
    // The views are handed out only once every pair is in place, so the array
    // may grow meanwhile; a key line is seldom shorter than 16 bytes.
    ViewPairs.reserve(Text.size() / 16 + 1);
    std::vector<size_t> firsts;
    firsts.reserve(Sections.size());
    for (SectionLines& s : Sections) {
      firsts.push_back(ViewPairs.size());
      AppendKeyLines(Text, s.Ranges, ViewPairs);
    }
    SectionViews.resize(Sections.size());
    for (size_t i = 0; i < Sections.size(); ++i) {
      size_t end = i + 1 < Sections.size() ? firsts[i + 1] : ViewPairs.size();
      SectionViews[i].Begin = ViewPairs.data() + firsts[i];
      SectionViews[i].End = ViewPairs.data() + end;
    }
  }
  // Sections added since the views were made have no lines in the file.
  return static_cast<size_t>(at) < SectionViews.size() ? &SectionViews[static_cast<size_t>(at)] : nullptr;
}

FConfigSection* FConfigFile::FindOrAddSection(const FString& Name) {
  if (FConfigSection* s = FindSection(Name)) return s;
  AddedNames.push_back(std::make_unique<std::string>(Name.Std()));
  SectionLines& added = Sections[static_cast<size_t>(AddLines(*AddedNames.back()))];
  added.Parsed = std::make_unique<FConfigSection>();
  return added.Parsed.get();
}

TArray<FString> FConfigFile::SectionNames() const {
  TArray<FString> names;
  for (const SectionLines& s : Sections) names.AddItem(FString(s.Name));
  return names;
}

void FConfigCache::SetDefaultFile(const TCHAR* Filename) { DefaultFile = Filename ? Filename : ""; }

void FConfigCache::Flush() {
  Files.Empty();
  Unread.Empty();
}

FConfigFile* FConfigCache::Find(const TCHAR* Filename) { return FindShared(Filename).get(); }

std::shared_ptr<FConfigFile> FConfigCache::FindShared(const TCHAR* Filename) {
  const TCHAR* name = Filename ? Filename : *DefaultFile;
  // One open serves both the check of the cached copy and the read.
  struct stat st;
  FString real;
  int fd = appOpenRegularFile(name, st, &real);
  if (fd < 0) {
    const std::shared_ptr<FConfigFile>* made = Unread.Find(FString(name));
    return made ? *made : nullptr;
  }
  struct CloseFd {
    int Fd;
    ~CloseFd() { ::close(Fd); }
  } closeFd{fd};
  int64_t timeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  Entry* e = Files.Find(real);
  if (e && e->File && e->Size == st.st_size && e->TimeNs == timeNs) return e->File;
  if (st.st_size > MaxConfigFileBytes) {
    GLog->Logf(NAME_Warning, "Config file '%s' is larger than %lld bytes; not read", name, static_cast<long long>(MaxConfigFileBytes));
    Files.Remove(real);
    return nullptr;
  }
  std::string data;
  if (!appReadOpenFile(data, fd, st.st_size, MaxConfigFileBytes)) {
    Files.Remove(real);
    return nullptr;
  }
  Entry fresh;
  fresh.Size = static_cast<int64_t>(data.size());  // before the bytes move into the file
  fresh.TimeNs = timeNs;
  fresh.File = std::make_shared<FConfigFile>();
  fresh.File->Parse(std::move(data));
  Entry& stored = Files.Find(real) ? *Files.Find(real) : Files.Set(real, Entry());
  stored = std::move(fresh);
  return stored.File;
}

bool FConfigCache::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const TCHAR* Filename) {
  FConfigSection* sec = GetSectionPrivate(Section, false, true, Filename);
  if (!sec) return false;
  FString* v = sec->Find(FString(Key));
  if (!v) return false;
  Value = *v;
  return true;
}

FConfigSection* FConfigCache::GetSectionPrivate(const TCHAR* Section, bool Force, bool Const, const TCHAR* Filename) {
  FConfigFile* file = Find(Filename);
  if (!file && Force) file = Unread.Set(FString(Filename ? Filename : *DefaultFile), std::make_shared<FConfigFile>()).get();
  if (!file) return nullptr;
  return Force ? file->FindOrAddSection(FString(Section)) : file->FindSection(FString(Section));
}
