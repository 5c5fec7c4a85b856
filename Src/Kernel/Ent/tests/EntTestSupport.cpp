/*
 * Supplies the shared test pieces: a named workspace object type, helpers that make test objects
 * and scripts, a workspace rooted in a fresh temporary folder that can add, load and clear files,
 * and two ability classes. AEntTestCount tallies its life in static counters, answers init from a
 * static flag, and reads its "Use" and "Tag" parameters through AbilityFindParam, so its answers
 * depend on the list bound at creation. Each StaticClassInit fills its class record, and both name
 * one category in different letter case.
 */
#include "EntTestSupport.h"

#include <stdlib.h>

#include "Core/Disk.h"

namespace enttest {

TRV_IMPLEMENT_CLASS_RECORD(REntTestObj, ROrbObject, ROrbObjectClass)
TRV_IMPLEMENT_CLASS_NEW(REntTestObj)
void REntTestObj::StaticClassInit() { sClass->OrbObjClassSetTypeName("EntTestObj"); }

REntTestObj* NewTestObj(const char* name) {
  auto* object = static_cast<REntTestObj*>(REntTestObj::StaticNew());
  object->OrbItemSetName(COrbRefString(name));
  return object;
}

ROrbScripts* NewScripts(ROrbTreeItem* parent, const char* name) {
  auto* scripts = static_cast<ROrbScripts*>(ROrbScripts::StaticNew());
  if (parent) scripts->OrbItemSetParent(parent);
  scripts->OrbItemSetName(COrbRefString(name));
  scripts->OrbObjInitAttributes();
  return scripts;
}

TempWorkspace::TempWorkspace() {
  // mkdtemp fills in the X's in place, which needs a writable array, and returns null on failure;
  // /tmp is then used as the root.
  char pattern[] = "/tmp/enttestXXXXXX";
  const char* made = mkdtemp(pattern);
  mRoot = made ? made : "/tmp";
  mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
  mWorkspace->OrbItemSetName(COrbRefString("Test"));
  mWorkspace->OrbWorkspaceSetRoot(mRoot.c_str());
}

TempWorkspace::~TempWorkspace() {
  delete mWorkspace;
  DISK_DeleteFolder(mRoot.c_str());
}

ROrbFile* TempWorkspace::AddFile(const char* name) {
  auto* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
  file->OrbItemSetParent(mWorkspace);
  file->OrbItemSetName(COrbRefString(name));
  return file;
}

ROrbFile* TempWorkspace::LoadFile(const char* name) {
  ROrbFile* file = AddFile(name);
  // The load runs between the workspace's begin and end loading calls; a file that fails to load
  // is deleted.
  EXPECT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
  if (!file->OrbFileLoad()) {
    delete file;
    return nullptr;
  }
  mWorkspace->OrbWorkspaceEndFileLoading(false);
  return file;
}

void TempWorkspace::Clear() {
  while (ROrbTreeItem* child = mWorkspace->TreeGetFirstChild()) delete child;
}

SAbilityCounts AEntTestCount::sCounts;
// True by default, so abilities initialise unless a test sets it false.
bool AEntTestCount::sInitResult = true;

TRV_IMPLEMENT_ABILITY(AEntTestCount)

void AEntTestCount::StaticClassInit() {
  sClass->AbilityClassSetNames("EntTestCount", "Counting Test");
  sClass->AbilityClassSetCategoryName("Ent Test Abilities");
  sClass->AbilityClassSetDescription("Counts its life.");
  sClass->AbilityClassAddParamString("Tag", 1, "A text read at exit");
  sClass->AbilityClassAddParamInteger("Use", 1, "Vertex use reported for every buffer");
  // Rate's only value is set to 1.5 after the add; its null description reads back as empty text.
  sClass->AbilityClassAddParamFloat("Rate", 1, nullptr)->ParamGetValue(0, false)->ValueSetFloat(1.5f);
  sClass->AbilityClassAddParamObject("Target", 1, "Any object");
  sClass->AbilityClassAddParamBoolean("Flag", 1, "On or off");
}

bool AEntTestCount::AbilityInit() {
  ++sCounts.inits;
  return sInitResult;
}

bool AEntTestCount::AbilityEval() {
  ++sCounts.evals;
  return true;
}

// Every buffer gets the same use: the integer in "Use" cast to the enum, or 0 when the parameter
// or its value is missing.
EEntVertexEvalBufferUse AEntTestCount::AbilityVertexEvalGetUse(EEntVertexEvalBuffer) {
  AClass::IParam* use = AbilityFindParam("Use");
  AClass::IParamValue* value = use ? use->ParamGetValue(0, false) : nullptr;
  return EEntVertexEvalBufferUse(value ? value->ValueGetInt() : 0);
}

bool AEntTestCount::AbilityExit() {
  ++sCounts.exits;
  AClass::IParam* tag = AbilityFindParam("Tag");
  AClass::IParamValue* value = tag ? tag->ParamGetValue(0, false) : nullptr;
  // Copied into a std::string so the text is kept after the parameter list is gone.
  sCounts.lastExitTag = value ? value->ValueGetText() : "";
  return true;
}

TRV_IMPLEMENT_ABILITY(AEntTestPlain)

void AEntTestPlain::StaticClassInit() {
  sClass->AbilityClassSetNames("EntTestPlain", "Plain Test");
  // A lower-case spelling of AEntTestCount's category; it joins that category rather than making a
  // new one.
  sClass->AbilityClassSetCategoryName("ent test abilities");
  // A maximum of 0 with no default values: an open list.
  sClass->AbilityClassAddParamString("Names", 0, "A list");
}

}  // namespace enttest
