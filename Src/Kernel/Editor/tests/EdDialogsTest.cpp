// The Preferences and New Workspace dialogs, driven as the user does: every
// "Change" button with its box, the check boxes, the colour swatch as drawn, the
// mail account's stand-ins, and what a new workspace file receives.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Core/Sys.h"
#include "Core/tests/LogCapture.h"
#include "Core/WinResources.h"
#include "EdTestSupport.h"
#include "win32/Display.h"
#include "win32/Registry.h"
#include "Editor/EdMain.h"
#include "win32/FileStamp.h"
#include "Editor/EdPrefs.h"
#include "Editor/EdResources.h"
#include "Ent/OrbScriptsDialog.h"
#include "Orb/OrbBoneHierarchyDialog.h"
#include "Orb/OrbMaterialsDialog.h"
#include "Orb/OrbTrianglesDialog.h"
#include "Physics/OrbRagdollDialogs.h"
#include "win32/Resources.h"
#include "Orb/OrbWorkspace.h"

using namespace TRV;
using edtest::EditorTest;
namespace user = win32::user;
using win32::ScriptedUser;

namespace {

// Copies the control's text into a zero-filled 256-byte buffer, so a text of 256 characters or
// more comes back cut to 255, and the buffer stays terminated even when nothing is copied.
std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}
// IsWindowEnabled gives a BOOL, so comparing it with 0 turns any nonzero value into true.
bool ItemEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
// Only a fully checked button counts; BST_INDETERMINATE and BST_UNCHECKED both give false.
bool ItemChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Answers the input box that the next click opens: checks its caption, prompt and
// initial text, then types `text` and confirms.
void AnswerInputBox(const std::string& caption, const std::string& prompt, const std::string& initial,
                    const std::string& text) {
  // The check, the typing and the OK click are queued together and taken in order by the next box
  // that opens. The check runs before the typing, so `initial` is compared with the box's proposal
  // as it first appears.
  ScriptedUser::Queue(user::Do([=](HWND box) {
                        char title[128] = {};
                        GetWindowTextA(box, title, sizeof(title));
                        EXPECT_EQ(title, caption);
                        EXPECT_EQ(ItemText(box, IDC_WIN_INPUT_LABEL), prompt);
                        EXPECT_EQ(ItemText(box, IDC_WIN_INPUT_EDIT), initial);
                      }),
                      user::Type(IDC_WIN_INPUT_EDIT, text), user::Click(IDOK));
}

// The trailing backslash lets a value name be appended directly, as the mail account test does
// with "SMTP Server" and the others.
constexpr const char* kAccountKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001\\";

// Each test starts from EditorTest's setup followed by Init, in that order, so Init runs on a
// set-up editor.
class DialogsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Init();
  }
  // Opens the dialog through the menu. Answers for it must be queued before this call, because the
  // dialog consumes the queue while it is open.
  void RunPreferences() { MenuBar("File/Preferences"); }
};

}  // namespace

// ---- Preferences -------------------------------------------------------------------

TEST_F(DialogsTest, EachMailChangeButtonAsksWithItsBoxAndOkStoresTheValues) {
  // Each row pairs a Change button with the edit field that shows its value, the caption and
  // prompt its input box must show, and the preference that OK writes.
  const struct {
    int button, edit;
    const char* caption;
    const char* prompt;
    const char* pref;
  } rows[] = {
      {1126, 1127, "Receiver Name", "Please enter the new receiver name:", "CrashEmailReceiverName"},
      {1132, 1128, "Receiver Email", "Please enter the new receiver email address:", "CrashEmailReceiverEmail"},
      {1133, 1129, "Sender Name", "Please enter the new sender name:", "CrashEmailSenderName"},
      {1134, 1130, "Sender Email", "Please enter the new sender email address:", "CrashEmailSenderEmail"},
      {1135, 1131, "SMTP Server", "Please enter the new SMTP server to send mail from:", "CrashEmailSMTPServer"},
  };
  // Seeding each preference with "old <caption>", such as "old Receiver Name", lets the input
  // box's initial text be checked against the stored value.
  for (const auto& r : rows) ED_PrefSetString(r.pref, (std::string("old ") + r.caption).c_str());
  // All five rows run inside one Preferences session: click, answer the box, then see the new text
  // in the dialog's field before anything is saved.
  for (const auto& r : rows) {
    ScriptedUser::Queue(user::Click(r.button));
    AnswerInputBox(r.caption, r.prompt, std::string("old ") + r.caption, std::string("new ") + r.caption);
    ScriptedUser::Queue(
        user::Do([r](HWND dialog) { EXPECT_EQ(ItemText(dialog, r.edit), std::string("new ") + r.caption); }));
  }
  // A cancelled box keeps the value.
  ScriptedUser::Queue(user::Click(1126), user::Click(IDCANCEL), user::Click(IDOK));
  // The queue ends with a click on 1126 that is cancelled, then OK, so the stored values must
  // still be the "new" ones typed earlier.
  RunPreferences();
  // A leftover step means a box the queue expected never opened.
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  for (const auto& r : rows) EXPECT_EQ(std::string(ED_PrefGetString(r.pref, "")), std::string("new ") + r.caption);
  // OK also updates what WIN_GetCrashEmailInfo returns, not only the preference store.
  const SWinCrashEmailInfo& mail = WIN_GetCrashEmailInfo();
  EXPECT_STREQ(*mail.receiverName, "new Receiver Name");
  EXPECT_STREQ(*mail.receiverAddress, "new Receiver Email");
  EXPECT_STREQ(*mail.senderName, "new Sender Name");
  EXPECT_STREQ(*mail.senderAddress, "new Sender Email");
  EXPECT_STREQ(*mail.smtpServer, "new SMTP Server");
}

