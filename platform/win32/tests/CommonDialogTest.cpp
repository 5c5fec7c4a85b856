/*
 * Tests the colour chooser, the open and save file dialogs and the folder browser by queuing
 * ScriptedUser answers before each call. Each test then checks what comes back in the caller's
 * structures, in CommDlgExtendedError, and in the ShownBox records that ScriptedUser::History
 * keeps of each box shown. The fixture prepares one OPENFILENAMEA over a 300-byte buffer, with an
 * orb filter, a starting folder, a title and a default extension that tests adjust. The hook test
 * passes its state to the callback through the global gHook, set before the dialog runs and
 * cleared after. Several tests end by checking that the owner is enabled again.
 */
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Fixture.h"

using namespace win32test;
using namespace win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class CommonDialogTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    owner = MakeRecorder("Main");
    std::memset(file, 0, sizeof file);
    ofn = OPENFILENAMEA{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // Description and pattern pairs are separated by nulls; the literal's own terminator adds the
    // second null that ends the list.
    ofn.lpstrFilter = "Orb Files (*.orb)\0*.orb\0All Files\0*.*\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    // nMaxFile counts characters, here all 300 of file.
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "C:\\w";
    ofn.lpstrTitle = "Open Object";
    ofn.lpstrDefExt = "orb";
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  }
  HWND owner = nullptr;
  char file[300];
  OPENFILENAMEA ofn;
};

TEST_F(CommonDialogTest, TheColourChooserKeepsItsCustomColours) {
  COLORREF custom[16] = {};
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = RGB(255, 0, 0);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  ScriptedUser::Queue(user::Colour(RGB(0, 0, 255)));
  ASSERT_TRUE(ChooseColorA(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(0, 0, 255));
  ScriptedUser::Queue(user::Cancel());
  // Cancel returns FALSE with extended error 0 and leaves rgbResult as the last choice.
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc.rgbResult, RGB(0, 0, 255));
  // front() is the first box shown, which displayed the red that CC_RGBINIT asked for, not the
  // later blue.
  const ShownBox& shown = ScriptedUser::History().front();
  EXPECT_EQ(shown.kind, ShownBox::Kind::Colour);
  EXPECT_EQ(shown.colour, RGB(255, 0, 0));
  EXPECT_EQ(shown.flags, static_cast<UINT>(CC_FULLOPEN | CC_RGBINIT));
  EXPECT_EQ(shown.owner, owner);
  cc.lpCustColors = nullptr;
  // The custom colour array is required: without it the call fails with CDERR_INITIALIZATION.
  EXPECT_FALSE(ChooseColorA(&cc));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_INITIALIZATION));
}

