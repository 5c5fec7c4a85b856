// A user script and any text a document reads through an archive are outside
// input: any bytes must read line by line and parse, or be refused, without harm.
// A line ends at LF, CR LF or a CR alone, wherever the archive's buffer cuts.
#include <string>
#include <vector>

#include "mfc/Afx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Lines as an archive hands them out: together with their ends they are the input.
  std::vector<std::string> lines;
  {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load, 7);
    CString line;
    size_t total = 0;
    while (ar.ReadString(line)) {
      total += static_cast<size_t>(line.GetLength());
      lines.push_back(line.Std());
    }
    if (total > size || lines.size() > size + 1) __builtin_trap();
  }
  // The same lines, whatever the buffer, and the same again when each is ended by
  // a carriage return alone.
  {
    std::string cr;
    for (const std::string& l : lines) cr += l + '\r';
    for (const std::string* text : {&bytes, &cr}) {
      CMemFile file(*text);
      CArchive ar(&file, CArchive::load, 1 << 16);
      CString line;
      size_t at = 0;
      while (ar.ReadString(line)) {
        if (at >= lines.size() || line.Std() != lines[at]) __builtin_trap();
        ++at;
      }
      if (at != lines.size()) __builtin_trap();
    }
  }
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::vector<win32::UserAction> actions;
  std::string error;
  bool ok = mfc::ParsePlayScript(ar, "fuzz", actions, error);
  if (ok != error.empty()) __builtin_trap();
  return 0;
}
