// CTalkwrightApp: the program. Start-up registers the resources and the
// document template, makes the main frame and processes the command line.
#pragma once

#include "mfc/Afx.h"

// The document template of .dlg files (resource 129). A document's extra views
// (speaker list and script) are made once, when the document is made or read,
// before the frame's initial update; a New Window on the document gets none.
class CTalkwrightTemplate : public CMultiDocTemplate {
 public:
  CTalkwrightTemplate();
  void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE) override;
};

class CTalkwrightApp : public CWinApp {
 public:
  CTalkwrightApp();
  // Profile settings with four recent files, template 129, main frame 128,
  // shell registration, then the command line (empty: a new document). FALSE
  // when the frame cannot be made or the command line fails.
  BOOL InitInstance() override;
  // The about box: the program's name and OK.
  void OnAppAbout();
  // Display preferences: nothing to set.
  void OnPreferences() {}

 protected:
  DECLARE_MESSAGE_MAP()
};
