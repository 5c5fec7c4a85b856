// The vertex evaluation buffers and the frame-0 evaluation of colour and
// texture-UV frames into them.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "EntTestDoubles.h"
#include "ModelDataTestSupport.h"
#include "Orb/EntVertexEval.h"
#include "Orb/OrbColorFrames.h"
#include "Orb/OrbTexUVFrames.h"

using namespace TRV;
using namespace mdtest;

namespace {

TEST(VertexEvalTest, NewBuffersWantNothing) {
  // Filled with junk first, so that the constructor has to clear every word.
  alignas(CEntVertexEval) unsigned char storage[sizeof(CEntVertexEval)];
  std::memset(storage, 0xA5, sizeof(storage));
  // Placement new over the filled bytes. The storage is a plain byte array, so nothing runs the
  // destructor for it; that is why the test calls it explicitly at the end.
  CEntVertexEval* eval = new (storage) CEntVertexEval();
  // Every descriptor in the array is checked, not just the first. With zero flags, BufferIsWanted
  // reports false.
  for (const CEntVertexEval::SBuffer& b : eval->buffers) {
    EXPECT_EQ(b.flags, 0u);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.data2, nullptr);
    EXPECT_EQ(b.first, 0u);
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.evalStyle, 0u);
    EXPECT_FALSE(b.BufferIsWanted());
  }
  // These two words sit outside the buffer array and must be cleared as well.
  EXPECT_EQ(eval->control, 0u);
  EXPECT_EQ(eval->signature, 0u);
  eval->~CEntVertexEval();
}

TEST(VertexEvalTest, BufferSetTakesTheFieldsInOrder) {
  CEntVertexEval eval;
  int a = 0, b = 0;
  // Each argument gets a distinct value, so a swapped pair in BufferSet's order of flags, data,
  // data2, first, count and evalStyle would fail one of the checks below.
  eval.buffers[CEntVertexEval::BUFFER_NORMALS].BufferSet(0x3, &a, &b, 7, 11, 2);
  const CEntVertexEval::SBuffer& n = eval.buffers[CEntVertexEval::BUFFER_NORMALS];
  EXPECT_EQ(n.flags, 0x3u);
  EXPECT_EQ(n.data, &a);
  EXPECT_EQ(n.data2, &b);
  EXPECT_EQ(n.first, 7u);
  EXPECT_EQ(n.count, 11u);
  EXPECT_EQ(n.evalStyle, 2u);
  EXPECT_TRUE(n.BufferIsWanted());
  // Setting one descriptor leaves its neighbours untouched.
  EXPECT_EQ(eval.buffers[CEntVertexEval::BUFFER_POINTS].flags, 0u);
}

// Kinds 1 to 4 map to slots 0 to 3, and kinds from 16 map to slots from 4 (for example, 20 goes to
// slot 8 and 23 to slot 11). Kind 0, kinds 5 to 15, and kinds from 24 up name no buffer.
TEST(VertexEvalTest, BufferKindsNameTwelveDescriptors) {
  CEntVertexEval eval;
  struct Case {
    uint32_t kind;
    int32_t index;  // -1: names no buffer
  } cases[] = {{0, -1}, {1, 0},   {2, 1},   {3, 2},   {4, 3},   {5, -1},  {15, -1},
               {16, 4}, {17, 5},  {20, 8},  {23, 11}, {24, -1}, {0xFFFFFFFF, -1}};
  for (const Case& c : cases) {
    CEntVertexEval::SBuffer* buffer = eval.VertexEvalGetBuffer(c.kind);
    if (c.index < 0) {
      EXPECT_EQ(buffer, nullptr) << c.kind;
      // StaticBufferIndex uses BUFFER_COUNT as its "no buffer" answer, one past the last valid
      // slot.
      EXPECT_EQ(CEntVertexEval::StaticBufferIndex(c.kind), uint32_t(CEntVertexEval::BUFFER_COUNT)) << c.kind;
    } else {
      EXPECT_EQ(buffer, &eval.buffers[c.index]) << c.kind;
      // StaticBufferKind is the inverse mapping, so every valid slot round-trips to its kind.
      EXPECT_EQ(CEntVertexEval::StaticBufferKind(uint32_t(c.index)), c.kind);
    }
  }
  // The out-of-range slot maps back to kind 0, which names no buffer.
  EXPECT_EQ(CEntVertexEval::StaticBufferKind(CEntVertexEval::BUFFER_COUNT), 0u);
  // Eight bytes per vertex, the size of each record in the saved vertices block.
  EXPECT_EQ(sizeof(SEntModelVertex), 8u);
}

// A colour frames object whose frame 0 holds `colors` (and a second frame that
// evaluation must not touch).
ROrbColorFrames* MakeColorFrames(const std::vector<uint32_t>& colors) {
  // Frame 1 gets the bitwise complement of each colour. If evaluation read frame 1 by mistake, the
  // copied values would differ from the expected 10 + i.
  ROrbColorFrames* frames = NewModelObject<ROrbColorFrames>();
  auto& list = frames->OrbColorFramesGetData(false)->ColorFramesGetFrames();
  // Makes two empty frames; the loop below fills both to the same length.
  list.AddDefault(2);
  for (uint32_t c : colors) {
    list[0].AddItem(c);
    list[1].AddItem(~c);
  }
  return frames;
}

