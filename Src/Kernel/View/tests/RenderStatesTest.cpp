// The translations of a material's stored codes: every value, stored or damaged,
// has its Direct3D state.
#include <gtest/gtest.h>

#include "View/RenderStates.h"

using namespace TRV;

TEST(RenderStatesTest, BlendFactors) {
  const struct {
    uint32_t stored;
    D3DBLEND blend;
  } rows[] = {
      {0x1, D3DBLEND_ONE},           {0x2, D3DBLEND_SRCCOLOR},         {0x4, D3DBLEND_DESTCOLOR},
      {0x8, D3DBLEND_SRCALPHA},      {0x10, D3DBLEND_DESTALPHA},       {0x20, D3DBLEND_SRCALPHASAT},
      {0x8002, D3DBLEND_INVSRCCOLOR}, {0x8004, D3DBLEND_INVDESTCOLOR}, {0x8008, D3DBLEND_INVSRCALPHA},
      {0x8010, D3DBLEND_INVDESTALPHA}, {0, D3DBLEND_ZERO},             {0x8001, D3DBLEND_ZERO},
      {0x8020, D3DBLEND_ZERO},        {0x3, D3DBLEND_ZERO},            {0xFFFFFFFF, D3DBLEND_ZERO},
  };
  // Each known code maps to its own factor, and 0x8000 marks the inverse. The inverses of ONE
  // (0x8001) and SRCALPHASAT (0x8020), mixed bits such as 0x3, and an all-ones word all fall back
  // to D3DBLEND_ZERO.
  for (const auto& row : rows) EXPECT_EQ(RenderMaterialBlend(row.stored), row.blend) << std::hex << row.stored;
}

TEST(RenderStatesTest, StageOperationsAndArguments) {
  const struct {
    uint32_t word;
    D3DTEXTUREOP colour, alpha;
    uint32_t arg1, arg2;
  } rows[] = {
      {0x00000000, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},
      {0x00132105, D3DTOP_MODULATE2X, D3DTOP_MODULATE2X, D3DTA_CURRENT | D3DTA_COMPLEMENT,
       D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE},
      {0x00010101, D3DTOP_DISABLE, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_CURRENT},
      {0x00040518, D3DTOP_DOTPRODUCT3, D3DTOP_DOTPRODUCT3, D3DTA_TFACTOR, D3DTA_SPECULAR},
      {0x0002021A, D3DTOP_LERP, D3DTOP_LERP, D3DTA_TEXTURE, D3DTA_TEXTURE},
      {0x0000001B, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},   // 27
      {0x000900C8, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE},   // 200, code 9
      {0x00390F00, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE},
      {0xFFFFFFFF, D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTA_TEXTURE | 0x30, D3DTA_DIFFUSE | 0x30},
  };
  // The low byte carries the operation. Codes outside the known ones (27, 200) fall back to
  // modulate for colour and select-arg-1 for alpha. An all-ones word still keeps the complement
  // and alpha-replicate flags (0x30) on each argument.
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.word);
    EXPECT_EQ(RenderStageOp(row.word, false), row.colour);
    EXPECT_EQ(RenderStageOp(row.word, true), row.alpha);
    EXPECT_EQ(RenderStageArg(row.word, 1), row.arg1);
    EXPECT_EQ(RenderStageArg(row.word, 2), row.arg2);
  }
}

TEST(RenderStatesTest, TextureCoordinateSources) {
  const struct {
    uint32_t set, generation, index;
  } rows[] = {{0, 0, 0}, {2, 3, 0x30002}, {1, 1, 0x20001}, {7, 2, 0x10007}, {3, 4, 3}, {5, 255, 5}};
  // Generation 1 gives camera-space position (0x20000), 2 camera-space normal (0x10000) and 3 the
  // reflection vector (0x30000), each combined with the set. Generation 0, 4 and 255 leave the
  // bare set.
  for (const auto& row : rows)
    EXPECT_EQ(RenderStageTexCoordIndex(row.set, row.generation), row.index) << row.set << " " << row.generation;
}