// Preferences the registry cannot take: OK writes eight values, all refused, and
// the person sees one box for them (every value is logged); a later failure after
// a write that worked shows its box again.
TEST_F(DialogsTest, AFailedPreferenceSaveIsShownOnceAndLogged) {
  // The registry file lives in the prefs folder, which each case wipes. The shared file lies
  // outside it, so wiping the folder removes the link but not what the link names.
  const std::string registry = mFolder + "/prefs/registry";
  const std::string shared = mFolder + "/shared-registry";
  // `spoil` runs after the store is pointed at the file, so the refusals come from the spoiled
  // file and not from opening it. `why` is matched as a substring of the box text.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* why;  // the store's reason, as the box gives it
  } cases[] = {
      {"a registry too large to save", [] { RegStoreSetMaxSize(16); },
       "The registry cannot be written: it would grow past 16 bytes;"},
      {"a registry file that is a link",
       [&] {
         std::ofstream(shared, std::ios::binary) << "";
         std::filesystem::remove(registry);
         std::filesystem::create_symlink(shared, registry);
       },
       "The registry cannot be written: it is a link;"},
  };
  // History only grows across the whole test, so each case counts its boxes from this index.
  size_t from = 0;  // the history of the case at hand starts here
  // Counts the "Preferences" boxes since `from`: 1 after the dialog's OK, still 1 after the silent
  // repeat failure, and 2 once a failure follows a successful write.
  auto boxes = [&] {
    int n = 0;
    for (size_t i = from; i < ScriptedUser::History().size(); ++i) n += ScriptedUser::History()[i].caption == "Preferences";
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case. remove_all deletes a link left by the previous case, not the
    // file it points to.
    std::filesystem::remove_all(mFolder + "/prefs");
    std::filesystem::create_directories(mFolder + "/prefs");
    ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
    c.spoil();
    // Taken after spoiling and before the run, so only this run's boxes are counted.
    from = ScriptedUser::History().size();
    // Declared inside the loop, so each case's log text is checked on its own.
    LogCapture log;
    // Toggles a check box so there is a change to save, presses OK, and answers the single error
    // box with OK.
    ScriptedUser::Queue(user::Click(1113), user::Click(IDOK), user::Answer(IDOK));
    RunPreferences();
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(boxes(), 1) << "one box for the eight values";
    for (size_t i = from; i < ScriptedUser::History().size(); ++i) {
      const win32::ShownBox& box = ScriptedUser::History()[i];
      if (box.caption == "Preferences") {
        // The box names the first refused value, UseLastWorkspace, together with the store's
        // reason.
        EXPECT_NE(box.text.find("Unable to save the preference \"UseLastWorkspace\""), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.why), std::string::npos) << box.text;
      }
    }
    // Checks four of the refused values; each must have its own log line even though only one box
    // was shown.
    for (const char* name : {"UseLastWorkspace", "TickBackground", "RenderWindowColor", "CrashEmailSMTPServer"})
      EXPECT_NE(log.Text().find(std::string("Unable to save the preference \"") + name + "\""), std::string::npos)
          << name;
    // The default 7 coming back proves no value was stored, and it cannot be confused with the 0
    // or 1 a check box writes.
    EXPECT_EQ(ED_PrefGetDword("UseLastWorkspace", 7), 7u) << "nothing was stored";
    // Still failing: no new box.
    EXPECT_FALSE(ED_PrefSetString("LastWorkspace", "w.tws"));
    EXPECT_EQ(boxes(), 1);
    // A write that works ends the run of failures; the next failure is shown again.
    RegStoreSetMaxSize(0);
    RegStoreUseMemory();
    EXPECT_TRUE(ED_PrefSetString("LastWorkspace", "w.tws"));
    // Spoils the same file again. The Answer(IDOK) queued just below is for the box this new
    // failure must bring back.
    ASSERT_TRUE(RegStoreUseFile(registry.c_str()));
    c.spoil();
    ScriptedUser::Queue(user::Answer(IDOK));
    EXPECT_FALSE(ED_PrefSetString("LastWorkspace", "w.tws"));
    EXPECT_EQ(boxes(), 2);
    // Leaves a working store for the next case and for teardown.
    RegStoreSetMaxSize(0);
    RegStoreUseMemory();
    EXPECT_TRUE(ED_PrefSetString("LastWorkspace", "w.tws"));
    // True only in the link case: the link still names the shared file, and that file is still
    // empty.
    if (std::filesystem::is_symlink(registry)) {
      EXPECT_EQ(std::filesystem::read_symlink(registry), shared);
      EXPECT_EQ(std::filesystem::file_size(shared), 0u) << "what the link names is left as it was";
    }
  }
}

