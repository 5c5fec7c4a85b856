// Commands on a group of animation scripts: renaming sweeps, the name parts into
// attributes, movement-sound notifies, a dump of the names, and copying or moving
// scripts between groups.
//
// Every change of a script (its name, attributes or items) happens inside the
// script's edit pair, so that processes running it are bound again to what it
// became.
#include <strings.h>

#include <string>
#include <vector>

#include "Core/Log.h"
#include "Core/Progress.h"
#include "Core/TypedField.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/AnimScriptName.h"
#include "Ent/OrbScripts.h"
#include "Ent/OrbScriptsEditing.h"
#include "Orb/AttrTable.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"

namespace TRV {

namespace {

// What Add Notify asks: the notify's text, kept as typed, and its time.
const STypedField kNotifyTextField{0, 0, 0, "text of the notify", EFieldHolds::kFreeText};
const STypedField kNotifyTimeField{0, 0, 0, "time", EFieldHolds::kNumber, -3.4028234663852886e38, 3.4028234663852886e38};
// Both questions are declared while the program starts up. The && declares the time question only
// when the text question was declared.
const bool sNotifyQuestionsDeclared =
    FIELD_DeclareQuestion("Add Notify", kNotifyTextField) && FIELD_DeclareQuestion("Add Notify", kNotifyTimeField);

typedef ROrbScriptsData::CScript CScript;

// The same caption titles the confirmation, the progress box and the final OK box of the
// extractor.
const char* const kAttrCaption = "Animation Attribute Extractor";

// A group's data, to be read; null, after a box titled `caption` saying why, when
// its block was refused or cannot be read (the data then holds nothing of the
// file's).
ROrbScriptsData* DataOf(RObject* object, const char* caption) {
  ROrbScripts* group = ObjCast<ROrbScripts>(object);
  // The result is null both when the object is not a script group and when ORB_ObjectDataUsable
  // turns it down; callers only test for null.
  return group && ORB_ObjectDataUsable(group, caption) ? group->OrbScriptsGetData() : nullptr;
}

// A group whose data may be changed. Run by name (a host or a script may), a
// command asks what its "_Disabled" partner would, and a block in the way is said
// in a box titled `caption`.
ROrbScriptsData* ModifiableDataOf(RObject* object, const char* caption) {
  ROrbScripts* group = ObjCast<ROrbScripts>(object);
  // Only the permission check differs from DataOf, so a command that changes scripts fails here
  // before it asks anything of the user.
  return group && ORB_ObjectMayChange(group, caption) ? group->OrbScriptsGetData() : nullptr;
}

// Each changing command is registered with this as its "_Disabled" partner. It returns 1
// (disabled) when the object is no script group or OrbObjRequestModify refuses, and 0 otherwise.
int ModifyRefused(RObject* object) {
  ROrbScripts* group = ObjCast<ROrbScripts>(object);
  return group && group->OrbObjRequestModify() ? 0 : 1;
}

void Rename(CScript* script, const std::string& name) {
  script->ScriptEditBegin();
  script->ScriptSetName(name.c_str());
  script->ScriptEditEnd();
}

bool StartsWith(const std::string& text, const char* prefix) {
  // Only the first strlen(prefix) characters are compared, ignoring case. A text shorter than the
  // prefix fails, because its terminator differs, so "Dea" does not start with "Death".
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The group's script names, each followed by ';', as the select boxes take them.
std::string NameList(ROrbScriptsData* data) {
  // Scripts "Walk" and "Run" give "Walk;Run;", and an empty group gives an empty string.
  std::string list;
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) {
    list += data->ScriptsGet(i)->EntScriptGetName();
    list += ';';
  }
  return list;
}

// The 0-based positions of the scripts chosen in the multiple select box; empty
// when cancelled or nothing was chosen. Numbers past the list (a name holding ';'
// shows as two entries) are dropped.
std::vector<uint32_t> ChooseScripts(ROrbScriptsData* data, const char* caption, const char* prompt) {
  std::vector<uint32_t> chosen;
  TDatArray<uint32_t> numbers;
  // The box numbers its entries from 1, which is why 0 is rejected and every kept number is
  // lowered by one. Picking the second entry gives 2, stored as 1.
  if (!WIN_SelectBoxMulti(numbers, caption, NameList(data).c_str(), "%s", prompt)) return chosen;
  for (uint32_t number : numbers)
    if (number >= 1 && number <= data->ScriptsGetCount()) chosen.push_back(number - 1);
  return chosen;
}

void ArmorAnimSweep(RObject* object) {
  ROrbScriptsData* data = ModifiableDataOf(object, "Armor Animation Sweep");
  if (!data) return;
  // Scripts are tried in group order and rules in table order. The first rule that fits replaces
  // the matched prefix and keeps the rest of the name. For example, "DeathFall01" becomes
  // "Death-Death" plus "Fall01", which is "Death-DeathFall01", while "DeathEnd01" is left alone by
  // its `unless`.
  struct SRule {
    const char* prefix;
    const char* unless;  // a longer prefix the rule does not apply to
    const char* replacement;
  };
  static const SRule kRules[] = {
      {"Death", "DeathEnd", "Death-Death"},
      {"IdleChat-Chat", nullptr, "IdleChat-IdleChat"},
      {"IdleWait-Breathe", nullptr, "IdleWait-IdleWaitBreathe"},
      {"IdleWait-Look", nullptr, "IdleWait-IdleWaitLook"},
  };
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) {
    CScript* script = data->ScriptsGet(i);
    const std::string name(script->EntScriptGetName());
    for (const SRule& rule : kRules) {
      // Matching ignores case, but the replacement is written as spelled in the rule, so
      // "deathFall" becomes "Death-DeathFall".
      if (!StartsWith(name, rule.prefix) || (rule.unless && StartsWith(name, rule.unless))) continue;
      Rename(script, rule.replacement + name.substr(strlen(rule.prefix)));
      break;
    }
  }
  // The group is marked modified whether or not any rule matched.
  ObjCast<ROrbScripts>(object)->OrbObjSetModified();
}

void SetIfAny(IOrbAttrTable* attributes, const char* name, const CDatString& value) {
  // Empty parts leave their attribute unset, and a script without an attribute table gets none of
  // them.
  if (attributes && value.GetLength()) attributes->AttrTableSetStringNamed(name, 0, *value);
}

void CharAnimAttrExtract(RObject* object) {
  ROrbScriptsData* data = ModifiableDataOf(object, kAttrCaption);
  if (!data) return;
  if (!WIN_YesNoBox(kAttrCaption,
                    "This command is for scripts used by character meshes in Halcyra,\n"
                    "when the script name is in the form:\n"
                    "    [SlotName-]BaseName[Version][[.Posture].Weapon]\n"
                    "For these scripts, this command will extract the base name, slot name,\n"
                    "version number, and the weapon and posture extensions into script\n"
                    "sub-attributes.  Afterwards, the script name will have any explicit slot\n"
                    "name removed, and all dots will be replaced with underscores to allow\n"
                    "Halcyra compatibility.  Scripts with an existing AnimBaseName attribute\n"
                    "will be skipped, to keep this operation from being performed twice.\n\n"
                    "Since this command makes significant changes to the object contents,\n"
                    "you should NOT have an Edit Object box open on this Scripts object while\n"
                    "this operation is being performed.\n\n"
                    "Are you sure you want to continue?"))
    return;
  LIB_SetProgress(0, "Extracting...", kAttrCaption);
  WIN_ProgressBox(true, false);
  bool processed = false;
  const uint32_t count = data->ScriptsGetCount();
  for (uint32_t i = 0; i < count; ++i) {
    CScript* script = data->ScriptsGet(i);
    IOrbAttrTable* attributes = script->EntScriptGetAttributes();
    // A null string from the table is treated like an empty one. A script without a table is still
    // processed, but only its name can change.
    const char* existing = attributes ? attributes->AttrTableGetStringNamed("AnimBaseName", 0, "") : "";
    if (existing && *existing) continue;
    // This is set as soon as any script passes the skip, even when its split yields no parts.
    processed = true;
    const std::string name(script->EntScriptGetName());
    CDatString text;
    text.Setf("Extracting... %s", name.c_str());
    // The product is taken in 64 bits so that i * 100 cannot wrap. For example, i = 50 and count =
    // 200 gives 25. The loop only runs when count is above 0, so the division always has a nonzero
    // divisor.
    LIB_SetProgress(uint32_t(uint64_t(i) * 100 / count), *text, nullptr);
    CDatString slot, underscored, base, version, weapon, posture;
    // The name is split into its parts; `underscored` is the name the script is given afterwards.
    SplitScriptName(name.c_str(), slot, underscored, base, version, weapon, posture);
    script->ScriptEditBegin();
    SetIfAny(attributes, "AnimBaseName", base);
    SetIfAny(attributes, "AnimSlotName", slot);
    SetIfAny(attributes, "AnimVersion", version);
    SetIfAny(attributes, "AnimWeaponExt", weapon);
    SetIfAny(attributes, "AnimPostureExt", posture);
    // A name that ends at its slot (Walk-) has nothing left to be called by.
    if (underscored.GetLength())
      script->ScriptSetName(*underscored);
    else
      LOG_Warnf("CharAnimAttrExtract: \"%s\" leaves no name once its slot is removed; the name is kept",
                name.c_str());
    script->ScriptEditEnd();
  }
  WIN_ProgressBox(false, false);
  // An empty group also ends in the "All scripts have existing base names" box, since nothing was
  // processed.
  if (processed)
    ObjCast<ROrbScripts>(object)->OrbObjSetModified();
  else
    WIN_OkBox(kAttrCaption, "All scripts have existing base names; no modifications were made.");
}

void TempAnimCommand(RObject* object) {
  ROrbScriptsData* data = ModifiableDataOf(object, "Temporary Animation Command");
  if (!data) return;
  static const char* const kMovement[] = {
      "RunFrwd01",   "RunFrwd_Fr01",  "RunBack_Fr01",     "RunLeft_Fr01",     "RunRght_Fr01",  "RunFrwdHalf01",
      "RunLeftHalf_Fr01", "RunRghtHalf_Fr01", "WalkFrwd01", "WalkFrwdHalf01", "WalkFrwd_Fr01", "DuckWalk_Fr01"};
  // Only scripts whose AnimBaseName matches an entry of kMovement, or "ProneCrawl_Fr01", are
  // changed; the comparison ignores case. Such a script gets exactly two notifies, at 0.25 and
  // 0.75.
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) {
    CScript* script = data->ScriptsGet(i);
    IOrbAttrTable* attributes = script->EntScriptGetAttributes();
    if (!attributes) continue;
    const char* base = attributes->AttrTableGetStringNamed("AnimBaseName", 0, "");
    // Guards strcasecmp against a null return from the table.
    if (!base) base = "";
    const char* sound = nullptr;
    for (const char* name : kMovement)
      if (strcasecmp(base, name) == 0) sound = "PlayMovementSound";
    if (strcasecmp(base, "ProneCrawl_Fr01") == 0) sound = "PlayProneSound";
    if (!sound) continue;
    script->ScriptEditBegin();
    // NotifyCount is set to 2 whatever it held before. Entries 0 and 1 are overwritten, and any
    // entries past index 1 are no longer counted.
    attributes->AttrTableSetIntNamed("NotifyCount", 0, 2);
    attributes->AttrTableSetStringNamed("NotifyText", 0, sound);
    attributes->AttrTableSetStringNamed("NotifyText", 1, sound);
    attributes->AttrTableSetFloatNamed("NotifyTime", 0, 0.25f);
    attributes->AttrTableSetFloatNamed("NotifyTime", 1, 0.75f);
    script->ScriptEditEnd();
  }
  // The group is marked modified even when no base name matched.
  ObjCast<ROrbScripts>(object)->OrbObjSetModified();
}

