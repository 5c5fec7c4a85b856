// A user script and any text a document reads through an archive are outside
// input: any bytes must read line by line and parse, or be refused, without harm.
#include <string>
#include <vector>

#include "mfc/Afx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Lines as an archive hands them out: together with their ends they are the input.
  {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load, 7);
    CString line;
    size_t total = 0, lines = 0;
    while (ar.ReadString(line)) {
      total += static_cast<size_t>(line.GetLength());
      ++lines;
    }
    if (total > size || lines > size + 1) __builtin_trap();
  }
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::vector<win32::UserAction> actions;
  std::string error;
  bool ok = mfc::ParsePlayScript(ar, "fuzz", actions, error);
  if (ok != error.empty()) __builtin_trap();
  return 0;
}
