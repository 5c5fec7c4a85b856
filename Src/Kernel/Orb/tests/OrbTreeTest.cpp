/*
 * Tests the workspace tree: the events posted as items are relinked, renamed and deleted; the
 * fixed number of event-spy slots; full names and lookups; the per-type name index; the object id
 * table; modified state and the modify lock; and duplicating an object. Each test builds its items
 * under a TempWorkspace, whose destructor deletes the tree and its folder on disk. Spies are
 * declared before the workspace so they outlive it. The folder test runs a table of changes and,
 * after each one, compares every folder's kept modified state with a fresh recursive walk of its
 * files and with the expected states.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Core/Disk.h"
#include "Orb/ObjectId.h"
#include "OrbTestSupport.h"

using namespace TRV;
using namespace orbtest;

TEST(OrbTreeTest, EventsFollowParentChanges) {
  EventLog spy;  // outlives the workspace, which posts while it closes
  TempWorkspace ws;
  ws->OrbWorkspaceAddEventSpy(&spy);
  ROrbFolder* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  folder->OrbItemSetName(COrbRefString("F"));
  EXPECT_TRUE(spy.events.empty()) << "a node without a parent posts nothing";
  folder->OrbItemSetParent(ws.Get());
  ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(folder);
  ROrbFile* second = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  second->OrbItemSetParent(folder);
  // Drops the events of the setup so the counts below cover only the relinking.
  spy.events.clear();

  file->OrbItemSetParent(folder);  // to its own parent: moves to the end
  // Relinking to the same parent posts exactly two events, unlinking then linked, and leaves the
  // item last.
  ASSERT_EQ(spy.events.size(), 2u);
  EXPECT_EQ(spy.events[0].event, ROrbTreeItem::ORB_EVENT_UNLINKING);
  EXPECT_EQ(spy.events[1].event, ROrbTreeItem::ORB_EVENT_LINKED);
  EXPECT_EQ(folder->TreeGetLastChild(), file);

  file->OrbItemSetName(COrbRefString("a.orb"));
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
  ws->OrbItemSetName(COrbRefString("Renamed"));
  EXPECT_EQ(spy.Count(ws.Get(), ROrbTreeItem::ORB_EVENT_RENAMED), 0) << "the workspace's own events are not posted";

  spy.events.clear();
  // Deleting a folder posts an unlinking event for each child and one for itself; each is counted
  // once.
  delete folder;
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
  EXPECT_EQ(spy.Count(second, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
  EXPECT_EQ(spy.Count(folder, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
}

TEST(OrbTreeTest, EventSpySlots) {
  TempWorkspace ws;
  EventLog spies[33];
  // There are 32 slots, with handles 1 to 32 handed out in order; a 33rd spy and a null spy are
  // both refused with 0.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(&spies[i]), uint32_t(i + 1));
  EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(&spies[32]), 0u);
  EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(nullptr), 0u);
  ws->OrbWorkspaceRemoveEventSpy(5);
  // Handles 0 and 33 lie outside 1 to 32 and change nothing; only slot 5 was freed, so the next
  // add gets 5.
  ws->OrbWorkspaceRemoveEventSpy(0);
  ws->OrbWorkspaceRemoveEventSpy(33);
  EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(&spies[32]), 5u);
}

TEST(OrbTreeTest, FullNamesAndFinding) {
  TempWorkspace ws;
  ROrbFolder* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  folder->OrbItemSetParent(ws.Get());
  folder->OrbItemSetName(COrbRefString("Sub"));
  ROrbFile* top = ws.AddFile("top.orb");
  ROrbFile* inner = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  inner->OrbItemSetParent(folder);
  inner->OrbItemSetName(COrbRefString("inner.orb"));
  RTestPlain* object = NewObject<RTestPlain>(inner, "Obj");

  EXPECT_STREQ(*top->OrbItemGetFullName(false), "top.orb");
  // A full name with the root puts the workspace root in front of the relative name, with a
  // backslash between.
  EXPECT_EQ(std::string(*top->OrbItemGetFullName(true)), ws.Root() + "\\top.orb");
  EXPECT_STREQ(*object->OrbItemGetFullName(false), "Sub\\inner.orb\\Obj");
  EXPECT_STREQ(*object->RefPtrOwnerGetName(), "Object: TestPlain'Obj' (Sub\\inner.orb)");
  EXPECT_STREQ(*inner->RefPtrOwnerGetName(), "File: Sub\\inner.orb");
  EXPECT_STREQ(*folder->RefPtrOwnerGetName(), "Folder: Sub");
  EXPECT_EQ(object->OrbItemGetWorkspace(), ws.Get());

  // The search ignores case only when asked to, and it reaches an object two levels down, inside a
  // folder's file.
  EXPECT_EQ(ws->OrbItemFindChildNamed(COrbRefString("OBJ"), false), nullptr);
  EXPECT_EQ(ws->OrbItemFindChildNamed(COrbRefString("OBJ"), true), object);
  // The path is given with forward slashes and in another case, yet it still finds the file.
  EXPECT_EQ(ROrbFile::StaticFindFile(ws.Get(), ws.PathOf("SUB/INNER.ORB").c_str()), inner);
  EXPECT_EQ(ROrbFile::StaticFindFile(ws.Get(), ws.PathOf("none.orb").c_str()), nullptr);

  struct Case {
    ROrbTreeItem* item;
    bool expanded;
    uint32_t index;
  } images[] = {{top, false, 1}, {folder, true, 3}, {folder, false, 4}, {ws.Get(), false, 9}};
  for (const Case& c : images) EXPECT_EQ(c.item->OrbItemGetImageListIndex(c.expanded), c.index);
}

TEST(OrbTreeTest, NameIndexFollowsRenames) {
  COrbRefString type("TestPlain");
  RTestPlain* unnamed = static_cast<RTestPlain*>(RTestPlain::StaticNew());
  // An object that was never named is not in the index, so the lookup of an empty name finds
  // nothing.
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("")), nullptr) << "never named: not filed";
  RTestPlain* a = NewObject<RTestPlain>(nullptr, "IndexOld");
  // Names are looked up without regard to case: "indexold" finds the object named "IndexOld".
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("indexold")), a);
  a->OrbItemSetName(COrbRefString("IndexNew"));
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexOld")), nullptr);
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), a);
  // The index is kept per type: the same name under TestThing finds nothing.
  EXPECT_EQ(ROrbObject::StaticFindObject(COrbRefString("TestThing"), COrbRefString("IndexNew")), nullptr);
  RTestPlain* b = NewObject<RTestPlain>(nullptr, "IndexNew");
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), b) << "the one named last";
  delete b;
  // Deleting the later holder of a name gives the name back to the earlier one.
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), a);
  delete a;
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), nullptr);
  delete unnamed;
}

TEST(OrbTreeTest, ObjectIdsResolveToLiveObjectsOnly) {
  RTestPlain* a = NewObject<RTestPlain>(nullptr, "IdA");
  RTestPlain* b = NewObject<RTestPlain>(nullptr, "IdB");
  uint32_t ida = ORB_ObjectGetId(a), idb = ORB_ObjectGetId(b);
  EXPECT_NE(ida, 0u);
  EXPECT_NE(ida, idb);
  EXPECT_EQ(ORB_ObjectFromId(ida), a);
  EXPECT_EQ(ORB_ObjectFromId(0), nullptr);
  EXPECT_EQ(ORB_ObjectGetId(nullptr), 0u);
  // One past the issued count is an id never handed out, and it resolves to null.
  EXPECT_EQ(ORB_ObjectFromId(ORB_ObjectIdIssuedCount() + 1), nullptr);
  delete a;
  EXPECT_EQ(ORB_ObjectFromId(ida), nullptr);
  RTestPlain* c = NewObject<RTestPlain>(nullptr, "IdC");
  EXPECT_GT(ORB_ObjectGetId(c), idb) << "ids are never reused";
  // Moves b's id to c: from now on c answers to idb, and deleting b no longer retires it; only
  // deleting c does.
  ORB_ObjectIdMove(b, c);
  EXPECT_EQ(ORB_ObjectFromId(idb), c) << "the successor answers to the old id";
  EXPECT_EQ(ORB_ObjectGetId(c), idb);
  delete b;
  EXPECT_EQ(ORB_ObjectFromId(idb), c);
  delete c;
  EXPECT_EQ(ORB_ObjectFromId(idb), nullptr);

  // Pages of retired ids are given back; ids keep counting.
  std::vector<RTestPlain*> many;
  // Enough objects to fill pages of ids; once all are deleted, even the first id resolves to null.
  for (int i = 0; i < 10000; ++i) many.push_back(static_cast<RTestPlain*>(RTestPlain::StaticNew()));
  uint32_t first = ORB_ObjectGetId(many.front());
  for (RTestPlain* p : many) delete p;
  EXPECT_EQ(ORB_ObjectFromId(first), nullptr);
}

TEST(OrbTreeTest, ModifiedStateAndModifyLock) {
  EventLog spy;  // outlives the workspace, which posts while it closes
  TempWorkspace ws;
  ws->OrbWorkspaceAddEventSpy(&spy);
  ROrbFile* file = ws.AddFile("m.orb");
  RTestPlain* object = NewObject<RTestPlain>(file, "M");
  EXPECT_FALSE(file->OrbItemGetModified());
  // Modifying an object marks its file and every folder above it, and each of object and file
  // posts one modified event.
  EXPECT_TRUE(object->OrbObjSetModified());
  EXPECT_TRUE(object->OrbItemGetModified());
  EXPECT_TRUE(file->OrbItemGetModified());
  EXPECT_TRUE(ws->OrbItemGetModified()) << "a folder is modified when a file below it is";
  EXPECT_EQ(spy.Count(object, ROrbTreeItem::ORB_EVENT_MODIFIED), 1);
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_MODIFIED), 1);

  RTestPlain* locked = NewObject<RTestPlain>(file, "L");
  locked->OrbObjSetModifyLock(true);
  spy.events.clear();
  // A locked object refuses to be marked modified and posts no event.
  EXPECT_FALSE(locked->OrbObjSetModified());
  EXPECT_FALSE(locked->OrbItemGetModified());
  EXPECT_TRUE(spy.events.empty());
}

namespace {

// A folder's modified state as the tree itself says it: a file or folder among its
// children is modified, folders asked the same way, recursively.
bool WalkModified(ROrbTreeItem* folder) {
  // Only files count directly; folders are asked recursively, and other children such as objects
  // are passed over.
  for (TDatTreeIter<ROrbTreeItem> it(folder); it; ++it) {
    if (ObjCast<ROrbFolder>(*it) ? WalkModified(*it) : ObjCast<ROrbFile>(*it) && it->OrbItemGetModified())
      return true;
  }
  return false;
}

// Every folder at or below `item` whose kept state differs from the walk, as
// lines "name: kept 0" or "name: kept 1".
std::string KeptDiffersFromWalk(ROrbTreeItem* item) {
  std::string differ;
  // Empty output means every folder at or below `item` agrees with the walk.
  if (ObjCast<ROrbFolder>(item) && item->OrbItemGetModified() != WalkModified(item))
    differ += std::string(item->OrbItemGetName()) + (item->OrbItemGetModified() ? ": kept 1\n" : ": kept 0\n");
  for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) differ += KeptDiffersFromWalk(*it);
  return differ;
}

ROrbFolder* NewFolder(ROrbTreeItem* parent, const char* name, const std::string& path) {
  ROrbFolder* folder = static_cast<ROrbFolder*>(ROrbFolder::StaticNew());
  folder->OrbItemSetParent(parent);
  folder->OrbItemSetName(COrbRefString(name));
  // Also makes the folder on disk, and fails the test when that cannot be done.
  EXPECT_TRUE(DISK_MakeFolder(path.c_str()));
  return folder;
}

}  // namespace

// Folders keep their modified state as the tree changes, instead of walking their
// subtree at every question: after each change the kept state of every folder is
// the walked one.
TEST(OrbTreeTest, FoldersKeepTheModifiedStateTheWalkFinds) {
  TempWorkspace ws;
  //   Test / Art / Deep / d.orb
  //          Art / a.orb
  //          Props / p.orb
  //          r.orb
  ROrbFolder* art = NewFolder(ws.Get(), "Art", ws.PathOf("Art"));
  ROrbFolder* deep = NewFolder(art, "Deep", ws.PathOf("Art/Deep"));
  ROrbFolder* props = NewFolder(ws.Get(), "Props", ws.PathOf("Props"));
  // Each file gets one TestPlain child, which is the child `object` below returns.
  auto addFile = [](ROrbTreeItem* parent, const char* name) {
    ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(parent);
    file->OrbItemSetName(COrbRefString(name));
    NewObject<RTestPlain>(file, "Thing");
    return file;
  };
  ROrbFile* d = addFile(deep, "d.orb");
  ROrbFile* a = addFile(art, "a.orb");
  ROrbFile* p = addFile(props, "p.orb");
  ROrbFile* r = ws.AddFile("r.orb");
  ROrbFile* loose = nullptr;      // a file made and dropped on the way
  ROrbFolder* spare = nullptr;    // a folder made and moved on the way
  auto reload = [&](ROrbFile* file) {
    ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
    ASSERT_TRUE(file->OrbFileLoad());
    ws->OrbWorkspaceEndFileLoading(false);
  };
  auto object = [](ROrbFile* file) { return ObjCast<ROrbObject>(file->TreeGetFirstChild()); };

  struct Step {
    const char* what;
    std::function<void()> change;
    bool workspace, art, deep, props;  // the folders' modified states after it
  };
  // Traced: modifying d's object marks Deep, Art and the workspace; saving d clears Deep, but Art
  // and the workspace stay modified while a.orb is, until it is saved too.
  const Step steps[] = {
      {"nothing modified yet", [] {}, false, false, false, false},
      {"modify an object deep down", [&] { object(d)->OrbObjSetModified(); }, true, true, true, false},
      {"modify a second file of the same branch", [&] { a->OrbFileSetModified(); }, true, true, true, false},
      {"save the deep file", [&] { ASSERT_TRUE(d->OrbFileSave()); }, true, true, false, false},
      {"save the other", [&] { ASSERT_TRUE(a->OrbFileSave()); }, false, false, false, false},
      {"add a modified file", [&] {
         loose = addFile(props, "new.orb");
         loose->OrbFileSetModified();
       }, true, false, false, true},
      {"rename it", [&] { loose->OrbItemSetName(COrbRefString("renamed.orb")); }, true, false, false, true},
      {"move it deep down", [&] { loose->OrbItemSetParent(deep); }, true, true, true, false},
      {"move it without events", [&] { loose->TreeSetParent(props, true); }, true, false, false, true},
      {"remove it", [&] {
         delete loose;
         loose = nullptr;
       }, false, false, false, false},
      {"a modified file in a new folder", [&] {
         spare = NewFolder(art, "Spare", ws.PathOf("Art/Spare"));
         addFile(spare, "s.orb")->OrbFileSetModified();
       }, true, true, false, false},
      {"move the folder under another", [&] { spare->OrbItemSetParent(props); }, true, false, false, true},
      {"move the folder into the deep one", [&] { spare->TreeSetParent(deep); }, true, true, true, false},
      {"remove the folder", [&] {
         delete spare;
         spare = nullptr;
       }, false, false, false, false},
      {"modify, save, modify again", [&] {
         object(p)->OrbObjSetModified();
         ASSERT_TRUE(p->OrbFileSave());
         object(p)->OrbObjSetModified();
       }, true, false, false, true},
      {"reload it", [&] { reload(p); }, false, false, false, false},
      {"a modified file at the top", [&] { r->OrbFileSetModified(); }, true, false, false, false},
      {"its change taken back", [&] { r->OrbFileClearModified(); }, false, false, false, false},
      {"modify two, reload one", [&] {
         object(d)->OrbObjSetModified();
         a->OrbFileSetModified();
         reload(d);
       }, true, true, false, false},
      {"a folder moved away with its modified file", [&] { art->OrbItemSetParent(nullptr); }, false, true, false, false},
      {"and back", [&] { art->OrbItemSetParent(ws.Get()); }, true, true, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(KeptDiffersFromWalk(ws.Get()), "");
    // Art is checked on its own as well, because the walk from the workspace cannot reach it while
    // it is detached.
    EXPECT_EQ(KeptDiffersFromWalk(art), "");
    EXPECT_EQ(ws->OrbItemGetModified(), step.workspace);
    EXPECT_EQ(art->OrbItemGetModified(), step.art);
    EXPECT_EQ(deep->OrbItemGetModified(), step.deep);
    EXPECT_EQ(props->OrbItemGetModified(), step.props);
  }
}

TEST(OrbTreeTest, DuplicateCopiesAttributesAndData) {
  TempWorkspace ws;
  ROrbFile* file = ws.AddFile("d.orb");
  RTestPlain* target = NewObject<RTestPlain>(file, "Target");
  RTestThing* body = NewObject<RTestThing>(file, "Body");
  body->OrbObjGetAttributes()->AttrTableSetIntNamed("Count", 0, 4);
  uint32_t hidden = body->OrbObjGetAttributes()->AttrTableFindOrAdd("Hidden", 0);
  body->OrbObjGetAttributes()->AttrTableSetFlags(hidden, IOrbAttrTable::ATTR_FLAG_NOSAVE);
  RTestThingData* data = body->Data();
  data->names = {COrbRefString("Bone")};
  data->objects = {ORB_ObjectGetId(target)};
  data->payload = {1, 2, 3};
  // Cleared so the copy's modified state below comes from the duplicate alone.
  body->OrbObjClearModified();

  RTestThing* copy = static_cast<RTestThing*>(body->OrbObjDuplicate());
  ASSERT_NE(copy, nullptr);
  // The copy takes the name with "_COPY" added, goes last under the same parent, is modified and
  // has its attributes set up once.
  EXPECT_STREQ(copy->OrbItemGetName(), "Body_COPY");
  EXPECT_EQ(copy->OrbItemGetParent(), file);
  EXPECT_EQ(file->TreeGetLastChild(), copy);
  EXPECT_TRUE(copy->OrbItemGetModified());
  EXPECT_EQ(copy->initCalls, 1);
  EXPECT_EQ(copy->OrbObjGetAttributes()->AttrTableGetIntNamed("Count", 0, 0), 4);
  // An attribute flagged NOSAVE is not carried over to the copy.
  EXPECT_EQ(copy->OrbObjGetAttributes()->AttrTableFind("Hidden", 0), 0u);
  EXPECT_EQ(ROrbObject::StaticFindObject(COrbRefString("TestThing"), COrbRefString("Body_COPY")), copy);
  RTestThingData* copied = copy->Data(true);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, data);
  EXPECT_EQ(copied->names, data->names);
  // The data is a new instance with equal contents; object ids are kept as they were, not
  // remapped.
  EXPECT_EQ(copied->objects, data->objects) << "references stay live values";
  EXPECT_EQ(copied->payload, data->payload);
}
