// The editor's entry points and preferences: start-up from the registry, the
// command line and the menu file, the fatal start without Direct3D, the editor pass
// and the preference values.
#include <cstring>

#include "Core/DiskBox.h"
#include "Core/Sys.h"
#include "Core/Time.h"
#include "Core/tests/LogCapture.h"
#include "Core/tests/ToolkitTestSupport.h"
#include "EdTestSupport.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdPrefs.h"
#include "Editor/MnuItem.h"
#include "Orb/OrbWorkspace.h"
#include "View/EdRenderWindow.h"

using namespace TRV;
using edtest::EditorTest;

namespace {

// Tests the editor's preference store, its start-up from stored preferences, command-line options
// and the menu file, its shutdown, and the per-pass tick, all through the EditorTest fixture's
// Init, Main, MainHwnd, MakeWorkspace and scripted Win32 user. Preferences are registry values
// under the editor's key, so start-up tests write them before Init and then check what the editor
// picked up. Tests that start the editor more than once call ED_Shutdown between starts.
// EditorTickTest swaps in a clock that the test advances by hand, so each pass moves the workspace
// clock by an exact number of milliseconds. LogHas reports whether the captured log text contains
// a given substring.
bool LogHas(const LogCapture& log, const std::string& text) { return log.Text().find(text) != std::string::npos; }

// A clock that the test steps by whole milliseconds.
int64_t gCounter = 0;
// The frequency callback reports 1000 counts per second and success, so one step of gCounter is
// one millisecond; the two readers return the counter as 64 bits and cut to 32 bits.
const STimeSource kStepClock = {[](int64_t* perSecond) {
                                  *perSecond = 1000;
                                  return true;
                                },
                                []() { return gCounter; }, []() { return uint32_t(gCounter); }};

}  // namespace

// ---- Preferences -------------------------------------------------------------------

TEST_F(EditorTest, PreferencesKeepValuesUnderTheEditorKey) {
  // Values are read back once through the raw registry call, to show where they are stored, and
  // once through the preference getters.
  EXPECT_TRUE(ED_PrefSetDword("TickBackground", 1));
  EXPECT_TRUE(ED_PrefSetString("LastWorkspace", "C:\\work\\scene.tws"));
  uint32_t raw = 0;
  // SYS_RegKeyGetValue takes the full key path with the hive name and returns the bytes read; 4
  // shows the value is stored DWORD-sized.
  EXPECT_EQ(SYS_RegKeyGetValue(
                "HKEY_CURRENT_USER\\Software\\Quillon Entertainment\\Torva\\Torva Studio\\TickBackground", 4, &raw),
            4u);
  EXPECT_EQ(raw, 1u);
  // A stored value wins over the fallback, here 7.
  EXPECT_EQ(ED_PrefGetDword("TickBackground", 7), 1u);
  EXPECT_STREQ(ED_PrefGetString("LastWorkspace", "x"), "C:\\work\\scene.tws");
  // Null writes the empty text.
  EXPECT_TRUE(ED_PrefSetString("CrashEmailSMTPServer", nullptr));
  EXPECT_STREQ(ED_PrefGetString("CrashEmailSMTPServer", "fallback"), "");
}

TEST_F(EditorTest, PreferenceFallbacksAndNullNames) {
  // A null name makes writes fail, and reads return 0 or null instead of the fallback.
  EXPECT_FALSE(ED_PrefSetDword(nullptr, 1));
  EXPECT_FALSE(ED_PrefSetString(nullptr, "x"));
  EXPECT_EQ(ED_PrefGetDword(nullptr, 7), 0u);
  EXPECT_EQ(ED_PrefGetString(nullptr, "fallback"), nullptr);
  // A name that was never written returns the given fallback unchanged, even a null one.
  EXPECT_EQ(ED_PrefGetDword("RenderWindowColor", 7), 7u);
  EXPECT_STREQ(ED_PrefGetString("LastWorkspace", "fallback"), "fallback");
  EXPECT_EQ(ED_PrefGetString("LastWorkspace", nullptr), nullptr);
}

