// The plug-in module as the studio loads it from the build's plug-in folder: what
// loading and unloading leave behind, the import command run by name (the open box,
// the extensions, failing imports), and the workspace tree's popup for a file,
// free or held by source control.
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/DiskBox.h"
#include "Core/tests/LogCapture.h"
#include "Editor/EdResources.h"
#include "Editor/EdWorkspaceTreeView.h"
#include "Editor/EdWorkspaceWindow.h"
#include "Editor/EdWorkspaceWindowBase.h"
#include "Editor/MnuAutoItem.h"
#include "Editor/MnuItem.h"
#include "ImportTestSupport.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbRefString.h"
#include "Orb/Plugin.h"
#include "Orb/Vss.h"
#include "Orb/VssSourceSafe.h"
#include "vss/VssStore.h"
#include "win32/Registry.h"

using namespace TRV;
using meshport_test::Answers;
using meshport_test::ChunkFileWriter;
using meshport_test::SamplePsa;
using meshport_test::SamplePsk;
using meshport_test::ShownTexts;
using win32::ScriptedUser;
using win32::ShownBox;
namespace user = win32::user;
namespace fs = std::filesystem;

namespace {

// The auto item the plug-in must add is identified by this category, menu text and command.
// kPartner is the companion command: the tests expect it to return "0" for a free file and "1" for
// a file held by source control, and that result decides whether the entry is greyed.
const char kCategory[] = "TrvEdFileImport";
const char kEntryText[] = "Import .PSK or .PSA File";
const char kCommand[] = "CreateFromPSKOrPSA";
const char kPartner[] = "CreateFromPSKOrPSA_Disabled";

// The auto items form a circular list around the sentinel that StaticGetAutoItems returns. The
// walk stops on coming back to the sentinel, so the sentinel itself is never included. The result
// keeps list order, so comparing two results checks both which items are present and where they
// sit.
std::vector<const CMnuAutoItem*> AutoItems() {
  std::vector<const CMnuAutoItem*> items;
  CMnuAutoItem* sentinel = CMnuAutoItem::StaticGetAutoItems();
  for (auto* link = sentinel->ListGetNextLink(); link != sentinel; link = link->ListGetNextLink())
    items.push_back(static_cast<const CMnuAutoItem*>(link));
  return items;
}

// Reads the Linux process map and reports whether any mapping names Meshport.tpi. This is how the
// tests tell that PLG_Init really mapped the module and that PLG_Shutdown unmapped it.
bool ModuleMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("Meshport.tpi") != std::string::npos) return true;
  return false;
}

// Keeps the boxes of one kind from the scripted user's history, in the order they were shown.
std::vector<ShownBox> Shown(ShownBox::Kind kind) {
  std::vector<ShownBox> boxes;
  for (const ShownBox& box : ScriptedUser::History())
    if (box.kind == kind) boxes.push_back(box);
  return boxes;
}

// "caption|text" of every message box shown, oldest first.
std::vector<std::string> MessageBoxes() {
  std::vector<std::string> boxes;
  for (const ShownBox& box : Shown(ShownBox::Kind::MessageBox)) boxes.push_back(box.caption + "|" + box.text);
  return boxes;
}

// Keeps the first half of the bytes, rounding down: 7 bytes keep 3. The tests then expect the
// importer to meet a chunk that claims more record bytes than are left in the file.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// A file of its own in a scratch workspace without source control, with the
// module loaded for the test's length.
class MeshportPluginTest : public ::testing::Test {
 protected:
  // ScriptedUser::Reset clears queued answers and history left by any earlier test. If the module
  // fails to load, the fatal assertion stops gtest from running the test body.
  void SetUp() override {
    ScriptedUser::Reset();
    DISK_SetBoxPath("");
    ASSERT_TRUE(PLG_Init(MESHPORT_PLUGIN_DIR));
    file = ws.AddFile("Art.orb");
  }
  // A queued answer that nothing asked for fails the test here. The workspace, which may hold
  // objects an import added, is cleared while the module is still loaded.
  void TearDown() override {
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "a scripted answer was not asked for";
    ws.Clear();
    PLG_Shutdown();
    ScriptedUser::Reset();
  }
  // Runs a command by name on the test's file. It returns ExecuteCommand's flag, which the tests
  // read as "the command was found"; the result text is dropped.
  bool Run(const char* line) {
    CDatString result;
    return file->ExecuteCommand(result, line);
  }
  // Tests compare this with 0, or with a count taken earlier, to show that a refused or stopped
  // import added nothing.
  size_t ObjectCount() { return meshport_test::FileObjects(file).size(); }