// The check boxes start unchecked. Cancel stores neither flag (the default 7 comes back) and
// leaves the main window's tick-background flag off.
TEST_F(DialogsTest, CheckBoxesSetTheFlagsAndCancelWritesNothing) {
  ScriptedUser::Queue(user::Do([](HWND dialog) {
                        EXPECT_FALSE(ItemChecked(dialog, 1113));
                        EXPECT_FALSE(ItemChecked(dialog, 1114));
                      }),
                      user::Click(1113), user::Click(1114), user::Click(IDCANCEL));
  RunPreferences();
  EXPECT_EQ(ED_PrefGetDword("UseLastWorkspace", 7), 7u);
  EXPECT_EQ(ED_PrefGetDword("TickBackground", 7), 7u);
  EXPECT_FALSE(Main()->MainGetTickBackground());

  // OK stores 1 for both check boxes and also writes RenderWindowColor, as 0, even though the
  // colour was never touched.
  ScriptedUser::Queue(user::Click(1113), user::Click(1114), user::Click(IDOK));
  RunPreferences();
  EXPECT_EQ(ED_PrefGetDword("UseLastWorkspace", 7), 1u);
  EXPECT_EQ(ED_PrefGetDword("TickBackground", 7), 1u);
  EXPECT_EQ(ED_PrefGetDword("RenderWindowColor", 7), 0u);
  EXPECT_TRUE(Main()->MainGetTickBackground());

  // The boxes start from the stored values; the close box cancels.
  ScriptedUser::Queue(user::Do([](HWND dialog) {
                        // The second session opens with both boxes reflecting the stored 1s.
                        EXPECT_TRUE(ItemChecked(dialog, 1113));
                        EXPECT_TRUE(ItemChecked(dialog, 1114));
                      }),
                      user::Click(1114), user::Close());
  RunPreferences();
  EXPECT_EQ(ED_PrefGetDword("TickBackground", 7), 1u);
}

