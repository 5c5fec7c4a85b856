/*
 * Checks a profile's bytes before the recent-file list is read from it. CheckRecentFiles walks the
 * lines one by one, skipping blanks and ';' comments. It accepts one [Recent File List] section
 * and its FileN keys, each once with a non-empty value of bounded length. It stops at the first
 * other line and gives a reason that quotes it. WhyRecentFilesUnread reads the file under its
 * on-disk spelling and prefixes that path to a read error or refusal.
 */
#include "profile.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "textline/LineEnd.h"
#include "win32/FileSave.h"
#include "win32/Profile.h"

namespace talkwright {

namespace {

// The blanks the profile reader takes off names and values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII capitals are lowered, so "FILE1" and "File1" both fold to "file1"; other bytes stay
// as they are.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A line as a message shows it: control bytes as \xHH, at most 80 bytes.
std::string Shown(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string shown;
  for (size_t i = 0; i < text.size() && i < 80; ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    // Control bytes and DEL become hex, so a tab (0x09) shows as "\x09": u >> 4 gives 0 and u & 15
    // gives 9.
    if (u < 0x20 || u == 0x7F) {
      shown += "\\x";
      shown += kDigits[u >> 4];
      shown += kDigits[u & 15];
    } else {
      shown += text[i];
    }
  }
  if (text.size() > 80) shown += "...";
  return shown;
}

}  // namespace

RecentFilesCheck CheckRecentFiles(std::string_view Bytes, int Count) {
  RecentFilesCheck out;
  // A NUL anywhere refuses the whole file before any line is looked at.
  const size_t nul = Bytes.find('\0');
  if (nul != std::string_view::npos) {
    out.Refused = "it holds a NUL byte (at byte " + std::to_string(nul) + "): it is no text file";
    return out;
  }
  std::set<std::string> names;
  // The keys are stored folded so they match folded input; with a Count of 0 or less the set is
  // empty and every key line is refused.
  for (int i = 1; i <= Count; ++i) names.insert("file" + std::to_string(i));
  const char* p = Bytes.data();
  const char* end = p + Bytes.size();
  bool inList = false;
  std::set<std::string> seen;
  // number counts skipped lines too, so a message names the line as the file holds it.
  for (size_t number = 1; p < end; ++number) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    const std::string_view line(p, static_cast<size_t>(eol - p));
    p = next;
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') continue;
    const std::string where = "line " + std::to_string(number) + " (" + Shown(line) + ")";
    if (t.front() == '[') {
      if (t.back() != ']') {
        out.Refused = where + " opens a section without its closing ']'";
        return out;
      }
      // A second header in any spelling, or a header after entries, is refused.
      if (Folded(Trim(t.substr(1, t.size() - 2))) != "recent file list" || inList || !seen.empty()) {
        out.Refused = where + " is no section of the list of recent files, or repeats it";
        return out;
      }
      inList = true;
      continue;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
      out.Refused = where + " is no key=value line";
      return out;
    }
    const std::string key = Folded(Trim(t.substr(0, eq)));
    if (!inList || !names.count(key)) {
      out.Refused = where + " is no line File1 to File" + std::to_string(Count) + " of [Recent File List]";
      return out;
    }
    if (!seen.insert(key).second) {
      out.Refused = where + " gives " + std::string(Trim(t.substr(0, eq))) + " a second time";
      return out;
    }
    // One pair of matching outer quotes is dropped, so '"a.dlg"' checks as a.dlg and '""' is
    // refused as naming no file.
    std::string_view value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value.empty()) {
      out.Refused = where + " names no file";
      return out;
    }
    // The length is measured after trimming and quote removal.
    if (value.size() > kMostProfileValueBytes) {
      out.Refused = where + " names a file of " + std::to_string(value.size()) + " bytes, more than the " +
                    std::to_string(kMostProfileValueBytes) + " the list reads whole";
      return out;
    }
    ++out.Entries;
  }
  return out;
}

std::string WhyRecentFilesUnread(const std::string& Path, int Count) {
  // The profile the list is read from: a name the folder holds in other letters
  // is that file.
  const std::string disk = win32::DiskSpelling(Path);
  std::string bytes;
  if (!win32::ReadRegularFile(disk.c_str(), PROFILE_MAX_FILE_SIZE, bytes)) {
    // A missing profile holds no list to damage, so it gives no reason.
    if (errno == ENOENT) return "";
    return disk + " cannot be read (" + std::strerror(errno) + ")";
  }
  const RecentFilesCheck check = CheckRecentFiles(bytes, Count);
  return check.Refused.empty() ? "" : disk + " is damaged: " + check.Refused;
}

}  // namespace talkwright