TEST_F(EditorTest, PreferenceTextsShareOneBufferAndStayTerminated) {
  ED_PrefSetString("CrashEmailReceiverName", "first");
  ED_PrefSetString("CrashEmailSenderName", "second");
  const char* a = ED_PrefGetString("CrashEmailReceiverName", nullptr);
  const char* b = ED_PrefGetString("CrashEmailSenderName", nullptr);
  // Both reads return the same pointer, so the second read overwrites the first one's text; a
  // caller must copy the text before the next read.
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a, "second");
  // A binary value that fills the whole buffer is still read as a terminated text.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quillon Entertainment\\Torva\\Torva Studio", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // A REG_BINARY value of exactly ED_PREF_STRING_SIZE bytes with no terminator: the getter keeps
  // ED_PREF_STRING_SIZE - 1 of them and terminates the text.
  const std::string full(ED_PREF_STRING_SIZE, 'z');
  ASSERT_EQ(RegSetValueExA(key, "LastWorkspace", 0, REG_BINARY, reinterpret_cast<const BYTE*>(full.data()),
                           DWORD(full.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const char* text = ED_PrefGetString("LastWorkspace", nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), ED_PREF_STRING_SIZE - 1);
}

// ---- Start-up ---------------------------------------------------------------------

TEST_F(EditorTest, FirstStartOnAnEmptyRegistry) {
  LogCapture log;
  // Old values are set first, so the test shows that Init replaces them with the empty texts of
  // preferences that are missing.
  WIN_SetCrashEmailInfo("old", "old", "old", "old", "old");
  Init();
  const SWinCrashEmailInfo& mail = WIN_GetCrashEmailInfo();
  EXPECT_STREQ(*mail.receiverName, "");
  EXPECT_STREQ(*mail.smtpServer, "");
  // With no stored folder, the file boxes start in the fixture's folder; rfind(x, 0) == 0 is a
  // prefix test.
  EXPECT_EQ(std::string(DISK_GetBoxPath()).rfind(mFolder, 0), 0u) << DISK_GetBoxPath();
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  EXPECT_EQ(ED_GetWorkspaceWindow(), nullptr);
  EXPECT_FALSE(Main()->MainGetTickBackground());
  // The main window: maximised, the loop's main window, captioned with the full name.
  EXPECT_EQ(WIN_GetMainWindow(), Main());
  EXPECT_TRUE(IsZoomed(MainHwnd()));
  EXPECT_EQ(Caption(), "Ed Test Studio");
  EXPECT_NE(GetMenu(MainHwnd()), nullptr);
  // Without a menu file the editor runs without its menus.
  EXPECT_EQ(ED_GetMenuRoot(), nullptr);
  EXPECT_TRUE(LogHas(log, "Unable to load menu file \"EdTest.mnu\""));
}

TEST_F(EditorTest, StartUpHandsTheCrashMailOverInOrderAndRestoresTheFileBoxFolder) {
  const char* const names[5] = {"CrashEmailReceiverName", "CrashEmailReceiverEmail", "CrashEmailSenderName",
                                "CrashEmailSenderEmail", "CrashEmailSMTPServer"};
  // Each preference holds its own name, so two crash mail fields handed over in the wrong order
  // would show up as a mismatch.
  for (const char* name : names) ED_PrefSetString(name, name);
  ED_PrefSetString("LastFileBoxPath", "/tmp");
  ED_PrefSetDword("TickBackground", 1);
  // The smallest menu file that yields a named category under the menu root.
  edtest::WriteText("EdTest.mnu", "category EditorWorkspace { menu OrbFile { item \"Open\" { command \"Open\"; } } }");
  Init();
  const SWinCrashEmailInfo& mail = WIN_GetCrashEmailInfo();
  EXPECT_STREQ(*mail.receiverName, names[0]);
  EXPECT_STREQ(*mail.receiverAddress, names[1]);
  EXPECT_STREQ(*mail.senderName, names[2]);
  EXPECT_STREQ(*mail.senderAddress, names[3]);
  EXPECT_STREQ(*mail.smtpServer, names[4]);
  EXPECT_EQ(std::string(DISK_GetBoxPath()).rfind("/tmp", 0), 0u);
  EXPECT_TRUE(Main()->MainGetTickBackground());
  ASSERT_NE(ED_GetMenuRoot(), nullptr);
  EXPECT_NE(ED_GetMenuRoot()->MnuGetChildNamed("EditorWorkspace"), nullptr);
}

// The file box folder and the crash mail texts are read back whole: a folder of
// 256 to 259 characters, which the boxes take, is no longer stored and then lost.
TEST_F(EditorTest, StartUpReadsStoredTextsBackWhole) {
  const std::string mail(300, 'm');
  ED_PrefSetString("CrashEmailSenderName", mail.c_str());
  // Folder lengths on both sides of 259: 255, 256 and 259 come back whole, while 260 is refused.
  // The folder is "/" plus length - 1 letters, so it is exactly `length` characters long.
  for (size_t length : {size_t(255), size_t(256), size_t(259), size_t(260)}) {
    SCOPED_TRACE(length);
    const std::string folder = "/" + std::string(length - 1, 'b');
    ASSERT_TRUE(ED_PrefSetString("LastFileBoxPath", folder.c_str()));
    // The box path is cleared before each start, so a refused folder reads back as empty and not
    // as the previous pass's folder.
    ASSERT_TRUE(DISK_SetBoxPath(""));
    LogCapture log;
    Init();
    // A folder longer than the boxes take is refused by name; the boxes then start
    // in the working folder, as on a first start.
    EXPECT_EQ(std::string(DISK_GetBoxPath()), length <= 259 ? folder : "");
    EXPECT_EQ(LogHas(log, "is longer than the 259 characters they take"), length > 259);
    // The 300-character sender name is longer than any box limit and still comes back whole.
    EXPECT_EQ(std::string(*WIN_GetCrashEmailInfo().senderName), mail);
    ED_Shutdown();
  }
}

TEST_F(EditorTest, ReopensTheLastWorkspaceOnlyWhenAskedAndPresent) {
  const std::string scene = MakeWorkspace("scene", "Scene");
  // Asked for, but no last workspace: nothing opens and no box is shown.
  ED_PrefSetDword("UseLastWorkspace", 1);
  // The three starts cover the option on with no stored workspace, a stored workspace with the
  // option off, and both together, which is the only one that opens.
  Init();
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  EXPECT_TRUE(MessageBoxes().empty());
  ED_Shutdown();

  ED_PrefSetString("LastWorkspace", scene.c_str());
  ED_PrefSetDword("UseLastWorkspace", 0);
  Init();
  EXPECT_EQ(ED_GetWorkspace(), nullptr);
  ED_Shutdown();

  ED_PrefSetDword("UseLastWorkspace", 1);
  Init();
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  EXPECT_STREQ(ED_GetWorkspace()->OrbWorkspaceGetFileName(), scene.c_str());
  ED_Shutdown();

  // A workspace file whose path is longer than a preference text is reopened by
  // its whole path, not a cut one.
  std::string deep = scene.substr(0, scene.rfind('/'));
  // Nests 20-character folders under the scene's folder until the path is at least 230 characters
  // long.
  while (deep.size() < 230) {
    deep += "/" + std::string(20, 'd');
    ASSERT_TRUE(DISK_MakeFolder(deep.c_str()));
  }
  // The padding makes the file path exactly 258 characters: deep, plus "/", plus 253 - deep.size()
  // letters, plus ".tws".
  const std::string longScene = deep + "/" + std::string(258 - deep.size() - 5, 'w') + ".tws";
  ASSERT_EQ(longScene.size(), 258u);
  // The root folder is the scene path with its four-character extension taken off.
  edtest::WriteText(longScene, "[Workspace]\r\nRootFolder=" + scene.substr(0, scene.size() - 4) +
                                   "\r\nTitle=Deep\r\n");
  ASSERT_TRUE(ED_PrefSetString("LastWorkspace", longScene.c_str()));
  Init();
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  EXPECT_STREQ(ED_GetWorkspace()->OrbWorkspaceGetFileName(), longScene.c_str());
}

TEST_F(EditorTest, ReferenceRasteriserOnlyWithTheRefrastOption) {
  struct Case {
    const char* argument;
    D3DDEVTYPE type;
  };
  // The option is matched without regard to letter case, behind either '-' or '/', and only as the
  // whole word; the bare word and a longer word both keep the hardware device.
  const Case cases[] = {
      {nullptr, D3DDEVTYPE_HAL},       {"-refrast", D3DDEVTYPE_REF}, {"/REFRAST", D3DDEVTYPE_REF},
      {"-RefRast", D3DDEVTYPE_REF},    {"refrast", D3DDEVTYPE_HAL},  {"-refrastx", D3DDEVTYPE_HAL},
  };
  for (const Case& c : cases) {
    // The arguments are reset on every case so that an earlier case's option cannot carry over.
    app.args = {"edtest"};
    if (c.argument) app.args.push_back(c.argument);
    Init();
    EXPECT_EQ(D3DU_GetDeviceType(), c.type) << (c.argument ? c.argument : "(none)");
    ED_Shutdown();
  }
}

TEST_F(EditorTest, WithoutDirect3DTheApplicationEndsWithAFatalError) {
  // With no app set, WIN_AppMain runs the scripted host. The fatal box is answered with OK
  // automatically so it cannot block, and Direct3DCreate8 is made to fail.
  LIB_SetApp(nullptr);
  win32::ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
  d3d8::FailCall("Direct3DCreate8");
  test::ScriptedApp host;
  host.onInit = [] { ED_Init(); };
  host.onTick = [](int) { WIN_AppRequestQuit(); };
  host.onShutdown = [] { ED_Shutdown(); };
  WIN_AppMain(&host);
  // The host's init never reaches the loop, so it gets no tick, yet shutdown still runs once and
  // no main window is left.
  EXPECT_EQ(host.ticks, 0);
  EXPECT_EQ(host.shutdowns, 1);
  EXPECT_TRUE(test::LogHas("Unable to initialize DirectX 8 graphics"));
  EXPECT_EQ(ED_GetMainWindow(), nullptr);
}

TEST_F(EditorTest, ShutdownPutsTheEditorServicesBack) {
  // The services are installed before Init. Swapping them for null after shutdown returns `mine`,
  // which proves the editor put the previous services back.
  const SOrbEditorServices mine = {};
  ORB_SetEditorServices(&mine);
  const std::string scene = MakeWorkspace("scene", "Scene");
  Init();
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  EXPECT_EQ(ED_GetWorkspace(), Main()->MainGetWorkspace());
  EXPECT_EQ(ED_GetEntity(), nullptr);
  ED_Shutdown();
  EXPECT_EQ(ORB_SetEditorServices(nullptr), &mine);
  EXPECT_EQ(ED_GetMainWindow(), nullptr);
  EXPECT_EQ(ED_GetRenderWindow(), nullptr);
  EXPECT_EQ(ED_GetMenuRoot(), nullptr);
}

// ---- The editor pass ------------------------------------------------------------------

class EditorTickTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The counter is zeroed before the source is installed, so the first reading is zero.
    gCounter = 0;
    TIME_SetSource(&kStepClock);
    TIME_Init();
    TIME_Reset();  // from zero, whatever clock earlier tests left
  }
  void TearDown() override {
    // The editor is torn down while the stepped clock is still in place; only then is the time
    // module stopped and the default source restored.
    EditorTest::TearDown();
    TIME_Shutdown();
    TIME_SetSource(nullptr);
  }
  // One loop pass of `ms` milliseconds, then the editor pass.
  void Pass(int ms) {
    // The counter moves first, so TIME_Tick sees the elapsed milliseconds before ED_Tick reads the
    // time.
    gCounter += ms;
    TIME_Tick();
    EXPECT_TRUE(ED_Tick());
  }
  float Clock() { return ED_GetWorkspace()->OrbWorkspaceGetCurrentTime(); }
  WEdRenderWindow* Render() { return static_cast<WEdRenderWindow*>(ED_GetRenderWindow()); }
};