TEST_F(DialogsTest, TheSwatchShowsTheChosenColourAndTheTopByteIsKept) {
  // The preference is laid out 0xAARRGGBB: 0xAB123456 means red 0x12, green 0x34 and blue 0x56.
  // The swatch must show RGB(0x12, 0x34, 0x56), and the 0xAB byte must survive a new choice.
  ED_PrefSetDword("RenderWindowColor", 0xAB123456u);
  COLORREF before = 0, after = 0, seen = 0;
  // Reads the centre pixel through the swatch control's own device context, which gives what the
  // control itself painted.
  const auto swatchPixel = [](HWND dialog) {
    HWND swatch = GetDlgItem(dialog, 1125);
    RECT rect;
    GetClientRect(swatch, &rect);
    HDC dc = GetDC(swatch);
    const COLORREF pixel = GetPixel(dc, rect.right / 2, rect.bottom / 2);
    ReleaseDC(swatch, dc);
    return pixel;
  };
  // Takes the pixel before, opens the chooser, answers it with pure red, then reads the pixel
  // again both from the control and from the whole composed dialog before pressing OK.
  ScriptedUser::Queue(user::Do([&](HWND dialog) { before = swatchPixel(dialog); }), user::Click(1124),
                      user::Colour(RGB(255, 0, 0)), user::Do([&](HWND dialog) {
                        after = swatchPixel(dialog);
                        // As a screen shows the dialog, child windows included.
                        RECT swatch, frame;
                        // Both rectangles are in screen coordinates. Subtracting the frame's
                        // top-left corner turns the swatch centre into coordinates inside the
                        // composed image, which starts at the dialog's outer corner.
                        GetWindowRect(GetDlgItem(dialog, 1125), &swatch);
                        GetWindowRect(dialog, &frame);
                        const win32::Surface image = win32::ComposeWindow(dialog);
                        seen = image.At((swatch.left + swatch.right) / 2 - frame.left,
                                        (swatch.top + swatch.bottom) / 2 - frame.top);
                      }),
                      user::Click(IDOK));
  RunPreferences();
  EXPECT_EQ(before, RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(after, RGB(255, 0, 0));
  EXPECT_EQ(seen, RGB(255, 0, 0));
  // Red 0xFF goes into the red byte of the 0xAARRGGBB layout and 0xAB is kept, giving 0xABFF0000.
  EXPECT_EQ(ED_PrefGetDword("RenderWindowColor", 0), 0xABFF0000u);
  // The chooser started from the stored colour.
  bool chooser = false;
  // Every colour chooser shown so far, which here is only the first one, must have opened on the
  // stored colour.
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::Colour) {
      chooser = true;
      EXPECT_EQ(box.colour, RGB(0x12, 0x34, 0x56));
    }
  EXPECT_TRUE(chooser);

  // A cancelled chooser keeps the colour.
  ScriptedUser::Queue(user::Click(1124), user::Cancel(), user::Click(IDOK));
  RunPreferences();
  EXPECT_EQ(ED_PrefGetDword("RenderWindowColor", 0), 0xABFF0000u);
}

TEST_F(DialogsTest, OnlyMissingSenderPreferencesTakeTheMailAccountsValues) {
  // Fills the mail account's display name, address and server under the account key.
  SYS_RegKeySetValueString((std::string(kAccountKey) + "SMTP Display Name").c_str(), "Account Name");
  SYS_RegKeySetValueString((std::string(kAccountKey) + "SMTP Email Address").c_str(), "account@example.com");
  SYS_RegKeySetValueString((std::string(kAccountKey) + "SMTP Server").c_str(), "smtp.example.com");
  // An empty sender name is stored, not missing, so the account's display name must not replace
  // it. The receiver fields, though missing, must take nothing from the account.
  ED_PrefSetString("CrashEmailSenderName", "");
  ScriptedUser::Queue(user::Do([](HWND dialog) {
                        EXPECT_EQ(ItemText(dialog, 1127), "");
                        EXPECT_EQ(ItemText(dialog, 1129), "");
                        EXPECT_EQ(ItemText(dialog, 1130), "account@example.com");
                        EXPECT_EQ(ItemText(dialog, 1131), "smtp.example.com");
                      }),
                      user::Click(IDOK));
  // OK writes what the dialog showed: the account's address and server, and empty names.
  RunPreferences();
  EXPECT_STREQ(ED_PrefGetString("CrashEmailSenderName", "x"), "");
  EXPECT_STREQ(ED_PrefGetString("CrashEmailSenderEmail", "x"), "account@example.com");
  EXPECT_STREQ(ED_PrefGetString("CrashEmailSMTPServer", "x"), "smtp.example.com");
  EXPECT_STREQ(ED_PrefGetString("CrashEmailReceiverName", "x"), "");
}

// ---- New Workspace ----------------------------------------------------------------------

class NewWorkspaceTest : public DialogsTest {
 protected:
  // Every test gets an empty project folder and a path, Scene.tws, for the dialog to propose. The
  // file is only made by WorkspaceNew.
  void SetUp() override {
    DialogsTest::SetUp();
    project = mFolder + "/project";
    DISK_MakeFolder(project.c_str());
    file = project + "/Scene.tws";
  }
  // Reads `key` from the file's Workspace section, after WorkspaceNew has written it.
  std::string Value(const char* key) { return edtest::ProfileValue(file, "Workspace", key); }

  std::string project, file;
};

