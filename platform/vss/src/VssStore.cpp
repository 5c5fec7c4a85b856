// The database folder: its records, users, lock and files.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string_view>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <initializer_list>
#include <map>
#include <set>

#include "VssDatabase.h"
#include "vss/Sha256.h"
#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"
#include "textline/LineEnd.h"

namespace {

constexpr uint32_t kDefaultRounds = 10000;
constexpr size_t kSaltSize = 16;
constexpr char kDatabaseSection[] = "Database";

std::string Fold(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes.push_back(uint8_t(v));
  }
  return true;
}

bool ParseUnsigned(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > UINT32_MAX) return false;
  value = uint32_t(v);
  return true;
}

bool ParseSize(const std::string& text, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool IsLowerHexDigest(const std::string& text) {
  if (text.size() != 2 * CVssSha256::kDigestSize) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The record format this layer writes, and the newest it reads.
constexpr uint32_t kRecordFormat = 2;
constexpr char kRecordEnd[] = "[End]";

bool ParseSigned(const std::string& text, int64_t& value) {
  size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
  if (text.size() == at || text.size() - at > 18) return false;
  int64_t v = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = at ? -v : v;
  return true;
}

bool ParseFlag(const std::string& text, bool& value) {
  if (text != "0" && text != "1") return false;
  value = text == "1";
  return true;
}

// Reads values out of the bytes of a profile file, split once: a record of many
// versions is read in time that follows its size.
class CProfileImage {
 public:
  CProfileImage(const void* bytes, size_t size) : mIndex(bytes, bytes ? size : 0) {}

  // False when the key is missing.
  bool Get(const char* section, const char* key, std::string& value) { return mIndex.Get(section, key, value); }
  bool GetText(const char* section, const char* key, std::string& text) {
    std::string raw;
    return Get(section, key, raw) && VssUnescapeText(raw, text);
  }
  bool GetUnsigned(const char* section, const char* key, uint32_t& value) {
    std::string raw;
    return Get(section, key, raw) && ParseUnsigned(raw, value);
  }
  bool GetSigned(const char* section, const char* key, int64_t& value) {
    std::string raw;
    return Get(section, key, raw) && ParseSigned(raw, value);
  }
  bool GetFlag(const char* section, const char* key, bool& value) {
    std::string raw;
    return Get(section, key, raw) && ParseFlag(raw, value);
  }
  bool HasSection(const char* section) { return mIndex.HasKeys(section); }

 private:
  ProfileImageIndex mIndex;
};

std::string Quoted(const std::string& text) { return "\"" + VssEscapeText(text) + "\""; }

// ---- The store's profile files, line by line ----------------------------------------------
// Every line of a store file is one of: blank, a ';' comment, a section line
// ("[name]", the ']' its last byte other than blanks) or a key line ("key=value"
// with a key). The profile reader skips any other line, and reads the key lines
// after a section line that lacks its ']' into the section before: a store file
// holding such a line is damaged, never read as a smaller file.

bool IsProfileBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsProfileBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsProfileBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A line as a message shows it: at most 60 bytes, control bytes and bytes past
// ASCII as \xHH, so that a NUL neither cuts the message nor hides the rest.
std::string ShownLine(std::string_view text) {
  std::string shown;
  const size_t most = 60;
  for (size_t i = 0; i < text.size() && i < most; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += char(c);
    }
  }
  if (text.size() > most) shown += "...";
  return shown;
}

struct StoreLine {
  size_t number = 0;      // from 1
  bool section = false;   // else a key line
  std::string_view name;  // the section's name or the key, without blanks around it
  std::string_view value; // a key's value, without blanks around it
};

// The section and key lines of a store file, in order; false, with why, for a
// file that is no store file: one holding a NUL byte, or a line of none of the
// kinds above.
bool StoreLines(std::string_view bytes, std::vector<StoreLine>& lines, std::string& why) {
  lines.clear();
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) {
    why = "it holds a NUL byte (at byte " + std::to_string(nul) + "): it is no text file";
    return false;
  }
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  for (size_t number = 1; p < end; ++number) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    const std::string_view text(p, size_t(eol - p));
    p = next;
    const std::string_view t = TrimBlanks(text);
    if (t.empty() || t.front() == ';') continue;
    StoreLine line;
    line.number = number;
    // Made only for a line that is refused: a sound file costs no text per line.
    const auto where = [&] { return "line " + std::to_string(number) + " (" + ShownLine(text) + ")"; };
    if (t.front() == '[') {
      if (t.back() != ']' || t.size() < 2) {
        why = where() + " opens a section without its closing ']'";
        return false;
      }
      line.section = true;
      line.name = TrimBlanks(t.substr(1, t.size() - 2));
      if (line.name.find_first_of("[]") != std::string_view::npos) {
        why = where() + " is no section line: a section's name holds no '[' or ']'";
        return false;
      }
    } else {
      const size_t eq = t.find('=');
      if (eq == std::string_view::npos || TrimBlanks(t.substr(0, eq)).empty()) {
        why = where() + (eq == std::string_view::npos ? " is no key=value line and no section" : " is a value without a key");
        return false;
      }
      line.name = TrimBlanks(t.substr(0, eq));
      line.value = TrimBlanks(t.substr(eq + 1));
    }
    lines.push_back(line);
  }
  return true;
}

// A store file's sections: each section line with the key lines after it.
struct StoreSection {
  std::string_view name;
  size_t number = 0;  // of its section line
  std::vector<const StoreLine*> keys;
};

// The sections of `lines`; false, with why, when a key line comes before the
// first section (no reader reads it).
bool StoreSections(const std::vector<StoreLine>& lines, std::vector<StoreSection>& sections, std::string& why) {
  sections.clear();
  for (const StoreLine& line : lines) {
    if (line.section) {
      sections.push_back({line.name, line.number, {}});
    } else if (sections.empty()) {
      why = "line " + std::to_string(line.number) + " (" + ShownLine(line.name) + "=...) comes before any section";
      return false;
    } else {
      sections.back().keys.push_back(&line);
    }
  }
  return true;
}

// Whether two names are one to the profile reader, which matches them without
// regard to ASCII case.
bool SameProfileName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The place of `key` among the keys of `known`, as the profile reader matches
// them; known.size() when it is none of them.
size_t KeyIndex(std::string_view key, std::initializer_list<std::string_view> known) {
  size_t at = 0;
  for (std::string_view k : known) {
    if (SameProfileName(key, k)) return at;
    ++at;
  }
  return at;
}
bool KeyIsOneOf(std::string_view key, std::initializer_list<std::string_view> known) {
  return KeyIndex(key, known) < known.size();
}

// The first key line of `section` named `key` , or null.
const StoreLine* FindKey(const StoreSection& section, std::string_view key) {
  for (const StoreLine* line : section.keys)
    if (KeyIsOneOf(line->name, {key})) return line;
  return nullptr;
}

// Why a section's keys are not those a record of its kind has: a key not among
// `known` (at most 64 of them), or one key twice; "" when they are. A record of
// many versions has many sections: nothing is allocated for a sound one.
std::string KeysFault(const StoreSection& section, std::initializer_list<std::string_view> known) {
  uint64_t seen = 0;
  for (const StoreLine* key : section.keys) {
    const size_t at = KeyIndex(key->name, known);
    if (at >= known.size() || at >= 64)
      return "line " + std::to_string(key->number) + " of [" + ShownLine(section.name) + "] has the unknown key " +
             ShownLine(key->name);
    if (seen & (uint64_t(1) << at))
      return "line " + std::to_string(key->number) + " of [" + ShownLine(section.name) + "] gives " +
             ShownLine(key->name) + " a second time";
    seen |= uint64_t(1) << at;
  }
  return "";
}

std::string UsersIni(const std::string& folder) { return folder + "/users.ini"; }
std::string DataFolder(const std::string& folder) { return folder + "/data"; }
std::string ItemPath(const std::string& folder, uint32_t id) {
  char name[32];
  snprintf(name, sizeof name, "/data/%08x.item", id);
  return folder + name;
}

// Makes `file` (when missing) readable by its owner only: the users' file holds
// the password hashes.
void MakePrivateFile(const std::string& file) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

bool WriteUsers(const std::string& file, const char* section, const char* key, const char* value) {
  MakePrivateFile(file);
  return WritePrivateProfileStringA(section, key, value, file.c_str()) != FALSE;
}

std::string LoginName() {
  struct passwd pw, *result = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_name)
    return result->pw_name;
  const char* env = getenv("USER");
  return env ? env : "";
}

// Removes the temporaries that saves of programs no longer running left in
// `folder`, logged; those of running programs stay.
void ClearStaleTemps(const std::string& folder) {
  if (const int removed = win32::FileSave::RemoveStaleTempsInFolder(folder))
    fprintf(stderr, "vss: %s: %d temporaries left by stopped saves were removed\n", folder.c_str(), removed);
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode)) return false;
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace

// ---- Names and texts ----------------------------------------------------------------------

bool VssIsValidUserName(const char* name) {
  if (!name) return false;
  size_t n = strlen(name);
  if (n == 0 || n > 31 || name[0] == ' ' || name[n - 1] == ' ') return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool VssIsValidItemName(const char* name) {
  if (!name) return false;
  size_t n = strlen(name);
  if (n == 0 || n > 255 || name[0] == ' ' || name[n - 1] == ' ' || name[0] == '\t' || name[n - 1] == '\t')
    return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|=$@;,", c)) return false;
  }
  // A working copy's path is built from item names: these would lead out of the
  // working folder.
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

std::string VssEscapeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (u < 0x20 || u == 0x7F) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else
      out += c;
  }
  return out;
}

