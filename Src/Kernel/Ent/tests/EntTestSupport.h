// Shared pieces of the entity runtime's tests: a workspace object type that
// parameters can name, and ability classes that count what happens to them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Ent/Ability.h"
#include "Ent/OrbScripts.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"

namespace enttest {

using namespace TRV;

// A workspace object of type "EntTestObj", without data.
class REntTestObj : public ROrbObject {
  TRV_DECLARE_CLASS(REntTestObj, ROrbObjectClass)
};

// A new test object filed under `name` (no parent); delete it when done.
REntTestObj* NewTestObj(const char* name);

// A new scripts object named `name` under `parent` (may be null) with its
// standard attributes; delete it (or its parent) when done.
ROrbScripts* NewScripts(ROrbTreeItem* parent, const char* name);

// A workspace whose root is a fresh temporary folder, removed afterwards.
class TempWorkspace {
 public:
  TempWorkspace();
  ~TempWorkspace();
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;
  ROrbWorkspaceFolder* Get() { return mWorkspace; }
  // A new empty file item named `name` (not read).
  ROrbFile* AddFile(const char* name);
  // Reads the file `name`; null when it fails to load.
  ROrbFile* LoadFile(const char* name);
  // Destroys every item of the tree (the files on disk stay).
  void Clear();

 private:
  std::string mRoot;
  ROrbWorkspaceFolder* mWorkspace;
};

// Counts per ability class: made, initialised, evaluated, exited, destroyed.
struct SAbilityCounts {
  int made = 0, inits = 0, evals = 0, exits = 0, deaths = 0;
  // The text of parameter "Tag" value 0 read in AbilityExit (ASan catches a read
  // of freed parameters there).
  std::string lastExitTag;
  void Reset() { *this = SAbilityCounts(); }
};

// "EntTestCount" (label "Counting Test", category "Ent Test Abilities"): counts into
// sCounts; its AbilityInit answers sInitResult; AbilityEval answers true; vertex use
// comes from parameter "Use" (integer, default 0). Parameters: "Tag" (string, 1),
// "Use" (integer, 1), "Rate" (float, 1), "Target" (object, 1), "Flag" (boolean, 1).
class AEntTestCount : public AAbility {
  TRV_DECLARE_CLASS(AEntTestCount, AClass)

 public:
  AEntTestCount() { ++sCounts.made; }
  ~AEntTestCount() override { ++sCounts.deaths; }
  bool AbilityInit() override;
  bool AbilityEval() override;
  EEntVertexEvalBufferUse AbilityVertexEvalGetUse(EEntVertexEvalBuffer buffer) override;
  bool AbilityExit() override;

  static SAbilityCounts sCounts;
  static bool sInitResult;
};

// "EntTestPlain" (label "Plain Test", category "ent test abilities", in other letter
// case): the base's behaviour, with a list parameter "Names" (string, 0 values).
class AEntTestPlain : public AAbility {
  TRV_DECLARE_CLASS(AEntTestPlain, AClass)
};

}  // namespace enttest