// The command works in two passes. The first checks every chosen script and gives up before
// anything is written, so either all chosen scripts get the notify or none do. The second appends
// the notify at index n, the current count, and raises the count to n + 1: with 2 notifies, the
// new one goes to index 2 and the count becomes 3.
void AddNotify(RObject* object) {
  ROrbScriptsData* data = ModifiableDataOf(object, "Add Notify");
  if (!data) return;
  const std::vector<uint32_t> chosen =
      ChooseScripts(data, "Add Notify", "Please select the scripts to add this notify to:");
  if (chosen.empty()) return;
  bool answered = false;
  const CDatString text = SCRIPTS_Ask("Add Notify", "MyNotify", "Please give the text string of the notify:", answered);
  double number = 0.0;
  CDatString refusal;
  // answered is false when the question was cancelled, and then nothing is asked further.
  if (!answered) return;
  // For the free-text field only the refusal matters; `number` is reused for the time below.
  if (!FIELD_Read(kNotifyTextField, *text, number, refusal)) {
    WIN_OkBox("Add Notify", "%s; no notify is added.", *refusal);
    return;
  }
  const CDatString time =
      SCRIPTS_Ask("Add Notify", "0.500000", "Please give the time of the notify between 0.0 and 1.0:", answered);
  if (!answered) return;
  if (!FIELD_Read(kNotifyTimeField, *time, number, refusal)) {
    WIN_OkBox("Add Notify", "%s; no notify is added.", *refusal);
    return;
  }
  // The time is narrowed from double to float, the type the NotifyTime attribute is written with.
  const float at = float(number);
  // A script whose list is full (or whose count no record can back) takes no new
  // notify: its index would land on another's. Then none of the chosen gets it.
  for (uint32_t position : chosen) {
    CScript* script = data->ScriptsGet(position);
    uint32_t n = 0;
    // A count that cannot be read fills `refusal`, which is shown before the command stops.
    if (!SCRIPTS_NotifyCount(script->EntScriptGetAttributes(), script->EntScriptGetName(), n, refusal)) {
      WIN_OkBox("Add Notify", "%s; no notify is added.", *refusal);
      return;
    }
    if (n >= uint32_t(SCRIPTS_NOTIFY_COUNT_MAX)) {
      WIN_OkBox("Add Notify",
                "The script \"%s\" already lists %d notifies, as many as its attributes can hold; no notify is added.",
                script->EntScriptGetName(), int(SCRIPTS_NOTIFY_COUNT_MAX));
      return;
    }
  }
  for (uint32_t position : chosen) {
    CScript* script = data->ScriptsGet(position);
    IOrbAttrTable* attributes = script->EntScriptGetAttributes();
    uint32_t n = 0;
    // The count is read again because the first pass kept no per-script results. A script without
    // an attribute table is skipped here.
    if (!attributes || !SCRIPTS_NotifyCount(attributes, script->EntScriptGetName(), n, refusal)) continue;
    script->ScriptEditBegin();
    // The count is raised and the entry at the old count is written within one edit pair, so a
    // process bound again sees both together.
    attributes->AttrTableSetIntNamed("NotifyCount", 0, int32_t(n + 1));
    attributes->AttrTableSetStringNamed("NotifyText", n, *text);
    attributes->AttrTableSetFloatNamed("NotifyTime", n, at);
    script->ScriptEditEnd();
  }
  ObjCast<ROrbScripts>(object)->OrbObjSetModified();
}

