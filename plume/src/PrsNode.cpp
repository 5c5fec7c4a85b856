#include "PrsNode.h"

#include <new>

#include "LibMemory.h"

namespace PLUME {

CPrsNode* CPrsNode::Create(int type, unsigned childCount, const SLexToken* token) {
  const size_t head = (sizeof(CPrsNode) + alignof(CPrsNode*) - 1) / alignof(CPrsNode*) * alignof(CPrsNode*);
  void* block = LibAllocOrFatal(head + size_t(childCount) * sizeof(CPrsNode*));
  CPrsNode* node = new (block) CPrsNode;
  node->mType = type;
  node->mChildCount = childCount;
  node->mChildren = reinterpret_cast<CPrsNode**>(static_cast<char*>(block) + head);
  for (unsigned i = 0; i < childCount; ++i) node->mChildren[i] = nullptr;
  if (token) node->mToken = *token;
  return node;
}

void CPrsNode::SetUserData(IPrsUserData* object) {
  if (mUserData && mUserData != object) mUserData->Release();
  mUserData = object;
}

void CPrsNode::Destroy() {
  if (mUserData) mUserData->Release();
  this->~CPrsNode();
  LIB_Free(this);
}

// Children first, without recursion: left-recursive lists make trees as deep as
// the input is long. Each node's child count serves as its cursor on the way.
bool CPrsNode::Release() {
  // A subtree released on its own leaves a gap in its parent, not a dangling child.
  if (mParent)
    for (uint32_t i = 0; i < mParent->mChildCount; ++i)
      if (mParent->mChildren[i] == this) mParent->mChildren[i] = nullptr;
  CPrsNode* node = this;
  for (;;) {
    if (node->mChildCount > 0) {
      CPrsNode* child = node->mChildren[--node->mChildCount];
      if (child) node = child;
      continue;
    }
    CPrsNode* parent = node == this ? nullptr : node->mParent;
    node->Destroy();
    if (!parent) return true;
    node = parent;
  }
}

}  // namespace PLUME
