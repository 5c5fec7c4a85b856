// The application loop: passes, ways of ending, crash translation, the modeless
// dialog table, the dialogs-enabled switch, message boxes and the colour chooser.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "Core/Dialog.h"
#include "Core/Exception.h"
#include "Core/Lib.h"
#include "Core/Log.h"
#include "Core/Sys.h"
#include "Core/WinApp.h"
#include "Core/WinAppCrash.h"
#include "ToolkitTestSupport.h"

namespace TRV {

namespace {

constexpr int kTickDialogID = 4101;
HMODULE const kTestModule = reinterpret_cast<HMODULE>(uintptr_t(0x7E570000));

// A modeless dialog that counts its ticks.
class WTickDialog : public WDialog {
  TRV_DECLARE_CLASS(WTickDialog, WDialogClass)

 public:
  void DialogTick() override { ++ticks; }
  int ticks = 0;
};

TRV_IMPLEMENT_CLASS_RECORD(WTickDialog, WDialog, WDialogClass)
TRV_IMPLEMENT_CLASS_NEW(WTickDialog)
void WTickDialog::StaticClassInit() {
  win32::DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  dialog.cx = 100;
  dialog.cy = 40;
  dialog.caption = "Ticker";
  dialog.items = {win32::dlg::PushButton("OK", IDOK, 5, 5, 40, 14)};
  win32::RegisterDialogTemplate(kTestModule, kTickDialogID, dialog);
  sClass->DialogClassSetDialogID(kTickDialogID);
  sClass->DialogClassSetInstanceHandle(kTestModule);
}

// A plain top-level window for the main window.
class WMainTestWindow : public WWindow {
  TRV_DECLARE_CLASS(WMainTestWindow, WClass)
};
TRV_IMPLEMENT_CLASS(WMainTestWindow, WWindow, WClass)

WMainTestWindow* MakeMainWindow() {
  WMainTestWindow* window = new WMainTestWindow;
  EXPECT_TRUE(window->WindowCreate(nullptr, 10, 10, 200, 100, "Main", WS_OVERLAPPEDWINDOW, 0, 0));
  return window;
}

// A window outside the toolkit that counts the WM_USER messages it receives.
int gSinkMessages = 0;
LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) ++gSinkMessages;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}
HWND MakeSink() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &SinkProc;
    wc.lpszClassName = "ToolkitTestSink";
    registered = RegisterClassExA(&wc) != 0;
  }
  gSinkMessages = 0;
  return CreateWindowExA(0, "ToolkitTestSink", "sink", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                         nullptr);
}

using WinAppTest = test::ToolkitTest;

TEST_F(WinAppTest, WithoutMainWindowEveryPassIsIdle) {
  HWND sink = MakeSink();
  ASSERT_TRUE(PostMessageA(sink, WM_USER + 7, 0, 0));
  test::ScriptedApp app;
  app.onTick = [](int tick) {
    if (tick == 3) WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  EXPECT_EQ(app.inits, 1);
  EXPECT_EQ(app.ticks, 3);
  EXPECT_EQ(app.shutdowns, 1);
  // Nothing was pumped: the message still waits.
  EXPECT_EQ(gSinkMessages, 0);
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, sink, WM_USER + 7, WM_USER + 7, PM_NOREMOVE));
}

