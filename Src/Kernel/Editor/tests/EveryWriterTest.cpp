// Every writer of the studio over a file it read, against what another program
// did to that file since (changed, replaced, moved, deleted, moved to its name in
// other letters) and what stands at its name (read-only, a link, a folder, an
// immutable file, a full disk): each asks in the studio's box, naming the file as
// the disk spells it, or refuses naming why; No and every refusal leave the file
// as the other program left it and report no success; Yes writes one file under
// the disk's spelling. The places are the shared table of testing/WriterPlaces.h.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Editor/EdMain.h"
#include "Ent/OrbAgent.h"
#include "EdTestSupport.h"
#include "EdWorkspaceFixture.h"
#include "FullDisk.h"
#include "Ent/OrbScripts.h"
#include "Orb/BumpMap.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbRefString.h"
#include "Orb/OrbWorkspace.h"
#include "WriterPlaces.h"
#include "win32/FileStamp.h"
#include "win32/Registry.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace edtest {
namespace everywriter {
namespace {

namespace fs = std::filesystem;
using trv::testing::WriterPlace;
using win32::ScriptedUser;

// A new object of `cls` named `name` in `parent`.
ROrbObject* AddObject(ROrbTreeItem* parent, RClass* cls, const char* name) {
  ROrbObject* object = ObjCast<ROrbObject>(cls->New());
  object->OrbItemSetName(COrbRefString(name));
  object->OrbItemSetParent(parent);
  return object;
}

// A workspace "W.tws" over root/Props/Sword.orb, read as the studio reads it, in
// `top` (which may be on a small disk of its own).
struct Studio {
  explicit Studio(const std::string& folder) : top(folder) {
    fs::create_directories(top + "/root/Props");
    {
      ROrbWorkspaceFolder maker;
      maker.OrbWorkspaceSetRoot((top + "/root").c_str());
      auto* props = new ROrbFolder;
      props->OrbItemSetName(COrbRefString("Props"));
      props->OrbItemSetParent(&maker);
      auto* sword = new ROrbFile;
      sword->OrbItemSetName(COrbRefString("Sword.orb"));
      sword->OrbItemSetParent(props);
      AddObject(sword, RTreePlain::StaticGetClass(), "Blade");
      made = sword->OrbFileSave();
    }
    std::ofstream(top + "/W.tws", std::ios::binary) << "[Workspace]\r\nRootFolder=" << top << "/root\r\nTitle=W\r\n";
    workspace.reset(new ROrbWorkspaceFolder);
    opened = made && workspace->OrbWorkspaceLoad((top + "/W.tws").c_str());
  }
  ROrbFile* Sword() {
    ROrbTreeItem* props = workspace->OrbItemFindChildNamed(COrbRefString("Props"), false);
    return props ? ObjCast<ROrbFile>(props->OrbItemFindChildNamed(COrbRefString("Sword.orb"), false)) : nullptr;
  }
  std::string top;
  bool made = false, opened = false;
  std::unique_ptr<ROrbWorkspaceFolder> workspace;
};

// A 4 by 1 bitmap of 24 bits a pixel, which the bump map takes.
std::string SmallBitmap() {
  std::string bitmap(54, '\0');
  auto put32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) bitmap[at + i] = char(x >> (8 * i));
  };
  bitmap[0] = 'B';
  bitmap[1] = 'M';
  put32(2, 54 + 12);
  put32(10, 54);
  put32(14, 40);
  put32(18, 4);
  put32(22, 1);
  bitmap[26] = 1;
  bitmap[28] = 24;
  return bitmap + std::string("\x00\x00\x00\x40\x40\x40\x80\x80\x80\xff\xff\xff", 12);
}

// An agent "Brain" in Sword.orb, of `text`.
void AddBrain(Studio& s, const char* text) {
  ROrbAgent* brain = ObjCast<ROrbAgent>(AddObject(s.Sword(), ROrbAgent::StaticGetClass(), "Brain"));
  ASSERT_TRUE(brain->OrbAgentImportText(text, uint32_t(std::strlen(text)), "Brain"));
}

// The agents' export of the Props folder into `out`.
std::vector<SAgentExportFile> PlanAgentExport(Studio& s, const std::string& out) {
  std::vector<SAgentExportFile> files;
  AGENT_PlanExport(ObjCast<ROrbFolder>(s.workspace->OrbItemFindChildNamed(COrbRefString("Props"), false)),
                   out.c_str(), files);
  return files;
}

