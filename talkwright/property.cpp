#include "property.h"

#include "resources.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "conversationfile/ConversationFile.h"
#include "doc.h"
#include "folder.h"
#include "win32/Resources.h"

CString CProperty::GetText() const {
  if (m_name.IsEmpty()) return m_value;
  return m_name + "=" + m_value;
}

// ---- the property dialog ---------------------------------------------------------------------

namespace {

const char kFreeLineDefinition[] = "Blank or // Comment";

// Why the game cannot follow a line key=value that links to a node (NextNode,
// AbortNode, ResumeNode) in the node named node (empty: not known) of doc, as
// the box says it; empty when it can. The game links to the node of its value's
// first token, in this file unless the token names another ("File.Node"), by
// the name as written, the case of its letters included; a node of another file
// of the folder is looked for there, as the game reads the folder. Root and the
// speakers' sections are no nodes to it; a speaker's section reads no NextNode line, and
// Root reads only its Conversation lines as links.
std::string LinkLineFault(const CTalkwrightDoc& doc, std::string_view node, std::string_view key, std::string_view value) {
  const CNode* from = node.empty() ? nullptr : doc.FindNode(node);
  const std::string k(key);
  const bool vowel = !k.empty() && std::string_view("AEIOU").find(k.front()) != std::string_view::npos;
  const std::string a = std::string(vowel ? "An " : "A ") + k;  // "An AbortNode", "A ResumeNode"
  if (!node.empty() && conversationfile::LinkKeyOf(node) != "NextNode") {
    if (key == "NextNode")
      return "A NextNode line in " + std::string(node) + " links nothing: its conversations start at its Conversation lines, "
             "which its children in the tree become.";
    return a + " line in " + std::string(node) + " is read by nobody: the game reads " + k +
           " lines in nodes and in speakers' sections.";
  }
  if (from && doc.KindOf(from) == conversationfile::SectionKind::Participant && key == "NextNode")
    return "A NextNode line in " + std::string(node) + " links nothing: a Controller line of Root names it, so it is a "
           "speaker's section, where the game reads no link.";
  std::string_view line = conversationfile::ValueText(value);
  const std::string_view target = conversationfile::NextToken(line, conversationfile::kTokenSeparator);
  if (target.empty()) return a + " line needs the name of the node it links to.";
  const conversationfile::Reference to = conversationfile::ReadReference(target);
  const std::string head = k + "=" + std::string(target) + " links to no node: ";
  if (to.Scoped && to.File.empty()) return head + "a '.' names a node of another file (File.Node), and no file is named before it.";
  if (!conversationfile::NamesThisFile(to, doc.Title())) {
    // A node of another file of the folder, as the game finds it there; an
    // untitled document has no folder to look in.
    if (doc.GetPathName().IsEmpty()) return std::string();
    const std::shared_ptr<const PlayedFolder> reading = doc.Reading();
    const PlayedFolder& folder = *reading;
    const conversationfile::ConversationFolder& game = folder.Game();
    const size_t file = game.FileReferenced(to.File);
    if (file == conversationfile::FolderFile::npos)
      return head + "the folder has no file " + std::string(to.File) + "." + folder.OtherFiles()->extension + ".";
    if (game.Reference(folder.OwnFile(), target, true)) return std::string();
    if (const conversationfile::SectionPlace section = game.Reference(folder.OwnFile(), target, false))
      if (const char* why = conversationfile::LinkTargetFault(game.KindOf(section))) return head + why;
    return head + game.File(file).Name() + " has no node named " + std::string(to.Node) + ".";
  }
  if (const CNode* found = doc.FindNode(to.Node)) {
    if (const char* why = conversationfile::LinkTargetFault(doc.KindOf(found))) return head + why;
    return std::string();
  }
  const CNode* sameLetters = nullptr;
  for (const CNode* n : doc.Nodes())
    if (conversationfile::SameName(n->GetName().Std(), to.Node)) {
      sameLetters = n;
      break;
    }
  std::string text = head + "this file has no node named " + std::string(to.Node);
  if (sameLetters) text += " (a link finds a node by its name as written: " + sameLetters->GetName().Std() + " differs in the case of its letters)";
  return text + ".";
}

// Why a Controller line of value in the node named node (empty: not known) of
// doc is not one the game reads as a participant, as the box says it; empty
// when it is. The game reads Controller lines in Root only, each naming a
// section of this file, which it then reads as the speaker: a node a link
// reaches is said no more, so only one that says nothing may become it. A name
// no section has makes the speaker's section when Root takes the line.
std::string ControllerFault(const CTalkwrightDoc& doc, std::string_view node, std::string_view value) {
  if (!node.empty() && node != "Root")
    return "A Controller line in " + std::string(node) + " names no speaker: the game reads them in Root only.";
  std::string_view line = conversationfile::ValueText(value);
  const std::string_view name = conversationfile::NextToken(line, conversationfile::kTokenSeparator);
  if (name.empty()) return "A Controller line needs the name of the section of the speaker it names.";
  const CNode* section = doc.FindNode(name);
  if (!section) {
    if (const char* why = conversationfile::NodeNameFault(name))
      return "Controller=" + std::string(name) + " names no section of this file, and none can be made for it: " + why;
    if (name == "Root")
      return "Controller=Root names Root, where the game reads the file's speakers and topics, not a speaker's section.";
    return std::string();
  }
  if (doc.KindOf(section) == conversationfile::SectionKind::Root)
    return "Controller=Root names Root, where the game reads the file's speakers and topics, not a speaker's section.";
  if (const std::string link = doc.LinkTo(section);
      !link.empty() && doc.KindOf(section) == conversationfile::SectionKind::Node && !doc.MayBecomeSpeakerSection(section))
    return "Controller=" + std::string(name) + " would make [" + std::string(name) +
           "] a speaker's section, which the game reads as the speaker, never as a line to say, and follows no link to; "
           "it holds lines a node says or leads to other nodes (only a node holding nothing but Speaker lines becomes a "
           "speaker's section), and this line links to it:\n" + link;
  return std::string();
}

}  // namespace