TEST_F(WinAppTest, WithMainWindowWaitingMessagesAreDispatchedBeforeIdlePasses) {
  HWND sink = MakeSink();
  WMainTestWindow* main = MakeMainWindow();
  WIN_SetMainWindow(main);
  ASSERT_TRUE(PostMessageA(sink, WM_USER + 7, 0, 0));
  int messagesAtFirstTick = -1;
  test::ScriptedApp app;
  app.onTick = [&](int tick) {
    if (tick == 1) messagesAtFirstTick = gSinkMessages;
    if (tick == 2) WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  EXPECT_EQ(messagesAtFirstTick, 1);
  EXPECT_EQ(app.ticks, 2);
  delete main;
}

TEST_F(WinAppTest, LoopStartsTheServicesAndAnswersForTheHost) {
  bool logStarted = false, alertsOn = false;
  ELogLevel level = LOG_LEVEL_ERROR;
  std::string name, shortName;
  uint32_t argc = 0, option = 0;
  float version = 0.0f;
  test::ScriptedApp app;
  app.onInit = [&] {
    logStarted = LOG_IsStarted();
    level = LOG_GetLevel();
    alertsOn = (LOG_GetFlags() & LOG_FLAG_ALERT) != 0;
    name = LIB_GetAppName(true);
    shortName = LIB_GetAppName(false);
    version = LIB_GetAppVersion();
    argc = LIB_Argc();
    option = LIB_ArgOption("novss", 0);
    WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  EXPECT_TRUE(logStarted);
  EXPECT_EQ(level, LOG_LEVEL_LOG);
  EXPECT_TRUE(alertsOn);
  EXPECT_EQ(name, "Toolkit Test Application");
  EXPECT_EQ(shortName, "ToolkitTest");
  EXPECT_FLOAT_EQ(version, 2.5f);
  EXPECT_EQ(argc, 3u);
  EXPECT_EQ(option, 1u);
  EXPECT_EQ(app.ticks, 0);
  EXPECT_EQ(app.shutdowns, 1);
  // Afterwards the log is closed, the adapter stays installed but no longer
  // reaches the host's object.
  EXPECT_FALSE(LOG_IsStarted());
  EXPECT_STREQ(LIB_GetAppName(true), "Unknown Application");
  EXPECT_EQ(LIB_Argc(), 0u);
}

TEST_F(WinAppTest, NullApplicationReturnsAtOnce) {
  WIN_AppMain(nullptr);
  EXPECT_FALSE(LOG_IsStarted());
}

TEST_F(WinAppTest, EndTickFromTickSkipsTheRestOfThePass) {
  WTickDialog* dialog = new WTickDialog;
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));
  ASSERT_NE(dialog->DialogGetSlot(), 0u);
  test::ScriptedApp app;
  app.onTick = [](int tick) {
    if (tick == 4) WIN_AppRequestQuit();
    if (tick % 2 == 1) WIN_AppEndTick();
  };
  WIN_AppMain(&app);
  EXPECT_EQ(app.ticks, 4);
  EXPECT_EQ(dialog->ticks, 2);  // ticks 2 and 4 reached the dialogs
  EXPECT_EQ(app.shutdowns, 1);
  delete dialog;
}

// How a loop ends, by what the host does in its first tick.
struct EndingCase {
  const char* name;
  std::function<void()> action;
  bool shutdownRuns;
  const char* logLine;  // a line the log must hold; null: no error line at all
  const char* error;    // what WIN_AppGetError says afterwards
};

TEST_F(WinAppTest, WaysToEndTheLoop) {
  const EndingCase cases[] = {
      {"request quit", [] { WIN_AppRequestQuit(); }, true, nullptr, ""},
      {"library quit", [] { LIB_Quit(); }, true, nullptr, ""},
      {"fatal error", [] { LIB_Errorf("Disk %s is full", "C:"); }, true, "[Error] Disk C: is full", "Disk C: is full"},
      // Text that reaches the application already formatted is not formatted again.
      {"fatal error text", [] { LIB_Errorf("%s", "50%d done %s"); }, true, "[Error] 50%d done %s", "50%d done %s"},
      // The C++ heap's exhaustion ends the loop as the process allocator's does.
      {"C++ heap ran out", [] { throw std::bad_alloc(); }, true, "[Error] WIN_AppMain: Out of memory",
       "WIN_AppMain: Out of memory"},
      {"foreign exception", [] { throw 42; }, false, "[Error] Unhandled exception", ""},
      {"toolkit exception", [] { throw XException("bad %d", 1); }, false, "[Error] Unhandled exception", ""},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    test::ScriptedApp app;
    app.onTick = [&](int) { c.action(); };
    WIN_AppMain(&app);
    EXPECT_EQ(app.ticks, 1);
    EXPECT_EQ(app.shutdowns, c.shutdownRuns ? 1 : 0);
    if (c.logLine) {
      EXPECT_TRUE(test::LogHas(c.logLine));
    } else {
      EXPECT_FALSE(test::LogHas("[Error]"));
    }
    EXPECT_STREQ(WIN_AppGetError(), c.error);
  }
}

