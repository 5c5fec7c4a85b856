/*
 * Exercises the button, static and edit controls: each test makes controls on a host window,
 * drives them through ScriptedUser actions or plain messages, and checks check states, window
 * text, painted pixels and the notification codes recorded per control number. ButtonTest gives
 * every test a new host from MakeHost after the base setup, and EditTest adds a text reader on top
 * of it. Tests that compare notifications clear Notes() first, so that only the actions under test
 * count. A refused scripted action throws ScriptError and leaves its reason in LastError().
 */
#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ButtonTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    host = MakeHost();
  }
  HWND host = nullptr;
};

// The expected states show an auto check box toggling on each click, BS_AUTO3STATE reaching
// indeterminate on its second click, a lone auto radio button staying checked, and a plain
// BS_CHECKBOX left unchecked; every kind still sends one BN_CLICKED per click.
TEST_F(ButtonTest, ClicksByKind) {
  struct Case {
    DWORD style;
    int clicks;
    UINT check;  // BM_GETCHECK after the clicks
  } cases[] = {
      {BS_PUSHBUTTON, 1, BST_UNCHECKED}, {BS_AUTOCHECKBOX, 1, BST_CHECKED}, {BS_AUTOCHECKBOX, 2, BST_UNCHECKED},
      {BS_CHECKBOX, 1, BST_UNCHECKED},   {BS_AUTO3STATE, 2, BST_INDETERMINATE}, {BS_AUTORADIOBUTTON, 2, BST_CHECKED},
  };
  // Pre-incremented, so the six cases use the numbers 101 to 106.
  int id = 100;
  for (const Case& c : cases) {
    HWND b = MakeControl(host, "BUTTON", c.style, ++id, 0, 0, 80, 20, "B");
    Notes().clear();
    for (int i = 0; i < c.clicks; ++i) ScriptedUser::Perform(host, user::Click(id));
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.check)) << std::hex << c.style;
    // Two clicks expect {BN_CLICKED, BN_CLICKED}, for the push button as much as for the check
    // boxes.
    EXPECT_EQ(CodesOf(id), std::vector<UINT>(static_cast<size_t>(c.clicks), BN_CLICKED)) << std::hex << c.style;
    DestroyWindow(b);
  }
}

TEST_F(ButtonTest, SettingTheCheckSendsNothing) {
  HWND b = MakeControl(host, "BUTTON", BS_AUTOCHECKBOX, 5, 0, 0, 80, 20);
  Notes().clear();
  // Setting the state by message is not a click, so the host hears nothing.
  SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(Notes().empty());
  // The user's Check clicks only when the state differs.
  ScriptedUser::Perform(host, user::Check(5, true));
  EXPECT_TRUE(Notes().empty());
  ScriptedUser::Perform(host, user::Check(5, false));
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_THAT(CodesOf(5), ElementsAre(BN_CLICKED));
}

// WS_GROUP on a starts a group that b joins, and other starts a second one: clicks on 3, 1 and 2
// leave b checked, a unchecked by b's click, and other checked because no click in its own group
// touched it.
TEST_F(ButtonTest, AutoRadioButtonsOfAGroupExcludeEachOther) {
  HWND a = MakeControl(host, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 1, 0, 0, 80, 20);
  HWND b = MakeControl(host, "BUTTON", BS_AUTORADIOBUTTON, 2, 0, 20, 80, 20);
  HWND other = MakeControl(host, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 3, 0, 40, 80, 20);
  ScriptedUser::Perform(host, user::Click(3));
  ScriptedUser::Perform(host, user::Click(1));
  ScriptedUser::Perform(host, user::Click(2));
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(ButtonTest, DisabledAndHiddenControlsCannotBeClicked) {
  HWND b = MakeControl(host, "BUTTON", BS_PUSHBUTTON, 7, 0, 0, 80, 20);
  EnableWindow(b, FALSE);
  EXPECT_THROW(ScriptedUser::Perform(host, user::Click(7)), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("is disabled"));
  EnableWindow(b, TRUE);
  ShowWindow(b, SW_HIDE);
  EXPECT_THROW(ScriptedUser::Perform(host, user::Click(7)), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("is hidden"));
  EXPECT_TRUE(Notes().empty());
}

// Two pages of one window reuse a control number, as the pages of a tab control
// do: a click acts on the control of the page that is shown, and fails as hidden
// only when neither is.
TEST_F(ButtonTest, AClickActsOnTheShownControlOfItsNumber) {
  HWND pages[2] = {MakeControl(host, "STATIC", 0, 51, 0, 0, 100, 40), MakeControl(host, "STATIC", 0, 52, 0, 0, 100, 40)};
  HWND boxes[2] = {MakeControl(pages[0], "BUTTON", BS_AUTOCHECKBOX, 7, 0, 0, 80, 20, "A"),
                   MakeControl(pages[1], "BUTTON", BS_AUTOCHECKBOX, 7, 0, 0, 80, 20, "B")};
  // Traced: with page 1 shown the click ticks B; with page 0 shown it ticks A while B keeps its
  // tick; with page 1 shown again it unticks B while A stays ticked.
  const struct {
    bool shown[2];
    UINT checks[2];  // BM_GETCHECK of each page's box after the click
  } cases[] = {
      {{false, true}, {BST_UNCHECKED, BST_CHECKED}},
      {{true, false}, {BST_CHECKED, BST_CHECKED}},
      {{false, true}, {BST_CHECKED, BST_UNCHECKED}},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 2; ++i) ShowWindow(pages[i], c.shown[i] ? SW_SHOW : SW_HIDE);
    ScriptedUser::Perform(host, user::Click(7));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(SendMessageA(boxes[i], BM_GETCHECK, 0, 0), static_cast<LRESULT>(c.checks[i]));
  }
  for (HWND page : pages) ShowWindow(page, SW_HIDE);
  EXPECT_THROW(ScriptedUser::Perform(host, user::Click(7)), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("is hidden"));
}

