// Pixel-span kernels of the rasteriser: the inner loops of its common spans, each
// in a plain form and, on x86-64 processors that have them, a 256-bit vector form
// picked at run time. Every form gives the plain form's pixels bit for bit: the
// vector forms do the same integer and float operations in the same order, only
// for eight pixels at once. Internal.
#pragma once

#include <cstdint>

namespace d3d8::detail {

// Instruction forms of the kernels, narrowest first.
enum class SpanForm : uint32_t { kPlain, kAvx2 };

// Lets the kernels use forms up to `widest` where the processor has them (the
// default: all), so that every form can be checked and measured on one machine.
// Returns the form in use now. Process-wide; not for use while drawing.
SpanForm AllowSpanForms(SpanForm widest);

// A span of colours stepping in 16.16 fixed point (red, green, blue, alpha, each
// 0-255 with 0.5 added), written without a depth test. Pixel i takes c + i * dc.
struct AffineSpan {
  uint32_t* colour;  // the span's first pixel, 0xAARRGGBB
  int count;
  int32_t c[4], dc[4];
  uint32_t alphaOr;  // ORed into every written pixel (0xFF000000 where the target has no alpha)
};

// Writes the span: blend 0 replaces, 1 blends by source alpha
// (s * a + d * (255 - a), divided by 255 rounded), 2 adds with saturation.
void FillAffineSpan(int blend, const AffineSpan& span);

}  // namespace d3d8::detail
