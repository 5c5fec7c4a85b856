// ROrbScriptsBase: the abstract object class of script groups, through which the
// entity runtime reaches a group as an IEntScriptGroup, and the one process-wide list
// of shared script groups.
//
// Every group holds one share link whose owner is the group. The group is shared
// exactly while that link is in the list headed by sShareDummy; the list runs from
// the most recently shared group to the oldest. A new group is not shared, and a
// destroyed group always leaves the list.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatList.h"
#include "Orb/OrbObject.h"

namespace TRV {

class IEntScript;
class IOrbAttrTable;

// A named group of scripts as the entity runtime sees it.
class IEntScriptGroup {
 public:
  virtual const char* EntScriptGroupGetName() = 0;
  virtual IOrbAttrTable* EntScriptGroupGetAttributes() = 0;
  virtual uint32_t EntScriptGroupGetScriptCount() = 0;
  // Null for an index not below the count.
  virtual IEntScript* EntScriptGroupGetScript(uint32_t index) = 0;
  // Null for a null or unknown name.
  virtual IEntScript* EntScriptGroupGetScriptNamed(const char* name) = 0;

 protected:
  ~IEntScriptGroup() = default;
};

class ROrbScriptsBase : public ROrbObject, public IEntScriptGroup {
  TRV_DECLARE_CLASS(ROrbScriptsBase, ROrbObjectClass)

 public:
  // A group's place in the shared list; self-linked while the group is not shared.
  class CShareLink : public TDatListItem<CShareLink> {
   public:
    // Self-linked.
    explicit CShareLink(ROrbScriptsBase* owner = nullptr) : mOwner(owner) {}
    // Leaves the list (TDatListItem).
    ~CShareLink() = default;
    // A copy would claim a place in the list that is not its own.
    CShareLink(const CShareLink&) = delete;
    CShareLink& operator=(const CShareLink&) = delete;

    // The group the link stands for; null for the list head.
    ROrbScriptsBase* ShareLinkGetOwner() const { return mOwner; }

   private:
    ROrbScriptsBase* mOwner;
  };

  // Head of the shared list. It is built on first use and never destroyed, so it
  // exists before any group can be shared and outlives every group.
  static CShareLink& sShareDummy;

  // Not shared.
  ROrbScriptsBase();
  // Leaves the shared list.
  ~ROrbScriptsBase() override;

  // The object's name (through OrbItemGetName, so an override is honoured).
  const char* EntScriptGroupGetName() override;
  // The object's own attribute table.
  IOrbAttrTable* EntScriptGroupGetAttributes() override;

  // Whether the group is in the shared list.
  bool OrbScriptsGetShared() const;
  // Takes the group out of the list; with `shared` puts it at the front. Sharing a
  // shared group moves it to the front.
  void OrbScriptsSetShared(bool shared);
  // Empties `groups` (freeing its block), then appends every shared group, most
  // recently shared first. Returns the count.
  static uint32_t StaticOrbScriptsGetSharedScripts(TDatArray<ROrbScriptsBase*>& groups);

  CShareLink* OrbScriptsGetShareLink() { return &mShareLink; }

 private:
  static CShareLink& StaticGetShareHead();

  CShareLink mShareLink;  // owner: this group
};

}  // namespace TRV