const char kAgentText[] = "channels { body; }\naction Go set body script \"walk\";\n";

// One writer: the file it writes (below the studio's folder), and how a person
// makes it write, the answers to its boxes queued; true when it reported success.
struct Writer {
  const char* name;
  const char* file;
  // answers: to the question about another program's change ("yes", "no") or to
  // the box that says why it failed ("ok"), in the order the boxes come.
  std::function<bool(Studio&, const std::vector<std::string>& answers)> write;
  bool modifiesSword;  // the writer saves Sword.orb, which is modified first
  bool box;            // a failure is said in an OK box (else in the writer's own reason)
};

// The message boxes shown since `from`, as "caption: text".
std::vector<std::string> EveryWriterBoxes(size_t from) {
  std::vector<std::string> texts;
  for (size_t i = from; i < ScriptedUser::History().size(); ++i)
    if (ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox)
      texts.push_back(ScriptedUser::History()[i].caption + ": " + ScriptedUser::History()[i].text);
  return texts;
}

// Whether one of `boxes` is the studio's question about another program's change
// holding `asks` and naming the file `name`.
bool AskedNaming(const std::vector<std::string>& boxes, const char* asks, const std::string& name) {
  for (const std::string& b : boxes)
    if (b.rfind("Save File: ", 0) == 0 && b.find(asks) != std::string::npos && b.find(name) != std::string::npos)
      return true;
  return false;
}

// The places of a new file: one another program made at its name, in the same
// letters or in others, and what no Yes can replace (the shared table's refusals).
std::vector<WriterPlace> NewFilePlaces() {
  std::vector<WriterPlace> places = {
      {"made by another program", WriterPlace::kChanged, " already exists. Do you want to replace it?", ""},
      {"made by another program in other letters", WriterPlace::kOtherLetters,
       " already exists. Do you want to replace it?", ""}};
  for (const WriterPlace& place : trv::testing::WriterPlaces())
    if (!*place.asks) places.push_back(place);
  return places;
}

void Queue(const std::vector<std::string>& answers) {
  for (const std::string& a : answers)
    ScriptedUser::Queue(win32::user::Answer(a == "yes" ? IDYES : a == "no" ? IDNO : IDOK));
}

std::vector<Writer> Writers() {
  return {
      {"Save File, the file's popup", "root/Props/Sword.orb",
       [](Studio& s, const std::vector<std::string>& answers) {
         Queue({"yes"});  // "Are you sure you want to save ...?"
         Queue(answers);
         s.Sword()->ExecuteCommandf("EditFileSave");
         return !s.Sword()->OrbItemGetModified();
       },
       true, true},
      {"Save Folder", "root/Props/Sword.orb",
       [](Studio& s, const std::vector<std::string>& answers) {
         Queue({"yes"});  // "Are you sure you want to save all modified files ...?"
         Queue(answers);
         Queue({"ok"});  // the report
         s.workspace->OrbItemFindChildNamed(COrbRefString("Props"), false)->ExecuteCommandf("EditFolderSaveAll");
         const std::string report = ScriptedUser::History().back().text;
         return report.find("Sword.orb") != std::string::npos && !s.Sword()->OrbItemGetModified();
       },
       true, true},
      {"the object file's save of the run's save step, Save All and the save at exit", "root/Props/Sword.orb",
       [](Studio& s, const std::vector<std::string>& answers) {
         Queue(answers);
         return s.Sword()->OrbFileSave();
       },
       true, false},
      {"the workspace file with its layout keys, at close", "W.tws",
       [](Studio& s, const std::vector<std::string>& answers) {
         Queue(answers);
         return s.workspace->OrbWorkspaceSaveWith(nullptr, {{"Editor", "WorkspaceDialogPosX", std::string("5")}});
       },
       false, false},
  };
}

class EveryWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    RegStoreUseMemory();
    win32::SetFileChangeQuestion(&TRV::ED_AskFileChange);
    char pattern[] = "/tmp/everywriterXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mTop = pattern;
  }
  void TearDown() override {
    win32::SetFileChangeQuestion(nullptr);
    ScriptedUser::Reset();
    std::error_code ec;
    fs::remove_all(mTop, ec);
  }
  static std::vector<std::string> BoxesSince(size_t from) { return EveryWriterBoxes(from); }
  // Makes `place` at `path`, counts the row (or its skip), and queues the answer
  // to the question the place asks.
  static trv::testing::PlaceRow MakeRow(const WriterPlace& place, const std::string& path, bool yes, int& rows,
                                        int& skipped) {
    trv::testing::PlaceRow row = trv::testing::MakePlace(place, path);
    ++(row.skipped ? skipped : rows);
    if (!row.skipped && *place.asks) Queue({yes ? "yes" : "no"});
    return row;
  }
  std::string mTop;
};

TEST_F(EveryWriterTest, EachStudioWriterAsksOrRefusesAndLeavesOneFile) {
  int n = 0, rows = 0, skipped = 0;
  for (const Writer& writer : Writers()) {
    for (const WriterPlace& place : trv::testing::WriterPlaces()) {
      for (const bool yes : {false, true}) {
        if (yes && !*place.asks) continue;  // a refusal has no Yes
        SCOPED_TRACE(std::string(writer.name) + ", " + place.what + (yes ? ", Yes" : ""));
        Studio s(mTop + "/" + std::to_string(++n));
        ASSERT_TRUE(s.opened);
        ASSERT_NE(s.Sword(), nullptr);
        if (writer.modifiesSword) {
          AddObject(s.Sword(), RTreePlain::StaticGetClass(), "Guard");
          s.Sword()->OrbFileSetModified();
        }
        const std::string path = s.top + "/" + writer.file;
        const trv::testing::PlaceRow row = trv::testing::MakePlace(place, path);
        if (row.skipped) {
          ++skipped;
          continue;
        }
        ++rows;
        const std::string& diskName = row.diskName;
        const size_t shown = ScriptedUser::History().size();
        const bool reported = writer.write(s, *place.asks ? std::vector<std::string>{yes ? "yes" : "no"}
                                           : writer.box ? std::vector<std::string>{"ok"}
                                                        : std::vector<std::string>{});
        EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
        const std::vector<std::string> boxes = BoxesSince(shown);
        ScriptedUser::Reset();
        if (*place.asks) {
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, "Save File: ")) << "asked in the studio's box";
          bool named = false;
          for (const std::string& b : boxes)
            named = named || (b.find(place.asks) != std::string::npos && b.find(diskName) != std::string::npos);
          EXPECT_TRUE(named) << "the question names " << diskName << ": " << ::testing::PrintToString(boxes);
          // No says nothing more: the person chose.
          if (!yes) EXPECT_FALSE(trv::testing::AnyHolds(boxes, "Unable to save")) << ::testing::PrintToString(boxes);
        } else if (writer.box) {
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, place.refuses)) << ::testing::PrintToString(boxes);
        } else {
          EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        }
        EXPECT_EQ(reported, yes) << "success is reported only after Yes";
        trv::testing::ExpectLeft(row, yes);
        if (!*place.asks && std::string(writer.file) == "W.tws") {
          EXPECT_EQ(s.workspace->OrbWorkspaceGetSaveFailure(), std::string(place.refuses));
        } else if (!*place.asks) {
          EXPECT_EQ(s.Sword()->OrbFileGetSaveFailure(), std::string(place.refuses));
        }
        trv::testing::Undo(place, path);
        s.workspace.reset();
      }
    }
  }
  EXPECT_EQ(rows + skipped, 56) << "every writer in every place";
}

// A full disk under the workspace: every writer refuses, saying the disk is full,
// and the file keeps its bytes.
TEST_F(EveryWriterTest, AFullDiskIsSaidByEachStudioWriter) {
  int n = 0;
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    trv::testing::FullDisk disk(mTop + "/small" + std::to_string(++n), 256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
    Studio s(disk.Path() + "/ws");
    ASSERT_TRUE(s.opened);
    if (writer.modifiesSword) {
      // A name long enough that the file grows past what a full disk takes.
      AddObject(s.Sword(), RTreePlain::StaticGetClass(), std::string(200, 'G').c_str());
      s.Sword()->OrbFileSetModified();
    }
    const std::string path = s.top + "/" + writer.file;
    const std::string before = trv::testing::Snapshot(path);
    ASSERT_TRUE(disk.Fill());
    const size_t shown = ScriptedUser::History().size();
    const bool reported = writer.write(s, writer.box ? std::vector<std::string>{"ok"} : std::vector<std::string>{});
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const std::vector<std::string> boxes = BoxesSince(shown);
    ScriptedUser::Reset();
    EXPECT_FALSE(reported);
    EXPECT_EQ(trv::testing::Snapshot(path), before);
    const std::string why = std::string(writer.file) == "W.tws" ? s.workspace->OrbWorkspaceGetSaveFailure()
                                                                 : s.Sword()->OrbFileGetSaveFailure();
    EXPECT_EQ(why, "the disk is full");
    if (writer.box) EXPECT_TRUE(trv::testing::AnyHolds(boxes, "the disk is full")) << ::testing::PrintToString(boxes);
    s.workspace.reset();
    disk.Empty();
  }
}

