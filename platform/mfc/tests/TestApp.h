// A small program on the framework for the tests: an MDI application with one
// document type whose file is a list of lines, a view that records what it is
// told, and command handlers spread over every place a command can be routed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/Afx.h"
#include "win32/TestDriver.h"

namespace mfctest {

// Commands the test program offers, each handled in one place of the route.
enum : UINT {
  kViewCommand = 32801,
  kDocCommand = 32802,
  kChildCommand = 32803,
  kMainCommand = 32804,
  kAppCommand = 32805,
  kViewAndDoc = 32806,    // both: the view wins
  kDocAndApp = 32807,     // both: the document wins
  kNobody = 32808,        // no handler: shows disabled
  kDisabledByDoc = 32809, // the view handles it, the document's update handler disables it
  kOutOfMemory = 32810,   // the document's handler runs out of memory (throws std::bad_alloc)
};

// Who ran which command, as "receiver:id".
std::vector<std::string>& Ran();

class CTestDoc : public CDocument {
  DECLARE_DYNCREATE(CTestDoc)
 public:
  std::vector<std::string> lines;  // a file whose first line is "refuse" says "refused" and is refused;
                                   // one whose first line is "nomemory" runs out of memory (std::bad_alloc)
  bool failWhileSaving = false;  // Serialize throws after the first line
  bool outOfMemoryWhileSaving = false;  // Serialize runs out of memory (std::bad_alloc) after the first line
  std::string pathSeenBySerialize;
  std::string pathNameDuringSerialize;
  int newDocuments = 0;
  void Serialize(CArchive& ar) override;
  BOOL OnNewDocument() override;
  void OnDocCommand();
  void OnViewAndDoc();
  void OnDocAndApp();
  void OnOutOfMemory();
  void OnUpdateDisabledByDoc(CCmdUI* cmdUI);
  DECLARE_MESSAGE_MAP()
};

class CTestView : public CView {
  DECLARE_DYNCREATE(CTestView)
 public:
  std::vector<std::string> updates;  // "hint" of each OnUpdate after the initial one
  int initialUpdates = 0;
  int activations = 0;
  bool undoEnabled = true;
  void OnDraw(CDC*) override {}
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
  void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
  void OnViewCommand();
  void OnViewAndDoc();
  void OnDisabledByDoc();
  void OnEditUndo();
  void OnUpdateEditUndo(CCmdUI* cmdUI);
  void OnUpdatePrint(CCmdUI* cmdUI);
  static bool printable;  // whether the print commands are enabled
  DECLARE_MESSAGE_MAP()
};

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  void OnChildCommand();
  DECLARE_MESSAGE_MAP()
};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;
  int OnCreate(LPCREATESTRUCTA cs);
  void OnMainCommand();
  DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  void OnAppCommand();
  void OnDocAndApp();
  DECLARE_MESSAGE_MAP()
};

// Registers the program's strings, menus and accelerators (once).
void RegisterResources();

// A fresh application per test in its own folder (also the working folder and
// the executable's folder), started with the given arguments.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Makes the application and runs its start-up; false when InitInstance failed.
  bool Start(std::vector<std::string> args = {});
  CMainFrame* Main() const;
  CTestDoc* ActiveDoc() const;
  CTestView* ActiveView() const;
  std::string Caption(CWnd* wnd) const;
  std::string Path(const std::string& name) const { return folder + "/" + name; }
  static std::string ReadFile(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& bytes);
  // Plays actions on the main window now.
  void Do(const win32::UserAction& action);

  std::string folder;
  std::string oldFolder;
  CTestApp* app = nullptr;
};

}  // namespace mfctest