TEST_F(EditorTickTest, TickWithoutAMainWindowDoesNothing) {
  // ED_Tick succeeds as a no-op both before Init and after shutdown, when there is no main window.
  EXPECT_TRUE(ED_Tick());
  Init();
  ED_Shutdown();
  EXPECT_TRUE(ED_Tick());
}

TEST_F(EditorTickTest, ThePassAdvancesTheWorkspaceClockAndRepaintsAnActiveRenderWindow) {
  const std::string scene = MakeWorkspace("scene", "Scene");
  Init();
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  win32::ScriptedUser::RunUntilIdle();
  // Opening asks the render window for its first frames.
  ASSERT_NE(Render(), nullptr);
  const uint32_t frames = Render()->RenderGetFramesToDraw();
  EXPECT_GT(frames, 0u);
  // 250 ms gives 0.25 s on the workspace clock, and painting the visible render window uses up one
  // of its pending frames.
  Pass(250);
  EXPECT_FLOAT_EQ(Clock(), 0.25f);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_EQ(Render()->RenderGetFramesToDraw(), frames - 1);

  // Hidden, the render window is neither updated nor painted; the clock goes on.
  Render()->RenderShow(false);
  // A further 500 ms brings the clock to 0.75 s while the hidden window's frame count stays where
  // it was.
  Pass(500);
  win32::ScriptedUser::RunUntilIdle();
  EXPECT_FLOAT_EQ(Clock(), 0.75f);
  EXPECT_EQ(Render()->RenderGetFramesToDraw(), frames - 1);
}

