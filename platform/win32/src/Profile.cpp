// Profile files: a file is read as a list of lines, each kept with its own bytes
// and line ending, so that a write changes only the lines of the key or section it
// names.
#include "win32/Profile.h"

#include "win32/ErrHandlingApi.h"
#include "win32/FileLock.h"
#include "win32/FileSave.h"
#include "textline/LineEnd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

enum class LineKind { Other, Section, Key };

struct Line {
  std::string_view text;  // without its ending
  std::string_view end;   // "\r\n", "\n", "\r" or "" (last line)
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed and unquoted
  size_t keyEnd = 0;       // key lines: offset of the '=' in text
};

// The line of a file image that starts at `at`, which moves past it. The views
// point into the image.
Line NextLine(std::string_view image, size_t& at) {
  const char* base = image.data();
  const char* next;
  const char* eol = textline::LineEnd(base + at, base + image.size(), &next);
  Line line;
  line.text = image.substr(at, size_t(eol - (base + at)));
  line.end = image.substr(size_t(eol - base), size_t(next - eol));
  at = size_t(next - base);
  std::string_view t = Trim(line.text);
  if (!t.empty() && t.front() == '[') {
    line.kind = LineKind::Section;
    std::string_view inner = t.substr(1);
    size_t close = inner.find(']');
    line.name = Trim(close == std::string_view::npos ? inner : inner.substr(0, close));
  } else if (!t.empty() && t.front() != ';') {
    size_t eq = line.text.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = Trim(line.text.substr(0, eq));
      if (!key.empty()) {
        line.kind = LineKind::Key;
        line.name = key;
        line.keyEnd = eq;
        std::string_view v = Trim(line.text.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        line.value = v;
      }
    }
  }
  return line;
}

// The lines of a file image.
std::vector<Line> SplitLines(std::string_view image) {
  std::vector<Line> lines;
  size_t at = 0;
  while (at < image.size()) lines.push_back(NextLine(image, at));
  return lines;
}

// Index of the first section line named `name`, or lines.size().
size_t FindSection(const std::vector<Line>& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, name)) return i;
  return lines.size();
}

// One past the last line of the section that starts at `at`.
size_t SectionEnd(const std::vector<Line>& lines, size_t at) {
  size_t i = at + 1;
  while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
  return i;
}

size_t FindKey(const std::vector<Line>& lines, size_t section, std::string_view key) {
  size_t end = SectionEnd(lines, section);
  for (size_t i = section + 1; i < end; ++i)
    if (lines[i].kind == LineKind::Key && SameName(lines[i].name, key)) return i;
  return lines.size();
}

// Copies one text into the caller's buffer as GetPrivateProfileStringA does.
DWORD CopyValue(std::string_view value, LPSTR out, DWORD size) {
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  memcpy(out, value.data(), n);
  out[n] = '\0';
  return DWORD(n);
}

// Copies a list of names, each with its NUL, the list ending in a second NUL.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR out, DWORD size) {
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  size_t at = 0;
  for (std::string_view name : names) {
    // Room for the name, its NUL and the list's closing NUL.
    if (at + name.size() + 2 > size) {
      // What still fits before the two closing NULs (nothing when the last
      // name's NUL already stands where the first of them goes).
      size_t room = at < size - 2 ? size - 2 - at : 0;
      memcpy(out + at, name.data(), room);
      out[size - 2] = '\0';
      out[size - 1] = '\0';
      return size - 2;
    }
    memcpy(out + at, name.data(), name.size());
    at += name.size();
    out[at++] = '\0';
  }
  out[at] = '\0';
  if (at == 0) out[1] = '\0';  // an empty list is two NULs as well
  return DWORD(at);
}