// A file the studio made in memory (New File) is written where no file is; one
// another program made at its name meanwhile, in any letters, is asked about.
TEST_F(EveryWriterTest, ANewFileOverOneAnotherProgramMadeAsks) {
  for (const char* made : {"Fresh.orb", "FRESH.ORB"}) {
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(std::string(made) + (yes ? ", Yes" : ", No"));
      Studio s(mTop + "/" + made + (yes ? "-yes" : "-no"));
      ASSERT_TRUE(s.opened);
      auto* fresh = new ROrbFile;
      fresh->OrbItemSetName(COrbRefString("Fresh.orb"));
      fresh->OrbItemSetParent(s.workspace->OrbItemFindChildNamed(COrbRefString("Props"), false));
      fresh->OrbFileSetModified();
      const std::string theirs = s.top + "/root/Props/" + made;
      std::ofstream(theirs, std::ios::binary) << "theirs";
      Queue({yes ? "yes" : "no"});
      const size_t shown = ScriptedUser::History().size();
      EXPECT_EQ(fresh->OrbFileSave(), yes);
      EXPECT_EQ(ScriptedUser::Pending(), 0u);
      EXPECT_EQ(BoxesSince(shown),
                std::vector<std::string>{"Save File: " + std::string(made) + " already exists. Do you want to replace it?"});
      EXPECT_EQ(trv::testing::NamesLike(theirs), std::vector<std::string>{made});
      EXPECT_EQ(trv::testing::Snapshot(theirs) == "theirs", !yes);
      s.workspace.reset();
    }
  }
}