void DumpScriptNames(RObject* object) {
  // Listing only reads the group, so no right to change it is needed, and no "_Disabled" partner
  // is registered for it.
  ROrbScriptsData* data = DataOf(object, "Dump Script Names");
  if (!data) return;
  LOG_Logf("%s: %d Scripts:", ObjCast<ROrbScripts>(object)->OrbItemGetName(), int(data->ScriptsGetCount()));
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) LOG_Logf("%s", data->ScriptsGet(i)->EntScriptGetName());
}

// Serves as the filter of the destination box, so only script groups are offered.
bool IsScripts(RObject* entry) { return ObjCast<ROrbScripts>(entry) != nullptr; }

// A copy of `from` at the end of `to`'s data: name, timing, attributes, items, and
// its timelines.
void CopyScript(CScript* from, ROrbScriptsData* to) {
  // The appended script starts with the source's name and attribute table. The timing and items
  // follow inside one edit pair.
  CScript* copy = to->ScriptsAppend(from->EntScriptGetName(), from->EntScriptGetAttributes());
  copy->ScriptEditBegin();
  copy->ScriptSetFrameRate(from->EntScriptGetFrameRate());
  copy->ScriptSetFrameCount(from->EntScriptGetFrameCount());
  // Each item is added empty to the copy and then filled by SCRIPTS_CopyItem, keeping the source's
  // item order.
  for (uint32_t i = 0; i < from->ScriptGetItemCount(); ++i) SCRIPTS_CopyItem(*from->ScriptGetItem(i), *copy->ScriptAddItem());
  copy->ScriptEditEnd();
  // Thread info is built after ScriptEditEnd, so it reflects the finished set of items.
  copy->BuildThreadInfo();
}