// The defaults: the title is the file name without its extension, the root is the file's folder,
// and the textures box is ticked with its button off. The source-control box is unticked, with its
// four buttons off.
TEST_F(NewWorkspaceTest, OkWithoutChangesGivesTheDefaults) {
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
                        char title[64] = {};
                        GetWindowTextA(dialog, title, sizeof(title));
                        EXPECT_STREQ(title, "New Workspace");
                        EXPECT_EQ(ItemText(dialog, 1009), file);
                        EXPECT_EQ(ItemText(dialog, 1010), "Scene");
                        EXPECT_EQ(ItemText(dialog, 1011), project);
                        EXPECT_EQ(ItemText(dialog, 1014), "");
                        EXPECT_TRUE(ItemChecked(dialog, 1105));
                        EXPECT_FALSE(ItemEnabled(dialog, 1013));
                        EXPECT_FALSE(ItemChecked(dialog, 1106));
                        for (int id : {1185, 1187, 1189, 1191}) EXPECT_FALSE(ItemEnabled(dialog, id)) << id;
                      }),
                      user::Click(IDOK));
  ASSERT_TRUE(Main()->WorkspaceNew(file.c_str()));
  EXPECT_EQ(Value("Title"), "Scene");
  EXPECT_EQ(Value("RootFolder"), project);
  EXPECT_EQ(Value("TexturesRoot"), "NULL");
  for (const char* key : {"VssIniPath", "VssProjectRoot", "VssUserName", "VssPassword"})
    EXPECT_EQ(Value(key), "") << key;
  ASSERT_NE(ED_GetWorkspace(), nullptr);
  EXPECT_STREQ(ED_GetWorkspace()->OrbItemGetName(), "Scene");
  EXPECT_STREQ(ED_GetWorkspace()->OrbWorkspaceGetTexturesRoot(), project.c_str());
  // Without a path, no dialog opens and the call fails.
  EXPECT_FALSE(Main()->WorkspaceNew(nullptr));
}

// Order matters: button 1013 only becomes usable after 1105 is unticked, and each folder browser
// is answered right after the click that opens it.
TEST_F(NewWorkspaceTest, TitleFoldersAndTheTexturesBox) {
  const std::string root = mFolder + "/elsewhere", textures = mFolder + "/textures";
  DISK_MakeFolder(root.c_str());
  DISK_MakeFolder(textures.c_str());
  ScriptedUser::Queue(user::Type(1010, "My Title"), user::Click(1012), user::Folder(root), user::Click(1105),
                      user::Do([](HWND dialog) { EXPECT_TRUE(ItemEnabled(dialog, 1013)); }), user::Click(1013),
                      user::Folder(textures), user::Do([&](HWND dialog) {
                        EXPECT_EQ(ItemText(dialog, 1011), root);
                        EXPECT_EQ(ItemText(dialog, 1014), textures);
                      }),
                      user::Click(IDOK));
  ASSERT_TRUE(Main()->WorkspaceNew(file.c_str()));
  EXPECT_EQ(Value("Title"), "My Title");
  EXPECT_EQ(Value("RootFolder"), root);
  EXPECT_EQ(Value("TexturesRoot"), textures);
  bool browsed = false;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::Folder && box.caption == "Change Root Folder") browsed = true;
  EXPECT_TRUE(browsed);
}