void RegisterPropertyDialog() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace win32::dlg;
  win32::DialogTemplate d;
  d.caption = "Node Property";
  d.cx = 250;
  d.cy = 170;
  d.items = {
      LText("&Property:", IDC_STATIC, 7, 7, 60, 8),
      ListBox(CPropertyProperties::IDC_NAMES, 7, 18, 100, 124, WS_VSCROLL | WS_TABSTOP),
      LText("", CPropertyProperties::IDC_USAGE, 115, 18, 128, 40),
      LText("Values in &use:", IDC_STATIC, 115, 64, 128, 8),
      ComboBox(CPropertyProperties::IDC_VALUES, 115, 75, 128, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL),
      LText("&Value:", IDC_STATIC, 115, 96, 128, 8),
      EditText(CPropertyProperties::IDC_VALUE, 115, 107, 128, 12, ES_AUTOHSCROLL),
      DefPushButton("OK", IDOK, 139, 149, 50, 14),
      PushButton("Cancel", IDCANCEL, 193, 149, 50, 14),
  };
  win32::RegisterDialogTemplate(nullptr, CPropertyProperties::IDD, d);
}

BEGIN_MESSAGE_MAP(CPropertyProperties, CDialog)
  ON_LBN_SELCHANGE(IDC_NAMES, OnNameChanged)
  ON_CBN_SELCHANGE(IDC_VALUES, OnValueChosen)
  ON_CONTROL(CBN_DROPDOWN, IDC_VALUES, OnValueListOpened)
  ON_CONTROL(CBN_SELENDCANCEL, IDC_VALUES, OnValueListCancelled)
  ON_CONTROL(CBN_SELENDOK, IDC_VALUES, OnValueListDone)
END_MESSAGE_MAP()