void CopyOrMoveScripts(RObject* object, int32_t inShouldMove) {
  ROrbScripts* source = ObjCast<ROrbScripts>(object);
  const bool move = inShouldMove != 0;
  const char* caption = move ? "Move Scripts" : "Copy Scripts";
  // Moving changes the source: it asks what "MoveScripts_Disabled" would.
  ROrbScriptsData* data = move ? ModifiableDataOf(object, caption) : DataOf(object, caption);
  if (!data) return;
  const char* verb = move ? "move" : "copy";
  const std::string prompt = std::string("Please select the scripts to ") + verb + ":";
  std::vector<uint32_t> chosen = ChooseScripts(data, caption, prompt.c_str());
  if (chosen.empty()) return;

  RObject* picked = nullptr;
  if (!ED_WorkspaceBox(picked, caption, nullptr, source, &IsScripts, 8,
                       "Please select the destination Entity Scripts object to %s these scripts to:", verb))
    return;
  ROrbScripts* destination = ObjCast<ROrbScripts>(picked);
  // Choosing the source itself, or anything that is not a script group, ends the command without a
  // message.
  if (!destination || destination == source) return;
  if (!destination->OrbObjRequestModify()) {
    ROrbFile* file = destination->OrbObjGetFile();
    const CDatString why = destination->OrbObjGetDataRefusal();
    // When the refusal names a reason, that reason is shown; otherwise the file's name is shown,
    // or an empty name when there is no file.
    if (why.GetLength())
      WIN_OkBox(caption, "%s; nothing was transferred.", *why);
    else
      WIN_OkBox(caption, "Not permitted to modify \"%s\", aborting transfer.", file ? file->OrbItemGetName() : "");
    return;
  }
  ROrbScriptsData* target = destination->OrbScriptsGetData();
  if (!target) return;

  for (size_t k = 0; k < chosen.size(); ++k) {
    const uint32_t position = chosen[k];
    // This skips any position that no longer lies inside the source.
    if (position >= data->ScriptsGetCount()) continue;
    CScript* script = data->ScriptsGet(position);
    const std::string name(script->EntScriptGetName());
    // The name is first looked up through the destination group. Every script in the target whose
    // name equals it, ignoring case, is then removed, walking downward so that a removal never
    // shifts an index still to be visited. With matches at 1 and 3, 3 goes first and 1 is still
    // valid.
    if (destination->EntScriptGroupGetScriptNamed(name.c_str())) {
      if (!WIN_YesNoBox(caption,
                        "The script \"%s\" already exists in the destination Entity Scripts object.\n\n"
                        "Do you want to overwrite it?",
                        name.c_str()))
        continue;
      for (uint32_t i = target->ScriptsGetCount(); i-- > 0;)
        if (strcasecmp(target->ScriptsGet(i)->EntScriptGetName(), name.c_str()) == 0) target->ScriptsRemove(i);
    }
    // The copy always lands at the end of the target, after any same-named scripts were removed.
    CopyScript(script, target);
    if (move) {
      data->ScriptsRemove(position);
      // Removing a script shifts every later one down, so chosen positions above it are lowered.
      // With {1, 3}, moving 1 turns 3 into 2, which is the same script.
      for (size_t later = k + 1; later < chosen.size(); ++later)
        if (chosen[later] > position) --chosen[later];
    }
  }
  // The destination is marked modified even when every overwrite was declined.
  destination->OrbObjSetModified();
  if (move) source->OrbObjSetModified();
}