TEST_F(CommonDialogTest, OneFile) {
  struct Case {
    const char* answer;
    const char* path;
    WORD offset, extension;
  } cases[] = {
      {"C:\\w\\a.orb", "C:\\w\\a.orb", 5, 7},
      {"D:\\x", "D:\\x.orb", 3, 5},  // the default extension is added
      {"plain.txt", "plain.txt", 0, 6},
  };
  // nFileOffset is the index after the last backslash and nFileExtension the index after the dot.
  // In 'C:\w\a.orb' the name starts at 5 and 'orb' at 7, and 'D:\x' gains '.orb' to give 3 and 5.
  for (const Case& c : cases) {
    ScriptedUser::Queue(user::OpenFile(c.answer));
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << c.answer;
    EXPECT_STREQ(file, c.path);
    EXPECT_EQ(ofn.nFileOffset, c.offset) << c.answer;
    EXPECT_EQ(ofn.nFileExtension, c.extension) << c.answer;
  }
  // back() is the last box shown; its filters are the fixture's null-separated string, read as
  // description and pattern pairs.
  const ShownBox& shown = ScriptedUser::History().back();
  EXPECT_EQ(shown.caption, "Open Object");
  EXPECT_EQ(shown.folder, "C:\\w");
  EXPECT_THAT(shown.filters, ElementsAre(std::make_pair(std::string("Orb Files (*.orb)"), std::string("*.orb")),
                                         std::make_pair(std::string("All Files"), std::string("*.*"))));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(CommonDialogTest, SeveralFilesComeAsFolderThenNames) {
  ofn.Flags |= OFN_ALLOWMULTISELECT;
  ScriptedUser::Queue(user::OpenFiles("C:\\w", {"a.orb", "b.orb"}));
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // The 19 bytes are the folder, a null, each name with its null, and a final null. The names
  // start at 5, after 'C:\w' and its null, and nFileExtension is 0 for several files.
  EXPECT_EQ(std::string(file, 19), std::string("C:\\w\0a.orb\0b.orb\0\0", 19));
  EXPECT_EQ(ofn.nFileOffset, 5);
  EXPECT_EQ(ofn.nFileExtension, 0);
  // One file chosen in a multi-select dialog is its full path.
  ScriptedUser::Queue(user::OpenFiles("C:\\w", {"a.orb"}));
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // The twelve bytes compared are the full path, its null and the second null that follows it.
  EXPECT_EQ(std::string(file, 12), std::string("C:\\w\\a.orb\0\0", 12));
  EXPECT_EQ(ofn.nFileOffset, 5);
  // Without the flag several files do not fit.
  ofn.Flags &= ~static_cast<DWORD>(OFN_ALLOWMULTISELECT);
  ScriptedUser::Queue(user::OpenFiles("C:\\w", {"a.orb", "b.orb"}));
  EXPECT_THROW(GetOpenFileNameA(&ofn), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("takes one file only"));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(CommonDialogTest, ABufferTooSmallSaysHowMuchIsNeeded) {
  // 8 characters cannot hold the 16 of 'C:\long\name.orb', so the call fails and the first two
  // bytes of the buffer hold the size needed, 17 with the terminator.
  ofn.nMaxFile = 8;
  ScriptedUser::Queue(user::OpenFile("C:\\long\\name.orb"));
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  WORD needed;
  std::memcpy(&needed, file, sizeof needed);
  EXPECT_EQ(needed, 17);
}

TEST_F(CommonDialogTest, SaveAndCancel) {
  // A name already in the buffer is proposed to the user, as the History record below shows.
  std::strcpy(file, "proposed.orb");
  ScriptedUser::Queue(user::Cancel());
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(ScriptedUser::History().back().fileName, "proposed.orb");
  ScriptedUser::Queue(user::OpenFile("C:\\a.orb"));
  // An open-file answer does not fit a save dialog, so the call throws.
  EXPECT_THROW(GetSaveFileNameA(&ofn), ScriptError);
  ScriptedUser::Queue(user::SaveFile("C:\\out\\b"));
  ASSERT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\out\\b.orb");
  // 12 is not sizeof ofn, so the call is refused with CDERR_STRUCTSIZE.
  ofn.lStructSize = 12;
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

// A name saved without an extension takes the one the chosen filter names, in
// the filter's letters; where that filter names none (several, a wildcard, all
// files), the caller's default; without a caller's default, none.
TEST_F(CommonDialogTest, ANameWithoutAnExtensionTakesTheOneTheChosenFilterNames) {
  const struct {
    const char* filter;  // pairs of description and pattern, '|' between texts
    DWORD index;         // the filter chosen (1-based)
    const char* defaultExtension;
    const char* typed;
    const char* saved;
  } cases[] = {
      {"Dialog Files (*.dlg)|*.dlg|All Files (*.*)|*.*", 1, "DLG", "C:\\w\\talk", "C:\\w\\talk.dlg"},
      {"Dialog Files (*.dlg)|*.dlg|All Files (*.*)|*.*", 2, "DLG", "C:\\w\\talk", "C:\\w\\talk.DLG"},
      {"Dialog Files (*.dlg)|*.dlg", 1, "DLG", "C:\\w\\talk.DLG", "C:\\w\\talk.DLG"},
      {"Dialog Files (*.dlg)|*.dlg", 1, "dlg", "C:\\w\\talk.txt", "C:\\w\\talk.txt"},
      {"Dialog Files (*.dlg)|*.dlg", 1, nullptr, "C:\\w\\talk", "C:\\w\\talk"},
      {"Unreal files (*.psa;*.psk)|*.psa;*.psk", 1, "psk", "C:\\w\\dude", "C:\\w\\dude.psk"},
      {"Textures (*.t?a)|*.t?a", 1, "tga", "C:\\w\\wood", "C:\\w\\wood.tga"},
      {"Torva Workspace (*.TWS)|*.TWS", 1, "tws", "C:\\w\\Scene", "C:\\w\\Scene.TWS"},
  };
  // Traced: with filter 1, '*.dlg', the name 'talk' becomes 'talk.dlg'; with filter 2, '*.*', it
  // takes the default as given, 'DLG'. '*.psa;*.psk' and '*.t?a' name no single extension, so the
  // defaults 'psk' and 'tga' apply. '*.TWS' gives '.TWS' over the default 'tws', and a typed
  // extension is kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " #" + std::to_string(c.index) + " " + c.typed);
    std::string filter = c.filter;
    // The '|' separators become nulls and two more nulls are appended, so the string ends in the
    // double null the filter list needs.
    for (char& ch : filter)
      if (ch == '|') ch = '\0';
    filter += std::string(2, '\0');
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = c.index;
    ofn.lpstrDefExt = c.defaultExtension;
    // Emptied so that no name proposed by the previous case carries over.
    file[0] = 0;
    ScriptedUser::Queue(user::SaveFile(c.typed));
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_STREQ(file, c.saved);
  }
}

// A save dialog whose caller asks for it (OFN_OVERWRITEPROMPT) asks before it
// hands back the name of a file that is there: Yes chooses it, No leaves the
// dialog up with nothing chosen, for another name or Cancel. Without the flag, for
// a new name or for a folder's, nothing is asked.
TEST_F(CommonDialogTest, ASaveOverAFileThatIsThereIsAskedFirst) {
  namespace fs = std::filesystem;
  // A fresh folder is made under TMPDIR, or under /tmp when that is unset or empty; mkdtemp
  // replaces the XXXXXX in made's own buffer.
  const char* tmp = std::getenv("TMPDIR");
  std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/trv-replace-XXXXXX";
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  const std::string dir = made;
  // The folder holds an ordinary file, two spellings of one name, a name ending with a blank, a
  // folder named like a file, and a link to nothing.
  std::ofstream(dir + "/Other.orb") << "another object file";
  std::ofstream(dir + "/Twin.orb") << "one spelling";
  std::ofstream(dir + "/TWIN.orb") << "another spelling";
  std::ofstream(dir + "/Spaced.orb ") << "made by another program";
  fs::create_directory(dir + "/Folder.orb");
  fs::create_symlink(dir + "/nowhere", dir + "/Dangling.orb");
  // These are the suffixes from which each expected question and refusal text is built.
  const std::string question = " already exists. Do you want to replace it?";
  const std::string refusal = ", which no file's name may.  Please choose another name.";
  struct Case {
    const char* what;
    DWORD flags;                    // added to the save dialog's
    std::vector<UserAction> answers;
    bool chosen;
    std::string path;                // what the dialog gives back when chosen
    std::vector<std::string> asked;  // the questions' texts, in order
  } cases[] = {
      {"Yes replaces", OFN_OVERWRITEPROMPT, {user::SaveFile(dir + "/Other.orb"), user::Answer(IDYES)}, true,
       dir + "/Other.orb", {"Other.orb" + question}},
      {"No, then Cancel: nothing chosen", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/Other.orb"), user::Answer(IDNO), user::Cancel()}, false, "", {"Other.orb" + question}},
      {"No, then a new name", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/Other.orb"), user::Answer(IDNO), user::SaveFile(dir + "/New.orb")}, true,
       dir + "/New.orb", {"Other.orb" + question}},
      {"the name as typed, with the default extension", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "\\Other"), user::Answer(IDYES)}, true, dir + "\\Other.orb", {"Other.orb" + question}},
      // A name the disk holds in other letters is that file: the question and the
      // path handed back spell it as the disk does, so the save replaces it.
      {"other letters, No", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/OTHER.ORB"), user::Answer(IDNO), user::Cancel()}, false, "", {"Other.orb" + question}},
      {"other letters, Yes", OFN_OVERWRITEPROMPT, {user::SaveFile(dir + "/other.orb"), user::Answer(IDYES)}, true,
       dir + "/Other.orb", {"Other.orb" + question}},
      {"other letters, with the default extension", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "\\OTHER"), user::Answer(IDYES)}, true, dir + "\\Other.orb", {"Other.orb" + question}},
      {"of two spellings, the one the library's look-ups open", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/twin.orb"), user::Answer(IDYES)}, true, dir + "/TWIN.orb", {"TWIN.orb" + question}},
      {"other letters without the flag", 0, {user::SaveFile(dir + "/oTHER.orb")}, true, dir + "/Other.orb", {}},
      {"a link at the name is there too", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/Dangling.orb"), user::Answer(IDYES)}, true, dir + "/Dangling.orb",
       {"Dangling.orb" + question}},
      {"a new name is not asked about", OFN_OVERWRITEPROMPT, {user::SaveFile(dir + "/New.orb")}, true,
       dir + "/New.orb", {}},
      {"a folder's name is not a file's", OFN_OVERWRITEPROMPT, {user::SaveFile(dir + "/Folder.orb")}, true,
       dir + "/Folder.orb", {}},
      {"without the flag nothing is asked", 0, {user::SaveFile(dir + "/Other.orb")}, true, dir + "/Other.orb", {}},
      // A new name, as every name a person types, holds no blank at either end: it
      // would be a second file beside "New.orb" that looks the same in every box.
      {"a new name ending with a blank, then Cancel", 0,
       {user::SaveFile(dir + "/New.orb "), user::Answer(IDOK), user::Cancel()}, false, "",
       {"The name \"New.orb \" ends with a blank" + refusal}},
      {"a new name beginning with a blank, then another", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/ New.orb"), user::Answer(IDOK), user::SaveFile(dir + "/New.orb")}, true,
       dir + "/New.orb", {"The name \" New.orb\" begins with a blank" + refusal}},
      {"a typed name ending with a blank before its default extension", 0,
       {user::SaveFile(dir + "\\New "), user::Answer(IDOK), user::Cancel()}, false, "",
       {"The name \"New \" ends with a blank" + refusal}},
      {"a new name holding a control character", 0,
       {user::SaveFile(dir + "/Ne\tw.orb"), user::Answer(IDOK), user::Cancel()}, false, "",
       {"The name \"Ne\tw.orb\" holds a control character, which no file's name may.  Please choose another name."}},
      {"a file there whose name ends with a blank is that file", OFN_OVERWRITEPROMPT,
       {user::SaveFile(dir + "/Spaced.orb "), user::Answer(IDYES)}, true, dir + "/Spaced.orb ",
       {"Spaced.orb " + question}},
      {"a blank inside a name is the name's", 0, {user::SaveFile(dir + "/New one.orb")}, true, dir + "/New one.orb", {}},
  };
  ofn.lpstrTitle = "Save Object";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset runs before each case so that the History scanned below is expected to hold only this
    // case's boxes, and a new owner is made on each pass.
    ScriptedUser::Reset();
    std::memset(file, 0, sizeof file);
    ofn.hwndOwner = owner = MakeRecorder("Main");
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | c.flags;
    for (const UserAction& a : c.answers) ScriptedUser::Queue(a);
    // The BOOL is compared as a bool, since any nonzero result counts as chosen.
    EXPECT_EQ(GetSaveFileNameA(&ofn) != FALSE, c.chosen);
    // Each queued answer must be consumed: No then Cancel takes three answers, the save, the No
    // and the Cancel.
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was taken";
    if (c.chosen) EXPECT_EQ(std::string(file), c.path);
    std::vector<std::string> asked;
    for (const ShownBox& box : ScriptedUser::History()) {
      if (box.kind != ShownBox::Kind::MessageBox) continue;
      asked.push_back(box.text);
      EXPECT_EQ(box.caption, "Save Object");
      const bool refused = box.text.find(refusal) != std::string::npos;
      // Refusals are plain OK warnings; replace questions are Yes/No warnings whose default button
      // is the second one, No.
      EXPECT_EQ(box.flags, static_cast<UINT>(refused ? MB_OK | MB_ICONWARNING : MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
      EXPECT_NE(box.owner, owner) << "asked over the dialog, not its owner";
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
  // Nothing scripted for the question: the run says which box waits.
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  ScriptedUser::Queue(user::SaveFile(dir + "/Other.orb"));
  // Nothing is queued after the save, so the question is left unanswered and the run throws with
  // its text.
  EXPECT_THROW(GetSaveFileNameA(&ofn), ScriptError);
  EXPECT_THAT(ScriptedUser::LastError(), HasSubstr("Other.orb" + question));
  // remove_all takes the folder together with its files, its inner folder and the link.
  fs::remove_all(dir);
}

// Records what the hook saw; refuse is how many CDN_FILEOK notifications are still to be rejected.
struct HookSeen {
  std::vector<std::string> events;
  int refuse = 0;
};
// The hook has no pointer of its own to the test's record, so the test points this at its local
// record and clears it afterwards.
HookSeen* gHook = nullptr;

// On WM_INITDIALOG, lParam is the dialog's OPENFILENAMEA, whose title is logged. On CDN_FILEOK
// while refusals remain, DWLP_MSGRESULT is set to 1 and TRUE is returned, which rejects the name
// and leaves the dialog up for the next answer. Every other case returns FALSE.
UINT_PTR CALLBACK Hook(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      gHook->events.push_back("init " + std::string(reinterpret_cast<OPENFILENAMEA*>(lParam)->lpstrTitle));
      SendMessageA(GetActiveWindow(), WM_USER, 0, 0);
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lParam)->code == CDN_FILEOK) {
        gHook->events.push_back("fileok");
        if (gHook->refuse > 0) {
          --gHook->refuse;
          SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
          return TRUE;
        }
      }
      return FALSE;
    case WM_DESTROY:
      gHook->events.push_back("destroy");
      return FALSE;
    default:
      return FALSE;
  }
}

TEST_F(CommonDialogTest, TheHookSeesTheDialogComeAndGoAndMayRefuse) {
  HookSeen seen;
  seen.refuse = 1;
  gHook = &seen;
  ofn.Flags |= OFN_ENABLEHOOK;
  ofn.lpfnHook = Hook;
  // The hook refuses the first name and accepts the second, giving two fileok events between init
  // and destroy.
  ScriptedUser::Queue(user::OpenFile("C:\\w\\bad.orb"), user::OpenFile("C:\\w\\good.orb"));
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_STREQ(file, "C:\\w\\good.orb");
  EXPECT_THAT(seen.events, ElementsAre("init Open Object", "fileok", "fileok", "destroy"));
  gHook = nullptr;
}

TEST_F(CommonDialogTest, TheFolderBrowser) {
  PIDLIST_ABSOLUTE drives = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(owner, CSIDL_DRIVES, &drives), S_OK);
  char path[MAX_PATH] = "x";
  // CSIDL_DRIVES names no file system folder, so the conversion fails and empties the 'x' in path.
  EXPECT_FALSE(SHGetPathFromIDListA(drives, path));
  EXPECT_STREQ(path, "");
  char name[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pidlRoot = drives;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Choose the plug-in folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  // The callback gets BFFM_INITIALIZED once the browser is up and sets the starting selection,
  // which History records as the folder shown.
  bi.lpfn = [](HWND dialog, UINT msg, LPARAM, LPARAM) -> int {
    if (msg == BFFM_INITIALIZED) SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>("C:\\start"));
    return 0;
  };
  ScriptedUser::Queue(user::Folder("C:\\plugins\\tpi\\"));
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&bi);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(SHGetPathFromIDListA(chosen, path));
  EXPECT_STREQ(path, "C:\\plugins\\tpi\\");
  // pszDisplayName receives the chosen folder's last name, 'tpi', without the trailing backslash.
  EXPECT_STREQ(name, "tpi");
  const ShownBox& shown = ScriptedUser::History().back();
  EXPECT_EQ(shown.caption, "Choose the plug-in folder");
  EXPECT_EQ(shown.folder, "C:\\start");
  EXPECT_EQ(shown.flags, static_cast<UINT>(BIF_RETURNONLYFSDIRS));
  // The returned list is the caller's to free; a Cancel afterwards returns no list.
  CoTaskMemFree(chosen);
  ScriptedUser::Queue(user::Cancel());
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
  EXPECT_TRUE(IsWindowEnabled(owner));
  ILFree(drives);
}

}  // namespace