  meshport_test::TempWorkspace ws;
  ROrbFile* file = nullptr;
};

// Loading and unloading twice shows that a second load registers everything again and a second
// unload removes it again. One file object made before the loop serves both rounds and is deleted
// at the end.
TEST(MeshportPluginLoad, RegistersOnLoadAndLeavesNothingReachableAfterUnload) {
  RClass* cls = ROrbFile::StaticGetClass();
  ASSERT_EQ(cls->GetCommandNamed(kCommand), nullptr);
  ASSERT_EQ(cls->GetCommandNamed(kPartner), nullptr);
  const std::vector<const CMnuAutoItem*> before = AutoItems();
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptedUser::Reset();
    ASSERT_TRUE(PLG_Init(MESHPORT_PLUGIN_DIR));
    EXPECT_TRUE(ModuleMapped());
    // The entry joined the tail of the list, once.
    std::vector<const CMnuAutoItem*> items = AutoItems();
    ASSERT_EQ(items.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), items.begin()));
    EXPECT_STREQ(items.back()->MnuAutoItemGetCategory(), kCategory);
    EXPECT_STREQ(items.back()->MnuAutoItemGetText(), kEntryText);
    EXPECT_STREQ(items.back()->MnuAutoItemGetCommand(), kCommand);
    // Both commands, the partner first, each once.
    const RClass::SRefCmd* partner = cls->GetCommandNamed(kPartner);
    const RClass::SRefCmd* command = cls->GetCommandNamed(kCommand);
    ASSERT_NE(partner, nullptr);
    ASSERT_NE(command, nullptr);
    // The two entries are compared by address, which orders them only when both live in one
    // command table.
    EXPECT_LT(partner, command);
    // The partner returns an int, the import command returns nothing (size 0), and neither takes
    // parameters.
    EXPECT_EQ(partner->returnType.kind, uint32_t(RClass::REFCMD_KIND_INT));
    EXPECT_EQ(command->returnType.size, 0u);
    EXPECT_EQ(partner->parameters.GetCount() + command->parameters.GetCount(), 0u);
    CDatString result;
    // The name is given in lower case, so finding it shows that lookup by name ignores case. The
    // file is in no workspace under source control, and the partner answers "0".
    EXPECT_TRUE(file->ExecuteCommand(result, "createfrompskorpsa_disabled"));
    EXPECT_STREQ(*result, "0");

    ASSERT_TRUE(PLG_Shutdown());
    EXPECT_FALSE(ModuleMapped());
    // After unloading, the list equals the one taken before loading: the entry is gone and the
    // other items are untouched.
    EXPECT_EQ(AutoItems(), before);
    EXPECT_EQ(cls->GetCommandNamed(kCommand), nullptr);
    EXPECT_EQ(cls->GetCommandNamed(kPartner), nullptr);
    // Run by name, neither is found: nothing is called, nothing is shown.
    EXPECT_FALSE(file->ExecuteCommand(result, kPartner));
    EXPECT_FALSE(file->ExecuteCommand(result, kCommand));
    EXPECT_TRUE(ScriptedUser::History().empty());
  }
  delete file;
}

// The open box is answered with Cancel. The command still reports success, shows no message box
// and adds nothing.
TEST_F(MeshportPluginTest, TheOpenBoxOffersPsaFirstAndACancelSaysNothing) {
  ScriptedUser::Queue(user::Cancel());
  EXPECT_TRUE(Run(kCommand));
  const std::vector<ShownBox> boxes = Shown(ShownBox::Kind::OpenFile);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Import PSK/PSA File");
  EXPECT_EQ(boxes[0].filters, (std::vector<std::pair<std::string, std::string>>{
                                  {"Unreal PSA Animation File (*.psa)", "*.psa"},
                                  {"Unreal PSK Skeleton File (*.psk)", "*.psk"}}));
  // The filter index counts from 1, as in the Windows open-file box, so the PSA filter is the one
  // preselected.
  EXPECT_EQ(boxes[0].filterIndex, 1u);
  EXPECT_EQ(boxes[0].defaultExtension, "");
  EXPECT_EQ(boxes[0].answer, 0);
  EXPECT_TRUE(MessageBoxes().empty());
  EXPECT_EQ(ObjectCount(), 0u);
}

