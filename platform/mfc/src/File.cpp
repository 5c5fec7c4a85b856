#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mfc/AfxFile.h"
#include "textline/LineEnd.h"

namespace {

// The next line of a reader's buffer, by the rule every text reader shares: a
// line ends at LF, CR LF or a CR alone. `buffer` from `next` on holds what is
// read and not yet handed out; `fill` reads more onto its end (and may move what
// is left to the front, setting `next` to 0), false at the end of the input.
// Sets `length` to the line's length without its end and `advance` to its length
// with it; false when nothing is left. Bytes already looked at are not looked at
// again, so a long line costs its length, not its square.
template <class Fill>
bool NextLine(const std::vector<char>& buffer, const size_t& next, Fill&& fill, size_t& length, size_t& advance) {
  size_t looked = 0;  // bytes after next that hold no line end
  for (;;) {
    const char* p = buffer.data() + next;
    const char* end = buffer.data() + buffer.size();
    const char* after;
    const char* eol = textline::LineEnd(p + looked, end, &after);
    if (textline::LineEndStands(eol, end) || !fill()) {
      if (p == end) return false;
      length = size_t(eol - p);
      advance = size_t(after - p);
      return true;
    }
    looked = size_t(eol - p);
  }
}

// Up to size - 1 bytes of the next line, its end included, into text; false at
// the end of the input.
template <class Fill>
bool NextLineBytes(const std::vector<char>& buffer, size_t& next, Fill&& fill, LPTSTR text, UINT size) {
  size_t length = 0, advance = 0;
  if (!NextLine(buffer, next, fill, length, advance)) return false;
  size_t n = std::min<size_t>(advance, size - 1);
  std::memcpy(text, buffer.data() + next, n);
  text[n] = '\0';
  next += n;
  return true;
}

// Writes all of data; false on an error.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int CauseOf(int err) {
  switch (err) {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return CFileException::badPath;
    case EACCES:
    case EPERM:
    case EROFS: return CFileException::accessDenied;
    case EMFILE: return CFileException::tooManyOpenFiles;
    case ENOSPC: return CFileException::diskFull;
    default: return CFileException::genericException;
  }
}

void Fill(CFileException* error, int cause, int err, LPCTSTR path) {
  if (!error) return;
  error->m_cause = cause;
  error->m_lOsError = err;
  error->m_strFileName = path;
}

// The cause of a failed save from the save's own words.
int CauseOfSave(const std::string& error) {
  if (error == "Access denied") return CFileException::accessDenied;
  if (error == "File not found") return CFileException::fileNotFound;
  if (error == "Disk full") return CFileException::diskFull;
  return CFileException::genericException;
}

}  // namespace

// ---- CFile --------------------------------------------------------------------

CFile::~CFile() {
  if (m_hFile >= 0) close(m_hFile);
}

std::string WhyNotOpened(const char* path, int error) {
  if (error == ENOMEM) return "out of memory";
  struct stat st {};
  if (!path || lstat(path, &st) != 0) return errno == ENOENT || !path ? "it does not exist" : "it cannot be reached";
  if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return "it is a link to nothing there";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (error == EACCES || error == EPERM) return "it cannot be read: permission denied";
  std::string why = error > 0 ? strerror(error) : "it cannot be read";
  if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z') why[0] = static_cast<char>(why[0] - 'A' + 'a');
  return why;
}

BOOL CFile::Open(LPCTSTR path, UINT flags, CFileException* error) {
  if (m_hFile >= 0) Abort();
  if (!path || !*path) {
    Fill(error, CFileException::badPath, ENOENT, path);
    return FALSE;
  }
  m_strFileName = path;
  UINT access = flags & 3;
  // A FIFO or device is never waited on, and a file opened to be written is never
  // reached through a link nor emptied before it is known to be a regular file.
  int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (access == modeRead) {
    oflags |= O_RDONLY;
  } else {
    oflags |= (access == modeWrite ? O_WRONLY : O_RDWR) | O_NOFOLLOW;
    if (flags & modeCreate) oflags |= O_CREAT;
  }
  int fd = open(path, oflags, 0666);
  if (fd < 0) {
    Fill(error, CauseOf(errno), errno, path);
    return FALSE;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fill(error, CFileException::accessDenied, EINVAL, path);
    return FALSE;
  }
  if (access != modeRead && (flags & modeCreate) && !(flags & modeNoTruncate) && ftruncate(fd, 0) != 0) {
    Fill(error, CauseOf(errno), errno, path);
    close(fd);
    return FALSE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_hFile = fd;
  return TRUE;
}

void CFile::ThrowError(int cause, int osError) const {
  throw new CFileException(cause, osError, m_strFileName);
}

UINT CFile::Read(void* buffer, UINT count) {
  if (m_hFile < 0) ThrowError(CFileException::genericException, EBADF);
  for (;;) {
    ssize_t n = read(m_hFile, buffer, count);
    if (n >= 0) return static_cast<UINT>(n);
    if (errno != EINTR) ThrowError(CauseOf(errno), errno);
  }
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_hFile < 0) ThrowError(CFileException::genericException, EBADF);
  if (!WriteAll(m_hFile, static_cast<const char*>(buffer), count)) ThrowError(CauseOf(errno), errno);
}

