// CNodeView: the document's main view, the conversation as a tree of nodes.
#pragma once

#include "mfc/Afx.h"

class CNode;

class CNodeView : public CView {
  DECLARE_DYNCREATE(CNodeView)
 public:
  // The node of the selected item; null when nothing is selected.
  virtual CNode* GetSelectedNode() const { return nullptr; }
  void OnDraw(CDC*) override {}
};