bool VssUnescapeText(const std::string& escaped, std::string& text) {
  text.clear();
  for (size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c != '\\') {
      text += c;
      continue;
    }
    if (++i >= escaped.size()) return false;
    switch (escaped[i]) {
      case '\\': text += '\\'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 'x': {
        std::vector<uint8_t> byte;
        if (i + 2 >= escaped.size()) return false;
        if (!FromHex(escaped.substr(i + 1, 2), byte)) return false;
        text += char(byte[0]);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

// ---- Records -----------------------------------------------------------------------------

namespace {

// The number of a section "<prefix>N" (N from 1, without leading zeros); 0
// when the name is not one.
uint32_t SectionNumber(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !SameProfileName(name.substr(0, prefix.size()), prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  uint32_t n = 0;
  if (digits[0] == '0' || !ParseUnsigned(digits, n)) return 0;
  return n;
}

// Numbers as the writer writes them: digits without a leading zero ("0" alone),
// a '-' before a negative one. Another spelling of the same number ("007",
// "-0") was never written, so it is damage, not a number to take.
bool IsWrittenNumber(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && (text[0] != '0' || text.size() == 1);
}
bool ReadUnsigned(std::string_view text, uint32_t& value) { return IsWrittenNumber(text) && ParseUnsigned(text, value); }
bool ReadSize(std::string_view text, uint64_t& value) {
  return IsWrittenNumber(text) && ParseSize(std::string(text), value);
}
bool ReadSigned(std::string_view text, int64_t& value) {
  return IsWrittenNumber(text) && text != "-0" && ParseSigned(std::string(text), value);
}
// A text in double quotes with the record's escapes inside.
bool ReadQuoted(std::string_view raw, std::string& text) {
  return raw.size() >= 2 && raw.front() == '"' && raw.back() == '"' &&
         VssUnescapeText(std::string(raw.substr(1, raw.size() - 2)), text);
}

// The keys of a record's sections, in the order the writer writes them.
const std::initializer_list<std::string_view> kItemKeys = {"Format",  "Name",   "Type",    "Parent",  "Deleted",
                                                               "Binary",  "Deltas", "Version", "Children"};
const std::initializer_list<std::string_view> kCheckoutKeys = {"User",    "Time",    "Machine", "Local",
                                                                   "Project", "Comment", "Version", "Exclusive"};
const std::initializer_list<std::string_view> kVersionKeys = {"User", "Time", "Comment", "Size", "Sha256"};

// Reads the values of one section's keys, naming the first that is missing or
// not one its key takes.
class SectionValues {
 public:
  SectionValues(const StoreSection& section, std::string& why) : mSection(section), mWhy(why) {}
  // The line of `key`, or null.
  const StoreLine* Line(std::string_view key) const { return FindKey(mSection, key); }
  bool Unsigned(std::string_view key, uint32_t& value) { return Take(key, ReadUnsigned(Raw(key), value)); }
  bool Signed(std::string_view key, int64_t& value) { return Take(key, ReadSigned(Raw(key), value)); }
  bool Text(std::string_view key, std::string& value) { return Take(key, ReadQuoted(Raw(key), value)); }
  bool Flag(std::string_view key, bool& value) {
    const std::string_view raw = Raw(key);
    value = raw == "1";
    return Take(key, raw == "0" || raw == "1");
  }
  // A key that may be missing: true when it is missing or reads.
  template <class Read>
  bool Optional(std::string_view key, Read read) {
    return !Line(key) || read();
  }
  // False, naming `key`, when `read` is false.
  bool Take(std::string_view key, bool read) { return read || Fault(key, "is not a value of its key"); }
  // Fails naming `key` with `what` it should be.
  bool Fault(std::string_view key, const std::string& what) {
    const StoreLine* line = Line(key);
    mWhy = line ? "line " + std::to_string(line->number) + " of [" + ShownLine(mSection.name) + "] (" +
                      ShownLine(line->name) + "=" + ShownLine(line->value) + ") " + what
                : "[" + ShownLine(mSection.name) + "] (line " + std::to_string(mSection.number) + ") has no " +
                      std::string(key);
    return false;
  }

 private:
  std::string_view Raw(std::string_view key) const {
    const StoreLine* line = Line(key);
    return line ? line->value : std::string_view();
  }

  const StoreSection& mSection;
  std::string& mWhy;
};

// The sections of a record in the order the writer writes them: [Item], the
// check-outs [Checkout1] ..., the versions [Version1] ..., and "[End]" (in format
// 2, last). Each has the keys of its kind, each once. A record whose section line
// or key was damaged is refused, never read without the check-out, version or
// value it held.
bool RecordSections(const std::vector<StoreSection>& sections, size_t& checkouts, size_t& versions, bool& ended,
                    std::string& why) {
  checkouts = versions = 0;
  ended = false;
  if (sections.empty() || !SameProfileName(sections[0].name, "Item")) {
    why = sections.empty() ? "it holds no section" : "its first section is not [Item]";
    return false;
  }
  why = KeysFault(sections[0], kItemKeys);
  for (size_t i = 1; i < sections.size() && why.empty(); ++i) {
    const StoreSection& s = sections[i];
    const std::string where = "line " + std::to_string(s.number) + " ([" + ShownLine(s.name) + "])";
    if (ended) {
      why = where + " comes after [End]";
    } else if (SameProfileName(s.name, "End")) {
      ended = true;
      if (!s.keys.empty()) why = "[End] (line " + std::to_string(s.number) + ") holds keys";
    } else if (const uint32_t k = SectionNumber(s.name, "Checkout"); k && versions == 0) {
      if (k != checkouts + 1)
        why = where + " is not [Checkout" + std::to_string(checkouts + 1) + "], the next check-out";
      else
        why = KeysFault(s, kCheckoutKeys);
      ++checkouts;
    } else if (const uint32_t v = SectionNumber(s.name, "Version")) {
      if (v != versions + 1)
        why = where + " is not [Version" + std::to_string(versions + 1) + "], the next version";
      else
        why = KeysFault(s, kVersionKeys);
      ++versions;
    } else {
      why = where + (k ? " comes after the versions" : " is no section of a record");
    }
  }
  return why.empty();
}

// The check-out of section `section` (a record's, or an intent's).
bool ReadCheckout(const StoreSection& section, VssCheckoutRecord& c, std::string& why) {
  SectionValues s(section, why);
  return s.Text("User", c.user) && s.Signed("Time", c.time) && s.Text("Machine", c.machine) &&
         s.Text("Local", c.local) && s.Text("Project", c.project) && s.Text("Comment", c.comment) &&
         s.Unsigned("Version", c.version) && s.Optional("Exclusive", [&] { return s.Flag("Exclusive", c.exclusive); });
}

// Whether the bytes after a format-2 record's "[End]" line are line ends alone:
// the record is written to its end and nothing after it.
bool EndsAtEndLine(std::string_view bytes) {
  size_t size = bytes.size();
  while (size > 0 && (bytes[size - 1] == '\n' || bytes[size - 1] == '\r')) --size;
  const size_t n = sizeof kRecordEnd - 1;
  return size >= n && bytes.compare(size - n, n, kRecordEnd) == 0 &&
         (size == n || bytes[size - n - 1] == '\n' || bytes[size - n - 1] == '\r');
}

// Whether the numbers of a record agree with each other and with its sections:
// a file is at the version of its last [VersionK] and lists no children; a
// project holds no check-outs or versions and has made a change for each child
// it lists, none of them twice, none of them the root; only the root names no
// project; a check-out builds on a version the file has; an exclusive check-out
// is the only one, and nobody holds two.
bool RecordAgrees(const VssItemRecord& r, std::string& why) {
  const bool root = r.parent == 0;
  if (root != (r.name == "$")) {
    why = root ? "it names no project (Parent=0), which only the root \"$\" does"
               : "it is the root \"$\" but names the project " + std::to_string(r.parent);
    return false;
  }
  if (r.type == VSSITEM_FILE) {
    if (root) return why = "the root is not a file", false;
    if (!r.children.empty()) return why = "it is a file but lists children", false;
    if (r.version == 0 || r.version != r.history.size()) {
      why = "it is at version " + std::to_string(r.version) + " but holds " + std::to_string(r.history.size()) +
            " version" + (r.history.size() == 1 ? "" : "s");
      return false;
    }
  } else {
    if (!r.checkouts.empty() || !r.history.empty())
      return why = std::string("it is a project but holds ") + (r.checkouts.empty() ? "versions" : "check-outs"), false;
    if (r.children.size() >= r.version) {
      why = "it lists " + std::to_string(r.children.size()) + " children but has made only " +
            std::to_string(r.version) + " changes, one more than the children it added";
      return false;
    }
    std::unordered_set<uint32_t> listed;
    for (const uint32_t child : r.children) {
      if (child == 0 || child == kVssRootId)
        return why = child ? "it lists the root as its child" : "it lists the item number 0", false;
      if (!listed.insert(child).second) return why = "it lists the child " + std::to_string(child) + " twice", false;
    }
  }
  for (size_t k = 0; k < r.checkouts.size(); ++k) {
    const VssCheckoutRecord& c = r.checkouts[k];
    const std::string which = "[Checkout" + std::to_string(k + 1) + "] (" + c.user + ")";
    if (c.version == 0 || c.version > r.version) {
      why = which + " builds on version " + std::to_string(c.version) + ", which the file at version " +
            std::to_string(r.version) + " does not have";
      return false;
    }
    if (c.exclusive && r.checkouts.size() > 1)
      return why = which + " is exclusive, but the file has " + std::to_string(r.checkouts.size()) + " check-outs",
             false;
    for (size_t j = 0; j < k; ++j)
      if (CVssDb::SameName(r.checkouts[j].user, c.user))
        return why = which + " is the second check-out of " + c.user, false;
  }
  return true;
}

}  // namespace

bool VssItemRecordParse(const void* bytes, size_t size, VssItemRecord& record) {
  std::string why;
  return VssItemRecordParse(bytes, size, record, why);
}

bool VssItemRecordParse(const void* bytes, size_t size, VssItemRecord& record, std::string& why) {
  why.clear();
  const std::string_view text(static_cast<const char*>(bytes), bytes ? size : 0);
  std::vector<StoreLine> lines;
  std::vector<StoreSection> sections;
  size_t checkouts = 0, versions = 0;
  bool ended = false;
  if (!StoreLines(text, lines, why) || !StoreSections(lines, sections, why) ||
      !RecordSections(sections, checkouts, versions, ended, why))
    return false;
  VssItemRecord r;
  SectionValues item(sections[0], why);
  uint32_t format = 1, type = 0;
  if (!item.Optional("Format", [&] {
        return item.Unsigned("Format", format) &&
               (format == kRecordFormat || item.Fault("Format", "is a format this store does not know"));
      }))
    return false;
  // A format-2 record without its closing line was cut short: a cut could drop a
  // check-out, a version or a child.
  if (format >= 2 && !(ended && EndsAtEndLine(text))) {
    why = ended ? "something follows its [End] line" : "it has no [End] line: it was cut short";
    return false;
  }
  if (!item.Text("Name", r.name) || !item.Unsigned("Type", type) || !item.Unsigned("Parent", r.parent) ||
      !item.Flag("Deleted", r.deleted) || !item.Flag("Binary", r.binary) || !item.Flag("Deltas", r.deltas) ||
      !item.Unsigned("Version", r.version))
    return false;
  if (type > VSSITEM_FILE) return item.Fault("Type", "is neither a project (0) nor a file (1)");
  r.type = int32_t(type);
  if (const StoreLine* line = item.Line("Children"); line && !line->value.empty()) {
    const std::string_view list = line->value;
    r.children.reserve(size_t(std::count(list.begin(), list.end(), ',')) + 1);
    for (size_t at = 0;;) {
      const size_t comma = list.find(',', at);
      uint32_t id = 0;
      if (!ReadUnsigned(list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at), id))
        return item.Fault("Children", "is not a list of item numbers");
      r.children.push_back(id);
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
  }
  for (size_t k = 0; k < checkouts; ++k) {
    VssCheckoutRecord c;
    if (!ReadCheckout(sections[1 + k], c, why)) return false;
    r.checkouts.push_back(std::move(c));
  }
  r.history.reserve(versions);
  for (size_t k = 0; k < versions; ++k) {
    SectionValues s(sections[1 + checkouts + k], why);
    VssVersionRecord v;
    if (!s.Text("User", v.user) || !s.Signed("Time", v.time) || !s.Text("Comment", v.comment)) return false;
    // Both or neither: a version with a length but no digest is not one we wrote.
    const bool hasSize = s.Line("Size"), hasDigest = s.Line("Sha256");
    if (hasSize != hasDigest) return s.Fault(hasSize ? "Sha256" : "Size", "is missing beside its partner");
    if (hasSize) {
      if (!s.Take("Size", ReadSize(s.Line("Size")->value, v.content.size))) return false;
      v.content.sha256 = std::string(s.Line("Sha256")->value);
      if (!IsLowerHexDigest(v.content.sha256)) return s.Fault("Sha256", "is not 64 lowercase hexadecimal digits");
    }
    r.history.push_back(std::move(v));
  }
  if (!RecordAgrees(r, why)) return false;
  record = std::move(r);
  return true;
}

namespace {

// How many of `numbers` the text of `known` holds: all of its numbers when
// `numbers` starts with them, else none.
size_t KnownPrefix(const std::vector<uint32_t>& numbers, const VssListText& known) {
  if (!known.numbers || known.numbers->empty() || numbers.size() < known.numbers->size()) return 0;
  return std::equal(known.numbers->begin(), known.numbers->end(), numbers.begin()) ? known.numbers->size() : 0;
}

// Where a record is formatted to: its bytes, or only their count.
// A list of numbers ("1,2,3") is a project record's bulk: it is made in chunks,
// without a string or an append per number, and a list that starts with the
// numbers of a list already made (`known`) takes that text as it is.
struct RecordText {
  std::string& bytes;
  size_t listAt = 0, listSize = 0;  // where the list went in `bytes`
  void Add(std::string_view text) { bytes += text; }
  void AddList(const std::vector<uint32_t>& numbers, const VssListText& known) {
    listAt = bytes.size();
    size_t from = KnownPrefix(numbers, known);
    if (from) bytes += known.text;
    char chunk[4096];
    char* at = chunk;
    for (size_t i = from; i < numbers.size(); ++i) {
      if (at > chunk + sizeof chunk - 11) {
        bytes.append(chunk, size_t(at - chunk));
        at = chunk;
      }
      if (i) *at++ = ',';
      at = std::to_chars(at, chunk + sizeof chunk, numbers[i]).ptr;
    }
    bytes.append(chunk, size_t(at - chunk));
    listSize = bytes.size() - listAt;
  }
};
struct RecordSize {
  size_t bytes = 0;
  void Add(std::string_view text) { bytes += text.size(); }
  void AddList(const std::vector<uint32_t>& numbers, const VssListText& known) {
    const size_t from = KnownPrefix(numbers, known);
    if (from) bytes += known.text.size();
    for (size_t i = from; i < numbers.size(); ++i) {
      size_t digits = i ? 2 : 1;  // with the comma before it
      for (uint64_t power = 10; power <= numbers[i]; power *= 10) ++digits;
      bytes += digits;
    }
  }
};

// A key line.
template <class Out>
void FormatLineTo(Out& out, std::string_view key, std::string_view value) {
  out.Add(key);
  out.Add("=");
  out.Add(value);
  out.Add("\n");
}

// The section of check-out `number` (from 1), as records and intents hold it.
template <class Out>
void FormatCheckoutTo(const VssCheckoutRecord& c, size_t number, Out& out) {
  out.Add("[Checkout" + std::to_string(number) + "]\n");
  FormatLineTo(out, "User", Quoted(c.user));
  FormatLineTo(out, "Time", std::to_string(c.time));
  FormatLineTo(out, "Machine", Quoted(c.machine));
  FormatLineTo(out, "Local", Quoted(c.local));
  FormatLineTo(out, "Project", Quoted(c.project));
  FormatLineTo(out, "Comment", Quoted(c.comment));
  FormatLineTo(out, "Version", std::to_string(c.version));
  FormatLineTo(out, "Exclusive", c.exclusive ? "1" : "0");
}

// The one layout of a record's file, for both.
template <class Out>
void FormatRecordTo(const VssItemRecord& r, Out& out, const VssListText& known) {
  auto line = [&out](std::string_view key, std::string_view value) { FormatLineTo(out, key, value); };
  auto flag = [](bool on) { return on ? "1" : "0"; };
  out.Add("[Item]\n");
  // First, so that a record cut anywhere after its first line still says that it
  // must end with "[End]".
  line("Format", std::to_string(kRecordFormat));
  line("Name", Quoted(r.name));
  line("Type", std::to_string(r.type));
  line("Parent", std::to_string(r.parent));
  line("Deleted", flag(r.deleted));
  line("Binary", flag(r.binary));
  line("Deltas", flag(r.deltas));
  line("Version", std::to_string(r.version));
  out.Add("Children=");
  out.AddList(r.children, known);
  out.Add("\n");
  for (size_t k = 0; k < r.checkouts.size(); ++k) FormatCheckoutTo(r.checkouts[k], k + 1, out);
  for (size_t k = 0; k < r.history.size(); ++k) {
    const VssVersionRecord& v = r.history[k];
    out.Add("[Version" + std::to_string(k + 1) + "]\n");
    line("User", Quoted(v.user));
    line("Time", std::to_string(v.time));
    line("Comment", Quoted(v.comment));
    if (v.content.Known()) {
      line("Size", std::to_string(v.content.size));
      line("Sha256", v.content.sha256);
    }
  }
  out.Add(kRecordEnd);
  out.Add("\n");
}

}  // namespace

std::string VssItemRecordFormat(const VssItemRecord& r) {
  size_t listAt = 0, listSize = 0;
  return VssItemRecordFormat(r, VssListText(), listAt, listSize);
}

size_t VssItemRecordFormattedSize(const VssItemRecord& r) { return VssItemRecordFormattedSize(r, VssListText()); }

std::string VssItemRecordFormat(const VssItemRecord& r, const VssListText& known, size_t& listAt, size_t& listSize) {
  std::string bytes;
  VssItemRecordFormatInto(r, known, bytes, listAt, listSize);
  return bytes;
}

void VssItemRecordFormatInto(const VssItemRecord& r, const VssListText& known, std::string& bytes, size_t& listAt,
                             size_t& listSize) {
  bytes.clear();
  RecordText text{bytes};
  // Made in one allocation of the size it will have, or in the buffer's own.
  bytes.reserve(VssItemRecordFormattedSize(r, known));
  FormatRecordTo(r, text, known);
  listAt = text.listAt;
  listSize = text.listSize;
}

size_t VssItemRecordFormattedSize(const VssItemRecord& r, const VssListText& known) {
  RecordSize size;
  FormatRecordTo(r, size, known);
  return size.bytes;
}

// ---- Intents -----------------------------------------------------------------------------

namespace {

const std::initializer_list<std::string_view> kIntentKeys = {"Operation", "Item", "Project", "Local",
                                                                 "ReadOnly",  "Get",  "Keep",    "Version"};
const std::initializer_list<std::string_view> kIntentOperations = {"checkout", "checkin", "undo", "add"};

}  // namespace

std::string VssIntentFormat(const VssIntent& intent) {
  std::string bytes;
  RecordText out{bytes};
  const auto flag = [](bool on) { return on ? "1" : "0"; };
  out.Add("[Intent]\n");
  FormatLineTo(out, "Operation", intent.operation);
  FormatLineTo(out, "Item", std::to_string(intent.item));
  FormatLineTo(out, "Project", std::to_string(intent.project));
  FormatLineTo(out, "Local", Quoted(intent.local));
  FormatLineTo(out, "ReadOnly", flag(intent.readOnly));
  FormatLineTo(out, "Get", flag(intent.get));
  FormatLineTo(out, "Keep", flag(intent.keep));
  FormatLineTo(out, "Version", std::to_string(intent.version));
  if (intent.operation == "undo") FormatCheckoutTo(intent.checkout, 1, out);
  out.Add(kRecordEnd);
  out.Add("\n");
  return bytes;
}

bool VssIntentParse(const void* bytes, size_t size, VssIntent& intent, std::string& why) {
  why.clear();
  const std::string_view text(static_cast<const char*>(bytes), bytes ? size : 0);
  std::vector<StoreLine> lines;
  std::vector<StoreSection> sections;
  if (!StoreLines(text, lines, why) || !StoreSections(lines, sections, why)) return false;
  if (sections.empty() || !SameProfileName(sections[0].name, "Intent")) {
    why = sections.empty() ? "it holds no section" : "its first section is not [Intent]";
    return false;
  }
  if (!(why = KeysFault(sections[0], kIntentKeys)).empty()) return false;
  VssIntent in;
  SectionValues s(sections[0], why);
  const StoreLine* operation = s.Line("Operation");
  if (!operation ||
      std::find(kIntentOperations.begin(), kIntentOperations.end(), operation->value) == kIntentOperations.end())
    return s.Fault("Operation", "is no change of several steps");
  in.operation = std::string(operation->value);
  if (!s.Unsigned("Item", in.item) || !s.Unsigned("Project", in.project) || !s.Text("Local", in.local) ||
      !s.Flag("ReadOnly", in.readOnly) || !s.Flag("Get", in.get) || !s.Flag("Keep", in.keep) ||
      !s.Unsigned("Version", in.version))
    return false;
  if (in.item == 0) return s.Fault("Item", "names no item");
  if ((in.operation == "add") != (in.project != 0))
    return s.Fault("Project", in.project ? "is given to a change that is no add" : "names no project for the add");
  // [Checkout1] for an undo, then [End], last; nothing else.
  const size_t checkouts = in.operation == "undo" ? 1 : 0;
  if (sections.size() != 2 + checkouts || !SameProfileName(sections.back().name, "End") ||
      !sections.back().keys.empty() || !EndsAtEndLine(text)) {
    why = "it does not end with its [End] line after [Intent]" + std::string(checkouts ? " and [Checkout1]" : "");
    return false;
  }
  if (checkouts) {
    if (SectionNumber(sections[1].name, "Checkout") != 1) {
      why = "its second section is not [Checkout1], the check-out the undo releases";
      return false;
    }
    if (!(why = KeysFault(sections[1], kCheckoutKeys)).empty() || !ReadCheckout(sections[1], in.checkout, why))
      return false;
  }
  intent = std::move(in);
  return true;
}

// ---- Files -------------------------------------------------------------------------------

std::string VssNativePath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (!p.empty() && p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
  }
  // "." and ".." taken out, repeated separators joined.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= p.size()) {
    size_t slash = p.find('/', at);
    std::string part = p.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

namespace {

// Reads the whole of the open file `fd` of at most kVssMaxRecordSize bytes;
// `st` receives what fstat tells of it. Memory follows what was actually read.
bool ReadOpenFile(int fd, std::string& bytes, struct stat& st) {
  bytes.clear();
  if (fstat(fd, &st) != 0) return false;
  if (uint64_t(st.st_size) > kVssMaxRecordSize) {
    errno = EFBIG;
    return false;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk, size_t(n));
    if (bytes.size() > kVssMaxRecordSize) {
      errno = EFBIG;
      return false;
    }
  }
}

}  // namespace

bool VssReadSmallFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // A FIFO or device in a store file's place is refused, never waited on.
  int fd = win32::OpenRegularFileRead(path.c_str());
  if (fd < 0) return false;
  struct stat st;
  const bool ok = ReadOpenFile(fd, bytes, st);
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

namespace {

win32::FileSave::StaleTemps StaleTempsOf(VssSavePlace place) {
  return place == VssSavePlace::kOutside ? win32::FileSave::StaleTemps::kEachSave
                                        : win32::FileSave::StaleTemps::kByFolderOwner;
}

}  // namespace

namespace {

// errno set to why `save` failed.
void SetSaveError(const win32::FileSave& save) { errno = save.ErrorNumber() ? save.ErrorNumber() : EIO; }

}  // namespace

bool VssReplaceFile(const std::string& path, const std::string& bytes, unsigned mode, VssSavePlace place) {
  win32::FileSave save;
  if (save.BeginWithMode(path, mode_t(mode), StaleTempsOf(place)) && save.Write(bytes.data(), bytes.size()) &&
      save.Commit())
    return true;
  SetSaveError(save);
  return false;
}

namespace {

void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Whether anything at all stands at `path`: a file, a folder, a link (dangling
// or not), or a name that cannot be looked at.
bool Taken(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Puts the temporary of `save`, written whole, at `path` only where nothing is:
// link() never replaces a name, a link planted there included, so two writers
// cannot both create one file and an existing file is never written over. On a
// file system without links the file is made in place with O_EXCL instead.
VssCreateResult PlaceNew(win32::FileSave& save, const std::string& path) {
  if (fsync(save.Fd()) != 0) return VssCreateResult::kFailed;  // the save abandons itself
  if (link(save.TempPath().c_str(), path.c_str()) == 0) {
    save.Abandon();  // only the temporary's name goes: the file lives on at `path`
    SyncFolderOf(path);
    return VssCreateResult::kCreated;
  }
  if (errno == EEXIST) return VssCreateResult::kExists;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return VssCreateResult::kFailed;
  int in = win32::OpenRegularFileRead(save.TempPath().c_str());
  if (in < 0) return VssCreateResult::kFailed;
  struct stat st;
  int out = fstat(save.Fd(), &st) == 0
                ? open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777)
                : -1;
  if (out < 0) {
    const bool exists = errno == EEXIST;
    close(in);
    return exists ? VssCreateResult::kExists : VssCreateResult::kFailed;
  }
  bool ok = fchmod(out, st.st_mode & 07777) == 0;
  char chunk[65536];
  while (ok) {
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = write(out, chunk + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  int error = ok ? 0 : errno;
  if (ok && fsync(out) != 0) ok = false, error = errno;
  if (close(out) != 0 && ok) ok = false, error = errno;
  close(in);
  if (!ok) {
    unlink(path.c_str());  // made by this call: nobody else's
    errno = error ? error : EIO;
    return VssCreateResult::kFailed;
  }
  SyncFolderOf(path);
  return VssCreateResult::kCreated;
}

// Copies `in` into the save, checking it against `expected` when known.
VssCopyResult CopyInto(int in, win32::FileSave& save, const VssContentCheck* expected, VssContentCheck& made) {
  const bool checked = expected && expected->Known();
  VssCopyResult result = VssCopyResult::kCopied;
  CVssSha256 sha;
  uint64_t total = 0;
  char chunk[65536];
  while (result == VssCopyResult::kCopied) {
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = VssCopyResult::kSourceBad;  // errno: the read's
    if (n <= 0) break;
    total += uint64_t(n);
    // A file longer than its record says is refused without reading the rest.
    if (checked && total > expected->size) {
      errno = EIO;
      result = VssCopyResult::kSourceBad;
      break;
    }
    sha.Update(chunk, size_t(n));
    if (!save.Write(chunk, size_t(n))) {
      SetSaveError(save);
      result = VssCopyResult::kTargetBad;
    }
  }
  if (result != VssCopyResult::kCopied) return result;
  uint8_t digest[CVssSha256::kDigestSize];
  sha.Final(digest);
  const std::string hex = Hex(digest, sizeof digest);
  if (checked && (total != expected->size || hex != expected->sha256)) {
    errno = EIO;
    return VssCopyResult::kSourceBad;
  }
  made.size = total;
  made.sha256 = hex;
  return VssCopyResult::kCopied;
}

// Begins `save` of `to` and copies the open file `in` into it as CopyInto does,
// closing `in`; errno tells why when it fails.
VssCopyResult SaveCopyOf(int in, win32::FileSave& save, const std::string& to, unsigned mode,
                         const VssContentCheck* expected, VssContentCheck& copied, VssSavePlace place) {
  VssCopyResult result = VssCopyResult::kTargetBad;
  if (save.BeginWithMode(to, mode_t(mode), StaleTempsOf(place)))
    result = CopyInto(in, save, expected, copied);
  else
    SetSaveError(save);
  const int error = errno;
  close(in);
  errno = error;
  return result;
}

}  // namespace

VssCreateResult VssCreateFile(const std::string& path, const std::string& bytes, unsigned mode,
                              VssSavePlace place) {
  if (Taken(path)) return VssCreateResult::kExists;
  win32::FileSave save;
  if (!save.BeginWithMode(path, mode_t(mode), StaleTempsOf(place)) || !save.Write(bytes.data(), bytes.size())) {
    SetSaveError(save);
    const int error = errno;
    if (Taken(path)) return VssCreateResult::kExists;
    errno = error;
    return VssCreateResult::kFailed;
  }
  return PlaceNew(save, path);
}

VssCopyResult CVssStagedCopy::Stage(const std::string& from, const std::string& to, unsigned mode,
                                    const VssContentCheck* expected, VssContentCheck* made, VssSavePlace place) {
  mSave.Abandon();
  mStaged = false;
  int in = win32::OpenRegularFileRead(from.c_str());
  if (in < 0) return VssCopyResult::kSourceBad;
  size_t slash = to.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(to.substr(0, slash), 0777)) {
    const int error = errno;
    close(in);
    errno = error;
    return VssCopyResult::kTargetBad;
  }
  // Until Commit the copy lives in a temporary beside `to`: a source that turns
  // out short, long or changed leaves `to` as it was.
  VssContentCheck copied;
  const VssCopyResult result = SaveCopyOf(in, mSave, to, mode, expected, copied, place);
  if (result != VssCopyResult::kCopied) {
    const int error = errno;
    mSave.Abandon();
    errno = error;
    return result;
  }
  if (made) *made = copied;
  mStaged = true;
  return VssCopyResult::kCopied;
}

bool CVssStagedCopy::Commit() {
  if (!mStaged) {
    errno = EINVAL;
    return false;
  }
  mStaged = false;
  if (mSave.Commit()) return true;
  SetSaveError(mSave);
  return false;
}

VssCopyResult VssCopyFile(const std::string& from, const std::string& to, unsigned mode,
                          const VssContentCheck* expected, VssContentCheck* made, VssSavePlace place) {
  CVssStagedCopy copy;
  const VssCopyResult result = copy.Stage(from, to, mode, expected, made, place);
  if (result != VssCopyResult::kCopied) return result;
  return copy.Commit() ? VssCopyResult::kCopied : VssCopyResult::kTargetBad;
}

VssCopyResult VssCopyToNewFile(const std::string& from, const std::string& to, unsigned mode,
                               VssContentCheck& made, VssSavePlace place) {
  if (Taken(to)) return VssCopyResult::kTargetExists;
  int in = win32::OpenRegularFileRead(from.c_str());
  if (in < 0) return VssCopyResult::kSourceBad;
  win32::FileSave save;
  VssContentCheck copied;
  const VssCopyResult result = SaveCopyOf(in, save, to, mode, nullptr, copied, place);
  const int error = errno;
  if (result == VssCopyResult::kTargetBad && Taken(to)) return VssCopyResult::kTargetExists;
  errno = error;
  if (result != VssCopyResult::kCopied) return result;
  switch (PlaceNew(save, to)) {
    case VssCreateResult::kCreated: made = copied; return VssCopyResult::kCopied;
    case VssCreateResult::kExists: return VssCopyResult::kTargetExists;
    case VssCreateResult::kFailed: break;
  }
  return VssCopyResult::kTargetBad;
}

bool VssSameFiles(const std::string& a, const std::string& b) {
  int fa = win32::OpenRegularFileRead(a.c_str());
  int fb = win32::OpenRegularFileRead(b.c_str());
  bool same = fa >= 0 && fb >= 0;
  struct stat sa, sb;
  if (same) same = fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
                   sa.st_size == sb.st_size;
  std::vector<char> bufferA(65536), bufferB(65536);
  char* ca = bufferA.data();
  char* cb = bufferB.data();
  while (same) {
    ssize_t na = read(fa, ca, bufferA.size());
    if (na < 0 && errno == EINTR) continue;
    if (na <= 0) {
      same = na == 0;
      break;
    }
    size_t got = 0;
    while (got < size_t(na)) {
      ssize_t nb = read(fb, cb + got, size_t(na) - got);
      if (nb < 0 && errno == EINTR) continue;
      if (nb <= 0) break;
      got += size_t(nb);
    }
    same = got == size_t(na) && memcmp(ca, cb, got) == 0;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

bool VssFileHolds(const std::string& path, const VssContentCheck& expected) {
  int in = win32::OpenRegularFileRead(path.c_str());
  if (in < 0) return false;
  CVssSha256 sha;
  uint64_t total = 0;
  bool sound = true;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sound = n == 0;
      break;
    }
    total += uint64_t(n);
    // A file longer than its record says is told without reading the rest.
    if (total > expected.size) {
      sound = false;
      break;
    }
    sha.Update(chunk, size_t(n));
  }
  close(in);
  if (!sound || total != expected.size) return false;
  uint8_t digest[CVssSha256::kDigestSize];
  sha.Final(digest);
  return Hex(digest, sizeof digest) == expected.sha256;
}

bool VssSetReadOnly(const std::string& path, bool readOnly) {
  // A link's target, inside the workspace or not, is never made read-only.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return false;
  }
  const mode_t was = st.st_mode & 07777;
  const mode_t mode = readOnly ? was & ~mode_t(0222) : was | S_IWUSR;
  // A copy already as asked is left alone: one that may not be changed (marked
  // immutable, on a read-only disk) is still as asked.
  return mode == was || fchmodat(AT_FDCWD, path.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
}

bool VssIsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool VssLooksBinary(const std::string& path) {
  int fd = win32::OpenRegularFileRead(path.c_str());
  if (fd < 0) return false;
  char chunk[8192];
  ssize_t n;
  do n = read(fd, chunk, sizeof chunk);
  while (n < 0 && errno == EINTR);
  close(fd);
  return n > 0 && memchr(chunk, 0, size_t(n)) != nullptr;
}

// ---- The users' and settings files ---------------------------------------------------------

namespace {

// A value as the profile reader gives it: a value in a pair of quotes without them.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}


// The part of a section's name after `prefix` ("User." of "User.bob"), matched
// without regard to case; false when it has another prefix.
bool AfterPrefix(std::string_view name, std::string_view prefix, std::string& rest) {
  if (name.size() < prefix.size() || Fold(std::string(name.substr(0, prefix.size()))) != Fold(std::string(prefix)))
    return false;
  rest.assign(name.substr(prefix.size()));
  return true;
}

}  // namespace

bool VssUsersParse(const void* bytes, size_t size, VssUsersFile& out, std::string& why) {
  std::vector<StoreLine> lines;
  std::vector<StoreSection> sections;
  if (!StoreLines(std::string_view(static_cast<const char*>(bytes), bytes ? size : 0), lines, why) ||
      !StoreSections(lines, sections, why))
    return false;
  VssUsersFile users;
  // Where each section's name is first met, so that a name listed twice leaves
  // both records out: which of them a log-in would take is not for a reader to
  // guess.
  std::map<std::string, size_t> first;
  std::set<std::string> twice;
  for (const StoreSection& s : sections) {
    std::string user;
    if (!(AfterPrefix(s.name, "User.", user) || AfterPrefix(s.name, "Folders.", user)) ||
        !VssIsValidUserName(user.c_str())) {
      why = "line " + std::to_string(s.number) + " opens the section [" + ShownLine(s.name) +
            "], which is no user's record and no user's working folders";
      return false;
    }
    const auto [at, added] = first.emplace(Fold(std::string(s.name)), s.number);
    if (!added) twice.insert(at->first);
  }
  for (const StoreSection& s : sections) {
    std::string user;
    const bool isUser = AfterPrefix(s.name, "User.", user);
    if (!isUser) AfterPrefix(s.name, "Folders.", user);
    const std::string record = std::string(isUser ? "the record of " : "the working folders of ") + user + " (line " +
                               std::to_string(s.number) + ")";
    if (twice.count(Fold(std::string(s.name)))) {
      out.unread.push_back({user, record + " is one of two sections [" + std::string(s.name) +
                                      "]: neither is read"});
      continue;
    }
    std::string fault = isUser ? KeysFault(s, {"Salt", "Rounds", "Hash"}) : std::string();
    if (isUser) {
      VssUserRecord r;
      r.name = user;
      const StoreLine* salt = FindKey(s, "Salt");
      const StoreLine* rounds = FindKey(s, "Rounds");
      const StoreLine* hash = FindKey(s, "Hash");
      if (!fault.empty()) {
      } else if (!salt || !rounds || !hash) {
        fault = std::string("it has no ") + (!salt ? "Salt" : !rounds ? "Rounds" : "Hash");
      } else if (!FromHex(std::string(Unquoted(salt->value)), r.salt) || r.salt.empty()) {
        fault = "its Salt is not hexadecimal";
      } else if (!ParseUnsigned(Unquoted(rounds->value), r.rounds) || r.rounds == 0 || r.rounds > 10000000) {
        fault = "its Rounds is not a number from 1 to 10000000";
      } else if (!FromHex(std::string(Unquoted(hash->value)), r.hash) || r.hash.size() != CVssSha256::kDigestSize) {
        fault = "its Hash is not " + std::to_string(2 * CVssSha256::kDigestSize) + " hexadecimal digits";
      }
      if (fault.empty()) users.users.push_back(std::move(r));
    } else {
      std::set<uint32_t> seen;
      for (const StoreLine* key : s.keys) {
        uint32_t id = 0;
        std::string folder;
        const std::string_view value = key->value;
        const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
        if (!ParseUnsigned(key->name, id) || id == 0)
          fault = "line " + std::to_string(key->number) + " names no item number";
        else if (!seen.insert(id).second)
          fault = "line " + std::to_string(key->number) + " gives item " + std::to_string(id) + " a second time";
        else if (!quoted || !VssUnescapeText(std::string(Unquoted(value)), folder))
          fault = "line " + std::to_string(key->number) + " holds no folder in quotes";
        if (!fault.empty()) break;
      }
      if (fault.empty()) ++users.folderRecords;
    }
    if (!fault.empty()) out.unread.push_back({user, record + ": " + fault});
  }
  out.users = std::move(users.users);
  out.folderRecords = users.folderRecords;
  return true;
}

bool VssSettingsParse(const void* bytes, size_t size, VssSettingsFile& out, std::string& why) {
  std::vector<StoreLine> lines;
  if (!StoreLines(std::string_view(static_cast<const char*>(bytes), bytes ? size : 0), lines, why)) return false;
  VssSettingsFile settings;
  bool named = false;
  std::string section;
  bool inDatabase = false, databaseSeen = false;
  std::set<std::string> keys;
  for (const StoreLine& line : lines) {
    const std::string where = "line " + std::to_string(line.number) + " (";
    if (line.section) {
      section.assign(line.name);
      // The first [Database] is read; keys of a second one are not.
      inDatabase = Fold(section) == "database" && !databaseSeen;
      if (inDatabase) ++settings.read;
      if (Fold(section) == "database") {
        if (databaseSeen) settings.unread.push_back(where + "[" + ShownLine(line.name) + "]) opens [Database] a second time: its keys are not read");
        databaseSeen = true;
      } else {
        settings.unread.push_back(where + "[" + ShownLine(line.name) + "]) opens a section the store does not read");
      }
      continue;
    }
    const std::string shown = where + ShownLine(line.name) + "=" + ShownLine(line.value) + ")";
    if (!inDatabase) {
      settings.unread.push_back(shown + " is outside [Database]: the store does not read it");
      continue;
    }
    const std::string key = Fold(std::string(line.name));
    if (!keys.insert(key).second) {
      settings.unread.push_back(shown + " gives " + std::string(line.name) + " a second time: the first holds");
      continue;
    }
    const std::string value(Unquoted(line.value));
    if (key == "name") {
      settings.name = value;
      named = true;
    } else if (key == "multiple_checkouts") {
      if (Fold(value) != "yes" && Fold(value) != "no") {
        settings.unread.push_back(shown + " is not Yes or No: read as No");
        continue;
      }
      settings.multipleCheckouts = Fold(value) == "yes";
    } else if (key == "lock_wait") {
      char* end = nullptr;
      const double seconds = value.empty() ? -1 : strtod(value.c_str(), &end);
      if (!end || *end || !(seconds >= 0 && seconds <= 3600)) {
        settings.unread.push_back(shown + " is not a number of seconds from 0 to 3600: 10 holds");
        continue;
      }
      settings.lockWait = seconds;
    } else {
      settings.unread.push_back(shown + " is a key the store does not read");
      continue;
    }
    ++settings.read;
  }
  if (!named) {
    why = lines.empty() ? "it is empty" : "it gives no Name in [Database]";
    return false;
  }
  out = std::move(settings);
  return true;
}

bool VssStoreReadSettings(const char* folderText, VssSettingsFile& settings, std::string& why) {
  if (!folderText) return why = "no folder", false;
  const std::string file = VssNativePath(folderText) + "/srcsafe.ini";
  std::string bytes, fault;
  if (!VssReadSmallFile(file, bytes)) {
    why = "the settings file " + file + " cannot be read (" + strerror(errno) + ")";
    return false;
  }
  if (!VssSettingsParse(bytes.data(), bytes.size(), settings, fault)) {
    why = "the settings file " + file + " is damaged: " + fault;
    return false;
  }
  return true;
}

std::string VssStoreSettingsFault(const char* folderText) {
  VssSettingsFile settings;
  std::string why;
  return VssStoreReadSettings(folderText, settings, why) ? std::string() : why;
}

// ---- Lock -----------------------------------------------------------------------------------

namespace {

// How long a change waits for the lock another program holds: the database's
// "Lock_Wait" in seconds (0 to 3600, fractions allowed), else kDefaultLockWait.
constexpr double kDefaultLockWait = 10.0;
double LockWait(const std::string& folder) {
  std::string bytes, why;
  VssSettingsFile settings;
  if (!VssReadSmallFile(folder + "/srcsafe.ini", bytes) || !VssSettingsParse(bytes.data(), bytes.size(), settings, why))
    return kDefaultLockWait;
  return settings.lockWait;
}

}  // namespace

CVssLock::CVssLock(const std::string& folder) {
  std::string path = DataFolder(folder) + "/lock";
  // Opened as the registry's lock is: a link planted at the name would have the
  // store create or lock whatever it names, and a FIFO would hold the open.
  mFd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (mFd < 0) {
    if (errno == ELOOP) {
      fprintf(stderr, "vss: %s is a link: the store's lock is not taken through it, and nothing is changed\n",
              path.c_str());
      mWords = "the store's lock " + path + " is a link";
      mFailure = E_FAIL;
      return;
    }
    // A read-only or full disk, or a folder this user may not write to.
    const int error = errno;
    fprintf(stderr, "vss: the store's lock %s cannot be opened (%s); nothing is changed\n", path.c_str(),
            strerror(error));
    mWords = "the store's lock " + path + " cannot be opened: " + win32::WhyNotWritten(path, error);
    mFailure = VssIoFailure(false, error);
    return;
  }
  struct stat st;
  if (fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "vss: %s is not a file: the store's lock is not taken, and nothing is changed\n",
            path.c_str());
    mWords = "the store's lock " + path + " is not a file";
    close(mFd);
    mFd = -1;
    mFailure = E_FAIL;
    return;
  }
  // Another program may hold the lock for as long as it likes (a stopped one,
  // for ever): the wait has an end, and the change is then given up, saying
  // who holds the lock. The store's settings are read only when it is kept.
  int result = flock(mFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  double wait = 0;
  if (result == EWOULDBLOCK || result == EINTR) {
    wait = LockWait(folder);
    result = win32::LockWithin(mFd, wait);
  }
  if (result == 0) return;
  if (result != EWOULDBLOCK) {
    fprintf(stderr, "vss: the store's lock %s cannot be taken (%s); nothing is changed\n", path.c_str(),
            strerror(result));
    mWords = "the store's lock " + path + " cannot be taken (" + strerror(result) + ")";
    close(mFd);
    mFd = -1;
    mFailure = VssIoFailure(false, result);
    return;
  }
  mWords = "the store's lock " + path + " is " + win32::KeptLockWords(mFd, wait);
  VssReport(mWords, "nothing was changed");
  close(mFd);
  mFd = -1;
  mFailure = VSS_E_BUSY;
}

CVssLock::~CVssLock() {
  if (mFd >= 0) close(mFd);
}

// ---- The open database --------------------------------------------------------------------

bool CVssDb::SameName(const std::string& a, const std::string& b) { return Fold(a) == Fold(b); }

HRESULT CVssDb::Open(const std::string& iniPath, const std::string& user, const std::string& password,
                     std::shared_ptr<CVssDb>& out) {
  auto db = std::make_shared<CVssDb>();
  db->mIni = VssNativePath(iniPath);
  size_t slash = db->mIni.rfind('/');
  db->mFolder = slash == 0 ? std::string() : db->mIni.substr(0, slash);
  std::string bytes;
  if (!VssReadSmallFile(db->mIni, bytes)) return VSS_E_DATABASENOTFOUND;
  {
    // A settings file that is there but is no database's (empty, binary, a line
    // that reads as nothing) is named with its fault; what it holds that the
    // store does not read is logged.
    VssSettingsFile settings;
    std::string why;
    if (!VssSettingsParse(bytes.data(), bytes.size(), settings, why)) {
      VssReport("the settings file " + db->mIni + " is damaged: " + why, "the database is not opened");
      return VSS_E_DATABASENOTFOUND;
    }
    for (const std::string& line : settings.unread)
      fprintf(stderr, "vss: the settings file %s: %s\n", db->mIni.c_str(), line.c_str());
    db->mName = settings.name;
  }
  struct stat st;
  if (stat(ItemPath(db->mFolder, kVssRootId).c_str(), &st) != 0) return VSS_E_DATABASENOTFOUND;
  // The folder holds the users' password hashes: it is closed to other users.
  std::string folder = db->mFolder.empty() ? std::string("/") : db->mFolder;
  if (stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) && chmod(folder.c_str(), st.st_mode & 07700) != 0)
    fprintf(stderr, "vss: the database folder %s is open to other users and cannot be closed (%s)\n",
            folder.c_str(), strerror(errno));

  db->mUser = user.empty() ? LoginName() : user;
  if (!VssIsValidUserName(db->mUser.c_str())) return VSS_E_USERNOTFOUND;
  std::string users;
  if (!VssReadSmallFile(UsersIni(db->mFolder), users)) {
    // Every database is made with its users' file: one that is gone (or a link
    // to nothing) is not taken for a database without the user, nor is one
    // that cannot be read.
    const int error = errno;
    const std::string file = UsersIni(db->mFolder);
    struct stat link;
    if (error == ENOENT)
      VssReport("the users' file " + file + (lstat(file.c_str(), &link) == 0 ? " is a link to nothing" : " is missing"),
                "nobody can log in");
    else
      VssReport("the users' file " + file + " cannot be read (" + strerror(error) + ")", "nobody can log in");
    return VssIoFailure(false, error);
  }
  // A users' file that is damaged is said to be, never taken for one without the
  // user; so is the user's own record when it is not read. The records of others
  // that are not read are named.
  const std::string usersFile = UsersIni(db->mFolder);
  VssUsersFile parsed;
  std::string why;
  if (!VssUsersParse(users.data(), users.size(), parsed, why)) {
    VssReport("the users' file " + usersFile + " is damaged: " + why, "nobody can log in");
    return VSS_E_DAMAGED;
  }
  if (parsed.users.empty() && parsed.unread.empty()) {
    VssReport("the users' file " + usersFile + " holds no user: the database has lost its users", "nobody can log in");
    return VSS_E_DAMAGED;
  }
  for (const VssUnreadRecord& unread : parsed.unread) {
    if (SameName(unread.user, db->mUser)) {
      VssReport("the users' file " + usersFile + " is damaged: " + unread.why, db->mUser + " cannot log in");
      return VSS_E_DAMAGED;
    }
    fprintf(stderr, "vss: the users' file %s is damaged: %s; %s cannot log in\n", usersFile.c_str(), unread.why.c_str(),
            unread.user.c_str());
  }
  const VssUserRecord* record = nullptr;
  for (const VssUserRecord& r : parsed.users)
    if (SameName(r.name, db->mUser)) record = &r;
  if (!record) return VSS_E_USERNOTFOUND;
  uint8_t computed[CVssSha256::kDigestSize];
  VssPbkdf2Sha256(password.data(), password.size(), record->salt.data(), record->salt.size(), record->rounds, computed,
                  sizeof computed);
  // Compared without an early exit, so that the time taken tells nothing.
  uint8_t difference = 0;
  for (size_t i = 0; i < sizeof computed; ++i) difference |= uint8_t(computed[i] ^ record->hash[i]);
  if (difference != 0) return VSS_E_BADPASSWORD;
  ClearStaleTemps(DataFolder(db->mFolder));
  out = db;
  return S_OK;
}

bool CVssDb::MultipleCheckouts() const {
  std::string bytes, why;
  VssSettingsFile settings;
  if (!VssReadSmallFile(mIni, bytes) || !VssSettingsParse(bytes.data(), bytes.size(), settings, why)) return false;
  return settings.multipleCheckouts;
}

namespace {

int64_t Nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Gives `path` a new name beside it that says what it is, `aside` ("<aside>",
// then "<aside>.2", ...), never replacing anything that is there; the new name in
// `moved`. False, errno set, when it cannot be moved.
bool MoveAside(const std::string& path, const std::string& aside, std::string& moved) {
  for (int n = 1; n <= 1000; ++n) {
    moved = n == 1 ? aside : aside + "." + std::to_string(n);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename without replacing: a second name, then
    // the first one goes (a folder cannot be moved so).
    if (link(path.c_str(), moved.c_str()) == 0) return unlink(path.c_str()) == 0;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// The item number a name of the data folder is for ("0000000a.item",
// "0000000a.v3.unrecorded", a temporary of either): false for other names.
bool NumberOfName(const char* name, uint32_t& id) {
  id = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = name[i];
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return false;
    id = id * 16 + uint32_t(d);
  }
  return name[8] == '.';
}

}  // namespace

HRESULT CVssDb::ReadItemFile(uint32_t id, VssItemRecord& record, FileIdentity* identity) const {
  if (id == 0) return VSS_E_ITEMNOTFOUND;
  int fd = win32::OpenRegularFileRead(ItemPath(mFolder, id).c_str());
  if (fd < 0) return errno == ENOENT ? VSS_E_ITEMNOTFOUND : VSS_E_DAMAGED;
  CKept<std::string> buffer;
  std::string& bytes = buffer.Get();
  struct stat st;
  const bool read = ReadOpenFile(fd, bytes, st);
  close(fd);
  if (!read) return VSS_E_DAMAGED;
  if (identity) *identity = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)};
  {
    std::lock_guard<std::mutex> guard(mParsedMutex);
    for (ParsedProject& kept : mParsed) {
      if (kept.id != id) continue;
      if (kept.bytes != bytes) break;
      kept.used = ++mParsedClock;
      record = kept.record;
      return S_OK;
    }
  }
  std::string why;
  if (!VssItemRecordParse(bytes.data(), bytes.size(), record, why)) {
    ReportDamagedRecord(ItemPath(mFolder, id), {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)}, why);
    return VSS_E_DAMAGED;
  }
  if (record.type == VSSITEM_PROJECT) KeepParsed(id, bytes, record, 0, std::string::npos);
  return S_OK;
}

namespace {

std::atomic<void (*)(const char*)> gDamageReport{nullptr};

}  // namespace

void VssSetDamageReport(void (*report)(const char* text)) { gDamageReport = report; }

void CVssDb::ReportDamagedRecord(const std::string& path, const FileIdentity& identity, const std::string& why) const {
  const std::string what = "the record " + path + " is damaged: " + why;
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(mParsedMutex);
    first = mReportedDamage.insert({path, {identity.inode, identity.modified}}).second;
  }
  if (first) {
    const std::string said = what + "; nothing is read or written from it";
    fprintf(stderr, "vss: %s\n", said.c_str());
    if (void (*report)(const char*) = gDamageReport.load()) report(said.c_str());
  }
  VssSetErrorText(what);
}

HRESULT CVssDb::ReadChild(uint32_t project, uint32_t child, VssItemRecord& record) const {
  const HRESULT hr = ReadItem(child, record);
  if (FAILED(hr) || record.parent == project) return hr;
  const std::string path = ItemPath(mFolder, project);
  struct stat st;
  FileIdentity identity;
  if (stat(path.c_str(), &st) == 0) identity = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)};
  ReportDamagedRecord(path, identity,
                      "it lists the item " + ItemPath(mFolder, child) + " (\"" + record.name +
                          "\"), whose record names another project (" + std::to_string(record.parent) + ")");
  return VSS_E_DAMAGED;
}

