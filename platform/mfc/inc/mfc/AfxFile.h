// Files and archives of the framework.
//
// CFile opens files for reading as a reader of untrusted input should: without
// waiting on a device (O_NONBLOCK), and only regular files. CSafeSaveFile is how
// documents are saved: the bytes go to a new temporary file beside the target,
// which replaces the target only once every write succeeded.
#pragma once

#include <string>
#include <vector>

#include "mfc/AfxCore.h"
#include "win32/FileSave.h"

// Why the file at path could not be opened for reading, the system having said
// error, as a clause a message puts after its own words ("Cannot open X: <why>"):
// "it does not exist", "it is a link to nothing there", "it is a folder", "it is
// not a regular file", "it cannot be read: permission denied", "out of memory",
// or the system's own text for error, in lower case.
std::string WhyNotOpened(const char* path, int error);

class CFile : public CObject {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  ~CFile() override;

  // Opens path. Reading refuses what is not a regular file. Writing without
  // modeCreate needs an existing file; modeCreate truncates unless modeNoTruncate.
  // FALSE (with error filled in when given) on failure.
  virtual BOOL Open(LPCTSTR path, UINT flags, CFileException* error = nullptr);
  // Up to count bytes; fewer at the end of the file. Throws CFileException* on a
  // read error.
  virtual UINT Read(void* buffer, UINT count);
  // All count bytes, or throws CFileException*.
  virtual void Write(const void* buffer, UINT count);
  virtual void Flush();
  // Closes the file; throws CFileException* when the close fails.
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;

  // The path given to Open (for a saving file: the target's path).
  virtual CString GetFilePath() const { return m_strFileName; }
  // The name after the last '/' or '\'.
  CString GetFileName() const;
  // The name without its extension.
  CString GetFileTitle() const;
  void SetFilePath(LPCTSTR path) { m_strFileName = path; }
  BOOL IsOpen() const { return m_hFile >= 0; }

  int m_hFile = -1;  // file descriptor; -1 when closed

 protected:
  [[noreturn]] void ThrowError(int cause, int osError) const;
  CString m_strFileName;
};

// A text file read line by line.
class CStdioFile : public CFile {
 public:
  // One line without its end (LF, CR LF or a CR alone) into text; FALSE at the
  // end of the file (a last line without an end is still returned).
  BOOL ReadString(CString& text);
  // Up to size - 1 bytes of one line, with its end; null at the end of the file.
  LPTSTR ReadString(LPTSTR buffer, UINT size);
  // The bytes of text, unchanged.
  void WriteString(LPCTSTR text);
  UINT Read(void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  void Close() override;
  void Abort() override;

 private:
  std::vector<char> m_pending;  // read but not yet handed out
  size_t m_next = 0;
  bool m_eof = false;
  bool Fill();
};

// A file in memory: starts empty, or with the given bytes.
class CMemFile : public CFile {
 public:
  CMemFile() = default;
  explicit CMemFile(std::string bytes) : m_bytes(std::move(bytes)) {}
  BOOL Open(LPCTSTR, UINT, CFileException* = nullptr) override { return TRUE; }
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}
  ULONGLONG GetLength() const override { return m_bytes.size(); }
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_pos; }
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  size_t m_pos = 0;
};

// Writes a file that replaces path only when all went well, through the
// window layer's one save helper (win32::FileSave): Open removes the temporaries
// of saves of path that were killed and makes a new temporary file beside path
// (unique name, O_EXCL | O_NOFOLLOW, the target's mode); Commit flushes it to
// disk, renames it over path and syncs the folder. Abort, or destruction without
// Commit, removes the temporary file and leaves path as it was. Open refuses a
// target that is not a regular file or that exists and may not be written, and a
// link at path (the error's m_lOsError is then ELOOP; the link and what it names
// stay as they are).
// GetFilePath is the target's path.
class CSafeSaveFile : public CFile {
 public:
  ~CSafeSaveFile() override;
  // Opens a save of a new file at path (one there is replaced after a question).
  BOOL Open(LPCTSTR path, UINT flags = modeCreate | modeWrite, CFileException* error = nullptr) override;
  // Opens a save of path whose file the caller knows as `known` (the bytes it
  // read or last wrote there, or none): a file there that is not so is replaced
  // only after the person says Yes to the save helper's question. A No fails the
  // open with m_lOsError ECANCELED, a refusal without a question ESTALE, and
  // m_strReason saying why. GetFilePath is then the file as the disk spells it.
  BOOL OpenKnown(LPCTSTR path, const win32::FileStamp& known, CFileException* error = nullptr);
  // The file as Commit left it: what the caller knows of it for its next save.
  const win32::FileStamp& Written() const { return m_save.Written(); }
  // Throws CFileException* when any step fails (the target is then unchanged).
  void Commit();
  void Close() override { Commit(); }
  void Abort() override;
  const std::string& TempPath() const { return m_temp; }

 private:
  win32::FileSave m_save;
  std::string m_temp;
};

// Reads or writes a document's data through a file.
class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };
  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsStoring() const { return (m_nMode & load) == 0; }
  BOOL IsLoading() const { return (m_nMode & load) != 0; }
  CFile* GetFile() const { return m_pFile; }

  // The bytes of text, no terminator, no translation.
  void WriteString(LPCTSTR text);
  // One line without its end (LF, CR LF or a CR alone); FALSE at the end (a last
  // line without an end is still returned).
  BOOL ReadString(CString& text);
  // The end of the line the last ReadString(CString&) gave: "\n", "\r\n", "\r",
  // or "" for a last line without one.
  const char* LastLineEnd() const { return m_lastLineEnd; }
  // Up to size - 1 bytes of one line with its end; null at the end.
  LPTSTR ReadString(LPTSTR buffer, UINT size);
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  // Writes what is buffered to the file (storing).
  void Flush();
  void Close();

  CObject* m_pDocument = nullptr;  // the document being read or written

 private:
  bool Fill();
  CFile* m_pFile;
  UINT m_nMode;
  size_t m_bufferSize;
  std::vector<char> m_buffer;  // storing: bytes to write; loading: bytes read
  size_t m_next = 0;           // loading: next byte of m_buffer
  bool m_eof = false;
  const char* m_lastLineEnd = "";  // see LastLineEnd
};