TEST_F(EditorTickTest, NothingPassesInTheBackgroundOrMinimised) {
  const std::string scene = MakeWorkspace("scene", "Scene");
  Init();
  ASSERT_TRUE(Main()->WorkspaceOpen(scene.c_str()));
  // While the application is inactive, a 100 ms pass leaves the clock at 0; once it is active
  // again, the same pass gives 0.1 s.
  win32::ScriptedUser::SetAppActive(false);
  EXPECT_FALSE(Main()->MainIsActive());
  Pass(100);
  EXPECT_FLOAT_EQ(Clock(), 0.0f);
  win32::ScriptedUser::SetAppActive(true);
  Pass(100);
  EXPECT_FLOAT_EQ(Clock(), 0.1f);

  // A minimised window also holds the clock, here at 0.1 s, and restoring the window resumes it.
  ShowWindow(MainHwnd(), SW_MINIMIZE);
  EXPECT_TRUE(Main()->MainIsMinimised());
  Pass(100);
  EXPECT_FLOAT_EQ(Clock(), 0.1f);
  ShowWindow(MainHwnd(), SW_RESTORE);
  EXPECT_FALSE(Main()->MainIsMinimised());
  Pass(100);
  EXPECT_FLOAT_EQ(Clock(), 0.2f);

  // Ticking in the background keeps the editor active.
  Main()->MainSetTickBackground(true);
  win32::ScriptedUser::SetAppActive(false);
  Pass(100);
  EXPECT_FLOAT_EQ(Clock(), 0.3f);
}

TEST_F(EditorTickTest, ActivationSwitchesFullWindowDraggingOffWhileTheEditorIsActive) {
  Init();
  BOOL on = TRUE;
  // Full-window dragging is set on first. Becoming active switches it off, and becoming inactive
  // turns it back on.
  SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, 1, nullptr, 0);
  win32::ScriptedUser::SetAppActive(false);
  win32::ScriptedUser::SetAppActive(true);
  SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
  EXPECT_FALSE(on);
  win32::ScriptedUser::SetAppActive(false);
  SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
  EXPECT_TRUE(on);
  // A user who drags outlines keeps them.
  SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, 0, nullptr, 0);
  win32::ScriptedUser::SetAppActive(true);
  win32::ScriptedUser::SetAppActive(false);
  SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
  EXPECT_FALSE(on);
}