void CVssDb::KeepParsed(uint32_t id, const std::string& bytes, const VssItemRecord& record, size_t listAt,
                        size_t listSize) const {
  std::lock_guard<std::mutex> guard(mParsedMutex);
  // Assigned into the buffers kept: a record that grows by a child at a time
  // does not take a new allocation at each.
  ParsedProject* slot = &mParsed[0];
  for (ParsedProject& kept : mParsed) {
    if (kept.id == id) {
      slot = &kept;
      break;
    }
    if (kept.used < slot->used) slot = &kept;
  }
  slot->id = id;
  slot->bytes.assign(bytes);
  slot->record = record;
  slot->listAt = listAt;
  slot->listSize = listSize;
  slot->used = ++mParsedClock;
  if (listSize != std::string::npos) mLastWritten = slot;
  else if (mLastWritten == slot) mLastWritten = nullptr;
}

HRESULT CVssDb::ReadItem(uint32_t id, VssItemRecord& record) const { return ReadItemFile(id, record, nullptr); }

HRESULT CVssDb::CheckRecordSize(const VssItemRecord& record, size_t size) const {
  if (size <= kVssMaxRecordSize) return S_OK;
  fprintf(stderr, "vss: %s: the record of \"%s\" would grow to %zu bytes, past the %zu the store reads; nothing was changed\n",
          mFolder.c_str(), record.name.c_str(), size, size_t(kVssMaxRecordSize));
  return VSS_E_RECORDTOOLARGE;
}

