// An object whose stored block was refused is read-only while the workspace is
// open, whatever its class: one file holds an object of every class of the library
// that has data, each with a block no type reads. For each object every command
// registered on its class is greyed (where it has a partner) and refuses in one box
// that names the object and why, every control of every page of its Edit Object
// dialog does nothing or says the same, and the file is then saved byte for byte
// as it was read. Deleting such an object stays possible: it takes the block out
// of the file with it.
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Class.h"
#include "Core/DatTree.h"
#include "Core/Window.h"
#include "Core/TabControl.h"
#include "Core/WinApp.h"
#include "Core/WinResources.h"
#include "Editor/EdDialogEditObject.h"
#include "Editor/EdResources.h"
#include "Core/Log.h"
#include "Editor/MeshGenerators.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbLodInfo.h"
#include "Orb/OrbTriangles.h"
#include "Physics/OrbRagdoll.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbFileFormat.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbObjectClass.h"
#include "Orb/OrbUnknown.h"
#include "Orb/OrbWorkspace.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

namespace edreadonly {

using namespace TRV;
using win32::ScriptedUser;
namespace user = win32::user;

// The version every block of the file is stored with: newer than any type reads.
constexpr uint16_t kNoTypeReads = 0xFFFF;
constexpr uint32_t kBlockBytes = 16;

// Commands that leave the object as it is, so they run on a read-only object too.
const char* const kLeaveTheObject[] = {
    "EditModify",        // opens the dialog; its pages are walked apart
    "EditRedirect",      // changes what refers to the object, not the object
    "EditForceLoad",     // reads the data
    "ExportAttributes",  // writes an empty file, nothing of the object
    "Bumpify",           // makes a bitmap from another bitmap
    "EditDelete",        // takes the object, block and all, out of its file
};

bool LeavesTheObject(const char* command) {
  for (const char* name : kLeaveTheObject)
    if (strcasecmp(name, command) == 0) return true;
  return false;
}

// Whether `cls` makes objects with data.
bool IsDataClass(RClass* cls) {
  if (!cls->IsDerivedFrom(ROrbObject::StaticGetClass())) return false;
  auto* objectClass = static_cast<ROrbObjectClass*>(cls);
  return objectClass->OrbObjClassGetDataClass() && *objectClass->OrbObjClassGetTypeName();
}

// Whether `object` is of a class of the library, not of this test program: its
// virtual table lies in the library.
bool OfTheLibrary(ROrbObject* object) {
  Dl_info self{}, where{};
  if (!dladdr(reinterpret_cast<void*>(&OfTheLibrary), &self) || !dladdr(*reinterpret_cast<void**>(object), &where))
    return false;
  return std::string(where.dli_fname) != self.dli_fname;
}

// `image`, a file the writer saved, rebuilt with a block of 16 bytes stored with
// kNoTypeReads for every object of a class with data, and no other block or fixup
// word; with `digest`, each such block stored with that digest, not the bytes'.
std::vector<uint8_t> WithRefusedBlocks(const std::vector<uint8_t>& image, ROrbFile* file, const uint8_t* digest = nullptr) {
  SOrbFileHeader header;
  EXPECT_TRUE(header.Decode(image.data()));
  const auto region = [&](uint32_t offset, uint32_t size) {
    return std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + size);
  };
  const std::vector<uint8_t> attributes = region(header.attrOffset, header.attrCount * ORB_ATTR_RECORD_SIZE);
  const std::vector<uint8_t> links = region(header.linkOffset, header.linkCount * ORB_LINK_ENTRY_SIZE);
  const std::vector<uint8_t> strings = region(header.stringOffset, header.stringBytes);
  std::vector<uint8_t> blocks, entries;
  for (uint32_t i = 0; i < header.objectCount; ++i) {
    SOrbObjectEntry entry;
    entry.Decode(image.data() + header.objectOffset + i * ORB_OBJECT_ENTRY_SIZE);
    auto* object = ObjCast<ROrbObject>(file->TreeGetChild(i));
    // With a digest, the blueprint HeldBlueprint too: a block no type reads.
    const bool withData = object && (object->GetClass()->OrbObjClassGetDataClass() ||
                                     (digest && std::string(object->OrbItemGetName()) == "HeldBlueprint"));
    entry.fixupCount = entry.fixupFirst = 0;
    entry.dataSize = entry.dataOffset = 0;
    entry.version = 0;
    std::fill(entry.digest, entry.digest + 16, 0);
    if (withData) {
      entry.version = kNoTypeReads;
      entry.dataSize = kBlockBytes;
      entry.dataOffset = ORB_HEADER_SIZE + uint32_t(blocks.size());
      for (uint32_t b = 0; b < kBlockBytes; ++b) blocks.push_back(uint8_t(0xA0 + i + b));
      if (digest) std::copy(digest, digest + 16, entry.digest);
    }
    uint8_t bytes[ORB_OBJECT_ENTRY_SIZE] = {};
    entry.Encode(bytes);
    entries.insert(entries.end(), bytes, bytes + ORB_OBJECT_ENTRY_SIZE);
  }
  header.fixupCount = 0;
  header.fixupOffset = ORB_HEADER_SIZE + uint32_t(blocks.size());
  header.attrOffset = header.fixupOffset;
  header.objectOffset = header.attrOffset + uint32_t(attributes.size());
  header.linkOffset = header.objectOffset + uint32_t(entries.size());
  header.stringOffset = header.linkOffset + uint32_t(links.size());
  header.fileLength = header.stringOffset + uint32_t(strings.size());
  std::vector<uint8_t> out(ORB_HEADER_SIZE);
  header.Encode(out.data());
  for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{&blocks, &attributes, &entries, &links, &strings})
    out.insert(out.end(), part->begin(), part->end());
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 std::streamsize(bytes.size()));
}

