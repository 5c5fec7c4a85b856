#include "nodes.h"

#include "resources.h"

#include "conversationfile/ConversationFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "doc.h"
#include "win32/Process.h"
#include "win32/Registry.h"
#include "win32/Resources.h"

namespace {

// The registry lists every live node made since it was last emptied. Only the
// names matter to it (a new node's generated name must be free), so it keeps a
// count per name; a node remembers the generation it was listed in, so that
// nodes forgotten by EmptyRegistry do not touch the counts when they go.
struct NodeRegistry {
  std::unordered_map<std::string, uint32_t> names;  // by NameKey: names in other letters are one to the game
  uint64_t generation = 1;
};

NodeRegistry& Registry() {
  static NodeRegistry registry;
  return registry;
}

int32_t g_nodeCounter = 0;

// The title of new node names: the active document's file name up to its last
// ".dlg" (any case).
CString NodeTitle() {
  CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
  if (!doc) return "Node";
  const std::string& path = doc->GetPathName().Std();
  // The file's name, however the path to it was written.
  const size_t sep = path.find_last_of("\\/");
  const std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t dlg = lower.rfind(".dlg");
  if (dlg == std::string::npos) return "Node";
  // A title that would give a name no link can find (Q.v2.dlg) gives none.
  const std::string title = name.substr(0, dlg);
  if (conversationfile::NodeNameFault(title + "000")) return "Node";
  return CString(title);
}

CString FirstValue(const std::vector<CProperty*>& properties, bool (CProperty::*kind)() const) {
  for (const CProperty* p : properties)
    if ((p->*kind)()) return p->GetValue();
  return CString();
}

}  // namespace

CNode::CNode() {
  TakeNumber();
  List();
}

CNode::CNode(const CString& name) {
  TakeNumber();
  m_name = name;
  List();
}

void CNode::TakeNumber() {
  CString title = NodeTitle();
  do {
    m_number = g_nodeCounter;
    m_name.Format("%s%03d", title.GetString(), m_number);
    g_nodeCounter = static_cast<int32_t>(static_cast<uint32_t>(g_nodeCounter) + 1u);
  } while (IsNameListed(m_name));
}

CNode::~CNode() {
  Unlist();
  for (CProperty* p : m_properties) delete p;
}

void CNode::List() {
  NodeRegistry& r = Registry();
  ++r.names[conversationfile::NameKey(m_name.Std())];
  m_listedIn = r.generation;
}

void CNode::Unlist() {
  NodeRegistry& r = Registry();
  if (m_listedIn != r.generation) return;
  auto it = r.names.find(conversationfile::NameKey(m_name.Std()));
  if (it != r.names.end() && --it->second == 0) r.names.erase(it);
  m_listedIn = 0;
}

void CNode::SetName(const CString& name) {
  bool listed = m_listedIn == Registry().generation;
  if (listed) Unlist();
  m_name = name;
  if (listed) List();
}

CNode* CNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)];
}

uint64_t CNode::NextChildrenVersion() {
  static uint64_t last = 0;
  return ++last;
}

void CNode::InsertChildAfter(CNode* child, CNode* sibling) { InsertChildrenAfter({child}, sibling); }

void CNode::InsertChildrenAfter(const std::vector<CNode*>& children, CNode* sibling) {
  auto at = m_children.end();
  if (sibling) {
    at = std::find(m_children.begin(), m_children.end(), sibling);
    if (at == m_children.end()) return;
    ++at;
  }
  m_children.insert(at, children.begin(), children.end());
  ChildrenChanged();
}

void CNode::RemoveChild(CNode* child) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
  ChildrenChanged();
}

void CNode::AddLinkName(const CString& name, const CProperty* definition, const CString& value, int order, LineEndAsRead end) {
  m_links.push_back({name, definition, value, order < 0 ? static_cast<int>(m_links.size()) : order, end});
}

int CNode::GetLinkOrder(int index) const {
  if (index < 0 || index >= GetLinkCount()) return -1;
  return m_links[static_cast<size_t>(index)].order;
}