DWORD QueryImage(std::string_view image, LPCSTR app, LPCSTR key, LPCSTR def, LPSTR out, DWORD size) {
  if (!out || size == 0) return 0;
  std::vector<Line> lines = SplitLines(image);
  if (!app) {
    std::vector<std::string_view> names;
    for (const Line& line : lines)
      if (line.kind == LineKind::Section) names.push_back(line.name);
    return CopyList(names, out, size);
  }
  size_t section = FindSection(lines, app);
  if (!key) {
    std::vector<std::string_view> names;
    if (section < lines.size()) {
      size_t end = SectionEnd(lines, section);
      for (size_t i = section + 1; i < end; ++i)
        if (lines[i].kind == LineKind::Key) names.push_back(lines[i].name);
    }
    return CopyList(names, out, size);
  }
  if (section < lines.size()) {
    size_t at = FindKey(lines, section, key);
    if (at < lines.size()) return CopyValue(lines[at].value, out, size);
  }
  std::string_view fallback = def ? def : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.remove_suffix(1);
  return CopyValue(fallback, out, size);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool NameCanBeStored(std::string_view name) {
  return !name.empty() && !HasLineBreak(name) && Trim(name).size() == name.size();
}

// The new image after one write, or false when the write is refused.
bool WriteImage(std::string_view image, LPCSTR app, LPCSTR key, LPCSTR value, std::string& out) {
  if (!app) return false;
  std::string_view appName(app);
  if (!NameCanBeStored(appName) || appName.find(']') != std::string_view::npos) return false;
  if (key) {
    std::string_view k(key);
    if (!NameCanBeStored(k) || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';')
      return false;
  }
  if (value && HasLineBreak(value)) return false;

  std::vector<Line> lines = SplitLines(image);
  std::string_view newline = "\r\n";
  for (const Line& line : lines) {
    if (!line.end.empty()) {
      newline = line.end;
      break;
    }
  }
  // The file rebuilt from its lines, with `replace` standing for lines [from, to).
  auto rebuild = [&](size_t from, size_t to, const std::string& replace) {
    out.clear();
    for (size_t i = 0; i < from; ++i) {
      out.append(lines[i].text);
      out.append(lines[i].end);
    }
    out.append(replace);
    for (size_t i = to; i < lines.size(); ++i) {
      out.append(lines[i].text);
      out.append(lines[i].end);
    }
  };

  size_t section = FindSection(lines, appName);
  if (!key) {
    if (section == lines.size()) {
      out.assign(image);
      return true;
    }
    rebuild(section, SectionEnd(lines, section), std::string());
    return true;
  }
  size_t at = section < lines.size() ? FindKey(lines, section, key) : lines.size();
  if (!value) {
    if (at == lines.size()) {
      out.assign(image);
      return true;
    }
    rebuild(at, at + 1, std::string());
    return true;
  }
  if (at < lines.size()) {
    // The key keeps its spelling and whatever stood before it on the line.
    const Line& line = lines[at];
    std::string text(line.text.substr(0, line.keyEnd));
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    text.append("=").append(value).append(line.end.empty() ? std::string_view() : line.end);
    rebuild(at, at + 1, text);
    return true;
  }
  std::string entry = std::string(key) + "=" + value;
  if (section < lines.size()) {
    size_t last = section;
    size_t end = SectionEnd(lines, section);
    for (size_t i = section + 1; i < end; ++i)
      if (!Trim(lines[i].text).empty()) last = i;
    std::string text(lines[last].text);
    text.append(lines[last].end.empty() ? newline : lines[last].end);
    text.append(entry).append(newline);
    rebuild(last, last + 1, text);
    return true;
  }
  std::string tail;
  if (!lines.empty()) {
    const Line& final = lines.back();
    if (final.end.empty()) tail.append(newline);
    if (!Trim(final.text).empty()) tail.append(newline);
  }
  tail.append("[").append(appName).append("]").append(newline).append(entry).append(newline);
  out.assign(image);
  out.append(tail);
  return true;
}

// The file name in its native form.
bool NativeName(LPCSTR name, std::string& out) {
  if (!name || !*name) return false;
  out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  // A name the folder holds in other letters is that file: read and written,
  // never a second file beside it.
  if (out.size() < PATH_MAX) out = win32::DiskSpelling(out);
  return out.size() < PATH_MAX;
}

// Reads an open file whole; false when it cannot be read or is too large.
bool ReadAll(int fd, std::string& bytes) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > PROFILE_MAX_FILE_SIZE) return false;
  bytes.clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, size_t(n));
    if (bytes.size() > PROFILE_MAX_FILE_SIZE) return false;
  }
  return true;
}

// False when the file exists but cannot be read; `exists` tells whether it does.
bool ReadFile(const std::string& path, std::string& bytes, bool& exists) {
  bytes.clear();
  // A FIFO or device in the file's place is refused, never waited on.
  int fd = win32::OpenRegularFileRead(path.c_str());
  if (fd < 0) {
    exists = false;
    return errno == ENOENT || errno == ENOTDIR;
  }
  exists = true;
  bool ok = ReadAll(fd, bytes);
  close(fd);
  return ok;
}

