// Portable Executable inspection. Fields are read one by one, little-endian, from
// checked offsets; nothing in the image is trusted.
#include "Core/PeImage.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Core/Log.h"
#include "Core/PeUndecorate.h"
#include "Core/Str.h"
#include "Core/Sys.h"

namespace TRV {

namespace {

// Layout of the headers, as offsets.
constexpr uint32_t kDosLfanew = 0x3C;
// The file header starts right after the 4-byte signature at the start of the NT headers.
constexpr uint32_t kFileHeader = 4;        // from the NT headers
// The 4-byte signature plus the 20-byte file header gives 24, where the optional header begins.
constexpr uint32_t kOptionalHeader = 24;   // from the NT headers
// The data directories begin here. Each is 8 bytes, an RVA then a size, as Directory computes.
constexpr uint32_t kOptionalBase = 96;     // PE32 optional header up to its data directories
// These are the last 4 bytes before the directories (92 + 4 = 96), so reading them also shows that
// the fixed part of a PE32 optional header is present.
constexpr uint32_t kDirCountField = 92;    // NumberOfRvaAndSizes, from the optional header
// Rva and DumpSections step through the section table by this size and read fields at offsets 8 to
// 36 inside each header.
constexpr uint32_t kSectionHeader = 40;
// Rva must find all 40 bytes readable before DumpExports reads fields up to offset 36 with the
// unchecked readers.
constexpr uint32_t kExportDirectory = 40;
// There are five 32-bit fields per descriptor. A descriptor whose five fields are all zero ends
// the table.
constexpr uint32_t kImportDescriptor = 20;
// Dumping and thunk look-up both refuse any optional header whose magic differs from this value.
constexpr uint16_t kMagicPe32 = 0x10B;
// Only the first 16 directories have names. DumpOptionalHeader shows no directory past this index,
// whatever count the image states.
constexpr uint32_t kDirNames = 16;

// Bounds on the lists a dump or a search walks, so that a crafted image cannot
// make them run for hours.
constexpr uint32_t kMaxDescriptors = 4096;
// The entries counter is not reset per library, so in the import walks this bounds the total
// across all libraries of one dump or look-up, not each library.
constexpr uint32_t kMaxEntries = 65536;

// This is indexed by directory number. The three empty names still print a line with an empty
// label when their directory has a non-zero size.
const char* const kDirectoryNames[kDirNames] = {"Exports",
                                                "Imports",
                                                "Resources",
                                                "Exception",
                                                "Security",
                                                "Base Relocation",
                                                "Debug",
                                                "Copyright",
                                                "GlobalPtr",
                                                "Thread Local Storage",
                                                "Load Configuration",
                                                "Bound Imports",
                                                "Import Address Table",
                                                "",
                                                "",
                                                ""};

// Checked reads from one image.
class PeView {
 public:
  // Offsets are kept relative to base, so every read goes through Fits against size. The final
  // check requires the signature and the file header (24 bytes from mNt) to lie inside the image,
  // which SectionCount and DumpHeader rely on.
  explicit PeView(const SPeInfo* info) : mInfo(info) {
    mOk = info && info->base && info->ntHeaders >= info->base && info->sections >= info->base;
    if (!mOk) return;
    mNt = uint64_t(info->ntHeaders - info->base);
    mSections = uint64_t(info->sections - info->base);
    mOk = Fits(mNt, kOptionalHeader);
  }

  bool Ok() const { return mOk; }
  bool File() const { return mInfo->file; }
  uint8_t* Base() const { return mInfo->base; }
  uint64_t Nt() const { return mNt; }
  uint64_t FileHeader() const { return mNt + kFileHeader; }
  uint64_t Optional() const { return mNt + kOptionalHeader; }
  uint64_t Sections() const { return mSections; }

  // Checking offset <= size first lets length be compared against size - offset, so offset +
  // length is never formed and cannot wrap. Example: size 100, offset 98, length 4 gives 4 <= 2,
  // which is false.
  bool Fits(uint64_t offset, uint64_t length) const {
    return offset <= mInfo->size && length <= mInfo->size - offset;
  }
  bool U8(uint64_t offset, uint32_t& v) const {
    if (!Fits(offset, 1)) return false;
    v = mInfo->base[offset];
    return true;
  }
  bool U16(uint64_t offset, uint32_t& v) const {
    if (!Fits(offset, 2)) return false;
    const uint8_t* p = mInfo->base + offset;
    // Bytes are assembled one by one, so the value is little-endian whatever the host order and
    // whatever the alignment of p.
    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    return true;
  }
  bool U32(uint64_t offset, uint32_t& v) const {
    if (!Fits(offset, 4)) return false;
    const uint8_t* p = mInfo->base + offset;
    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
  }
  // Fields that the caller has checked to fit.
  uint32_t U16At(uint64_t offset) const {
    // A field that does not fit reads as 0. For example, DirectoryCount of an optional header cut
    // short is 0, and Directory then reports that no directory exists.
    uint32_t v = 0;
    U16(offset, v);
    return v;
  }
  uint32_t U32At(uint64_t offset) const {
    uint32_t v = 0;
    U32(offset, v);
    return v;
  }