LineEndAsRead CNode::GetLinkLineEnd(int index) const {
  if (index < 0 || index >= GetLinkCount()) return kFileLineEnd;
  return m_links[static_cast<size_t>(index)].end;
}

CString CNode::GetLinkValue(int index) const {
  if (index < 0 || index >= GetLinkCount()) return CString();
  const Link& link = m_links[static_cast<size_t>(index)];
  return link.value.IsEmpty() ? link.name : link.value;
}

CString CNode::GetLinkName(int index) const {
  if (index < 0 || index >= GetLinkCount()) return CString();
  return m_links[static_cast<size_t>(index)].name;
}

CString CNode::GetLinkKey(int index) const {
  if (index < 0 || index >= GetLinkCount()) return CString();
  const CProperty* definition = m_links[static_cast<size_t>(index)].definition;
  return definition ? definition->GetName() : CString("NextNode");
}

CString CNode::GetLinkDefinition(int index) const {
  if (index < 0 || index >= GetLinkCount()) return CString();
  const CProperty* definition = m_links[static_cast<size_t>(index)].definition;
  return definition ? definition->GetDefinition() : CString();
}

CProperty* CNode::GetProperty(int index) const {
  if (index < 0 || index >= GetPropertyCount()) return nullptr;
  return m_properties[static_cast<size_t>(index)];
}

void CNode::ReplaceProperties(std::vector<CProperty*> properties) {
  for (CProperty* p : m_properties) delete p;
  m_properties = std::move(properties);
}

CProperty* CNode::RemoveProperty(CProperty* property) {
  auto it = std::find(m_properties.begin(), m_properties.end(), property);
  if (it == m_properties.end()) return nullptr;
  m_properties.erase(it);
  return property;
}

CString CNode::GetText() const { return FirstValue(m_properties, &CProperty::IsText); }
CString CNode::GetLongText() const { return FirstValue(m_properties, &CProperty::IsLongText); }
CString CNode::GetSpeaker() const { return SpeakerName(FirstValue(m_properties, &CProperty::IsSpeaker)); }

CString SpeakerName(const CString& value) {
  std::string_view line = conversationfile::ValueText(value.Std());
  return CString(std::string(conversationfile::NextToken(line, conversationfile::kTokenSeparator)));
}

CString CNode::InheritedTarget(bool abort) const {
  // Walks up to the first node with a value (or to the root), wrapping the
  // value once per level climbed, so the writer sees how far up it stands; no
  // value anywhere above shows nothing. No recursion, so deep trees are fine.
  auto kind = abort ? &CProperty::IsAbortNode : &CProperty::IsResumeNode;
  size_t levels = 0;
  for (const CNode* n = this; n; n = n->m_parent, ++levels) {
    auto it = std::find_if(n->m_properties.begin(), n->m_properties.end(),
                           [kind](const CProperty* p) { return (p->*kind)(); });
    if (it == n->m_properties.end()) continue;
    // The node the game goes to: the value's first token, without a comment.
    std::string_view line = conversationfile::ValueText((*it)->GetValue().Std());
    std::string text(levels, '(');
    text += conversationfile::NextToken(line, conversationfile::kTokenSeparator);
    text.append(levels, ')');
    return CString(text);
  }
  return CString();
}

CString CNode::GetAbortNode() const { return InheritedTarget(true); }
CString CNode::GetResumeNode() const { return InheritedTarget(false); }

CString CNode::GetLabel() const {
  CString text = GetText();
  if (text.IsEmpty()) return "[" + m_name + "]";
  return "[" + m_name + "] " + text;
}

int CNode::GetSpeakerIndex() const {
  static const char* const kPictured[] = {"Player", "Tobel", "Vessa", "Corro"};
  CString speaker = GetSpeaker();
  for (int i = 0; i < 4; ++i)
    if (speaker == kPictured[i]) return i;
  return 4;
}

int CNode::EditProperties(CTalkwrightDoc* doc) {
  if (!doc) {
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    doc = frame ? dynamic_cast<CTalkwrightDoc*>(frame->GetActiveDocument()) : nullptr;
  }
  CNodePropertiesDialog dialog(this, doc);
  {
    // The box changes the document only at its OK, after its checks: until
    // then they share one reading of the folder.
    std::optional<CTalkwrightDoc::ReadingHold> hold;
    if (doc) hold.emplace(*doc);
    if (dialog.DoModal() != IDOK) return 0;
  }
  if (doc) doc->RebuildSpeakers();
  return 1;
}