// An exclusive lock on the file at `path` as it is now: the lock is taken on the
// open file, and taken again when another writer replaced the file meanwhile.
// Returns the locked descriptor, or -1 when the file is missing or cannot be
// opened, or another program kept the lock past the bounded wait (`error` then
// holds errno, EWOULDBLOCK for the wait).
int LockExisting(const std::string& path, int& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = win32::OpenRegularFileRead(path.c_str());
    if (fd < 0) {
      error = errno;
      return -1;
    }
    error = win32::LockFileBounded(fd, path);
    if (error != 0) {
      close(fd);
      return -1;
    }
    struct stat held, now;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
    close(fd);
  }
  error = EBUSY;
  return -1;
}

// Why the last write of this thread failed, as a clause; "" after one that went
// through.
thread_local std::string tLastWriteFailure;
// Whether it failed at a person's No to replacing another program's change.
thread_local bool tLastWriteDeclined = false;

// Writes `bytes` into a new file beside `path` and puts it in place of `path`,
// keeping its mode, while `path` still holds what `known` says (the bytes read
// under the lock): `written` then says what it holds now.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode, const win32::FileStamp& known,
                 win32::FileStamp& written) {
  win32::FileSave save;
  if (save.Begin(path, mode, known, win32::FileSave::Asking::kRefuse) && save.Write(bytes.data(), bytes.size()) &&
      save.Commit()) {
    written = save.Written();
    return true;
  }
  tLastWriteFailure = save.Reason();
  return false;
}

}  // namespace

std::string ProfileQuotedValue(std::string_view value) {
  const bool blankAtAnEnd = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (!blankAtAnEnd && !quoted) return std::string(value);
  std::string text;
  text.reserve(value.size() + 2);
  text += '"';
  text += value;
  text += '"';
  return text;
}

DWORD ProfileImageGetString(const void* bytes, size_t size, LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                            LPSTR lpReturnedString, DWORD nSize) {
  std::string_view image(static_cast<const char*>(bytes), bytes ? size : 0);
  return QueryImage(image, lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize);
}

bool ProfileImageIndex::FoldedLess::operator()(std::string_view a, std::string_view b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return uint8_t(x) < uint8_t(y);
  }
  return a.size() < b.size();
}

ProfileImageIndex::ProfileImageIndex(const void* bytes, size_t size) {
  std::string_view image(static_cast<const char*>(bytes), bytes ? size : 0);
  // Keys count only in the first section of each name, as FindSection finds it.
  Keys* current = nullptr;
  for (size_t at = 0; at < image.size();) {
    const Line line = NextLine(image, at);
    if (line.kind == LineKind::Section) {
      current = nullptr;
      if (mByName.try_emplace(line.name, mSections.size()).second) {
        mSections.push_back({line.name, {}});
        current = &mSections.back().keys;
      }
    } else if (line.kind == LineKind::Key && current) {
      current->try_emplace(line.name, line.value);
    }
  }
}

const ProfileImageIndex::Keys* ProfileImageIndex::Find(std::string_view name) const {
  for (size_t at : {mLast, mLast + 1})
    if (at < mSections.size() && SameName(mSections[at].name, name)) {
      mLast = at;
      return &mSections[at].keys;
    }
  auto it = mByName.find(name);
  if (it == mByName.end()) return nullptr;
  mLast = it->second;
  return &mSections[it->second].keys;
}

bool ProfileImageIndex::Get(std::string_view section, std::string_view key, std::string& value) const {
  const Keys* keys = Find(section);
  if (!keys) return false;
  auto k = keys->find(key);
  if (k == keys->end()) return false;
  value.assign(k->second);
  return true;
}

bool ProfileImageIndex::HasKeys(std::string_view section) const {
  const Keys* keys = Find(section);
  return keys && !keys->empty();
}

