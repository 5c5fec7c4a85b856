// Any bytes as Properties.txt, the property definitions: read after none, then
// a conversation read with them (the fuzz bytes themselves, and a small file
// naming every definition). No crash, no leak; the matcher finds, for each
// line, the first definition that the plain rule finds; the same lines ended by
// carriage returns alone define the same names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

using talkwright_fuzz::Check;
using talkwright_fuzz::PlainMatch;

namespace {

void Read(CTalkwrightDoc& doc, const std::string& bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  try {
    doc.Serialize(ar);
  } catch (CUserException* e) {
    e->Delete();  // text without a section: refused, nothing kept
    Check(doc.Nodes().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  talkwright_fuzz::SeedCorpusFolders(
      *argc, *argv,
      {{"seed_shipped", "Speaker=Speaker=Player,Tobel\nLongText=LongText=text\nNextNode=NextNode=node\n"},
       {"seed_nameless", std::string("=x\n  =y\nNo equals here\n\0=\0\n", 27)},
       {"seed_many", std::string(size_t(1) << 16, 'A') + "=\n" + std::string(20000, '\n')},
       {"seed_cr_only", "Speaker=<speaker>\rLongText=<line>\rNextNode=node\r\r=x\r"},
       {"seed_mixed_ends", "Speaker=a\r\nLongText=b\rNextNode=c\n\r\nMood=d"}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    // A folder without Properties.txt: each document starts with no definitions.
    win32::SetProgramPath((talkwright_fuzz::Folder() + "/Talkwright").c_str());
    talkwright_fuzz::ForgetBoxes();  // "Unable to open file Properties.txt"
    return true;
  }();
  (void)ready;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CTalkwrightDoc doc;
  Check(doc.GetDefinitionCount() == 0);
  {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    doc.ReadDefinitions(ar);
  }
  std::vector<std::string> names;
  std::string named;
  for (int i = 0; i < doc.GetDefinitionCount(); ++i) {
    names.push_back(doc.GetDefinition(i)->GetName().Std());
    Check(!names.back().empty());
    named += names.back() + "=value\n";
  }
  PropertyMatcher matcher;
  matcher.Build(names);
  for (std::string_view text : {std::string_view(named), std::string_view(bytes)}) {
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p <= end;) {
      const char* next;
      const char* eol = textline::LineEnd(p, end, &next);
      std::string_view one(p, static_cast<size_t>(eol - p));
      size_t valueStart = 0;
      Check(matcher.Find(one).definition == PlainMatch(names, one, &valueStart));
      if (eol == end) break;
      p = next;
    }
  }
  // The same lines ended by carriage returns alone define the same names.
  {
    CTalkwrightDoc cr;
    CMemFile file(talkwright_fuzz::WithCrLineEnds(bytes));
    CArchive ar(&file, CArchive::load);
    cr.ReadDefinitions(ar);
    Check(cr.GetDefinitionCount() == doc.GetDefinitionCount());
    for (int i = 0; i < cr.GetDefinitionCount(); ++i)
      Check(cr.GetDefinition(i)->GetName() == doc.GetDefinition(i)->GetName());
  }
  Read(doc, "[Root]\n" + named);
  talkwright_fuzz::CheckTree(doc);
  Read(doc, bytes);
  talkwright_fuzz::CheckTree(doc);
  talkwright_fuzz::ForgetBoxes();
  return 0;
}