CPropertyProperties::CPropertyProperties(const CProperty& property, const CTalkwrightDoc* doc, CWnd* parent)
    : CDialog(IDD, parent), m_property(property), m_doc(doc) {
  RegisterPropertyDialog();
}

BOOL CPropertyProperties::OnInitDialog() {
  CDialog::OnInitDialog();
  m_names.SubclassDlgItem(IDC_NAMES, this);
  m_values.SubclassDlgItem(IDC_VALUES, this);
  m_names.AddString("[None]");
  int chosen = 0;
  for (int i = 0; m_doc && i < m_doc->GetDefinitionCount(); ++i) {
    const CString& name = m_doc->GetDefinition(i)->GetName();
    m_names.AddString(name);
    if (!chosen && name == m_property.GetName()) chosen = i + 1;
  }
  m_names.SetCurSel(chosen);
  ApplyName();
  GetDlgItem(IDC_VALUE)->SetWindowText(m_property.GetValue());
  return TRUE;
}

void CPropertyProperties::ApplyName() {
  int chosen = m_names.GetCurSel();
  const CProperty* definition = chosen > 0 && m_doc ? m_doc->GetDefinition(chosen - 1) : nullptr;
  bool allowed = true;
  CString usage;
  if (!definition) {
    m_property.SetName("");
    m_property.SetDefinition(kFreeLineDefinition);
    usage = CString("Usage: ") + kFreeLineDefinition;
  } else {
    const CString& name = definition->GetName();
    m_property.SetName(name);
    m_property.SetDefinition(definition->GetDefinition());
    if (name == "NextNode") {
      usage = "Available for existing nodes only (Usage: " + definition->GetDefinition() + ")";
    } else if (name == "SoundFile" || name == "Conversation") {
      // Both are made when the file is written; a chosen one would be dropped.
      usage = "Not available because this property is autogenerated (Usage: " + definition->GetDefinition() + ")";
      allowed = false;
    } else {
      usage = "Usage: " + definition->GetDefinition();
    }
  }
  GetDlgItem(IDOK)->EnableWindow(allowed);
  GetDlgItem(IDC_USAGE)->SetWindowText(usage);
  m_values.ResetContent();
  if (!definition) return;
  const CString& name = definition->GetName();
  // Each value once, by the combo's own comparison (which ignores case: Tobel
  // and tobel are offered once, as first spelled), in the combo's sorted order,
  // then appended in that order: a search of the list and a sorted insertion a
  // value would cost a pass over the list for each of a file's thousands of
  // lines. The combo compares the letters each made small, byte by byte, up to
  // the end of the shorter text, as lstrcmpiA does: so does the order here.
  static const auto small = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<unsigned char>(std::tolower(c));
    return table;
  }();
  auto compare = [](const char* a, const char* b) {
    for (;; ++a, ++b) {
      const unsigned char ca = small[static_cast<unsigned char>(*a)], cb = small[static_cast<unsigned char>(*b)];
      if (ca != cb) return ca < cb ? -1 : 1;
      if (!ca) return 0;
    }
  };
  std::vector<const char*> values;  // views of the nodes' values, in node and property order
  for (const CNode* node : m_doc->Nodes())
    for (int i = 0; i < node->GetPropertyCount(); ++i) {
      const CProperty* p = node->GetProperty(i);
      if (p->GetName() == name) values.push_back(p->GetValue().GetString());
    }
  // Stable: of the spellings of one value, the first stays first, and is kept.
  std::stable_sort(values.begin(), values.end(), [&](const char* a, const char* b) { return compare(a, b) < 0; });
  values.erase(std::unique(values.begin(), values.end(), [&](const char* a, const char* b) { return compare(a, b) == 0; }),
               values.end());
  for (const char* value : values) m_values.InsertString(-1, value);
}

void CPropertyProperties::OnNameChanged() { ApplyName(); }

void CPropertyProperties::OnValueChosen() {
  int chosen = m_values.GetCurSel();
  if (chosen < 0) return;
  CString value;
  m_values.GetLBText(chosen, value);
  GetDlgItem(IDC_VALUE)->SetWindowText(value);
}