// Unticking alone, with no folder chosen, still writes "NULL".
TEST_F(NewWorkspaceTest, UntickingWithoutAFolderKeepsTheWorkspaceRoot) {
  const std::string textures = mFolder + "/textures";
  DISK_MakeFolder(textures.c_str());
  // Unticked without a choice: no textures root.
  ScriptedUser::Queue(user::Click(1105), user::Click(IDOK));
  ASSERT_TRUE(Main()->WorkspaceNew(file.c_str()));
  EXPECT_EQ(Value("TexturesRoot"), "NULL");
  // Closing first lets the second WorkspaceNew start on the same path, over the file just made.
  ASSERT_TRUE(Main()->WorkspaceClose());

  // A folder chosen, then the box ticked again: the workspace root after all.
  // The file made above is there, and no save box asked about it: the save does.
  ScriptedUser::Queue(user::Click(1105), user::Click(1013), user::Folder(textures), user::Click(1105),
                      user::Do([](HWND dialog) { EXPECT_FALSE(ItemEnabled(dialog, 1013)); }), user::Click(IDOK),
                      user::Answer(IDYES));
  // The trailing IDYES answers the question raised when the save meets the file from the first
  // run.
  ASSERT_TRUE(Main()->WorkspaceNew(file.c_str()));
  EXPECT_EQ(Value("TexturesRoot"), "NULL");
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Closing writes the layout of the windows into the workspace file: a file that
// cannot take it is said in a box naming it and why, and keeps its bytes; a file
// another program changed since is asked about, and No says nothing more.
TEST_F(NewWorkspaceTest, ALayoutThatCannotBeSavedAtCloseIsSaid) {
  // Makes the workspace file with the dialog's defaults, so there are known bytes to compare
  // against.
  ScriptedUser::Queue(user::Click(IDOK));
  ASSERT_TRUE(Main()->WorkspaceNew(file.c_str()));
  const std::string before = FileText(file);
  // A read-only descriptor is enough for the flag ioctls. Setting FS_IMMUTABLE_FL needs privilege
  // and a file system that supports it, hence the skip branch.
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  // The comma operator ORs the flag into the current flags and then sets them. `immutable` is true
  // only when every step succeeded.
  const bool immutable = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (immutable) {
    // One OK for the single box the failed layout save must show.
    ScriptedUser::Queue(user::Answer(IDOK));
    ASSERT_TRUE(Main()->WorkspaceClose());
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ASSERT_FALSE(ScriptedUser::History().empty());
    EXPECT_EQ(ScriptedUser::History().back().caption, "Close Workspace");
    EXPECT_EQ(ScriptedUser::History().back().text,
              "The layout of the workspace's windows was not saved in \"" + file + "\": it is marked immutable");
    EXPECT_EQ(FileText(file), before);
    // Clears the flag again so later steps, and the test's cleanup, can rewrite and delete the
    // file.
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  } else {
    std::cout << "[  SKIPPED ] an immutable workspace file: the flag cannot be set here\n";
  }
  if (fd >= 0) close(fd);
  // Another program's change: asked, and No keeps it without a further box.
  win32::SetFileChangeQuestion(&ED_AskFileChange);
  ASSERT_TRUE(Main()->WorkspaceOpen(file.c_str()));
  // Written after opening, so the file differs from what was opened.
  edtest::WriteText(file, before + "[Extra]\r\nKey=theirs\r\n");
  const size_t shown = ScriptedUser::History().size();
  ScriptedUser::Queue(user::Answer(IDNO));
  ASSERT_TRUE(Main()->WorkspaceClose());
  win32::SetFileChangeQuestion(nullptr);
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  // Exactly one new box: the No answer must not lead to any error or notice.
  ASSERT_EQ(ScriptedUser::History().size(), shown + 1) << "one box: the question";
  EXPECT_EQ(ScriptedUser::History().back().text,
            "Scene.tws was changed by another program since it was opened. Replace it with this version?");
  // No leaves the other program's bytes in place.
  EXPECT_EQ(FileText(file), before + "[Extra]\r\nKey=theirs\r\n");
}

TEST_F(NewWorkspaceTest, SourceSafeKeysAreWrittenAndThePasswordGoesToTheUsersStore) {
  const std::string ini = mFolder + "/srcsafe.ini";
  edtest::WriteText(ini, "; database\r\n");
  // The binding cannot reach a database here and asks whether to go on.
  ScriptedUser::SetMessageBoxAutoAnswer(IDYES);
  // Ticking 1106 enables the four source-control buttons. 1185 then opens a file box, answered
  // with the ini path.
  ScriptedUser::Queue(user::Click(1106), user::Do([](HWND dialog) {
                        for (int id : {1185, 1187, 1189, 1191}) EXPECT_TRUE(ItemEnabled(dialog, id)) << id;
                      }),
                      user::Click(1185), user::OpenFile(ini), user::Click(1187));
  // Each of the three buttons opens an input box that starts empty; the password box is answered
  // the same way as the others.
  AnswerInputBox("VSS Project Root", "Please enter the VSS Project Root to use:", "", "$/Game");
  ScriptedUser::Queue(user::Click(1189));
  AnswerInputBox("VSS User Name", "Please enter the VSS User Name to use:", "", "alice");
  ScriptedUser::Queue(user::Click(1191));
  AnswerInputBox("VSS Password", "Please enter the VSS Password to use:", "", "s3cret");
  ScriptedUser::Queue(user::Do([&](HWND dialog) {
                        EXPECT_EQ(ItemText(dialog, 1184), ini);
                        EXPECT_EQ(ItemText(dialog, 1186), "$/Game");
                        EXPECT_EQ(ItemText(dialog, 1188), "alice");
                        // Masked on the screen.
                        EXPECT_NE(GetWindowLongA(GetDlgItem(dialog, 1190), GWL_STYLE) & ES_PASSWORD, 0);
                      }),
                      user::Click(IDOK));
  Main()->WorkspaceNew(file.c_str());
  EXPECT_EQ(Value("VssIniPath"), ini);
  EXPECT_EQ(Value("VssProjectRoot"), "$/Game");
  EXPECT_EQ(Value("VssUserName"), "alice");
  // Never into the shared workspace file.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("VssPassword"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  // The password is found by the ini path and the user name together.
  const char* stored = ORB_VssGetPassword(ini.c_str(), "alice");
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored, "s3cret");

  // Keeps the last OpenFile box in the history, which is the one for the ini path.
  const win32::ShownBox* open = nullptr;
  for (const win32::ShownBox& box : ScriptedUser::History())
    if (box.kind == win32::ShownBox::Kind::OpenFile) open = &box;
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->caption, "SRCSAFE.INI Path");
  EXPECT_EQ(open->defaultExtension, "ini");
  ASSERT_EQ(open->filters.size(), 1u);
  // One filter, whose pattern is the literal file name.
  EXPECT_EQ(open->filters[0].second, "srcsafe.ini");
}