// Cut files of the right kind make either importer fail at once, so the one box
// shown names the importer the extension chose, and the reason it refused the file.
TEST_F(MeshportPluginTest, TheExtensionInAnyCaseChoosesTheImporter) {
  // The folder name holds a full stop, so a file directly under it shows that the extension is
  // taken from the file name only.
  fs::create_directories(ws.root + "/data.old");
  const std::string cutPsk = ws.WriteFile("cut.bin", Cut(SamplePsk(4, 4, 2, 1, 2, 4)));
  const std::string cutPsa = ws.WriteFile("cuta.bin", Cut(SamplePsa(2, 3)));
  const std::string kPsk = "Import PSK File|the materials chunk claims 1 records of 88 bytes but only 72 bytes are left";
  const std::string kPsa =
      "Import PSA File|the animation info chunk claims 1 records of 168 bytes but only 28 bytes are left";
  const std::string kNone = "Import PSK/PSA File|Unrecognized extension.  Import aborted.";
  // 5 << 30 is 5368709120, the size quoted in kHuge. The stated limit, 4294967295, is 2^32 - 1.
  constexpr uint64_t kFiveGiB = uint64_t(5) << 30;
  const std::string kHuge = "a file of 5368709120 bytes is too large to import; at most 4294967295 bytes can be";
  struct Case {
    const char* name;           // below the workspace's folder
    const std::string* source;  // the cut file copied there
    std::string box;            // "caption|reason" of a refusal, or the whole "caption|text"
    uint64_t sparse;            // the copy made this long with holes (0: as copied)
  };
  const Case cases[] = {
      {"mesh.psk", &cutPsk, kPsk, 0},      {"MESH.PSK", &cutPsk, kPsk, 0},   {"Mesh.pSk", &cutPsk, kPsk, 0},
      {"anim.psa", &cutPsa, kPsa, 0},      {"ANIM.PSA", &cutPsa, kPsa, 0},   {"Anim.PsA", &cutPsa, kPsa, 0},
      {"mesh", &cutPsk, kNone, 0},         {"data.old/mesh", &cutPsk, kNone, 0}, {"x.psk.bak", &cutPsk, kNone, 0},
      {"anim.psa.", &cutPsa, kNone, 0},    {"mesh.pskx", &cutPsk, kNone, 0},
      // Refused from the size alone, before a byte is read.
      {"huge.psk", &cutPsk, "Import PSK File|" + kHuge, kFiveGiB},
      {"huge.psa", &cutPsa, "Import PSA File|" + kHuge, kFiveGiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    const std::string path = ws.root + "/" + c.name;
    fs::copy_file(*c.source, path, fs::copy_options::overwrite_existing);
    // Extending the copy with resize_file leaves holes, so the size check is reached without
    // writing 5 GiB of data.
    if (c.sparse) fs::resize_file(path, c.sparse);
    // The first answer picks the file in the open box; the second dismisses the error box with OK.
    ScriptedUser::Queue(user::OpenFile(path), user::Answer(IDOK));
    LogCapture log;
    EXPECT_TRUE(Run(kCommand));
    // The unrecognized-extension box has no path or reason lines, so it is compared whole.
    if (c.box == kNone) {
      EXPECT_EQ(MessageBoxes(), std::vector<std::string>{c.box});
    } else {
      // The reason names the file, in the log and in the box (the path and the
      // reason on lines of their own).
      const size_t bar = c.box.find('|');
      // The expected text is rebuilt as "caption|path:\nreason\n\nImport aborted.", for example
      // "Import PSK File|<root>/mesh.psk:\nthe materials chunk claims ...\n\nImport aborted.".
      const std::string reason = c.box.substr(bar + 1);
      EXPECT_EQ(MessageBoxes(), std::vector<std::string>{c.box.substr(0, bar + 1) + path + ":\n" + reason +
                                                         "\n\nImport aborted."});
      EXPECT_NE(log.Text().find("Meshport: " + path + ": " + reason), std::string::npos) << log.Text();
    }
    EXPECT_EQ(ObjectCount(), 0u);
    // Each case must use up both of its queued answers.
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    // The copy is removed so that each case's file stands alone in the folder.
    fs::remove(path);
  }
  // A folder with a full stop and a file without one, written the studio's way.
  ScriptedUser::Reset();
  // This Windows-style path is never written to disk. Getting the extension box rather than a read
  // error shows the extension is checked before the file is opened.
  ScriptedUser::Queue(user::OpenFile("C:\\data.old\\mesh"), user::Answer(IDOK));
  EXPECT_TRUE(Run(kCommand));
  EXPECT_EQ(MessageBoxes(), std::vector<std::string>{kNone});
}

// Once imported and saved into the .orb as they stood.
TEST_F(MeshportPluginTest, ValuesThatAreNotNumbersAreRefusedAndNothingIsAdded) {
  // The empty workspace file is saved first as a baseline. After each refused import it is saved
  // again, and its bytes must match the baseline exactly.
  ASSERT_TRUE(file->OrbFileSave());
  const std::string orb = ws.root + "/Art.orb";
  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string saved = bytesOf(orb);
  ASSERT_FALSE(saved.empty());
  meshport_test::SampleLayout pskAt, psaAt;
  const std::vector<uint8_t> psk = SamplePsk(3, 4, 2, 2, 3, 5, &pskAt), psa = SamplePsa(3, 4, &psaAt);
  struct Case {
    const char* name;
    bool psa;
    size_t at;  // of the float
    float value;
    std::string box;
  };
  // The first three cases write at point1, point1 + 4 and point1 + 8, and each is reported as
  // point 1, so the three offsets cover the three floats of that one point.
  const size_t point1 = pskAt.chunkStart[1] + 32 + 12;
  const size_t rate = psaAt.chunkStart[2] + 32 + 152;
  const Case cases[] = {
      {"Nan.psk", false, point1, NAN, "the position of point 1 in the points chunk is not a finite number"},
      {"Inf.psk", false, point1 + 4, INFINITY, "the position of point 1 in the points chunk is not a finite number"},
      {"MinusInf.psk", false, point1 + 8, -INFINITY,
       "the position of point 1 in the points chunk is not a finite number"},
      {"Nan.psa", true, rate, NAN, "the frame rate of animation 0 in the animation info chunk is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    std::vector<uint8_t> bytes = c.psa ? psa : psk;
    // The four bytes of the float are copied in host byte order over a fresh copy of the sample,
    // so every case starts from sound bytes.
    std::memcpy(bytes.data() + c.at, &c.value, 4);
    const std::string path = ws.WriteFile(c.name, bytes);
    ScriptedUser::Queue(user::OpenFile(path), user::Answer(IDOK));
    EXPECT_TRUE(Run(kCommand));
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{std::string(c.psa ? "Import PSA File|" : "Import PSK File|") +
                                                       path + ":\n" + c.box + "\n\nImport aborted."});
    EXPECT_EQ(ObjectCount(), 0u);
    // A refused import must leave the file unmarked as well as unchanged.
    EXPECT_FALSE(file->OrbItemGetModified());
    ASSERT_TRUE(file->OrbFileSave());
    EXPECT_EQ(bytesOf(orb), saved);
  }
}

// A skeleton past the bone limit, mesh or animation, is refused in the command's
// box, which names the limit, before any question and with nothing added.
TEST_F(MeshportPluginTest, ASkeletonPastTheBoneLimitIsRefusedInTheBox) {
  // The samples hold 256 bones, one more than the stated limit of 255.
  const char* const kLimit = "the bones chunk holds 256 records; at most 255 can be imported";
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* caption;
  } cases[] = {
      {"Big.psk", SamplePsk(3, 4, 2, 2, 256, 5), "Import PSK File"},
      {"Big.psa", SamplePsa(256, 2), "Import PSA File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser::Reset();
    const std::string path = ws.WriteFile(c.name, c.bytes);
    ScriptedUser::Queue(user::OpenFile(path), user::Answer(IDOK));
    EXPECT_TRUE(Run(kCommand));
    // One box only: the refusal comes before any question, and the single queued OK dismisses it.
    EXPECT_EQ(MessageBoxes(),
              std::vector<std::string>{std::string(c.caption) + "|" + path + ":\n" + kLimit + "\n\nImport aborted."});
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_FALSE(file->OrbItemGetModified());
  }
}

// The samples the studio is shown with, one byte off: a count that does not match
// the records after it, a record size other than the chunk's, an animation read as
// a mesh. Each is refused in the command's box naming the file, the chunk and what
// disagreed, before any question, with nothing added; the sound ones import.
TEST_F(MeshportPluginTest, AFileOneByteOffIsRefusedNamingTheFileAndTheChunk) {
  meshport_test::SampleLayout meshAt, animAt;
  const std::vector<uint8_t> dude = SamplePsk(4, 4, 2, 4, 2, 4, &meshAt), walk = SamplePsa(2, 4, &animAt);
  // Writes value little-endian at the given offset: 5 becomes 05 00 00 00. The bytes are taken by
  // value, so each case edits its own copy and dude and walk stay sound.
  auto with = [](std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
    return bytes;
  };
  const size_t points = meshAt.chunkStart[1], materials = meshAt.chunkStart[4], bones = meshAt.chunkStart[5],
               weights = meshAt.chunkStart[6], keys = animAt.chunkStart[3];
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  // As the expected reasons show, the value at +28 is a chunk's record count and the value at +24
  // its record size. A count of 0 moves the end of that chunk's records, so the next chunk's id is
  // read from the wrong place.
  const Case cases[] = {
      {"Dude.psk", with(dude, materials + 28, 5),
       "at byte 736, where the materials chunk's 5 records end, the bones chunk's id is \"\" where \"REFSKELT\" was "
       "expected"},
      {"Dude.psk", with(dude, points + 28, 0),
       "at byte 64, where the points chunk's 0 records end, the vertices chunk's id is \"\" where \"VTXW0000\" was "
       "expected"},
      {"Dude.psk", with(dude, bones + 28, 0),
       "at byte 680, where the bones chunk's 0 records end, the weights chunk's id is \"Bone0\" where \"RAWWEIGHTS\" "
       "was expected"},
      {"Dude.psk", with(dude, weights + 28, 0),
       "the 48 bytes at byte 952, after the weights chunk, are no chunk: their id would be \"\""},
      {"Dude.psk", with(dude, materials + 24, 92),
       "the materials chunk declares records of 92 bytes where 88 were expected"},
      {"Walk.psa", with(walk, keys + 24, 36), "the keys chunk declares records of 36 bytes where 32 were expected"},
      {"Walk.psk", walk, "the file header chunk's id is \"ANIMHEAD\" where \"ACTRHEAD\" was expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ScriptedUser::Reset();
    const std::string path = ws.WriteFile(c.name, c.bytes);
    ScriptedUser::Queue(user::OpenFile(path), user::Answer(IDOK));
    LogCapture log;
    EXPECT_TRUE(Run(kCommand));
    // The importer is picked by the name's last letter. Walk.psk holds PSA bytes but ends in 'k',
    // so it goes to the PSK importer and gets the PSK caption and the header-id refusal.
    const bool psa = c.name[std::strlen(c.name) - 1] == 'a';
    EXPECT_EQ(MessageBoxes(), std::vector<std::string>{std::string(psa ? "Import PSA File|" : "Import PSK File|") +
                                                       path + ":\n" + c.reason + "\n\nImport aborted."});
    EXPECT_NE(log.Text().find("Meshport: " + path + ": " + c.reason), std::string::npos) << log.Text();
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_FALSE(file->OrbItemGetModified());
  }
  // The same files as written import.
  ScriptedUser::Reset();
  // The unedited bytes are written under the same name. The queued answers, with prefix "Dude",
  // must produce DudeHierarchy and no error box.
  const std::string sound = ws.WriteFile("Dude.psk", dude);
  ScriptedUser::Queue(user::OpenFile(sound));
  Answers answers;
  answers.prefix = "Dude";
  answers.Queue();
  EXPECT_TRUE(Run(kCommand));
  EXPECT_TRUE(ShownTexts("Import PSK File").empty());
  EXPECT_NE(file->OrbItemFindChildNamed(COrbRefString("DudeHierarchy"), false), nullptr);
}

// A sound file imports end to end: no error box, the prefixed objects appear, and the file is
// marked modified.
TEST_F(MeshportPluginTest, AWholeFileImportsThroughTheCommand) {
  const std::string psk = ws.WriteFile("Dude.psk", meshport_test::SmallPsk().Bytes());
  ScriptedUser::Queue(user::OpenFile(psk));
  Answers answers;
  answers.prefix = "Hero";
  answers.Queue();
  EXPECT_TRUE(Run(kCommand));
  EXPECT_TRUE(ShownTexts("Import PSK File").empty());
  EXPECT_NE(file->OrbItemFindChildNamed(COrbRefString("HeroModel"), false), nullptr);
  EXPECT_NE(file->OrbItemFindChildNamed(COrbRefString("Hero"), false), nullptr);
  EXPECT_TRUE(file->OrbItemGetModified());

  // Answering No at the confirmation is an import that stopped: one box.
  ScriptedUser::Reset();
  // The count is taken before the second import so it can be compared after that import stops.
  const size_t count = ObjectCount();
  ScriptedUser::Queue(user::OpenFile(psk));
  answers.prefix = "Other";
  answers.confirm = IDNO;
  answers.Queue();
  // Answering No at the confirmation leads to one "Import aborted." box, which this OK dismisses.
  ScriptedUser::Queue(user::Answer(IDOK));
  EXPECT_TRUE(Run(kCommand));
  EXPECT_EQ(ShownTexts("Import PSK File"), std::vector<std::string>{"Import aborted."});
  EXPECT_EQ(ObjectCount(), count);
}

// A PSK whose path passes the 259 characters a box once gave back imports whole.
TEST_F(MeshportPluginTest, APskAtALongPathImportsThroughTheBox) {
  const std::vector<uint8_t> bytes = meshport_test::SmallPsk().Bytes();
  const std::string first = ws.WriteFile("Dude.psk", bytes);
  const std::string root = first.substr(0, first.rfind('/'));
  // Each path is built to an exact length: folders of 99 'd's are added while room remains, then
  // one 'e' folder fills the rest. The 6 counts the two '/' and ".psk". For 260 and "Long260", the
  // path is folder + 1 + 7 + 4 = 260 characters.
  for (size_t length : {size_t(259), size_t(260), size_t(320)}) {
    SCOPED_TRACE(length);
    const std::string name = "Long" + std::to_string(length);
    std::string folder = root;
    while (folder.size() + 100 + name.size() + 5 < length) folder += "/" + std::string(99, 'd');
    folder += "/" + std::string(length - folder.size() - name.size() - 6, 'e');
    const std::string path = folder + "/" + name + ".psk";
    ASSERT_EQ(path.size(), length);
    std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    ScriptedUser::Queue(user::OpenFile(path));
    Answers answers;
    // With no prefix set, the model takes its name from the file, so the test looks for, for
    // example, Long259Model.
    answers.Queue();
    EXPECT_TRUE(Run(kCommand));
    EXPECT_TRUE(ShownTexts("Import PSK File").empty());
    EXPECT_NE(file->OrbItemFindChildNamed(COrbRefString((name + "Model").c_str()), false), nullptr);
  }
}

// ---------------------------------------------------------------------------
// The popup of the workspace tree

// The lines of a shown menu that start with `start` after their indent: the
// submenu's own line and this plug-in's entry (other plug-ins and the library may
// list entries of the same category).
std::vector<std::string> Lines(const std::string& menu, const char* start) {
  std::vector<std::string> lines;
  std::stringstream text(menu);
  std::string line;
  while (std::getline(text, line)) {
    const size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, strlen(start), start) == 0 &&
        (at == 0 || line.compare(at, strlen(kEntryText), kEntryText) == 0))
      lines.push_back(line);
  }
  return lines;
}

