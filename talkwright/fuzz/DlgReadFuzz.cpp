// Reads any bytes as a .dlg file with the shipped Properties.txt and checks:
// only a file that is not empty but gives no node is refused, and a refused file
// leaves no node; the same lines ended by carriage returns alone read to the
// same document; parent links stay acyclic and match the child lists; every
// section read comes back, in order, when the file written from it is read; the
// file written reads back to the same model and bytes; and what the runtime
// reads of the written file (each section's key lines, by the shared rule) is
// what it reads of the bytes, but the SoundFile lines the save writes anew.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ConversationTable.h"
#include "FuzzSupport.h"
#include "doc.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

namespace {

using talkwright_fuzz::Check;
using talkwright_fuzz::CheckTree;

// False when the reader refused the bytes as no conversation.
bool Read(CTalkwrightDoc& doc, const std::string& bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  try {
    doc.Serialize(ar);
  } catch (CUserException* e) {
    e->Delete();
    // The box was answered; a fresh session keeps the history from growing.
    win32::ScriptedUser::Reset();
    win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    return false;
  }
  return true;
}

std::vector<std::string> Names(const CTalkwrightDoc& doc) {
  std::vector<std::string> names;
  for (const CNode* n : doc.Nodes()) names.push_back(n->GetName().Std());
  return names;
}

std::string Write(CTalkwrightDoc& doc) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
  }
  return file.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTalkwrightDoc* first = [] {
    win32::SetProgramPath(TALKWRIGHT_DIR "/Talkwright");
    win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    return new CTalkwrightDoc;
  }();
  static CTalkwrightDoc* second = new CTalkwrightDoc;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!Read(*first, bytes)) {
    // Only a file that gives no node is refused, and it leaves none.
    Check(first->GetNodeCount() == 0 && !bytes.empty());
    return 0;
  }
  // A file that is not empty never turns silently into an empty document.
  Check(first->GetNodeCount() > 0 || bytes.empty());
  CheckTree(*first);
  const std::string once = Write(*first);
  // The save changes nothing the runtime reads, but the SoundFile lines.
  Check(conversationtable::GameReading(once) == conversationtable::GameReading(bytes));
  // The same lines ended by carriage returns alone read to the same document,
  // saved in those line ends (and, its last line ended, with the empty lines
  // after it that a file whose last line has no end cannot hold).
  const std::string crOnly = talkwright_fuzz::WithCrLineEnds(bytes);
  Check(Read(*second, crOnly));
  Check(Names(*second) == Names(*first));
  const auto withoutEmptyEnd = [](std::string s) {
    while (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
  };
  Check(withoutEmptyEnd(Write(*second)) == withoutEmptyEnd(talkwright_fuzz::WithCrLineEnds(once)));
  Check(Read(*second, once));
  CheckTree(*second);
  Check(Names(*second) == Names(*first));
  const std::string twice = Write(*second);
  Check(twice == once);
  return 0;
}