TEST(VertexEvalTest, ColorFramesCopyFrameZeroOverTheRange) {
  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  // Frame 0 holds 16 entries, 10 to 25, so entry i has the value 10 + i.
  ROrbColorFrames* frames = MakeColorFrames({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25});
  // The buffer is 24 entries long, longer than the frame, so any write past frame 0's end would
  // show as a changed sentinel.
  constexpr uint32_t kSentinel = 0xCCCCCCCC;
  struct Case {
    const char* what;
    bool withEntity;
    uint32_t flags, first, count;
    bool result;
    uint32_t copiedFrom, copiedTo;  // positions that receive frame 0's entries
  } cases[] = {
      {"range", true, 0x1, 10, 5, true, 10, 15},
      {"whole frame", true, 0x1, 0, 16, true, 0, 16},
      {"past frame 0's end", true, 0x1, 12, 8, true, 12, 16},
      {"starting past the end", true, 0x1, 16, 4, true, 0, 0},
      {"not wanted", true, 0x0, 0, 16, false, 0, 0},
      {"replaced but not wanted", true, 0x4, 0, 16, false, 0, 0},
      {"no entity", false, 0x1, 0, 16, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> colors(24, kSentinel);
    CEntVertexEval eval;
    eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(c.flags, colors.data(), nullptr, c.first, c.count, 0);
    // The time is 3.0, yet only frame 0 is copied. In "past frame 0's end", first is 12 and count
    // is 8, which asks for 12 to 19, but only 12 to 15 exist, so 16 to 19 keep the sentinel and
    // the call still succeeds.
    EXPECT_EQ(frames->ColorFramesEval(c.withEntity ? entity : nullptr, eval, 3.0f), c.result) << c.what;
    for (uint32_t i = 0; i < colors.size(); ++i) {
      // Entry i of frame 0 lands at buffer position i, not at i - first. So for "range", position
      // 10 receives 20.
      uint32_t expected = i >= c.copiedFrom && i < c.copiedTo ? 10 + i : kSentinel;
      EXPECT_EQ(colors[i], expected) << c.what << " at " << i;
    }
    // Evaluation does not change the descriptor's flags.
    EXPECT_EQ(eval.buffers[CEntVertexEval::BUFFER_COLORS].flags, c.flags) << c.what;
  }
  // Without data in a wanted buffer, or without frames, nothing is evaluated.
  CEntVertexEval eval;
  // The buffer is wanted but has no data pointer, so the call fails without writing.
  eval.buffers[CEntVertexEval::BUFFER_COLORS].BufferSet(0x1, nullptr, nullptr, 0, 4, 0);
  EXPECT_FALSE(frames->ColorFramesEval(entity, eval, 0.0f));
  ROrbColorFrames* empty = NewModelObject<ROrbColorFrames>();
  std::vector<uint32_t> colors(4, kSentinel);
  eval.buffers[CEntVertexEval::BUFFER_COLORS].data = colors.data();
  // A frames object with no frames at all fails, and the buffer keeps its sentinels.
  EXPECT_FALSE(empty->ColorFramesEval(entity, eval, 0.0f));
  EXPECT_EQ(colors, std::vector<uint32_t>(4, kSentinel));
  delete empty;
  delete frames;
  delete entity;
}

TEST(VertexEvalTest, TexUVFramesFillTheirStageOnly) {
  enttest::REntEntityDouble* entity = new enttest::REntEntityDouble();
  ROrbTexUVFrames* frames = NewModelObject<ROrbTexUVFrames>();
  auto& list = frames->OrbTexUVFramesGetData(false)->TexUVFramesGetFrames();
  list.AddDefault(1);
  // Frame 0 holds four pairs, (i, -i) for i from 0 to 3.
  for (int i = 0; i < 4; ++i) list[0].AddItem({float(i), float(-i)});

  const SOrbTexUV kUntouched = {9.0f, 9.0f};
  for (uint32_t stage = 0; stage < CEntVertexEval::TEXTURE_STAGE_COUNT; ++stage) {
    CEntVertexEval eval;
    std::vector<std::vector<SOrbTexUV>> uvs(8, std::vector<SOrbTexUV>(6, kUntouched));
    for (uint32_t s = 0; s < 8; ++s)
      eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0 + s].BufferSet(0x1, uvs[s].data(), nullptr, 1, 5, 0);
    EXPECT_TRUE(frames->TexUVFramesEval(entity, eval, 0.0f, stage));
    for (uint32_t s = 0; s < 8; ++s) {
      for (uint32_t i = 0; i < 6; ++i) {
        bool copied = s == stage && i >= 1 && i < 4;  // frame 0 holds entries 0 to 3
        EXPECT_EQ(uvs[s][i].u, copied ? float(i) : kUntouched.u) << "stage " << stage << " buffer " << s << " " << i;
        EXPECT_EQ(uvs[s][i].v, copied ? -float(i) : kUntouched.v) << "stage " << stage << " buffer " << s << " " << i;
      }
    }
  }
  CEntVertexEval eval;
  std::vector<SOrbTexUV> uvs(4, kUntouched);
  eval.buffers[CEntVertexEval::BUFFER_TEXSTAGE0].BufferSet(0x1, uvs.data(), nullptr, 0, 4, 0);
  // A stage index of 8 is refused.
  EXPECT_FALSE(frames->TexUVFramesEval(entity, eval, 0.0f, 8));
  // Without an entity, nothing is evaluated.
  EXPECT_FALSE(frames->TexUVFramesEval(nullptr, eval, 0.0f, 0));
  EXPECT_FALSE(frames->TexUVFramesEval(entity, eval, 0.0f, 1));  // stage 1 is not wanted
  // None of the refused calls wrote to the stage-0 buffer.
  EXPECT_EQ(uvs[0].u, kUntouched.u);
  delete frames;
  delete entity;
}

}  // namespace
