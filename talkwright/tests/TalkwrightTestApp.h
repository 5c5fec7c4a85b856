// The editor's document on a small framework program for the tests: an MDI
// application whose document type is CTalkwrightDoc, shown by a node view that
// records the hints it is sent and selects what hint 5 selects. Each test runs
// in its own folder, which is also the program's folder (so Properties.txt is
// read from there).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc.h"
#include "mfc/Afx.h"
#include "mfc/AfxExt.h"
#include "view.h"
#include "win32/TestDriver.h"

namespace twtest {

class CRecordingView : public CNodeView {
  DECLARE_DYNCREATE(CRecordingView)
 public:
  std::vector<std::string> hints;  // "hint:node name" of every node hint
  CNode* selected = nullptr;       // follows hint 5; removed nodes are unselected
  CNode* GetSelectedNode() const override { return selected; }
  void OnInitialUpdate() override;
  void OnUpdate(CView* sender, LPARAM hint, CObject* object) override;
};

// The model as one line per node: "name<parent: props | children", where props
// are the file texts joined with '|' and children the names joined with ','.
std::string Describe(const CTalkwrightDoc& doc);
// Reads text into doc as a file at path would be opened (the document then has
// that path); returns doc.
CTalkwrightDoc& Load(CTalkwrightDoc& doc, const std::string& text, const std::string& path = "");
// The bytes doc writes to a file at path.
std::string Save(CTalkwrightDoc& doc, const std::string& path = "");
// doc written through an archive into file, named path.
void SaveInto(CTalkwrightDoc& doc, CFile& file, const std::string& path);
// The bytes doc should write to a file titled title, made the plain way: the
// whole file in one string, piece by piece from the model.
std::string WholeStringSave(const CTalkwrightDoc& doc, const std::string& title);
// The shipped Properties.txt.
std::string ShippedProperties();

// A fresh folder per test, holding the shipped Properties.txt.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return folder + "/" + name; }

 public:
  static void WriteFile(const std::string& path, const std::string& bytes);
  static std::string ReadFile(const std::string& path);
  // Writes the conversation text to path and, when opening it names SoundFile
  // lines its save adds, changes or drops, queues the OK that answers that box.
  static void WriteConversation(const std::string& path, const std::string& text);

 protected:
  std::string folder;
  std::string oldFolder;
};

class CTestMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CTestMainFrame)
 public:
  CStatusBar m_wndStatusBar;
  int OnCreate(LPCREATESTRUCTA cs);
  DECLARE_MESSAGE_MAP()
};

// FolderTest with the program running (main frame, document template).
class AppTest : public FolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Starts with the command line args; false when start-up failed.
  bool Start(std::vector<std::string> args = {});
  // Starts the Talkwright program itself (its application, frames, menus and
  // views) with the command line args; false when start-up failed.
  bool StartProgram(std::vector<std::string> args = {});
  CTalkwrightDoc* ActiveDoc() const;
  CRecordingView* ActiveView() const;
  CNodeView* ActiveNodeView() const;
  CTestMainFrame* Main() const;
  CWinApp* app = nullptr;

 public:
  // The view class of the document template; set before Start.
  static CRuntimeClass* viewClass;
};

// AppTest whose documents are copies made to be edited beside the files the
// game plays.
class EditedCopyTest : public AppTest {
 protected:
  // Writes text as T.dlg into Dialog/Original and Dialog/Edited, and opens the
  // second.
  CTalkwrightDoc* Open(const std::string& text);
};

}  // namespace twtest