HRESULT CVssDb::FormatRecord(const VssItemRecord& record, std::string& bytes) const {
  size_t listAt = 0, listSize = 0;
  return FormatRecord(record, bytes, listAt, listSize);
}

HRESULT CVssDb::FormatRecord(const VssItemRecord& record, std::string& bytes, size_t& listAt,
                             size_t& listSize) const {
  {
    std::lock_guard<std::mutex> guard(mParsedMutex);
    VssItemRecordFormatInto(record, KnownList(), bytes, listAt, listSize);
  }
  const HRESULT hr = CheckRecordSize(record, bytes.size());
  if (FAILED(hr)) bytes.clear();
  return hr;
}

HRESULT CVssDb::RecordFits(const VssItemRecord& record) const {
  size_t size = 0;
  {
    std::lock_guard<std::mutex> guard(mParsedMutex);
    size = VssItemRecordFormattedSize(record, KnownList());
  }
  return CheckRecordSize(record, size);
}

VssListText CVssDb::KnownList() const {
  const ParsedProject* kept = mLastWritten;
  if (!kept || kept->id == 0 || kept->listSize == std::string::npos) return {};
  return {&kept->record.children, std::string_view(kept->bytes).substr(kept->listAt, kept->listSize)};
}

HRESULT CVssDb::WriteItem(uint32_t id, const VssItemRecord& record) const {
  CKept<std::string> buffer;
  std::string& bytes = buffer.Get();
  size_t listAt = 0, listSize = 0;
  HRESULT hr = FormatRecord(record, bytes, listAt, listSize);
  if (FAILED(hr)) return hr;
  // Only a record that is there is replaced: a new one is made by CreateItem.
  const std::string path = ItemPath(mFolder, id);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? VSS_E_ITEMNOTFOUND : VssIoFailure(false, errno);
  if (!S_ISREG(st.st_mode)) return VSS_E_DAMAGED;
  {
    // An index built from another record than the one now replaced is dropped:
    // only changes made to the record it was built from keep it valid.
    std::lock_guard<std::mutex> guard(mCacheMutex);
    auto it = mIndexes.find(id);
    if (it != mIndexes.end() &&
        !(it->second.identity == FileIdentity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)}))
      mIndexes.erase(it);
  }
  if (!VssReplaceFile(path, bytes, 0600, VssSavePlace::kDataFolder)) {
    const int error = errno;
    fprintf(stderr, "vss: the record %s of \"%s\" cannot be written (%s); it was left as it was\n", path.c_str(),
            record.name.c_str(), strerror(error));
    return VssIoFailure(false, error);
  }
  // A project's record is all plain fields and its list, which read back as
  // they were written; anything else is parsed when next read.
  if (record.type == VSSITEM_PROJECT && record.checkouts.empty() && record.history.empty())
    KeepParsed(id, bytes, record, listAt, listSize);
  NoteWritten(id, record);
  VssStep();
  return S_OK;
}

