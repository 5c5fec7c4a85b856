/*
 * Keeps the process-wide list of shared script groups as a circular intrusive list. Its head is
 * built by placement new in static storage on the first call and never destroyed. Each group links
 * its own CShareLink right after the head when shared, so walking from the head's next link back
 * round to the head yields groups newest first.
 */
#include "Orb/OrbScriptsBase.h"

#include <new>

namespace TRV {

TRV_IMPLEMENT_ABSTRACT_CLASS(ROrbScriptsBase, ROrbObject, ROrbObjectClass)

ROrbScriptsBase::CShareLink& ROrbScriptsBase::StaticGetShareHead() {
  // Never destroyed: a group destroyed while the library unloads still finds a live
  // list to leave.
  alignas(CShareLink) static unsigned char storage[sizeof(CShareLink)];
  static CShareLink* head = ::new (storage) CShareLink(nullptr);
  return *head;
}

// Builds the head during this file's static initialisation.
ROrbScriptsBase::CShareLink& ROrbScriptsBase::sShareDummy = ROrbScriptsBase::StaticGetShareHead();

ROrbScriptsBase::ROrbScriptsBase() : mShareLink(this) {}

ROrbScriptsBase::~ROrbScriptsBase() { mShareLink.ListUnlink(); }

const char* ROrbScriptsBase::EntScriptGroupGetName() { return OrbItemGetName(); }

IOrbAttrTable* ROrbScriptsBase::EntScriptGroupGetAttributes() { return OrbObjGetAttributes(); }

bool ROrbScriptsBase::OrbScriptsGetShared() const { return mShareLink.ListIsLinked(); }

void ROrbScriptsBase::OrbScriptsSetShared(bool shared) {
  // Unlinking first makes re-sharing move the group to the front instead of linking it twice.
  mShareLink.ListUnlink();
  if (shared) mShareLink.ListLinkAfter(&StaticGetShareHead());
}

uint32_t ROrbScriptsBase::StaticOrbScriptsGetSharedScripts(TDatArray<ROrbScriptsBase*>& groups) {
  groups.Clear();
  CShareLink& head = StaticGetShareHead();
  for (auto* link = head.ListGetNextLink(); link != &head; link = link->ListGetNextLink()) {
    ROrbScriptsBase* owner = static_cast<CShareLink*>(link)->ShareLinkGetOwner();
    if (owner) groups.AddItem(owner);
  }
  return groups.GetCount();
}

}  // namespace TRV
