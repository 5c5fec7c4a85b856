/*
 * Sets per-node blend values from a list of text commands. AbilityInit fills mFilter with 1 for
 * every entity node and applies each NodeNames value in order through ApplyCommand. ApplyCommand
 * parses the prefix and calls SetFilter on the named node and optionally its subtree. AbilityEval
 * writes the values to the nodes as blends each frame, and a later command overwrites an earlier
 * one for the same node.
 */
#include "Abilities/AbilNodeFilter.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Ent/AbilityClass.h"
#include "Orb/EntEntity.h"
#include "Orb/EntNode.h"

namespace TRV {

TRV_IMPLEMENT_ABILITY(ANodeActivate)

void ANodeActivate::StaticClassInit() {
  sClass->AbilityClassSetNames("NodeActivate", "Node Filter");
  sClass->AbilityClassSetCategoryName("Node Abilities");
  sClass->AbilityClassSetDescription(
      "Excludes/Includes nodes and/or node subtrees to determine which nodes\n"
      "are currently active.  Other node-affecting abilities can look at which\n"
      "nodes are active or inactive during evaluation.  All nodes are made active\n"
      "at the start of each frame, so any deactivations will cease when this\n"
      "ability terminates.  If more than one of these abilities is chained together,\n"
      "the inclusions of the later abilities may override the exclusions of the\n"
      "previous ones.");
  sClass->AbilityClassAddParamString(
      "NodeNames", 0,
      "Changes the active/inactive status of the given nodes.\n"
      "The status change is indicated by '-' and '+' characters,\n"
      "or a number between 0 and 100 followed by '%%' characters,\n"
      "prefixed to the front of a node name itself:\n\n"
      "\t-NodeName\tExclude the node by itself\n"
      "\t--NodeName\tExclude the node and all its children\n"
      "\t+NodeName\tInclude the node by itself\n"
      "\t++NodeName\tInclude the node and all its children\n"
      "\t###%%NodeName\tPartially exclude the node by itself\n"
      "\t###%%%%NodeName\tPartially exclude the node and all its children\n"
      "\t\t### is percentage where 0 is full exclusion, 100 is full inclusion\n"
      "Because the exclusions/inclusions are performed in series,\n"
      "the order the nodes are indicated does matter.  Node names\n"
      "without prefixed '-' or '+' characters, or a number and '%%'\n"
      "combination, are ignored.");
}

// An index at or past mFilter's count is not written, but its children are still visited.
void ANodeActivate::SetFilter(REntNode* node, float value, bool subtree) {
  if (!node) return;
  const uint32_t index = node->NodeGetIndex();
  if (index < mFilter.GetCount()) mFilter[index] = value;
  if (!subtree) return;
  for (uint32_t i = 0, n = node->TreeGetChildCount(); i < n; ++i) SetFilter(node->TreeGetChild(i), value, true);
}

void ANodeActivate::ApplyCommand(const char* text) {
  REntEntity* entity = AbilityGetEntity();
  float value;
  bool subtree;
  const char* name;
  if (text[0] == '-' || text[0] == '+') {
    value = text[0] == '-' ? 0.0f : 1.0f;
    // Example: "--Head" gives value 0, subtree true and name "Head"; "-Head" gives subtree false.
    subtree = text[1] == text[0];
    name = text + (subtree ? 2 : 1);
  } else if (const char* percent = std::strchr(text, '%')) {
    // The number is read from the text before the first '%' alone, whatever its
    // length.
    const std::string number(text, size_t(percent - text));
    // Example: "50%Jaw" reads 50, scaled to 0.5; "150%%Jaw" is clamped to 1 and applies to the
    // subtree.
    const float read = ABIL_TextFloat(number.c_str()) * 0.01f;
    // A non-finite reading ends the command with nothing changed.
    if (!std::isfinite(read)) return;
    value = std::fmin(std::fmax(read, 0.0f), 1.0f);
    subtree = percent[1] == '%';
    name = percent + (subtree ? 2 : 1);
  } else {
    return;
  }
  // A name matching no node gives null, which SetFilter ignores.
  SetFilter(entity->EntityGetNodeNamed(name, false), value, subtree);
}

bool ANodeActivate::AbilityInit() {
  REntEntity* entity = AbilityGetEntity();
  const uint32_t count = entity ? entity->EntityGetNodeCount() : 0;
  mFilter.Clear();
  // Every node starts fully active, so nodes named by no command keep blend 1.
  if (count) mFilter.Add(count);
  for (uint32_t i = 0; i < count; ++i) mFilter[i] = 1.0f;
  AClass::IParam* names = AbilityFindParam("NodeNames");
  // Without an entity or a NodeNames parameter the filter stays all 1s, or empty, and Init still
  // succeeds.
  if (!entity || !names) return true;
  for (uint32_t i = 0; i < names->ParamGetValueCount(); ++i) ApplyCommand(names->ParamGetValue(i, false)->ValueGetText());
  return true;
}

bool ANodeActivate::AbilityEval() {
  REntEntity* entity = AbilityGetEntity();
  if (!entity) return true;
  for (uint32_t i = 0; i < mFilter.GetCount(); ++i)
    if (REntNode* node = entity->EntityGetNode(i, false)) node->NodeSetBlend(mFilter[i]);
  return true;
}

}  // namespace TRV
