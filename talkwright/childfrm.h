// CChildFrame: the window of one document, created visible and maximised, with
// the document's title in its caption.
#pragma once

#include "mfc/Afx.h"

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  CChildFrame() = default;
  BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
  // Shown maximised unless asked otherwise.
  void ActivateFrame(int command = -1) override;

 protected:
  DECLARE_MESSAGE_MAP()
};
