#include "PrsNode.h"

#include <new>

#include "LibMemory.h"

namespace PLUME {

CPrsTreeArena* CPrsTreeArena::Create() {
  return new (LibAllocOrFatal(sizeof(CPrsTreeArena))) CPrsTreeArena;
}

void CPrsTreeArena::Destroy() {
  for (SSlab* slab = mSlabs; slab;) {
    SSlab* next = slab->next;
    LIB_Free(slab);
    slab = next;
  }
  this->~CPrsTreeArena();
  LIB_Free(this);
}

void* CPrsTreeArena::Alloc(size_t size) {
  size = (size + 15) & ~size_t(15);
  if (static_cast<size_t>(mLimit - mCursor) < size) {
    // Slabs double up to 256 KB, so small trees stay small and big ones take few blocks.
    size_t slabSize = mNextSlabSize;
    if (mNextSlabSize < (size_t(256) << 10)) mNextSlabSize *= 2;
    const size_t head = (sizeof(SSlab) + 15) & ~size_t(15);
    if (slabSize < head + size) slabSize = head + size;
    SSlab* slab = static_cast<SSlab*>(LibAllocOrFatal(slabSize));
    slab->next = mSlabs;
    mSlabs = slab;
    mCursor = reinterpret_cast<char*>(slab) + head;
    mLimit = reinterpret_cast<char*>(slab) + slabSize;
  }
  void* block = mCursor;
  mCursor += size;
  return block;
}

CPrsNode* CPrsNode::Create(CPrsTreeArena* arena, int type, unsigned childCount, const SLexToken* token) {
  const size_t head = (sizeof(CPrsNode) + alignof(CPrsNode*) - 1) / alignof(CPrsNode*) * alignof(CPrsNode*);
  void* block = arena->Alloc(head + size_t(childCount) * sizeof(CPrsNode*));
  CPrsNode* node = new (block) CPrsNode;
  node->mType = type;
  node->mChildCount = childCount;
  node->mChildren = reinterpret_cast<CPrsNode**>(static_cast<char*>(block) + head);
  node->mArena = arena;
  for (unsigned i = 0; i < childCount; ++i) node->mChildren[i] = nullptr;
  if (token) node->mToken = *token;
  return node;
}

void CPrsNode::SetUserData(IPrsUserData* object) {
  if (mUserData == object) return;
  if (mUserData) {
    mUserData->Release();
    --mArena->userDataNodes;
  }
  mUserData = object;
  if (object) ++mArena->userDataNodes;
}

// Children before parents, without recursion (left-recursive lists make trees as
// deep as the input is long). Each node's child count serves as its cursor.
void CPrsNode::ReleaseUserData() {
  CPrsNode* node = this;
  for (;;) {
    if (mArena->userDataNodes == 0) return;
    if (node->mChildCount > 0) {
      CPrsNode* child = node->mChildren[--node->mChildCount];
      if (child) node = child;
      continue;
    }
    if (node->mUserData) {
      node->mUserData->Release();
      node->mUserData = nullptr;
      --mArena->userDataNodes;
    }
    if (node == this) return;
    node = node->mParent;
  }
}

bool CPrsNode::Release() {
  // A subtree released on its own leaves a gap in its parent; its memory goes
  // with the root.
  if (mParent)
    for (uint32_t i = 0; i < mParent->mChildCount; ++i)
      if (mParent->mChildren[i] == this) mParent->mChildren[i] = nullptr;
  CPrsTreeArena* arena = mArena;
  ReleaseUserData();
  if (arena->root == this) arena->Destroy();
  return true;
}

}  // namespace PLUME