TEST_F(WinAppTest, EndTickDuringInitIsAnUnhandledException) {
  test::ScriptedApp app;
  app.onInit = [] { WIN_AppEndTick(); };
  WIN_AppMain(&app);
  EXPECT_EQ(app.ticks, 0);
  EXPECT_EQ(app.shutdowns, 0);
  EXPECT_TRUE(test::LogHas("[Error] Unhandled exception"));
}

TEST_F(WinAppTest, ErrorDuringShutdownIsIgnored) {
  test::ScriptedApp app;
  app.onInit = [] { WIN_AppRequestQuit(); };
  app.onShutdown = [] { LIB_Errorf("late"); };
  WIN_AppMain(&app);
  EXPECT_EQ(app.shutdowns, 1);
  EXPECT_STREQ(WIN_AppGetError(), "") << "the loop had ended by a quit";
  EXPECT_FALSE(LOG_IsStarted());
}

TEST_F(WinAppTest, MissingRichEditLibraryRunsNoPass) {
  win32::ScriptedUser::FailLibraryLoad("RICHED32.DLL");
  test::ScriptedApp app;
  WIN_AppMain(&app);
  win32::ScriptedUser::FailLibraryLoad("RICHED32.DLL", false);
  EXPECT_EQ(app.inits, 1);
  EXPECT_EQ(app.ticks, 0);
  EXPECT_EQ(app.shutdowns, 1);
  EXPECT_TRUE(test::LogHas("[Error] Unable to load rich edit control DLL."));
  // The error was also shown as an alert.
  ASSERT_FALSE(win32::ScriptedUser::History().empty());
  EXPECT_EQ(win32::ScriptedUser::History().back().caption, "Toolkit Test Application - Alert");
}

// ---- Crashes ----------------------------------------------------------------------

// Kept out of line so that the fault happens in a frame of its own.
__attribute__((noinline)) void WriteNearNull() {
  // Not a null pointer, which the undefined-behaviour checker would stop first, but
  // an address on the unmapped first page.
  volatile uintptr_t address = 16;  // read at run time, so the compiler does not see it
  *reinterpret_cast<volatile char*>(address) = 1;
}

struct CrashCase {
  const char* name;
  void (*crash)();
  int signal;
};

TEST_F(WinAppTest, CrashInTickEndsTheLoopAsACrash) {
  const CrashCase cases[] = {
      {"segmentation fault", [] { raise(SIGSEGV); }, SIGSEGV},
      {"write to the first page", &WriteNearNull, SIGSEGV},
      {"bus error", [] { raise(SIGBUS); }, SIGBUS},
      {"arithmetic fault", [] { raise(SIGFPE); }, SIGFPE},
      {"illegal instruction", [] { raise(SIGILL); }, SIGILL},
  };
  struct sigaction before;
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    test::ScriptedApp app;
    app.onTick = [&](int tick) {
      if (tick == 2) c.crash();
    };
    WIN_AppMain(&app);
    EXPECT_EQ(app.ticks, 2);
    EXPECT_EQ(app.shutdowns, 0);
    EXPECT_EQ(CWinAppCrashGuard::StaticGetLastSignal(), c.signal);
    const std::string report = CWinAppCrashGuard::StaticGetLastReport();
    EXPECT_EQ(report.rfind("Unhandled exception at 0x", 0), 0u) << report;
    EXPECT_NE(report.find("\n\nCall Stack ("), std::string::npos) << report;
    EXPECT_NE(report.find("\tUnknown: 0x"), std::string::npos) << report;  // no symbols loaded
    EXPECT_TRUE(test::LogHas("[Error] Unhandled exception at 0x"));
    EXPECT_FALSE(test::LogHas("Unhandled exception\n"));  // not counted as a foreign exception
    EXPECT_FALSE(LOG_IsStarted());
  }
  // The handlers that were there before the loop are back.
  struct sigaction after;
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
  EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);

  // And a later loop runs normally.
  SetUp();
  test::ScriptedApp app;
  app.onTick = [](int) { WIN_AppRequestQuit(); };
  WIN_AppMain(&app);
  EXPECT_EQ(app.shutdowns, 1);
}

