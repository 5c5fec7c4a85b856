// Byte-exact files: what the writer produces, built here field by field.
#include <gtest/gtest.h>

#include "OrbTestSupport.h"

using namespace TRV;
using namespace orbtest;

// A new file counts as in-memory only until its first save succeeds, and an empty file's bytes are
// only the header followed by the empty string entry.
TEST(OrbFileGoldenTest, EmptyFileIs129Bytes) {
  TempWorkspace ws;
  ROrbFile* file = ws.AddFile("empty.orb");
  EXPECT_TRUE(file->OrbFileIsInMemoryOnly());
  ASSERT_TRUE(file->OrbFileSave());
  EXPECT_FALSE(file->OrbFileIsInMemoryOnly());
  Bytes expected = Header({129, 1, 1, 128, 0, 128, 0, 128, 0, 128, 0, 128});
  expected.Text("");
  EXPECT_EQ(ReadBytes(ws.PathOf("empty.orb")), expected.data);

  // And it reads back as a file without objects.
  ws.Clear();
  // The workspace is cleared before loading, so the object-free tree comes from the saved bytes.
  ROrbFile* again = ws.LoadFile("empty.orb");
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->TreeHasChildren());
}

TEST(OrbFileGoldenTest, ObjectWithCrossFileLink) {
  TempWorkspace ws;
  ROrbFile* other = ws.AddFile("b.orb");
  RTestPlain* target = NewObject<RTestPlain>(other, "Target");
  ROrbFile* file = ws.AddFile("a.orb");
  RTestPlain* body = NewObject<RTestPlain>(file, "Body");
  IOrbAttrTable* attrs = body->OrbObjGetAttributes();
  // The attributes are set by name at index 0, and each name is stored as an index into the string
  // table.
  attrs->AttrTableSetIntNamed("Count", 0, 7);
  attrs->AttrTableSetObjectNamed("Link", 0, target);
  ASSERT_TRUE(file->OrbFileSave());
  ASSERT_TRUE(other->OrbFileSave());

  // Strings: "" then object names, attribute names and values, link names.
  Bytes expected = Header({274, 34, 6, 240, 1, 160, 1, 224, 0, 128, 2, 128});
  // String indices follow the Text order at the end: "" is 0, Body 1, TestPlain 2, Count 3, Link
  // 4, Target 5.
  expected.U32(3).U32(7).U16(1).U16(0).U32(0);            // Count = 7
  expected.U32(4).U32(0xFFFFFFFFu).U16(4).U16(0).U32(0);  // Link = link 0
  expected.U32(1).U32(2).U16(0).Zeros(6).U32(0).U32(0);   // Body, TestPlain, no data
  expected.U32(0).U32(0).U32(2).U32(0).Zeros(8).Zeros(16);
  // The link entry records the target by name string 5 and class string 2.
  expected.U32(5).U32(2).Zeros(8);                        // link: Target, TestPlain
  expected.Text("").Text("Body").Text("TestPlain").Text("Count").Text("Link").Text("Target");
  // Checking the size first reports a layout drift more plainly than a failed byte-by-byte
  // comparison.
  ASSERT_EQ(expected.Size(), 274u);
  EXPECT_EQ(ReadBytes(ws.PathOf("a.orb")), expected.data);

  // Read back in one batch, the link finds its target in the other file.
  ws.Clear();
  ASSERT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ROrbFile* a = ws.AddFile("a.orb");
  ROrbFile* b = ws.AddFile("b.orb");
  ASSERT_TRUE(a->OrbFileLoad());
  ASSERT_TRUE(b->OrbFileLoad());
  // BeginFileLoading returns false while a batch is still open.
  EXPECT_FALSE(ws->OrbWorkspaceBeginFileLoading()) << "a batch is open";
  ws->OrbWorkspaceEndFileLoading(true);
  EXPECT_TRUE(ws->OrbWorkspaceBeginFileLoading());
  ROrbObject* loaded = static_cast<ROrbObject*>(a->TreeGetFirstChild());
  ROrbObject* loadedTarget = static_cast<ROrbObject*>(b->TreeGetFirstChild());
  // The link and attribute lookups run only after EndFileLoading(true) closes the batch.
  EXPECT_EQ(loaded->OrbObjGetAttributes()->AttrTableGetObjectNamed("Link", 0, nullptr), loadedTarget);
  EXPECT_EQ(loaded->OrbObjGetAttributes()->AttrTableGetIntNamed("Count", 0, 0), 7);
  EXPECT_FALSE(a->OrbFileHasBrokenLinks());

  // Saving again reproduces the bytes.
  ASSERT_TRUE(a->OrbFileSave());
  // The bytes are compared with the same expected buffer built before the reload.
  EXPECT_EQ(ReadBytes(ws.PathOf("a.orb")), expected.data);
}

TEST(OrbFileGoldenTest, LargeBlockWithTrailingStringReference) {
  TempWorkspace ws;
  ROrbFile* file = ws.AddFile("tail.orb");
  RTestTail* tail = NewObject<RTestTail>(file, "Tail");
  RTestTailData* data = static_cast<RTestTailData*>(tail->OrbObjGetData(false));
  data->payload.resize(99996);
  // Each byte is i * 7 truncated to 8 bits, so the values vary and wrap; for example, i = 37 gives
  // 259, stored as 3.
  for (size_t i = 0; i < data->payload.size(); ++i) data->payload[i] = uint8_t(i * 7);
  data->tail = "TailName";
  ASSERT_TRUE(file->OrbFileSave());

  Bytes block;
  block.Raw(data->payload).U32(1);  // "TailName" is string 1: strings of blocks come first
  // The block is 99996 payload bytes plus the 4-byte string index, which makes 100000.
  ASSERT_EQ(block.Size(), 100000u);
  Bytes expected = Header({100228, 24, 4, 100204, 1, 100140, 0, 100204, 3, 100128, 0, 100140});
  expected.Raw(block.data);
  expected.U32(0x80000001u).U32(0x4000869Cu).U32(0xF0000000u);
  expected.U32(2).U32(3).U16(1).Zeros(6).U32(100000).U32(128);
  // The last field is the MD5 digest of the whole 100000-byte block.
  expected.U32(3).U32(0).U32(0).U32(0).Zeros(8).Raw(Md5(block.data));
  // TailName comes right after "" because it is a block string, which gives Tail index 2 and
  // TestTail index 3.
  expected.Text("").Text("TailName").Text("Tail").Text("TestTail");
  EXPECT_EQ(ReadBytes(ws.PathOf("tail.orb")), expected.data);

  ws.Clear();
  ROrbFile* again = ws.LoadFile("tail.orb");
  ASSERT_NE(again, nullptr);
  auto* loaded = static_cast<RTestTailData*>(static_cast<ROrbObject*>(again->TreeGetFirstChild())->OrbObjGetData(false));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(*loaded->tail, "TailName");
  // Only 99996 bytes come back, so the trailing string index is not kept in the payload.
  EXPECT_EQ(loaded->payload.size(), 99996u);
}
