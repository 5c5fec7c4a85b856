// Whose lines the script view shows, chosen at the keyboard on a display (keys
// sent with XTest to a private Xvfb, the program's own message loop running):
// F6 takes the keyboard from the view to the toolbar's speaker combo, Alt+Down
// opens it, Down and Enter choose, and Escape, Enter or Tab give the keyboard back
// to the view, closing the open list first; Script > Properties with a speaker
// chosen and OK does the same. The view on the screen changes with the choice, and
// the combo shows the focus mark while it holds the keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TalkwrightTestApp.h"
#include "XServer.h"
#include "app.h"
#include "doc.h"
#include "mainfrm.h"
#include "resources.h"
#include "script.h"
#include "speaker.h"
#include "win32/Display.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
using win32test::FindShownWindow;
using win32test::StrikeKey;
using win32test::Stroke;

const char kCellar[] =
    "[Root]\nConversation=Greet\n"
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Cellar.Greet\nNextNode=Ask\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Cellar.Ask\nNextNode=Offer\n"
    "[Offer]\nSpeaker=Tobel\nLongText=Rats in the cellar.\nSoundFile=Cellar.Offer\n";

class SpeakerKeysScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    std::string why;
    bool missing = false;
    if (!server.Start(&why, &missing)) {
      if (missing) GTEST_SKIP() << "display tests skipped: " << why;
      FAIL() << why;
    }
    ASSERT_TRUE(win32::OpenDisplay(server.Name().c_str()));
    win32::SetDisplayIdleLimit(10);
    x = XOpenDisplay(server.Name().c_str());
    ASSERT_TRUE(x);
  }
  void TearDown() override {
    AppTest::TearDown();
    win32::CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  CMainFrame* Frame() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Frame() ? dynamic_cast<CTalkwrightDoc*>(Frame()->GetActiveDocument()) : nullptr; }
  CView* Shown() const { return Frame() && Frame()->MDIGetActive() ? Frame()->MDIGetActive()->GetActiveView() : nullptr; }
  CScriptView* Script() const { return Doc() ? dynamic_cast<CScriptView*>(Doc()->GetScriptView()) : nullptr; }
  std::string Speaker() const {
    CSpeaker* speaker = Script() ? Script()->GetCurrentSpeaker() : nullptr;
    return speaker ? speaker->GetName().GetString() : "None";
  }
  // Runs the program's message loop (accelerators and all) while a person, on a
  // thread of its own, does what person says, until done() holds; the display's
  // idle limit ends a wait for input that never comes.
  void RunUntil(const std::function<void(Display*)>& person, const std::function<bool()>& done) {
    std::string name = server.Name();
    std::thread thread([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      person(own);
      XCloseDisplay(own);
    });
    try {
      MSG msg;
      for (int i = 0; i < 100000 && !done() && ::GetMessageA(&msg, nullptr, 0, 0); ++i)
        if (!app->PreTranslateMessage(&msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
    } catch (const win32::ScriptError& e) {
      ADD_FAILURE() << e.what();
    }
    thread.join();
    ScriptedUser::RunUntilIdle();
  }
  // The X window titled title (or, with no title, the X window xid) once it is
  // shown and has the keyboard; 0 when that does not come within 20 s.
  static ::Window WaitForKeyboardIn(Display* own, const char* title, ::Window xid = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      ::Window shown = title ? FindShownWindow(own, title) : xid, focus = 0;
      int revert = 0;
      XGetInputFocus(own, &focus, &revert);
      if (shown && focus == shown) return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }
  // The script view's pixels on the screen, once the screen shows what it drew;
  // empty when they are not the view's own image.
  std::vector<COLORREF> ViewOnScreen() {
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    XSync(x, False);
    CView* view = Shown();
    if (!view) return {};
    RECT r{}, frame{};
    ::GetWindowRect(view->m_hWnd, &r);
    ::GetWindowRect(Frame()->m_hWnd, &frame);
    const win32::Surface composed = win32::ComposeWindow(Frame()->m_hWnd);
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(r.bottom - r.top), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<COLORREF> pixels;
    bool same = true;
    for (int j = 0; j < r.bottom - r.top; ++j)
      for (int i = 0; i < r.right - r.left; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        const COLORREF shown = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        same = same && shown == composed.At(r.left - frame.left + i, r.top - frame.top + j);
        pixels.push_back(shown);
      }
    XDestroyImage(image);
    if (!same) ADD_FAILURE() << "the screen does not show the view as drawn";
    return pixels;
  }

  win32test::PrivateXServer server;
  Display* x = nullptr;
};

TEST_F(SpeakerKeysScreenTest, TheSpeakerIsChosenByKeysInTheToolbarAndInScriptProperties) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  // Alt+V, S, Enter, once the main window has the keyboard: the script view, its
  // first line Tobel's Greet, all speakers.
  RunUntil([](Display* own) {
    if (!WaitForKeyboardIn(own, "Talkwright - Cellar.dlg")) return;
    StrikeKey(own, {XK_v, true});
    StrikeKey(own, {XK_s});
    StrikeKey(own, {XK_Return});
  }, [&] { return Script() && Shown() == Script(); });
  ASSERT_EQ(Shown(), Script());
  ASSERT_EQ(Speaker(), "None");
  CComboBox& combo = Frame()->m_wndToolBar.m_comboBox;
  ASSERT_TRUE(combo.m_hWnd);
  const HWND view = Script()->m_hWnd;
  const std::vector<COLORREF> everyone = ViewOnScreen();
  ASSERT_FALSE(everyone.empty());

  // The combo's entries: None, then the speakers in document order.
  std::vector<std::string> entries;
  for (int i = 0; i < combo.GetCount(); ++i) {
    CString text;
    combo.GetLBText(i, text);
    entries.push_back(text.GetString());
  }
  ASSERT_EQ(entries, (std::vector<std::string>{"None", "Tobel", "Player"}));

  struct Step {
    const char* how;
    std::vector<Stroke> keys;
    bool inCombo;         // the keyboard in the combo after the keys, else in the view
    const char* speaker;  // whose lines the view shows after
  } steps[] = {
      {"F6 to the combo", {{XK_F6}}, true, "None"},
      {"Alt+Down, Down, Enter: Tobel, back in the view", {{XK_Down, true}, {XK_Down}, {XK_Return}}, false, "Tobel"},
      {"Shift+F6 to the combo, Up: None", {{XK_F6, false, false, true}, {XK_Up}}, true, "None"},
      // The arrows in the open list show each speaker's lines; Escape closes it on
      // the speaker it opened on. (Each step starts where its end does not hold.)
      {"Alt+Down, Down, Down, Escape: None again, back in the view",
       {{XK_Down, true}, {XK_Down}, {XK_Down}, {XK_Escape}}, false, "None"},
      {"F6, Down, Down: Player", {{XK_F6}, {XK_Down}, {XK_Down}}, true, "Player"},
      {"Alt+Down, Up, Escape: Player again, back in the view", {{XK_Down, true}, {XK_Up}, {XK_Escape}}, false, "Player"},
      {"F6, Up: Tobel", {{XK_F6}, {XK_Up}}, true, "Tobel"},
      {"Escape back to the view", {{XK_Escape}}, false, "Tobel"},
      {"F6, Down, Tab: Player, round to the view", {{XK_F6}, {XK_Down}, {XK_Tab}}, false, "Player"},
  };
  // How many of the combo's pixels on the screen are in the selection's colour:
  // the field lit as the focus mark.
  const auto litInCombo = [&] {
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    XSync(x, False);
    RECT r{};
    ::GetWindowRect(combo.m_hWnd, &r);
    XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(r.right - r.left),
                              unsigned(std::min<LONG>(r.bottom - r.top, 20)), AllPlanes, ZPixmap);
    if (!image) return -1;
    const COLORREF lit = ::GetSysColor(COLOR_HIGHLIGHT);
    int count = 0;
    for (int j = 0; j < image->height; ++j)
      for (int i = 0; i < image->width; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        count += RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) == lit;
      }
    XDestroyImage(image);
    return count;
  };
  EXPECT_EQ(litInCombo(), 0) << "the combo shows the focus mark without the keyboard";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    RunUntil([&](Display* own) {
      for (const Stroke& k : s.keys) StrikeKey(own, k);
    }, [&] {
      const HWND focus = ::GetFocus();
      return Speaker() == s.speaker && (s.inCombo ? focus == combo.m_hWnd : focus == view) &&
             !::FindWindowExA(nullptr, nullptr, "ListBox", nullptr);
    });
    EXPECT_EQ(Speaker(), s.speaker);
    EXPECT_EQ(::GetFocus(), s.inCombo ? combo.m_hWnd : view);
    CString shownText;
    combo.GetLBText(combo.GetCurSel(), shownText);
    EXPECT_EQ(std::string(shownText.GetString()), s.speaker) << "the combo does not name the speaker";
    if (s.inCombo) {
      EXPECT_GT(litInCombo(), 0) << "the combo holds the keyboard and shows no focus mark";
    } else {
      EXPECT_EQ(litInCombo(), 0) << "the combo shows the focus mark without the keyboard";
    }
  }
  const std::vector<COLORREF> players = ViewOnScreen();
  EXPECT_NE(players, everyone) << "the view on the screen did not change";

  // Script > Properties (Alt+S, then Up round to its last entry, Enter; P would
  // go between Previous and Properties): Alt+Down, Up from Player onto Tobel, Enter,
  // then Enter for OK: the view shows Tobel's lines, the combo names him.
  RunUntil([&](Display* own) {
    for (const Stroke& k : std::vector<Stroke>{{XK_s, true}, {XK_Up}, {XK_Return}}) StrikeKey(own, k);
    if (!WaitForKeyboardIn(own, "Script Properties")) return;
    for (const Stroke& k : std::vector<Stroke>{{XK_Down, true}, {XK_Up}, {XK_Return}, {XK_Return}})
      StrikeKey(own, k);
  }, [&] { return Speaker() == "Tobel" && !::FindWindowA(nullptr, "Script Properties"); });
  EXPECT_EQ(Speaker(), "Tobel");
  EXPECT_EQ(::FindWindowA(nullptr, "Script Properties"), nullptr);
  CString named;
  combo.GetLBText(combo.GetCurSel(), named);
  EXPECT_EQ(std::string(named.GetString()), "Tobel");
  const std::vector<COLORREF> tobels = ViewOnScreen();
  EXPECT_NE(tobels, players) << "the view on the screen did not change";

  // In Script Properties' open list, Escape goes back to the speaker the list
  // opened on, and OK keeps that one.
  std::atomic<bool> opened{false};
  RunUntil([&](Display* own) {
    for (const Stroke& k : std::vector<Stroke>{{XK_s, true}, {XK_Up}, {XK_Return}}) StrikeKey(own, k);
    if (!WaitForKeyboardIn(own, "Script Properties")) return;
    opened = true;
    for (const Stroke& k : std::vector<Stroke>{{XK_Down, true}, {XK_Down}, {XK_Escape}, {XK_Return}}) StrikeKey(own, k);
  }, [&] { return opened && !::FindWindowA(nullptr, "Script Properties"); });
  EXPECT_TRUE(opened) << "no Script Properties box";
  EXPECT_EQ(Speaker(), "Tobel");
  // Escape in Script Properties keeps the speaker.
  std::atomic<bool> seen{false};
  RunUntil([&](Display* own) {
    for (const Stroke& k : std::vector<Stroke>{{XK_s, true}, {XK_Up}, {XK_Return}}) StrikeKey(own, k);
    if (!WaitForKeyboardIn(own, "Script Properties")) return;
    seen = true;
    for (const Stroke& k : std::vector<Stroke>{{XK_Home}, {XK_Escape}}) StrikeKey(own, k);
  }, [&] { return seen && !::FindWindowA(nullptr, "Script Properties"); });
  EXPECT_TRUE(seen) << "no Script Properties box";
  EXPECT_EQ(Speaker(), "Tobel");
}

}  // namespace
}  // namespace twtest
