/*
 * Tests library loading (LoadLibraryA, GetProcAddress, GetModuleHandleA, FreeLibrary), COM and
 * common-control start-up, and a rich edit control's text limit, streaming, selection, line lookup
 * and change notices. Each test runs inside the Win32Test fixture. RichEditTest loads RICHED32 and
 * makes one multiline rich edit per test, freeing the library on teardown. ReadIn and WriteOut are
 * the EDITSTREAM callbacks; each gets its Source or string through the cookie.
 */
#include <cmath>
#include <cstring>

#include "Fixture.h"

using namespace win32test;
using namespace win32;

namespace {

class LibraryTest : public Win32Test {};

TEST_F(LibraryTest, SystemLibrariesLoadAndTheRichEditCanBeMadeToFail) {
  // The failure is asked for in lower case and still hits an upper-case load; it is cleared by a
  // name without ".dll", so names are expected to match regardless of case and extension.
  ScriptedUser::FailLibraryLoad("riched32.dll");
  EXPECT_EQ(LoadLibraryA("RICHED32.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  ScriptedUser::FailLibraryLoad("RICHED32", false);
  HMODULE rich = LoadLibraryA("RICHED32.DLL");
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(LoadLibraryA("riched32"), rich);
  EXPECT_EQ(GetModuleHandleA("Riched32.dll"), rich);
  WNDCLASSEXA wc{};
  EXPECT_TRUE(GetClassInfoExA(nullptr, RICHEDIT_CLASS10A, &wc));
  // The library was loaded twice, so two frees succeed and a third finds no reference left.
  EXPECT_TRUE(FreeLibrary(rich));
  EXPECT_TRUE(FreeLibrary(rich));
  EXPECT_FALSE(FreeLibrary(rich));
  EXPECT_NE(LoadLibraryA("COMCTL32.DLL"), LoadLibraryA("USER32.DLL"));
  EXPECT_EQ(LoadLibraryA("no-such-library.so"), nullptr);
}

TEST_F(LibraryTest, SharedObjectsAndTheProgramModule) {
  HMODULE libm = LoadLibraryA("libm.so.6");
  ASSERT_NE(libm, nullptr);
  // Symbols of an ordinary shared object come back through GetProcAddress and are called through a
  // cast to their real type.
  auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(libm, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(libm, "no_such_function"), nullptr);
  FreeLibrary(libm);
  EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
  char path[512];
  EXPECT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
}

TEST_F(LibraryTest, ComAndCommonControlsStart) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // A second CoInitialize reports S_FALSE but still needs its own CoUninitialize, hence two calls.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  InitCommonControls();
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  // A dwSize that is not the structure's size is refused.
  icc.dwSize = 3;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
}

class RichEditTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    module = LoadLibraryA("RICHED32.DLL");
    host = MakeHost();
    // The edit gets the number 80, which CodesOf(80) later uses to pick out its notifications.
    edit = MakeControl(host, RICHEDIT_CLASS10A, ES_MULTILINE, 80, 0, 0, 200, 100);
  }
  void TearDown() override {
    FreeLibrary(module);
    Win32Test::TearDown();
  }
  // A b of -1 reads to the end. The zeroed buffer gives an empty string when nothing is copied.
  std::string Range(LONG a, LONG b) {
    char buffer[128] = {};
    TEXTRANGEA range{{a, b}, buffer};
    SendMessageA(edit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    return buffer;
  }
  HMODULE module = nullptr;
  HWND host = nullptr, edit = nullptr;
};

struct Source {
  const char* text;
  size_t at;
};

// At most 3 bytes are handed over per call, so the control must call repeatedly. For "0123456789"
// the calls give 3, 3, 3, 1, then 0, which ends the stream.
DWORD CALLBACK ReadIn(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done) {
  auto* s = reinterpret_cast<Source*>(cookie);
  size_t left = std::strlen(s->text) - s->at;
  size_t n = std::min<size_t>(left, static_cast<size_t>(std::min<LONG>(cb, 3)));  // small pieces
  std::memcpy(buffer, s->text + s->at, n);
  s->at += n;
  *done = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK WriteOut(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* done) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<char*>(buffer), static_cast<size_t>(cb));
  *done = cb;
  return 0;
}

TEST_F(RichEditTest, TheLimitCutsSetTextAndStreamedText) {
  ASSERT_TRUE(edit);
  // With a limit of 5, "abcdefgh" keeps "abcde", and the ten streamed digits keep "01234".
  SendMessageA(edit, EM_EXLIMITTEXT, 0, 5);
  SetWindowTextA(edit, "abcdefgh");
  EXPECT_EQ(GetWindowTextLengthA(edit), 5);
  Source source{"0123456789", 0};
  EDITSTREAM in{reinterpret_cast<DWORD_PTR>(&source), 0, &ReadIn};
  EXPECT_EQ(SendMessageA(edit, EM_STREAMIN, SF_TEXT, reinterpret_cast<LPARAM>(&in)), 5);
  EXPECT_EQ(Range(0, -1), "01234");
  std::string out;
  EDITSTREAM outStream{reinterpret_cast<DWORD_PTR>(&out), 0, &WriteOut};
  EXPECT_EQ(SendMessageA(edit, EM_STREAMOUT, SF_TEXT, reinterpret_cast<LPARAM>(&outStream)), 5);
  EXPECT_EQ(out, "01234");
  Source rtf{"{\\rtf1}", 0};
  EDITSTREAM bad{reinterpret_cast<DWORD_PTR>(&rtf), 0, &ReadIn};
  // RTF input is refused: the call returns 0 and sets dwError.
  EXPECT_EQ(SendMessageA(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&bad)), 0);
  EXPECT_NE(bad.dwError, 0u);
}

TEST_F(RichEditTest, SelectionRangesAndLines) {
  SetWindowTextA(edit, "first\r\nsecond\nthird");
  CHARRANGE sel{7, 13};
  SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&sel));
  CHARRANGE got{};
  SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&got));
  EXPECT_EQ(got.cpMin, 7);
  EXPECT_EQ(got.cpMax, 13);
  EXPECT_EQ(Range(7, 13), "second");
  struct Case {
    LPARAM at;
    LRESULT line;
  } cases[] = {{0, 0}, {6, 0}, {7, 1}, {13, 1}, {14, 2}, {99, 2}};
  for (const Case& c : cases) EXPECT_EQ(SendMessageA(edit, EM_EXLINEFROMCHAR, 0, c.at), c.line) << c.at;
  GETTEXTLENGTHEX plain{GTL_DEFAULT, 0}, crlf{GTL_USECRLF, 0};
  EXPECT_EQ(SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&plain), 0), 19);
  EXPECT_EQ(SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&crlf), 0), 20);
}

TEST_F(RichEditTest, ChangesAreAnnouncedOnlyByTheEventMask) {
  Notes().clear();
  SetWindowTextA(edit, "x");
  EXPECT_TRUE(CodesOf(80).empty());
  // The previous mask returned here is 0, which is why the first SetWindowTextA produced no
  // EN_CHANGE.
  EXPECT_EQ(SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_CHANGE), 0);
  SetWindowTextA(edit, "y");
  EXPECT_EQ(CodesOf(80), (std::vector<UINT>{EN_CHANGE}));
}

}  // namespace
