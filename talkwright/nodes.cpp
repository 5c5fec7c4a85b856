#include "nodes.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// The registry lists every live node made since it was last emptied. Only the
// names matter to it (a new node's generated name must be free), so it keeps a
// count per name; a node remembers the generation it was listed in, so that
// nodes forgotten by EmptyRegistry do not touch the counts when they go.
struct NodeRegistry {
  std::unordered_map<std::string, uint32_t> names;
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
  size_t sep = path.find_last_of("\\/");
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  size_t dlg = lower.rfind(".dlg");
  // A ".dlg" inside a folder name gives no title.
  if (sep == std::string::npos || dlg == std::string::npos || dlg < sep + 1) return "Node";
  return CString(path.substr(sep + 1, dlg - sep - 1));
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
  ++r.names[m_name.Std()];
  m_listedIn = r.generation;
}

void CNode::Unlist() {
  NodeRegistry& r = Registry();
  if (m_listedIn != r.generation) return;
  auto it = r.names.find(m_name.Std());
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

void CNode::InsertChildAfter(CNode* child, CNode* sibling) {
  if (!sibling) {
    m_children.push_back(child);
    return;
  }
  auto it = std::find(m_children.begin(), m_children.end(), sibling);
  if (it != m_children.end()) m_children.insert(it + 1, child);
}

void CNode::RemoveChild(CNode* child) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

void CNode::AddLinkName(const CString& name, const CProperty* definition) { m_links.push_back({name, definition}); }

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

CString CNode::GetText() const { return FirstValue(m_properties, &CProperty::IsText); }
CString CNode::GetLongText() const { return FirstValue(m_properties, &CProperty::IsLongText); }
CString CNode::GetSpeaker() const { return FirstValue(m_properties, &CProperty::IsSpeaker); }

CString CNode::InheritedTarget(bool abort) const {
  // Walks up to the first node with a value (or to the root), wrapping the
  // value once per level climbed; no recursion, so deep trees are fine.
  auto kind = abort ? &CProperty::IsAbortNode : &CProperty::IsResumeNode;
  size_t levels = 0;
  CString value;
  for (const CNode* n = this; n; n = n->m_parent) {
    auto it = std::find_if(n->m_properties.begin(), n->m_properties.end(),
                           [kind](const CProperty* p) { return (p->*kind)(); });
    if (it != n->m_properties.end()) {
      const CString& v = (*it)->GetValue();
      int comma = v.Find(',');
      value = comma < 0 ? v : v.Left(comma);
      value.Trim();
      break;
    }
    if (!n->m_parent) break;
    ++levels;
  }
  std::string text(levels, '(');
  text += value.Std();
  text.append(levels, ')');
  return CString(text);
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

int CNode::EditProperties() {
  // The property dialog is not part of the editor yet: every edit is cancelled.
  return 0;
}

int32_t CNode::GetCounter() { return g_nodeCounter; }
void CNode::SetCounter(int32_t next) { g_nodeCounter = next; }

void CNode::EmptyRegistry() {
  NodeRegistry& r = Registry();
  r.names.clear();
  ++r.generation;
}

bool CNode::IsNameListed(const CString& name) { return Registry().names.count(name.Std()) != 0; }
