// CKeyCurve: a curve through keys of (time, value, slope), evaluated as a piecewise
// cubic Hermite curve. The lip-sync tracks and the node rotator and translator
// abilities share it.
//
// Keys stay in the order they were given (they are never sorted). The segments, one
// per pair of neighbouring keys, are built on the first evaluation after the keys
// changed.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"

namespace TRV {

class CKeyCurve {
 public:
  struct SKey {
    float time = 0.0f;   // in the caller's unit (seconds, or the 0..1 of a rate curve)
    float value = 0.0f;
    float slope = 0.0f;  // value per unit of time
  };
  // One segment's coefficients over the nodes t0, t0, t1, t1 (Newton divided
  // differences): value = c0 + c1·a + c2·a² + c3·a²·b, a = t − t0, b = t − t1.
  struct SSegment {
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f, c3 = 0.0f;
  };

  // Drops every key; the curve is unbuilt.
  void Clear();
  // Makes the keys exactly `count` zero keys; the curve is unbuilt.
  void SetKeyCount(uint32_t count);
  // Sets key `index` (ignored past the count); the curve is unbuilt.
  void SetKey(uint32_t index, float time, float value, float slope);
  // Appends a key; the curve is unbuilt.
  void AddKey(float time, float value, float slope);

  uint32_t GetKeyCount() const { return mKeys.GetCount(); }
  // Key `index`; the index must be below the count.
  const SKey& GetKey(uint32_t index) const { return mKeys[index]; }
  const TDatArray<SSegment>& GetSegments() const { return mSegments; }
  bool IsBuilt() const { return mBuilt; }

  // Builds the segments from the keys; false, leaving the curve unbuilt, with fewer
  // than two keys. Two keys at the same time make a segment of zero length, whose
  // value is its first key's.
  bool Build();
  // The value at `t`: the first segment whose end key lies after t, else the last
  // one, so times outside the keys extrapolate the end segments. 0 for a curve that
  // cannot be built (tried again on the next call).
  float Eval(float t);

 private:
  TDatArray<SKey> mKeys;          // in the order given
  TDatArray<SSegment> mSegments;  // one per neighbouring pair once built
  bool mBuilt = false;
};

}  // namespace TRV