  // This reads bytes 2 and 3 of the file header, which the constructor's Fits check already
  // covers.
  uint32_t SectionCount() const { return U16At(FileHeader() + 2); }
  uint32_t DirectoryCount() const { return U32At(Optional() + kDirCountField); }

  // Data directory `index`: false when the image has no such directory.
  bool Directory(uint32_t index, uint32_t& rva, uint32_t& size) const {
    // A directory past the image's stated count is absent even if bytes follow. With a count of 1,
    // Directory(1), the import table, returns false.
    if (index >= DirectoryCount()) return false;
    // For example, index 1 gives Optional() + 96 + 8.
    uint64_t at = Optional() + kOptionalBase + 8ull * index;
    return U32(at, rva) && U32(at + 4, size);
  }

  // The offset of `rva` in the image with `need` bytes readable there; false for
  // RVA 0, an RVA in no section (file images), or one outside the image.
  bool Rva(uint32_t rva, uint32_t need, uint64_t& offset) const {
    // An RVA of 0 counts as no reference. This is what ends name and thunk reads on null fields.
    if (rva == 0) return false;
    // In a mapped image, sections already sit at their RVAs, so the RVA is the offset from base.
    if (!mInfo->file) {
      offset = rva;
      return Fits(offset, need);
    }
    // In a file image, the section whose range [va, va + size of raw data) holds the RVA is found.
    // Example: va 0x1000, raw 0x200 and pointer 0x400 map RVA 0x1010 to offset 0x410. The sum is
    // taken in 64 bits so va + raw cannot wrap.
    uint32_t count = SectionCount();
    for (uint32_t i = 0; i < count; ++i) {
      uint64_t s = mSections + uint64_t(kSectionHeader) * i;
      // A section table cut short ends the search as not found instead of reading past the image.
      if (!Fits(s, kSectionHeader)) return false;
      uint32_t va = U32At(s + 12), raw = U32At(s + 16), pointer = U32At(s + 20);
      if (rva >= va && uint64_t(rva) < uint64_t(va) + raw) {
        offset = uint64_t(pointer) + (rva - va);
        return Fits(offset, need);
      }
    }
    return false;
  }

  // A NUL-terminated name at `offset`, which must end inside the image; read whole,
  // since a cut name would be another name. Control characters become '?', so that
  // a name cannot break a log line.
  bool Name(uint64_t offset, std::string& out) const {
    if (!Fits(offset, 1)) return false;
    const uint8_t* p = mInfo->base + offset;
    uint64_t left = mInfo->size - offset;
    // The search is bounded by the bytes left in the image. A name with no NUL before the end
    // fails rather than being cut.
    const void* end = memchr(p, 0, size_t(left));
    if (!end) return false;
    size_t length = size_t(static_cast<const uint8_t*>(end) - p);
    out.assign(reinterpret_cast<const char*>(p), length);
    for (char& c : out)
      if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
    return true;
  }
  // Only one byte is demanded at the RVA; Name then checks where the name ends.
  bool NameAtRva(uint32_t rva, std::string& out) const {
    uint64_t offset;
    return Rva(rva, 1, offset) && Name(offset, out);
  }