int32_t CNode::GetCounter() { return g_nodeCounter; }
void CNode::SetCounter(int32_t next) { g_nodeCounter = next; }

void CNode::EmptyRegistry() {
  NodeRegistry& r = Registry();
  r.names.clear();
  ++r.generation;
}

bool CNode::IsNameListed(const CString& name) { return Registry().names.count(conversationfile::NameKey(name.Std())) != 0; }

// ---- the node property dialog ----------------------------------------------------------------

void RegisterNodePropertiesDialog() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace win32::dlg;
  using D = CNodePropertiesDialog;
  win32::DialogTemplate d;
  d.caption = "Node Properties";
  d.style |= DS_CENTER;
  d.cx = 270;
  d.cy = 180;
  d.items = {
      LText("&Name:", IDC_STATIC, 7, 9, 30, 8),
      EditText(D::IDC_NAME, 40, 7, 163, 12, ES_AUTOHSCROLL),
      LText("&Properties:", IDC_STATIC, 7, 25, 60, 8),
      ListBox(D::IDC_PROPERTIES, 7, 36, 196, 116, WS_VSCROLL | WS_HSCROLL | WS_TABSTOP),
      PushButton("&Add...", D::IDC_ADD, 210, 36, 53, 14),
      PushButton("&Edit...", D::IDC_EDIT, 210, 54, 53, 14),
      PushButton("&Delete", D::IDC_DELETE, 210, 72, 53, 14),
      PushButton("Move &Up", D::IDC_MOVE_UP, 210, 96, 53, 14),
      PushButton("Move Do&wn", D::IDC_MOVE_DOWN, 210, 114, 53, 14),
      PushButton("&Verify Sound", D::IDC_VERIFY_SOUND, 210, 138, 53, 14),
      DefPushButton("OK", IDOK, 156, 159, 50, 14),
      PushButton("Cancel", IDCANCEL, 213, 159, 50, 14),
  };
  win32::RegisterDialogTemplate(nullptr, D::IDD, d);
}

BEGIN_MESSAGE_MAP(CNodePropertiesDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_BN_CLICKED(IDC_EDIT, OnEdit)
  ON_BN_CLICKED(IDC_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_MOVE_UP, OnMoveUp)
  ON_BN_CLICKED(IDC_MOVE_DOWN, OnMoveDown)
  ON_BN_CLICKED(IDC_VERIFY_SOUND, OnVerifySound)
  ON_LBN_SELCHANGE(IDC_PROPERTIES, OnSelectionChanged)
  ON_LBN_DBLCLK(IDC_PROPERTIES, OnDoubleClick)
END_MESSAGE_MAP()

CNodePropertiesDialog::CNodePropertiesDialog(CNode* node, CTalkwrightDoc* doc, CWnd* parent)
    : CDialog(IDD, parent), m_node(node), m_doc(doc) {
  RegisterNodePropertiesDialog();
}

CNodePropertiesDialog::~CNodePropertiesDialog() {
  for (CProperty* p : m_copies) delete p;
}

BOOL CNodePropertiesDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_PROPERTIES, this);
  GetDlgItem(IDC_NAME)->SetWindowText(m_node->GetName());
  for (int i = 0; i < m_node->GetPropertyCount(); ++i) InsertEntry(i, new CProperty(*m_node->GetProperty(i)));
  if (!m_copies.empty()) m_list.SetCurSel(0);
  UpdateButtons();
  return TRUE;
}

void CNodePropertiesDialog::InsertEntry(int index, CProperty* copy) {
  m_copies.insert(m_copies.begin() + index, copy);
  m_list.InsertString(index, copy->GetText());
  m_list.SetItemDataPtr(index, copy);
}