void CFile::Flush() {}

void CFile::Close() {
  if (m_hFile < 0) return;
  int fd = m_hFile;
  m_hFile = -1;
  if (close(fd) != 0) ThrowError(CauseOf(errno), errno);
}

void CFile::Abort() {
  if (m_hFile >= 0) close(m_hFile);
  m_hFile = -1;
}

ULONGLONG CFile::GetLength() const {
  struct stat st {};
  if (m_hFile < 0 || fstat(m_hFile, &st) != 0) return 0;
  return static_cast<ULONGLONG>(st.st_size);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  off_t r = lseek(m_hFile, offset, from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END));
  if (r < 0) ThrowError(CFileException::badSeek, errno);
  return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetPosition() const {
  off_t r = m_hFile >= 0 ? lseek(m_hFile, 0, SEEK_CUR) : -1;
  return r < 0 ? 0 : static_cast<ULONGLONG>(r);
}

CString CFile::GetFileName() const {
  CString path = GetFilePath();
  int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
  return path.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

// ---- CStdioFile -----------------------------------------------------------------

bool CStdioFile::Fill() {
  if (m_eof) return false;
  if (m_next > 0) {
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_next));
    m_next = 0;
  }
  char chunk[4096];
  UINT n = CFile::Read(chunk, sizeof chunk);
  if (n == 0) {
    m_eof = true;
    return false;
  }
  m_pending.insert(m_pending.end(), chunk, chunk + n);
  return true;
}

BOOL CStdioFile::ReadString(CString& text) {
  size_t length = 0, advance = 0;
  if (!NextLine(m_pending, m_next, [this] { return Fill(); }, length, advance)) {
    text = CString();
    return FALSE;
  }
  text = CString(std::string(m_pending.data() + m_next, length));
  m_next += advance;
  return TRUE;
}

LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT size) {
  if (!buffer || size == 0) return nullptr;
  if (size == 1) {
    buffer[0] = '\0';
    return nullptr;
  }
  return NextLineBytes(m_pending, m_next, [this] { return Fill(); }, buffer, size) ? buffer : nullptr;
}

void CStdioFile::WriteString(LPCTSTR text) {
  if (text) Write(text, static_cast<UINT>(strlen(text)));
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  UINT done = 0;
  while (done < count && m_next < m_pending.size()) static_cast<char*>(buffer)[done++] = m_pending[m_next++];
  if (done < count) done += CFile::Read(static_cast<char*>(buffer) + done, count - done);
  return done;
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  if (from == current) offset -= static_cast<LONGLONG>(m_pending.size() - m_next);
  m_pending.clear();
  m_next = 0;
  m_eof = false;
  return CFile::Seek(offset, from);
}

void CStdioFile::Close() {
  m_pending.clear();
  m_next = 0;
  m_eof = false;
  CFile::Close();
}

void CStdioFile::Abort() {
  m_pending.clear();
  m_next = 0;
  m_eof = false;
  CFile::Abort();
}

// ---- CMemFile -------------------------------------------------------------------

UINT CMemFile::Read(void* buffer, UINT count) {
  size_t n = std::min<size_t>(count, m_bytes.size() - std::min(m_pos, m_bytes.size()));
  memcpy(buffer, m_bytes.data() + m_pos, n);
  m_pos += n;
  return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (m_pos > m_bytes.size()) m_bytes.resize(m_pos);
  m_bytes.replace(m_pos, std::min<size_t>(count, m_bytes.size() - m_pos), static_cast<const char*>(buffer), count);
  m_pos += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == begin ? 0 : (from == current ? static_cast<LONGLONG>(m_pos) : static_cast<LONGLONG>(m_bytes.size()));
  LONGLONG at = base + offset;
  if (at < 0) ThrowError(CFileException::badSeek, EINVAL);
  m_pos = static_cast<size_t>(at);
  return m_pos;
}

// ---- CSafeSaveFile ----------------------------------------------------------------

CSafeSaveFile::~CSafeSaveFile() { Abort(); }

BOOL CSafeSaveFile::Open(LPCTSTR path, UINT, CFileException* error) { return OpenKnown(path, win32::FileStamp(), error); }