TEST_F(ButtonTest, OnlyItsOwnStateGreysAButton) {
  HWND text = MakeControl(host, "BUTTON", BS_PUSHBUTTON, 7, 0, 0, 80, 24, "Add");
  // A picture button: a magenta bar on the button face (colours that read the
  // same as COLORREFs and as the bitmap's blue, green, red bytes).
  std::vector<COLORREF> bits(16 * 15, GetSysColor(COLOR_3DFACE));
  // Row 7, columns 2 to 13, gives exactly 12 magenta pixels, which is the count the picture checks
  // expect.
  for (int x = 2; x < 14; ++x) bits[static_cast<size_t>(7 * 16 + x)] = RGB(200, 0, 200);
  HBITMAP bar = CreateBitmap(16, 15, 1, 32, bits.data());
  HWND picture = MakeControl(host, "BUTTON", BS_PUSHBUTTON | BS_BITMAP, 8, 0, 30, 24, 22);
  SendMessageA(picture, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bar));
  // Colours inside the frame and bevel of a button's image.
  auto count = [](HWND b, COLORREF colour) {
    // Pending paints run first so the surface is current; pixels within 3 of each edge are
    // skipped, and a window without a surface counts 0.
    ScriptedUser::RunUntilIdle();
    const Surface* s = GetWindowSurface(b);
    int n = 0;
    for (int y = 3; s && y < s->height - 3; ++y)
      for (int x = 3; x < s->width - 3; ++x) n += s->At(x, y) == colour;
    return n;
  };
  const COLORREF ink = GetSysColor(COLOR_BTNTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
  const COLORREF magenta = RGB(200, 0, 200), shadow = GetSysColor(COLOR_3DSHADOW);
  // The window holding them disabled (as under a modal box) changes no look.
  EnableWindow(host, FALSE);
  InvalidateRect(text, nullptr, TRUE);
  InvalidateRect(picture, nullptr, TRUE);
  EXPECT_GT(count(text, ink), 0);
  EXPECT_EQ(count(text, grey), 0);
  EXPECT_EQ(count(picture, magenta), 12);
  EnableWindow(host, TRUE);
  // Disabled themselves: a grey label, the picture's shape in the shadow colour.
  EnableWindow(text, FALSE);
  // There is no InvalidateRect here: the checks rely on disabling a control to repaint it, with
  // its label in the grey text colour and the bitmap's 12 coloured pixels in the shadow colour.
  EnableWindow(picture, FALSE);
  EXPECT_EQ(count(text, ink), 0);
  EXPECT_GT(count(text, grey), 0);
  EXPECT_EQ(count(picture, magenta), 0);
  EXPECT_EQ(count(picture, shadow), 12);
  DeleteObject(bar);
}

