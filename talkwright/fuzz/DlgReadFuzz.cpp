// Reads any bytes as a .dlg file with the shipped Properties.txt and checks:
// only a file that is not empty but gives no node is refused, and a refused file
// leaves no node; the same lines ended by carriage returns alone read to the
// same document; parent links stay acyclic and match the child lists; every section
// read comes back, in order, when the file written from it is read; the line
// matcher agrees
// with the plain rule (each definition in order); and a file written from what
// was read reads back to the same model and bytes, unless a written key line
// reads back as another key (a value or name holding " Key=" of a definition
// listed earlier), or a node links twice to one of its children (the second
// link is kept as a property, and properties are written before child lines, so
// the next read turns the other one into the property). The file layout cannot
// tell those apart.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "doc.h"
#include "win32/ModulePath.h"
#include "win32/TestDriver.h"

namespace {

using talkwright_fuzz::Check;
using talkwright_fuzz::CheckTree;
using talkwright_fuzz::PlainMatch;

struct Definitions {
  std::vector<std::string> names;
  PropertyMatcher matcher;
};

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

// Whether line reads back as the key it was written with.
bool ReadsAs(const std::vector<std::string>& names, const std::string& line, const std::string& key,
             const std::string& value) {
  size_t valueStart = 0;
  int d = PlainMatch(names, line, &valueStart);
  return d >= 0 && names[static_cast<size_t>(d)] == key && TrimLine(std::string_view(line).substr(valueStart)) == value;
}

bool ReadsBackTheSame(const CTalkwrightDoc& doc, const std::vector<std::string>& names) {
  for (const CNode* n : doc.Nodes()) {
    const std::string& name = n->GetName().Std();
    for (int i = 0; i < n->GetPropertyCount(); ++i) {
      const CProperty* p = n->GetProperty(i);
      if (p->IsLink())
        for (const CNode* c : n->Children())
          if (c->GetName() == p->GetValue()) return false;
      if (!p->GetName().IsEmpty() && !ReadsAs(names, p->GetText().Std(), p->GetName().Std(), p->GetValue().Std()))
        return false;
      if (p->IsLongText() && !ReadsAs(names, "SoundFile=." + name, "SoundFile", "." + name)) return false;
    }
    const std::string key = name == "Root" ? "Conversation" : "NextNode";
    for (const CNode* c : n->Children())
      if (!ReadsAs(names, key + "=" + c->GetName().Std(), key, c->GetName().Std())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTalkwrightDoc* first = [] {
    win32::SetProgramPath(TALKWRIGHT_DIR "/Talkwright");
    win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    return new CTalkwrightDoc;
  }();
  static CTalkwrightDoc* second = new CTalkwrightDoc;
  static std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int i = 0; i < first->GetDefinitionCount(); ++i) n.push_back(first->GetDefinition(i)->GetName().Std());
    Check(!n.empty());
    return n;
  }();
  static PropertyMatcher matcher = [] {
    PropertyMatcher m;
    m.Build(names);
    return m;
  }();

  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The matcher agrees with the plain rule on every line, lines split as the
  // reader splits them.
  const char* end = bytes.data() + bytes.size();
  for (const char* p = bytes.data(); p <= end;) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    std::string_view line(p, static_cast<size_t>(eol - p));
    size_t plainValue = 0;
    int plain = PlainMatch(names, line, &plainValue);
    PropertyMatcher::Match fast = matcher.Find(line);
    Check(fast.definition == plain && (plain < 0 || fast.valueStart == plainValue));
    if (eol == end) break;
    p = next;
  }

  if (!Read(*first, bytes)) {
    // Only a file that gives no node is refused, and it leaves none.
    Check(first->GetNodeCount() == 0 && !bytes.empty());
    return 0;
  }
  // A file that is not empty never turns silently into an empty document.
  Check(first->GetNodeCount() > 0 || bytes.empty());
  CheckTree(*first);
  const std::string once = Write(*first);
  const bool stable = ReadsBackTheSame(*first, names);
  // The same lines ended by carriage returns alone read to the same document.
  const std::string crOnly = talkwright_fuzz::WithCrLineEnds(bytes);
  Check(Read(*second, crOnly));
  Check(Names(*second) == Names(*first));
  Check(Write(*second) == once);
  Check(Read(*second, once));
  CheckTree(*second);
  Check(Names(*second) == Names(*first));
  const std::string twice = Write(*second);
  if (stable) Check(twice == once);
  return 0;
}
