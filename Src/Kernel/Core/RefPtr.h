// Weak references between reflective objects.
//
// A CRefPtr points at an RObject and becomes null by itself when that object is
// destroyed. Every reference holds one link for its whole life; the link sits in
// the ring of the object it points at (headed by a sentinel link embedded in the
// object, newest reference first), or alone while the reference is null. A
// reference may name an owner, which is told when the target's side changes the
// reference (the target dies, or its references are moved to another object) and
// which can name itself so that an object can list who points at it.
//
// Links are recycled through one process-wide pool, last freed first, and are never
// returned to the allocator: after warm-up a reference costs no allocation.
//
// All of this is for the application's thread: nothing here takes a lock.
#pragma once

#include <cstdint>

#include "Core/DatList.h"
#include "Core/DatString.h"

namespace TRV {

class RObject;

// Whatever holds a weak reference. RObject is one, so any reflective object can own
// references; the object model overrides both operations.
class IRefPtrOwner {
 public:
  // A name for the owner, for lists of who refers to an object. Default: "".
  virtual CDatString RefPtrOwnerGetName();
  // Called after the owner's reference was changed from the target's side. The
  // owner may change or destroy that reference here, but must leave every other
  // reference to the same target alone. Default: nothing.
  virtual void RefPtrOwnerPtrModified();

 protected:
  ~IRefPtrOwner() = default;
};

// One link of a reference ring. A link whose object is X is in X's ring; a link
// whose object is null is in no ring (it points at itself), or in the free pool.
class CRefPtrLink : public TDatListItem<CRefPtrLink> {
 public:
  CRefPtrLink() = default;
  // A sentinel for `object`'s ring (the object field names the ring's owner).
  explicit CRefPtrLink(RObject* object) : mObject(object) {}

  RObject* LinkGetObject() const { return mObject; }
  void LinkSetObject(RObject* object) { mObject = object; }
  IRefPtrOwner* LinkGetOwner() const { return mOwner; }
  void LinkSetOwner(IRefPtrOwner* owner) { mOwner = owner; }

 private:
  RObject* mObject = nullptr;       // the target; null for a null reference
  IRefPtrOwner* mOwner = nullptr;   // told of changes made from the target's side
};

// A weak reference to an RObject.
class CRefPtr {
 public:
  // A null reference.
  CRefPtr();
  // A reference to `object` (null gives a null reference). No owner.
  explicit CRefPtr(RObject* object);
  // A new reference to the same object as `other`; the owner is not copied.
  CRefPtr(const CRefPtr& other);
  // The reference goes null without telling anyone and its link returns to the pool.
  ~CRefPtr();

  // Points the reference at `object` (null: nowhere). The link moves to the front
  // of the target's ring, also when it already pointed there. The owner is not told.
  void Set(RObject* object);
  void Set(const CRefPtr& other) { Set(other.GetObject()); }
  CRefPtr& operator=(RObject* object) {
    Set(object);
    return *this;
  }
  CRefPtr& operator=(const CRefPtr& other) {
    Set(other.GetObject());
    return *this;
  }

  // The target, or null.
  RObject* GetObject() const { return mLink->LinkGetObject(); }
#ifndef GetObject
  // The same under the platform's narrow-character name.
  RObject* GetObjectA() const { return GetObject(); }
#endif
  // The reference's own link; it never changes during the reference's life.
  CRefPtrLink* GetLink() const { return mLink; }
  void SetOwner(IRefPtrOwner* owner) { mLink->LinkSetOwner(owner); }
  IRefPtrOwner* GetOwner() const { return mLink->LinkGetOwner(); }

 private:
  // A link from the pool, or a new one when the pool is empty. The new link is made
  // with the allocator's option 1 held at 0 (and restored afterwards).
  static CRefPtrLink* StaticPoolAlloc();
  // Clears the link and puts it at the front of the pool.
  static void StaticPoolFree(CRefPtrLink* link);

  CRefPtrLink* mLink;  // owned while the reference lives; back in the pool after
};

}  // namespace TRV