bool ProfileImageWriteString(const void* bytes, size_t size, LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                             std::vector<uint8_t>& out) {
  std::string_view image(static_cast<const char*>(bytes), bytes ? size : 0);
  std::string result;
  if (!WriteImage(image, lpAppName, lpKeyName, lpString, result)) return false;
  out.assign(result.begin(), result.end());
  return true;
}

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  std::string path, bytes;
  bool exists = false;
  if (!NativeName(lpFileName, path) || !ReadFile(path, bytes, exists)) bytes.clear();
  return QueryImage(bytes, lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  char text[64];
  // A key that is missing is told apart from one that is empty by a default no
  // value can have.
  static const char kMissing[] = "\x01";
  GetPrivateProfileStringA(lpAppName, lpKeyName, kMissing, text, sizeof text, lpFileName);
  if (strcmp(text, kMissing) == 0) return UINT(nDefault);
  const char* p = text;
  if (*p == '-') return 0;
  if (*p == '+') ++p;
  uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2; isxdigit(static_cast<unsigned char>(*p)); ++p) {
      int d = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
      value = value * 16 + uint64_t(d);
      if (value > UINT32_MAX) value = UINT32_MAX;
    }
  } else {
    for (; *p >= '0' && *p <= '9'; ++p) {
      value = value * 10 + uint64_t(*p - '0');
      if (value > UINT32_MAX) value = UINT32_MAX;
    }
  }
  return UINT(value);
}

std::string ProfileLastWriteFailure() { return tLastWriteFailure; }

bool ProfileLastWriteDeclined() { return tLastWriteDeclined; }

win32::FileStamp ProfileStampOf(LPCSTR lpFileName) {
  std::string path;
  return NativeName(lpFileName, path) ? win32::FileStamp::Of(path, PROFILE_MAX_FILE_SIZE) : win32::FileStamp();
}

