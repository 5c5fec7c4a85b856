// Being told what changed in a folder: the platform's change notification
// (FindFirstChangeNotificationA and its kin), over the system's own watch of a
// folder (inotify), and the names of the entries changed since the last look,
// as ReadDirectoryChangesW lists them.
//
// A reader that keeps what it read of a folder sets a watch on it before it
// reads it, then asks after each step which names changed: what it must look at
// again costs what changed, not the folder. Where the names cannot be told (the
// watch lost changes, or the folder itself went), the answer says so, and the
// reader looks at the whole folder again.
//
// Known: a file changed through a name of it in another folder (a hard link),
// or through a memory mapping, is not told; nor are changes another machine
// makes on a network file system, where no watch is set at all.
#pragma once

#include <string>
#include <vector>

#include "win32/WinTypes.h"

// What a change notification reports (dwNotifyFilter): a combination of these.
#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001   // a file made, removed or renamed
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002    // a folder made, removed or renamed
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004  // an entry's attributes (mode, owner, links)
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008        // a file's size
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010  // a file's bytes written
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040    // an entry made

// What happened to a name (win32::FolderChange::Action).
#define FILE_ACTION_ADDED 0x00000001
#define FILE_ACTION_REMOVED 0x00000002
#define FILE_ACTION_MODIFIED 0x00000003
#define FILE_ACTION_RENAMED_OLD_NAME 0x00000004
#define FILE_ACTION_RENAMED_NEW_NAME 0x00000005

#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif
#ifndef ERROR_PATH_NOT_FOUND
#define ERROR_PATH_NOT_FOUND 3L
#endif
#ifndef ERROR_NOTIFY_ENUM_DIR
#define ERROR_NOTIFY_ENUM_DIR 1022L
#endif

// A watch on the folder at lpPathName (not its subfolders: bWatchSubtree TRUE
// fails with ERROR_NOT_SUPPORTED) for the changes dwNotifyFilter names. Returns
// its handle, which FindCloseChangeNotification closes; INVALID_HANDLE_VALUE
// with ERROR_PATH_NOT_FOUND when no folder is there, ERROR_INVALID_PARAMETER for
// an empty filter, ERROR_NOT_SUPPORTED on a file system whose changes the
// system cannot tell (a network file system), ERROR_NOT_ENOUGH_MEMORY when the
// system has no watch left.
HANDLE FindFirstChangeNotificationA(LPCSTR lpPathName, BOOL bWatchSubtree, DWORD dwNotifyFilter);
// Lets the changes told so far go: the handle tells only changes made after.
// FALSE with ERROR_INVALID_HANDLE for a handle that is no change notification.
BOOL FindNextChangeNotification(HANDLE hChangeHandle);
// Closes the watch. FALSE with ERROR_INVALID_HANDLE for a handle that is none.
BOOL FindCloseChangeNotification(HANDLE hChangeHandle);

namespace win32 {

// One change of a folder's entry: what happened (FILE_ACTION_*) and the entry's
// name in the folder as the change gave it.
struct FolderChange {
  DWORD Action = 0;
  std::string FileName;
  bool operator==(const FolderChange&) const = default;
};

// The changes a change notification has seen since it was set, or since the
// last FindNextChangeNotification or ReadFolderChanges, in the order they
// happened, into changes (which it replaces); the handle then tells only later
// ones. Of a run of the same action on the same name, one is listed. Returns
// TRUE when they are all listed; FALSE when they cannot be told name by name,
// the handle then telling only later changes and the caller looking at the
// whole folder again: ERROR_NOTIFY_ENUM_DIR when more changed than
// nBufferLength bytes of the platform's records hold (FILE_NOTIFY_INFORMATION:
// 12 bytes and the name's UTF-16 letters, each record rounded up to 4 bytes) or
// than the system kept, ERROR_PATH_NOT_FOUND when the folder watched was
// removed, moved or its file system unmounted (the watch then tells nothing
// more: close it and set another), ERROR_INVALID_HANDLE for a handle that is
// no change notification.
BOOL ReadFolderChanges(HANDLE hChangeHandle, DWORD nBufferLength, std::vector<FolderChange>& changes);

}  // namespace win32