TEST_F(WinAppTest, CrashInInitSkipsPassesAndShutdown) {
  test::ScriptedApp app;
  app.onInit = [] { raise(SIGSEGV); };
  WIN_AppMain(&app);
  EXPECT_EQ(app.ticks, 0);
  EXPECT_EQ(app.shutdowns, 0);
  EXPECT_TRUE(test::LogHas("[Error] Unhandled exception at 0x"));
}

TEST_F(WinAppTest, CrashReportNamesTheFramesWhenSymbolsAreLoaded) {
  ASSERT_TRUE(SYS_SymbolInit());
  test::ScriptedApp app;
  app.onTick = [](int) { WriteNearNull(); };
  WIN_AppMain(&app);
  SYS_SymbolShutdown();
  const std::string report = CWinAppCrashGuard::StaticGetLastReport();
  EXPECT_NE(report.find("WriteNearNull"), std::string::npos) << report;
  EXPECT_NE(report.find(" bytes ("), std::string::npos) << report;
}

TEST_F(WinAppTest, CrashOnAnotherThreadIsNotTranslated) {
  // The translator answers for the loop's thread only: a fault elsewhere goes where
  // it would have gone without the loop and ends the process.
  EXPECT_DEATH(
      {
        test::ScriptedApp app;
        app.onTick = [](int) {
          std::thread other([] { raise(SIGSEGV); });
          other.join();
        };
        WIN_AppMain(&app);
      },
      "");
}

// ---- Modeless dialog table and the enabled switch -----------------------------------

TEST_F(WinAppTest, DialogTableHasSixtyFourSlots) {
  EXPECT_EQ(WIN_AppAddDialog(nullptr), 0u);
  for (uint32_t i = 1; i <= WIN_APP_MAX_DIALOGS; ++i)
    ASSERT_EQ(WIN_AppAddDialog(reinterpret_cast<HWND>(uintptr_t(i) * 16)), i);
  EXPECT_EQ(WIN_AppAddDialog(reinterpret_cast<HWND>(uintptr_t(4096))), 0u);

  EXPECT_FALSE(WIN_AppRemoveDialog(0));
  EXPECT_FALSE(WIN_AppRemoveDialog(65));
  EXPECT_TRUE(WIN_AppRemoveDialog(7));
  EXPECT_FALSE(WIN_AppRemoveDialog(7));  // empty now
  EXPECT_EQ(WIN_AppGetDialog(7), nullptr);
  // The lowest empty slot is reused, and a handle may be stored twice.
  EXPECT_EQ(WIN_AppAddDialog(reinterpret_cast<HWND>(uintptr_t(16))), 7u);
  EXPECT_EQ(WIN_AppGetDialog(7), WIN_AppGetDialog(1));
}

