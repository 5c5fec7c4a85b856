// Talkwright by the keyboard at a display (keys sent with XTest to a private Xvfb,
// the program's own message loop running): Ctrl+F4 closes the active document
// window, asking first when it is modified; Alt with a menu's letter and F10 with
// the arrows work the menu bar; the opening warning takes Alt+N as its No; Ctrl+P
// prints the script; the status bar and the captions show what changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TalkwrightTestApp.h"
#include "XServer.h"
#include "app.h"
#include "mainfrm.h"
#include "resources.h"
#include "script.h"
#include "win32/Display.h"
#include "win32/Printing.h"

// Xlib after the test framework, whose names its macros would hit.
#include "XPerson.h"
#include "ScreenInk.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
using win32test::AwaitGone;
using win32test::AwaitShownWindow;
using win32test::ClickAt;
using win32test::FindShownWindow;
using win32test::ScreenPixel;
using win32test::Strike;
using win32test::Stroke;

// Strikes each letter of word (lower case) in turn.
void Type(Display* own, const std::string& word) {
  for (char c : word) Strike(own, {static_cast<KeySym>(XK_a + (c - 'a'))});
}

// Where the screen (read on the connection x) shows text at (left, top) exactly as
// the layer draws it: ink wherever the text's glyphs have ink, none elsewhere in
// their cells. An empty string when it does; else what differs first.
std::string TextOnScreen(Display* x, int left, int top, const std::string& text, COLORREF ink) {
  TEXTMETRICA metrics{};
  HDC screen = ::GetDC(nullptr);
  ::GetTextMetricsA(screen, &metrics);
  const int width = static_cast<int>(text.size()) * metrics.tmAveCharWidth, height = metrics.tmHeight;
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  RECT all{0, 0, width, height};
  ::FillRect(memory, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::SetTextColor(memory, RGB(0, 0, 0));
  ::SetBkMode(memory, TRANSPARENT);
  ::TextOutA(memory, 0, 0, text.data(), static_cast<int>(text.size()));
  std::string differs;
  XSync(x, False);
  for (int j = 0; j < height && differs.empty(); ++j)
    for (int i = 0; i < width && differs.empty(); ++i) {
      const bool glyph = ::GetPixel(memory, i, j) == RGB(0, 0, 0);
      const bool shown = ScreenPixel(x, left + i, top + j) == ink;
      if (glyph != shown)
        differs = "character " + std::to_string(i / metrics.tmAveCharWidth) + " ('" + text[static_cast<size_t>(i / metrics.tmAveCharWidth)] +
                  "'), pixel " + std::to_string(i) + "," + std::to_string(j) + (glyph ? " has no ink" : " has ink");
    }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return differs;
}

// Whether the X window xid takes the keyboard (again).
bool AwaitFocusOn(Display* own, Window xid) {
  return win32test::AwaitThat([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(own, &focus, &revert);
    return focus == xid;
  });
}

const char kCellar[] =
    "[Root]\nConversation=Greet\n"
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Cellar.Greet\nNextNode=Ask\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Cellar.Ask\n";

class KeyboardScreenTest : public AppTest {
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
  }
  void TearDown() override {
    AppTest::TearDown();
    win32::CloseDisplay();
    if (x) XCloseDisplay(x);
  }
  // A connection of the test's own to the display, to read the screen with.
  Display* Screen() {
    if (!x) x = XOpenDisplay(server.Name().c_str());
    return x;
  }
  // The main window's caption text as the screen shows it: empty when it shows
  // text (with nothing after it), else what differs.
  std::string CaptionOnScreen(const std::string& text) {
    win32::FlushDisplay();
    RECT r;
    ::GetWindowRect(Frame()->m_hWnd, &r);
    const bool active = ::GetActiveWindow() == Frame()->m_hWnd;
    // The caption's text starts 4 in from the frame (4 wide) and is centred in its
    // 20 rows; three blank cells after it show that nothing follows.
    return TextOnScreen(Screen(), r.left + 4 + 4, r.top + 4 + 2, text + "   ",
                        ::GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  }
  CMainFrame* Frame() const { return app ? dynamic_cast<CMainFrame*>(app->m_pMainWnd) : nullptr; }
  CTalkwrightDoc* Doc() const { return Frame() ? dynamic_cast<CTalkwrightDoc*>(Frame()->GetActiveDocument()) : nullptr; }
  CView* Shown() const { return Frame() && Frame()->MDIGetActive() ? Frame()->MDIGetActive()->GetActiveView() : nullptr; }
  // Runs the program's message loop (accelerators and all) while a person, on a
  // thread of its own, does what person says, until done() holds; a wait of 10 s
  // with no input fails the test. The person starts once the program's window is
  // on the screen with the keyboard's focus.
  void RunUntil(const std::function<void(Display*)>& person, const std::function<bool()>& done) {
    std::string name = server.Name();
    std::thread thread([&] {
      Display* own = XOpenDisplay(name.c_str());
      if (!own) return;
      win32test::AwaitFocus(own);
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

  win32test::PrivateXServer server;
  Display* x = nullptr;
  // Save As over Other.dlg at the display, its first letter typed `capital` or not.
  void SaveAsOverOtherDlgAtTheDisplay(bool capital) {
    WriteFile(Path("Cellar.dlg"), kCellar);
    const std::string other = "[Root]\nConversation=Hello\n[Hello]\nSpeaker=Vessa\nLongText=Not this one.\n";
    WriteFile(Path("Other.dlg"), other);
    ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
    ASSERT_NE(Doc(), nullptr);
    const std::string question = "Other.dlg already exists. Do you want to replace it?";
    const Ink text = InkOf(question, DT_NOPREFIX), yes = InkOf("&Yes", 0);
    bool fileBoxUp = false, textShown = false, keptAfterNo = false, backInTheBox = false, yesShown = false;
    RunUntil([&](Display* own) {
      Strike(own, {XK_f, true});
      Strike(own, {XK_a});
      const Window fileBox = AwaitFocus(own, "Save As");
      if (!(fileBoxUp = fileBox != 0)) return;
      Strike(own, {XK_o, false, false, capital});
      for (KeySym sym : {XK_t, XK_h, XK_e, XK_r, XK_period, XK_d, XK_l, XK_g, XK_Return}) Strike(own, {sym});
      Window asked = AwaitFocus(own, "Save As", fileBox);
      int x = 0, y = 0;
      textShown = asked && AwaitInk(own, asked, text, &x, &y);
      Strike(own, {XK_n});
      backInTheBox = AwaitFocusOn(own, fileBox);
      keptAfterNo = ReadFile(Path("Other.dlg")) == other;
      Strike(own, {XK_Return});
      asked = AwaitFocus(own, "Save As", fileBox);
      if ((yesShown = asked && AwaitInk(own, asked, yes, &x, &y))) ClickAt(own, x + yes.width / 2, y + yes.height / 2);
    }, [&] { return !Doc()->IsModified() && std::string(Doc()->GetPathName().GetString()) == Path("Other.dlg"); });
    EXPECT_TRUE(fileBoxUp) << "no Save As box took the keyboard";
    EXPECT_TRUE(textShown) << "the question's text is not on the screen";
    EXPECT_TRUE(backInTheBox) << "after No the box did not take the keyboard again";
    EXPECT_TRUE(keptAfterNo) << "No did not leave the file as it was";
    EXPECT_TRUE(yesShown) << "no Yes button on the screen";
    std::vector<const win32::ShownBox*> asked;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) asked.push_back(&box);
    ASSERT_EQ(asked.size(), 2u);
    for (const win32::ShownBox* box : asked) {
      EXPECT_EQ(box->text, question);
      EXPECT_EQ(box->caption, "Save As");
    }
    EXPECT_EQ(asked[0]->answer, IDNO);
    EXPECT_EQ(asked[1]->answer, IDYES);
    EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("Other.dlg"));
    const std::string written = ReadFile(Path("Other.dlg"));
    EXPECT_NE(written.find("LongText=Welcome back.\nSoundFile=Other.Greet\n"), std::string::npos) << written;
    struct stat beside {};
    EXPECT_NE(::stat(Path("other.dlg").c_str(), &beside), 0) << "a second file in other letters";
  }
};

// Ctrl+F4 closes the active document window as its close box does: at once when
// unchanged, after the question when modified, which a person answers with N.
TEST_F(KeyboardScreenTest, CtrlF4ClosesTheActiveDocumentWindow) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  char appTitle[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, appTitle, sizeof appTitle), 0);
  const std::string boxCaption = appTitle;
  struct Case {
    const char* what;
    bool modified;  // then the question comes, and the person answers it with N
  } cases[] = {{"unchanged", false}, {"modified, N to the question", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::SendMessageA(Frame()->m_hWnd, WM_COMMAND, ID_FILE_NEW, 0);
    ScriptedUser::RunUntilIdle();
    CMDIChildWnd* child = Frame()->MDIGetActive();
    ASSERT_NE(child, nullptr);
    const HWND window = child->m_hWnd;
    const std::string title = Doc()->GetTitle().GetString();
    ASSERT_NE(title, "Cellar.dlg");
    if (c.modified) Doc()->SetModifiedFlag(TRUE);
    const size_t asked = ScriptedUser::History().size();
    RunUntil([&](Display* own) {
      Strike(own, {XK_F4, false, true});
      if (!c.modified) return;
      AwaitShownWindow(own, boxCaption);
      Strike(own, {XK_n});
    }, [&] { return !::IsWindow(window); });
    EXPECT_FALSE(::IsWindow(window)) << "the document window is still open";
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(std::string(Doc()->GetTitle().GetString()), "Cellar.dlg") << "the first document is active again";
    if (c.modified) {
      ASSERT_EQ(ScriptedUser::History().size(), asked + 1);
      EXPECT_EQ(ScriptedUser::History().back().text, "Save changes to " + title + "?");
      EXPECT_EQ(ScriptedUser::History().back().answer, IDNO);
    } else {
      EXPECT_EQ(ScriptedUser::History().size(), asked) << "asked about an unchanged document";
    }
  }
}

// The menu bar by the keys: Alt+V, S (lighting Script) and Enter show the Script
// view; F10, the arrows
// along the bar to View, Enter to open it, Enter on its first item, Nodes.
TEST_F(KeyboardScreenTest, AltWithAMenusLetterAndF10WorkTheMenuBar) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  ASSERT_EQ(Shown(), Doc()->GetNodeView());
  // The bar: File, Edit, Nodes, Script, View, ...: View is the fifth.
  char view[32] = {};
  ASSERT_GT(::GetMenuStringA(::GetMenu(Frame()->m_hWnd), 4, view, sizeof view, MF_BYPOSITION), 0);
  ASSERT_STREQ(view, "&View");
  struct Case {
    const char* how;
    std::vector<Stroke> keys;
    bool script;  // the Script view shown after, else the Nodes view
  } cases[] = {
      // S marks Script and Status Bar: it lights Script, and Enter runs it.
      {"Alt+V, S, Enter", {{XK_v, true}, {XK_s}, {XK_Return}}, true},
      {"F10, Right to View, Enter, Enter",
       {{XK_F10}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Return}, {XK_Return}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    CView* const expected = c.script ? Doc()->GetScriptView() : static_cast<CView*>(Doc()->GetNodeView());
    RunUntil([&](Display* own) {
      for (const Stroke& s : c.keys) Strike(own, s);
    }, [&] { return Shown() == expected && !::FindWindowA("#32768", nullptr); });
    EXPECT_EQ(Shown(), c.script ? Doc()->GetScriptView() : static_cast<CView*>(Doc()->GetNodeView()));
    EXPECT_EQ(::FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
    // One popup was shown, View's, and its command was the one chosen.
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
    EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
    EXPECT_EQ(ScriptedUser::History().back().answer, c.script ? ID_VIEW_SCRIPT : ID_VIEW_NODES);
  }
}

// In the script view, Script's P marks Previous, grey, and Properties: Alt+S, P
// opens the Script Properties box on the screen.
TEST_F(KeyboardScreenTest, ScriptPropertiesIsReachedByItsLetterPastTheGreyPrevious) {
  // A new conversation: no node comes before the one shown.
  ASSERT_TRUE(StartProgram({}));
  RunUntil([&](Display* own) {
    Strike(own, {XK_v, true});
    Strike(own, {XK_s});
    Strike(own, {XK_Return});
  }, [&] { return Shown() == Doc()->GetScriptView(); });
  ASSERT_EQ(Shown(), Doc()->GetScriptView());
  bool boxShown = false;
  RunUntil([&](Display* own) {
    for (const Stroke& s : std::vector<Stroke>{{XK_s, true}, {XK_p}}) Strike(own, s);
    boxShown = AwaitShownWindow(own, "Script Properties") != 0;
    Strike(own, {XK_Escape});
  }, [&] { return boxShown && !::FindWindowA(nullptr, "Script Properties"); });
  EXPECT_TRUE(boxShown) << "no Script Properties box on the screen";
  EXPECT_EQ(::FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
  ASSERT_FALSE(ScriptedUser::History().empty());
  EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
  EXPECT_EQ(ScriptedUser::History().back().answer, ID_SCRIPT_PROPERTIES);
}

// Script's P marks Previous and Properties, both acting on the second line: struck
// once it lights Previous, twice Properties, each lit on the screen, and Enter
// runs the lit one (Properties opens its box).
TEST_F(KeyboardScreenTest, ScriptsPGoesBetweenPreviousAndPropertiesAndEnterRunsTheLitOne) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  RunUntil([&](Display* own) {
    Strike(own, {XK_v, true});
    Strike(own, {XK_s});
    Strike(own, {XK_Return});
  }, [&] { return Shown() == Doc()->GetScriptView(); });
  ASSERT_EQ(Shown(), Doc()->GetScriptView());
  // Next (its letter marks it alone): the second line, so that Previous acts.
  RunUntil([&](Display* own) {
    Strike(own, {XK_s, true});
    Strike(own, {XK_n});
  }, [&] { return !ScriptedUser::History().empty() && ScriptedUser::History().back().answer == ID_SCRIPT_NEXT; });
  ASSERT_FALSE(ScriptedUser::History().empty());
  ASSERT_EQ(ScriptedUser::History().back().answer, ID_SCRIPT_NEXT);

  // Script's rows: Display All, Include Recorded, a separator, Previous, Next, a
  // separator, Properties; items as high as the bar, separators 8, a border of 1.
  const int row = ::GetSystemMetrics(SM_CYMENU);
  const COLORREF lit = ::GetSysColor(COLOR_HIGHLIGHT);
  struct Case {
    const char* how;
    int letters;  // times P is struck
    int litTop;   // the top of the row lit then, in the menu window
    UINT command;
    bool box;  // the Script Properties box comes (and Escape closes it)
  } cases[] = {
      {"P, P, Enter: Properties", 2, 1 + 4 * row + 16, ID_SCRIPT_PROPERTIES, true},
      {"P, Enter: Previous", 1, 1 + 2 * row + 8, ID_SCRIPT_PREVIOUS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    std::atomic<bool> litSeen{false}, boxSeen{false};
    RunUntil([&](Display* own) {
      const std::vector<::Window> before = win32test::ShownNow(own);
      Strike(own, {XK_s, true});
      for (int i = 0; i < c.letters; ++i) Strike(own, {XK_p});
      // The menu is the window the keys brought; the person looks at the row lit,
      // left of its text, before Enter.
      litSeen = win32test::AwaitThat([&] {
        for (const auto& [w, a] : win32test::ShownWindows(own))
          if (std::find(before.begin(), before.end(), w) == before.end() &&
              ScreenPixel(own, a.x + 3, a.y + c.litTop + row / 2) == lit)
            return true;
        return false;
      });
      Strike(own, {XK_Return});
      if (!c.box) return;
      boxSeen = AwaitShownWindow(own, "Script Properties") != 0;
      Strike(own, {XK_Escape});
    }, [&] {
      return ScriptedUser::History().size() > shown && (!c.box || (boxSeen && !::FindWindowA(nullptr, "Script Properties")));
    });
    EXPECT_TRUE(litSeen) << "the row P reached is not lit on the screen";
    ASSERT_GT(ScriptedUser::History().size(), shown);
    EXPECT_EQ(ScriptedUser::History()[shown].kind, win32::ShownBox::Kind::Menu);
    EXPECT_EQ(ScriptedUser::History()[shown].answer, c.command);
    if (c.box) {
      EXPECT_TRUE(boxSeen) << "no Script Properties box on the screen";
    }
    EXPECT_EQ(::FindWindowA("#32768", nullptr), nullptr) << "a menu window stayed up";
  }
}

// Greet's tree: Ask, Leave and Later under Greet, all shown.
const char kRoads[] =
    "[Greet]\nSpeaker=Tobel\nLongText=Welcome back.\nSoundFile=Roads.Greet\nNextNode=Ask\nNextNode=Leave\nNextNode=Later\n"
    "[Ask]\nSpeaker=Player\nLongText=Any work?\nSoundFile=Roads.Ask\n"
    "[Leave]\nSpeaker=Player\nLongText=Goodbye.\nSoundFile=Roads.Leave\n"
    "[Later]\nSpeaker=Player\nLongText=See you.\nSoundFile=Roads.Later\n";

// Letters typed in the node tree find a node by its name (each label starts with
// "[" and the name): the node is selected and drawn lit.
TEST_F(KeyboardScreenTest, TypingANodesNameInTheTreeSelectsIt) {
  WriteFile(Path("Roads.dlg"), kRoads);
  ASSERT_TRUE(StartProgram({Path("Roads.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  ASSERT_NE(tree.GetRootItem(), nullptr);
  tree.SelectItem(tree.GetRootItem());
  tree.SetFocus();
  const auto selected = [&]() -> std::string {
    CNode* node = Doc()->GetNodeView()->GetSelectedNode();
    return node ? node->GetName().GetString() : "";
  };
  ASSERT_EQ(selected(), "Greet");
  // Each word goes to its node whether or not it comes within a second of the one
  // before: a letter that no name goes on with starts a name anew.
  struct Case {
    const char* typed;
    const char* node;
  } cases[] = {{"la", "Later"}, {"a", "Ask"}, {"le", "Leave"}, {"g", "Greet"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RunUntil([&](Display* own) { Type(own, c.typed); }, [&] { return selected() == c.node; });
    EXPECT_EQ(selected(), c.node);
    // On the screen the node's label is lit.
    HTREEITEM item = tree.GetSelectedItem();
    RECT label{};
    ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
    POINT at{label.left + 1, label.top + 1};
    ::ClientToScreen(tree.m_hWnd, &at);
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    EXPECT_EQ(win32test::AwaitPixel(Screen(), at.x, at.y, ::GetSysColor(COLOR_HIGHLIGHT)), ::GetSysColor(COLOR_HIGHLIGHT))
        << "the label of " << c.node << " is not lit";
  }
}

// The Goto box (Nodes > Goto): a node's name, or its start, typed into
// the field chooses its entry, so that OK (Enter) is enabled and selects the node.
TEST_F(KeyboardScreenTest, TypingANodesNameInGotoChoosesIt) {
  WriteFile(Path("Roads.dlg"), kRoads);
  ASSERT_TRUE(StartProgram({Path("Roads.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  tree.SelectItem(tree.GetRootItem());
  tree.SetFocus();
  const auto selected = [&]() -> std::string {
    CNode* node = Doc()->GetNodeView()->GetSelectedNode();
    return node ? node->GetName().GetString() : "";
  };
  struct Case {
    const char* typed;
    const char* node;
  } cases[] = {{"le", "Leave"}, {"la", "Later"}, {"ask", "Ask"}, {"greet", "Greet"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::atomic<bool> boxSeen{false};
    // Nodes > Goto, as its menu entry sends it.
    ::PostMessageA(Frame()->m_hWnd, WM_COMMAND, ID_NODE_GOTO, 0);
    RunUntil([&](Display* own) {
      if (!(boxSeen = AwaitShownWindow(own, "Goto Node") != 0)) return;
      Type(own, c.typed);
      Strike(own, {XK_Return});
    }, [&] { return boxSeen && !::FindWindowA(nullptr, "Goto Node") && selected() == c.node; });
    EXPECT_TRUE(boxSeen) << "no Goto Node box";
    EXPECT_EQ(::FindWindowA(nullptr, "Goto Node"), nullptr) << "Enter did not close the box: OK stayed greyed";
    EXPECT_EQ(selected(), c.node);
  }
}

// Ctrl+S on a new conversation: the save box proposes the document's name with it
// selected, so the name the person types replaces it and is the file written; the
// document is titled by it.
TEST_F(KeyboardScreenTest, CtrlSWritesTheTypedName) {
  ASSERT_TRUE(StartProgram({}));
  ASSERT_NE(Doc(), nullptr);
  const std::string proposed = Doc()->GetTitle().GetString();
  struct stat written {};
  RunUntil([&](Display* own) {
    Strike(own, {XK_s, false, true});
    AwaitShownWindow(own, "Save As");
    for (KeySym sym : {XK_t, XK_a, XK_l, XK_k, XK_period, XK_d, XK_l, XK_g, XK_Return}) Strike(own, {sym});
  }, [&] { return ::stat(Path("talk.dlg").c_str(), &written) == 0 && !Doc()->IsModified(); });
  EXPECT_EQ(::stat(Path("talk.dlg").c_str(), &written), 0) << "no file of the typed name";
  EXPECT_NE(::stat(Path("talk.dlg" + proposed).c_str(), &written), 0) << "the proposed name was kept";
  ASSERT_NE(Doc(), nullptr);
  EXPECT_EQ(std::string(Doc()->GetTitle().GetString()), "talk.dlg");
  EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("talk.dlg"));
}

// Save As at the keyboard under a name the game would cut each SoundFile value
// at: the box says why and Enter closes it; no file of that name is written and
// the document keeps its name.
TEST_F(KeyboardScreenTest, SaveAsUnderANameWithACommaIsRefusedSayingWhy) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  const size_t shown = ScriptedUser::History().size();
  RunUntil([&](Display* own) {
    Strike(own, {XK_f, true});
    Strike(own, {XK_a});
    AwaitShownWindow(own, "Save As");
    for (KeySym sym : {XK_o, XK_l, XK_d, XK_comma, XK_space, XK_c, XK_period, XK_d, XK_l, XK_g, XK_Return}) Strike(own, {sym});
    AwaitShownWindow(own, "talkwrt");
    Strike(own, {XK_Return});
  }, [&] {
    const auto& history = ScriptedUser::History();
    return history.size() > shown && history.back().kind == win32::ShownBox::Kind::MessageBox && history.back().answer == IDOK;
  });
  std::vector<std::string> boxes;
  for (size_t i = shown; i < ScriptedUser::History().size(); ++i)
    if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(ScriptedUser::History()[i].text);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.front(),
            "Cannot save " + Path("old, c.dlg") +
                ": a save writes SoundFile=<file>.<node> after each LongText, and the game reads a SoundFile value up to its "
                "first ','. Save the conversation under a name without it. The file on disk is left as it is.");
  struct stat written {};
  EXPECT_NE(::stat(Path("old, c.dlg").c_str(), &written), 0) << "a file of the refused name";
  EXPECT_EQ(std::string(Doc()->GetPathName().GetString()), Path("Cellar.dlg"));
  EXPECT_EQ(ReadFile(Path("Cellar.dlg")), kCellar);
}

// Save As at the display over another conversation's file: the question comes up
// over the box, "Other.dlg already exists. Do you want to replace it?" on the
// screen; N answers No and the file is left byte for byte, the box still up;
// Enter asks again, and a click on Yes where the screen shows it writes the file.
// The name typed in other letters ("other.dlg") is that file: the screen names it
// as the disk spells it, and Yes replaces it, no second file made beside it.
TEST_F(KeyboardScreenTest, SaveAsOverAnotherFileAsksAndYesIsClickedOnTheScreen) {
  SaveAsOverOtherDlgAtTheDisplay(true);
}

TEST_F(KeyboardScreenTest, SaveAsOverAFileNamedInOtherLettersAsksAboutItOnTheScreen) {
  SaveAsOverOtherDlgAtTheDisplay(false);
}

// Shift+F10 and the menu key in the node tree open the selected node's menu at
// its label, wherever the mouse is.
TEST_F(KeyboardScreenTest, ShiftF10AndTheMenuKeyOpenTheSelectedNodesMenuAtIt) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  HTREEITEM item = tree.GetRootItem();
  ASSERT_NE(item, nullptr);
  tree.SelectItem(item);
  tree.SetFocus();
  ScriptedUser::RunUntilIdle();
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
  CPoint at(label.left, label.CenterPoint().y);
  tree.ClientToScreen(&at);
  const struct {
    const char* how;
    Stroke key;
    bool modifiersFirst;  // Shift let go before F10, as a fast typist does
  } cases[] = {{"Shift+F10", {XK_F10, false, false, true}, false},
               {"Shift+F10, Shift let go first", {XK_F10, false, false, true}, true},
               {"the menu key", {XK_Menu}, false}};
  // The mapped top-level X windows of the server, with where they stand.
  const auto mapped = [](Display* own) {
    std::vector<std::pair<::Window, POINT>> found;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(own, DefaultRootWindow(own), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(own, children[i], &a) && a.map_state == IsViewable)
        found.emplace_back(children[i], POINT{a.x, a.y});
    }
    if (children) XFree(children);
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const size_t shown = ScriptedUser::History().size();
    POINT menu{-1, -1};
    RunUntil([&](Display* own) {
      XTestFakeMotionEvent(own, -1, 1270, 1010, 0);
      const auto before = mapped(own);
      if (c.modifiersFirst) {
        win32test::AwaitFocus(own);
        win32test::StrikeKeyModifiersFirst(own, c.key);
      } else {
        Strike(own, c.key);
      }
      // The menu is the window that came; the person looks where it is and leaves it.
      win32test::AwaitThat([&] {
        for (const auto& now : mapped(own))
          if (std::none_of(before.begin(), before.end(), [&](const auto& b) { return b.first == now.first; }))
            menu = now.second;
        return menu.x >= 0;
      });
      Strike(own, {XK_Escape});
    }, [&] { return ScriptedUser::History().size() > shown; });
    ASSERT_EQ(ScriptedUser::History().size(), shown + 1) << "no menu";
    EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
    EXPECT_NE(ScriptedUser::History().back().text.find("Pro&mote"), std::string::npos);
    EXPECT_EQ(ScriptedUser::History().back().answer, 0);
    EXPECT_NEAR(menu.y, at.y, 10) << "the menu is not at the node";
    EXPECT_NEAR(menu.x, at.x, 10);
  }
}

// A file whose nodes are not all in the tree opens with the warning; Alt+N, the
// accelerator of Add Node behind it, is the box's No: nothing is added or mended.
TEST_F(KeyboardScreenTest, AltNAnswersTheOpeningWarningNo) {
  WriteFile(Path("Two.dlg"), "[A]\nNextNode=B\n[B]\n[C]\nNextNode=D\n[D]\n");
  char title[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, title, sizeof title), 0);
  std::string name = server.Name(), caption = title;
  std::thread person([&] {
    Display* own = XOpenDisplay(name.c_str());
    if (!own) return;
    AwaitShownWindow(own, caption);
    Strike(own, {XK_n, true});
    XCloseDisplay(own);
  });
  bool started = false;
  try {
    started = StartProgram({Path("Two.dlg")});
  } catch (const win32::ScriptError& e) {
    ADD_FAILURE() << e.what();
  }
  person.join();
  ASSERT_TRUE(started);
  ASSERT_NE(Doc(), nullptr);
  const auto& history = ScriptedUser::History();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back().kind, win32::ShownBox::Kind::MessageBox);
  EXPECT_EQ(history.back().text,
            "Warning! All nodes are not being displayed in the dialog tree. Would you like to correct this?");
  EXPECT_EQ(history.back().answer, IDNO);
  EXPECT_EQ(Doc()->GetNodeCount(), 4) << "a node was added behind the box";
  EXPECT_FALSE(Doc()->IsModified());
  EXPECT_EQ(Doc()->GetNodeView()->GetTreeCtrl().GetCount(), 2u) << "a node was added to the tree";
}

// Ctrl+P prints the script, as File > Print says, while the script view is shown;
// in the node view, where printing is off, it opens no box and prints nothing.
TEST_F(KeyboardScreenTest, CtrlPPrintsTheScriptViewAndNothingElse) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  ASSERT_EQ(Shown(), Doc()->GetNodeView());
  const size_t shown = ScriptedUser::History().size();
  // Ctrl+P in the node view, then Alt+V, S, Enter to the script view.
  RunUntil([&](Display* own) {
    Strike(own, {XK_p, false, true});
    Strike(own, {XK_v, true});
    Strike(own, {XK_s});
    Strike(own, {XK_Return});
  }, [&] { return Shown() == Doc()->GetScriptView(); });
  ASSERT_EQ(Shown(), Doc()->GetScriptView());
  EXPECT_EQ(app->m_nLastPrintPages, -1);
  ASSERT_EQ(ScriptedUser::History().size(), shown + 1) << "Ctrl+P opened a box in the node view";
  EXPECT_EQ(ScriptedUser::History().back().kind, win32::ShownBox::Kind::Menu);
  // Ctrl+P in the script view: the print box comes, its file named print.pdf in the
  // working folder, and Enter prints there.
  RunUntil([&](Display* own) {
    Strike(own, {XK_p, false, true});
    AwaitShownWindow(own, "Print");
    Strike(own, {XK_Return});
  }, [&] { return app->m_nLastPrintPages != -1; });
  EXPECT_EQ(app->m_nLastPrintPages, 1);
  EXPECT_EQ(ReadFile(Path("print.pdf")).substr(0, 5), "%PDF-");
}

// A double click on a node opens Node Properties; a new name typed and Enter: the
// status bar tells of the node by its new name at once, on the screen too, and
// the topic line of Root that names it follows the name into the file.
TEST_F(KeyboardScreenTest, TheStatusBarShowsTheNewNameAfterNodePropertiesOk) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  CTreeCtrl& tree = Doc()->GetNodeView()->GetTreeCtrl();
  HTREEITEM root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  HTREEITEM greet = tree.GetChildItem(root);
  ASSERT_NE(greet, nullptr);
  CNode* node = Doc()->GetNode(1);
  ASSERT_EQ(node->GetName(), "Greet");
  CStatusBar& status = Frame()->m_wndStatusBar;
  RECT item;
  ASSERT_TRUE(tree.GetItemRect(greet, &item, TRUE));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ::ClientToScreen(tree.m_hWnd, &at);
  RunUntil([&](Display* own) {
    XTestFakeMotionEvent(own, -1, at.x, at.y, 0);
    for (int click = 0; click < 2; ++click) {
      XTestFakeButtonEvent(own, 1, True, 0);
      XTestFakeButtonEvent(own, 1, False, 0);
    }
    XSync(own, False);
    AwaitShownWindow(own, "Node Properties");
    // The name field has the focus: its text goes, the new name comes, Enter is OK.
    Strike(own, {XK_End});
    for (int i = 0; i < 5; ++i) Strike(own, {XK_BackSpace});
    Type(own, "farewell");
    Strike(own, {XK_Return});
  }, [&] { return node->GetName() == "farewell"; });
  ASSERT_EQ(node->GetName(), "farewell");
  EXPECT_EQ(tree.GetSelectedItem(), greet);
  const std::string expected = "Node = farewell, Speaker = Tobel, AbortNode = , ResumeNode = ";
  EXPECT_EQ(status.GetPaneText(0), expected.c_str());
  // On the screen: the message pane's text from its left, centred in the bar's
  // rows inside a margin of 2.
  win32::FlushDisplay();
  RECT bar;
  status.GetClientRect(&bar);
  POINT corner{0, 0};
  ::ClientToScreen(status.m_hWnd, &corner);
  const int top = corner.y + 2 + (bar.bottom - bar.top - 4 - 16) / 2;
  EXPECT_EQ(TextOnScreen(Screen(), corner.x, top, expected.substr(0, expected.find(',') + 1), RGB(0, 0, 0)), "");
  // Saved, Root's topic line names the node by its new name.
  ASSERT_TRUE(Doc()->DoFileSave());
  const std::string saved = ReadFile(Path("Cellar.dlg"));
  EXPECT_NE(saved.find("[Root]\nConversation=farewell\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[farewell]\n"), std::string::npos) << saved;
}

// The Delete key on a node whose tree holds a node another branch links to: the
// question on the screen says that node stays; Y deletes the rest of the tree,
// and the node that stays is drawn under the branch that links to it.
TEST_F(KeyboardScreenTest, DeleteByTheKeyKeepsANodeAnotherBranchLinksTo) {
  const char shared[] =
      "[Root]\nConversation=Start\n"
      "[Start]\nSpeaker=Tobel\nLongText=Hello.\nSoundFile=Shared.Start\nNextNode=A\nNextNode=B\n"
      "[A]\nSpeaker=Tobel\nLongText=Branch A.\nSoundFile=Shared.A\nNextNode=C\n"
      "[B]\nSpeaker=Tobel\nLongText=Branch B.\nSoundFile=Shared.B\nNextNode=C // shared\n"
      "[C]\nSpeaker=Tobel\nLongText=Said by both.\nSoundFile=Shared.C\n";
  WriteFile(Path("Shared.dlg"), shared);
  ASSERT_TRUE(StartProgram({Path("Shared.dlg")}));
  CNodeView* view = Doc()->GetNodeView();
  CTreeCtrl& tree = view->GetTreeCtrl();
  CNode* a = Doc()->FindNode("A");
  CNode* b = Doc()->FindNode("B");
  CNode* c = Doc()->FindNode("C");
  ASSERT_TRUE(a && b && c);
  ASSERT_EQ(c->GetParent(), a);
  RECT item;
  ASSERT_TRUE(tree.GetItemRect(view->FindItem(a), &item, TRUE));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ::ClientToScreen(tree.m_hWnd, &at);
  char title[64] = {};
  ASSERT_GT(::LoadStringA(nullptr, AFX_IDS_APP_TITLE, title, sizeof title), 0);
  const std::string caption = title;
  const size_t shown = ScriptedUser::History().size();
  RunUntil([&](Display* own) {
    // The click reaches the program before the key: A is selected when Delete comes.
    win32test::ClickAt(own, at.x, at.y);
    Strike(own, {XK_Delete});
    AwaitShownWindow(own, caption);
    Strike(own, {XK_y});
  }, [&] { return !Doc()->FindNode("A"); });
  ASSERT_EQ(Doc()->FindNode("A"), nullptr) << "A was not deleted";
  ASSERT_EQ(ScriptedUser::History().size(), shown + 1);
  EXPECT_EQ(ScriptedUser::History().back().text,
            "Do you want to delete the entire tree?\n\nNodes of the tree that lines outside it name stay, with the nodes "
            "they lead to, so that no line is left naming a node that is gone (links, EnableNode, DisableNode, AbortNode, "
            "ResumeNode and Controller lines):\n[B] NextNode=C // shared");
  EXPECT_EQ(ScriptedUser::History().back().answer, IDYES);
  // C stays, under B, in the model and in the tree on the screen.
  EXPECT_EQ(Doc()->FindNode("C"), c);
  EXPECT_EQ(c->GetParent(), b);
  HTREEITEM cItem = view->FindItem(c);
  ASSERT_NE(cItem, nullptr);
  EXPECT_EQ(tree.GetParentItem(cItem), view->FindItem(b));
  win32::FlushDisplay();
  RECT bItem, label;
  ASSERT_TRUE(tree.GetItemRect(view->FindItem(b), &bItem, TRUE));
  ASSERT_TRUE(tree.GetItemRect(cItem, &label, TRUE));
  EXPECT_GT(label.left, bItem.left) << "C is not drawn under B";
  EXPECT_GT(label.top, bItem.top);
  // The label's text starts 2 in, centred in the item's rows.
  TEXTMETRICA metrics{};
  HDC screen = ::GetDC(nullptr);
  ::GetTextMetricsA(screen, &metrics);
  ::ReleaseDC(nullptr, screen);
  POINT corner{label.left + 2, label.top + (label.bottom - label.top - metrics.tmHeight) / 2};
  ::ClientToScreen(tree.m_hWnd, &corner);
  EXPECT_EQ(TextOnScreen(Screen(), corner.x, corner.y, "[C] Said by both.", ::GetSysColor(COLOR_WINDOWTEXT)), "");
  ASSERT_TRUE(Doc()->DoFileSave());
  const std::string saved = ReadFile(Path("Shared.dlg"));
  EXPECT_EQ(saved.find("[A]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[B]\nSpeaker=Tobel\nLongText=Branch B.\nSoundFile=Shared.B\nNextNode=C // shared\n[C]\n"), std::string::npos)
      << saved;
}

// A file as File New makes it opens asking nothing (no person answers a box
// here), and its speakers' sections are drawn as trees of their own after
// Root's, as in the session that made them.
TEST_F(KeyboardScreenTest, AFileWithSpeakersSectionsOpensAskingNothingAndShowsThem) {
  WriteFile(Path("new.dlg"),
            "[Root]\nController=Tobel\nController=PLAYER\nConversation=Arrival\n\n[Tobel]\nSpeaker=Tobel\n\n[PLAYER]\n"
            "Speaker=PLAYER\n\n[Arrival]\nSpeaker=Tobel\nLongText=Welcome to the inn.\nSoundFile=new.Arrival\nNextNode=Thanks\n\n"
            "[Thanks]\nSpeaker=PLAYER\nLongText=Thank you.\nSoundFile=new.Thanks\n\n");
  ASSERT_TRUE(StartProgram({Path("new.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  EXPECT_TRUE(ScriptedUser::History().empty()) << ScriptedUser::History().front().text;
  CNodeView* view = Doc()->GetNodeView();
  CTreeCtrl& tree = view->GetTreeCtrl();
  EXPECT_EQ(tree.GetCount(), 5u);
  TEXTMETRICA metrics{};
  HDC screen = ::GetDC(nullptr);
  ::GetTextMetricsA(screen, &metrics);
  ::ReleaseDC(nullptr, screen);
  win32::FlushDisplay();
  RECT root{};
  ASSERT_TRUE(tree.GetItemRect(tree.GetRootItem(), &root, TRUE));
  for (const char* name : {"Tobel", "PLAYER"}) {
    SCOPED_TRACE(name);
    HTREEITEM item = view->FindItem(Doc()->FindNode(name));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(tree.GetParentItem(item), nullptr);
    RECT label{};
    ASSERT_TRUE(tree.GetItemRect(item, &label, TRUE));
    EXPECT_EQ(label.left, root.left) << "not drawn as a tree of its own";
    EXPECT_GT(label.top, root.top);
    POINT corner{label.left + 2, label.top + (label.bottom - label.top - metrics.tmHeight) / 2};
    ::ClientToScreen(tree.m_hWnd, &corner);
    EXPECT_EQ(TextOnScreen(Screen(), corner.x, corner.y, "[" + std::string(name) + "]", ::GetSysColor(COLOR_WINDOWTEXT)), "");
  }
}

// New Window numbers the document's two windows; when one closes, the other is
// the document's only window again, and its caption and the main window's lose
// the ":2".
TEST_F(KeyboardScreenTest, TheWindowLeftOnADocumentLosesItsNumber) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  CMDIChildWnd* first = Frame()->MDIGetActive();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CaptionOnScreen("Talkwright - Cellar.dlg"), "");
  RunUntil([&](Display* own) {
    Strike(own, {XK_w, true});
    Strike(own, {XK_n});
  }, [&] { return Frame()->MDIGetActive() != first; });
  CMDIChildWnd* second = Frame()->MDIGetActive();
  ASSERT_NE(second, first);
  CString title;
  second->GetWindowText(title);
  EXPECT_EQ(title, "Cellar.dlg:2");
  EXPECT_EQ(CaptionOnScreen("Talkwright - Cellar.dlg:2"), "");
  const HWND closing = second->m_hWnd;
  RunUntil([&](Display* own) { Strike(own, {XK_F4, false, true}); }, [&] { return !::IsWindow(closing); });
  ASSERT_FALSE(::IsWindow(closing));
  ASSERT_EQ(Frame()->MDIGetActive(), first);
  first->GetWindowText(title);
  EXPECT_EQ(title, "Cellar.dlg");
  EXPECT_EQ(CaptionOnScreen("Talkwright - Cellar.dlg"), "");
}

// Window > Tile (Alt+W, T) lays the open window above the strip of the minimised
// one, which stays on the screen and comes to the front with a click.
TEST_F(KeyboardScreenTest, AfterTileAMinimisedWindowsStripIsInViewAndTakesAClick) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  CMDIChildWnd* cellar = Frame()->MDIGetActive();
  ASSERT_NE(cellar, nullptr);
  RunUntil([&](Display* own) { Strike(own, {XK_n, false, true}); },
           [&] { return Frame()->MDIGetActive() != cellar; });
  CMDIChildWnd* fresh = Frame()->MDIGetActive();
  ASSERT_NE(fresh, cellar);
  cellar->ShowWindow(SW_MINIMIZE);
  ScriptedUser::RunUntilIdle();
  ASSERT_TRUE(cellar->IsIconic());
  RunUntil([&](Display* own) {
    Strike(own, {XK_w, true});
    Strike(own, {XK_t});
  }, [&] { return !fresh->IsZoomed(); });
  ASSERT_FALSE(fresh->IsZoomed());
  RECT strip, tiled, overlap;
  cellar->GetWindowRect(&strip);
  fresh->GetWindowRect(&tiled);
  EXPECT_FALSE(::IntersectRect(&overlap, &strip, &tiled)) << "the tiled window lies over the strip";
  // The strip's caption on the screen: its title from 4 in past its frame (4), in
  // the colours of a window that is not active.
  win32::FlushDisplay();
  EXPECT_EQ(TextOnScreen(Screen(), strip.left + 4 + 4, strip.top + 4 + 2, "Cellar", ::GetSysColor(COLOR_INACTIVECAPTIONTEXT)),
            "");
  RunUntil([&](Display* own) { win32test::ClickAt(own, strip.left + 30, strip.top + 4 + 10); },
           [&] { return Frame()->MDIGetActive() == cellar; });
  EXPECT_EQ(Frame()->MDIGetActive(), cellar);
}

// In a main window 300 pixels wide the menu bar takes two rows: File, Edit,
// Nodes, Script and View fill the first (from 6 to 270 past the window's left),
// Window (6 to 70) and Help start the second. Window opens there by a click and
// by Alt+W, its popup below the item, inside the frame; New Window, its first
// item, opens a second window on the document each time.
TEST_F(KeyboardScreenTest, ANarrowMainWindowsMenuBarWrapsAndWindowWorksOnTheSecondRow) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  Frame()->MoveWindow(100, 100, 300, 500);
  ScriptedUser::RunUntilIdle();
  win32::FlushDisplay();
  const int row = ::GetSystemMetrics(SM_CYMENU), barTop = 100 + 4 + 20;
  POINT client{0, 0};
  ::ClientToScreen(Frame()->m_hWnd, &client);
  EXPECT_EQ(client.y, barTop + 2 * row) << "the bar is not on two rows";
  // Window's item on the second row, its popup's first item (bordered) below it:
  // New Window, its text from 20 in, and a point past the text that is lit.
  const POINT window{100 + 6 + 32, barTop + row + row / 2}, newWindow{100 + 6 + 40, barTop + 2 * row + 1 + row / 2};
  const POINT pastText{100 + 6 + 1 + 20 + 10 * 8 + 8, newWindow.y};
  auto windows = [&] {
    int count = 0;
    for (CMDIChildWnd* c : Frame()->Children()) count += c->GetActiveDocument() == Doc();
    return count;
  };
  struct Case {
    const char* how;
    bool byKeys;
  } cases[] = {{"a click on Window, a click on New Window", false}, {"Alt+W, N", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int before = windows();
    const unsigned long highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    unsigned long lit = 0;
    RunUntil([&](Display* own) {
      if (c.byKeys) {
        Strike(own, {XK_w, true});
        lit = win32test::AwaitPixel(own, pastText.x, pastText.y, highlight);
        Strike(own, {XK_n});
      } else {
        const std::vector<::Window> before = win32test::ShownNow(own);
        win32test::ClickAt(own, window.x, window.y);
        // New Window is clicked once Window's popup stands there.
        win32test::AwaitNewWindowAt(own, before, newWindow.x, newWindow.y);
        win32test::ClickAt(own, newWindow.x, newWindow.y);
      }
    }, [&] { return windows() == before + 1 && !::FindWindowA("#32768", nullptr); });
    EXPECT_EQ(windows(), before + 1);
    if (c.byKeys) EXPECT_EQ(lit, highlight) << "Window's popup is not below its item";
  }
}

// The program's boxes, each closed by Escape and by Enter while the pointer
// rests outside the program's window: the main window has the keyboard again (the
// X focus is its window, its caption drawn active) and a key after the box acts
// (Alt+F opens the File menu).
TEST_F(KeyboardScreenTest, EveryBoxHandsTheKeyboardBackWhereverThePointerIs) {
  WriteConversation(Path("tavern.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("tavern.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  // The window away from the screen's far corner, where the pointer rests.
  Frame()->MoveWindow(60, 40, 900, 700);
  ScriptedUser::RunUntilIdle();
  const win32::PrinterSetup savedSetup = win32::CurrentPrinterSetup();
  auto typed = [](const char* text) {
    std::vector<Stroke> keys;
    for (const char* c = text; *c; ++c) keys.push_back({*c == '.' ? static_cast<KeySym>(XK_period) : static_cast<KeySym>(XK_a + (*c - 'a'))});
    return keys;
  };
  struct Case {
    const char* box;  // its caption
    bool script;      // opened from the script view
    std::vector<Stroke> open;
    std::vector<Stroke> beforeEnter;  // typed into the box before Enter answers it
    Stroke enter = {XK_Return};       // what answers it in Enter's place
  } cases[] = {
      {"Print Setup", false, {{XK_f, true}, {XK_r}}, {}},
      {"Print", true, {{XK_p, false, true}}, {}},
      {"Node Properties", false, {{XK_F10}, {XK_Right}, {XK_Right}, {XK_Down}, {XK_p}}, {}},
      {"Goto Node", false, {{XK_F10}, {XK_Right}, {XK_Right}, {XK_Down}, {XK_Up}, {XK_Return}}, {{XK_Down}}},
      {"Open", false, {{XK_o, false, true}}, typed("tavern.dlg")},
      {"Save As", false, {{XK_f, true}, {XK_a}}, typed("inn.dlg")},
      {"About Talkwright", false, {{XK_h, true}, {XK_a}}, {}},
      // P marks Previous too, which this conversation does not grey: Up wraps to
      // Properties, the last item.
      {"Script Properties", true, {{XK_s, true}, {XK_Up}, {XK_Return}}, {}},
      // Enter presses the focused button (Next Page): Alt+C is its Close.
      {"Print Preview", true, {{XK_f, true}, {XK_v}}, {}, {XK_c, true}},
  };
  for (const Case& c : cases) {
    for (bool escape : {true, false}) {
      const Stroke answer = escape ? Stroke{XK_Escape} : c.enter;
      SCOPED_TRACE(std::string(c.box) + (escape ? ", Escape" : answer.alt ? ", Alt+C" : ", Enter"));
      ASSERT_NE(Doc(), nullptr);
      ::SendMessageA(Frame()->m_hWnd, WM_COMMAND, c.script ? ID_VIEW_SCRIPT : ID_VIEW_NODES, 0);
      ScriptedUser::RunUntilIdle();
      ::SetActiveWindow(Frame()->m_hWnd);
      ScriptedUser::RunUntilIdle();
      win32::FlushDisplay();
      const unsigned long frame = win32::DisplayWindowOf(Frame()->m_hWnd);
      bool shown = false, back = false, menu = false;
      std::atomic<bool> through{false};
      const auto person = [&](Display* own) {
        XTestFakeMotionEvent(own, -1, 1275, 1019, 0);
        XSync(own, False);
        if (!win32test::AwaitThat([&] { return win32test::ShownFocus(own) == frame; })) return;
        for (const Stroke& s : c.open) win32test::StrikeKey(own, s);
        if (!(shown = win32test::AwaitThat([&] { return FindShownWindow(own, c.box) != 0; }))) return;
        win32test::AwaitThat([&] { return win32test::ShownFocus(own) == FindShownWindow(own, c.box); });
        if (!escape)
          for (const Stroke& s : c.beforeEnter) win32test::StrikeKey(own, s);
        win32test::StrikeKey(own, answer);
        back = win32test::AwaitThat([&] { return !FindShownWindow(own, c.box) && win32test::ShownFocus(own) == frame; });
        const size_t before = win32test::ShownNow(own).size();
        win32test::StrikeKey(own, {XK_f, true});
        menu = win32test::AwaitThat([&] { return win32test::ShownNow(own).size() > before; });
        win32test::StrikeKey(own, {XK_Escape});
        win32test::StrikeKey(own, {XK_Escape});
        win32test::AwaitThat([&] { return win32test::ShownNow(own).size() == before; });
      };
      RunUntil([&](Display* own) {
        person(own);
        through = true;
        ::PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the loop to look
      }, [&] { return through && !::FindWindowA("#32768", nullptr); });
      EXPECT_TRUE(shown) << "the box did not show";
      EXPECT_TRUE(back) << "the keyboard is not back in the main window";
      EXPECT_TRUE(menu) << "Alt+F after the box opened no menu";
      EXPECT_EQ(::GetActiveWindow(), Frame()->m_hWnd);
      EXPECT_EQ(CaptionOnScreen("Talkwright - " + std::string(Doc() ? Doc()->GetTitle().GetString() : "")), "");
    }
  }
  win32::CurrentPrinterSetup() = savedSetup;
}

// A box opened from another box (Node Properties' Add... opens Node Property),
// closed by Escape, Enter or Alt+F4 while the pointer rests outside the program's
// window: the box it was opened from has the keyboard again (its X window has the
// focus), and Escape there closes it in turn and gives the keyboard back to the
// main window.
TEST_F(KeyboardScreenTest, ABoxOpenedFromABoxHandsTheKeyboardBackToIt) {
  WriteConversation(Path("tavern.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("tavern.dlg")}));
  ASSERT_NE(Doc(), nullptr);
  Frame()->MoveWindow(60, 40, 900, 700);
  ScriptedUser::RunUntilIdle();
  const struct {
    const char* how;
    Stroke key;
  } answers[] = {{"Escape", {XK_Escape}}, {"Enter", {XK_Return}}, {"Alt+F4", {XK_F4, true}}};
  for (const auto& a : answers) {
    SCOPED_TRACE(a.how);
    ASSERT_NE(Doc(), nullptr);
    ::SendMessageA(Frame()->m_hWnd, WM_COMMAND, ID_VIEW_NODES, 0);
    ::SetActiveWindow(Frame()->m_hWnd);
    ScriptedUser::RunUntilIdle();
    win32::FlushDisplay();
    const unsigned long frame = win32::DisplayWindowOf(Frame()->m_hWnd);
    bool outerShown = false, shown = false, back = false, outerBack = false;
    std::atomic<bool> through{false};
    RunUntil(
        [&](Display* own) {
          XTestFakeMotionEvent(own, -1, 1275, 1019, 0);
          XSync(own, False);
          if (win32test::AwaitThat([&] { return win32test::ShownFocus(own) == frame; })) {
            // Nodes > Properties, then its Add... button.
            for (const Stroke& s : {Stroke{XK_F10}, Stroke{XK_Right}, Stroke{XK_Right}, Stroke{XK_Down}, Stroke{XK_p}})
              win32test::StrikeKey(own, s);
            ::Window outer = 0;
            outerShown = win32test::AwaitThat([&] { return (outer = FindShownWindow(own, "Node Properties")) != 0; }) &&
                         win32test::AwaitThat([&] { return win32test::ShownFocus(own) == outer; });
            if (outerShown) {
              win32test::StrikeKey(own, {XK_a, true});
              ::Window box = 0;
              shown = win32test::AwaitThat([&] { return (box = FindShownWindow(own, "Node Property")) != 0; });
              if (shown) {
                win32test::AwaitThat([&] { return win32test::ShownFocus(own) == box; });
                win32test::StrikeKey(own, a.key);
                back = win32test::AwaitThat(
                    [&] { return !win32test::Viewable(own, box) && win32test::ShownFocus(own) == outer; });
              }
              win32test::StrikeKey(own, {XK_Escape});
              outerBack = win32test::AwaitThat(
                  [&] { return !win32test::Viewable(own, outer) && win32test::ShownFocus(own) == frame; });
            }
          }
          through = true;
          ::PostMessageA(nullptr, WM_NULL, 0, 0);  // wakes the loop to look
        },
        [&] { return through.load(); });
    EXPECT_TRUE(outerShown) << "Node Properties did not show";
    EXPECT_TRUE(shown) << "Node Property did not show";
    EXPECT_TRUE(back) << "the keyboard is not back in Node Properties";
    EXPECT_TRUE(outerBack) << "the keyboard is not back in the main window";
    EXPECT_EQ(::GetActiveWindow(), Frame()->m_hWnd);
  }
}

// Ctrl+F6 and Ctrl+Tab go to the next document window, each window in turn, and
// with Shift back; the main window's caption on the screen names the document.
TEST_F(KeyboardScreenTest, CtrlF6AndCtrlTabSwitchBetweenTheDocumentWindows) {
  WriteFile(Path("Cellar.dlg"), kCellar);
  ASSERT_TRUE(StartProgram({Path("Cellar.dlg")}));
  for (int i = 0; i < 2; ++i) ::SendMessageA(Frame()->m_hWnd, WM_COMMAND, ID_FILE_NEW, 0);
  ScriptedUser::RunUntilIdle();
  std::vector<CMDIChildWnd*> windows = Frame()->Children();  // the active one first
  ASSERT_EQ(windows.size(), 3u);
  auto title = [](CMDIChildWnd* w) {
    CString text;
    w->GetWindowText(text);
    return std::string(text.GetString());
  };
  struct Case {
    const char* how;
    Stroke key;
    CMDIChildWnd* active;  // afterwards
  } cases[] = {
      {"Ctrl+F6", {XK_F6, false, true}, windows[1]},
      {"Ctrl+F6 again", {XK_F6, false, true}, windows[2]},
      {"Ctrl+Tab", {XK_Tab, false, true}, windows[0]},
      {"Ctrl+Tab again", {XK_Tab, false, true}, windows[1]},
      {"Shift+Ctrl+Tab", {XK_Tab, false, true, true}, windows[0]},
      {"Shift+Ctrl+F6", {XK_F6, false, true, true}, windows[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    RunUntil([&](Display* own) { win32test::StrikeKey(own, c.key); }, [&] { return Frame()->MDIGetActive() == c.active; });
    EXPECT_EQ(Frame()->MDIGetActive(), c.active);
    EXPECT_EQ(CaptionOnScreen("Talkwright - " + title(c.active)), "");
  }
}

}  // namespace
}  // namespace twtest
