/*
 * Builds and evaluates the curve's segments; every edit clears the built flag, so Eval rebuilds
 * lazily on its next call after any change.
 */
#include "Abilities/KeyCurve.h"

namespace TRV {

void CKeyCurve::Clear() {
  mKeys.Clear();
  mSegments.Clear();
  mBuilt = false;
}

void CKeyCurve::SetKeyCount(uint32_t count) {
  mKeys.Clear();
  mKeys.AddZeroed(count);
  mSegments.Clear();
  mBuilt = false;
}

void CKeyCurve::SetKey(uint32_t index, float time, float value, float slope) {
  if (index >= mKeys.GetCount()) return;
  mKeys[index] = SKey{time, value, slope};
  mBuilt = false;
}

void CKeyCurve::AddKey(float time, float value, float slope) {
  mKeys.AddItem(SKey{time, value, slope});
  mBuilt = false;
}

bool CKeyCurve::Build() {
  mSegments.Clear();
  mBuilt = false;
  const uint32_t n = mKeys.GetCount();
  if (n < 2) return false;
  mSegments.SetCount(n - 1);
  for (uint32_t i = 0; i + 1 < n; ++i) {
    const SKey& k0 = mKeys[i];
    const SKey& k1 = mKeys[i + 1];
    SSegment& s = mSegments[i];
    s.c0 = k0.value;
    const float h = k1.time - k0.time;
    if (h == 0.0f) {
      // Two keys at one time: a segment of no length that holds the first value
      // (the divided differences would divide by zero).
      s.c1 = s.c2 = s.c3 = 0.0f;
      continue;
    }
    s.c1 = k0.slope;
    // d is the chord's slope; c2 and c3 are the next divided differences. For keys (0,0,0) and
    // (1,1,0): d=1, c2=1, c3=−2, and at t=0.5 (a=0.5, b=−0.5) the value is 0.25+0.25=0.5.
    const float d = (k1.value - k0.value) / h;
    s.c2 = (d - k0.slope) / h;
    s.c3 = ((k1.slope - d) / h - s.c2) / h;
  }
  mBuilt = true;
  return true;
}

float CKeyCurve::Eval(float t) {
  if (!mBuilt && !Build()) return 0.0f;
  const uint32_t count = mSegments.GetCount();
  if (count == 0) return 0.0f;
  uint32_t i = 0;
  while (i + 1 < count && !(t < mKeys[i + 1].time)) ++i;
  const SSegment& s = mSegments[i];
  const float a = t - mKeys[i].time;
  const float b = t - mKeys[i + 1].time;
  return s.c0 + s.c1 * a + s.c2 * a * a + s.c3 * a * a * b;
}

}  // namespace TRV
