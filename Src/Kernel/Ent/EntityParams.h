// The creation parameters of an entity and the small texts the entity factory reads
// from blueprints: "name=value" pairs with random choices, attachment conditions,
// attachment axis letters and the placement of an origin.
//
// Parameter strings, bracketed values and conditions are read into growing
// strings: any length is taken whole.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/OrbRefString.h"

namespace TRV {

class CEntityParams {
 public:
  // Reads "name=value" pairs separated by commas, blanks around each trimmed. A
  // value "(a|b|c)" is one of its non-empty pieces, chosen by the process random
  // generator (Rand() % count); with no piece it is empty. A pair with an empty name
  // or value is dropped; a name met again takes the new value in place. A doubled
  // comma separates nothing: the text between the commas joins the next name.
  void Parse(const char* text);
  // The value of `name` (any case), handle 0 when absent.
  COrbRefString Find(const COrbRefString& name) const;
  // True when `condition` is "name=value" with both parts non-empty after trimming
  // and the list holds that name with that value (any case).
  bool Matches(const char* condition) const;

  uint32_t GetCount() const { return mNames.GetCount(); }
  const COrbRefString& GetName(uint32_t i) const { return mNames[i]; }
  const COrbRefString& GetValue(uint32_t i) const { return mValues[i]; }

  // Names compared while looking names up, by every list since the process began:
  // the work of parsing, which grows with the pairs read, not with their square.
  static uint64_t StaticNameLookupSteps();

 private:
  // The position of `name` in the list, or NotFound.
  uint32_t IndexOf(const COrbRefString& name) const;

  TDatArray<COrbRefString> mNames;
  TDatArray<COrbRefString> mValues;
  std::unordered_map<uint32_t, uint32_t> mIndex;  // a name's handle -> its position
};

// "DefaultParams" values (index 0 first) and the caller's `params` as one string:
// the defaults in reverse index order, then `params`, so that later pairs win.
// Empty defaults are passed over.
void ENT_JoinParams(const TDatArray<const char*>& defaults, const char* params, TDatArray<char>& out);

// The axes of "AttachAxes": three specifications, each an optional '-' and one of
// X, Y, Z (any case), set rows 0 to 2 of a matrix; any other character, or the end
// before three, gives the identity. The axes are that matrix transposed.
VAxes3 ENT_AttachAxes(const char* text);

// The coordinates of an origin: the identity turned by roll about z, then pitch
// about x, then yaw about y (degrees), the translation and a uniform scale.
VCoords3 ENT_OriginCoords(const VVec3& translate, float rollDegrees, float pitchDegrees, float yawDegrees,
                          float scale);

}  // namespace TRV
