// The editor's profile (Talkwright.INI, in the folder it runs in) holds the list
// of recent files: "File1" to "File<N>" of [Recent File List], as the framework
// writes it. The framework's reader passes over a line it cannot read (a key
// without '=', a section line without its ']'), cuts a value at a NUL byte or
// past its 4095 bytes, and would then write the list it read back over the
// file. The editor looks at the profile first: the list is read from it only
// when every line is one the framework reads whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talkwright {

// The longest value the framework's profile reads give whole, in bytes.
constexpr size_t kMostProfileValueBytes = 4095;

struct RecentFilesCheck {
  std::string Refused;  // why the list is not read from the file; "" when it is
  size_t Entries = 0;   // the FileN lines, each read whole
};

// Checks a profile's bytes for a list of Count recent files: each line is blank,
// a ';' comment, the line "[Recent File List]" or one of its lines File1 to
// File<Count> (each once, its value whole). Else Refused names the first line
// that is not, with why ("line 2 (File1 /w/a.dlg) is no key=value line").
RecentFilesCheck CheckRecentFiles(std::string_view Bytes, int Count);

// Why the list of Count recent files is not to be read from the profile at
// Path (a name its folder holds in other letters is that file), naming it: it cannot be read, or CheckRecentFiles refuses it; "" when it
// is there whole or is not there at all.
std::string WhyRecentFilesUnread(const std::string& Path, int Count);

}  // namespace talkwright