HRESULT CVssDb::CreateItem(uint32_t id, const VssItemRecord& record) const {
  std::string bytes;
  HRESULT hr = FormatRecord(record, bytes);
  if (FAILED(hr)) return hr;
  const std::string path = ItemPath(mFolder, id);
  switch (VssCreateFile(path, bytes, 0600, VssSavePlace::kDataFolder)) {
    case VssCreateResult::kCreated: NoteWritten(id, record); VssStep(); return S_OK;
    case VssCreateResult::kExists:
      VssReport("the record " + path + " of the new item \"" + record.name + "\" is already there",
                "nothing was written over it");
      return VSS_E_DAMAGED;
    case VssCreateResult::kFailed: break;
  }
  const int error = errno;
  fprintf(stderr, "vss: the record %s of \"%s\" cannot be made (%s)\n", path.c_str(), record.name.c_str(),
          strerror(error));
  return VssIoFailure(false, error);
}

void CVssDb::NoteWritten(uint32_t id, const VssItemRecord& record) const {
  std::lock_guard<std::mutex> guard(mCacheMutex);
  if (mNumbersListed) NotePlace(id, record.parent, Fold(record.name));
  if (record.type == VSSITEM_PROJECT) {
    auto it = mIndexes.find(id);
    if (it != mIndexes.end()) {
      ChildIndex& index = it->second;
      // Kept when the new list is the old one with items appended that this
      // store has just written; anything else is read again when next asked.
      const std::vector<uint32_t>& before = index.project.children;
      const std::vector<uint32_t>& after = record.children;
      bool kept = after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin());
      for (size_t i = before.size(); kept && i < after.size(); ++i) {
        auto child = index.byId.find(after[i]);
        kept = child != index.byId.end() && !child->second.listed;
      }
      struct stat st;
      kept = kept && stat(ItemPath(mFolder, id).c_str(), &st) == 0;
      if (kept) {
        for (size_t i = before.size(); i < after.size(); ++i) index.byId[after[i]].listed = true;
        index.project = record;
        index.identity = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)};
      } else {
        mIndexes.erase(it);
      }
    }
  }
  if (record.parent == 0) return;
  auto it = mIndexes.find(record.parent);
  if (it == mIndexes.end()) return;
  ChildIndex& index = it->second;
  const std::string folded = Fold(record.name);
  auto child = index.byId.find(id);
  if (child != index.byId.end()) {
    if (child->second.folded == folded) {
      child->second.deleted = record.deleted;
      return;
    }
    std::vector<uint32_t>& named = index.byName[child->second.folded];
    named.erase(std::remove(named.begin(), named.end(), id), named.end());
    child->second.folded = folded;
    child->second.deleted = record.deleted;
  } else {
    // A new item: written before its project lists it.
    index.byId[id] = {folded, record.deleted, false};
  }
  index.byName[folded].push_back(id);
}