TEST_F(WinAppTest, ModelessDialogOfAFullTableIsNeverTicked) {
  for (uint32_t i = 1; i <= WIN_APP_MAX_DIALOGS; ++i) WIN_AppAddDialog(reinterpret_cast<HWND>(uintptr_t(i) * 16));
  WTickDialog* dialog = new WTickDialog;
  ASSERT_TRUE(dialog->DialogCreate(nullptr, false));
  EXPECT_EQ(dialog->DialogGetSlot(), 0u);
  EXPECT_TRUE(IsWindow(dialog->WindowGetHandle()));
  ClearWindowState();
  test::ScriptedApp app;
  app.onTick = [](int tick) {
    if (tick == 2) WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  EXPECT_EQ(dialog->ticks, 0);
  delete dialog;
}

TEST_F(WinAppTest, EnableSwitchNestsAndMessageBoxesRestoreIt) {
  WTickDialog* first = new WTickDialog;
  WTickDialog* second = new WTickDialog;
  ASSERT_TRUE(first->DialogCreate(nullptr, false));
  ASSERT_TRUE(second->DialogCreate(nullptr, false));
  HWND a = first->WindowGetHandle(), b = second->WindowGetHandle();

  // A message box disables the dialogs while it is up and enables them afterwards.
  bool enabledDuringBox = true;
  win32::ScriptedUser::Queue(win32::user::Do([&](HWND) { enabledDuringBox = IsWindowEnabled(a) || IsWindowEnabled(b); }),
                             win32::user::Answer(IDOK));
  WIN_OkBox("Caption", "Saved %d files", 3);
  EXPECT_FALSE(enabledDuringBox);
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_TRUE(IsWindowEnabled(b));

  EXPECT_TRUE(WIN_AppEnableDialogs(false));
  EXPECT_FALSE(IsWindowEnabled(a));
  // Enabling a window by hand is not undone by a second disable, which does nothing.
  EnableWindow(a, TRUE);
  EXPECT_FALSE(WIN_AppEnableDialogs(false));
  EXPECT_TRUE(IsWindowEnabled(a));
  EnableWindow(a, FALSE);

  // A box shown while the dialogs are disabled leaves them disabled.
  WIN_OkBox("Caption", "Still disabled");
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_FALSE(WIN_AppEnableDialogs(true));
  EXPECT_TRUE(IsWindowEnabled(a));
  EXPECT_TRUE(IsWindowEnabled(b));
  delete first;
  delete second;
}

TEST_F(WinAppTest, MessageBoxesAreOwnedByTheMainWindow) {
  WIN_OkBox("No Owner", "%s", "100% sure");
  WMainTestWindow* main = MakeMainWindow();
  WIN_SetMainWindow(main);
  win32::ScriptedUser::Queue(win32::user::Answer(IDYES));
  EXPECT_TRUE(WIN_YesNoBox("Delete", "Delete %s?", "Level 2"));
  win32::ScriptedUser::Queue(win32::user::Answer(IDNO));
  EXPECT_FALSE(WIN_YesNoBox("Delete", "Delete %s?", "Level 3"));

  const auto& shown = win32::ScriptedUser::History();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].owner, nullptr);
  EXPECT_EQ(shown[0].text, "100% sure");
  EXPECT_EQ(shown[0].flags & MB_TYPEMASK, UINT(MB_OK));
  EXPECT_EQ(shown[1].owner, main->WindowGetHandle());
  EXPECT_EQ(shown[1].caption, "Delete");
  EXPECT_EQ(shown[1].text, "Delete Level 2?");
  EXPECT_EQ(shown[1].flags & MB_TYPEMASK, UINT(MB_YESNO));
  delete main;
}

TEST_F(WinAppTest, AlertsDuringTheLoopAreOwnedByTheMainWindow) {
  WMainTestWindow* main = MakeMainWindow();
  WIN_SetMainWindow(main);
  test::ScriptedApp app;
  app.onTick = [](int) {
    LOG_Warnf("Texture %s is missing", "rock.tga");
    WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  const auto& shown = win32::ScriptedUser::History();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].owner, main->WindowGetHandle());
  EXPECT_EQ(shown[0].caption, "Toolkit Test Application - Alert");
  EXPECT_NE(shown[0].text.find("Texture rock.tga is missing"), std::string::npos);
  delete main;
}

