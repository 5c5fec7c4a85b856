#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Mem.h"
#include "Core/Object.h"
#include "Core/RefPtr.h"

using namespace TRV;

namespace reftest {

class RefTarget : public RObject {
  TRV_DECLARE_CLASS(RefTarget, RClass)
};
TRV_IMPLEMENT_CLASS(RefTarget, RObject, RClass)

// An owner that names itself and counts the notices it gets; optionally acts on its
// reference when told.
class Owner : public IRefPtrOwner {
 public:
  enum class EAction { kNothing, kDropReference, kPointBackAtTarget };

  explicit Owner(const char* name) : mName(name) { mRef.SetOwner(this); }
  CDatString RefPtrOwnerGetName() override { return CDatString(mName.c_str()); }
  void RefPtrOwnerPtrModified() override {
    ++notices;
    switch (action) {
      case EAction::kDropReference:
        mRef.Set(nullptr);
        break;
      case EAction::kPointBackAtTarget:
        mRef.Set(pointBackAt);
        break;
      case EAction::kNothing:
        break;
    }
  }

  CRefPtr& Ref() { return mRef; }

  int notices = 0;
  EAction action = EAction::kNothing;
  RObject* pointBackAt = nullptr;

 private:
  std::string mName;
  CRefPtr mRef;
};

}  // namespace reftest

using namespace reftest;

TEST(RefPtrTest, RingIsNewestFirstAndNamesTheOwners) {
  RefTarget target;
  Owner a("a"), b("b"), c("c");
  a.Ref() = &target;
  b.Ref() = &target;
  c.Ref() = &target;
  CRefPtr anonymous(&target);

  ASSERT_EQ(target.GetReferenceCount(), 4u);
  const char* expected[] = {"", "c", "b", "a", ""};  // the last: an index equal to the count
  for (uint32_t i = 0; i < 5; ++i) EXPECT_STREQ(*target.GetReferenceName(i), expected[i]) << i;

  // Setting the same target again moves the link to the front; nothing else changes.
  b.Ref() = &target;
  EXPECT_EQ(target.GetReferenceCount(), 4u);
  EXPECT_STREQ(*target.GetReferenceName(0), "b");
  EXPECT_STREQ(*target.GetReferenceName(1), "");
  EXPECT_EQ(a.notices + b.notices + c.notices, 0);  // Set never tells the owner

  b.Ref() = nullptr;
  EXPECT_EQ(target.GetReferenceCount(), 3u);
  EXPECT_EQ(b.Ref().GetObject(), nullptr);
}

TEST(RefPtrTest, DestroyedTargetLeavesNullReferencesAndTellsOwnersOnce) {
  Owner a("a"), b("b");
  CRefPtr plain;
  {
    auto* target = new RefTarget;
    a.Ref() = target;
    b.Ref().Set(a.Ref());
    plain = b.Ref();
    EXPECT_EQ(target->GetReferenceCount(), 3u);
    delete target;
  }
  EXPECT_EQ(a.Ref().GetObject(), nullptr);
  EXPECT_EQ(b.Ref().GetObject(), nullptr);
  EXPECT_EQ(plain.GetObject(), nullptr);
  EXPECT_EQ(a.notices, 1);
  EXPECT_EQ(b.notices, 1);
  // A null reference is alone: it can be retargeted and destroyed as usual.
  RefTarget other;
  plain = &other;
  EXPECT_EQ(other.GetReferenceCount(), 1u);
}

TEST(RefPtrTest, SetReferencesMovesEveryReference) {
  RefTarget from, to;
  Owner a("a"), b("b");
  a.Ref() = &from;
  b.Ref() = &from;
  CRefPtr already(&to);

  EXPECT_TRUE(from.SetReferences(&to, false));
  EXPECT_EQ(from.GetReferenceCount(), 0u);
  EXPECT_EQ(to.GetReferenceCount(), 3u);
  EXPECT_EQ(a.Ref().GetObject(), &to);
  EXPECT_EQ(b.Ref().GetObject(), &to);
  EXPECT_EQ(a.notices + b.notices, 0);
  // Ring order of `from` was b, a; each moved to the front of `to` in turn.
  EXPECT_STREQ(*to.GetReferenceName(0), "a");
  EXPECT_STREQ(*to.GetReferenceName(1), "b");

  EXPECT_TRUE(to.SetReferences(&from, true));
  EXPECT_EQ(a.notices, 1);
  EXPECT_EQ(b.notices, 1);
  EXPECT_EQ(already.GetObject(), &from);
}