CVssDb::ChildIndex* CVssDb::CurrentIndex(uint32_t project, HRESULT& hr) const {
  struct stat st;
  if (stat(ItemPath(mFolder, project).c_str(), &st) != 0) {
    mIndexes.erase(project);
    hr = errno == ENOENT ? VSS_E_ITEMNOTFOUND : VSS_E_DAMAGED;
    return nullptr;
  }
  auto it = mIndexes.find(project);
  if (it != mIndexes.end() &&
      it->second.identity == FileIdentity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)}) {
    hr = S_OK;
    return &it->second;
  }
  if (it != mIndexes.end()) mIndexes.erase(it);
  ChildIndex index;
  hr = ReadItemFile(project, index.project, &index.identity);
  if (FAILED(hr)) return nullptr;
  if (index.project.type != VSSITEM_PROJECT) {
    hr = VSS_E_WRONGKIND;
    return nullptr;
  }
  for (uint32_t child : index.project.children) {
    VssItemRecord record;
    if (FAILED(ReadChild(project, child, record))) {
      index.unreadable.push_back(child);
      continue;
    }
    const std::string folded = Fold(record.name);
    index.byId[child] = {folded, record.deleted, true};
    index.byName[folded].push_back(child);
  }
  return &(mIndexes[project] = std::move(index));
}

bool CVssDb::IndexedAs(uint32_t project, const std::string& folded) const {
  auto it = mIndexes.find(project);
  struct stat st;
  if (it == mIndexes.end() || stat(ItemPath(mFolder, project).c_str(), &st) != 0 ||
      !(it->second.identity == FileIdentity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)}))
    return false;
  const VssItemRecord& record = it->second.project;
  return !record.deleted && Fold(record.name) == folded;
}

HRESULT CVssDb::LookUpChild(uint32_t project, const std::string& name, uint32_t except, uint32_t& live,
                            uint32_t& deleted) const {
  const std::string wanted = Fold(name);
  std::lock_guard<std::mutex> guard(mCacheMutex);
  for (int pass = 0;; ++pass) {
    live = deleted = 0;
    HRESULT hr = S_OK;
    ChildIndex* index = CurrentIndex(project, hr);
    if (!index) return hr;
    // A child whose record could not be read may have been mended since: it is
    // read again, and indexed once it reads.
    for (size_t i = 0; i < index->unreadable.size();) {
      const uint32_t child = index->unreadable[i];
      VssItemRecord record;
      if (FAILED(ReadChild(project, child, record))) {
        ++i;
        continue;
      }
      const std::string folded = Fold(record.name);
      index->byId[child] = {folded, record.deleted, true};
      index->byName[folded].push_back(child);
      index->unreadable.erase(index->unreadable.begin() + long(i));
    }
    auto named = index->byName.find(wanted);
    if (named != index->byName.end()) {
      for (uint32_t child : named->second) {
        const ChildIndex::Child& entry = index->byId[child];
        if (child == except || !entry.listed) continue;
        // A live item of the name wins over deleted ones.
        if (!entry.deleted) {
          live = child;
          break;
        }
        if (!deleted) deleted = child;
      }
    }
    // A project whose index was built from its record as it is now is not read
    // again: a path through a project of many children would read it whole.
    if (live && IndexedAs(live, wanted)) return S_OK;
    if (live) {
      // The record found is read: one damaged or changed by another hand since
      // the index was built is not taken on the index's word.
      VssItemRecord record;
      if (FAILED(ReadChild(project, live, record))) {
        std::vector<uint32_t>& list = index->byName[wanted];
        list.erase(std::remove(list.begin(), list.end(), live), list.end());
        index->byId.erase(live);
        index->unreadable.push_back(live);
        live = 0;
      } else if (Fold(record.name) != wanted || record.deleted) {
        mIndexes.erase(project);
        if (pass == 0) continue;
        live = 0;
      } else {
        return S_OK;
      }
    }
    // A child whose record cannot be read may be the live one asked for: the answer
    // is "damaged", never "not there", so that nobody adds a second item of the name.
    for (uint32_t child : index->unreadable)
      if (child != except) return VSS_E_DAMAGED;
    return S_OK;
  }
}

bool CVssDb::ItemNumberTaken(uint32_t id) const {
  return mNumbersInUse.count(id) || Taken(ItemPath(mFolder, id)) || Taken(VersionPath(id, 1));
}

HRESULT CVssDb::ListItemNumbers() const {
  mNumbersInUse.clear();
  mHighestInUse = kVssRootId;
  mNumbersListed = false;
  DIR* dir = opendir(DataFolder(mFolder).c_str());
  if (!dir) {
    VssReport("the data folder " + DataFolder(mFolder) + " cannot be listed (" + strerror(errno) + ")",
              "nothing can be added");
    return VSS_E_DAMAGED;
  }
  // Every name that starts with an item number counts: records, versions, the
  // temporaries of either, and files set aside.
  std::vector<uint32_t> records;
  while (const dirent* entry = readdir(dir)) {
    uint32_t id = 0;
    if (!NumberOfName(entry->d_name, id)) continue;
    mNumbersInUse.insert(id);
    if (id > mHighestInUse) mHighestInUse = id;
    if (strcmp(entry->d_name + 8, ".item") == 0 && !mPlaces.count(id)) records.push_back(id);
  }
  closedir(dir);
  // The records of numbers not seen before join the place index; one that
  // cannot be read is left out, and said when it is reached.
  for (const uint32_t id : records) {
    VssItemRecord record;
    if (SUCCEEDED(ReadItem(id, record))) NotePlace(id, record.parent, Fold(record.name));
  }
  mNumbersListed = true;
  return S_OK;
}

HRESULT CVssDb::CurrentItemNumbers() const {
  // The folder is listed again unless the counter is the one this store wrote or
  // listed beside last: a counter written by anyone else, or by hand, may name a
  // number whose files were left without a record.
  struct stat st;
  FileIdentity counter;
  if (stat((DataFolder(mFolder) + "/next").c_str(), &st) == 0)
    counter = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)};
  if (mNumbersListed && counter == mCounterSeen) return S_OK;
  const HRESULT hr = ListItemNumbers();
  if (SUCCEEDED(hr)) mCounterSeen = counter;
  return hr;
}

void CVssDb::NotePlace(uint32_t id, uint32_t parent, const std::string& folded) const {
  auto it = mPlaces.find(id);
  if (it != mPlaces.end()) {
    if (it->second.first == parent && it->second.second == folded) return;
    std::vector<uint32_t>& was = mByPlace[it->second];
    was.erase(std::remove(was.begin(), was.end(), id), was.end());
    if (was.empty()) mByPlace.erase(it->second);
  }
  mPlaces[id] = {parent, folded};
  mByPlace[{parent, folded}].push_back(id);
}