// A plain SS_LEFT static reports no click, while an SS_NOTIFY one reports a double click as
// STN_CLICKED, STN_DBLCLK, STN_CLICKED.
TEST_F(ButtonTest, StaticsTellOfClicksOnlyWithNotifyStyle) {
  HWND quiet = MakeControl(host, "STATIC", SS_LEFT, 11, 0, 0, 80, 20, "Label");
  MakeControl(host, "STATIC", SS_NOTIFY, 12, 0, 30, 80, 20, "Link");
  ScriptedUser::Perform(host, user::Click(11));
  ScriptedUser::Perform(host, user::DoubleClick(12, -1));
  EXPECT_TRUE(CodesOf(11).empty());
  EXPECT_THAT(CodesOf(12), ElementsAre(STN_CLICKED, STN_DBLCLK, STN_CLICKED));
  EXPECT_EQ(SendMessageA(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
}

class EditTest : public ButtonTest {
 protected:
  // At most 255 characters plus the terminator are read, so longer texts come back cut.
  std::string Text(HWND e) {
    char buffer[256];
    GetWindowTextA(e, buffer, sizeof buffer);
    return buffer;
  }
};

// The expected texts show that typing replaces the initial 'old': a limit of 3 keeps 'Hel',
// ES_NUMBER drops the letters of 'a1b2', and the backspace in 'ab\bc' removes the b.
TEST_F(EditTest, TypingHonoursTheControlsRules) {
  struct Case {
    DWORD style;
    int limit;  // 0: default
    const char* typed;
    const char* want;
  } cases[] = {
      {0, 0, "Hello", "Hello"},
      {0, 3, "Hello", "Hel"},
      {ES_NUMBER, 0, "a1b2", "12"},
      {ES_UPPERCASE, 0, "abc", "ABC"},
      {ES_READONLY, 0, "abc", "old"},
      {0, 0, "ab\bc", "ac"},
  };
  for (const Case& c : cases) {
    HWND e = MakeControl(host, "EDIT", c.style | WS_TABSTOP, 9, 0, 0, 100, 20, "old");
    if (c.limit) SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    if (c.style & ES_READONLY) {
      // The scripted user types as a person does: into a read-only field that
      // changes nothing, which it refuses by name; the keys that reach the field
      // all the same change nothing either.
      try {
        ScriptedUser::Perform(host, user::Type(9, c.typed));
        ADD_FAILURE() << "typing into a read-only field is refused";
      } catch (const ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("control 9 of window 'Host' is read-only"), std::string::npos)
            << error.what();
      }
      // The characters are sent straight to the field, past the scripted user's refusal, to show
      // that the control itself keeps 'old'.
      for (const char* ch = c.typed; *ch; ++ch) SendMessageA(e, WM_CHAR, static_cast<WPARAM>(*ch), 1);
    } else {
      ScriptedUser::Perform(host, user::Type(9, c.typed));
    }
    EXPECT_EQ(Text(e), c.want) << c.typed;
    DestroyWindow(e);
  }
}

// With a limit of 2, typing 'abc' gives EN_SETFOCUS as the field takes the keyboard, then
// EN_UPDATE and EN_CHANGE for each of a and b, and only EN_MAXTEXT for the refused c.
TEST_F(EditTest, NotificationsOfTypingAndOfSetText) {
  HWND e = MakeControl(host, "EDIT", 0, 9, 0, 0, 100, 20);
  SendMessageA(e, EM_LIMITTEXT, 2, 0);
  Notes().clear();
  ScriptedUser::Perform(host, user::Type(9, "abc"));
  EXPECT_THAT(CodesOf(9), ElementsAre(EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_MAXTEXT));
  // The limit is for the user: WM_SETTEXT puts the whole text in, and says so.
  Notes().clear();
  SetWindowTextA(e, "longer text");
  EXPECT_EQ(Text(e), "longer text");
  EXPECT_THAT(CodesOf(9), ElementsAre(EN_UPDATE, EN_CHANGE));
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 2);
}

// Blanks around ' 42 ' are allowed, '-5' reads only when signed, and '12x' and the empty text
// fail. 4294967295 fits unsigned but one more does not, 2147483648 overflows a signed read, and
// -2147483648 reads as 0x80000000. Each failure returns 0.
TEST_F(EditTest, DialogItemIntegers) {
  MakeControl(host, "EDIT", 0, 9, 0, 0, 100, 20);
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {
      {" 42 ", FALSE, TRUE, 42},          {"-5", TRUE, TRUE, static_cast<UINT>(-5)}, {"-5", FALSE, FALSE, 0},
      {"12x", FALSE, FALSE, 0},           {"", FALSE, FALSE, 0},                     {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},   {"2147483648", TRUE, FALSE, 0},            {"-2147483648", TRUE, TRUE, 0x80000000u},
  };
  for (const Case& c : cases) {
    SetDlgItemTextA(host, 9, c.text);
    // 2 is neither TRUE nor FALSE, so the check proves that ok was written.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(host, 9, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

TEST_F(EditTest, SelectionAndReplacement) {
  HWND e = MakeControl(host, "EDIT", 0, 9, 0, 0, 100, 20, "Hello World");
  // An end of -1 selects to the end, so the 11-character text gives 6 to 11, the word 'World'.
  SendMessageA(e, EM_SETSEL, 6, -1);
  DWORD a = 0, b = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 6u);
  EXPECT_EQ(b, 11u);
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("There"));
  EXPECT_EQ(Text(e), "Hello There");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, LinesOfAMultiLineEdit) {
  HWND e = MakeControl(host, "EDIT", ES_MULTILINE, 9, 0, 0, 100, 60, "one\r\ntwo\r\nthree");
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
  struct Case {
    int line, index, length;
  } cases[] = {{0, 0, 3}, {1, 5, 3}, {2, 10, 5}};
  // Each line starts after the previous one's CR LF: 'one' ends at 3, so 'two' starts at 5 and
  // 'three' at 10. EM_LINELENGTH takes a character index and counts no break.
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, static_cast<WPARAM>(c.line), 0), c.index);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(c.index), 0), c.line);
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, static_cast<WPARAM>(c.index), 0), c.length);
  }
  EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 3, 0), -1);
  char line[16] = {};
  *reinterpret_cast<WORD*>(line) = sizeof line;
  // EM_GETLINE reads the buffer size from the buffer's first WORD, set just above to 16. It
  // returns the count copied and adds no terminator, hence the 3-character comparison.
  EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 3);
  EXPECT_EQ(std::string(line, 3), "two");
  // Enter in a multi-line edit box without ES_WANTRETURN goes to the dialog.
  MSG enter{e, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_FALSE(SendMessageA(e, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
}

}  // namespace