TEST(RefPtrTest, OwnersMayDropOrRetargetTheirOwnReferenceWhenTold) {
  Owner dropper("dropper"), keeper("keeper"), clinger("clinger");
  dropper.action = Owner::EAction::kDropReference;
  auto* target = new RefTarget;
  clinger.action = Owner::EAction::kPointBackAtTarget;
  clinger.pointBackAt = target;
  keeper.Ref() = target;
  dropper.Ref() = target;
  clinger.Ref() = target;

  delete target;
  EXPECT_EQ(keeper.Ref().GetObject(), nullptr);
  EXPECT_EQ(dropper.Ref().GetObject(), nullptr);
  // A reference pointed back at the dying object does not survive it.
  EXPECT_EQ(clinger.Ref().GetObject(), nullptr);
  EXPECT_EQ(keeper.notices + dropper.notices + clinger.notices, 3);

  // Every link is out of the dead ring: retargeting them touches only live objects.
  clinger.action = Owner::EAction::kNothing;
  RefTarget next;
  keeper.Ref() = &next;
  dropper.Ref() = &next;
  clinger.Ref() = &next;
  EXPECT_EQ(next.GetReferenceCount(), 3u);
}

TEST(RefPtrTest, PoolReusesTheLastFreedLinkFirst) {
  CRefPtrLink* first;
  CRefPtrLink* second;
  {
    auto a = std::make_unique<CRefPtr>();
    auto b = std::make_unique<CRefPtr>();
    first = a->GetLink();
    second = b->GetLink();
    EXPECT_NE(first, second);
    a.reset();
    b.reset();
  }
  CRefPtr c;
  CRefPtr d;
  EXPECT_EQ(c.GetLink(), second);
  EXPECT_EQ(d.GetLink(), first);
  EXPECT_EQ(c.GetOwner(), nullptr);
  EXPECT_EQ(c.GetObject(), nullptr);
}

TEST(RefPtrTest, WarmPoolAllocatesNothing) {
  RefTarget target;
  IMemAlloc* alloc = MEM_GetAlloc();
  std::vector<std::unique_ptr<CRefPtr>> refs;
  for (int round = 0; round < 2; ++round) {
    uint32_t blocks = alloc->MemGetCount();
    for (int i = 0; i < 1000; ++i) refs.push_back(std::make_unique<CRefPtr>(&target));
    EXPECT_EQ(target.GetReferenceCount(), 1000u);
    refs.clear();
    if (round == 1) {
      EXPECT_EQ(alloc->MemGetCount(), blocks);
    }
  }
}

namespace reftest {

// Forwards to the standard allocator and records what option 1 was during each
// allocation.
class OptionRecorder : public IMemAlloc {
 public:
  explicit OptionRecorder(IMemAlloc* inner) : mInner(inner) {}
  void* MemMalloc(uint32_t size) override {
    optionDuringMalloc.push_back(option);
    return mInner->MemMalloc(size);
  }
  void* MemRealloc(void* block, uint32_t size) override { return mInner->MemRealloc(block, size); }
  void MemFree(void* block) override { mInner->MemFree(block); }
  uint32_t MemGetSize(void* block) override { return mInner->MemGetSize(block); }
  uint32_t MemGetTotalSize() override { return mInner->MemGetTotalSize(); }
  uint32_t MemGetCount() override { return mInner->MemGetCount(); }
  bool MemSetOption(uint32_t key, uint32_t value) override {
    if (key != 1) return false;
    option = value;
    return true;
  }
  uint32_t MemGetOption(uint32_t key) override { return key == 1 ? option : 0; }

  uint32_t option = 5;
  std::vector<uint32_t> optionDuringMalloc;

 private:
  IMemAlloc* mInner;
};

}  // namespace reftest

TEST(RefPtrTest, NewLinksAreAllocatedWithOptionOneHeldAtZero) {
  IMemAlloc* standard = MEM_GetAlloc();
  OptionRecorder recorder(standard);
  MEM_SetAlloc(&recorder);
  {
    // More references than any pool of this process can hold: the last ones are new.
    std::vector<CRefPtr> refs(5000);
    EXPECT_EQ(recorder.option, 5u);
  }
  MEM_SetAlloc(nullptr);
  ASSERT_FALSE(recorder.optionDuringMalloc.empty());
  for (uint32_t value : recorder.optionDuringMalloc) EXPECT_EQ(value, 0u);
}
