// ROrbBlueprint: the workspace object from which run-time entities are built. It
// keeps one merged, read-only view of its own attributes and those it inherits
// from its "CommonBlueprint" list, the unified attribute table, which everything
// that builds an entity reads.
//
// Unified table order: the own saved records, then for each common blueprint (the
// list ends at the first entry that is not a blueprint) its own saved records with
// their indices raised by the own "CommonBlueprintBaseIndex" of that entry, followed
// depth first by what its own list yields. A look-up returns the first match, so own
// values win, then earlier entries of the list.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/OrbEntityBases.h"

namespace TRV {

class ROrbBlueprint : public ROrbBlueprintBase {
  TRV_DECLARE_CLASS(ROrbBlueprint, ROrbObjectClass)

 public:
  ROrbBlueprint() = default;
  ~ROrbBlueprint() override;
  ROrbBlueprint(const ROrbBlueprint&) = delete;
  ROrbBlueprint& operator=(const ROrbBlueprint&) = delete;

  // Reports changes of own attributes to OrbObjAttributeSet, then builds the
  // unified table.
  void OrbObjInitAttributes() override;
  // Any own change rebuilds the unified table; always accepted.
  bool OrbObjAttributeSet(uint32_t handle) override;
  bool OrbObjSetModified() override;

  const char* EntityFactoryGetName() override { return OrbItemGetName(); }
  // A new entity built from the unified table and the creation parameters `params`
  // (null: none), owned by the caller; null without a model, or when this blueprint
  // is already being built further up the current call (logged).
  REntEntity* EntityFactoryNew(const char* params) override;

  // The unified table, owned by the blueprint and replaced by every rebuild; null
  // before the first.
  IOrbAttrTable* GetUnifiedAttributes() { return mUnified; }

  // Rebuilds the unified table. A blueprint met again on the current inheritance
  // path is skipped ("BuildUnifiedAttributes: \"%s\" inherits from itself"), and a
  // record whose raised index leaves 0 ... 65535 is dropped with a log line.
  void BuildUnifiedAttributes();

 private:
  void Merge(ROrbBlueprintBase* blueprint, int32_t offset, TDatArray<ROrbBlueprintBase*>& path);

  IOrbAttrTable* mUnified = nullptr;  // owned
};

}  // namespace TRV
