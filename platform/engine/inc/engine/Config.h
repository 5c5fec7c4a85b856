// GConfig: the configuration cache. Files are read by profile rules, per line
// (a line ends at a line feed, a carriage return and line feed, or a carriage
// return alone: textline::LineEnd, the rule every text reader shares):
//   - first byte '[' and last byte ']': a section; the name is the bytes between,
//     untrimmed; names and keys match exactly; a repeated section is appended to
//     the first;
//   - first non-blank bytes ';' or "//": a comment;
//   - holds '=': key = the text before the first '=' without surrounding blanks
//     and tabs, value = everything after it, untouched;
//   - anything else, and every line before the first section: ignored.
// A UTF-8 byte-order mark at the start of a file is skipped (textline's rule).
// Parsed files are kept and parsed again when their size or time changes. Files
// over 16 MiB are refused with a log line. The cache never writes files. A reader
// of files of another format may parse them itself with its own rule for section
// lines (FConfigFile::Parse with a FSectionLineRule).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Containers.h"

typedef TMultiMap<FString, FString> FConfigSection;

// A section as views into its file's bytes: the same keys and values, in file
// order, made without a copy of any of them. Valid while its file lives.
class FConfigSectionView {
 public:
  struct Pair {
    std::string_view Key;    // without surrounding blanks and tabs
    std::string_view Value;  // everything after the first '='
  };
  // The first value of Key, or null.
  const std::string_view* Find(std::string_view Key) const {
    for (const Pair* p = Begin; p != End; ++p)
      if (p->Key == Key) return &p->Value;
    return nullptr;
  }
  // Calls Fn(value) for every value of Key, in file order.
  template <class Fn>
  void ForEach(std::string_view Key, Fn&& fn) const {
    for (const Pair* p = Begin; p != End; ++p)
      if (p->Key == Key) fn(p->Value);
  }
  size_t Num() const { return static_cast<size_t>(End - Begin); }

  const Pair* Begin = nullptr;  // in the file's one array of pairs
  const Pair* End = nullptr;
};

// Whether a line opens a section, and its name (a view into Line) when it does.
using FSectionLineRule = bool (*)(std::string_view Line, std::string_view* Name);

// One parsed file. Parsing finds the sections; a section's key lines are read
// the first time the section is asked for.
class FConfigFile {
 public:
  // Takes the bytes of a file and finds its sections by the rules above.
  void Parse(std::string Bytes) { Parse(std::move(Bytes), nullptr); }
  // The same, with Rule telling which lines open sections instead of the profile
  // rule: only lines whose first byte other than blanks and tabs is '[' are asked.
  // Null: the profile rule.
  void Parse(std::string Bytes, FSectionLineRule Rule);
  void Parse(const char* Data, size_t Size) { Parse(std::string(Data, Size)); }
  // The section of that name (exact match), or null. Owned by the file.
  FConfigSection* FindSection(const FString& Name);
  // The same section as views into the file's bytes, or null. The first request
  // makes the views of every section of the file at once, in one array, however
  // many lines it has. Sections added by FindOrAddSection are not seen here.
  // Near, a view of this file (anything else is ignored), names where to look
  // first: a reference usually names the section written just below the one it
  // is in, which is then found without a look-up in the index (whose places are
  // scattered over a large file's).
  const FConfigSectionView* FindSectionView(const FString& Name, const FConfigSectionView* Near = nullptr);
  // The place of a view that FindSectionView gave among the file's views
  // (0-based, below NumSectionViews), for readers that keep something per section.
  size_t SectionViewIndex(const FConfigSectionView* View) const { return static_cast<size_t>(View - SectionViews.data()); }
  // How many section views the file has; 0 before the first FindSectionView.
  size_t NumSectionViews() const { return SectionViews.size(); }
  // The section of that name, made empty when missing.
  FConfigSection* FindOrAddSection(const FString& Name);
  // The file's bytes as read.
  const std::string& Bytes() const { return Text; }
  // Section names in file order.
  TArray<FString> SectionNames() const;

