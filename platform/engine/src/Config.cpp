// The configuration cache and the profile-file rules it reads by.
#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "engine/Config.h"
#include "engine/FileManager.h"
#include "engine/Log.h"

namespace {

FConfigCache TheConfig;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Calls Fn(line) for each line of [Begin, End), without its LF and a CR before it.
template <class Fn>
void ForEachLine(const std::string& Text, size_t Begin, size_t End, Fn&& fn) {
  const char* base = Text.data();
  size_t pos = Begin;
  while (pos < End) {
    const void* nl = std::memchr(base + pos, '\n', End - pos);
    size_t eol = nl ? static_cast<size_t>(static_cast<const char*>(nl) - base) : End;
    std::string_view line(base + pos, eol - pos);
    pos = nl ? eol + 1 : End;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line, pos);
  }
}

bool IsSectionLine(std::string_view Line) { return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']'; }

}  // namespace

FConfigCache* GConfig = &TheConfig;

void FConfigFile::Parse(std::string Bytes) {
  Text = std::move(Bytes);
  Sections.Empty();
  // Only a line that starts with '[' can open a section, and such lines are few:
  // jump from one '[' to the next instead of walking every line.
  const char* base = Text.data();
  const size_t size = Text.size();
  SectionLines* current = nullptr;
  size_t pos = 0;
  while (pos < size) {
    const void* hit = std::memchr(base + pos, '[', size - pos);
    if (!hit) break;
    size_t start = static_cast<size_t>(static_cast<const char*>(hit) - base);
    const void* nl = std::memchr(base + start, '\n', size - start);
    size_t eol = nl ? static_cast<size_t>(static_cast<const char*>(nl) - base) : size;
    size_t next = nl ? eol + 1 : size;
    pos = next;
    if (start != 0 && base[start - 1] != '\n') continue;  // not at a line start
    std::string_view line(base + start, eol - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!IsSectionLine(line)) continue;
    if (current) current->Ranges.back().second = start;
    FString name(line.substr(1, line.size() - 2));
    current = Sections.Find(name);
    if (!current) current = &Sections.Set(name, SectionLines());
    current->Ranges.emplace_back(next, size);
  }
}

FConfigSection* FConfigFile::FindSection(const FString& Name) {
  SectionLines* s = Sections.Find(Name);
  if (!s) return nullptr;
  if (!s->Parsed) {
    s->Parsed = std::make_unique<FConfigSection>();
    for (size_t r = 0; r < s->Ranges.size(); ++r)
      ForEachLine(Text, s->Ranges[r].first, s->Ranges[r].second, [&](std::string_view line, size_t) {
        std::string_view lead = Trim(line);
        if (lead.starts_with(';') || lead.starts_with("//")) return;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        s->Parsed->Add(FString(Trim(line.substr(0, eq))), FString(line.substr(eq + 1)));
      });
  }
  return s->Parsed.get();
}

FConfigSection* FConfigFile::FindOrAddSection(const FString& Name) {
  if (FConfigSection* s = FindSection(Name)) return s;
  SectionLines& added = Sections.Set(Name, SectionLines());
  added.Parsed = std::make_unique<FConfigSection>();
  return added.Parsed.get();
}

TArray<FString> FConfigFile::SectionNames() const {
  TArray<FString> names;
  for (auto& p : Sections) names.AddItem(p.first);
  return names;
}

void FConfigCache::SetDefaultFile(const TCHAR* Filename) { DefaultFile = Filename ? Filename : ""; }

void FConfigCache::Flush() { Files.Empty(); }

FConfigFile* FConfigCache::Find(const TCHAR* Filename) { return FindShared(Filename).get(); }

std::shared_ptr<FConfigFile> FConfigCache::FindShared(const TCHAR* Filename) {
  const TCHAR* name = Filename ? Filename : *DefaultFile;
  FString real = appResolvePath(name);
  if (real.IsEmpty()) return nullptr;
  struct stat st;
  if (::stat(*real, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  int64_t timeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  Entry* e = Files.Find(real);
  if (e && e->File && e->Size == st.st_size && e->TimeNs == timeNs) return e->File;
  if (st.st_size > MaxConfigFileBytes) {
    GLog->Logf(NAME_Warning, "Config file '%s' is larger than %lld bytes; not read", name, static_cast<long long>(MaxConfigFileBytes));
    Files.Remove(real);
    return nullptr;
  }
  std::string data;
  int64_t readTime = 0;
  if (!appLoadFileBytes(data, *real, MaxConfigFileBytes, &readTime)) {
    Files.Remove(real);
    return nullptr;
  }
  Entry fresh;
  fresh.Size = static_cast<int64_t>(data.size());  // before the bytes move into the file
  fresh.TimeNs = readTime;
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
  if (!file) return nullptr;
  return Force ? file->FindOrAddSection(FString(Section)) : file->FindSection(FString(Section));
}
