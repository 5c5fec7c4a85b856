#include <gtest/gtest.h>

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
  spy.events.clear();

  file->OrbItemSetParent(folder);  // to its own parent: moves to the end
  ASSERT_EQ(spy.events.size(), 2u);
  EXPECT_EQ(spy.events[0].event, ROrbTreeItem::ORB_EVENT_UNLINKING);
  EXPECT_EQ(spy.events[1].event, ROrbTreeItem::ORB_EVENT_LINKED);
  EXPECT_EQ(folder->TreeGetLastChild(), file);

  file->OrbItemSetName(COrbRefString("a.orb"));
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_RENAMED), 1);
  ws->OrbItemSetName(COrbRefString("Renamed"));
  EXPECT_EQ(spy.Count(ws.Get(), ROrbTreeItem::ORB_EVENT_RENAMED), 0) << "the workspace's own events are not posted";

  spy.events.clear();
  delete folder;
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
  EXPECT_EQ(spy.Count(second, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
  EXPECT_EQ(spy.Count(folder, ROrbTreeItem::ORB_EVENT_UNLINKING), 1);
}

TEST(OrbTreeTest, EventSpySlots) {
  TempWorkspace ws;
  EventLog spies[33];
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(&spies[i]), uint32_t(i + 1));
  EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(&spies[32]), 0u);
  EXPECT_EQ(ws->OrbWorkspaceAddEventSpy(nullptr), 0u);
  ws->OrbWorkspaceRemoveEventSpy(5);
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
  EXPECT_EQ(std::string(*top->OrbItemGetFullName(true)), ws.Root() + "\\top.orb");
  EXPECT_STREQ(*object->OrbItemGetFullName(false), "Sub\\inner.orb\\Obj");
  EXPECT_STREQ(*object->RefPtrOwnerGetName(), "Object: TestPlain'Obj' (Sub\\inner.orb)");
  EXPECT_STREQ(*inner->RefPtrOwnerGetName(), "File: Sub\\inner.orb");
  EXPECT_STREQ(*folder->RefPtrOwnerGetName(), "Folder: Sub");
  EXPECT_EQ(object->OrbItemGetWorkspace(), ws.Get());

  EXPECT_EQ(ws->OrbItemFindChildNamed(COrbRefString("OBJ"), false), nullptr);
  EXPECT_EQ(ws->OrbItemFindChildNamed(COrbRefString("OBJ"), true), object);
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
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("")), nullptr) << "never named: not filed";
  RTestPlain* a = NewObject<RTestPlain>(nullptr, "IndexOld");
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("indexold")), a);
  a->OrbItemSetName(COrbRefString("IndexNew"));
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexOld")), nullptr);
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), a);
  EXPECT_EQ(ROrbObject::StaticFindObject(COrbRefString("TestThing"), COrbRefString("IndexNew")), nullptr);
  RTestPlain* b = NewObject<RTestPlain>(nullptr, "IndexNew");
  EXPECT_EQ(ROrbObject::StaticFindObject(type, COrbRefString("IndexNew")), b) << "the one named last";
  delete b;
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
  EXPECT_EQ(ORB_ObjectFromId(ORB_ObjectIdIssuedCount() + 1), nullptr);
  delete a;
  EXPECT_EQ(ORB_ObjectFromId(ida), nullptr);
  RTestPlain* c = NewObject<RTestPlain>(nullptr, "IdC");
  EXPECT_GT(ORB_ObjectGetId(c), idb) << "ids are never reused";
  ORB_ObjectIdMove(b, c);
  EXPECT_EQ(ORB_ObjectFromId(idb), c) << "the successor answers to the old id";
  EXPECT_EQ(ORB_ObjectGetId(c), idb);
  delete b;
  EXPECT_EQ(ORB_ObjectFromId(idb), c);
  delete c;
  EXPECT_EQ(ORB_ObjectFromId(idb), nullptr);

  // Pages of retired ids are given back; ids keep counting.
  std::vector<RTestPlain*> many;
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
  EXPECT_TRUE(object->OrbObjSetModified());
  EXPECT_TRUE(object->OrbItemGetModified());
  EXPECT_TRUE(file->OrbItemGetModified());
  EXPECT_TRUE(ws->OrbItemGetModified()) << "a folder is modified when a file below it is";
  EXPECT_EQ(spy.Count(object, ROrbTreeItem::ORB_EVENT_MODIFIED), 1);
  EXPECT_EQ(spy.Count(file, ROrbTreeItem::ORB_EVENT_MODIFIED), 1);

  RTestPlain* locked = NewObject<RTestPlain>(file, "L");
  locked->OrbObjSetModifyLock(true);
  spy.events.clear();
  EXPECT_FALSE(locked->OrbObjSetModified());
  EXPECT_FALSE(locked->OrbItemGetModified());
  EXPECT_TRUE(spy.events.empty());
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
  body->OrbObjClearModified();

  RTestThing* copy = static_cast<RTestThing*>(body->OrbObjDuplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->OrbItemGetName(), "Body_COPY");
  EXPECT_EQ(copy->OrbItemGetParent(), file);
  EXPECT_EQ(file->TreeGetLastChild(), copy);
  EXPECT_TRUE(copy->OrbItemGetModified());
  EXPECT_EQ(copy->initCalls, 1);
  EXPECT_EQ(copy->OrbObjGetAttributes()->AttrTableGetIntNamed("Count", 0, 0), 4);
  EXPECT_EQ(copy->OrbObjGetAttributes()->AttrTableFind("Hidden", 0), 0u);
  EXPECT_EQ(ROrbObject::StaticFindObject(COrbRefString("TestThing"), COrbRefString("Body_COPY")), copy);
  RTestThingData* copied = copy->Data(true);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, data);
  EXPECT_EQ(copied->names, data->names);
  EXPECT_EQ(copied->objects, data->objects) << "references stay live values";
  EXPECT_EQ(copied->payload, data->payload);
}