 private:
  // Byte ranges, the first kept inline: a section seldom repeats.
  class TInlineRanges {
   public:
    void emplace_back(size_t Begin, size_t End) {
      if (Count++ == 0) First = {Begin, End};
      else More.emplace_back(Begin, End);
    }
    std::pair<size_t, size_t>& back() { return Count > 1 ? More.back() : First; }
    size_t size() const { return Count; }
    const std::pair<size_t, size_t>& operator[](size_t i) const { return i == 0 ? First : More[i - 1]; }

   private:
    size_t Count = 0;
    std::pair<size_t, size_t> First;
    std::vector<std::pair<size_t, size_t>> More;
  };
  struct SectionLines {
    std::string_view Name;                           // in Text, or in AddedNames
    TInlineRanges Ranges;                            // byte ranges of its key lines, one per repeat
    std::unique_ptr<FConfigSection> Parsed;         // made on first request
  };
  // The section of that name, or -1.
  int32_t FindLines(std::string_view Name) const;
  // Appends a section of that name (which must stay valid) and indexes it.
  int32_t AddLines(std::string_view Name);
  // A slot of the name index: a position in Sections (-1: free) and bits of its
  // name's hash that the index position does not use.
  struct NameSlot {
    int32_t At = -1;
    uint32_t Tag = 0;
  };
  static uint32_t SlotTag(size_t Hash) { return static_cast<uint32_t>(static_cast<uint64_t>(Hash) >> 32); }
  // Puts At in the first free slot from Hash on.
  void PlaceSlot(size_t Hash, int32_t At);

  std::string Text;
  // Sections in file order, found through an open-addressed index of their names
  // (at most half full): a file of many sections costs no allocation per section.
  std::vector<SectionLines> Sections;
  std::vector<NameSlot> Slots;
  std::vector<std::unique_ptr<std::string>> AddedNames;  // names of sections made in memory
  std::vector<FConfigSectionView::Pair> ViewPairs;        // every section's key lines, section by section
  std::vector<FConfigSectionView> SectionViews;           // by section, once made; never moved after
  bool ViewsMade = false;
};

class FConfigCache {
 public:
  // Names the host's configuration file, used when a call names no file.
  void SetDefaultFile(const TCHAR* Filename);
  const FString& GetDefaultFile() const { return DefaultFile; }
  // The first value of Key in Section; false (Value untouched) when the file, the
  // section or the key is missing.
  bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const TCHAR* Filename = nullptr);
  // The section of the file; null when the file or section is missing, unless
  // Force asks for an empty section to be made in the cached file (for a file
  // that cannot be read, in an empty file held in memory under its name, which
  // later calls find while the file stays unreadable). The map belongs to the
  // cache and stays valid until the file is read again or the cache flushed.
  FConfigSection* GetSectionPrivate(const TCHAR* Section, bool Force, bool Const, const TCHAR* Filename = nullptr);
  // Forgets every parsed file.
  void Flush();
  // The parsed file, read or re-read as needed; null when it cannot be read.
  FConfigFile* Find(const TCHAR* Filename);
  // The same, shared: the file stays valid for the holder even when the cache
  // reads it again or is flushed. For readers that ask one file many questions.
  std::shared_ptr<FConfigFile> FindShared(const TCHAR* Filename);

 private:
  struct Entry {
    int64_t Size = -1;
    int64_t TimeNs = -1;
    std::shared_ptr<FConfigFile> File;
  };
  FString DefaultFile;
  TMap<FString, Entry> Files;  // keyed by the resolved path
  TMap<FString, std::shared_ptr<FConfigFile>> Unread;  // files made in memory for want of one, keyed by name
};

extern FConfigCache* GConfig;

// Largest file the cache and appLoadFileToString accept.
constexpr int64_t MaxConfigFileBytes = 16 * 1024 * 1024;
