// The hierarchical profiler. Code opens named scopes (CProfScope, one per block);
// while profiling is on, each scope adds its elapsed time to a node of a tree keyed
// by the names of the enclosing scopes, so the tree records call paths. The
// profiler box shows that tree as averages per pass.
//
// State is static and unlocked: scopes open and close on the application's thread.
#pragma once

#include <cstdint>

#include "Core/DatList.h"
#include "Core/DatTree.h"

namespace TRV {

// One call path of the tree. Children are kept oldest first, and every walk (look-up,
// pass count, the profiler box) visits them in that order. Nodes below the root are
// owned by their parent.
class CProfNode : public TDatTreeItem<CProfNode> {
 public:
  // A node named `name` (not copied: scope names are literals), total 0, passes 1.
  explicit CProfNode(const char* name);
  // Deletes the children, recursively.
  ~CProfNode();

  // The first child, oldest first, whose name equals `name` without regard to case;
  // null when there is none or for a null name.
  CProfNode* ProfFindChild(const char* name) const;
  // Deletes every child, recursively, and sets passes back to 1.
  void ProfClear();
  // Adds one pass to this node and to every node below it.
  void ProfCountPass();
  // Average seconds per pass (total / passes).
  float ProfGetAverage() const { return total / float(passes); }

  const char* name;  // the scope's name, not owned
  uint32_t hash;     // STR_Hashi(name)
  float total;       // seconds accumulated
  uint32_t passes;   // passes counted, from 1
};

// A scope: opened by construction, closed by destruction, in the reverse order of
// opening. Opening appends it to the scope stack; with profiling on it finds or
// makes the node of its name under the enclosing scope's node and notes the start
// time, and closing adds the elapsed time to that node. A scope opened while
// profiling is off adds nothing even if profiling is switched on before it closes,
// and scopes opened inside it add nothing either. Clearing the tree while scopes are
// open drops their measurements instead of touching deleted nodes.
class CProfScope : public TDatListItem<CProfScope> {
 public:
  // A null name gives a scope attached to the root node and kept off the stack.
  explicit CProfScope(const char* name);
  ~CProfScope();
  CProfScope(const CProfScope&) = delete;
  CProfScope& operator=(const CProfScope&) = delete;

  CProfNode* node;       // where the time goes; null when nothing is measured
  float start;           // raw clock seconds at opening
  uint32_t generation;   // the profiler's clear count at opening

 private:
  // `node`, or null when a clear since opening may have deleted it.
  CProfNode* LiveNode() const;
};

// The root node, named "ROOT"; lives until process exit.
CProfNode* PROF_GetRoot();
// The profiling switch; off at start. The profiler box turns it on while shown.
void PROF_SetEnabled(bool enabled);
bool PROF_IsEnabled();

}  // namespace TRV