ROrbWorkspaceFolder* gWorkspace = nullptr;
std::vector<std::string> gEntryBoxes;  // captions of the Select Entry boxes asked for
RObject* gEntryChoice = nullptr;       // what they answer; null cancels

ROrbWorkspaceFolder* Workspace() { return gWorkspace; }
bool EntryBox(RObject*& result, const char* caption, ROrbTreeItem*, RObject*, ED_EntryFilter, uint32_t,
              const char*) {
  gEntryBoxes.push_back(caption ? caption : "");
  result = gEntryChoice;
  return result != nullptr;
}

// The log lines written while it is registered (not those written before).
class LogLines : public ILogTarget {
 public:
  LogLines() {
    mHandle = LOG_AddTarget(this);
    lines.clear();
  }
  ~LogLines() override { LOG_RemoveTarget(mHandle); }
  void LogTargetOpen() override {}
  void LogTargetClose() override {}
  void LogTargetWrite(const char* line) override { lines.push_back(line); }
  bool Contains(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  uint32_t mHandle = 0;
};
const SOrbEditorServices kServices = {nullptr, &Workspace, &EntryBox};

void WorkspaceOkBox(const char* title, const char* text) { WIN_OkBox(title, "%s", text); }
bool WorkspaceYesNoBox(const char* title, const char* text) { return WIN_YesNoBox(title, "%s", text); }

class ReadOnlyObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedUser::Reset();
    gEntryBoxes.clear();
    gEntryChoice = nullptr;
    char pattern[] = "/tmp/edreadonlyXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mTop = pattern;
    mRoot = mTop + "/ws";
    std::filesystem::create_directories(mRoot);
    mPreviousServices = ORB_SetEditorServices(&kServices);
    mPreviousOkBox = ORB_SetOkBox(&WorkspaceOkBox);
    mPreviousYesNoBox = ORB_SetYesNoBox(&WorkspaceYesNoBox);

