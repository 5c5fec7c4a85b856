// Any bytes as Properties.txt, the property definitions: read after none, then
// a conversation read with them (the fuzz bytes themselves, and a small file
// naming every definition). No crash, no leak; definitions that hold a NUL or
// lack a name the editor reads itself are damaged and read no conversation
// (those names are then added, and the rest goes on); each line naming a
// definition by its key reads as a property of that definition; the same lines
// ended by carriage returns alone define the same names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

using talkwright_fuzz::Check;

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
       {"seed_mixed_ends", "Speaker=a\r\nLongText=b\rNextNode=c\n\r\nMood=d"},
       {"seed_byte_order_mark", "\xEF\xBB\xBF" "Speaker=Player\n\xEF\xBB\xBF" "Mood=x\nLongText=y\n"}});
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
  // Damaged exactly when the bytes hold a NUL or leave a name of the editor's
  // own undefined; then no conversation is read.
  bool lacksAKey = false;
  for (const char* key : CTalkwrightDoc::kKeysTheEditorReads) {
    bool defined = false;
    for (int i = 0; i < doc.GetDefinitionCount() && !defined; ++i) defined = doc.GetDefinition(i)->GetName().Std() == key;
    lacksAKey = lacksAKey || !defined;
  }
  const bool nul = bytes.find('\0') != std::string::npos;
  Check(doc.DefinitionsFault().empty() == (!nul && !lacksAKey));
  if (!doc.DefinitionsFault().empty()) {
    Read(doc, "[Root]\nNextNode=A\n[A]\n");
    Check(doc.Nodes().empty());
    // The names the editor reads itself, after the bytes' own, so that the lines
    // of the bytes' names are read as below.
    std::string keys;
    for (const char* key : CTalkwrightDoc::kKeysTheEditorReads) keys += "\n" + std::string(key) + "=<" + key + ">";
    CMemFile file(keys + "\n");
    CArchive ar(&file, CArchive::load);
    doc.ReadDefinitions(ar);
    Check(doc.DefinitionsFault().empty());
  }
  // The names read, the editor's own among them now.
  names.clear();
  named.clear();
  for (int i = 0; i < doc.GetDefinitionCount(); ++i) {
    names.push_back(doc.GetDefinition(i)->GetName().Std());
    named += names.back() + "=value\n";
  }
  // The lines are checked as the reader met them: after the section line, where
  // a byte-order mark a name starts with is part of the name.
  const std::string rootText = "[Root]\n" + named;
  Read(doc, rootText);
  talkwright_fuzz::CheckTree(doc);
  // Each line is a property of the definition its key names (the first of that
  // name), or free text when the shared rule reads no key there (a name that
  // makes the line a comment or a section); SoundFile lines are the save's, and
  // Root's links (to no node here) are kept as lines in their places.
  if (doc.GetNodeCount() == 1) {
    const CNode* root = doc.GetNode(0);
    int at = 0;
    bool sectionLine = true;
    conversationfile::ForEachLine(rootText, [&](std::string_view text) {
      if (sectionLine) {
        sectionLine = false;
        return;
      }
      const conversationfile::Line line = conversationfile::ReadLine(text);
      int first = -1;
      for (int d = 0; line.Kind == conversationfile::LineKind::Property && d < doc.GetDefinitionCount() && first < 0; ++d)
        if (doc.GetDefinition(d)->GetName().Std() == line.Name) first = d;
      if (first >= 0 && line.Name == "SoundFile") return;
      const CProperty* p = root->GetProperty(at++);
      // In Root only Conversation lines link; a NextNode line there is an ordinary one.
      if (first >= 0 && line.Name == conversationfile::LinkKeyOf("Root")) {
        Check(p != nullptr && p->GetName().Std() == line.Name && p->GetLinkOrder() >= 0);
        return;
      }
      Check(p != nullptr);
      if (first < 0) Check(p->GetName().IsEmpty());
      else Check(p->GetName().Std() == line.Name && p->GetDefinition() == doc.GetDefinition(first)->GetDefinition());
    });
    Check(at == root->GetPropertyCount());
  }
  Read(doc, bytes);
  talkwright_fuzz::CheckTree(doc);
  talkwright_fuzz::ForgetBoxes();
  return 0;
}
