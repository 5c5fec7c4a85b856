/*
 * Maps ROrbObject ids to live objects through one process-wide table of 4096-slot pages, picked by
 * an id's high bits and indexed by its low 12 bits. Issue hands out ids in rising order and fills
 * their slots. Retire empties a slot and frees its page once every id of that page has been issued
 * and emptied. Rebind points a filled slot at another object, and the ORB_ functions wrap these
 * calls.
 */
#include "Orb/ObjectId.h"

#include <cstring>

#include "Core/DatArray.h"
#include "Core/Lib.h"
#include "Core/Mem.h"
#include "Orb/OrbObject.h"

namespace TRV {

namespace {

constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageSize = 1u << kPageBits;

struct SIdPage {
  ROrbObject* slots[kPageSize];
  uint32_t live;  // slots holding an object
};

class ObjectIdTable {
 public:
  uint32_t Issue(ROrbObject* object) {
    if (mIssued == 0xFFFFFFFFu) {
      LIB_Errorf("ORB_ObjectIdIssue: Out of object ids");
      return 0;
    }
    uint32_t id = ++mIssued;
    uint32_t page = id >> kPageBits;
    while (mPages.GetCount() <= page) mPages.AddItem(nullptr);
    // A page is allocated on the first id issued into it and zero-filled, so its unissued slots
    // resolve to null and its live count starts at 0.
    if (!mPages[page]) {
      void* block = MEM_GetAlloc()->MemMalloc(sizeof(SIdPage));
      std::memset(block, 0, sizeof(SIdPage));
      mPages[page] = static_cast<SIdPage*>(block);
    }
    SIdPage* p = mPages[page];
    p->slots[id & (kPageSize - 1)] = object;
    ++p->live;
    return id;
  }

  void Retire(uint32_t id) {
    SIdPage* p = PageOf(id);
    if (!p || !p->slots[id & (kPageSize - 1)]) return;
    p->slots[id & (kPageSize - 1)] = nullptr;
    // Free a page whose ids are all issued and all retired: none can come back.
    uint32_t page = id >> kPageBits;
    // The last id of page p is (p + 1) x 4096 - 1: page 1 holds ids 4096 to 8191 and is freed only
    // once mIssued has reached 8191 and its live count drops to 0.
    if (--p->live == 0 && uint64_t(mIssued) >= (uint64_t(page) + 1) * kPageSize - 1) {
      MEM_GetAlloc()->MemFree(p);
      mPages[page] = nullptr;
    }
  }

  void Rebind(uint32_t id, ROrbObject* object) {
    SIdPage* p = PageOf(id);
    if (p && p->slots[id & (kPageSize - 1)]) p->slots[id & (kPageSize - 1)] = object;
  }

  ROrbObject* Find(uint32_t id) const {
    const SIdPage* p = PageOf(id);
    return p ? p->slots[id & (kPageSize - 1)] : nullptr;
  }

  uint32_t Issued() const { return mIssued; }

 private:
  SIdPage* PageOf(uint32_t id) const {
    uint32_t page = id >> kPageBits;
    // Id 0, a page past the array and a freed page all give null, so Find, Retire and Rebind do
    // nothing for them.
    return id && page < mPages.GetCount() ? mPages[page] : nullptr;
  }

  TDatArray<SIdPage*> mPages;
  uint32_t mIssued = 0;
};

ObjectIdTable& Table() {
  // Never destroyed: objects owned by static trees may die after it otherwise.
  static ObjectIdTable* table = new (MEM_GetAlloc()->MemMalloc(sizeof(ObjectIdTable))) ObjectIdTable();
  return *table;
}

}  // namespace

uint32_t ORB_ObjectGetId(const ROrbObject* object) { return object ? object->OrbObjGetId() : 0; }

ROrbObject* ORB_ObjectFromId(uint32_t id) { return Table().Find(id); }

uint32_t ORB_ObjectIdIssue(ROrbObject* object) { return Table().Issue(object); }

void ORB_ObjectIdRetire(uint32_t id) { Table().Retire(id); }

void ORB_ObjectIdMove(ROrbObject* from, ROrbObject* to) {
  if (!from || !to || from == to || !from->mObjectId) return;
  // Rebind only touches a filled slot, so `to` takes `from`'s id only while that id is still live.
  Table().Retire(to->mObjectId);
  to->mObjectId = from->mObjectId;
  Table().Rebind(to->mObjectId, to);
  from->mObjectId = 0;
}

uint32_t ORB_ObjectIdIssuedCount() { return Table().Issued(); }

}  // namespace TRV