HRESULT CVssDb::UnlistedChild(uint32_t project, const std::string& name, uint32_t& found) const {
  found = 0;
  const std::string folded = Fold(name);
  std::lock_guard<std::mutex> guard(mCacheMutex);
  HRESULT hr = CurrentItemNumbers();
  if (FAILED(hr)) return hr;
  auto placed = mByPlace.find({project, folded});
  if (placed == mByPlace.end()) return S_OK;
  ChildIndex* index = CurrentIndex(project, hr);
  if (!index) return hr;
  const std::vector<uint32_t> candidates = placed->second;
  for (const uint32_t id : candidates) {
    auto child = index->byId.find(id);
    if (child != index->byId.end() && child->second.listed) continue;
    if (std::find(index->project.children.begin(), index->project.children.end(), id) !=
        index->project.children.end())
      continue;  // listed, its record unreadable: said when it is reached
    // Read again: the index keeps what the record said when it was read.
    VssItemRecord record;
    if (FAILED(ReadItem(id, record))) continue;
    NotePlace(id, record.parent, Fold(record.name));
    if (record.parent != project || Fold(record.name) != folded || record.deleted) continue;
    found = id;
    return S_OK;
  }
  return S_OK;
}

HRESULT CVssDb::MendCounterPlace(const std::string& path) const {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return S_OK;
  const char* kind = S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "folder" : S_ISFIFO(st.st_mode) ? "fifo"
                                                                                                          : "special";
  std::string moved;
  if (!MoveAside(path, path + "." + kind + "-set-aside", moved)) {
    VssReport("the item counter " + path + " is a " + kind + " and cannot be moved aside (" + strerror(errno) + ")",
              "nothing can be added");
    return VSS_E_DAMAGED;
  }
  fprintf(stderr, "vss: %s: the item counter %s was a %s; it was moved aside to %s and is made anew\n",
          mFolder.c_str(), path.c_str(), kind, moved.c_str());
  return S_OK;
}

HRESULT CVssDb::NewItemId(uint32_t& id) const {
  const std::string path = DataFolder(mFolder) + "/next";
  HRESULT hr = MendCounterPlace(path);
  if (FAILED(hr)) return hr;
  std::string bytes;
  uint32_t next = 0;
  bool sound = VssReadSmallFile(path, bytes);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // UINT32_MAX is never an item's number: it is the counter past the last one.
  sound = sound && ParseUnsigned(bytes, next) && next > kVssRootId && next != UINT32_MAX;
  std::lock_guard<std::mutex> guard(mCacheMutex);
  hr = CurrentItemNumbers();
  if (FAILED(hr)) return hr;
  // A counter cut, set back, or lost would hand out a number in use, and the new
  // item would take that item's place: it is mended from the numbers in use.
  if (!sound || ItemNumberTaken(next)) {
    const char* why = sound ? "names a number in use" : "cannot be read";
    if (mHighestInUse < UINT32_MAX - 1) {
      next = mHighestInUse + 1;
      fprintf(stderr, "vss: %s: the item counter %s; it was set from the highest number in use (%u) to %u\n",
              mFolder.c_str(), why, mHighestInUse, next);
    } else {
      // The top of the range is taken: the lowest number nothing is named for.
      next = kVssRootId + 1;
      while (next < UINT32_MAX && ItemNumberTaken(next)) ++next;
      if (next == UINT32_MAX) {
        VssReport("every item number of the database in " + mFolder + " is in use", "nothing can be added");
        return VSS_E_DAMAGED;
      }
      fprintf(stderr, "vss: %s: the item counter %s and the numbers above %u are taken; the free number %u was taken\n",
              mFolder.c_str(), why, mHighestInUse, next);
    }
    if (ItemNumberTaken(next)) return VSS_E_DAMAGED;
  }
  if (!VssReplaceFile(path, std::to_string(next + 1) + "\n", 0600, VssSavePlace::kDataFolder)) {
    const int error = errno;
    fprintf(stderr, "vss: the item counter %s cannot be written (%s); nothing was added\n", path.c_str(),
            strerror(error));
    return VssIoFailure(false, error);
  }
  VssStep();
  struct stat st;
  if (stat(path.c_str(), &st) == 0) mCounterSeen = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim)};
  mNumbersInUse.insert(next);
  if (next > mHighestInUse) mHighestInUse = next;
  id = next;
  return S_OK;
}

bool CVssDb::SetAsideUnrecordedVersion(uint32_t id, uint32_t version) const {
  const std::string path = VersionPath(id, version);
  if (!Taken(path)) return true;
  std::string moved;
  if (!MoveAside(path, path + ".unrecorded", moved)) {
    VssReport("the file " + path + ", which no record names, stands where version " + std::to_string(version) +
                  " is to be stored, and cannot be moved aside (" + strerror(errno) + ")",
              "nothing was stored");
    return false;
  }
  fprintf(stderr, "vss: %s: no record names %s; it was moved aside to %s\n", mFolder.c_str(), path.c_str(),
          moved.c_str());
  return true;
}

std::string VssMachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

void VssStep() {
  static std::atomic<unsigned long> done{0};
  const char* after = getenv("TRV_VSS_STOP_AFTER");
  if (!after || !*after) return;
  char* end = nullptr;
  const unsigned long stop = strtoul(after, &end, 10);
  if (*end == '\0' && ++done == stop) kill(getpid(), SIGKILL);
}

std::string CVssDb::IntentPath() const {
  // In hexadecimal: a user or machine name may hold what a file name may not.
  const std::string user = Fold(mUser), machine = VssMachineName();
  return DataFolder(mFolder) + "/intent-" + Hex(reinterpret_cast<const uint8_t*>(user.data()), user.size()) + "-" +
         Hex(reinterpret_cast<const uint8_t*>(machine.data()), machine.size());
}

HRESULT CVssDb::BeginIntent(const VssIntent& intent) const {
  const std::string path = IntentPath();
  if (!VssReplaceFile(path, VssIntentFormat(intent), 0600, VssSavePlace::kDataFolder)) {
    const int error = errno;
    fprintf(stderr, "vss: %s, which keeps what a change is about to do, cannot be written (%s); nothing was changed\n",
            path.c_str(), strerror(error));
    return VssIoFailure(false, error);
  }
  VssStep();
  return S_OK;
}

void CVssDb::EndIntent() const {
  const std::string path = IntentPath();
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    fprintf(stderr, "vss: %s cannot be removed (%s): the change it names is done, and is looked at again by the "
            "next one\n", path.c_str(), strerror(errno));
    return;
  }
  SyncFolderOf(path);
  VssStep();
}

bool CVssDb::PendingIntent(VssIntent& intent) const {
  const std::string path = IntentPath();
  std::string bytes, why;
  if (!VssReadSmallFile(path, bytes)) {
    if (errno == ENOENT) return false;
    why = std::string("it cannot be read (") + strerror(errno) + ")";
  } else if (VssIntentParse(bytes.data(), bytes.size(), intent, why)) {
    return true;
  }
  // Moved aside, never taken for a change of another kind nor deleted.
  std::string moved;
  if (!MoveAside(path, path + ".damaged", moved)) moved.clear();
  VssReport("the file " + path + ", which kept what a change of " + mUser + " was about to do, is damaged: " + why,
            moved.empty() ? "it was left where it is, and that change was neither finished nor put back"
                          : "it was moved aside to " + moved + ", and that change was neither finished nor put back");
  return false;
}

HRESULT CVssDb::FindChild(uint32_t project, const std::string& name, uint32_t except, uint32_t& found) const {
  uint32_t deleted = 0;
  return LookUpChild(project, name, except, found, deleted);
}

HRESULT CVssDb::Find(const std::string& spec, const std::string& current, bool deleted, uint32_t& id) const {
  std::string path = spec;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) return VSS_E_ITEMNOTFOUND;
  if (path[0] != '$') {
    if (current.empty() || current[0] != '$') return VSS_E_ITEMNOTFOUND;
    path = current + (current.back() == '/' ? "" : "/") + path;
  }
  if (path.size() > 1 && path[1] != '/') return VSS_E_ITEMNOTFOUND;
  uint32_t at = kVssRootId;
  size_t pos = 2;
  while (pos < path.size()) {
    size_t slash = path.find('/', pos);
    std::string name = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    pos = slash == std::string::npos ? path.size() : slash + 1;
    if (name.empty()) {
      if (pos < path.size()) return VSS_E_ITEMNOTFOUND;  // "//" inside the path
      break;                                             // one trailing slash
    }
    uint32_t live = 0, gone = 0;
    HRESULT hr = LookUpChild(at, name, 0, live, gone);
    if (hr == VSS_E_WRONGKIND) return VSS_E_ITEMNOTFOUND;
    if (FAILED(hr)) return hr;
    const uint32_t found = live ? live : deleted ? gone : 0;
    if (!found) return VSS_E_ITEMNOTFOUND;
    at = found;
  }
  id = at;
  return S_OK;
}

HRESULT CVssDb::Spec(uint32_t id, std::string& spec) const {
  std::vector<std::string> names;
  // A parent chain longer than this is a damaged database, not a deep one.
  for (int depth = 0; id != kVssRootId; ++depth) {
    VssItemRecord record;
    HRESULT hr = ReadItem(id, record);
    if (FAILED(hr)) return hr;
    if (depth > 4096 || record.parent == 0) return VSS_E_DAMAGED;
    names.push_back(record.name);
    id = record.parent;
  }
  spec = "$";
  for (size_t i = names.size(); i-- > 0;) spec += "/" + names[i];
  if (spec == "$") spec = "$/";
  return S_OK;
}

std::string CVssDb::VersionPath(uint32_t id, uint32_t version) const {
  char name[48];
  snprintf(name, sizeof name, "/data/%08x.v%u", id, version);
  return mFolder + name;
}

const VssContentCheck* CVssDb::NewestCheck(const VssItemRecord& file) {
  if (file.version == 0 || file.history.size() < file.version) return nullptr;
  const VssContentCheck& check = file.history[file.version - 1].content;
  return check.Known() ? &check : nullptr;
}

VssSavePlace CVssDb::LocalCopyPlace(const std::string& local) const {
  const size_t slash = local.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : local.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return VssSavePlace::kOutside;
  std::lock_guard<std::mutex> guard(mCacheMutex);
  if (mClearedLocalFolders.count({st.st_dev, st.st_ino})) return VssSavePlace::kClearedLocalFolder;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return VssSavePlace::kOutside;
  close(fd);
  ClearStaleTemps(folder);
  mClearedLocalFolders.insert({st.st_dev, st.st_ino});
  return VssSavePlace::kClearedLocalFolder;
}

HRESULT CVssDb::UsersFileSound(const std::string& consequence) const {
  const std::string file = UsersIni(mFolder);
  std::string bytes, why;
  if (!VssReadSmallFile(file, bytes)) {
    // Gone since the log-in: nothing of it is lost by making it again.
    if (errno == ENOENT) return S_OK;
    const int error = errno;
    VssReport("the users' file " + file + " cannot be read (" + strerror(error) + ")", consequence);
    return VssIoFailure(false, error);
  }
  VssUsersFile users;
  bool sound = VssUsersParse(bytes.data(), bytes.size(), users, why);
  for (const VssUnreadRecord& unread : users.unread)
    if (sound && SameName(unread.user, mUser)) sound = false, why = unread.why;
  if (sound) return S_OK;
  VssReport("the users' file " + file + " is damaged: " + why, consequence);
  return VSS_E_DAMAGED;
}

HRESULT CVssDb::WorkingFolder(uint32_t id, std::string& folder) const {
  std::string users;
  VssReadSmallFile(UsersIni(mFolder), users);
  // A users' file damaged since the log-in, or this user's working folders
  // unread in it, is said to be: never taken for a project without a folder.
  if (const HRESULT hr = UsersFileSound("no working folder is known"); FAILED(hr)) return hr;
  CProfileImage image(users.data(), users.size());
  std::string section = "Folders." + mUser;
  std::string tail;
  for (int depth = 0; depth <= 4096; ++depth) {
    VssItemRecord record;
    HRESULT hr = ReadItem(id, record);
    if (FAILED(hr)) return hr;
    std::string key = std::to_string(id), value;
    if (image.GetText(section.c_str(), key.c_str(), value) && !value.empty()) {
      folder = value + tail;
      return S_OK;
    }
    if (id == kVssRootId) {
      folder.clear();
      return S_OK;
    }
    // Every name joined to a working folder must name an entry inside it.
    if (!VssIsValidItemName(record.name.c_str())) return VSS_E_BADNAME;
    tail = "/" + record.name + tail;
    id = record.parent;
  }
  return VSS_E_DAMAGED;
}

