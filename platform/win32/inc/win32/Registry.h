// The registry of our Win32 layer: keys and typed values under the seven
// predefined roots.
//
// The store is real and persistent: every change is written at once to a per-user
// file, by default $XDG_CONFIG_HOME/torva/registry (or ~/.config/torva/registry),
// created with mode 0600 and replaced atomically (a temporary file renamed over
// it). The environment variable TORVA_REGISTRY_FILE names another file; tests
// select the in-memory store with RegStoreUseMemory() or point the file elsewhere
// with RegStoreUseFile(), so that they never touch the user's own file.
//
// Another process may change the file at any time: each call looks at the file
// and reads it again when it was replaced, and changes are made under an
// advisory lock (the file's name with ".lock" appended), so two programs that
// write at once do not lose each other's values. A change waits for that lock a
// bounded time when another program keeps it (win32/FileLock.h), then fails with
// ERROR_SHARING_VIOLATION and changes nothing; win32::LastFileLockBusy() names
// the lock and who holds it.
//
// A damaged file is read as far as it is sound; the rest is ignored, and a copy of
// the damaged file is kept beside it (".damaged") when the store next writes, or
// when a program asks to say the damage (RegStoreTakeDamage).
//
// Key and value names are compared without regard to ASCII case; key names keep
// the spelling they were created with. Sub-keys are enumerated in alphabetical
// order (ignoring case), values in the order they were first set.
//
// All functions are safe to call from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32/WinTypes.h"

typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef HKEY* PHKEY;

// The predefined roots.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)
#define HKEY_PERFORMANCE_DATA ((HKEY)(ULONG_PTR)0x80000004u)
#define HKEY_CURRENT_CONFIG ((HKEY)(ULONG_PTR)0x80000005u)
#define HKEY_DYN_DATA ((HKEY)(ULONG_PTR)0x80000006u)

// Value types. The store keeps the type with the bytes and never converts.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Access rights of an opened key.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE 0x20019u
#define KEY_ALL_ACCESS 0xF003Fu

// Options of RegCreateKeyExA. Volatile keys are kept like the others.
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u

// Dispositions reported by RegCreateKeyExA.
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Error codes of the registry beyond those of WinTypes.h.
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
// A change that would make the store file larger than REG_MAX_STORE_SIZE is
// refused with this code, and the store stays as it was.
#ifndef ERROR_NOT_ENOUGH_QUOTA
#define ERROR_NOT_ENOUGH_QUOTA 1816L
#endif
// Largest store file, in bytes: the writer refuses to pass it, the reader reads no
// further.
#define REG_MAX_STORE_SIZE (64u << 20)

// Longest key name component, whole key path below its root, and value name, in
// characters.
#define REG_MAX_KEY_NAME 255u
#define REG_MAX_KEY_PATH 32767u
#define REG_MAX_VALUE_NAME 16383u
// Largest value the store accepts, in bytes.
#define REG_MAX_VALUE_DATA (1u << 20)

// Opens the sub-key `lpSubKey` (components separated by backslashes; null or ""
// opens `hKey` itself again) with the rights `samDesired`. On success stores a new
// handle in *phkResult, which the caller closes with RegCloseKey. Fails with
// ERROR_FILE_NOT_FOUND when the key does not exist, ERROR_INVALID_HANDLE for a
// handle that is neither a root nor open, ERROR_BAD_PATHNAME for an empty or
// over-long component (RegCreateKeyExA also for a key path over
// REG_MAX_KEY_PATH); *phkResult is then null.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens `lpSubKey`, creating it and any missing keys above it. `lpClass` and
// `lpSecurityAttributes` are ignored. *lpdwDisposition (if given) tells whether
// the key was created. Fails like RegOpenKeyExA, and with ERROR_WRITE_FAULT when
// the store file cannot be written (nothing is then created).
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const void* lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);

// Closes a handle from RegOpenKeyExA or RegCreateKeyExA; closing a root does
// nothing. ERROR_INVALID_HANDLE for anything else.
LSTATUS RegCloseKey(HKEY hKey);

// Reads the value `lpValueName` (null or "" is the key's default value). *lpType
// (if given) receives its type. With `lpData` null, *lpcbData receives the size.
// Otherwise *lpcbData is the buffer size on entry and the value's size on return;
// a buffer too small gives ERROR_MORE_DATA and copies nothing. A missing value
// gives ERROR_FILE_NOT_FOUND; a key opened without KEY_QUERY_VALUE gives
// ERROR_ACCESS_DENIED.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);

