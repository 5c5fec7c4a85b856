// CGotoDialog: picks one node of the document by its label.
#pragma once

#include <vector>

#include "mfc/Afx.h"
#include "mfc/AfxDlg.h"

class CNode;

// The goto dialog (template 140, "Goto Node"): a sorted list of every node's
// label; OK is enabled once an entry is chosen, by the list or by typing the
// node's name (or its start) into the field.
class CGotoDialog : public CDialog {
 public:
  enum : UINT { IDD = 140 };
  enum : int { IDC_NODES = 1020 };  // simple sorted combo: the labels
  // Offers nodes (the document's node array, which must outlive the dialog).
  explicit CGotoDialog(const std::vector<CNode*>& nodes, CWnd* parent = nullptr);
  // The node chosen with OK; null before.
  CNode* GetChosenNode() const { return m_chosen; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSelectionChanged();
  void OnTextTyped();

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  // Chooses the entry of the node whose name the field's text is or starts.
  void ChooseTypedName();

  const std::vector<CNode*>& m_nodes;
  CNode* m_chosen = nullptr;
  CComboBox m_list;
};

// Registers dialog template 140 (once).
void RegisterGotoDialog();
