// Small tools on the workspace root, folders and files: releasing cached object
// data, a batch change of blueprint scale, names against a wildcard, a frame count
// and a report of which blueprints have an agent.
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/TypedField.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/WildcardCompare.h"
#include "Ent/OrbAgent.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbScriptsBase.h"
#include "Orb/OrbWorkspace.h"

namespace TRV {

namespace {

// What Scale and Pattern Match ask: a number, and a pattern kept as typed.
const STypedField kScaleField{0, 0, 0, "scale", EFieldHolds::kNumber, -3.4028234663852886e38, 3.4028234663852886e38};
const STypedField kPatternField{0, 0, 0, "pattern", EFieldHolds::kFreeText};
const bool sUtilityQuestionsDeclared =
    FIELD_DeclareQuestion("Scale", kScaleField) && FIELD_DeclareQuestion("Pattern Match", kPatternField);

void FlushData(RObject* object) {
  ROrbWorkspaceFolder* workspace = ObjCast<ROrbWorkspaceFolder>(object);
  if (!workspace) return;
  LIB_SetProgress(0, "Flushing Cached Object Data...", "Flush Data");
  WIN_ProgressBox(true, false);
  const uint32_t released = workspace->OrbWorkspaceFlush(0.0f);
  WIN_OkBox("Flush Data", "Flushed: %d bytes", int(released));
  WIN_ProgressBox(false, false);
}

void TempFileCommand(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return;
  bool answered = false;
  const CDatString typed = SCRIPTS_Ask("Scale", "1.0", "What scale?", answered);
  if (!answered) return;
  double number = 0.0;
  CDatString refusal;
  if (!FIELD_Read(kScaleField, *typed, number, refusal)) {
    WIN_OkBox("Scale", "%s; no scale is changed.", *refusal);
    return;
  }
  const float scale = float(number);
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
    if (ROrbBlueprintBase* blueprint = ObjCast<ROrbBlueprintBase>(*it))
      if (IOrbAttrTable* attributes = blueprint->OrbObjGetAttributes())
        attributes->AttrTableSetFloatNamed("OriginScale", 0, scale);
}

void TempRegexMatch(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return;
  bool answered = false;
  const CDatString pattern =
      SCRIPTS_Ask("Pattern Match", "*", "Please give the wildcard pattern to match object names against", answered);
  double unused = 0.0;
  CDatString refusal;
  if (!answered || !FIELD_Read(kPatternField, *pattern, unused, refusal)) return;
  int count = 0;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it) {
    ROrbObject* found = ObjCast<ROrbObject>(*it);
    if (!found || WildcardCompare(*pattern, found->OrbItemGetName())) continue;
    LOG_Logf("REGEX: Match \"%s\"", found->OrbItemGetName());
    ++count;
  }
  LOG_Logf("%d matches for %s", count, *pattern);
}

void TotalFrameCount(RObject* object) {
  ROrbFile* file = ObjCast<ROrbFile>(object);
  if (!file) return;
  int64_t sum = 0;
  for (TDatTreeIter<ROrbTreeItem> it(file); it; ++it)
    if (ROrbObject* found = ObjCast<ROrbObject>(*it))
      if (IOrbAttrTable* attributes = found->OrbObjGetAttributes())
        sum += attributes->AttrTableGetIntNamed("FrameCount", 0, 0);
  WIN_OkBox("Total Frame Count", "%lld frames", static_cast<long long>(sum));
}

ROrbAgentBase* AsAgent(ROrbObject* object) { return ObjCast<ROrbAgentBase>(object); }

ROrbScriptsBase* GroupAt(IOrbAttrTable* attributes, const char* name, uint32_t index) {
  return attributes ? ObjCast<ROrbScriptsBase>(attributes->AttrTableGetObjectNamed(name, index, nullptr)) : nullptr;
}

// The agent of `blueprint`, null when it has none: its own "Agent", or the
// "DefaultAgent" of one of its script groups, reached through "Scripts" and then,
// depth first, "ChildScripts". Each group is collected once, so groups that refer
// back to each other end.
ROrbAgentBase* AgentOf(ROrbBlueprintBase* blueprint) {
  IOrbAttrTable* attributes = blueprint->OrbObjGetAttributes();
  if (ROrbAgentBase* own = attributes ? AsAgent(attributes->AttrTableGetObjectNamed("Agent", 0, nullptr)) : nullptr)
    return own;
  std::vector<ROrbScriptsBase*> collected;
  std::unordered_set<ROrbScriptsBase*> seen;
  for (uint32_t k = 0;; ++k) {
    ROrbScriptsBase* root = GroupAt(attributes, "Scripts", k);
    if (!root) break;
    std::vector<ROrbScriptsBase*> pending{root};
    while (!pending.empty()) {
      ROrbScriptsBase* group = pending.back();
      pending.pop_back();
      if (!seen.insert(group).second) continue;
      collected.push_back(group);
      std::vector<ROrbScriptsBase*> children;
      IOrbAttrTable* groupAttributes = group->OrbObjGetAttributes();
      for (uint32_t c = 0;; ++c) {
        ROrbScriptsBase* child = GroupAt(groupAttributes, "ChildScripts", c);
        if (!child) break;
        children.push_back(child);
      }
      // Pushed last first, so that they come off in attribute order.
      for (size_t c = children.size(); c-- > 0;) pending.push_back(children[c]);
    }
  }
  for (ROrbScriptsBase* group : collected) {
    IOrbAttrTable* groupAttributes = group->OrbObjGetAttributes();
    if (ROrbAgentBase* agent =
            groupAttributes ? AsAgent(groupAttributes->AttrTableGetObjectNamed("DefaultAgent", 0, nullptr)) : nullptr)
      return agent;
  }
  return nullptr;
}

// Whether `agent` compiles to actions of which none is "Default": in agent mode the
// entity's channels are emptied every tick and only "Default" claims one again, so
// such an agent plays nothing.
bool LacksDefault(ROrbAgentBase* agent) {
  ROrbAgent* text = ObjCast<ROrbAgent>(agent);
  if (!text || !text->OrbAgentGetData()) return false;
  const COrbAgentScript& script = text->OrbAgentGetScript();
  return script.GetActions().GetCount() > 0 && script.FindAction(COrbRefString("Default")) < 0;
}

void AgentStatus(RObject* object) {
  ROrbFolder* folder = ObjCast<ROrbFolder>(object);
  if (!folder) return;
  LOG_Logf("Agentization status:");
  // Files and folders in tree order, folders walked at their place: an explicit
  // stack, as the tree comes from folders on disk.
  std::vector<ROrbTreeItem*> pending;
  auto pushChildren = [&pending](ROrbTreeItem* item) {
    std::vector<ROrbTreeItem*> children;
    for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it) children.push_back(*it);
    for (size_t c = children.size(); c-- > 0;) pending.push_back(children[c]);
  };
  pushChildren(folder);
  while (!pending.empty()) {
    ROrbTreeItem* item = pending.back();
    pending.pop_back();
    if (ObjCast<ROrbFolder>(item)) {
      pushChildren(item);
    } else if (ObjCast<ROrbFile>(item)) {
      for (TDatTreeIter<ROrbTreeItem> it(item); it; ++it)
        if (ROrbBlueprintBase* blueprint = ObjCast<ROrbBlueprintBase>(*it)) {
          ROrbAgentBase* agent = AgentOf(blueprint);
          LOG_Logf(agent ? "  YES  %s" : "  NO   %s", blueprint->OrbItemGetName());
          if (LacksDefault(agent))
            LOG_Logf("       its agent %s has no \"Default\" action: in agent mode it plays nothing",
                     agent->OrbItemGetName());
        }
    }
  }
  LOG_Logf("Done");
}

bool RegisterUtilityCommandsCommands() {
  ROrbWorkspaceFolder::StaticGetClass()->RegisterCommand(&FlushData, "void", "FlushData", "()");
  RClass* file = ROrbFile::StaticGetClass();
  file->RegisterCommand(&TempFileCommand, "void", "TempFileCommand", "()");
  file->RegisterCommand(&TempRegexMatch, "void", "TempRegexMatch", "()");
  file->RegisterCommand(&TotalFrameCount, "void", "TotalFrameCount", "()");
  ROrbFolder::StaticGetClass()->RegisterCommand(&AgentStatus, "void", "AgentStatus", "()");
  return true;
}

const bool sUtilityCommandsRegistered = RegisterUtilityCommandsCommands();

}  // namespace

}  // namespace TRV
