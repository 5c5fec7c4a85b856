// A store whose records disagree with each other: a project that lists an item
// whose record names another project, a project whose list lost an item whose
// record still names it. Each is named where it is met, and nothing is written
// from it: no second item of a lost name, no item taken for another project's.
#include <filesystem>
#include <map>
#include <string>

#include "VssTestSupport.h"
#include "vss/SsAuto.h"
#include "vss/VssStore.h"

namespace {

using vsstest::Bstr;
using vsstest::ReadFile;
using vsstest::Ref;
using vsstest::WriteFile;

// Every file of the data folder but its lock, with its bytes.
std::map<std::string, std::string> DataFiles(const std::string& db) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(db + "/data"))
    if (entry.path().filename() != "lock") files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

// $/Art (item 2) holding Body.orb (3), $/Props (4) holding Crate.orb (5).
class VssStoreNumbers : public vsstest::ScratchDatabase {
 protected:
  void SetUp() override {
    ScratchDatabase::SetUp();
    Ref<IVSSDatabase> db(Open("alice", "wonder"));
    ASSERT_TRUE(db);
    Ref<IVSSItem> root(Item(db.p, "$/"));
    ASSERT_EQ(root->put_LocalSpec(Bstr(mWork)), S_OK);
    for (const char* project : {"Art", "Props"}) {
      Ref<IVSSItem> sub;
      ASSERT_EQ(root->NewSubproject(Bstr(project), Bstr(""), &sub), S_OK);
      std::filesystem::create_directories(mWork + "/" + project);
      const std::string file = mWork + "/" + project + (project[0] == 'A' ? "/Body.orb" : "/Crate.orb");
      WriteFile(file, project);
      Ref<IVSSItem> added;
      ASSERT_EQ(sub->Add(Bstr(file), Bstr(""), 0, &added), S_OK);
    }
    ASSERT_NE(ReadFile(Record(3)).find("Name=\"Body.orb\""), std::string::npos);
    ASSERT_NE(ReadFile(Record(5)).find("Name=\"Crate.orb\""), std::string::npos);
  }
  std::string Record(int id) const { return mDbFolder + "/data/0000000" + std::to_string(id) + ".item"; }
  static void Change(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = ReadFile(path);
    ASSERT_NE(bytes.find(from), std::string::npos) << from;
    bytes.replace(bytes.find(from), from.size(), to);
    WriteFile(path, bytes);
  }
};

// $/Art lists Crate.orb, whose record names $/Props: a look-up in $/Art is
// refused as damaged, naming $/Art's record and the item, and never answers
// with an item of another project.
TEST_F(VssStoreNumbers, AChildThatNamesAnotherProjectIsNamed) {
  Change(Record(2), "Children=3\n", "Children=3,5\n");
  Change(Record(2), "Version=2\n", "Version=3\n");  // a change for each child
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  const std::map<std::string, std::string> before = DataFiles(mDbFolder);
  for (const char* spec : {"$/Art/Crate.orb", "$/Art/Legs.orb"}) {
    SCOPED_TRACE(spec);
    SetErrorInfo(0, nullptr);
    IVSSItem* item = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(db->get_VSSItem(Bstr(spec), VARIANT_FALSE, &item), VSS_E_DAMAGED);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(vsstest::ErrorText(), "the record " + Record(2) + " is damaged: it lists the item " + Record(5) +
                                        " (\"Crate.orb\"), whose record names another project (4)");
  }
  // The item is still its own project's.
  Ref<IVSSItem> crate(Item(db.p, "$/Props/Crate.orb"));
  EXPECT_TRUE(crate);
  EXPECT_EQ(DataFiles(mDbFolder), before);
}

// $/Art's list lost Body.orb: an Add or a new sub-project of that name is
// refused as damaged, naming the item and the project, and nothing is written;
// another name is added as ever.
TEST_F(VssStoreNumbers, AProjectThatLostAChildTakesNoSecondItemOfItsName) {
  Change(Record(2), "Children=3\n", "Children=\n");
  Ref<IVSSDatabase> db(Open("alice", "wonder"));
  Ref<IVSSItem> art(Item(db.p, "$/Art"));
  ASSERT_TRUE(art);
  const std::string said = "the project $/Art does not list its item 00000003 \"Body.orb\", whose record names it "
                           "as its project";
  struct Case {
    const char* what;
    const char* name;  // of the new item; "BODY.ORB" is Body.orb in other letters
    bool project;
  } cases[] = {{"Add", "Body.orb", false}, {"Add in other letters", "BODY.ORB", false}, {"New sub-project", "Body.orb", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = mWork + "/Art/" + c.name;
    WriteFile(local, "a second Body.orb");
    const std::map<std::string, std::string> before = DataFiles(mDbFolder);
    SetErrorInfo(0, nullptr);
    Ref<IVSSItem> made;
    testing::internal::CaptureStderr();
    const HRESULT hr = c.project ? art->NewSubproject(Bstr(c.name), Bstr(""), &made)
                                 : art->Add(Bstr(local), Bstr(""), 0, &made);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hr, VSS_E_DAMAGED);
    EXPECT_FALSE(made);
    EXPECT_EQ(vsstest::ErrorText(), said);
    EXPECT_EQ(DataFiles(mDbFolder), before) << "something was written";
  }
  WriteFile(mWork + "/Art/Legs.orb", "legs");
  Ref<IVSSItem> legs;
  EXPECT_EQ(art->Add(Bstr(mWork + "/Art/Legs.orb"), Bstr(""), 0, &legs), S_OK);
}

}  // namespace
