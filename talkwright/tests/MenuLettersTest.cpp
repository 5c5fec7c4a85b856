// What the keyboard reaches in Talkwright's menus and boxes: every entry of the
// menu bar's menus marks a letter, Add shows
// the key that adds a node; a name saved without an extension takes the one the
// file filter shows, in its letters.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "TalkwrightTestApp.h"
#include "resources.h"

namespace twtest {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;

// The texts of a menu's entries (separators left out).
std::vector<std::string> Entries(HMENU menu) {
  std::vector<std::string> texts;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    char text[128] = "";
    if (::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION) > 0) texts.push_back(text);
  }
  return texts;
}

// The letter a text marks, lower case; 0 for none.
char Marked(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// The entries of menu that mark no letter. (Two entries may mark the same one, as
// Script's Previous and Properties do: the letter then goes from one to the next.)
std::vector<std::string> Unmarked(HMENU menu) {
  std::vector<std::string> faults;
  for (const std::string& text : Entries(menu)) {
    if (text == "Recent File") continue;  // stands for the recent files, numbered when listed
    if (!Marked(text)) faults.push_back(text);
  }
  return faults;
}

class MenuLettersTest : public AppTest {};

TEST_F(MenuLettersTest, EveryEntryOfTheMenusMarksALetter) {
  RegisterTalkwrightResources();
  for (UINT id : {UINT(IDR_MAINFRAME), UINT(IDR_DIALOGTYPE)}) {
    SCOPED_TRACE(id);
    HMENU bar = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(id));
    ASSERT_TRUE(bar);
    EXPECT_EQ(Unmarked(bar), std::vector<std::string>{});
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
      SCOPED_TRACE(Entries(bar)[static_cast<size_t>(i)]);
      EXPECT_EQ(Unmarked(::GetSubMenu(bar, i)), std::vector<std::string>{});
    }
    ::DestroyMenu(bar);
  }
  HMENU bar = ::LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_DIALOGTYPE));
  const std::vector<std::string> nodes = Entries(::GetSubMenu(bar, 2));
  ::DestroyMenu(bar);
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front(), "&Add\tAlt+N");
  EXPECT_EQ(nodes.back(), "&Goto...");
}

// Save As of a new conversation, a name typed without an extension: the file
// written takes ".dlg", as the filter "Dialog Files (*.dlg)" shows it, and the
// document is titled by it; the name proposed has the same letters.
TEST_F(MenuLettersTest, ANameSavedWithoutAnExtensionTakesTheFiltersInItsLetters) {
  ASSERT_TRUE(StartProgram({}));
  CTalkwrightDoc* doc = ActiveDoc();
  ASSERT_NE(doc, nullptr);
  ScriptedUser::Queue(user::SaveFile(Path("talk")));
  ASSERT_TRUE(doc->DoSave(nullptr));
  const win32::ShownBox& box = ScriptedUser::History().back();
  EXPECT_EQ(box.kind, win32::ShownBox::Kind::SaveFile);
  ASSERT_FALSE(box.filters.empty());
  EXPECT_EQ(box.filters.front().second, "*.dlg");
  EXPECT_EQ(box.fileName.substr(box.fileName.size() - 4), ".dlg") << box.fileName;
  EXPECT_EQ(std::string(doc->GetPathName().GetString()), Path("talk.dlg"));
  EXPECT_EQ(std::string(doc->GetTitle().GetString()), "talk.dlg");
  struct stat written {};
  EXPECT_EQ(::stat(Path("talk.dlg").c_str(), &written), 0) << "no talk.dlg written";
  EXPECT_NE(::stat(Path("talk.DLG").c_str(), &written), 0) << "a talk.DLG written";
}

}  // namespace
}  // namespace twtest
