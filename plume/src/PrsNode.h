// The nodes of the trees that Parse returns. A tree's nodes live in slabs of one
// arena that goes with the root: releasing the root returns the whole tree in a
// few blocks, however many nodes it has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "PlumeParser.h"

namespace PLUME {

class CPrsNode;

// The memory of one tree. Made by the parse that builds the tree; handed to the
// root when the parse succeeds.
class CPrsTreeArena {
 public:
  CPrsTreeArena() = default;
  CPrsTreeArena(const CPrsTreeArena&) = delete;
  CPrsTreeArena& operator=(const CPrsTreeArena&) = delete;

  static CPrsTreeArena* Create();
  // Frees every slab and the arena.
  void Destroy();
  void* Alloc(size_t size);

  CPrsNode* root = nullptr;        // the node whose Release ends the arena
  uint32_t userDataNodes = 0;      // nodes holding user data, so a release without any can skip the walk

 private:
  struct SSlab {
    SSlab* next;
  };
  SSlab* mSlabs = nullptr;
  char* mCursor = nullptr;
  char* mLimit = nullptr;
  size_t mNextSlabSize = 4096;
};

class CPrsNode final : public IPrsNode {
 public:
  // A node of `type` with room for `childCount` children (all null). Inner nodes
  // get an all-zero token.
  static CPrsNode* Create(CPrsTreeArena* arena, int type, unsigned childCount, const SLexToken* token);

  bool Release() override;
  int GetType() override { return mType; }
  SLexToken* GetToken() override { return mToken.tag != 0 ? &mToken : nullptr; }
  IPrsNode* GetParent() override { return mParent; }
  unsigned GetChildCount() override { return mChildCount; }
  IPrsNode* GetChild(unsigned i) override { return i < mChildCount ? mChildren[i] : nullptr; }
  void SetUserData(IPrsUserData* object) override;
  IPrsUserData* GetUserData() override { return mUserData; }

  CPrsNode(const CPrsNode&) = delete;
  CPrsNode& operator=(const CPrsNode&) = delete;

  // Puts `child` at index i and becomes its parent.
  void Adopt(unsigned i, CPrsNode* child) {
    mChildren[i] = child;
    child->mParent = this;
  }

 private:
  CPrsNode() = default;
  ~CPrsNode() = default;
  // Releases the user data of this subtree; its nodes are dead afterwards.
  void ReleaseUserData();

  int32_t mType = 0;
  uint32_t mChildCount = 0;
  CPrsNode* mParent = nullptr;
  CPrsNode** mChildren = nullptr;  // right after the node, in the same arena block
  CPrsTreeArena* mArena = nullptr;
  IPrsUserData* mUserData = nullptr;
  SLexToken mToken = {};
};

}  // namespace PLUME