namespace {

// Edits the file's bytes: false when the edit is refused (tLastWriteFailure set).
using ImageEdit = std::function<bool(std::string_view image, std::string& out)>;

// The writers' one way to change a profile file: `edit` is applied to the bytes
// read under the writers' lock, and the result replaces the file (a file that did
// not exist is made, unless `onlyDeletes`: deleting from a missing file changes
// nothing). With `agreed`, the file must still be what it says, or nothing is
// written; `written` then says what the file holds afterwards.
BOOL ChangeFile(const std::string& path, const ImageEdit& edit, bool onlyDeletes, const win32::FileStamp* agreed,
                win32::FileStamp* written) {
  // A link in the file's place is neither written through nor replaced: the
  // settings it shares with whoever made it stay where they are, and the write
  // fails, as every save of the product does at a link.
  struct stat at;
  if (lstat(path.c_str(), &at) == 0 && S_ISLNK(at.st_mode)) {
    tLastWriteFailure = "it is a link";
    return FALSE;
  }
  // Another program's change the person did not agree to replace is not written
  // over, however quickly it came.
  auto stillAgreed = [&]() {
    if (!agreed) return true;
    const win32::FileChange change = win32::CompareWithDisk(path, *agreed);
    if (!change) return true;
    tLastWriteFailure = change.Reason();
    return false;
  };

  int error = 0;
  int lock = LockExisting(path, error);
  if (lock < 0 && error == ENOENT) {
    if (onlyDeletes) {
      if (written) *written = win32::FileStamp();
      return stillAgreed() ? TRUE : FALSE;
    }
    if (!stillAgreed()) return FALSE;
    std::string result;
    if (!edit(std::string_view(), result)) return FALSE;
    // A new file appears whole or not at all: a save that fails (a full disk, no
    // descriptor left) leaves no empty file behind. When another writer made the
    // file meanwhile, these keys are added to what that one wrote.
    win32::FileSave save;
    bool existed = false;
    if (save.Begin(path, win32::NewFileMode(), win32::FileStamp(), win32::FileSave::Asking::kRefuse) &&
        save.Write(result.data(), result.size()) && save.CommitNew(existed)) {
      if (written) *written = save.Written();
      return TRUE;
    }
    existed = existed || (save.Changed() && save.Change().kind == win32::FileChange::Kind::kMade);
    if (!existed) {
      tLastWriteFailure = save.Reason();
      return FALSE;
    }
    lock = LockExisting(path, error);
  }
  if (lock < 0) {
    if (error == EWOULDBLOCK) {
      SetLastError(ERROR_SHARING_VIOLATION);
      tLastWriteFailure = win32::LastFileLockBusy();
    } else {
      tLastWriteFailure = win32::WhyNotWritten(path, error);
    }
    return FALSE;
  }
  std::string bytes, result;
  struct stat st;
  bool ok = fstat(lock, &st) == 0 && ReadAll(lock, bytes);
  if (!ok) tLastWriteFailure = "it could not be read";
  // A file its owner may not write is read-only, whoever runs the program.
  if (ok && !(st.st_mode & S_IWUSR)) {
    ok = false;
    tLastWriteFailure = win32::WhyNotWritten(path, EACCES);
  }
  ok = ok && stillAgreed();
  if (ok && !edit(bytes, result)) ok = false;
  if (ok && result.size() > PROFILE_MAX_FILE_SIZE) {
    ok = false;
    tLastWriteFailure = "it would grow past " + std::to_string(PROFILE_MAX_FILE_SIZE) + " bytes";
  }
  // What was read under the lock is what the new file replaces.
  const win32::FileStamp read = ok ? win32::FileStamp::OfRead(path, lock, bytes) : win32::FileStamp();
  // A write that changes nothing leaves the file alone.
  win32::FileStamp now = read;
  if (ok && result != bytes) ok = ReplaceFile(path, result, st.st_mode & 07777, read, now);
  close(lock);
  if (ok && written) *written = now;
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  std::string path;
  const bool named = NativeName(lpFileName, path);
  // Nothing is cached; the flush keeps the reason of the write before it.
  if (named && !lpAppName && !lpKeyName && !lpString) return TRUE;
  tLastWriteFailure.clear();
  tLastWriteDeclined = false;
  if (!named) {
    tLastWriteFailure = "no file is named";
    return FALSE;
  }
  if (!lpAppName) {
    tLastWriteFailure = "no section is named";
    return FALSE;
  }
  // Names or values the format cannot hold are refused before the file is touched.
  std::string result;
  if (!WriteImage(std::string_view(), lpAppName, lpKeyName, lpString, result)) {
    tLastWriteFailure = "a name or value holds what the file cannot hold";
    return FALSE;
  }
  const ImageEdit edit = [&](std::string_view image, std::string& out) {
    if (WriteImage(image, lpAppName, lpKeyName, lpString, out)) return true;
    tLastWriteFailure = "it could not be read";
    return false;
  };
  // One key changes: the others stay as the file holds them when it is written,
  // whoever wrote them.
  return ChangeFile(path, edit, !lpKeyName || !lpString, nullptr, nullptr);
}

BOOL WritePrivateProfileKeys(LPCSTR lpFileName, const std::vector<ProfileKeyWrite>& keys, win32::FileStamp& known) {
  tLastWriteFailure.clear();
  tLastWriteDeclined = false;
  std::string path;
  if (!NativeName(lpFileName, path)) {
    tLastWriteFailure = "no file is named";
    return FALSE;
  }
  bool onlyDeletes = true;
  for (const ProfileKeyWrite& k : keys) {
    std::string ignored;
    const char* value = k.value ? k.value->c_str() : nullptr;
    if (!WriteImage(std::string_view(), k.section.c_str(), k.key.c_str(), value, ignored)) {
      tLastWriteFailure = "a name or value holds what the file cannot hold";
      return FALSE;
    }
    onlyDeletes = onlyDeletes && !k.value;
  }
  struct stat at;
  if (lstat(path.c_str(), &at) == 0 && S_ISLNK(at.st_mode)) {
    tLastWriteFailure = "it is a link";
    return FALSE;
  }
  // Asked before the lock is taken: other writers of the file do not wait on the
  // person.
  win32::FileStamp agreed = known;
  if (const win32::FileChange change = win32::CompareWithDisk(path, known)) {
    if (!win32::AskFileChange(change)) {
      tLastWriteDeclined = win32::HasFileChangeQuestion();
      tLastWriteFailure = change.Reason();
      return FALSE;
    }
    agreed = win32::FileStamp::Of(path, PROFILE_MAX_FILE_SIZE);
  }
  const ImageEdit edit = [&](std::string_view image, std::string& out) {
    std::string next(image);
    for (const ProfileKeyWrite& k : keys) {
      if (!WriteImage(next, k.section.c_str(), k.key.c_str(), k.value ? k.value->c_str() : nullptr, out)) {
        tLastWriteFailure = "it could not be read";
        return false;
      }
      next.swap(out);
    }
    out.swap(next);
    return true;
  };
  win32::FileStamp written;
  if (!ChangeFile(path, edit, onlyDeletes, &agreed, &written)) return FALSE;
  known = written;
  return TRUE;
}