// Sets the value `lpValueName` to `cbData` bytes of type `dwType`, exactly as given
// (a REG_SZ keeps whatever terminator the caller counted). Needs KEY_SET_VALUE.
// Values over REG_MAX_VALUE_DATA bytes give ERROR_INVALID_PARAMETER.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);

// Removes one value. ERROR_FILE_NOT_FOUND when there is none.
LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Removes the sub-key `lpSubKey` with its values; a key that still has sub-keys is
// refused with ERROR_ACCESS_DENIED. Handles still open on it then fail with
// ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

// The name of sub-key `dwIndex` (0-based). *lpcchName is the buffer size in
// characters on entry and the name's length without its NUL on return; a short
// buffer gives ERROR_MORE_DATA. Past the last sub-key: ERROR_NO_MORE_ITEMS.
// `lpClass` receives "" when given; `lpftLastWriteTime` is left alone.
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime);

// Value `dwIndex` (0-based): its name as in RegEnumKeyExA, and type and data as in
// RegQueryValueExA.
LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);

// Every change is already on disk; succeeds for any valid handle.
LSTATUS RegFlushKey(HKEY hKey);

// ---- Choosing the store (our own additions) -------------------------------------

// Switches to an empty store kept in memory only; handles opened before stay
// valid as paths. For tests.
void RegStoreUseMemory();

// Switches to the file store at `path`; null selects the default location
// (TORVA_REGISTRY_FILE, else $XDG_CONFIG_HOME/torva/registry when that is an
// absolute path, else $HOME/.config/torva/registry). The file is read at the next
// call. Returns false when no location can be found (no home folder), and when
// the writers' lock beside the file ("<file>.lock") is a link or not a file: the
// store then stays in memory, since the lock is never opened through a link. A
// lock that becomes a link later makes each write fail with ERROR_ACCESS_DENIED.
bool RegStoreUseFile(const char* path);

// The file of the file store, or "" while the memory store is in use. The text
// stays valid until the store is switched again.
const char* RegStoreGetFile();

// Whether the file store's file, read as it is now, is damaged (or is not a regular
// file): the store then holds only what came before the damage. False for the
// memory store and while the file does not exist. A tool that a person points at a
// file asks this before changing anything, since a change writes the whole file
// anew from what could be read.
bool RegStoreIsDamaged();

// Whether the file store's file was found damaged and that was not yet taken: the
// first call after a damaged version of the file was read keeps a copy of it beside
// it as "<file>.damaged" (unless a write already kept one; a name taken by the copy
// of an earlier damage is kept, and the copy goes to "<file>.damaged.2", ".3" ...)
// and returns true with the copy's name in `copy` ("" when no copy could be kept);
// later calls return false until another damaged version is read. A program calls this before its first
// change and says the damage, since a change writes the file without what came
// after it. The memory store is never damaged.
bool RegStoreTakeDamage(std::string& copy);

// Why the last write of the store file failed (a change that returned
// ERROR_WRITE_FAULT or ERROR_NOT_ENOUGH_QUOTA), as a clause in the save helper's
// words: "the disk is full", "it is read-only", "it is a link", "it would grow
// past N bytes"; "" when the last write went through.
std::string RegStoreLastWriteFailure();

// Why a change of the file store returned `status` (not ERROR_SUCCESS), in words
// for a person: "the file cannot be written: the disk is full", "the file would
// grow past 64 MiB", "its lock FILE.lock is not a plain file", or the words of
// win32::LastFileLockBusy() for a lock another program kept (our own addition).
std::string RegStoreWhyRefused(LSTATUS status);

// Lowers the size limit of the store file (0: REG_MAX_STORE_SIZE again). For tests.
void RegStoreSetMaxSize(size_t bytes);

// ---- The store image, for tools and fuzzing -------------------------------------

// Replaces the memory store's content with the keys and values of a store file's
// bytes, read as far as they are sound. Returns true when the whole image was
// sound; false when it was damaged (what came before the damage is kept) or when
// the memory store is not selected (then nothing changes).
bool RegStoreLoadImage(const void* bytes, size_t size);

// The current store's content in the file format.
std::vector<uint8_t> RegStoreSaveImage();
