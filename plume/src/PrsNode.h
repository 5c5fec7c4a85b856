// The nodes of the trees that Parse returns.
#pragma once

#include <cstdint>

#include "PlumeParser.h"

namespace PLUME {

class CPrsNode final : public IPrsNode {
 public:
  // A node of `type` with room for `childCount` children (all null), in one
  // library block. Inner nodes get an all-zero token.
  static CPrsNode* Create(int type, unsigned childCount, const SLexToken* token);

  bool Release() override;
  int GetType() override { return mType; }
  SLexToken* GetToken() override { return mToken.tag != 0 ? &mToken : nullptr; }
  IPrsNode* GetParent() override { return mParent; }
  unsigned GetChildCount() override { return mChildCount; }
  IPrsNode* GetChild(unsigned i) override { return i < mChildCount ? mChildren[i] : nullptr; }
  void SetUserData(IPrsUserData* object) override;
  IPrsUserData* GetUserData() override { return mUserData; }

  // Puts `child` at index i and becomes its parent.
  void Adopt(unsigned i, CPrsNode* child) {
    mChildren[i] = child;
    child->mParent = this;
  }

 private:
  CPrsNode() = default;
  ~CPrsNode() = default;
  void Destroy();

  int32_t mType = 0;
  CPrsNode* mParent = nullptr;
  uint32_t mChildCount = 0;
  CPrsNode** mChildren = nullptr;  // inside the node's own block
  SLexToken mToken = {};
  IPrsUserData* mUserData = nullptr;
};

}  // namespace PLUME
