#include "goto.h"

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
END_MESSAGE_MAP()

CGotoDialog::CGotoDialog(const std::vector<CNode*>& nodes, CWnd* parent) : CDialog(IDD, parent), m_nodes(nodes) {
  RegisterGotoDialog();
}

BOOL CGotoDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_NODES, this);
  for (CNode* node : m_nodes) {
    int at = m_list.AddString(node->GetLabel());
    if (at >= 0) m_list.SetItemDataPtr(at, node);
  }
  GetDlgItem(IDOK)->EnableWindow(FALSE);
  return TRUE;
}

void CGotoDialog::OnSelectionChanged() { GetDlgItem(IDOK)->EnableWindow(m_list.GetCurSel() >= 0); }

void CGotoDialog::OnOK() {
  int chosen = m_list.GetCurSel();
  if (chosen < 0) return;
  m_chosen = static_cast<CNode*>(m_list.GetItemDataPtr(chosen));
  EndDialog(IDOK);
}
