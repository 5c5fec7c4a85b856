// System services of the kernel: single registry values named by one path,
// processor identification, the modules of the process, debug symbols and stack
// walks for the crash report, the SMTP mail sender and the allocation monitor.
#pragma once

#include <ucontext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/DatArray.h"
#include "Core/DatString.h"

namespace TRV {

// ---- Registry values ------------------------------------------------------------
//
// A registry path is one string "ROOT\key\...\key\value" of at most 1023
// characters. ROOT is one of HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA and
// HKEY_PERFORMANCE_DATA in any case; any other ROOT stands for HKEY_CURRENT_USER.
// The text after the last backslash names the value, the text between the first
// and the last backslash the key (none: the value lies directly under the root).

// Longest registry path, in characters; longer paths are refused.
constexpr uint32_t SYS_REG_PATH_MAX = 1023;

// Reads the value at `path` into `buffer` of `size` bytes; returns the byte count
// of the value, 0 on any failure (null path or buffer, size 0, no backslash, no
// such key or value, a value larger than the buffer). Text values (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) always end in a NUL inside the buffer: one that
// would not is refused; any other value gets a NUL after its bytes when there is
// room. After a failure the buffer holds "".
uint32_t SYS_RegKeyGetValue(const char* path, uint32_t size, void* buffer);

// Reads the text value (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) at `path` whole, however long, into
// `text`, up to its first NUL: what was stored whole is read back whole. False,
// with `text` empty, when there is no such value or it is not text.
bool SYS_RegKeyGetText(const char* path, CDatString& text);

// Stores `text` (null counts as "") as a REG_SZ value, its NUL counted; creates
// the key as needed. False for a null path, a path without a backslash, or when
// the key or value cannot be written.
bool SYS_RegKeySetValueString(const char* path, const char* text);

// Stores `value` as a 4-byte REG_DWORD; fails like SYS_RegKeySetValueString.
bool SYS_RegKeySetValueDword(const char* path, uint32_t value);

// Says, once per damaged version of the registry file, that it is damaged: a
// warning (an alert) naming the file and the copy kept of it as it was, since only
// what comes before the damage was read and the next change writes the file
// without the rest. The calls above say it themselves; a caller that reaches the
// registry by other calls says it first.
void SYS_RegKeySayDamage();

// When the last of the two writes above failed because another program kept the
// registry's lock past the wait, the words naming that lock and its holder; else
// "".
const char* SYS_RegKeyLastBusy();

// ---- Processor ------------------------------------------------------------------

struct SSysCpuInfo {
  int32_t available;     // 1 when the identification instruction exists, else 0
  char vendor[13];       // leaf 0's three words (second, fourth, third register) and a NUL
  uint8_t type;          // leaf 1, first register, bits 12-13
  uint8_t family;        // bits 8-11
  uint8_t model;         // bits 4-7
  uint8_t stepping;      // bits 0-3
  uint32_t features;     // leaf 1, fourth register
  uint32_t extFeatures;  // leaf 0x80000001, fourth register; 0 without the extended leaves
};

// Fills `info` from the processor's identification instruction. Without the
// instruction (not an x86 processor) only `available` is set, to 0. False only
// for a null `info`.
bool SYS_CpuGetInfo(SSysCpuInfo* info);

// ---- Modules --------------------------------------------------------------------

struct SSysModuleInfo {
  CDatString name;  // short name: the file name without its folder
  void* base;       // address of the module's first loaded byte
  uint32_t size;    // bytes from `base` to the end of its last loaded segment
};

// Empties `modules` (releasing its storage), then lists every module loaded into
// the process in load order, the program first. Returns the number of entries.
uint32_t SYS_GetCurrentProcessModules(TDatArray<SSysModuleInfo>& modules);
// The short name of the module the loader knows as `loaderName` (a name the
// loader lists, "" for the program): the file name without its folder; for a
// library opened through a descriptor ("/proc/self/fd/N"), the name of the file
// it is open on, and for one loaded from a memory file (each plug-in is loaded
// from its sealed copy), the memory file's name, which is the plug-in file's.
CDatString SYS_ModuleShortName(const char* loaderName);
// The folder (ending in '/') of the file this library was loaded from, as the
// system maps it, where the programs it starts are installed; empty when that file
// is not known.
std::string SYS_LibraryFolder();
// The descriptor at which a program SYS_SpawnServer starts holds its `keep`.
constexpr int SYS_SERVER_SOCKET = 3;
// Starts the program `words[0]` with `words` as its arguments, from a spawn that
// runs no fork handler: `keep` open at SYS_SERVER_SOCKET, standard input, output
// and errors on /dev/null, nothing else of this process's open, every signal at
// its default and none blocked, whatever this process set. Its process id in
// `pid`; 0, or the error number when it could not be started.
int SYS_SpawnServer(std::vector<std::string> words, int keep, int& pid);

// ---- Symbols and stack walks ----------------------------------------------------

// Loads the symbols of the process (the program and every loaded library, with
// their debug information where present) and marks symbols ready. Modules loaded
// later are added when an address in them is first looked up. Returns false when
// the symbol reader cannot start.
bool SYS_SymbolInit();

// Marks symbols not ready and releases what SYS_SymbolInit loaded. Returns false
// when symbols were not loaded.
bool SYS_SymbolShutdown();

// The first byte of the module that holds `address`, or null. Works whether or not
// symbols are ready.
void* SYS_FindModule(uintptr_t address);

// Walks the calling thread's stack into `addresses` (at most `max` entries) and
// returns how many were stored; 0 while symbols are not ready. Without a
// `context` the first entry lies inside SYS_StackWalk itself. With the context of
// a signal taken on this thread (the third argument of an SA_SIGINFO handler) the
// first entry is the interrupted instruction itself and the walk goes on from the
// interrupted frame. Every later entry is its return address moved back by 5
// bytes, onto the call.
uint32_t SYS_StackWalk(uintptr_t* addresses, uint32_t max, const ucontext_t* context);

// Names the code at `address`: the symbol (demangled, at most 232 characters) and
// the offset into it, and the source file, line and offset from the line's first
// instruction from the debug information; without line information the file is
// "Unknown" and line and offset are 0. The pointers may be null. False, leaving
// everything unchanged, while symbols are not ready or when no symbol holds the
// address.
bool SYS_FindSymbol(uintptr_t address, CDatString& name, uint32_t* symbolDisplacement, CDatString& file,
                    uint32_t* line, uint32_t* lineDisplacement);

// Frames of a crash report.
constexpr uint32_t SYS_CRASH_FRAMES = 16;

// Formats a crash report into `report`: "Unhandled exception at 0x%08x", a blank
// line, "Call Stack (%d calls):", then one line per frame, "\t%s + %d bytes
// (%s(%d) + %d bytes)" with symbol, offset, source file name (no folder), line and
// offset from the line, or "\tUnknown: 0x%08x" where no symbol is found. Every
// line ends with a line feed. Addresses are printed in full.
void SYS_CrashReportFormat(uintptr_t faultAddress, const uintptr_t* frames, uint32_t count, CDatString& report);

// Walks up to SYS_CRASH_FRAMES frames from `context` (null: from the caller) and
// formats the report of a crash at the context's instruction (null: at the first
// frame). Returns the number of frames in the report.
uint32_t SYS_CrashReport(const ucontext_t* context, CDatString& report);

// ---- Mail -----------------------------------------------------------------------

// Registry values that supply what SYS_MailSend is not given.
#define SYS_MAIL_ACCOUNT_KEY "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\"
#define SYS_MAIL_SERVER_VALUE SYS_MAIL_ACCOUNT_KEY "SMTP Server"
#define SYS_MAIL_ADDRESS_VALUE SYS_MAIL_ACCOUNT_KEY "SMTP Email Address"
#define SYS_MAIL_NAME_VALUE SYS_MAIL_ACCOUNT_KEY "SMTP Display Name"

// Sends one plain-text mail over SMTP. Null or empty arguments take defaults: the
// server, the sender's address and name from the registry values above; the
// recipient is then the sender; the subject "No subject", the text "No text".
// Addresses are sent in angle brackets; display names that hold more than words
// of plain characters are quoted. Refused, logged and nothing sent: a line break in
// an address, a name, the subject or the server; an address that is not one
// address (a blank, bracket, comma or semicolon in it, no "@" or more than one, an
// empty label in its domain); a line of the header or text longer than 998
// characters. The text's lines go out with CRLF ends and dot-stuffed. The
// recipient may be accepted with 250 or 251.
//
// Direct (`threaded` false): returns whether the whole dialogue succeeded; every
// failure is logged. Threaded: makes the whole mail (reading the defaults) on the
// calling thread, sends it on a worker thread that owns it and returns true once
// the worker has it; how the dialogue ends is logged, not returned. One threaded
// send runs at a time: a threaded call that comes while a worker is sending is not
// sent and returns false, logged, as does one whose mail is refused or whose worker
// cannot start. The process's exit waits for a sending worker as long as one step
// of the dialogue may take, then ends its connection.
bool SYS_MailSend(const char* receiverName, const char* receiverAddress, const char* senderName,
                  const char* senderAddress, const char* server, const char* subject, const char* text,
                  bool threaded);

// Waits for a threaded send that still runs as the process's exit does (see
// SYS_MailSend), for a program that ends without running its exit handlers.
void SYS_MailWait();

// The server's TCP port (25 until changed).
void SYS_MailSetPort(uint16_t port);
uint16_t SYS_MailGetPort();

// How long one connect, send or receive may wait, in seconds (60 until changed;
// 0 is taken as 1).
void SYS_MailSetTimeout(uint32_t seconds);

// True while a threaded send's worker is sending.
bool SYS_MailIsBusy();

// ---- Allocation monitor ---------------------------------------------------------

// One import slot of a monitored module: where it lies and what it held.
struct SSysAllocSlot {
  void* slot;       // the slot (32 bits in a PE image, a pointer in an ELF module); null
                    // when the module does not import the function
  uintptr_t saved;  // its value when the monitor found it
};

// One monitored module. In an ELF module the allocate, reallocate and free of the
// process heap are malloc (SLOT_HEAPALLOC), calloc, realloc and free
// (SLOT_HEAPFREE); a PE image leaves SLOT_CALLOC and SLOT_REALLOC empty.
class CSysAllocMonitor {
 public:
  enum { SLOT_VIRTUALALLOC, SLOT_VIRTUALALLOCEX, SLOT_CALLOC, SLOT_REALLOC, SLOT_HEAPALLOC, SLOT_HEAPFREE, SLOT_COUNT };
  CDatString name;                // module's short name
  void* base = nullptr;           // first byte
  uint32_t size = 0;              // bytes
  SSysAllocSlot slots[SLOT_COUNT] = {};
};

// Records every module of the process and resets the running total. In each ELF
// module (every module of a Linux process) the global offset table slots of
// malloc, calloc, realloc and free imported from another module are pointed at
// hooks that add the bytes asked for by malloc, calloc and realloc to the running
// total and go on into the real function; a module that defines those functions
// itself (the C library) is recorded with empty slots. Read-only slots are opened
// for the write and closed again. A module that is a PE image gets its
// KERNEL32.DLL slots of VirtualAlloc, VirtualAllocEx, HeapAlloc and HeapFree
// recorded and logged but left as they are (a 32-bit slot cannot hold a hook's
// address in this 64-bit process). Init and Shutdown alternate. Returns true.
bool SYS_AllocMonitorInit();

// Puts back the recorded value of every slot the monitor changed, in the modules
// still loaded. The records and the total stay. Returns true.
bool SYS_AllocMonitorShutdown();

// Bytes requested through the monitored allocate and reallocate functions since
// SYS_AllocMonitorInit (the total wraps at 4 GiB and is never lowered).
uint32_t SYS_AllocMonitorGetMemSize();

// The records of the last SYS_AllocMonitorInit.
const TDatArray<CSysAllocMonitor>& SYS_AllocMonitorGetRecords();

}  // namespace TRV
