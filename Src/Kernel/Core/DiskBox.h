// The file and folder dialogs: one file to open, several files to open, a file to
// save under, or a folder. All are modal, owned by the application's main window,
// and the file dialogs start in one remembered folder, the box path, which follows
// the user's last choice.
//
// Filters are one text with semicolons between the parts: description, pattern,
// description, pattern, ..., and a final semicolon, as
// "SourceSafe Database INI (srcsafe.ini);srcsafe.ini;". Filters are cut to 511
// characters.
//
// Texts returned live in static buffers until the next call of the same function
// (the multi-select names until the next file dialog of any kind). Application
// thread only.
#pragma once

#include <cstdint>

namespace TRV {

// Sizes of the dialogs' buffers, each counting the terminating NUL.
constexpr uint32_t DISK_BOX_PATH_SIZE = 260;      // the box path and the folder box's result
constexpr uint32_t DISK_BOX_FILE_SIZE = 16640;    // the file dialogs' shared result
// One path from the open and save boxes: the shared result less the last of the
// two NULs that always end it.
constexpr uint32_t DISK_BOX_RESULT_SIZE = DISK_BOX_FILE_SIZE - 1;
constexpr uint32_t DISK_BOX_FILTER_SIZE = 512;    // one filter

// The box path (at most 259 characters, no trailing separator); "" until set.
char* DISK_GetBoxPath();
// Copies `path` into the box path; null sets the working folder. A folder longer
// than 259 characters is refused (never cut): the box path stays, the log says
// why, and the result is false. True otherwise.
bool DISK_SetBoxPath(const char* path);

// One existing file to open; its full path (up to 16,638 characters), or null when
// the user cancelled. A longer path is not taken: null, with an error in the log
// (an alert) that names the limit. An empty box path is first set to the working
// folder; a choice moves it to the chosen file's folder.
char* DISK_OpenBox(const char* filter, const char* title, const char* defaultExtension);
// Several existing files to open; true when the user confirmed. The chosen paths
// are then fetched one at a time with DISK_OpenBoxMultiGet.
bool DISK_OpenBoxMulti(const char* filter, const char* title, const char* defaultExtension);
// The next chosen full path (the folder, a separator and the name), whole; null
// after the last.
char* DISK_OpenBoxMultiGet();
// A file name to save under (an existing file is confirmed by the dialog's overwrite
// prompt); `initialName`, when given, is the name proposed. The full path, or null
// when cancelled; a name or path longer than 16,638 characters is refused as in
// DISK_OpenBox.
char* DISK_SaveBox(const char* filter, const char* title, const char* defaultExtension, const char* initialName);
// A folder of the file system, chosen in the folder browser that starts at the
// computer's drives; its path, or null when cancelled. A folder whose path is
// longer than the browser gives back (259 characters) is not taken: null, with an
// error in the log (an alert) that names the folder and the limit. The box path
// stays.
char* DISK_DirBox(const char* title);

}  // namespace TRV