// Both wrappers run CopyOrMoveScripts by name, with 0 (copy) or 1 (move) as inShouldMove.
void CopyScripts(RObject* object) { object->ExecuteCommandf("CopyOrMoveScripts 0"); }
void MoveScripts(RObject* object) { object->ExecuteCommandf("CopyOrMoveScripts 1"); }

// Five commands are registered with ModifyRefused as their "_Disabled" partner: ArmorAnimSweep,
// CharAnimAttrExtract, TempAnimCommand, AddNotify and MoveScripts. DumpScriptNames,
// CopyOrMoveScripts and CopyScripts have none.
bool RegisterScriptGroupCommandsCommands() {
  RClass* scripts = ROrbScripts::StaticGetClass();
  scripts->RegisterCommand(&ArmorAnimSweep, "void", "ArmorAnimSweep", "()");
  scripts->RegisterCommand(&ModifyRefused, "int", "ArmorAnimSweep_Disabled", "()");
  scripts->RegisterCommand(&CharAnimAttrExtract, "void", "CharAnimAttrExtract", "()");
  scripts->RegisterCommand(&ModifyRefused, "int", "CharAnimAttrExtract_Disabled", "()");
  scripts->RegisterCommand(&TempAnimCommand, "void", "TempAnimCommand", "()");
  scripts->RegisterCommand(&ModifyRefused, "int", "TempAnimCommand_Disabled", "()");
  scripts->RegisterCommand(&AddNotify, "void", "AddNotify", "()");
  scripts->RegisterCommand(&ModifyRefused, "int", "AddNotify_Disabled", "()");
  scripts->RegisterCommand(&DumpScriptNames, "void", "DumpScriptNames", "()");
  scripts->RegisterCommand(&CopyOrMoveScripts, "void", "CopyOrMoveScripts", "(int inShouldMove)");
  scripts->RegisterCommand(&CopyScripts, "void", "CopyScripts", "()");
  scripts->RegisterCommand(&MoveScripts, "void", "MoveScripts", "()");
  scripts->RegisterCommand(&ModifyRefused, "int", "MoveScripts_Disabled", "()");
  return true;
}

// Initializing this constant runs the registration once, while the program starts up.
const bool sScriptGroupCommandsRegistered = RegisterScriptGroupCommandsCommands();

}  // namespace

}  // namespace TRV
