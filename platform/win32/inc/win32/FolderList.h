// Listing the entries of a folder: every listing of this layer (the file dialogs'
// panel, the save's look for stale temporaries) reads a folder here and nowhere else.
#pragma once

#include <string>
#include <vector>

namespace win32 {

// The names in the folder open as `fd` (which stays open; its reading position is
// its own), in the order the system gives them, without "." and "..". A name
// holding '\' is left out: the paths this layer is handed read '\' as a separator,
// so a listed name joined to its folder would name another entry (a folder
// "x\..\.." two folders above it). Each one left out is named in one line of the
// debugger output, as "<shown>/<name>". False when the folder cannot be read.
bool ListFolderNames(int fd, const std::string& shown, std::vector<std::string>& names);

// The same for the folder at `folder`.
bool ListFolderNames(const std::string& folder, std::vector<std::string>& names);

}  // namespace win32
