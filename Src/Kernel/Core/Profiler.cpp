#include "Core/Profiler.h"

#include <strings.h>

#include "Core/Mem.h"
#include "Core/Str.h"
#include "Core/Time.h"

namespace TRV {

namespace {

bool sEnabled = false;
// Bumped by every clear: scopes opened before it may hold deleted nodes.
uint32_t sGeneration = 0;

// The bottom of the scope stack (the ring's sentinel). Built after the root node,
// so that at exit it goes first.
CProfScope& RootScope() {
  static CProfScope root(nullptr);
  return root;
}

}  // namespace

CProfNode::CProfNode(const char* aName)
    : name(aName), hash(STR_Hashi(aName)), total(0.0f), passes(1) {}

CProfNode::~CProfNode() { ProfClear(); }

CProfNode* CProfNode::ProfFindChild(const char* childName) const {
  if (!childName) return nullptr;
  uint32_t childHash = STR_Hashi(childName);
  for (TDatTreeIter<CProfNode> it(const_cast<CProfNode*>(this)); it; ++it)
    if (it->hash == childHash && strcasecmp(it->name, childName) == 0) return *it;
  return nullptr;
}

void CProfNode::ProfClear() {
  if (TreeHasChildren()) ++sGeneration;
  for (TDatTreeIter<CProfNode> it(this); it; ++it) delete *it;
  passes = 1;
}

void CProfNode::ProfCountPass() {
  ++passes;
  for (TDatTreeIter<CProfNode> it(this); it; ++it) it->ProfCountPass();
}

CProfNode* PROF_GetRoot() {
  static CProfNode root("ROOT");
  return &root;
}

void PROF_SetEnabled(bool enabled) { sEnabled = enabled; }

bool PROF_IsEnabled() { return sEnabled; }

CProfScope::CProfScope(const char* scopeName) : node(nullptr), start(0.0f), generation(sGeneration) {
  if (!scopeName) {
    node = PROF_GetRoot();
    if (sEnabled) start = TIME_GetTimeRaw();
    return;
  }
  CProfScope& root = RootScope();
  ListLinkBefore(&root);
  if (!sEnabled) return;
  CProfScope* enclosing = ListGetPrev();
  CProfNode* parent = enclosing->LiveNode();
  // An enclosing scope opened while profiling was off has no node: nothing below it
  // is measured. Neither is anything below a node that a clear has deleted.
  if (!parent) return;
  CProfNode* found = parent->ProfFindChild(scopeName);
  if (!found) {
    found = new CProfNode(scopeName);
    found->TreeSetParent(parent, false);
  }
  node = found;
  start = TIME_GetTimeRaw();
}

CProfNode* CProfScope::LiveNode() const {
  // The root is never deleted; other nodes may have gone with a clear.
  return generation == sGeneration || node == PROF_GetRoot() ? node : nullptr;
}

CProfScope::~CProfScope() {
  if (!sEnabled) return;
  if (CProfNode* live = LiveNode()) live->total += TIME_GetTimeRaw() - start;
}

}  // namespace TRV
