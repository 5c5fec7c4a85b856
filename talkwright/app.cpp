#include "app.h"

#include <cstdio>
#include <string>

#include "childfrm.h"
#include "doc.h"
#include "mainfrm.h"
#include "profile.h"
#include "mfc/AfxDlg.h"
#include "resources.h"
#include "view.h"

CTalkwrightTemplate::CTalkwrightTemplate()
    : CMultiDocTemplate(IDR_DIALOGTYPE, RUNTIME_CLASS(CTalkwrightDoc), RUNTIME_CLASS(CChildFrame),
                        RUNTIME_CLASS(CNodeView)) {}

void CTalkwrightTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  auto* talk = dynamic_cast<CTalkwrightDoc*>(doc);
  // Every frame on the document, a New Window's too, gets views of its own.
  if (talk && !talk->ViewsIn(frame)) talk->CreateViews(frame);
  CMultiDocTemplate::InitialUpdateFrame(frame, doc, makeVisible);
}

BEGIN_MESSAGE_MAP(CTalkwrightApp, CWinApp)
  ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
  ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
  ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
  ON_COMMAND(ID_FILE_PRINT_SETUP, CWinApp::OnFilePrintSetup)
  ON_COMMAND(ID_PREFERENCES, OnPreferences)
END_MESSAGE_MAP()

CTalkwrightApp::CTalkwrightApp() = default;

BOOL CTalkwrightApp::InitInstance() {
  Enable3dControls();
  LoadStdProfileSettings(4);
  // A damaged profile is named, and its list of recent files is neither read
  // nor written back over it: the list read from it would be cut short.
  const std::string unread = talkwright::WhyRecentFilesUnread(m_pszProfileName ? m_pszProfileName : "", 4);
  if (!unread.empty()) {
    fprintf(stderr, "Talkwright: %s; the list of recent files is neither read from it nor written to it\n", unread.c_str());
    LoadStdProfileSettings(0);
  }
  RegisterTalkwrightResources();
  AddDocTemplate(new CTalkwrightTemplate);
  auto* main = new CMainFrame;
  // A frame whose window was made deletes itself when it goes.
  if (!main->LoadFrame(IDR_MAINFRAME)) return FALSE;
  m_pMainWnd = main;
  main->DragAcceptFiles();
  EnableShellOpen();
  RegisterShellFileTypes(TRUE);
  CCommandLineInfo info;
  ParseCommandLine(info);
  if (!ProcessShellCommand(info)) {
    // A file that cannot be opened leaves the editor running without a
    // document; a played script, which counted on the file, ends (exit 1), as
    // does start-up when the main window went while the failure was shown.
    if (info.m_nShellCommand != CCommandLineInfo::FileOpen || mfc::IsPlayingScript() || m_pMainWnd != main)
      return FALSE;
  }
  main->ShowWindow(m_nCmdShow);
  main->UpdateWindow();
  return TRUE;
}

void CTalkwrightApp::OnAppAbout() {
  CDialog about(IDD_ABOUTBOX);
  about.DoModal();
}