// A full disk under the exports: each refuses saying the disk is full, and the
// file there keeps its bytes.
TEST_F(EveryWriterTest, AFullDiskIsSaidByEachExport) {
  trv::testing::FullDisk disk(mTop + "/small", 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << disk.SkipReason();
  Studio s(disk.Path() + "/ws");
  ASSERT_TRUE(s.opened);
  AddBrain(s, kAgentText);
  ASSERT_FALSE(HasFatalFailure());
  const std::string tal = disk.Path() + "/Brain.tal", bmp = disk.Path() + "/Normal.bmp", in = mTop + "/in.bmp";
  std::ofstream(tal, std::ios::binary) << "an earlier export\r\n";
  std::ofstream(bmp, std::ios::binary) << "an earlier map";
  std::ofstream(in, std::ios::binary) << SmallBitmap();
  const std::vector<SAgentExportFile> files = PlanAgentExport(s, disk.Path());
  ASSERT_EQ(files.size(), 1u);
  ASSERT_TRUE(disk.Fill());
  const size_t shown = ScriptedUser::History().size();
  TDatArray<CDatString> written, failed, reasons;
  EXPECT_EQ(AGENT_ExportFiles(files, true, &written, &failed, &reasons), 0u);
  ASSERT_EQ(reasons.GetCount(), 1u);
  EXPECT_EQ(std::string(*reasons[0]), "the disk is full");
  // The map's name was picked in the save box, whose Yes covers the file there.
  win32::NoteReplaceConfirmed(bmp);
  CDatString title, message;
  EXPECT_FALSE(ORB_BumpifyFile(in.c_str(), bmp.c_str(), title, message));
  const std::string said(*message);
  EXPECT_EQ(said.substr(said.find(": ") + 2), "the disk is full") << said;
  EXPECT_EQ(trv::testing::Snapshot(tal), "an earlier export\r\n");
  EXPECT_EQ(trv::testing::Snapshot(bmp), "an earlier map");
  EXPECT_EQ(ScriptedUser::History().size(), shown) << "nothing asked";
  s.workspace.reset();
  disk.Empty();
}

// The export of every agent's text: the files already at its names are known as
// the plan found them, and written after the person chose to replace them. What
// another program did to one in between is asked about in the studio's box, or
// refused naming why; one file is left, and only a written file is counted.
TEST_F(EveryWriterTest, TheAgentExportAsksOrRefusesAndLeavesOneFile) {
  int n = 0, rows = 0, skipped = 0;
  for (const WriterPlace& place : trv::testing::WriterPlaces()) {
    for (const bool yes : {false, true}) {
      if (yes && !*place.asks) continue;
      SCOPED_TRACE(std::string(place.what) + (yes ? ", Yes" : ""));
      Studio s(mTop + "/agent" + std::to_string(++n));
      ASSERT_TRUE(s.opened);
      AddBrain(s, kAgentText);
      ASSERT_FALSE(HasFatalFailure());
      const std::string out = s.top + "/out";
      fs::create_directories(out);
      const std::string path = out + "/Brain.tal";
      std::ofstream(path, std::ios::binary) << "an earlier export\r\n";
      const std::vector<SAgentExportFile> files = PlanAgentExport(s, out);
      ASSERT_EQ(files.size(), 1u);
      ASSERT_TRUE(files[0].there);
      const trv::testing::PlaceRow row = MakeRow(place, path, yes, rows, skipped);
      if (row.skipped) continue;
      const size_t shown = ScriptedUser::History().size();
      TDatArray<CDatString> written, failed, reasons;
      const uint32_t count = AGENT_ExportFiles(files, true, &written, &failed, &reasons);
      EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
      const std::vector<std::string> boxes = BoxesSince(shown);
      ScriptedUser::Reset();
      EXPECT_EQ(count, yes ? 1u : 0u) << "a file is counted only when written";
      EXPECT_EQ(written.GetCount(), yes ? 1u : 0u);
      if (*place.asks) {
        EXPECT_TRUE(AskedNaming(boxes, place.asks, row.diskName))
            << "the question names " << row.diskName << ": " << ::testing::PrintToString(boxes);
      } else {
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        ASSERT_EQ(reasons.GetCount(), 1u);
        EXPECT_EQ(std::string(*reasons[0]), place.refuses);
      }
      if (yes) EXPECT_EQ(trv::testing::Snapshot(row.disk), kAgentText);
      trv::testing::ExpectLeft(row, yes);
      trv::testing::Undo(place, path);
      s.workspace.reset();
    }
  }
  EXPECT_EQ(rows + skipped, 14) << "every place";
}

// The bump map, a new file: a file another program made at its name, in any
// letters, is asked about; one at its name that no Yes could replace is refused
// naming why. One file is left, and a refusal is not said as saved.
TEST_F(EveryWriterTest, TheBumpMapAsksOrRefusesAndLeavesOneFile) {
  const std::string bitmap = SmallBitmap();
  int n = 0, rows = 0, skipped = 0;
  for (const WriterPlace& place : NewFilePlaces()) {
    for (const bool yes : {false, true}) {
      if (yes && !*place.asks) continue;
      SCOPED_TRACE(std::string(place.what) + (yes ? ", Yes" : ""));
      const std::string at = mTop + "/bump" + std::to_string(++n);
      fs::create_directories(at);
      std::ofstream(at + "/in.bmp", std::ios::binary) << bitmap;
      const std::string path = at + "/Normal.bmp";
      // Another program's file at the name (for a change: made there whole).
      std::ofstream(path, std::ios::binary) << (place.kind == WriterPlace::kChanged ? "" : "x");
      const trv::testing::PlaceRow row = MakeRow(place, path, yes, rows, skipped);
      if (row.skipped) continue;
      const size_t shown = ScriptedUser::History().size();
      CDatString title, message;
      const bool saved = ORB_BumpifyFile((at + "/in.bmp").c_str(), path.c_str(), title, message);
      EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for";
      const std::vector<std::string> boxes = BoxesSince(shown);
      ScriptedUser::Reset();
      EXPECT_EQ(saved, yes) << *message;
      EXPECT_EQ(std::string(*title), yes ? "Bumpify" : "Bumpify Error");
      if (*place.asks) {
        EXPECT_EQ(boxes, std::vector<std::string>{"Save File: " + row.diskName + place.asks});
      } else {
        EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
        EXPECT_EQ(std::string(*message), "Unable to open output bitmap file for writing: " + std::string(place.refuses));
      }
      if (yes) EXPECT_EQ(trv::testing::Snapshot(row.disk).size(), bitmap.size());
      trv::testing::ExpectLeft(row, yes);
      trv::testing::Undo(place, path);
    }
  }
  EXPECT_EQ(rows + skipped, 8) << "every place";
}


// The exports whose file is picked in the save box: the TAL text of a scripts
// object and the attributes of an object. A file at the chosen name, in any
// letters, is asked about in the box, naming it as the disk spells it; No leaves
// it, Yes writes that one file. What no Yes can replace is refused in the
// export's box naming why, and left as it is.
TEST_F(EveryWriterTest, EachExportPickedInTheSaveBoxAsksOrRefusesAndLeavesOneFile) {
  struct Export {
    const char* name;
    const char* caption;      // the save box's
    const char* unable;       // the start of the box that says why nothing was written
    std::vector<std::string> before;  // answers to the boxes before the save box
    bool saysDone;                    // a written export is said in a box
    std::function<void(Studio&)> run;
  };
  const std::vector<Export> exports = {
      {"the TAL text", "Export Generated TAL File", "Export Generated TAL File: Unable to open file for export: ",
       {"no"},  // no animation table
       true,
       [](Studio& s) {
         auto* group = ObjCast<ROrbScripts>(AddObject(s.Sword(), ROrbScripts::StaticGetClass(), "WaveScripts"));
         group->OrbObjInitAttributes();
         group->OrbScriptsGetData()->ScriptsAppend("Wave");
         EXPECT_TRUE(group->ExecuteCommandf("AgentExtract"));
       }},
      {"the attributes", "Export Attributes", "Export Attributes: Unable to export; cannot create file \"",
       {},
       false,
       [](Studio& s) {
         EXPECT_TRUE(s.Sword()->OrbItemFindChildNamed(COrbRefString("Blade"), false)->ExecuteCommandf(
             "ExportAttributes"));
       }},
  };
  int n = 0, rows = 0, skipped = 0;
  for (const Export& e : exports) {
    for (const WriterPlace& place : NewFilePlaces()) {
      for (const bool yes : {false, true}) {
        if (yes && !*place.asks) continue;
        SCOPED_TRACE(std::string(e.name) + ", " + place.what + (yes ? ", Yes" : ""));
        Studio s(mTop + "/export" + std::to_string(++n));
        ASSERT_TRUE(s.opened);
        const std::string path = s.top + "/Out.txt";
        std::ofstream(path, std::ios::binary) << (place.kind == WriterPlace::kChanged ? "" : "x");
        const trv::testing::PlaceRow row = trv::testing::MakePlace(place, path);
        ++(row.skipped ? skipped : rows);
        if (row.skipped) continue;
        Queue(e.before);
        ScriptedUser::Queue(win32::user::SaveFile(path));
        // The box asks before a file at the name is replaced (a folder is no file);
        // No leaves the box up for another name, and the person cancels it.
        if (place.kind != WriterPlace::kFolder) Queue({yes || !*place.asks ? "yes" : "no"});
        if (!yes && *place.asks) ScriptedUser::Queue(win32::user::Cancel());
        if (!*place.asks || (yes && e.saysDone)) Queue({"ok"});  // what the export says at its end
        // A reason left by the row before would be said as this one's.
        DISK_SetLastError("");
        const size_t shown = ScriptedUser::History().size();
        e.run(s);
        const std::vector<std::string> boxes = BoxesSince(shown);
        EXPECT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for: " << ::testing::PrintToString(boxes);
        ScriptedUser::Reset();
        if (*place.asks) {
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, std::string(e.caption) + ": " + row.diskName + place.asks))
              << ::testing::PrintToString(boxes);
          EXPECT_FALSE(trv::testing::AnyHolds(boxes, "Unable")) << ::testing::PrintToString(boxes);
        } else {
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, e.unable)) << ::testing::PrintToString(boxes);
          EXPECT_TRUE(trv::testing::AnyHolds(boxes, place.refuses)) << ::testing::PrintToString(boxes);
        }
        trv::testing::ExpectLeft(row, yes);
        trv::testing::Undo(place, path);
        s.workspace.reset();
      }
    }
  }
  EXPECT_EQ(rows + skipped, 16) << "every export in every place";
}