// ---- The keyboard ------------------------------------------------------------------

namespace {

// The controls Tab reaches in the dialog, in turn from its first stop once round,
// through the dialog manager as the box's loop runs it.
std::vector<HWND> TabRound(HWND dialog) {
  // Starts focus on the first tab stop. Each turn records the focus, then hands a Tab key-down to
  // IsDialogMessageA so the dialog manager moves the focus. The round stops when focus wraps back
  // to the first stop, or after 64 turns if it never does.
  std::vector<HWND> stops;
  HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
  SetFocus(first);
  for (int i = 0; i < 64; ++i) {
    stops.push_back(GetFocus());
    MSG key{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    IsDialogMessageA(dialog, &key);
    // Checked after the move, so the first stop is recorded only once.
    if (GetFocus() == first) break;
  }
  return stops;
}

}  // namespace

// Tab goes down the Preferences and New Workspace boxes as they are laid out: each
// stop below the one before (or beside it, to its right), OK and Cancel last.
TEST_F(NewWorkspaceTest, TabGoesDownTheBoxesAsTheyAreLaidOut) {
  // Each case opens its dialog; the queued check runs while it is open, and Cancel closes it.
  const struct {
    const char* box;
    std::function<void()> open;
  } cases[] = {{"Preferences", [this] { RunPreferences(); }},
               {"New Workspace", [this] { Main()->WorkspaceNew(file.c_str()); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    std::vector<std::string> outOfPlace;
    std::vector<int> last;
    ScriptedUser::Queue(user::Do([&](HWND dialog) {
                          const std::vector<HWND> stops = TabRound(dialog);
                          // Starting at -1 makes the first stop always count as below.
                          RECT before{-1, -1, -1, -1};
                          for (HWND stop : stops) {
                            RECT r{};
                            GetWindowRect(stop, &r);
                            // `below` allows a 2-pixel overlap. `beside` needs the same top and a
                            // greater left, for example a button at top 40 to the right of an edit
                            // whose top is also 40.
                            const bool below = r.top >= before.bottom - 2, beside = r.top == before.top && r.left > before.left;
                            if (!below && !beside) outOfPlace.push_back(std::to_string(GetDlgCtrlID(stop)));
                            before = r;
                          }
                          // The last two stops, or all of them when there are fewer than two.
                          for (size_t i = stops.size() >= 2 ? stops.size() - 2 : 0; i < stops.size(); ++i)
                            last.push_back(GetDlgCtrlID(stops[i]));
                        }),
                        user::Click(IDCANCEL));
    c.open();
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    EXPECT_EQ(outOfPlace, std::vector<std::string>{}) << "stops out of the layout's order";
    // OK and Cancel must be the final two stops, in that order.
    EXPECT_EQ(last, (std::vector<int>{IDOK, IDCANCEL}));
  }
}

// Every box and page of the studio, as its template lays it out: Tab goes from
// each stop to one below it, beside it on its right, or to the top of a column
// right of every stop before (a box of columns is gone down column by column).
// The Materials page's Alpha button, left of the value it changes, comes before
// it. A drop-down's height in its template is its dropped list's: its field is the
// 12 units above.
TEST(DialogTemplateTabOrderTest, TabGoesDownEachBoxAsItIsLaidOut) {
  const struct {
    const char* box;
    int id;
  } boxes[] = {
      {"Log", IDD_WIN_LOG},
      {"Input Box", IDD_WIN_INPUT_BOX},
      {"Progress Box", IDD_WIN_PROGRESS_BOX},
      {"Selection Box", IDD_WIN_SELECT_BOX},
      {"Selection Box, several", IDD_WIN_SELECT_BOX_MULTI},
      {"Profile", IDD_WIN_PROFILE},
      {"Test Box", IDD_WIN_TEST_BOX},
      {"Workspace", IDD_ED_WORKSPACE_WINDOW},
      {"Select Entry", IDD_ED_SELECT_ENTRY},
      {"Edit Object", IDD_ED_EDIT_OBJECT},
      {"Edit Object, resizeable", IDD_ED_EDIT_OBJECT_RESIZEABLE},
      {"New Workspace", IDD_ED_NEW_WORKSPACE},
      {"Entity", IDD_ED_ENTITY_WINDOW},
      {"Processes page", IDD_ED_ENTITY_SCRIPTS},
      {"Agent page", IDD_ED_ENTITY_AGENT},
      {"Inputs page", IDD_ED_ENTITY_INPUTS},
      {"Actions page", IDD_ED_ENTITY_ACTIONS},
      {"Attributes page", IDD_ED_EDIT_OBJECT_ATTRS},
      {"Preferences", IDD_ED_PREFERENCES},
      {"Materials page", IDD_ORB_MATERIALS},
      {"Hierarchy page", IDD_ORB_BONE_HIERARCHY},
      {"Triangles page", IDD_ORB_TRIANGLES},
      {"Ragdoll solids page", IDD_ORB_RAGDOLL_SOLIDS},
      {"Ragdoll joints page", IDD_ORB_RAGDOLL_JOINTS},
      {"Scripts page", IDD_ORB_SCRIPTS},
      {"Script items page", IDD_ORB_SCRIPTS_ITEMS},
      {"Script attributes page", IDD_ORB_SCRIPTS_ATTRS},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.box);
    // Reads the template from the module's resources without creating a window, so positions are
    // in dialog units.
    const win32::DialogTemplate* t = win32::FindDialogTemplate(LIB_GetLibraryHandle(), MAKEINTRESOURCEA(b.id));
    ASSERT_NE(t, nullptr);
    std::vector<std::string> outOfPlace;
    bool first = true;
    // The previous stop's box; `rightMost` is the furthest right edge of any stop so far.
    int top = 0, bottom = 0, left = 0, right = 0, rightMost = 0;
    for (const win32::DialogItemTemplate& item : t->items) {
      // Items without WS_TABSTOP are never reached by Tab and do not move the previous box.
      if (!(item.style & WS_TABSTOP)) continue;
      const bool combo = lstrcmpiA(item.windowClass.c_str(), "COMBOBOX") == 0;
      // A combo box with a cy of 100, for example, counts as 12 units tall.
      const int height = combo ? std::min(item.cy, 12) : item.cy;
      if (!first) {
        const bool below = item.y >= bottom - 2;
        // Overlaps the previous stop vertically and starts at or right of its right edge, with 1
        // unit of slack.
        const bool beside = item.y < bottom && item.y + height > top && item.x >= right - 1;
        // Clears every earlier stop on the right. For example, after stops spanning x 10 to 60 and
        // 70 to 120, a stop at x 119 or more starts a new column whatever its y.
        const bool newColumn = item.x >= rightMost - 1;
        // A field laid over the stop before it edits that stop's entries in place.
        const bool over = item.x >= left && item.x < right && item.y >= top && item.y < bottom;
        // A stop passing none of the four tests is recorded with its id, its position and the
        // previous stop's corner.
        if (!below && !beside && !newColumn && !over)
          outOfPlace.push_back(std::to_string(item.id) + " at (" + std::to_string(item.x) + ", " +
                               std::to_string(item.y) + ") after (" + std::to_string(left) + ", " +
                               std::to_string(top) + ")");
      }
      first = false;
      top = item.y;
      bottom = item.y + height;
      left = item.x;
      right = item.x + item.cx;
      // `rightMost` never shrinks, so a later column has to clear all the earlier ones, not just
      // the last.
      rightMost = std::max(rightMost, right);
    }
    EXPECT_EQ(outOfPlace, std::vector<std::string>{});
  }
}
