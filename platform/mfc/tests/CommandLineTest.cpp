// The command line as the shell hands it to a program: switches and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mfc/Afx.h"

namespace {

TEST(CommandLineTest, AbsolutePathsAreFilesAndOnlySwitchWordsAreSwitches) {
  struct Case {
    std::vector<std::string> args;  // after the program
    int command;
    const char* file;
    const char* printer;
    BOOL embedded;
  } cases[] = {
      {{}, CCommandLineInfo::FileNew, "", "", FALSE},
      {{"Quest.dlg"}, CCommandLineInfo::FileOpen, "Quest.dlg", "", FALSE},
      // "/" starts every absolute path: one slash or many, it is a file.
      {{"/x.dlg"}, CCommandLineInfo::FileOpen, "/x.dlg", "", FALSE},
      {{"/Quest"}, CCommandLineInfo::FileOpen, "/Quest", "", FALSE},
      {{"/tmp/x.dlg"}, CCommandLineInfo::FileOpen, "/tmp/x.dlg", "", FALSE},
      {{"/print"}, CCommandLineInfo::FileOpen, "/print", "", FALSE},
      // The switch words, in any case, with either sign.
      {{"/p", "/x.dlg"}, CCommandLineInfo::FilePrint, "/x.dlg", "", FALSE},
      {{"-P", "Quest.dlg"}, CCommandLineInfo::FilePrint, "Quest.dlg", "", FALSE},
      {{"/pt", "/x.dlg", "Printer"}, CCommandLineInfo::FilePrintTo, "/x.dlg", "Printer", FALSE},
      {{"/DDE"}, CCommandLineInfo::FileDDE, "", "", FALSE},
      {{"/unregserver"}, CCommandLineInfo::AppUnregister, "", "", FALSE},
      {{"/Unregister"}, CCommandLineInfo::AppUnregister, "", "", FALSE},
      {{"/embedding", "/a.dlg"}, CCommandLineInfo::FileOpen, "/a.dlg", "", TRUE},
      // A dash starts a switch whatever follows; an unknown one changes nothing.
      {{"-x.dlg"}, CCommandLineInfo::FileNew, "", "", FALSE},
      {{"-x.dlg", "/y.dlg"}, CCommandLineInfo::FileOpen, "/y.dlg", "", FALSE},
      // A lone "/" is the root folder, a path like any other.
      {{"/"}, CCommandLineInfo::FileOpen, "/", "", FALSE},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    CWinApp app;
    std::vector<std::string> args{"talkwrt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ASSERT_TRUE(AfxWinInit(static_cast<int>(argv.size()), argv.data()));
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command) << shown;
    EXPECT_STREQ(info.m_strFileName.GetString(), c.file) << shown;
    EXPECT_STREQ(info.m_strPrinterName.GetString(), c.printer) << shown;
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded) << shown;
  }
}

}  // namespace