void CPropertyProperties::OnValueListOpened() {
  m_valueList.Opened(m_values.m_hWnd);
  GetDlgItem(IDC_VALUE)->GetWindowText(m_valueBeforeList);
}

void CPropertyProperties::OnValueListCancelled() {
  if (m_valueList.Cancelled(m_values.m_hWnd)) GetDlgItem(IDC_VALUE)->SetWindowText(m_valueBeforeList);
}

void CPropertyProperties::OnValueListDone() { m_valueList.Chosen(); }

void CPropertyProperties::OnOK() {
  // Enter reaches OnOK even while the button is disabled.
  if (!GetDlgItem(IDOK)->IsWindowEnabled()) return;
  std::string unused;
  const CString value = ReadTypedField(*this, *FindTypedField(IDD, IDC_VALUE), unused);
  std::string_view line = TrimLine(value.Std());
  if (m_property.GetName().IsEmpty() && conversationfile::IsSectionLine(line, nullptr)) {
    // A free line written as [..] would come back as a new node.
    CString text;
    text.Format("This line would read back as a section: %s", value.GetString());
    AfxMessageBox(text, MB_OK);
    return;
  }
  // A free line written as key=value would come back as that key's line, which
  // the game reads as one, past the checks of the key's own choice in the list.
  if (const conversationfile::Line read = conversationfile::ReadLine(line);
      m_property.GetName().IsEmpty() && read.Kind == conversationfile::LineKind::Property && !read.Name.empty()) {
    AfxMessageBox(CString("This line would read back as a " + std::string(read.Name) + " line: " + value.Std() + " (choose " +
                          std::string(read.Name) + " in the list)"),
                  MB_OK);
    return;
  }
  const bool link = m_property.IsNextNode() || m_property.IsAbortNode() || m_property.IsResumeNode();
  if (m_doc && (link || m_property.GetName() == "Controller")) {
    const std::string fault = link ? LinkLineFault(*m_doc, m_nodeName.Std(), m_property.GetName().Std(), value.Std())
                                   : ControllerFault(*m_doc, m_nodeName.Std(), value.Std());
    if (!fault.empty()) {
      AfxMessageBox(CString(fault), MB_OK);
      return;
    }
  }
  // A line that enables or disables a node is read in nodes only.
  const std::string& key = m_property.GetName().Std();
  if (m_doc && !m_nodeName.IsEmpty() &&
      conversationfile::NameUseOf(conversationfile::SectionKind::Node, key) == conversationfile::NameUse::Lookup) {
    const CNode* from = m_doc->FindNode(m_nodeName.Std());
    const bool root = m_nodeName == "Root", speaker = from && m_doc->KindOf(from) == conversationfile::SectionKind::Participant;
    if (root || speaker) {
      const bool vowel = !key.empty() && std::string_view("AEIOU").find(key.front()) != std::string_view::npos;
      AfxMessageBox(CString(std::string(vowel ? "An " : "A ") + key + " line in " + m_nodeName.Std() + " is read by nobody: " +
                            (root ? "Root holds the file's speakers and topics" : "a Controller line of Root names it, so it is a speaker's section") +
                            ", and the game reads " + key + " lines in the nodes it says only."),
                    MB_OK);
      return;
    }
  }
  // A line that enables or disables no node, and a speaker without a controller,
  // which stops the whole conversation from playing.
  if (m_doc) {
    std::string fault;
    if (conversationfile::NameUseOf(conversationfile::SectionKind::Node, key) == conversationfile::NameUse::Lookup)
      fault = m_doc->LookupLineFault(m_nodeName.Std(), key, value.Std());
    else if (m_property.IsSpeaker() && !m_nodeName.IsEmpty())
      fault = m_doc->SpeakerFault(m_nodeName.Std(), value.Std());
    if (!fault.empty()) {
      AfxMessageBox(CString(fault), MB_OK);
      return;
    }
  }
  m_property.SetValue(value);
  EndDialog(IDOK);
}
