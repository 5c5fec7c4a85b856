// Profile (INI) files of our Win32 layer: "[section]" lines and "key=value" lines.
//
// Section and key names are compared without regard to ASCII case; the first
// section and the first key of a name count. Names and values are read with the
// blanks around them taken off, and a value wrapped in a pair of double or single
// quotes is read without them. Lines starting with ';' are comments. A line
// ends at LF, CR LF or a CR alone (textline::LineEnd, the rule of every text
// reader).
//
// Nothing is cached: every read opens the file, every write changes one key or
// section and writes the whole file to a temporary file beside it, which then
// replaces the file in one step. Every other line of the file keeps its bytes,
// its line ending included; added lines end like the file's first ended line
// ("\r\n" in a new file). A write keeps the file's mode and is refused for a file
// its owner may not write. Writers of one file take an advisory lock on it, so
// two programs that write at once do not lose each other's keys; the wait for a
// lock another program keeps has an end (win32/FileLock.h).
//
// Paths may separate folders with '\' or '/'. A relative path is taken from the
// working folder (the platform looks in its system folder instead). A name the
// folder holds in other letters is that file, for readers and writers alike (one
// name, one file: see win32::DiskSpelling). Files larger
// than PROFILE_MAX_FILE_SIZE are not read and not written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <map>
#include <optional>
#include <vector>

#include "win32/FileStamp.h"
#include "win32/WinTypes.h"

// A write given up because another program kept the file's lock.
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif

// Largest profile file the layer reads or writes, in bytes.
#define PROFILE_MAX_FILE_SIZE (16u << 20)

// Copies the value of `lpKeyName` in section `lpAppName` of the file into
// `lpReturnedString` (`nSize` characters with the NUL) and returns its length; a
// value that does not fit is cut to nSize - 1 characters. A missing file, section
// or key gives `lpDefault` (null: "") without its trailing blanks.
// With `lpKeyName` null the buffer receives the section's key names, with
// `lpAppName` null the file's section names, each ending in a NUL, the list
// ending in a second NUL; a list that does not fit is cut after whole characters
// and ends in two NULs, and nSize - 2 is returned. 0 for nSize 0 or a null buffer.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);

// The value of the key read as a decimal number (or hexadecimal after "0x"), up
// to the first other character; `nDefault` when the key is missing, 0 when its
// value does not start with a number or is negative.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);

// Sets `lpKeyName` in section `lpAppName` to `lpString`: the key's line is
// rewritten in place (keeping the key's spelling), or added after the section's
// last non-blank line, or at the end of the file in a new section; a missing file
// is created (its folder must exist). A null `lpString` deletes the key; a null
// `lpKeyName` deletes the whole section with its lines. All three null flushes the
// layer's cache of `lpFileName`, of which there is none: TRUE at once.
// Every write goes through the temporary-file save (win32::FileSave): a write
// that fails (a full disk, no descriptor left) leaves the file as it was, and a
// missing file is not made at all.
// FALSE with the last error ERROR_SHARING_VIOLATION, the file as it was, when
// another program keeps the file's lock past the bounded wait of
// win32/FileLock.h (win32::LastFileLockBusy() names it and its holder).
// FALSE when the file cannot be read or written, when its name holds a link
// (the link and what it names are left as they are), for a null file name or section,
// and for names or values that the format cannot hold: a line break anywhere, '='
// in a key, ']' in a section, a key starting with '[' or ';', or names with blanks
// around them.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);

// One key of WritePrivateProfileKeys: its section, its name and its new value
// (no value: the key goes).
struct ProfileKeyWrite {
  std::string section;
  std::string key;
  std::optional<std::string> value;
};

// Writes `keys` into the profile file, in order, each as WritePrivateProfileStringA
// would, in one save of the whole file under the writers' lock (our own
// addition). `known` is what the caller knows of the file: the stamp of the bytes
// it read or last wrote there, or none (win32/FileStamp.h). When the file is no
// longer so (another program changed, replaced, moved or deleted it, or made it),
// the program's person is asked first, before the lock is taken, as the save
// helper asks (win32::FileSave::Begin); without a Yes nothing is written. On
// success `known` becomes the file as it now is. FALSE, the file as it was, with
// ProfileLastWriteFailure() saying why (and ProfileLastWriteDeclined() telling a
// person's No), in every case WritePrivateProfileStringA fails, and for a file
// that is not what `known` says.
BOOL WritePrivateProfileKeys(LPCSTR lpFileName, const std::vector<ProfileKeyWrite>& keys, win32::FileStamp& known);
// Whether the calling thread's last WritePrivateProfileKeys stopped at a person's
// No to replacing another program's change.
bool ProfileLastWriteDeclined();
// The stamp of the profile file as it is now (its name resolved as the writers
// resolve it): what a reader keeps for its later WritePrivateProfileKeys.
win32::FileStamp ProfileStampOf(LPCSTR lpFileName);

// Why the calling thread's last WritePrivateProfileStringA returned FALSE, as a
// clause a message puts after its own words: the save helper's ("the disk is
// full", "it is read-only", "it is a link"), or for a lock another program kept,
// the words of win32::LastFileLockBusy(); "" after a write that went through
// (our own addition).
std::string ProfileLastWriteFailure();

// The text to write as a value so that the readers above read back exactly
// `value`: `value` itself, or `value` in double quotes when blanks lead or end it
// or when it is itself wrapped in a pair of quotes, both of which the readers take
// off (our own addition). A writer that must keep a value whole writes this.
std::string ProfileQuotedValue(std::string_view value);

// ---- The file image, for tools and fuzzing (our own additions) -------------------

// GetPrivateProfileStringA on the bytes of a profile file instead of a file.
DWORD ProfileImageGetString(const void* bytes, size_t size, LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                            LPSTR lpReturnedString, DWORD nSize);

// The bytes of a profile file after WritePrivateProfileStringA(lpAppName,
// lpKeyName, lpString) on a file holding `bytes`; false (and `out` left alone)
// when the write would be refused.
bool ProfileImageWriteString(const void* bytes, size_t size, LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                             std::vector<uint8_t>& out);

// The keys of a profile file image, split once: a reader that asks many keys of
// one large file (a record of thousands of sections) pays for the file once, not
// once per key. Reads as ProfileImageGetString does: names without regard to
// ASCII case, the first section and the first key of a name, values trimmed and
// unquoted.
class ProfileImageIndex {
 public:
  // The bytes must outlive the index: names and values are views into them.
  ProfileImageIndex(const void* bytes, size_t size);
  // False when the section or key is missing.
  bool Get(std::string_view section, std::string_view key, std::string& value) const;
  // Whether the section is there with at least one key (ProfileImageGetString
  // lists some key names for it).
  bool HasKeys(std::string_view section) const;

 private:
  // Names in order without regard to ASCII case: a tree, so that no choice of
  // names in a hostile file makes a look-up slow.
  struct FoldedLess {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Keys = std::map<std::string_view, std::string_view, FoldedLess>;
  struct Section {
    std::string_view name;
    Keys keys;
  };
  // The section named `name`, or null. Readers mostly ask for the keys of one
  // section and then of the next one in the file: those are found without a
  // search.
  const Keys* Find(std::string_view name) const;

  std::vector<Section> mSections;                          // the first section of each name, in file order
  std::map<std::string_view, size_t, FoldedLess> mByName;  // index in mSections
  mutable size_t mLast = 0;                                // the section found last
};