    // The file as the writer saves an object of every class with data and a
    // blueprint, "Keeper", whose change makes the file be saved.
    ROrbWorkspaceFolder* maker = new ROrbWorkspaceFolder;
    maker->OrbWorkspaceSetRoot(mRoot.c_str());
    ROrbFile* file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Objects.orb"));
    file->OrbItemSetParent(maker);
    for (uint32_t i = 0; i < RClass::StaticGetClassCount(); ++i) {
      RClass* cls = RClass::StaticGetClassIndexed(i);
      if (mDigestDiffers && cls == ROrbObjectUnknown::StaticGetClass()) {
        // An object of a type no class here knows: its block is refused all the same.
        auto* unknown = static_cast<ROrbObjectUnknown*>(cls->New());
        unknown->OrbObjUnknownSetTypeName(COrbRefString(kUnknownType));
        mTypes.push_back(kUnknownType);
        unknown->OrbItemSetParent(file);
        unknown->OrbItemSetName(COrbRefString((std::string("Held") + kUnknownType).c_str()));
        unknown->OrbObjInitAttributes();
        continue;
      }
      if (!IsDataClass(cls)) continue;
      auto* object = ObjCast<ROrbObject>(cls->New());
      if (!object) continue;  // abstract
      if (!OfTheLibrary(object)) {
        delete object;
        continue;
      }
      mTypes.push_back(object->OrbObjGetTypeName());
      object->OrbItemSetParent(file);
      object->OrbItemSetName(COrbRefString(("Held" + mTypes.back()).c_str()));
      object->OrbObjInitAttributes();
    }
    if (mDigestDiffers) {
      ROrbObject* held = ObjCast<ROrbObject>(RClass::StaticGetClassNamed("ROrbBlueprint")->New());
      ASSERT_NE(held, nullptr);
      held->OrbItemSetParent(file);
      held->OrbItemSetName(COrbRefString("HeldBlueprint"));
      held->OrbObjInitAttributes();
    }
    ROrbObject* keeper = ObjCast<ROrbObject>(RClass::StaticGetClassNamed("ROrbBlueprint")->New());
    ASSERT_NE(keeper, nullptr);
    keeper->OrbItemSetParent(file);
    keeper->OrbItemSetName(COrbRefString("Keeper"));
    keeper->OrbObjInitAttributes();
    ASSERT_TRUE(file->OrbFileSave());
    const std::string path = mRoot + "/Objects.orb";
    WriteFile(path, WithRefusedBlocks(ReadFile(path), file, mDigestDiffers ? kNotTheDigest : nullptr));
    delete maker;
    // The writer's own rendering of that file, read and saved again: the bytes a
    // save of the file must give back.
    maker = new ROrbWorkspaceFolder;
    maker->OrbWorkspaceSetRoot(mRoot.c_str());
    file = new ROrbFile;
    file->OrbItemSetName(COrbRefString("Objects.orb"));
    file->OrbItemSetParent(maker);
    ASSERT_TRUE(maker->OrbWorkspaceBeginFileLoading());
    {
      const ORB_OkBoxFunc quiet = ORB_SetOkBox(nullptr);  // the refusals go to the log while the file is made
      ASSERT_TRUE(file->OrbFileLoad());
      maker->OrbWorkspaceEndFileLoading(false);
      ObjCast<ROrbObject>(file->OrbItemFindChildNamed(COrbRefString("Keeper"), false))->OrbObjSetModified();
      ASSERT_TRUE(file->OrbFileSave());
      ORB_SetOkBox(quiet);
    }
    delete maker;
    mImage = ReadFile(path);
    SOrbFileHeader header;
    ASSERT_TRUE(header.Decode(mImage.data()));
    uint32_t refused = 0;
    for (uint32_t i = 0; i < header.objectCount; ++i) {
      SOrbObjectEntry entry;
      entry.Decode(mImage.data() + header.objectOffset + i * ORB_OBJECT_ENTRY_SIZE);
      refused += entry.version == kNoTypeReads && entry.dataSize == kBlockBytes &&
                 (!mDigestDiffers || std::equal(entry.digest, entry.digest + 16, kNotTheDigest));
    }
    ASSERT_EQ(refused, mTypes.size() + mDigestDiffers) << "every block is stored as made";

