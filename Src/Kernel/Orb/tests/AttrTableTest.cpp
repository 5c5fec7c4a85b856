/*
 * Tests the attribute table an object owns: records found or added by name and index, typed values
 * read across types, the owner's gates that can refuse changes, and notify hooks. It also covers
 * private copies and appends between tables. Each test makes its own test object through Owned,
 * whose flags refuseModify and refuseSet make the owner turn changes down and whose setCalls and
 * getCalls lists record the hooks called. Handles are record numbers, and 0 stands for no record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "OrbTestSupport.h"

using namespace TRV;
using namespace orbtest;

namespace {

// An object outside any file with its own table.
struct Owned {
  // The table comes from the object and is not freed on its own; deleting the object ends both.
  RTestThing* object = static_cast<RTestThing*>(RTestThing::StaticNew());
  IOrbAttrTable* table = object->OrbObjGetAttributes();
  ~Owned() { delete object; }
};

}  // namespace

TEST(AttrTableTest, ModifyGateRefusesAddsAndSets) {
  // A new object starts with its flags off, so the first add and set go through.
  Owned o;
  uint32_t h = o.table->AttrTableFindOrAdd("Kept", 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(o.table->AttrTableSetInt(h, 5));
  EXPECT_TRUE(o.object->OrbItemGetModified()) << "accepted changes make the owner modified";
  o.object->OrbObjClearModified();

  // From here on the owner refuses every change: adds, sets, removes and renames all fail and
  // leave both the record and the modified flag as they were.
  o.object->refuseModify = true;
  EXPECT_EQ(o.table->AttrTableFindOrAdd("New", 0), 0u);
  EXPECT_EQ(o.table->AttrTableGetCount(), 1u) << "nothing added";
  EXPECT_FALSE(o.table->AttrTableSetFloat(h, 2.5f));
  EXPECT_EQ(o.table->AttrTableGetType(h), IOrbAttrTable::ATTR_INT);
  EXPECT_EQ(o.table->AttrTableGetInt(h, 0), 5);
  EXPECT_FALSE(o.table->AttrTableRemove(h));
  EXPECT_FALSE(o.table->AttrTableSetName(h, "Other"));
  EXPECT_FALSE(o.object->OrbItemGetModified());

  // With the modify switch off the owner is neither asked nor told.
  o.table->AttrTableSetModifyHooks(false);
  // With the hooks off, the add goes through although the owner still refuses changes.
  EXPECT_NE(o.table->AttrTableFindOrAdd("New", 0), 0u);
  EXPECT_FALSE(o.object->OrbItemGetModified());
}

TEST(AttrTableTest, HooksFollowSwitchesAndFlags) {
  // Without the notify flags, setting and reading a record calls neither hook.
  Owned o;
  uint32_t h = o.table->AttrTableFindOrAdd("Value", 0);
  o.table->AttrTableSetInt(h, 1);
  o.table->AttrTableGetInt(h, 0);
  EXPECT_TRUE(o.object->setCalls.empty()) << "hooks are off by default";
  EXPECT_TRUE(o.object->getCalls.empty());

  // Once a record carries both flags, each set and each read calls its hook once with the record's
  // handle.
  o.table->AttrTableSetFlags(h, IOrbAttrTable::ATTR_FLAG_NOTIFYSET | IOrbAttrTable::ATTR_FLAG_NOTIFYGET);
  o.table->AttrTableSetInt(h, 2);
  o.table->AttrTableGetString(h, "");
  EXPECT_EQ(o.object->setCalls, std::vector<uint32_t>{h});
  EXPECT_EQ(o.object->getCalls, std::vector<uint32_t>{h});

  // A refused value restores the record.
  o.object->refuseSet = true;
  // The refused set would have changed the record to a string; it fails and the record keeps both
  // its int type and its value 2.
  EXPECT_FALSE(o.table->AttrTableSetString(h, "text"));
  EXPECT_EQ(o.table->AttrTableGetType(h), IOrbAttrTable::ATTR_INT);
  EXPECT_EQ(o.table->AttrTableGetInt(h, 0), 2);

  // A private table calls no hooks whatever the flags say.
  IOrbAttrTable* priv = o.object->OrbObjCreatePrivateAttributes(o.table);
  // The lists are cleared here so that any call the private table made would show.
  o.object->setCalls.clear();
  o.object->getCalls.clear();
  uint32_t ph = priv->AttrTableFind("Value", 0);
  ASSERT_NE(ph, 0u);
  EXPECT_EQ(priv->AttrTableGetFlags(ph), 0u) << "copies clear the flags";
  priv->AttrTableSetFlags(ph, IOrbAttrTable::ATTR_FLAG_NOTIFYSET | IOrbAttrTable::ATTR_FLAG_NOTIFYGET);
  EXPECT_TRUE(priv->AttrTableSetInt(ph, 9));
  EXPECT_EQ(priv->AttrTableGetInt(ph, 0), 9);
  EXPECT_TRUE(o.object->setCalls.empty());
  EXPECT_TRUE(o.object->getCalls.empty());
  // The private copy got the new value 9, while the record in the object's own table still holds
  // 2.
  EXPECT_EQ(o.table->AttrTableGetInt(h, 0), 2) << "the object's own table is untouched";
  priv->AttrTableRelease();
}

TEST(AttrTableTest, ReadsConvertBetweenTypes) {
  Owned o;
  RTestPlain* target = NewObject<RTestPlain>(nullptr, "Target");
  IOrbAttrTable* t = o.table;
  // Handle fr is removed below, so it names a free record.
  uint32_t i = t->AttrTableFindOrAdd("I", 0), f = t->AttrTableFindOrAdd("F", 0),
           s = t->AttrTableFindOrAdd("S", 0), ob = t->AttrTableFindOrAdd("O", 0), fr = t->AttrTableFindOrAdd("X", 0);
  t->AttrTableSetInt(i, 7);
  t->AttrTableSetFloat(f, -2.7f);
  t->AttrTableSetString(s, "12abc");
  t->AttrTableSetObject(ob, target);
  t->AttrTableRemove(fr);

  // Each row gives what the record reads as an int, a float and a string. -2.7 becomes -2 as an
  // int, cut toward zero. "12abc" reads as 12 from its leading digits. An object reads as 1 and as
  // its type name followed by its name in quotes.
  struct Case {
    uint32_t handle;
    int32_t asInt;
    float asFloat;
    const char* asString;
  } cases[] = {
      {i, 7, 7.0f, "7"},
      {f, -2, -2.7f, "-2.700000"},
      {s, 12, 12.0f, "12abc"},
      {ob, 1, 1.0f, "TestPlain'Target'"},
      {fr, -5, -5.0f, "dflt"},  // a free record gives the default
      {0, -5, -5.0f, "dflt"},   // so does handle 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t->AttrTableGetInt(c.handle, -5), c.asInt) << c.handle;
    EXPECT_FLOAT_EQ(t->AttrTableGetFloat(c.handle, -5.0f), c.asFloat) << c.handle;
    EXPECT_STREQ(t->AttrTableGetString(c.handle, "dflt"), c.asString) << c.handle;
  }
  EXPECT_EQ(t->AttrTableGetObject(i, target), nullptr) << "numbers are no objects";
  EXPECT_EQ(t->AttrTableGetObject(ob, nullptr), target);

  // Float extremes stay defined.
  t->AttrTableSetFloat(f, 1e30f);
  // 1e30 lies past the int range and reads as the largest int.
  EXPECT_EQ(t->AttrTableGetInt(f, 0), INT32_MAX);

  delete target;
  // After the target is gone, the record reads as null, 0 and an empty string, not as the given
  // defaults.
  EXPECT_EQ(t->AttrTableGetObject(ob, nullptr), nullptr) << "a destroyed target reads as null";
  EXPECT_EQ(t->AttrTableGetInt(ob, 5), 0);
  EXPECT_STREQ(t->AttrTableGetString(ob, "x"), "");
}

TEST(AttrTableTest, TypedNamesFindObjects) {
  RTestPlain* target = NewObject<RTestPlain>(nullptr, "Body Part");
  struct Case {
    const char* text;
    bool found;
  } cases[] = {
      {"TestPlain'Body Part'", true},
      {"  TestPlain'Body Part'\t ", true},
      {"testplain'BODY PART'", true},
      {"TestPlain'Body Part", false},
      {"TestPlain'Other'", false},
      {"TestPlain", false},
      {"'", false},
      {"", false},
  };
  Owned o;
  uint32_t h = o.table->AttrTableFindOrAdd("Ref", 0);
  // Each text is stored and read back as an object. Blanks around it and the case of letters do
  // not matter, but both quotes must be there and the name must match an existing object.
  for (const Case& c : cases) {
    o.table->AttrTableSetString(h, c.text);
    EXPECT_EQ(o.table->AttrTableGetObject(h, nullptr), c.found ? target : nullptr) << c.text;
  }
  std::string longText(400, 'x');
  longText += "'y'";
  EXPECT_EQ(ORB_ObjectFromTypedName(longText.c_str()), nullptr) << "cut to the buffer, not overrun";
  delete target;
}

TEST(AttrTableTest, IndexZeroIsTheTemplateAndHandlesAreReused) {
  Owned o;
  IOrbAttrTable* t = o.table;
  uint32_t h0 = t->AttrTableFindOrAdd("Scale", 0);
  t->AttrTableSetFloat(h0, 2.5f);
  // Adding index 3 of a name that has an index-0 record copies that record's type and value.
  uint32_t h3 = t->AttrTableFindOrAdd("Scale", 3);
  EXPECT_EQ(t->AttrTableGetType(h3), IOrbAttrTable::ATTR_FLOAT);
  EXPECT_FLOAT_EQ(t->AttrTableGetFloat(h3, 0), 2.5f);
  EXPECT_EQ(t->AttrTableGetIndex(h3), 3u);
  EXPECT_EQ(t->AttrTableFindOrAdd("scale", 3), h3) << "never a second record for a name and index";
  // "Count" has no index-0 record, so its new index-3 record starts as an int 0.
  uint32_t other = t->AttrTableFindOrAdd("Count", 3);
  EXPECT_EQ(t->AttrTableGetType(other), IOrbAttrTable::ATTR_INT);
  EXPECT_EQ(t->AttrTableGetInt(other, -1), 0);

  // The index count is one past the highest index used, 3; wildcard patterns count too.
  EXPECT_EQ(t->AttrTableGetIndexCount("Scale"), 4u);
  EXPECT_EQ(t->AttrTableGetIndexCount("Sc*"), 4u);
  EXPECT_EQ(t->AttrTableGetIndexCount("?ount*"), 4u);
  EXPECT_EQ(t->AttrTableGetIndexCount("?ount"), 0u) << "file-name matching: a name without a dot ends in one";
  EXPECT_EQ(t->AttrTableGetIndexCount("Missing"), 0u);

  ASSERT_TRUE(t->AttrTableRemove(h3));
  EXPECT_EQ(t->AttrTableFind("Scale", 3), 0u);
  // With index 3 gone, only index 0 is left, so the count drops to 1.
  EXPECT_EQ(t->AttrTableGetIndexCount("Scale"), 1u);
  uint32_t reused = t->AttrTableFindOrAdd("Fresh", 0);
  EXPECT_EQ(reused, h3) << "the free record is taken first";
  EXPECT_FLOAT_EQ(t->AttrTableGetFloat(h0, 0), 2.5f) << "other handles keep their records";
  EXPECT_EQ(t->AttrTableFind("Count", 3), other);
}

TEST(AttrTableTest, CopiesLeaveOutUnsavedRecordsAndAppendsShiftIndices) {
  Owned a, b;
  a.table->AttrTableSetIntNamed("Saved", 1, 11);
  a.table->AttrTableSetStringNamed("Name", 0, "n");
  uint32_t hidden = a.table->AttrTableFindOrAdd("Hidden", 0);
  a.table->AttrTableSetFlags(hidden, IOrbAttrTable::ATTR_FLAG_NOSAVE | IOrbAttrTable::ATTR_FLAG_PROTECTED);
  IOrbAttrTable* copy = a.object->OrbObjCreatePrivateAttributes(a.table);
  // Of the three records only the two without the no-save flag are copied.
  EXPECT_EQ(copy->AttrTableGetCount(), 2u);
  EXPECT_EQ(copy->AttrTableFind("Hidden", 0), 0u);
  EXPECT_EQ(copy->AttrTableGetIntNamed("Saved", 1, 0), 11);
  copy->AttrTableRelease();

  b.table->AttrTableSetIntNamed("Saved", 0, 1);
  // Appended records move up by 2, so Saved at index 1 lands at 3 and Name at 0 lands at 2.
  EXPECT_TRUE(b.table->AttrTableAppend(a.table, 2));
  EXPECT_EQ(b.table->AttrTableGetIntNamed("Saved", 0, 0), 1) << "existing records keep their values";
  EXPECT_EQ(b.table->AttrTableGetIntNamed("Saved", 3, 0), 11);
  EXPECT_STREQ(b.table->AttrTableGetStringNamed("Name", 2, ""), "n");
  EXPECT_FALSE(b.table->AttrTableAppend(nullptr, 0));
  // Saved at index 3, moved up by 10, gives the record at index 13.
  EXPECT_TRUE(b.table->AttrTableAppend(b.table, 10)) << "a table may append itself";
  EXPECT_EQ(b.table->AttrTableGetIntNamed("Saved", 13, 0), 11);
}

TEST(AttrTableTest, NamedHelpers) {
  Owned o;
  RTestPlain* target = NewObject<RTestPlain>(nullptr, "Named");
  IOrbAttrTable* t = o.table;
  EXPECT_TRUE(t->AttrTableSetIntNamed("I", 0, 3));
  EXPECT_TRUE(t->AttrTableSetFloatNamed("F", 2, 0.5f));
  EXPECT_TRUE(t->AttrTableSetStringNamed("S", 0, "text"));
  EXPECT_TRUE(t->AttrTableSetObjectNamed("O", 0, target));
  EXPECT_EQ(t->AttrTableGetIntNamed("I", 0, -1), 3);
  EXPECT_FLOAT_EQ(t->AttrTableGetFloatNamed("F", 2, -1.0f), 0.5f);
  EXPECT_STREQ(t->AttrTableGetStringNamed("S", 0, ""), "text");
  EXPECT_EQ(t->AttrTableGetObjectNamed("O", 0, nullptr), target);
  // Index 1 of "I" was never set, although index 0 was.
  EXPECT_EQ(t->AttrTableGetIntNamed("I", 1, -1), -1) << "absent: the default";
  o.object->refuseModify = true;
  // The named setters go through the same gate as the handle ones.
  EXPECT_FALSE(t->AttrTableSetIntNamed("New", 0, 1));
  delete target;
}