 private:
  const SPeInfo* mInfo;
  bool mOk = false;
  uint64_t mNt = 0;
  uint64_t mSections = 0;
};

// The undecorator: the program TrvUndecorate, started on first need and kept, one
// for the process (the demangler's work on a hostile name can grow without end; it
// grows there, where it is bounded and stopped, not here).
constexpr double kUndecorateSeconds = 2.0;                 // the most one name may take
// 256 << 20 bytes is 256 MiB, the figure the stop message prints as resident >> 20.
constexpr uint64_t kUndecorateResident = uint64_t(256) << 20;  // the most it may hold, in bytes
// Undecorators one dump or look-up may see stopped: a hostile image full of
// costly names then costs a few bounds, not one per name.
constexpr int kUndecorateDeaths = 3;

// All fields are read and written under lock. PeUndecorateNames and PE_SetUndecorator hold it
// across every start, exchange and stop.
struct SUndecorator {
  std::mutex lock;
  std::string program;                     // its path; empty: beside this library
  double seconds = kUndecorateSeconds;      // the most one name may take
  uint64_t resident = kUndecorateResident;  // the most it may hold, in bytes
  // pid and socket are set together by StartUndecorator and reset together by StopUndecorator.
  pid_t pid = 0;
  int socket = -1;       // this process's end of the stream to it
  bool saidWhy = false;  // the log has said why it could not be started
};
SUndecorator& Undecorator() {
  // The object lives on the heap and is never deleted, so code running at exit still finds a valid
  // object.
  static SUndecorator* undecorator = new SUndecorator;  // never destroyed: used at exit
  return *undecorator;
}

// The socket is closed before the child is killed and reaped. waitpid is retried on EINTR so the
// child does not stay a zombie. With nothing running, only the fields are reset.
void StopUndecorator(SUndecorator& u) {
  if (u.socket >= 0) close(u.socket);
  if (u.pid > 0) {
    kill(u.pid, SIGKILL);
    while (waitpid(u.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  u.pid = 0;
  u.socket = -1;
}

// Starts the undecorator unless it runs; false, with the log told why once, when
// it cannot be started.
bool StartUndecorator(SUndecorator& u) {
  // An open socket means a running undecorator, which is reused for every later batch.
  if (u.socket >= 0) return true;
  // An empty path set by PE_SetUndecorator means the program is looked for in this library's
  // folder.
  std::string program = u.program;
  if (program.empty()) {
    const std::string folder = SYS_LibraryFolder();
    if (!folder.empty()) program = folder + PE_UNDECORATE_PROGRAM;
  }
  std::string fault;
  int ends[2] = {-1, -1};
  if (program.empty()) {
    fault = "the folder of the library's own file, where the undecorator is, is not known";
  } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    fault = std::strerror(errno);
  } else {
    int pid = 0;
    // The child gets ends[1] and, as its argument, SYS_SERVER_SOCKET as text. A result of 0 means
    // it started; any other value is passed to strerror as an error number.
    const int spawned = SYS_SpawnServer({program, std::to_string(SYS_SERVER_SOCKET)}, ends[1], pid);
    // The parent closes its copy of the child's end in every case. Without this, recv on ends[0]
    // would not see end of stream when the child dies.
    close(ends[1]);
    if (spawned == 0) {
      u.pid = pid;
      u.socket = ends[0];
      return true;
    }
    close(ends[0]);
    fault = "the undecorator " + program + " could not be started: " + std::strerror(spawned);
  }
  // The reason is logged once. PE_SetUndecorator clears saidWhy, so a failure after new settings
  // is logged again.
  if (!u.saidWhy) {
    u.saidWhy = true;
    LOG_Logf("Decorated C++ names are shown as they are: %s", fault.c_str());
  }
  return false;
}

// The undecorator's resident memory in bytes; 0 when it cannot be read.
uint64_t UndecoratorResident(pid_t pid) {
  char path[64];
  // This is the statm file in procfs for the child's pid.
  std::snprintf(path, sizeof path, "/proc/%d/statm", int(pid));
  FILE* statm = std::fopen(path, "re");
  if (!statm) return 0;
  unsigned long long size = 0, resident = 0;
  // statm's second field counts resident pages. For example, 1000 pages with a page size of 4096
  // gives 4096000 bytes.
  const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
  std::fclose(statm);
  return read == 2 ? resident * uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

// The clock is monotonic, so deadlines do not jump when the wall clock is set.
double Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Asks the running undecorator for the names of `names` from `first` on, all sent
// as the stream takes them while the answers are read; each answer replaces its
// name (0: the name stays). Returns the index of the first name not answered:
// names.size() when all were, else the one the undecorator died on, took longer
// than its bound for, or grew past its bound of memory on; it is then stopped, and
// the log says why.
size_t AskUndecorator(SUndecorator& u, std::vector<std::string*>& names, size_t first) {
  // The whole request is framed before anything is sent: each name as a 4-byte little-endian
  // length, then its bytes. For example, "?a" becomes 02 00 00 00 '?' 'a'.
  std::string out;
  for (size_t i = first; i < names.size(); ++i) {
    const uint32_t n = uint32_t(names[i]->size());
    const char head[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    out.append(head, 4).append(*names[i]);
  }
  // sent counts the request bytes written so far; answered is the index of the next name whose
  // answer is awaited.
  size_t sent = 0, answered = first;
  std::string in;
  // The deadline is renewed after each answer, so the time bound applies per name, not per batch.
  // looked = 0 makes the first memory check run at once.
  double deadline = Now() + u.seconds, looked = 0;
  // This reason stays when the loop breaks on end of stream or on a socket or poll error.
  const char* why = "it ended";
  while (answered < names.size()) {
    const double now = Now();
    if (now >= deadline) {
      why = "it took longer than its bound of time";
      break;
    }
    // Reading procfs costs a file open, so memory is sampled at most once every 10 ms.
    if (now - looked >= 0.01) {
      looked = now;
      if (UndecoratorResident(u.pid) > u.resident) {
        why = "it held more than its bound of memory";
        break;
      }
    }
    // POLLOUT is asked for only while request bytes remain. Otherwise a fully sent request would
    // make poll return at once on every pass.
    pollfd wait = {u.socket, short(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
    // The 10 ms timeout lets the deadline and memory checks run even when the child sends nothing.
    const int ready = poll(&wait, 1, 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (wait.revents & POLLOUT) {
      // Writing and reading are interleaved with non-blocking calls, so neither side stalls on a
      // full buffer while the other waits. MSG_NOSIGNAL turns a dead peer into an error instead of
      // SIGPIPE.
      const ssize_t n = send(u.socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += size_t(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    if (wait.revents & (POLLIN | POLLHUP | POLLERR)) {
      char block[4096];
      const ssize_t n = recv(u.socket, block, sizeof block, MSG_DONTWAIT);
      // recv returning 0 means the child closed its end.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n > 0) in.append(block, size_t(n));
      size_t at = 0;
      bool broken = false;
      // Every complete answer buffered so far is taken. A partial one stays in `in`, after the
      // erase below, until more bytes arrive.
      while (in.size() - at >= 4 && answered < names.size()) {
        const uint8_t* h = reinterpret_cast<const uint8_t*>(in.data() + at);
        const uint32_t length = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
        // The length is bounded before the body is awaited, so a huge stated length cannot make
        // `in` grow without end.
        if (length > PE_UNDECORATED_MOST) {
          why = "it gave a form past the bound";
          broken = true;
          break;
        }
        if (in.size() - at - 4 < length) break;
        // A zero-length answer leaves the name as it was.
        if (length) names[answered]->assign(in, at + 4, length);
        at += 4 + length;
        ++answered;
        deadline = Now() + u.seconds;
      }
      in.erase(0, at);
      if (broken) break;
    }
  }
  // Any unanswered name stops the child. The next start then begins with an empty stream, where
  // unread bytes of this exchange would otherwise be taken as answers to later names.
  if (answered < names.size()) {
    StopUndecorator(u);
    // The log gives the name's length, not its text.
    LOG_Logf("A decorated name of %zu characters is shown as it is: the undecorator was stopped on it, as %s "
             "(%g seconds, %" PRIu64 " MiB)",
             names[answered]->size(), why, u.seconds, u.resident >> 20);
  }
  return answered;
}

// Replaces each decorated name of `names` (one that starts with '?') by its
// complete undecorated form; a name the undecorator cannot read, one past
// PE_DECORATED_MOST, and every name when the undecorator cannot be started, stay as
// they are. `deaths` counts down the undecorators stopped in the caller's work;
// at 0 the names stay as they are.
void PeUndecorateNames(std::vector<std::string*> names, int& deaths) {
  // Only names starting with '?' and within PE_DECORATED_MOST are sent. An empty name is skipped
  // before its first character is read.
  std::vector<std::string*> asked;
  for (std::string* name : names)
    if (!name->empty() && (*name)[0] == '?' && name->size() <= PE_DECORATED_MOST) asked.push_back(name);
  if (asked.empty()) return;
  SUndecorator& u = Undecorator();
  // The lock is held through the whole batch, so another thread's exchange or PE_SetUndecorator
  // cannot interleave on the same socket.
  std::lock_guard<std::mutex> hold(u.lock);
  size_t next = 0;
  // Each stop skips the name it happened on and restarts for the rest. Example: with 10 names and
  // a death on index 3, next becomes 4 and deaths drops from 3 to 2. deaths is by reference, so
  // the budget spans the caller's several batches.
  while (next < asked.size() && deaths > 0) {
    if (!StartUndecorator(u)) return;
    // The name it stopped on stays; the next one goes on after it.
    next = AskUndecorator(u, asked, next);
    if (next < asked.size()) {
      ++next;
      --deaths;
    }
  }
}

// A single name gets a fresh budget of kUndecorateDeaths stops.
std::string PeUndecoratedName(std::string name) {
  int deaths = kUndecorateDeaths;
  // The name is changed in place through the pointer, and the copy taken by value is returned.
  PeUndecorateNames({&name}, deaths);
  return name;
}

// Writes the dump's lines.
class DumpWriter {
 public:
  DumpWriter(PeDumpSink sink, void* context) : mSink(sink), mContext(context) {}
  // The format indices are 2 and 3 because the implicit this counts as argument 1.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    const CStrFormatted line(format, args);
    va_end(args);
    mSink(mContext, line.Text());
  }
  void Banner(const char* title) {
    Line("-------------------------------");
    Line("\t%s", title);
    Line("-------------------------------");
    Line("%s", "");
  }

 private:
  PeDumpSink mSink;
  void* mContext;
};

// A time stamp as ctime writes it, without its line feed.
std::string StampText(uint32_t stamp) {
  // The stamp is read as seconds since the epoch and written in local time. ctime_r needs at least
  // 26 bytes, and 64 are given.
  time_t t = time_t(stamp);
  char text[64];
  if (!ctime_r(&t, text)) return "?";
  std::string s(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

struct FlagName {
  uint32_t flag;
  const char* text;
};

// Every field read here lies within the 20-byte file header, which PeView's constructor checked,
// so the readers return real values.
void DumpHeader(const PeView& pe, DumpWriter& out) {
  uint64_t fh = pe.FileHeader();
  out.Banner("HEADER");
  out.Line("Machine Type: ");
  uint32_t machine = pe.U16At(fh);
  const char* machineName = nullptr;
  switch (machine) {
    case 0x14C: machineName = "Intel 386"; break;
    case 0x14D: machineName = "Intel 486"; break;
    case 0x14E: machineName = "Intel Pentium"; break;
    case 0x160: machineName = "MIPS R3000 BigEndian"; break;
    case 0x162: machineName = "MIPS R3000 LittleEndian"; break;
    case 0x166: machineName = "MIPS R4000"; break;
    case 0x168: machineName = "MIPS R10000"; break;
    case 0x184: machineName = "DEC Alpha AXP"; break;
    case 0x1F0: machineName = "IBM PowerPC"; break;
  }
  // A machine code not listed is shown as a hexadecimal number.
  if (machineName)
    out.Line("%s", machineName);
  else
    out.Line("Unknown 0x%08X", machine);
  out.Line("Number of Sections: %u", pe.U16At(fh + 2));
  out.Line("TimeStamp: %s", StampText(pe.U32At(fh + 4)).c_str());
  out.Line("Debug Symbols Address: 0x%08X", pe.U32At(fh + 8));
  out.Line("Characteristics:");
  static const FlagName kFlags[] = {
      {0x1, "\tRelocations stripped"},
      {0x2, "\tExecutable"},
      {0x4, "\tLine Numbers stripped"},
      {0x8, "\tLocal Symbols Stripped"},
      {0x10, "\tAggressive Working Set Trimming"},
      {0x80, "\tBytes Reversed (Low)"},
      {0x100, "\t32-bit Machine"},
      {0x200, "\tDebug Info Stripped"},
      {0x400, "\tDon't Run From Removable Media"},
      {0x800, "\tDon't Run From Network Media"},
      {0x1000, "\tSystem/Driver File"},
      {0x2000, "\tDLL File"},
      {0x4000, "\tSingle-processor System Only"},
      {0x8000, "\tBytes Reversed (High)"},
  };
  uint32_t characteristics = pe.U16At(fh + 18);
  for (const FlagName& f : kFlags)
    if (characteristics & f.flag) out.Line("%s", f.text);
  out.Line("%s", "");
}

// False when the dump must end here.
bool DumpOptionalHeader(const PeView& pe, DumpWriter& out) {
  uint64_t o = pe.Optional();
  out.Banner("OPTHEADER");
  uint32_t magic = 0;
  // Any optional header that is not PE32 ends the whole dump, so sections, exports and imports are
  // not shown.
  if (!pe.U16(o, magic) || magic != kMagicPe32) {
    out.Line("File has invalid optional header signature");
    return false;
  }
  // Checking these 96 bytes once means every fixed field below, up to offset 95, reads real
  // values.
  if (!pe.Fits(o, kOptionalBase)) {
    out.Line("Optional header runs past the end of the image");
    return false;
  }
  auto u8 = [&](uint32_t at) {
    uint32_t v = 0;
    pe.U8(o + at, v);
    return v;
  };
  auto u16 = [&](uint32_t at) { return pe.U16At(o + at); };
  auto u32 = [&](uint32_t at) { return pe.U32At(o + at); };
  out.Line("Linker Version: %u.%u", u8(2), u8(3));
  out.Line("Code Size: %u", u32(4));
  out.Line("Initialized Data Size: %u", u32(8));
  out.Line("Uninitialized Data Size: %u", u32(12));
  out.Line("Entry Point: 0x%08X", u32(16));
  out.Line("Code Offset: 0x%08X", u32(20));
  out.Line("Initialized Data Offset: 0x%08X", u32(24));
  out.Line("Preferred Load Address: 0x%08X", u32(28));
  out.Line("Memory Section Alignment: 0x%08X", u32(32));
  out.Line("File Section Alignment: 0x%08X", u32(36));
  out.Line("OS Version: %u.%u", u16(40), u16(42));
  out.Line("Image Version: %u.%u", u16(44), u16(46));
  out.Line("Subsystem Version: %u.%u", u16(48), u16(50));
  out.Line("Win32 Version: %u", u32(52));
  out.Line("Image Memory Size: %u", u32(56));
  out.Line("Total Header Size: %u", u32(60));
  out.Line("Checksum: %u", u32(64));
  out.Line("Subsystem Type: ");
  switch (u16(68)) {
    case 1: out.Line("\tNative Driver"); break;
    case 2: out.Line("\tWin32 GUI"); break;
    case 3: out.Line("\tWin32 Console"); break;
    case 5: out.Line("\tOS/2 Console"); break;
    case 7: out.Line("\tPOSIX Console"); break;
    default: out.Line("\tUnknown 0x%08X", u16(68)); break;
  }
  out.Line("DLL Characteristics:");
  static const FlagName kDllFlags[] = {
      {0x1, "\tDLL Load"}, {0x8, "\tDLL Unload"}, {0x4, "\tThread Attach"}, {0x2, "\tThread Detach"}};
  for (const FlagName& f : kDllFlags)
    if (u16(70) & f.flag) out.Line("%s", f.text);
  out.Line("Stack Memory Reserved: 0x%08X", u32(72));
  out.Line("Stack Memory Committed: 0x%08X", u32(76));
  out.Line("Heap Memory Reserved: 0x%08X", u32(80));
  out.Line("Heap Memory Committed: 0x%08X", u32(84));
  out.Line("Loader Flags: 0x%08X", u32(88));
  out.Line("Number of Directory Entries: %u", u32(92));
  out.Line("Directory Entries:");
  // The walk is bounded both by the stated count and by the named directories. Directory checks
  // that each entry fits, and a cut table stops the walk with a message.
  uint32_t count = pe.DirectoryCount();
  for (uint32_t i = 0; i < count && i < kDirNames; ++i) {
    uint32_t rva, size;
    if (!pe.Directory(i, rva, size)) {
      out.Line("\tDirectory table runs past the end of the image");
      break;
    }
    // Directories of size 0 are left out.
    if (size) out.Line("\t%s: Address 0x%08X, Size %u", kDirectoryNames[i], rva, size);
  }
  out.Line("%s", "");
  return true;
}

void DumpSections(const PeView& pe, DumpWriter& out) {
  out.Banner("SECTION HEADERS");
  static const FlagName kLowFlags[] = {
      {0x20, "\tContains Code"},
      {0x40, "\tContains Initialized Data"},
      {0x80, "\tContains Uninitialized Data"},
      {0x200, "\tLinker Info"},
      {0x800, "\tLinker Removable"},
      {0x1000, "\tLinker Common Block Data"},
      {0x8000, "\tMemory Far Data"},
      {0x20000, "\tMemory Purgeable"},
      {0x40000, "\tMemory Locked"},
      {0x80000, "\tMemory Preload"},
  };
  static const FlagName kHighFlags[] = {
      {0x1000000, "\tLinker Extended"},
      {0x2000000, "\tMemory Discardable"},
      {0x4000000, "\tMemory No Caching"},
      {0x8000000, "\tMemory No Paging"},
      {0x10000000, "\tMemory Share All Instances"},
      {0x20000000, "\tExecute Access"},
      {0x40000000, "\tRead Access"},
      {0x80000000, "\tWrite Access"},
  };
  // The stated count may exceed what the image holds, so each header is checked before it is read.
  uint32_t count = pe.SectionCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t s = pe.Sections() + uint64_t(kSectionHeader) * i;
    if (!pe.Fits(s, kSectionHeader)) {
      out.Line("Section table runs past the end of the image");
      out.Line("%s", "");
      break;
    }
    // A section name fills up to 8 bytes with no NUL when full. The ninth, zeroed byte makes it a
    // C string.
    char name[9] = {};
    std::memcpy(name, pe.Base() + s, 8);
    // Control characters up to the first NUL become '?', as in PeView::Name.
    for (char* c = name; *c; ++c)
      if (uint8_t(*c) < 0x20 || *c == 0x7F) *c = '?';
    out.Line("Name: %s", name);
    out.Line("Obj Address / Bin Size: %u", pe.U32At(s + 8));
    out.Line("Memory Address: 0x%08X", pe.U32At(s + 12));
    out.Line("Data Size: %u", pe.U32At(s + 16));
    out.Line("Data Offset: 0x%08X", pe.U32At(s + 20));
    out.Line("Relocations: Count %u, Offset 0x%08X", pe.U16At(s + 32), pe.U32At(s + 24));
    out.Line("Line Numbers: Count %u, Offset 0x%08X", pe.U16At(s + 34), pe.U32At(s + 28));
    out.Line("Characteristics:");
    uint32_t flags = pe.U32At(s + 36);
    for (const FlagName& f : kLowFlags)
      if (flags & f.flag) out.Line("%s", f.text);
    // Bits 20 to 23 are printed as their raw 4-bit field value.
    if ((flags >> 20) & 0xF) out.Line("\tAlignment %u", (flags >> 20) & 0xF);
    for (const FlagName& f : kHighFlags)
      if (flags & f.flag) out.Line("%s", f.text);
    out.Line("%s", "");
  }
}

void DumpExports(const PeView& pe, DumpWriter& out, int& deaths) {
  out.Banner("EXPORTS");
  uint32_t rva = 0, size = 0;
  uint64_t e;
  // Directory 0 is used, and all 40 bytes of the export directory must be readable.
  if (pe.Directory(0, rva, size) && size && pe.Rva(rva, kExportDirectory, e)) {
    uint32_t base = pe.U32At(e + 16), functions = pe.U32At(e + 20), names = pe.U32At(e + 24);
    std::string binary;
    if (!pe.NameAtRva(pe.U32At(e + 12), binary)) binary = "(outside the image)";
    out.Line("TimeStamp: %s", StampText(pe.U32At(e + 4)).c_str());
    out.Line("Binary Name: %s", binary.c_str());
    out.Line("Base Ordinal: %u", base);
    out.Line("Number of Exports: %u", functions);
    out.Line("Number of Names: %u", names);
    // Each table must lie whole inside the image before any entry is read.
    uint64_t nameTable = 0, ordinalTable = 0, functionTable = 0;
    // The 0x3FFFFFFF bound keeps names * 4 within 32 bits, where 0x40000000 * 4 would wrap to 0.
    // Both the name and ordinal tables must fit whole. With no names the tables count as present.
    bool tables = names == 0 || (names <= 0x3FFFFFFFu && pe.Rva(pe.U32At(e + 32), names * 4, nameTable) &&
                                 pe.Rva(pe.U32At(e + 36), names * 2, ordinalTable));
    // A bad function table does not stop the dump; each export then shows RVA 0.
    bool functionsOk = functions != 0 && functions <= 0x3FFFFFFFu && pe.Rva(pe.U32At(e + 28), functions * 4, functionTable);
    if (!tables) {
      out.Line("Export tables lie outside the image");
    } else {
      struct Export {
        uint32_t index, codeRva;
        std::string name;
        bool decorated;
      };
      std::vector<Export> exports;
      for (uint32_t i = 0; i < names && i < kMaxEntries; ++i) {
        // The ordinal table gives an index into the function table. The ordinal shown is that
        // index plus the base.
        uint32_t index = pe.U16At(ordinalTable + 2ull * i);
        uint32_t codeRva = functionsOk && index < functions ? pe.U32At(functionTable + 4ull * index) : 0;
        std::string name;
        if (!pe.NameAtRva(pe.U32At(nameTable + 4ull * i), name)) name = "(outside the image)";
        // Whether a name is decorated is kept before undecoration, because an undecorated name no
        // longer starts with '?'.
        const bool decorated = name[0] == '?';
        exports.push_back({index, codeRva, std::move(name), decorated});
      }
      // The pointers are taken only after exports is complete, so no later growth of the vector
      // can move the names.
      std::vector<std::string*> shown;
      for (Export& x : exports) shown.push_back(&x.name);
      PeUndecorateNames(shown, deaths);
      for (const Export& x : exports) {
        out.Line("\t@%u (RVA 0x%08X): %s", x.index + base, x.codeRva, x.name.c_str());
        uint64_t code;
        if (x.decorated && pe.Rva(x.codeRva, 1, code)) {
          // The address shown lies within this process's view of the image, base plus offset.
          uintptr_t address = reinterpret_cast<uintptr_t>(pe.Base() + code);
          uint32_t op = 0, displacement = 0;
          // An incremental-linking thunk: show where the jump leads.
          if (pe.U8(code, op) && op == 0xE9 && pe.U32(code + 1, displacement))
            address = address + 5 + uintptr_t(intptr_t(int32_t(displacement)));
          out.Line("\t\t0x%08" PRIxPTR, address);
        }
      }
    }
  }
  out.Line("%s", "");
}

void DumpImports(const PeView& pe, DumpWriter& out, int& deaths) {
  out.Banner("IMPORTS");
  uint32_t rva = 0, size = 0;
  uint64_t d;
  uint32_t entries = 0;
  // The import table is directory 1. Descriptors are walked until an all-zero one, the end of the
  // image, or kMaxDescriptors.
  if (pe.Directory(1, rva, size) && size && pe.Rva(rva, kImportDescriptor, d)) {
    for (uint32_t k = 0; k < kMaxDescriptors; ++k, d += kImportDescriptor) {
      if (!pe.Fits(d, kImportDescriptor)) {
        out.Line("Import table runs past the end of the image");
        break;
      }
      uint32_t thunks = pe.U32At(d), stamp = pe.U32At(d + 4), chain = pe.U32At(d + 8), nameRva = pe.U32At(d + 12),
               slots = pe.U32At(d + 16);
      // The table ends at the first descriptor whose five fields are all zero.
      if (!thunks && !stamp && !chain && !nameRva && !slots) break;
      std::string library;
      if (!pe.NameAtRva(nameRva, library)) library = "(outside the image)";
      out.Line("Library: %s  ", library.c_str());
      if (stamp)
        out.Line("  TimeStamp: %s", StampText(stamp).c_str());
      else
        out.Line("  TimeStamp: Unbound");
      // The library's names, undecorated together.
      std::vector<std::string> names;
      for (uint32_t j = 0; entries < kMaxEntries; ++j, ++entries) {
        uint64_t at;
        uint32_t entry;
        // The lookup names come from the first field's array. An entry of 0, or one outside the
        // image, ends this library's list.
        if (!pe.Rva(thunks + 4 * j, 4, at) || !pe.U32(at, entry) || entry == 0) break;
        std::string name;
        uint64_t hint;
        // With the top bit set, the entry is an ordinal in its low 16 bits, shown as "@n".
        // Otherwise it is the RVA of a 2-byte hint followed by the name.
        if (entry & 0x80000000u)
          name = "@" + std::to_string(entry & 0xFFFF);
        else if (!pe.Rva(entry, 2, hint) || !pe.Name(hint + 2, name))
          name = "(outside the image)";
        names.push_back(std::move(name));
      }
      std::vector<std::string*> shown;
      for (std::string& name : names) shown.push_back(&name);
      // All of a library's names go to the undecorator as one batch before any is written.
      PeUndecorateNames(shown, deaths);
      for (size_t j = 0; j < names.size(); ++j) out.Line("  %zu: %s", j, names[j].c_str());
    }
  }
  out.Line("%s", "");
}

// The context is ignored; each line goes to the log.
void LogSink(void*, const char* line) { LOG_Logf("%s", line); }

}  // namespace

// Only the signatures, the file header and the start of the section table are checked here. Every
// later read is bounded by the size recorded in info.
bool PE_GetInfo(uintptr_t base, SPeInfo* info, bool file, uint32_t size) {
  if (!info || !base) return false;
  // All three pointers start at base, so PeView accepts the probe with offset 0 and can read from
  // the start of the image.
  SPeInfo probe = {reinterpret_cast<uint8_t*>(base), reinterpret_cast<uint8_t*>(base),
                   reinterpret_cast<uint8_t*>(base), file, size};
  PeView whole(&probe);
  uint32_t mz = 0, lfanew = 0, signature = 0, count = 0;
  if (!whole.U16(0, mz) || mz != 0x5A4D || !whole.U32(kDosLfanew, lfanew)) return false;
  if (!whole.U32(lfanew, signature) || signature != 0x00004550) return false;
  if (!whole.Fits(uint64_t(lfanew) + kFileHeader, 20)) return false;
  // Reading the directory count also shows that the optional header reaches the start of the
  // directories.
  if (!whole.U32(uint64_t(lfanew) + kOptionalHeader + kDirCountField, count)) return false;
  // Example: lfanew 0x80 and count 16 give 0x80 + 24 + 96 + 128 = 0x178.
  uint64_t sections = uint64_t(lfanew) + kOptionalHeader + kOptionalBase + 8ull * count;
  // Only the start of the section table is checked; each header is checked when it is read.
  if (sections > size) return false;
  info->base = probe.base;
  info->ntHeaders = probe.base + lfanew;
  info->sections = probe.base + sections;
  info->file = file;
  info->size = size;
  return true;
}

// This works only on mapped images and returns the address slot inside the image. Library and
// entry names are compared without regard to case, and entry names after undecoration.
uint32_t* PE_GetImportThunk(const SPeInfo* info, const char* library, const char* name) {
  if (!info || !library || !name || info->file) return nullptr;
  PeView pe(info);
  uint32_t magic = 0, rva = 0, size = 0;
  uint64_t d;
  if (!pe.Ok() || !pe.U16(pe.Optional(), magic) || magic != kMagicPe32) return nullptr;
  if (!pe.Directory(1, rva, size) || size == 0 || !pe.Rva(rva, kImportDescriptor, d)) return nullptr;
  uint32_t entries = 0;
  int deaths = kUndecorateDeaths;
  for (uint32_t k = 0; k < kMaxDescriptors && pe.Fits(d, kImportDescriptor); ++k, d += kImportDescriptor) {
    uint32_t thunks = pe.U32At(d), stamp = pe.U32At(d + 4), chain = pe.U32At(d + 8), nameRva = pe.U32At(d + 12),
             slots = pe.U32At(d + 16);
    if (!thunks && !stamp && !chain && !nameRva && !slots) break;
    std::string libraryName;
    // A library that does not match is skipped, but the walk goes on, so several descriptors for
    // the same library are all searched.
    if (!pe.NameAtRva(nameRva, libraryName) || strcasecmp(libraryName.c_str(), library) != 0) continue;
    // The library's names with their slots, undecorated together.
    std::vector<std::pair<std::string, uint64_t>> named;
    // entries is shared across libraries, as in DumpImports.
    for (uint32_t j = 0; entries < kMaxEntries; ++j, ++entries) {
      uint64_t at, slot;
      uint32_t entry;
      if (!pe.Rva(thunks + 4 * j, 4, at) || !pe.U32(at, entry) || entry == 0) break;
      // The slot array from the fifth field runs parallel to the thunks: slot j belongs to entry
      // j.
      if (!pe.Rva(slots + 4 * j, 4, slot)) break;
      std::string entryName;
      if (entry & 0x80000000u) {
        entryName = "@" + std::to_string(entry & 0xFFFF);
      } else {
        uint64_t hint;
        // An unreadable name is skipped and the walk goes on, where the dump would show a
        // placeholder.
        if (!pe.Rva(entry, 2, hint) || !pe.Name(hint + 2, entryName)) continue;
      }
      named.emplace_back(std::move(entryName), slot);
    }
    std::vector<std::string*> compared;
    for (auto& entry : named) compared.push_back(&entry.first);
    PeUndecorateNames(compared, deaths);
    for (const auto& entry : named)
      if (strcasecmp(entry.first.c_str(), name) == 0) return reinterpret_cast<uint32_t*>(info->base + entry.second);
  }
  return nullptr;
}

void PE_DumpInfoTo(const SPeInfo* info, PeDumpSink sink, void* context) {
  if (!sink) return;
  DumpWriter out(sink, context);
  PeView pe(info);
  // Ok checks only the pointers and the header offsets; the signatures are checked by PE_GetInfo.
  if (!pe.Ok()) {
    out.Line("PE_DumpInfo: no valid image");
    return;
  }
  DumpHeader(pe, out);
  if (!DumpOptionalHeader(pe, out)) return;
  DumpSections(pe, out);
  // Exports and imports share one budget of stopped undecorators.
  int deaths = kUndecorateDeaths;
  DumpExports(pe, out, deaths);
  DumpImports(pe, out, deaths);
  out.Banner("DONE");
}

void PE_DumpInfo(const SPeInfo* info) { PE_DumpInfoTo(info, LogSink, nullptr); }

const char* PE_UndecorateName(const char* name) {
  static std::string buffer;
  // The returned text lives in a static buffer until the next call; a null name is treated as "".
  buffer = PeUndecoratedName(name ? name : "");
  return buffer.c_str();
}

void PE_SetUndecorator(const char* program, double seconds, uint64_t resident) {
  SUndecorator& u = Undecorator();
  std::lock_guard<std::mutex> hold(u.lock);
  // A running undecorator is stopped so that its next start uses the new program and bounds. A
  // value of 0 or below brings back the default.
  StopUndecorator(u);
  u.program = program ? program : "";
  u.seconds = seconds > 0 ? seconds : kUndecorateSeconds;
  u.resident = resident > 0 ? resident : kUndecorateResident;
  u.saidWhy = false;
}

}  // namespace TRV