void CNodePropertiesDialog::UpdateButtons() {
  int selected = m_list.GetCurSel();
  int count = static_cast<int>(m_copies.size());
  GetDlgItem(IDC_EDIT)->EnableWindow(selected >= 0);
  GetDlgItem(IDC_DELETE)->EnableWindow(selected >= 0);
  GetDlgItem(IDC_MOVE_UP)->EnableWindow(selected > 0);
  GetDlgItem(IDC_MOVE_DOWN)->EnableWindow(selected >= 0 && selected < count - 1);
  // The stored values, not the working copies: the recording is of the node as saved.
  GetDlgItem(IDC_VERIFY_SOUND)->EnableWindow(!m_node->GetSpeaker().IsEmpty() && !m_node->GetLongText().IsEmpty());
}

void CNodePropertiesDialog::OnSelectionChanged() { UpdateButtons(); }

void CNodePropertiesDialog::OnAdd() {
  CPropertyProperties dialog(CProperty(), m_doc, this);
  dialog.SetNodeName(TypedName());
  if (dialog.DoModal() != IDOK) return;
  int at = m_list.GetCurSel() + 1;  // first when nothing is selected
  InsertEntry(at, new CProperty(dialog.GetProperty()));
  m_list.SetCurSel(at);
  UpdateButtons();
}

void CNodePropertiesDialog::OnEdit() {
  int selected = m_list.GetCurSel();
  if (selected < 0) return;
  CProperty* entry = m_copies[static_cast<size_t>(selected)];
  CPropertyProperties dialog(*entry, m_doc, this);
  dialog.SetNodeName(TypedName());
  if (dialog.DoModal() != IDOK) return;
  *entry = dialog.GetProperty();
  m_list.DeleteString(static_cast<UINT>(selected));
  m_list.InsertString(selected, entry->GetText());
  m_list.SetItemDataPtr(selected, entry);
  m_list.SetCurSel(selected);
  UpdateButtons();
}

void CNodePropertiesDialog::OnDoubleClick() {
  if (m_list.GetCurSel() >= 0) OnEdit();
}

void CNodePropertiesDialog::OnDelete() {
  int selected = m_list.GetCurSel();
  if (selected < 0) return;
  delete m_copies[static_cast<size_t>(selected)];
  m_copies.erase(m_copies.begin() + selected);
  m_list.DeleteString(static_cast<UINT>(selected));
  m_list.SetCurSel(-1);
  UpdateButtons();
}

void CNodePropertiesDialog::MoveSelected(int offset) {
  int selected = m_list.GetCurSel();
  int other = selected + offset;
  if (selected < 0 || other < 0 || other >= static_cast<int>(m_copies.size())) return;
  CProperty* entry = m_copies[static_cast<size_t>(selected)];
  m_copies.erase(m_copies.begin() + selected);
  m_list.DeleteString(static_cast<UINT>(selected));
  InsertEntry(other, entry);
  m_list.SetCurSel(other);
  UpdateButtons();
}

void CNodePropertiesDialog::OnMoveUp() { MoveSelected(-1); }
void CNodePropertiesDialog::OnMoveDown() { MoveSelected(1); }

CString CNodePropertiesDialog::TypedName() const {
  std::string fault;
  return ReadTypedField(*this, *FindTypedField(IDD, IDC_NAME), fault);
}