    const std::string tws = mTop + "/Scene.tws";
    std::ofstream(tws, std::ios::binary) << "[Workspace]\r\nRootFolder=" << mRoot << "\r\nTitle=Scene\r\n";
    mWorkspace = new ROrbWorkspaceFolder;
    if (mDigestDiffers) ScriptedUser::Queue(user::Answer(IDOK));  // the box naming the type no class knows
    ASSERT_TRUE(mWorkspace->OrbWorkspaceLoad(tws.c_str()));
    ASSERT_EQ(ScriptedUser::Pending(), 0u);
    gWorkspace = mWorkspace;
    mFile = ObjCast<ROrbFile>(mWorkspace->OrbItemFindChildNamed(COrbRefString("Objects.orb"), false));
    ASSERT_NE(mFile, nullptr);
  }
  void TearDown() override {
    ScriptedUser::Reset();
    delete mWorkspace;
    gWorkspace = nullptr;
    ORB_SetEditorServices(mPreviousServices);
    ORB_SetOkBox(mPreviousOkBox);
    ORB_SetYesNoBox(mPreviousYesNoBox);
    std::error_code error;
    std::filesystem::remove_all(mTop, error);
  }

  ROrbObject* Object(const std::string& name) {
    return ObjCast<ROrbObject>(mFile->OrbItemFindChildNamed(COrbRefString(name.c_str()), false));
  }
  // The message boxes shown from `from` on, as "Caption|text".
  static std::vector<std::string> BoxesSince(size_t from) {
    std::vector<std::string> boxes;
    const auto& history = ScriptedUser::History();
    for (size_t i = from; i < history.size(); ++i)
      if (history[i].kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(history[i].caption + "|" + history[i].text);
    return boxes;
  }
  // Every command of every object with data run, every control of its Edit Object
  // dialog's pages clicked: each refuses, and a save writes the file as read.
  void WalkEveryCommandAndPage();
  // The first use of `object`'s data: the box that names its refused block, answered.
  void FirstUse(ROrbObject* object) {
    const size_t before = ScriptedUser::History().size();
    ScriptedUser::Queue(user::Answer(IDOK));
    EXPECT_FALSE(object->OrbObjRequestModify());
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    const std::vector<std::string> boxes = BoxesSince(before);
    ASSERT_EQ(boxes.size(), 1u);
    const std::string start = std::string("Load Files|Objects.orb: the data of ") + object->OrbObjGetTypeName() + "'" +
                              object->OrbItemGetName() + "' was refused (";
    EXPECT_EQ(boxes[0].rfind(start, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("); it is kept as it was read and saved back unchanged"), std::string::npos) << boxes[0];
  }

  static constexpr const char* kUnknownType = "OrbStrange";
  static constexpr uint8_t kNotTheDigest[16] = {0x5A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  bool mDigestDiffers = false;  // each block stored with a digest not its bytes', and an object of a type no class knows
  std::string mTop, mRoot;
  std::vector<std::string> mTypes;  // of the objects with data, in the file's order
  std::vector<uint8_t> mImage;      // the file as the writer saves it
  ROrbWorkspaceFolder* mWorkspace = nullptr;
  ROrbFile* mFile = nullptr;
  const SOrbEditorServices* mPreviousServices = nullptr;
  ORB_OkBoxFunc mPreviousOkBox = nullptr;
  ORB_YesNoBoxFunc mPreviousYesNoBox = nullptr;
};

// What one user action on a read-only object did: `refused` when the one box it
// raised said `refusal`; `fault` names anything else it did ("" when nothing).
struct SActionOutcome {
  bool refused = false;
  std::string fault;
};

SActionOutcome Act(ROrbObject* object, const std::string& refusal, const std::function<void()>& act) {
  SActionOutcome outcome;
  const size_t before = ScriptedUser::History().size();
  const size_t entryBoxes = gEntryBoxes.size();
  ScriptedUser::Queue(user::Answer(IDOK));
  try {
    act();
  } catch (const win32::ScriptError& error) {
    outcome.fault = std::string("it raised a box the refusal's answer does not fit: ") + error.what();
  }
  const bool answered = ScriptedUser::Pending() == 0;
  ScriptedUser::TakePending();
  std::vector<std::string> boxes;
  const auto& history = ScriptedUser::History();
  for (size_t i = before; i < history.size(); ++i)
    if (history[i].kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(history[i].text);
  if (answered && boxes == std::vector<std::string>{refusal + "."})
    outcome.refused = true;
  else if (!boxes.empty() && outcome.fault.empty())
    outcome.fault = "it showed \"" + boxes.back() + "\"";
  if (gEntryBoxes.size() != entryBoxes) outcome.fault = "it asked for an entry: " + gEntryBoxes.back();
  if (object->OrbItemGetModified()) outcome.fault = "the object became modified";
  return outcome;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = "";
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

// The controls below `page` a person can act on: shown, enabled, and of a kind that
// acts (buttons and check boxes, list views, drop-down lists holding items).
std::vector<HWND> Controls(HWND page) {
  std::vector<HWND> controls;
  EnumChildWindows(
      page,
      [](HWND child, LPARAM list) -> BOOL {
        if (!IsWindowVisible(child) || !IsWindowEnabled(child)) return TRUE;
        const std::string kind = ClassOf(child);
        const bool acts = strcasecmp(kind.c_str(), "Button") == 0 || strcasecmp(kind.c_str(), WC_LISTVIEWA) == 0 ||
                          (strcasecmp(kind.c_str(), "ComboBox") == 0 && SendMessageA(child, CB_GETCOUNT, 0, 0) > 0);
        if (acts && GetDlgCtrlID(child)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      LPARAM(&controls));
  return controls;
}

// The classes of the library that make objects with data.
const std::vector<std::string> kTypesWithData = {
    "OrbAgent",        "OrbBoneFrames",        "OrbBoneHierarchy", "OrbBonePoints",  "OrbColorFrames",
    "OrbLipsyncCurve", "OrbLodInfo",           "OrbMaterials",     "OrbNormalFrames", "OrbPointFrames",
    "OrbQuantNormalFrames", "OrbQuantPointFrames", "OrbRagdoll", "OrbScripts", "OrbTexUVFrames",
    "OrbTriLinks",     "OrbTriPrims",          "OrbTriangles",     "OrbVertices",
};

// The controls of each page that say the refusal, by the page's class: every one
// that would change the object. (The others do nothing on an object without data:
// the material stages, the levels, a drop-down already at its first entry.)
const std::map<std::string, std::vector<int>> kRefusingControls = {
    {"WEdDialogEditObjectAttrs", {1042}},
    {"WOrbBoneHierarchyDialog", {}},  // a view of the bones
    {"WOrbMaterialsDialog", {1046, 1047, 1048, 1049, 1050, 1053, 1054, 1055, 1056, 1064, 1065, 1066, 1067, 1070, 1072,
                             1073, 1074, 1077, 1080, 1081, 1084, 1126, 1127, 1128, 1129, 1130, 1131, 1132, 1133}},
    {"WOrbRagdollJointsDialog", {1183}},
    {"WOrbRagdollSolidsDialog", {1182}},
    {"WOrbScriptsDialog", {1112, 1115, 1116, 1117, 1119, 1121}},
    {"WOrbTrianglesDialog", {1153, 1154, 1166}},
};

// Blocks whose bytes are not those their stored digest was taken of: the same
// object of every class, and one of a type no class knows, is read-only, and the
// save writes each block back with the digest it came with.
class DigestDiffersObjectTest : public ReadOnlyObjectTest {
 protected:
  void SetUp() override {
    mDigestDiffers = true;
    ReadOnlyObjectTest::SetUp();
  }
};

void ReadOnlyObjectTest::WalkEveryCommandAndPage() {
  std::vector<std::string> sorted = mTypes;
  sorted.erase(std::remove(sorted.begin(), sorted.end(), std::string(kUnknownType)), sorted.end());
  EXPECT_EQ(sorted.size() + mDigestDiffers, mTypes.size());
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, kTypesWithData) << "a class with data is walked here: add it to the list";
  WWindow host;
  ASSERT_TRUE(host.WindowCreate(nullptr, 0, 0, 900, 600, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0));
  uint32_t commandsRefused = 0;
  for (const std::string& type : mTypes) {
    SCOPED_TRACE(type);
    ROrbObject* object = Object("Held" + type);
    ASSERT_NE(object, nullptr);
    FirstUse(object);
    const std::string refusal = *object->OrbObjGetDataRefusal();
    EXPECT_EQ(refusal.rfind(type + "'Held" + type + "' cannot be changed or copied while the workspace is open: its "
                                "data was refused when it was read (",
                            0),
              0u)
        << refusal;
    if (mDigestDiffers)
      EXPECT_NE(refusal.find("(its bytes are not those its stored digest was taken of: the file was damaged)"),
                std::string::npos)
          << refusal;

    // Every command of the class and of its super classes, each name once.
    std::set<std::string> seen;
    for (RClass* cls = object->GetClass(); cls; cls = cls->GetSuper()) {
      for (uint32_t k = 0; k < cls->GetCommandCount(); ++k) {
        const RClass::SRefCmd* command = cls->GetCommandIndexed(k);
        std::string name = *command->name;
        std::string folded = name;
        for (char& ch : folded) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (folded.size() > 9 && folded.compare(folded.size() - 9, 9, "_disabled") == 0) continue;
        if (!seen.insert(folded).second || LeavesTheObject(name.c_str())) continue;
        SCOPED_TRACE(name);
        std::string line = name;
        for (uint32_t p = 0; p < command->parameters.GetCount(); ++p) line += " 0";
        CDatString partner;
        if (object->ExecuteCommand(partner, (name + "_Disabled").c_str())) EXPECT_STREQ(*partner, "1") << "greyed";
        const SActionOutcome outcome =
            Act(object, refusal, [&] { EXPECT_TRUE(object->ExecuteCommandf("%s", line.c_str())); });
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(outcome.fault, "");
        ++commandsRefused;
      }
    }
    CDatString deletable;
    EXPECT_TRUE(object->ExecuteCommand(deletable, "EditDelete_Disabled"));
    EXPECT_STREQ(*deletable, "0") << "Delete stays";

    // Every control of every page of its Edit Object dialog.
    auto* dialog = ObjCast<WEdDialogEditObject>(ED_ObjGetDialogClass(true)->New());
    ASSERT_NE(dialog, nullptr);
    dialog->WindowSetContext(object);
    ASSERT_TRUE(dialog->DialogCreate(&host, false));
    WTabControl* tabs = dialog->EditObjectGetTabs();
    ASSERT_NE(tabs, nullptr);
    std::vector<WWindow*> pages;
    for (TDatTreeIter<WWindow> child(tabs); child; ++child) pages.push_back(*child);
    ASSERT_GE(pages.size(), 1u);
    for (size_t t = 0; t < pages.size(); ++t) {
      const std::string pageClass = pages[t]->GetClass()->GetName();
      SCOPED_TRACE(pageClass);
      // The first page shows from the start: a person clicks the tabs of the others.
      if (SendMessageA(tabs->WindowGetHandle(), TCM_GETCURSEL, 0, 0) != LRESULT(t))
        ScriptedUser::Perform(dialog->WindowGetHandle(), user::Select(int(IDC_ED_EDIT_OBJECT_TABS), int(t)));
      std::vector<int> refused;
      for (HWND control : Controls(pages[t]->WindowGetHandle())) {
        const int id = GetDlgCtrlID(control);
        const std::string kind = ClassOf(control);
        SCOPED_TRACE(kind + " " + std::to_string(id));
        HWND page = pages[t]->WindowGetHandle();
        const win32::UserAction action = strcasecmp(kind.c_str(), WC_LISTVIEWA) == 0 ? user::RightClick(id, -1)
                                         : strcasecmp(kind.c_str(), "ComboBox") == 0 ? user::Select(id, 0)
                                                                                     : user::Click(id);
        const SActionOutcome outcome = Act(object, refusal, [&] { ScriptedUser::Perform(page, action); });
        EXPECT_EQ(outcome.fault, "");
        if (outcome.refused) refused.push_back(id);
      }
      std::sort(refused.begin(), refused.end());
      const auto expected = kRefusingControls.find(pageClass);
      ASSERT_NE(expected, kRefusingControls.end()) << "a page walked here: list its controls that refuse";
      EXPECT_EQ(refused, expected->second);
    }
    delete dialog;
    EXPECT_FALSE(object->OrbItemGetModified());
    EXPECT_FALSE(object->OrbObjRequestModify());
  }
  EXPECT_GT(commandsRefused, 0u);
  EXPECT_FALSE(mFile->OrbItemGetModified()) << "nothing of the file changed";

  // Saved, every block goes back as it was read (the blueprint's, named first).
  if (mDigestDiffers) FirstUse(Object("HeldBlueprint"));
  Object("Keeper")->OrbObjSetModified();
  ASSERT_TRUE(mFile->OrbFileSave());
  EXPECT_EQ(ReadFile(mRoot + "/Objects.orb"), mImage);
}

TEST_F(ReadOnlyObjectTest, EveryCommandAndPageOfEveryClassRefusesAndTheSaveKeepsEachBlock) { WalkEveryCommandAndPage(); }

TEST_F(DigestDiffersObjectTest, EveryCommandAndPageOfEveryClassRefusesAndTheSaveKeepsEachBlock) {
  WalkEveryCommandAndPage();
}

// A block stored with an object of a type that has no data is no less damage when
// its digest differs: it is named at its first use, the object's changes and its
// copy are refused, and the save writes the block back with its digest.
TEST_F(DigestDiffersObjectTest, AnObjectOfATypeWithoutDataIsReadOnlyWhenItsBlockIsDamaged) {
  ROrbObject* held = Object("HeldBlueprint");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(held->GetClass()->OrbObjClassGetDataClass(), nullptr);
  FirstUse(held);
  const std::string refusal = *held->OrbObjGetDataRefusal();
  EXPECT_EQ(refusal, "OrbBlueprint'HeldBlueprint' cannot be changed or copied while the workspace is open: its data was "
                     "refused when it was read (its bytes are not those its stored digest was taken of: the file was "
                     "damaged) and is kept as it was read, to be saved back unchanged");
  const uint32_t count = mFile->TreeGetChildCount();
  for (const char* command : {"EditRename", "EditDuplicate", "EditMove"}) {
    SCOPED_TRACE(command);
    CDatString greyed;
    if (held->ExecuteCommand(greyed, (std::string(command) + "_Disabled").c_str())) EXPECT_STREQ(*greyed, "1");
    const SActionOutcome outcome = Act(held, refusal, [&] { EXPECT_TRUE(held->ExecuteCommandf("%s", command)); });
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.fault, "");
  }
  EXPECT_EQ(mFile->TreeGetChildCount(), count) << "no copy";
  EXPECT_STREQ(held->OrbItemGetName(), "HeldBlueprint");
  Object("Keeper")->OrbObjSetModified();
  const ORB_OkBoxFunc shown = ORB_SetOkBox(nullptr);  // the other blocks are first read by the save
  ASSERT_TRUE(mFile->OrbFileSave());
  ORB_SetOkBox(shown);
  EXPECT_EQ(ReadFile(mRoot + "/Objects.orb"), mImage);
}

// Deleting changes the file, not the block: an object whose block was refused
// goes, block and all, and the other refused blocks stay as they were read.
TEST_F(ReadOnlyObjectTest, AnObjectWhoseBlockWasRefusedMayBeDeleted) {
  ROrbObject* scripts = Object("HeldOrbScripts");
  ASSERT_NE(scripts, nullptr);
  FirstUse(scripts);
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(scripts->ExecuteCommandf("EditDelete"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(Object("HeldOrbScripts"), nullptr);
  EXPECT_TRUE(mFile->OrbItemGetModified());
  // The save reads the blocks not read yet, and they are refused then: their boxes
  // go to the log here.
  const ORB_OkBoxFunc shown = ORB_SetOkBox(nullptr);
  ASSERT_TRUE(mFile->OrbFileSave());
  ORB_SetOkBox(shown);

  ROrbWorkspaceFolder* again = new ROrbWorkspaceFolder;
  again->OrbWorkspaceSetRoot(mRoot.c_str());
  ROrbFile* file = new ROrbFile;
  file->OrbItemSetName(COrbRefString("Objects.orb"));
  file->OrbItemSetParent(again);
  ASSERT_TRUE(again->OrbWorkspaceBeginFileLoading());
  ASSERT_TRUE(file->OrbFileLoad());
  again->OrbWorkspaceEndFileLoading(false);
  EXPECT_EQ(file->TreeGetChildCount(), mTypes.size()) << "the others and Keeper";
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    auto* object = ObjCast<ROrbObject>(*it);
    ASSERT_NE(object, nullptr);
    EXPECT_STRNE(object->OrbObjGetTypeName(), "OrbScripts");
    if (!object->GetClass()->OrbObjClassGetDataClass()) continue;
    EXPECT_EQ(object->OrbObjGetDataVersion(), kNoTypeReads) << object->OrbItemGetName();
    EXPECT_EQ(object->OrbObjGetDataSize(), kBlockBytes) << object->OrbItemGetName();
  }
  delete again;
}

// A block that cannot be read, its file cut by another program after the
// workspace opened: Duplicate says so and makes nothing, where it made an empty
// copy that a save then wrote.
TEST_F(ReadOnlyObjectTest, ADuplicateOfDataThatCannotBeReadIsRefusedByName) {
  ROrbObject* scripts = Object("HeldOrbScripts");
  ASSERT_NE(scripts, nullptr);
  std::vector<uint8_t> cut = mImage;
  cut.resize(ORB_HEADER_SIZE);
  WriteFile(mRoot + "/Objects.orb", cut);
  const uint32_t count = mFile->TreeGetChildCount();
  const size_t before = ScriptedUser::History().size();
  ScriptedUser::Queue(user::Answer(IDOK));
  ASSERT_TRUE(scripts->ExecuteCommandf("EditDuplicate"));
  EXPECT_EQ(ScriptedUser::Pending(), 0u);
  EXPECT_EQ(BoxesSince(before),
            (std::vector<std::string>{
                "Duplicate Object|OrbScripts'HeldOrbScripts' cannot be changed or copied: its data could not be read "
                "from its file (changed, cut short or removed since it was opened, or its block lies outside it); "
                "reload the file first."}));
  EXPECT_EQ(mFile->TreeGetChildCount(), count);
  EXPECT_FALSE(mFile->OrbItemGetModified());
  CDatString greyed;
  EXPECT_TRUE(scripts->ExecuteCommand(greyed, "EditDuplicate_Disabled"));
  EXPECT_STREQ(*greyed, "1");
}

// What is built, copied or imprinted from another object is never built from one
// whose block was refused: its data holds nothing of the file's. Each command
// that takes a refused object as its source (or its destination) refuses in a box
// naming it, and what it was to change stays as it was.
TEST_F(ReadOnlyObjectTest, NothingIsBuiltOrCopiedFromARefusedObject) {
  // A file of sound objects beside the one of refused blocks, never saved.
  auto* sound = new ROrbFile;
  sound->OrbItemSetName(COrbRefString("Sound.orb"));
  sound->OrbItemSetParent(mWorkspace);
  ASSERT_TRUE(MESH_CreateCube(sound, "Cube", 200.0f));
  const auto object = [&](const char* name) {
    return ObjCast<ROrbObject>(sound->OrbItemFindChildNamed(COrbRefString(name), false));
  };
  auto* doll = static_cast<ROrbRagdoll*>(ROrbRagdoll::StaticNew());
  doll->OrbItemSetParent(sound);
  doll->OrbItemSetName(COrbRefString("Doll"));
  doll->OrbObjInitAttributes();
  doll->RagdollGetData(false)->RagdollGetSolids().AddDefault(1);
  doll->RagdollGetData(false)->RagdollGetJoints().AddDefault(1);
  auto* moves = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
  moves->OrbItemSetParent(sound);
  moves->OrbItemSetName(COrbRefString("Moves"));
  moves->OrbObjInitAttributes();
  moves->OrbScriptsGetData(false)->ScriptsAppend("Walk", nullptr);
  auto* lod = static_cast<ROrbLodInfo*>(ROrbLodInfo::StaticNew());
  lod->OrbItemSetParent(sound);
  lod->OrbItemSetName(COrbRefString("SoundLod"));
  lod->OrbObjInitAttributes();
  ROrbObject* model = object("CubeModel");
  auto* triangles = ObjCast<ROrbTriangles>(object("CubeTriangles"));
  ASSERT_TRUE(model && triangles);
  ASSERT_EQ(triangles->TrisGetLevelCount(), 1u);
  for (TDatTreeIter<ROrbTreeItem> it(sound); it; ++it)
    if (auto* o = ObjCast<ROrbObject>(*it)) o->OrbObjClearModified();
  sound->OrbFileClearModified();
  // The model's vertices are the refused ones: whatever is generated from it would
  // reorder them.
  ROrbObject* heldVertices = Object("HeldOrbVertices");
  FirstUse(heldVertices);
  ASSERT_TRUE(model->OrbObjGetAttributes()->AttrTableSetObjectNamed("Vertices", 0, heldVertices));
  model->OrbObjClearModified();
  WWindow host;
  ASSERT_TRUE(host.WindowCreate(nullptr, 0, 0, 900, 600, "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0));
  // Clicks the page's control `id` of the Edit Object dialog of `target`.
  const auto clickOnPage = [&](ROrbObject* target, int id) {
    auto* dialog = ObjCast<WEdDialogEditObject>(ED_ObjGetDialogClass(true)->New());
    dialog->WindowSetContext(target);
    ASSERT_TRUE(dialog->DialogCreate(&host, false));
    WWindow* page = *TDatTreeIter<WWindow>(dialog->EditObjectGetTabs());
    ScriptedUser::Perform(page->WindowGetHandle(), user::Click(id));
    delete dialog;
  };

  const struct {
    const char* what;
    ROrbObject* target;      // the object the command runs on
    std::string command;     // or "page ID": a click on that control of its first page
    const char* source;      // the refused object the command is given
    std::string afterwards;  // text after the refusal's sentence
    std::function<void()> answers;
    std::function<bool()> unchanged;
  } cases[] = {
      {"solids copied from a refused ragdoll", doll, "CopySolidsFromRagdoll", "HeldOrbRagdoll", ".", nullptr,
       [&] { return doll->RagdollGetData(false)->RagdollGetSolids().GetCount() == 1; }},
      {"joints copied from a refused ragdoll", doll, "CopyJointsFromRagdoll", "HeldOrbRagdoll", ".", nullptr,
       [&] { return doll->RagdollGetData(false)->RagdollGetJoints().GetCount() == 1; }},
      {"a ragdoll built from a refused hierarchy", doll, "BuildFromHierarchy", "HeldOrbBoneHierarchy", ".", nullptr,
       [&] { return doll->RagdollGetData(false)->RagdollGetSolids().GetCount() == 1; }},
      {"scripts copied into a refused group", moves, "CopyScripts", "HeldOrbScripts", "; nothing was transferred.",
       [] { ScriptedUser::Queue(user::Select(int(IDC_WIN_SELECT_LIST), 0), user::Click(IDOK)); },
       [&] { return moves->OrbScriptsGetData(false)->ScriptsGetCount() == 1; }},
      {"levels of detail generated from a model whose vertices were refused", lod, "LodGenerate", nullptr,
       "; no levels of detail are made.", nullptr, [&] { return triangles->TrisGetLevelCount() == 1; }},
      {"a level added from refused collapses", triangles, "page 1153", "HeldOrbLodInfo", ".", nullptr,
       [&] { return triangles->TrisGetLevelCount() == 1; }},
      {"a level added from a model whose vertices were refused", triangles, "page 1153", nullptr, ".", nullptr,
       [&] { return triangles->TrisGetLevelCount() == 1; }},
  };
  std::set<ROrbObject*> used{heldVertices};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ROrbObject* refused = c.source ? Object(c.source) : heldVertices;
    ASSERT_NE(refused, nullptr);
    if (used.insert(refused).second) FirstUse(refused);
    gEntryChoice = c.command == "LodGenerate" ? static_cast<RObject*>(model) : static_cast<RObject*>(refused);
    // The triangles find the collapses by their attribute; the sound ones name a
    // source model whose vertices were refused.
    ASSERT_TRUE(triangles->OrbObjGetAttributes()->AttrTableSetObjectNamed(
        "LodInfo", 0, c.source && std::string(c.source) == "HeldOrbLodInfo" ? refused : lod));
    ASSERT_TRUE(lod->OrbObjGetAttributes()->AttrTableSetObjectNamed("SourceModel", 0, model));
    triangles->OrbObjClearModified();
    lod->OrbObjClearModified();
    const size_t before = ScriptedUser::History().size();
    if (c.answers) c.answers();
    ScriptedUser::Queue(user::Answer(IDOK));
    if (c.command.rfind("page ", 0) == 0)
      clickOnPage(c.target, std::atoi(c.command.c_str() + 5));
    else
      EXPECT_TRUE(c.target->ExecuteCommandf("%s", c.command.c_str()));
    EXPECT_EQ(ScriptedUser::Pending(), 0u);
    ScriptedUser::TakePending();
    EXPECT_EQ(BoxesSince(before).size(), 1u);
    EXPECT_EQ(BoxesSince(before).empty() ? "" : BoxesSince(before).back().substr(BoxesSince(before).back().find('|') + 1),
              std::string(*refused->OrbObjGetDataRefusal()) + c.afterwards);
    EXPECT_TRUE(c.unchanged());
    EXPECT_FALSE(refused->OrbItemGetModified());
    EXPECT_FALSE(c.target->OrbItemGetModified());
  }

  // The batch generation says which triangles it leaves out and why.
  ROrbObject* heldTriangles = Object("HeldOrbTriangles");
  FirstUse(heldTriangles);
  LogLines log;
  triangles->OrbObjGetAttributes()->AttrTableRemove(triangles->OrbObjGetAttributes()->AttrTableFind("LodInfo", 0));
  triangles->OrbObjClearModified();
  ASSERT_TRUE(mWorkspace->ExecuteCommandf("MegaLOD"));
  EXPECT_TRUE(log.Contains("MegaLod : CubeTriangles gets no LOD info: " + std::string(*heldVertices->OrbObjGetDataRefusal())));
  EXPECT_TRUE(log.Contains("MegaLod : HeldOrbTriangles gets no LOD info: " +
                           std::string(*heldTriangles->OrbObjGetDataRefusal())));
  EXPECT_EQ(object("CubeLod"), nullptr) << "nothing is made for them";
  EXPECT_EQ(triangles->TrisGetLevelCount(), 1u);
}

}  // namespace edreadonly