// The file menu holds one plain item, whose command has no partner, and a submenu filled
// automatically from the TrvEdFileImport category.
const char kMenus[] =
    "category EditorWorkspace {\n"
    "  menu ROrbFile {\n"
    "    item \"Plain\" { command \"MeshportTestPlain\"; }\n"
    "    submenu \"Import\" auto \"TrvEdFileImport\";\n"
    "  }\n"
    "}\n";

// TreeWorkspace is a plain function pointer inside SOrbEditorServices and cannot capture the
// fixture. The workspace therefore goes through this global, set in SetUp and cleared in TearDown.
ROrbWorkspaceFolder* gWorkspace = nullptr;
ROrbWorkspaceFolder* TreeWorkspace() { return gWorkspace; }

// A workspace "Scene" of two files, Free.orb (not in the database) and Held.orb
// (in the VSS store, not checked out), the studio's workspace window over it and
// a menu file whose file menu holds the import submenu.
class MeshportPopupTest : public ::testing::Test {
 protected:
  // Builds, in order: a temporary folder, two saved .orb files, a VSS database holding Held.orb, a
  // .tws file naming both, the loaded workspace, the editor services, the loaded module, the menus
  // and the window. Both the window and the menus need the module to be loaded first.
  void SetUp() override {
    ScriptedUser::Reset();
    RegStoreUseMemory();
    DISK_SetBoxPath("");
    char pattern[] = "/tmp/meshportpopupXXXXXX";
    // mkdtemp replaces the X's in the pattern in place, so pattern then holds the made folder's
    // name.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mTop = pattern;
    const std::string root = mTop + "/ws", db = mTop + "/db", ini = db + "/srcsafe.ini";
    fs::create_directories(root);
    // Each file is saved through a throwaway folder whose root is the workspace folder, so both
    // files exist on disk before the workspace loads them.
    for (const char* name : {"Free.orb", "Held.orb"}) {
      ROrbWorkspaceFolder maker;
      maker.OrbWorkspaceSetRoot(root.c_str());
      ROrbFile* made = new ROrbFile;
      made->OrbItemSetName(COrbRefString(name));
      made->OrbItemSetParent(&maker);
      ASSERT_TRUE(made->OrbFileSave());
    }
    ASSERT_TRUE(VssStoreCreateDatabase(db.c_str(), "Scene Database"));
    ASSERT_TRUE(VssStoreSetUser(db.c_str(), "artist", "artist", 10));
    {
      RVssDatabase* database = VSS_CreateDatabase(ini.c_str(), "artist", "artist");
      ASSERT_NE(database, nullptr);
      RVssProject* top = ObjCast<RVssProject>(database->VssDbCreateItem("$/"));
      ASSERT_NE(top, nullptr);
      RVssProject* project = top->VssProjectAddSubProject("WS", nullptr);
      ASSERT_NE(project, nullptr);
      // The file item that is returned is deleted at once; the test uses only the file's record in
      // the store.
      delete project->VssProjectAddFile((root + "/Held.orb").c_str(), "first", true, true, false, true);
      EXPECT_TRUE(project->VssProjectSetWorkingFolder(root.c_str()));
      delete project;
      delete top;
      delete database;
    }
    ASSERT_TRUE(ORB_VssSetPassword(ini.c_str(), "artist", "artist"));
    const std::string tws = mTop + "/Scene.tws";
    // The .tws is written as an INI text with CRLF line ends. It gives the root folder, title, VSS
    // ini, project root and user the workspace loads.
    std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << root << "\r\nTitle=Scene\r\nVssIniPath="
                                         << ini << "\r\nVssProjectRoot=$/WS/\r\nVssUserName=artist\r\n";
    mWorkspace = new ROrbWorkspaceFolder;
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str()));
    gWorkspace = mWorkspace;
    // The previous services are kept so TearDown can restore them.
    mPreviousServices = ORB_SetEditorServices(&mServices);

    ASSERT_TRUE(PLG_Init(MESHPORT_PLUGIN_DIR));
    const std::string menus = mTop + "/test.mnu";
    std::ofstream(menus) << kMenus;
    mMenus = MNU_LoadMenu(menus.c_str());
    ASSERT_NE(mMenus, nullptr);
    mWindow = static_cast<WEdWorkspaceWindow*>(ED_WorkspaceCreateWindow(0, 0, 0, 0, mMenus));
    ASSERT_NE(mWindow, nullptr);
    // Lets the window handle whatever has been queued for it before any test clicks.
    ScriptedUser::RunUntilIdle();
  }
  // Undoes SetUp in reverse order. Owner permissions are added to every entry before remove_all,
  // so a read-only file or folder cannot stop the cleanup. The error_code overloads keep a failed
  // cleanup from throwing.
  void TearDown() override {
    EXPECT_EQ(ScriptedUser::Pending(), 0u) << "a scripted answer was not asked for";
    delete mWindow;
    if (mMenus) mMenus->MnuDestroy();
    ORB_SetEditorServices(mPreviousServices);
    gWorkspace = nullptr;
    delete mWorkspace;
    PLG_Shutdown();
    ScriptedUser::Reset();
    RegStoreUseMemory();
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(mTop, error))
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(mTop, error);
  }

  ROrbFile* File(const char* name) {
    return ObjCast<ROrbFile>(mWorkspace->OrbItemFindChildNamed(COrbRefString(name), false));
  }
  void RightClick(const std::string& path) {
    ScriptedUser::Perform(mWindow->WindowGetHandle(), user::RightClickTree(int(IDC_ED_WORKSPACE_TREE), path));
  }
  // The popups shown so far, without command identifiers.
  static std::vector<std::string> Popups() {
    std::vector<std::string> menus;
    for (const ShownBox& box : Shown(ShownBox::Kind::Menu))
      // As shown: the '&' before a marked letter left out.
      menus.push_back(std::regex_replace(std::regex_replace(box.text, std::regex("\t[0-9]+"), ""), std::regex("&(&?)"), "$1"));
    return menus;
  }

  std::string mTop;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
  // Only the second slot, the workspace lookup, is filled.
  SOrbEditorServices mServices = {nullptr, &TreeWorkspace, nullptr};
  const SOrbEditorServices* mPreviousServices = nullptr;
  IMnuItem* mMenus = nullptr;
  WEdWorkspaceWindow* mWindow = nullptr;
};