void CNodePropertiesDialog::OnOK() {
  // The name as typed: a blank around it is refused, never dropped. The section
  // line a save writes must read back as this node, and a link must find it by
  // the name.
  std::string fault;
  const CString name = ReadTypedField(*this, *FindTypedField(IDD, IDC_NAME), fault);
  if (!fault.empty()) {
    CString text;
    if (TrimLine(name.Std()).empty()) text.Format("A node needs a name: %s", conversationfile::NodeNameFault(""));
    else text.Format("A node cannot be named %s: %s", name.GetString(), fault.c_str());
    AfxMessageBox(text, MB_OK);
    return;
  }
  std::string note;  // said once the edit is taken
  // The checks below and the rewrite they find look at the folder's files once.
  std::optional<CTalkwrightDoc::FolderLook> look;
  if (m_doc) look.emplace(*m_doc);
  if (m_doc) {
    // Reading a file merges a second section of a name into the node with the
    // first; the game takes a name in other letters for the same name. A node
    // that keeps its name is no new such pair: its lines may change.
    const std::vector<CNode*>& nodes = m_doc->Nodes();
    auto other = name == m_node->GetName() ? nodes.end()
                                           : std::find_if(nodes.begin(), nodes.end(), [&](const CNode* n) {
                                               return n != m_node && conversationfile::SameName(n->GetName().Std(), name.Std());
                                             });
    if (other != nodes.end()) {
      CString text;
      if ((*other)->GetName() == name)
        text.Format("A node named %s already exists.", name.GetString());
      else
        text.Format("A node named %s already exists: the game takes %s for the same name, as it reads names without regard to "
                    "the case of their letters.",
                    (*other)->GetName().GetString(), name.GetString());
      AfxMessageBox(text, MB_OK);
      return;
    }
    // A rename is whole: every line of the file that names the node follows it,
    // and none that names the new name finds the node by surprise.
    if (const std::string fault = m_doc->RenameFault(m_node, name); !fault.empty()) {
      AfxMessageBox(CString(fault), MB_OK);
      return;
    }
    // Lines that would leave the conversation unplayable, or lines naming what
    // the game no longer loads, are not taken.
    if (const std::string fault = m_doc->PropertiesFault(m_node, m_copies, name); !fault.empty()) {
      AfxMessageBox(CString(fault), MB_OK);
      return;
    }
    // Taken, as another file of the folder makes the lines good; the writer is
    // told what the file would then not do on its own.
    note = m_doc->PropertiesAloneNote(m_node, m_copies, name);
    // Other files that name the node are not changed by it: the writer is told
    // which lines, and chooses.
    if (const std::string elsewhere = m_doc->RenameElsewhere(m_node, name); !elsewhere.empty())
      if (AfxMessageBox(CString(elsewhere), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  }
  // A rename that leaves the node's lines as they are rewrites the lines the
  // checks' reading finds, the document being as they read it: those of the
  // node itself in their copies, which the node takes.
  std::optional<std::vector<std::pair<CProperty*, std::string>>> rewrites;
  if (m_doc && name != m_node->GetName() && CTalkwrightDoc::SameLines(m_node->Properties(), m_copies)) {
    rewrites = m_doc->RenameLines(m_node, name);
    const std::vector<CProperty*>& own = m_node->Properties();
    for (auto& rewrite : *rewrites)
      if (auto at = std::find(own.begin(), own.end(), rewrite.first); at != own.end()) rewrite.first = m_copies[static_cast<size_t>(at - own.begin())];
  }
  // The document changes from here on: the checks' reading of it goes.
  if (m_doc) m_doc->ForgetReading();
  // Root's new Controller lines name the speakers' sections they make.
  const CTalkwrightDoc::SpeakerSections sections = m_doc ? m_doc->SpeakerSectionsFor(name, m_copies) : CTalkwrightDoc::SpeakerSections();
  if (m_doc) m_doc->OrderLinkLines(m_node, m_copies);
  // Root's Controller lines say which sections are speakers': when they change,
  // lines of every node may come to lead to a node, or cease to.
  auto controllers = [](const CNode* node) {
    std::vector<std::string> names;
    if (node->GetName().Std() == "Root")
      for (const CProperty* p : node->Properties())
        if (p->GetName().Std() == "Controller") names.emplace_back(conversationfile::FirstTokenOf(p->GetValue().Std()));
    return names;
  };
  const std::vector<std::string> controllersBefore = controllers(m_node);
  m_node->ReplaceProperties(std::move(m_copies));
  m_copies.clear();
  if (m_doc) m_doc->RenameNode(m_node, name, rewrites ? &*rewrites : nullptr);
  else m_node->SetName(name);
  if (m_doc) m_doc->MakeSpeakerSections(sections);
  // A line that now leads to a node the tree shows nowhere is shown as the link
  // the game follows, so that what reads the tree (a delete, a drag, the
  // checks) sees it.
  if (m_doc) m_doc->LinkTypedLines(m_node, controllers(m_node) != controllersBefore);
  if (!note.empty()) AfxMessageBox(CString(note), MB_OK | MB_ICONINFORMATION);
  EndDialog(IDOK);
}

void CNodePropertiesDialog::OnVerifySound() {
  LaunchSoundCheck(*m_node, m_doc ? m_doc->GetPathName() : CString());
}

// ---- Verify Sound ------------------------------------------------------------------------------

namespace {

// One argument of a command line, quoted so that the platform's splitting gives
// it back unchanged: backslashes are doubled where a quote follows them, quotes
// are escaped.
std::string QuoteArgument(const std::string& arg) {
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

// The media player's folder from the registry; false when it is not set.
bool MediaPlayerFolder(std::string& folder) {
  HKEY key = HKEY_LOCAL_MACHINE;
  for (const char* name : {"SOFTWARE", "Microsoft", "MediaPlayer"}) {
    HKEY sub = nullptr;
    LSTATUS opened = RegOpenKeyExA(key, name, 0, KEY_READ, &sub);
    if (key != HKEY_LOCAL_MACHINE) RegCloseKey(key);
    if (opened != ERROR_SUCCESS) return false;
    key = sub;
  }
  // Read whole, however long: a folder cut short would be another folder, and one
  // that did not fit would read as no player at all.
  DWORD size = 0;
  LSTATUS read = RegQueryValueExA(key, "Installation Directory", nullptr, nullptr, nullptr, &size);
  std::string data(size, '\0');
  if (read == ERROR_SUCCESS && size > 0)
    read = RegQueryValueExA(key, "Installation Directory", nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()),
                            &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS) return false;
  // The stored bytes may or may not end with a NUL.
  folder.assign(data.data(), std::min<size_t>(size, data.size()));
  folder = folder.substr(0, folder.find('\0'));
  return true;
}

}  // namespace

CString RecordingPath(const CString& documentPath, const CString& nodeName) {
  std::string path = documentPath.Std();
  // The player runs in its own folder: a relative path would be looked for there.
  if (path.empty() || path[0] != '/') {
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    if (!ec) path = folder + (folder.size() > 1 ? "/" : "") + path;
  }
  // An untitled document has no name: its recordings lie in the current folder.
  if (documentPath.IsEmpty()) return CString(path + nodeName.Std() + ".wav");
  // The recording of the SoundFile value a save writes, as the game finds it,
  // below the document's folder.
  const std::string value = std::string(conversationfile::FileTitle(path)) + "." + nodeName.Std();
  std::string_view line = value;  // the game takes the value's first token, as of any value
  path.erase(path.find_last_of("/\\") + 1);
  return CString(path + conversationfile::RecordingOf(conversationfile::NextToken(line, conversationfile::kTokenSeparator), '/') +
                 ".wav");
}

bool LaunchSoundCheck(const CNode& node, const CString& documentPath) {
  static const char kValue[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\MediaPlayer\\Installation Directory";
  std::string folder, why;
  bool started = false;
  // A separator or a quote in the name would put the recording elsewhere.
  if (node.GetName().FindOneOf("\\/\"") >= 0)
    why = "the node name \"" + node.GetName().Std() + "\" holds a separator or a quote";
  else if (!MediaPlayerFolder(folder))
    why = std::string("the registry value ") + kValue + " is not set";
  if (why.empty()) {
    std::string line = QuoteArgument(folder + "/wmplayer.exe") + " " +
                       QuoteArgument(RecordingPath(documentPath, node.GetName()).Std());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                             &process) != FALSE;
    if (started) {
      CloseHandle(process.hProcess);
    } else {
      // Both the folder and where it came from, so that the person can mend either.
      struct stat st;
      const std::string program = folder + "/wmplayer.exe";
      const char* what = stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ? "there is no such folder"
                         : stat(program.c_str(), &st) != 0                      ? "it holds no wmplayer.exe"
                                                                                : "its wmplayer.exe could not be started";
      why = "the folder " + folder + " (the registry value " + kValue + "): " + what;
    }
  }
  if (!started) {
    const std::string text = "Unable to launch Windows Media Player: " + why;
    AfxMessageBox(text.c_str(), MB_OK);
  }
  return started;
}
