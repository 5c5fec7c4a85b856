#include "goto.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nodes.h"
#include "win32/Resources.h"

void RegisterGotoDialog() {
  static bool done = false;
  if (done) return;
  done = true;
  using namespace win32::dlg;
  win32::DialogTemplate d;
  d.caption = "Goto Node";
  d.style |= DS_CENTER;
  d.cx = 220;
  d.cy = 160;
  d.items = {
      LText("&Node:", IDC_STATIC, 7, 7, 60, 8),
      ComboBox(CGotoDialog::IDC_NODES, 7, 18, 206, 116, CBS_SORT | WS_VSCROLL),
      DefPushButton("OK", IDOK, 107, 139, 50, 14),
      PushButton("Cancel", IDCANCEL, 163, 139, 50, 14),
  };
  win32::RegisterDialogTemplate(nullptr, CGotoDialog::IDD, d);
}

BEGIN_MESSAGE_MAP(CGotoDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_NODES, OnSelectionChanged)
  ON_CBN_EDITCHANGE(IDC_NODES, OnTextTyped)
END_MESSAGE_MAP()

CGotoDialog::CGotoDialog(const std::vector<CNode*>& nodes, CWnd* parent) : CDialog(IDD, parent), m_nodes(nodes) {
  RegisterGotoDialog();
}

BOOL CGotoDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_NODES, this);
  // The labels go in already in the list's order (equal ones in the document's),
  // each after the last: a name put in among thousands moves every one after it.
  std::vector<std::pair<CString, CNode*>> labels;
  labels.reserve(m_nodes.size());
  for (CNode* node : m_nodes) labels.emplace_back(node->GetLabel(), node);
  std::stable_sort(labels.begin(), labels.end(),
                   [](const auto& a, const auto& b) { return lstrcmpiA(a.first.GetString(), b.first.GetString()) < 0; });
  for (const auto& [label, node] : labels) {
    int at = m_list.AddString(label);
    if (at >= 0) m_list.SetItemDataPtr(at, node);
  }
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

void CGotoDialog::OnSelectionChanged() {
  // Typing that names no entry's whole label clears the list's choice: the name
  // typed may still find one.
  if (m_list.GetCurSel() < 0) ChooseTypedName();
  GetDlgItem(IDOK)->EnableWindow(m_list.GetCurSel() >= 0);
}

void CGotoDialog::OnTextTyped() {
  if (m_list.GetCurSel() < 0) ChooseTypedName();
  GetDlgItem(IDOK)->EnableWindow(m_list.GetCurSel() >= 0);
}

void CGotoDialog::ChooseTypedName() {
  CString typed;
  m_list.GetWindowText(typed);
  if (typed.IsEmpty()) return;
  // Every label starts with "[" and the node's name: what a person types is the
  // name, or its start. The node of that very name wins, else the first entry
  // whose node's name starts so, the case of the letters aside.
  int found = -1;
  for (int i = 0, count = m_list.GetCount(); i < count; ++i) {
    const auto* node = static_cast<const CNode*>(m_list.GetItemDataPtr(i));
    if (!node || node->GetName().GetLength() < typed.GetLength()) continue;
    if (node->GetName().Left(typed.GetLength()).CompareNoCase(typed) != 0) continue;
    if (found < 0) found = i;
    if (node->GetName().GetLength() == typed.GetLength()) {
      found = i;
      break;
    }
  }
  if (found < 0) return;
  // Choosing the entry would put its label in the field: the text and the caret
  // stay as typed, so that the next letter goes on with the name.
  DWORD from = 0, to = 0;
  m_list.SendMessage(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  m_list.SetCurSel(found);
  m_list.SetWindowText(typed);
  m_list.SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(from, to));
}

void CGotoDialog::OnOK() {
  int chosen = m_list.GetCurSel();
  if (chosen < 0) return;
  m_chosen = static_cast<CNode*>(m_list.GetItemDataPtr(chosen));
  EndDialog(IDOK);
}