BOOL CSafeSaveFile::OpenKnown(LPCTSTR path, const win32::FileStamp& known, CFileException* error) {
  Abort();
  if (!path || !*path) {
    Fill(error, CFileException::badPath, ENOENT, path);
    return FALSE;
  }
  m_strFileName = path;
  if (!m_save.Begin(path, win32::NewFileMode(), known)) {
    // A link at the name is told apart (ELOOP), so that the box can name it; a
    // file another program changed, by what the save did about it.
    const int os = m_save.TargetIsLink() ? ELOOP : m_save.Changed() ? m_save.ErrorNumber() : EACCES;
    Fill(error, CauseOfSave(m_save.Error()), os, m_save.TargetPath().c_str());
    if (error) error->m_strReason = m_save.Reason().c_str();
    return FALSE;
  }
  m_strFileName = m_save.TargetPath().c_str();
  m_hFile = m_save.Fd();
  m_temp = m_save.TempPath();
  return TRUE;
}

void CSafeSaveFile::Commit() {
  if (m_hFile < 0) return;
  m_hFile = -1;  // the save closes it
  m_temp.clear();
  if (!m_save.Commit()) {
    auto* error = new CFileException(CauseOfSave(m_save.Error()), m_save.ErrorNumber() > 0 ? m_save.ErrorNumber() : EIO,
                                     m_strFileName);
    error->m_strReason = m_save.Reason().c_str();
    throw error;
  }
}

void CSafeSaveFile::Abort() {
  m_hFile = -1;  // the save closes it
  m_save.Abandon();
  m_temp.clear();
}

// ---- CArchive -------------------------------------------------------------------

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void*)
    : m_pFile(file), m_nMode(mode), m_bufferSize(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 4096) {}

CArchive::~CArchive() {
  // A store that was not closed is flushed unless asked not to; errors are lost
  // here, so the framework always closes explicitly.
  if (IsStoring() && !(m_nMode & bNoFlushOnDelete) && m_pFile) {
    try {
      Flush();
    } catch (CException* e) {
      e->Delete();
    }
  }
}

void CArchive::Write(const void* buffer, UINT count) {
  if (!IsStoring()) throw new CArchiveException(CArchiveException::readOnly);
  const char* p = static_cast<const char*>(buffer);
  // A block at least as large as the buffer goes straight to the file.
  if (count >= m_bufferSize && m_pFile) {
    Flush();
    m_pFile->Write(p, count);
    return;
  }
  m_buffer.insert(m_buffer.end(), p, p + count);
  if (m_buffer.size() >= m_bufferSize) Flush();
}

void CArchive::WriteString(LPCTSTR text) {
  if (text) Write(text, static_cast<UINT>(strlen(text)));
}

void CArchive::Flush() {
  if (!IsStoring() || m_buffer.empty() || !m_pFile) return;
  // The buffer is emptied whatever the write does (a failed write is not tried
  // again), and keeps its room for the next block.
  struct Emptied {
    std::vector<char>& buffer;
    ~Emptied() { buffer.clear(); }
  } emptied{m_buffer};
  m_pFile->Write(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
}

void CArchive::Close() {
  Flush();
  m_pFile = nullptr;
}

bool CArchive::Fill() {
  if (m_eof || !m_pFile) return false;
  if (m_next > 0) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_next));
    m_next = 0;
  }
  size_t old = m_buffer.size();
  m_buffer.resize(old + m_bufferSize);
  UINT n = m_pFile->Read(m_buffer.data() + old, static_cast<UINT>(m_bufferSize));
  m_buffer.resize(old + n);
  if (n == 0) m_eof = true;
  return n > 0;
}

UINT CArchive::Read(void* buffer, UINT count) {
  if (!IsLoading()) throw new CArchiveException(CArchiveException::writeOnly);
  UINT done = 0;
  while (done < count) {
    if (m_next >= m_buffer.size() && !Fill()) break;
    size_t n = std::min<size_t>(count - done, m_buffer.size() - m_next);
    memcpy(static_cast<char*>(buffer) + done, m_buffer.data() + m_next, n);
    m_next += n;
    done += static_cast<UINT>(n);
  }
  return done;
}

BOOL CArchive::ReadString(CString& text) {
  if (!IsLoading()) throw new CArchiveException(CArchiveException::writeOnly);
  size_t length = 0, advance = 0;
  if (!NextLine(m_buffer, m_next, [this] { return Fill(); }, length, advance)) {
    text = CString();
    return FALSE;
  }
  text = CString(std::string(m_buffer.data() + m_next, length));
  const size_t end = advance - length;
  m_lastLineEnd = end == 2 ? "\r\n" : end == 0 ? "" : m_buffer[m_next + length] == '\r' ? "\r" : "\n";
  m_next += advance;
  return TRUE;
}

LPTSTR CArchive::ReadString(LPTSTR buffer, UINT size) {
  if (!buffer || size == 0) return nullptr;
  if (size == 1) {
    buffer[0] = '\0';
    return nullptr;
  }
  return NextLineBytes(m_buffer, m_next, [this] { return Fill(); }, buffer, size) ? buffer : nullptr;
}