// File > New Workspace over a workspace file that is there: the save box asked
// and was told Yes, which covers that file as the box saw it, and while the New
// Workspace dialog is up another program does what the place says to it. OK then
// asks in the studio's box naming the file as the disk spells it (a file changed
// in place was changed; another file put at the name is one the person was not
// asked about), or refuses naming why in the box that says the workspace was not
// made; No says nothing more. A file moved or deleted meanwhile lost nothing the
// new workspace could keep: it is made where none is. Only what the person
// allowed writes and opens the new workspace, from the one file under the disk's
// spelling.
class NewWorkspaceWriterTest : public edtest::EditorTest {};

TEST_F(NewWorkspaceWriterTest, NewWorkspaceAsksOrRefusesAndLeavesOneFile) {
  Init();
  int n = 0, rows = 0, skipped = 0;
  for (WriterPlace place : trv::testing::WriterPlaces()) {
    if (place.kind == WriterPlace::kReplaced) place.asks = " already exists. Do you want to replace it?";
    const bool writes = place.kind == WriterPlace::kMoved || place.kind == WriterPlace::kDeleted;
    if (writes) place.asks = "";
    for (const bool yes : {false, true}) {
      if (yes != writes && !*place.asks) continue;
      SCOPED_TRACE(std::string(place.what) + (yes ? ", Yes" : ""));
      const std::string at = mFolder + "/new" + std::to_string(++n);
      fs::create_directories(at + "/root");
      const std::string path = at + "/Made.tws";
      std::ofstream(path, std::ios::binary) << "[Workspace]\r\nRootFolder=" << at << "/root\r\nTitle=Old\r\n";
      trv::testing::PlaceRow row;
      const size_t shown = ScriptedUser::History().size();
      ScriptedUser::Queue(win32::user::SaveFile(path), win32::user::Answer(IDYES),  // "... already exists"
                          win32::user::Do([&](HWND) { row = trv::testing::MakePlace(place, path); }),
                          win32::user::Click(IDOK));
      if (*place.asks) Queue({yes ? "yes" : "no"});
      else if (!writes) Queue({"ok"});  // the box that says the workspace was not made
      MenuBar("File/New Workspace");
      const std::vector<std::string> boxes = EveryWriterBoxes(shown);
      if (row.skipped) {
        ++skipped;
        continue;
      }
      ++rows;
      // The queue is not reset, which would close the studio's windows: a row leaves none.
      ASSERT_EQ(ScriptedUser::Pending(), 0u) << "every answer was asked for: " << ::testing::PrintToString(boxes);
      if (*place.asks) {
        EXPECT_TRUE(AskedNaming(boxes, place.asks, row.diskName))
            << "the question names " << row.diskName << ": " << ::testing::PrintToString(boxes);
        if (!yes) EXPECT_FALSE(trv::testing::AnyHolds(boxes, "Unable")) << ::testing::PrintToString(boxes);
      } else if (writes) {
        EXPECT_EQ(boxes, std::vector<std::string>{"New Workspace: Made.tws already exists. Do you want to replace it?"});
      } else {
        EXPECT_TRUE(trv::testing::AnyHolds(boxes, "New Workspace: Unable to open workspace \"" + path +
                                                      "\"\nReason: the workspace file was not written (" +
                                                      place.refuses))
            << ::testing::PrintToString(boxes);
        EXPECT_TRUE(trv::testing::AnyHolds(boxes, "); no workspace was made")) << ::testing::PrintToString(boxes);
      }
      ASSERT_EQ(ED_GetWorkspace() != nullptr, yes) << "a workspace is made only after Yes";
      if (yes) {
        EXPECT_EQ(std::string(ED_GetWorkspace()->OrbWorkspaceGetFileName()), row.disk);
        EXPECT_EQ(edtest::ProfileValue(row.disk, "Workspace", "Title"), "Made");
      }
      trv::testing::ExpectLeft(row, yes);
      if (yes) MenuBar("File/Close Workspace");
      trv::testing::Undo(place, path);
    }
  }
  EXPECT_EQ(rows + skipped, 12) << "every place";
}

}  // namespace
}  // namespace everywriter
}  // namespace edtest
