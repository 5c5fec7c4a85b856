// The file-category node's commands: the class description and deleting every
// object of exactly the category's class from its file.
#include <memory>

#include "EdWorkspaceFixture.h"
#include "Editor/EdOrbFileCategory.h"
#include "Orb/AttrTable.h"
#include "win32/TestDriver.h"
#include "win32/Windows.h"

using namespace TRV;
using edtest::RTreePlain;
using edtest::RTreeThing;
using edtest::RTreeThingVariant;
using win32::ScriptedUser;
namespace user = win32::user;

namespace {

class FileCategoryTest : public edtest::WorkspaceFixture {
 protected:
  // The category of `cls` in the file at `path`.
  std::unique_ptr<REdOrbFileCategory> Category(const char* path, RClass* cls) {
    // A cls that is not an object class makes ObjCast give null, which the category receives.
    return std::unique_ptr<REdOrbFileCategory>(new REdOrbFileCategory(File(path), ObjCast<ROrbObjectClass>(cls)));
  }
  // Runs "<command>_Disabled" and reads its text as a number: 1 is greyed, 0 is enabled. The query
  // itself must succeed.
  static int Disabled(RObject* target, const char* command) {
    CDatString result;
    EXPECT_TRUE(target->ExecuteCommandf(result, "%s_Disabled", command));
    return std::atoi(*result);
  }
  // Only message boxes are kept; other shown boxes are skipped.
  static std::vector<win32::ShownBox> Boxes() {
    std::vector<win32::ShownBox> boxes;
    for (const win32::ShownBox& box : ScriptedUser::History())
      if (box.kind == win32::ShownBox::Kind::MessageBox) boxes.push_back(box);
    return boxes;
  }
};

TEST_F(FileCategoryTest, ShowClassDescriptionOnlyWhenThereIsOne) {
  auto things = Category("Art/Body.orb", RTreeThing::StaticGetClass());
  auto plain = Category("Art/Body.orb", RTreePlain::StaticGetClass());
  EXPECT_EQ(Disabled(things.get(), "EditShowClassDesc"), 0);
  // RTreePlain has no class description, so the command is greyed.
  EXPECT_EQ(Disabled(plain.get(), "EditShowClassDesc"), 1);
  // The OK answer is queued before the command, so the box it shows is closed by the scripted
  // user.
  ScriptedUser::Queue(user::Answer(IDOK));
  ASSERT_TRUE(things->ExecuteCommandf("EditShowClassDesc"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Description");
  EXPECT_EQ(Boxes()[0].text, "Category: Test Thing\nType: TreeThing\n\nDescription:\nA thing of the tree tests.");
  // Running the command leaves the object's class unchanged.
  EXPECT_STREQ(things->GetClass()->GetName(), "REdOrbFileCategory");
}

TEST_F(FileCategoryTest, DeleteAllTakesExactlyTheClassAndNullsReferences) {
  // Body.orb must be checked out before anything in it can be deleted.
  CheckOutAs("artist", "artist", "Art/Body.orb");
  ROrbFile* body = File("Art/Body.orb");
  // An object of the variant class. The delete must leave it, as it takes only exactly RTreeThing.
  AddObject(body, RTreeThingVariant::StaticGetClass(), "Variant");
  IOrbAttrTable* attributes = ObjCast<ROrbObject>(Item("Art/Body.orb/Note"))->OrbObjGetAttributes();
  const uint32_t handle = attributes->AttrTableFindOrAdd("Target", 0);
  // Note's Target points at Arm, so deleting Arm must clear this reference.
  ASSERT_TRUE(attributes->AttrTableSetObject(handle, ObjCast<ROrbObject>(Item("Art/Body.orb/Arm"))));
  // Cleared so that the check at 476 shows the delete marked the file.
  body->OrbFileClearModified();

  auto things = Category("Art/Body.orb", RTreeThing::StaticGetClass());
  auto variants = Category("Art/Body.orb", RTreeThingVariant::StaticGetClass());
  EXPECT_EQ(Disabled(things.get(), "EditDeleteAll"), 0);
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(things->ExecuteCommandf("EditDeleteAll"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Delete All");
  EXPECT_EQ(Boxes()[0].text, "Are you sure you want to delete all Test Thing objects within Body.orb?");
  // Arm and Leg are RTreeThing objects and go. Variant and Note are of other classes and stay.
  EXPECT_EQ(Item("Art/Body.orb/Arm"), nullptr);
  EXPECT_EQ(Item("Art/Body.orb/Leg"), nullptr);
  EXPECT_NE(Item("Art/Body.orb/Variant"), nullptr);
  EXPECT_NE(Item("Art/Body.orb/Note"), nullptr);
  EXPECT_EQ(attributes->AttrTableGetObject(handle, nullptr), nullptr);
  EXPECT_TRUE(body->OrbItemGetModified());
  // With no RTreeThing left, the command greys itself. The variant category still has its object
  // and stays enabled.
  EXPECT_EQ(Disabled(things.get(), "EditDeleteAll"), 1);
  EXPECT_EQ(Disabled(variants.get(), "EditDeleteAll"), 0);
}

TEST_F(FileCategoryTest, DeleteAllAsksByTypeNameAndMarksTheFileAfterYes) {
  // Sword.orb holds no RTreeThing, so the things category starts greyed.
  ROrbFile* sword = File("Props/Sword.orb");  // not under source control
  auto plain = Category("Props/Sword.orb", RTreePlain::StaticGetClass());
  auto things = Category("Props/Sword.orb", RTreeThing::StaticGetClass());
  // That value is 1 because the class has no objects here; the file itself may be modified.
  EXPECT_EQ(Disabled(things.get(), "EditDeleteAll"), 1);

  // Answering No leaves both the object and the file's mark untouched.
  ScriptedUser::Queue(user::Answer(IDNO));
  ASSERT_TRUE(plain->ExecuteCommandf("EditDeleteAll"));
  EXPECT_EQ(Boxes().back().text, "Are you sure you want to delete all TreePlain objects within Sword.orb?");
  EXPECT_NE(Item("Props/Sword.orb/Blade"), nullptr);
  EXPECT_FALSE(sword->OrbItemGetModified());

  // Run by name although nothing is there: the file is still marked.
  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(things->ExecuteCommandf("EditDeleteAll"));
  EXPECT_TRUE(sword->OrbItemGetModified());
  EXPECT_NE(Item("Props/Sword.orb/Blade"), nullptr);

  ScriptedUser::Queue(user::Answer(IDYES));
  ASSERT_TRUE(plain->ExecuteCommandf("EditDeleteAll"));
  EXPECT_EQ(Item("Props/Sword.orb/Blade"), nullptr);
  // One box for each of the three runs: No, Yes on the empty class, and Yes on RTreePlain.
  EXPECT_EQ(Boxes().size(), 3u);
}

TEST_F(FileCategoryTest, DeleteAllDoesNothingOnAFileThatMayNotBeModified) {
  ROrbFile* head = File("Art/Head.orb");  // checked out by alice and bob only
  ASSERT_FALSE(head->OrbFileRequestModify());
  auto things = Category("Art/Head.orb", RTreeThing::StaticGetClass());
  // The command is not greyed here, yet running it shows no box and changes nothing, because the
  // file refuses modification.
  EXPECT_EQ(Disabled(things.get(), "EditDeleteAll"), 0);
  ASSERT_TRUE(things->ExecuteCommandf("EditDeleteAll"));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(Item("Art/Head.orb/Face"), nullptr);
  EXPECT_FALSE(head->OrbItemGetModified());
}

TEST_F(FileCategoryTest, CopiesAndEmptyCategories) {
  auto things = Category("Art/Body.orb", RTreeThing::StaticGetClass());
  // A copy keeps both the file and the class.
  REdOrbFileCategory copy(*things);
  EXPECT_EQ(copy.CategoryGetFile(), File("Art/Body.orb"));
  EXPECT_EQ(copy.CategoryGetClass(), RTreeThing::StaticGetClass());
  // A category made through its class record has no file and no class. Both commands are greyed
  // and, when run, return true without showing a box.
  std::unique_ptr<RObject> made(REdOrbFileCategory::StaticGetClass()->New());
  REdOrbFileCategory* empty = ObjCast<REdOrbFileCategory>(made.get());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->CategoryGetFile(), nullptr);
  EXPECT_EQ(Disabled(empty, "EditDeleteAll"), 1);
  EXPECT_EQ(Disabled(empty, "EditShowClassDesc"), 1);
  ASSERT_TRUE(empty->ExecuteCommandf("EditDeleteAll"));
  ASSERT_TRUE(empty->ExecuteCommandf("EditShowClassDesc"));
  EXPECT_TRUE(Boxes().empty());
  *empty = copy;
  EXPECT_EQ(empty->CategoryGetClass(), RTreeThing::StaticGetClass());
}

}  // namespace
