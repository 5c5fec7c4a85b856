// ANodeActivate ("Node Filter"): sets every node's filter value (its blend) from a
// list of inclusion and exclusion commands while the item runs. Other node
// abilities read the values; the entity update resets them to 1 every frame, so a
// filter lasts only while its ability runs.
//
// Commands, applied in order (later ones override earlier ones):
//   -Name / --Name    filter 0 for the node / the node and all its descendants
//   +Name / ++Name    filter 1 for the node / the subtree
//   N%Name / N%%Name  filter N / 100, clamped to 0 ... 1, for the node / the subtree
// Any other text is ignored, as is a name that matches no node of the entity and a
// percentage that is not a finite number.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Ent/Ability.h"

namespace TRV {

class REntNode;

class ANodeActivate : public AAbility {
  TRV_DECLARE_CLASS(ANodeActivate, AClass)

 public:
  ANodeActivate() = default;

  // Builds the filter table from "NodeNames"; true.
  bool AbilityInit() override;
  // Writes the table into the entity's nodes; true.
  bool AbilityEval() override;

  // The table, one value per entity node index.
  const TDatArray<float>& FilterGetValues() const { return mFilter; }

 private:
  // Applies one command text.
  void ApplyCommand(const char* text);
  void SetFilter(REntNode* node, float value, bool subtree);

  TDatArray<float> mFilter;  // by entity node index
};

}  // namespace TRV