TEST_F(WinAppTest, AlertThatCannotBeShownDoesNotEndTheLoop) {
  // Nothing answers the alert box: the scripted user refuses, the log line stays.
  win32::ScriptedUser::SetMessageBoxAutoAnswer(0);
  test::ScriptedApp app;
  app.onTick = [](int tick) {
    if (tick == 1) LOG_Errorf("Cannot open %s", "a.orb");
    if (tick == 2) WIN_AppRequestQuit();
  };
  WIN_AppMain(&app);
  EXPECT_EQ(app.ticks, 2);
  EXPECT_EQ(app.shutdowns, 1);
  EXPECT_TRUE(test::LogHas("[Error] Cannot open a.orb"));
  EXPECT_FALSE(win32::ScriptedUser::LastError().empty());
}

// ---- Main window, colour chooser, settings, exceptions --------------------------------

TEST_F(WinAppTest, DeletingTheMainWindowClearsIt) {
  WMainTestWindow* main = MakeMainWindow();
  EXPECT_TRUE(WIN_SetMainWindow(main));
  EXPECT_EQ(WIN_GetMainWindow(), main);
  EXPECT_EQ(WIN_GetMainWindowHandle(), main->WindowGetHandle());
  delete main;
  EXPECT_EQ(WIN_GetMainWindow(), nullptr);
  EXPECT_EQ(WIN_GetMainWindowHandle(), nullptr);
}

TEST_F(WinAppTest, ColourChooserKeepsAlpha) {
  uint32_t colour = 0x80FF0000u;  // alpha 128, pure red
  win32::ScriptedUser::Queue(win32::user::Colour(RGB(0, 0, 255)));
  EXPECT_TRUE(WIN_ColorBox(colour));
  EXPECT_EQ(colour, 0x800000FFu);
  ASSERT_FALSE(win32::ScriptedUser::History().empty());
  EXPECT_EQ(win32::ScriptedUser::History().back().colour, RGB(255, 0, 0));  // preselected
  EXPECT_NE(win32::ScriptedUser::History().back().flags & CC_FULLOPEN, 0u);

  win32::ScriptedUser::Queue(win32::user::Cancel());
  EXPECT_FALSE(WIN_ColorBox(colour));
  EXPECT_EQ(colour, 0x800000FFu);
}

TEST_F(WinAppTest, CrashEmailSettingsAreStored) {
  EXPECT_TRUE(WIN_SetCrashEmailInfo("Lead", "lead@example.com", "Studio", nullptr, "mail.example.com"));
  const SWinCrashEmailInfo& info = WIN_GetCrashEmailInfo();
  EXPECT_STREQ(*info.receiverName, "Lead");
  EXPECT_STREQ(*info.receiverAddress, "lead@example.com");
  EXPECT_STREQ(*info.senderName, "Studio");
  EXPECT_STREQ(*info.senderAddress, "");
  EXPECT_STREQ(*info.smtpServer, "mail.example.com");
}

TEST(XExceptionTest, MessagesAreFormattedAndCutTo255Characters) {
  const std::string longText(300, 'x');
  XException cut("%s", longText.c_str());
  EXPECT_EQ(std::strlen(cut.GetMessage()), 255u);
  EXPECT_EQ(std::string(cut.GetMessage()), longText.substr(0, 255));

  XWinSEException code("%d", 11);
  EXPECT_STREQ(code.GetMessage(), "11");
  EXPECT_STREQ(XWinAppQuit().GetMessage(), "");
  // Formatted text handed over with "%s" keeps its percent signs.
  EXPECT_STREQ(XException("%s", "100%d").GetMessage(), "100%d");
  // Arguments taken from the shared formatting buffer survive.
  EXPECT_STREQ(XException("[%s]", STR_Va("%d", 7)).GetMessage(), "[7]");

  try {
    throw XWinAppEndTick("pass %d", 3);
  } catch (const XException& e) {
    EXPECT_STREQ(e.GetMessage(), "pass 3");
  }
}

}  // namespace

}  // namespace TRV