HRESULT CVssDb::SetWorkingFolder(uint32_t id, const std::string& folder) const {
  std::string section = "Folders." + mUser;
  std::string key = std::to_string(id);
  CVssLock lock(mFolder);
  if (!lock.Held()) return lock.Failure();
  // A damaged users' file is never written over.
  if (const HRESULT hr = UsersFileSound("the working folder was not set"); FAILED(hr)) return hr;
  return WriteUsers(UsersIni(mFolder), section.c_str(), key.c_str(), Quoted(folder).c_str()) ? S_OK : E_FAIL;
}

// ---- Making databases and users -------------------------------------------------------------

namespace {

thread_local const VssKnownLocalCopy* tKnownLocalCopy = nullptr;

}  // namespace

VssKnownLocalCopy::VssKnownLocalCopy(const std::string& path, const win32::FileStamp& known)
    : outer_(tKnownLocalCopy), path_(VssNativePath(path)), known_(known) {
  tKnownLocalCopy = this;
}

VssKnownLocalCopy::~VssKnownLocalCopy() { tKnownLocalCopy = outer_; }

win32::FileChange VssKnownLocalCopy::ChangeAt(const std::string& path) {
  const std::string native = VssNativePath(path);
  for (const VssKnownLocalCopy* known = tKnownLocalCopy; known; known = known->outer_)
    if (known->path_ == native) return win32::CompareWithDisk(native, known->known_);
  return win32::FileChange();
}

bool VssStoreCreateDatabase(const char* folderText, const char* name) {
  std::string why;
  bool databaseThere = false;
  return VssStoreCreateDatabase(folderText, name, why, databaseThere);
}

std::string VssStoreFileInTheWay(const char* folderText) {
  if (!folderText || !*folderText) return std::string();
  const std::string folder = VssNativePath(folderText);
  for (const std::string& path :
       {folder + "/srcsafe.ini", ItemPath(folder, kVssRootId), DataFolder(folder) + "/next", UsersIni(folder)})
    if (struct stat st; lstat(path.c_str(), &st) == 0) return path;
  return std::string();
}

bool VssStoreCreateDatabase(const char* folderText, const char* name, std::string& why, bool& databaseThere) {
  why.clear();
  databaseThere = false;
  if (!folderText || !*folderText || !name || strpbrk(name, "\r\n")) {
    why = "no folder or no name was given";
    return false;
  }
  std::string folder = VssNativePath(folderText);
  if (!MakeFolders(folder, 0700)) {
    why = std::string("the folder cannot be made (") + strerror(errno) + ")";
    return false;
  }
  std::string ini = folder + "/srcsafe.ini";
  struct stat st;
  if (stat(ini.c_str(), &st) == 0) {
    why = "it holds a database already";
    databaseThere = true;
    return false;
  }
  VssItemRecord root;
  root.name = "$";
  root.type = VSSITEM_PROJECT;
  root.version = 1;
  const std::pair<std::string, std::string> files[] = {
      {ItemPath(folder, kVssRootId), VssItemRecordFormat(root)},
      {DataFolder(folder) + "/next", "2\n"},
      {UsersIni(folder), ""},
  };
  // Made only where nothing is: whatever a folder without a settings file still
  // holds is never written over. It is looked at before anything is made, and a
  // database that cannot be made leaves nothing of its own behind, so that the
  // same command succeeds once the folder is cleared.
  for (const auto& file : files) {
    if (Taken(file.first)) {
      fprintf(stderr, "vss: %s is already there; no database was made in %s\n", file.first.c_str(), folder.c_str());
      why = file.first + " is already there";
      databaseThere = true;
      return false;
    }
  }
  const bool madeData = mkdir(DataFolder(folder).c_str(), 0700) == 0;
  if (!madeData && errno != EEXIST) {
    why = "its data folder cannot be made (" + std::string(strerror(errno)) + ")";
    return false;
  }
  std::vector<std::string> made;
  bool whole = true;
  for (const auto& file : files) {
    const VssCreateResult result = VssCreateFile(file.first, file.second, 0600);
    if (result != VssCreateResult::kCreated) {
      const int error = errno;
      fprintf(stderr, "vss: %s cannot be made (%s); no database was made in %s\n", file.first.c_str(),
              result == VssCreateResult::kExists ? "something else was put there" : strerror(error), folder.c_str());
      // Two programs making a database in one folder at once: each file is made
      // only where nothing is, so the one that comes second finds the other's.
      if (result == VssCreateResult::kExists) {
        why = file.first + " was made by another program meanwhile";
        databaseThere = true;
      } else {
        why = file.first + " cannot be made (" + strerror(error) + ")";
      }
      whole = false;
      break;
    }
    made.push_back(file.first);
  }
  std::string text = std::string("[Database]\nName=") + name + "\nMultiple_Checkouts=No\n";
  if (whole && VssReplaceFile(ini, text, 0600)) return true;
  const int error = errno;
  if (whole) why = ini + " cannot be written (" + strerror(error) + ")";
  for (const std::string& path : made) unlink(path.c_str());
  if (madeData) rmdir(DataFolder(folder).c_str());
  errno = error;
  return false;
}

namespace {

// The users' file of the database in `folder` read, under the store's lock the
// caller holds: its bytes in `bytes` and its records in `users`; false, with
// why in words that name the file, when it cannot be read or does not read as
// one (VssUsersParse). A file that is not there gives `missing` and true.
bool ReadUsersFile(const std::string& folder, std::string& bytes, VssUsersFile& users, bool& missing,
                   std::string& why) {
  const std::string file = UsersIni(folder);
  missing = false;
  if (!VssReadSmallFile(file, bytes)) {
    const int error = errno;
    struct stat st;
    if (error == ENOENT && lstat(file.c_str(), &st) != 0) {
      missing = true;
      bytes.clear();
      return true;
    }
    why = "the users' file " + file + " cannot be read (" + strerror(error) + ")";
    return false;
  }
  std::string fault;
  if (VssUsersParse(bytes.data(), bytes.size(), users, fault)) return true;
  why = "the users' file " + file + " is damaged: " + fault;
  return false;
}

// Why the users' file read as `users` cannot take a user: a record of it
// that is not read (but the one of `except`, when given, which is written
// whole), named; "" when none.
std::string UnreadUsers(const std::string& folder, const VssUsersFile& users, const char* except) {
  for (const VssUnreadRecord& unread : users.unread)
    if (!except || !CVssDb::SameName(unread.user, except))
      return "the users' file " + UsersIni(folder) + " is damaged: " + unread.why;
  return "";
}

// Why a database's users' file is not one a user can be added to beside the
// others: not there, or holding no user (a database is made with its first);
// "" when it holds users.
std::string NoUsers(const std::string& folder, bool missing, const VssUsersFile& users) {
  if (missing) return "the users' file " + UsersIni(folder) + " is missing: the database has lost its users";
  if (users.users.empty() && users.unread.empty())
    return "the users' file " + UsersIni(folder) + " holds no user: the database has lost its users";
  return "";
}

// Sets the record of `user` (Salt, Rounds, Hash) in the users' file of the
// database in `folder`, written whole in one step under the store's lock, so
// that nobody ever reads a record half written. `onlyNew`: a user the file
// has is refused, and so is a file that is missing or holds no user. False,
// with why, when nothing was written.
bool WriteUserRecord(const char* folderText, const char* user, const char* password, uint32_t rounds, bool onlyNew,
                     std::string& why) {
  why.clear();
  if (!folderText || !VssIsValidUserName(user) || !password) {
    why = "no database folder, user name or password";
    return false;
  }
  const std::string folder = VssNativePath(folderText);
  if (rounds == 0) rounds = kDefaultRounds;
  uint8_t salt[kSaltSize];
  size_t got = 0;
  while (got < sizeof salt) {
    ssize_t n = getrandom(salt + got, sizeof salt - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::string("no random salt could be had (") + strerror(errno) + ")";
      return false;
    }
    got += size_t(n);
  }
  uint8_t hash[CVssSha256::kDigestSize];
  VssPbkdf2Sha256(password, strlen(password), salt, sizeof salt, rounds, hash, sizeof hash);
  const std::string section = std::string("User.") + user;
  CVssLock lock(folder);
  if (!lock.Held()) {
    why = lock.Words();
    return false;
  }
  // A damaged users' file is never written over: a change would keep what it
  // read and drop the rest. Only the record being written may be unsound.
  std::string bytes;
  VssUsersFile users;
  bool missing = false;
  if (!ReadUsersFile(folder, bytes, users, missing, why)) return false;
  why = UnreadUsers(folder, users, onlyNew ? nullptr : user);
  if (why.empty() && onlyNew) why = NoUsers(folder, missing, users);
  if (why.empty() && onlyNew)
    for (const VssUserRecord& r : users.users)
      if (CVssDb::SameName(r.name, user)) why = "the database in " + folder + " already has the user \"" + r.name + "\"";
  if (!why.empty()) return false;
  // The keys are set in the image, the hash last, and the file replaced once.
  std::vector<uint8_t> image(bytes.begin(), bytes.end()), next;
  const std::pair<const char*, std::string> keys[] = {
      {"Hash", ""}, {"Salt", Hex(salt, sizeof salt)}, {"Rounds", std::to_string(rounds)}, {"Hash", Hex(hash, sizeof hash)}};
  for (size_t k = 0; k < std::size(keys); ++k) {
    if (!ProfileImageWriteString(image.data(), image.size(), section.c_str(), keys[k].first,
                                 k == 0 ? nullptr : keys[k].second.c_str(), next)) {
      why = "the users' file " + UsersIni(folder) + " cannot hold the record of " + user;
      return false;
    }
    image.swap(next);
  }
  if (!VssReplaceFile(UsersIni(folder), std::string(image.begin(), image.end()), 0600)) {
    why = win32::WhyNotWritten(UsersIni(folder), errno);
    return false;
  }
  return true;
}

}  // namespace

bool VssStoreSetUser(const char* folderText, const char* user, const char* password, uint32_t rounds) {
  std::string why;
  if (WriteUserRecord(folderText, user, password, rounds, false, why)) return true;
  fprintf(stderr, "vss: %s; no user was set\n", why.c_str());
  return false;
}

bool VssStoreAddUser(const char* folder, const char* user, const char* password, uint32_t rounds, std::string& why) {
  return WriteUserRecord(folder, user, password, rounds, true, why);
}

bool VssStoreHasUser(const char* folderText, const char* user) {
  if (!folderText || !VssIsValidUserName(user)) return false;
  const std::string folder = VssNativePath(folderText);
  CVssLock lock(folder);
  std::string bytes, why;
  VssUsersFile users;
  bool missing = false;
  if (!lock.Held() || !ReadUsersFile(folder, bytes, users, missing, why)) return false;
  for (const VssUserRecord& r : users.users)
    if (CVssDb::SameName(r.name, user)) return true;
  return false;
}

std::string VssStoreUsersFault(const char* folderText) {
  if (!folderText) return "no folder";
  const std::string folder = VssNativePath(folderText);
  // Read under the store's lock: a user being added by another program is
  // either wholly there or not at all.
  CVssLock lock(folder);
  if (!lock.Held()) return lock.Words();
  std::string bytes, why;
  VssUsersFile users;
  bool missing = false;
  if (!ReadUsersFile(folder, bytes, users, missing, why)) return why;
  why = UnreadUsers(folder, users, nullptr);
  return why.empty() ? NoUsers(folder, missing, users) : why;
}

namespace {

// Whether the settings file of the database in `folder` reads as one, so that a
// change keeps what it holds; else the reason is logged. A damaged file is never
// written over.
bool SettingsTakeAChange(const char* folder) {
  const std::string fault = VssStoreSettingsFault(folder);
  if (fault.empty()) return true;
  fprintf(stderr, "vss: %s; it is not changed\n", fault.c_str());
  return false;
}

}  // namespace

bool VssStoreSetMultipleCheckouts(const char* folderText, bool allowed) {
  if (!folderText) return false;
  std::string ini = VssNativePath(folderText) + "/srcsafe.ini";
  if (!SettingsTakeAChange(folderText)) return false;
  return WritePrivateProfileStringA(kDatabaseSection, "Multiple_Checkouts", allowed ? "Yes" : "No", ini.c_str());
}

bool VssStoreSetLockWait(const char* folderText, double seconds) {
  if (!folderText || !(seconds >= 0 && seconds <= 3600)) return false;
  std::string ini = VssNativePath(folderText) + "/srcsafe.ini";
  if (!SettingsTakeAChange(folderText)) return false;
  char text[32];
  snprintf(text, sizeof text, "%g", seconds);
  return WritePrivateProfileStringA(kDatabaseSection, "Lock_Wait", text, ini.c_str());
}