TEST_F(MeshportPopupTest, TheFilesPopupListsTheEntryAndRunsTheImportOnThatFile) {
  ROrbFile* free = File("Free.orb");
  ASSERT_NE(free, nullptr);
  const std::string psk = mTop + "/Dude.psk";
  {
    const std::vector<uint8_t> bytes = meshport_test::SmallPsk().Bytes();
    std::ofstream(psk, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // The first answer picks the entry through the "Import" submenu of the popup; the second answers
  // the open box the import shows.
  ScriptedUser::Queue(user::Menu(std::string("Import/") + kEntryText), user::OpenFile(psk));
  Answers answers;
  answers.prefix = "Hero";
  answers.Queue();
  RightClick("Scene/Free.orb");
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Lines(Popups()[0], "Import"), (std::vector<std::string>{"Import", std::string("  ") + kEntryText}));
  EXPECT_NE(free->OrbItemFindChildNamed(COrbRefString("HeroModel"), false), nullptr);
  EXPECT_NE(free->OrbItemFindChildNamed(COrbRefString("Hero"), false), nullptr);
  // Only the clicked file receives the import.
  EXPECT_EQ(File("Held.orb")->OrbItemFindChildNamed(COrbRefString("HeroModel"), false), nullptr);
  EXPECT_TRUE(ShownTexts("Import PSK File").empty());
}

TEST_F(MeshportPopupTest, AFileHeldBySourceControlGreysTheEntryAndTheCommandDoesNothing) {
  ROrbFile* held = File("Held.orb");
  ASSERT_NE(held, nullptr);
  CDatString result;
  // The partner command answers "1" for the file the store holds and "0" for the free one. The
  // popup greys the submenu and the entry from this answer.
  ASSERT_TRUE(held->ExecuteCommand(result, kPartner));
  EXPECT_STREQ(*result, "1");
  ASSERT_TRUE(File("Free.orb")->ExecuteCommand(result, kPartner));
  EXPECT_STREQ(*result, "0");

  // The popup is cancelled after it is shown, so only its text is checked.
  ScriptedUser::Queue(user::Cancel());
  RightClick("Scene/Held.orb");
  ASSERT_EQ(Popups().size(), 1u);
  EXPECT_EQ(Lines(Popups()[0], "Import"),
            (std::vector<std::string>{"Import [grey]", std::string("  ") + kEntryText + " [grey]"}));
  // An item whose command has no partner stays as it is.
  EXPECT_EQ(Lines(Popups()[0], "Plain"), std::vector<std::string>{"Plain"});

  // Run directly: no box of any kind, nothing added.
  const size_t shown = ScriptedUser::History().size();
  // The command is still found, but on a held file it shows no box and adds no child.
  EXPECT_TRUE(held->ExecuteCommand(result, kCommand));
  EXPECT_EQ(ScriptedUser::History().size(), shown);
  EXPECT_EQ(held->TreeGetFirstChild(), nullptr);
  EXPECT_FALSE(held->OrbItemGetModified());
}

}  // namespace
