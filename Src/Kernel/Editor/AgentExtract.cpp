// "AgentExtract" on a scripts object: writes the TAL source of an agent that plays
// the group's scripts, one action per base name choosing the variant by the agent's
// "Health" and "WeaponType" inputs, one per slot calling its versions, and the
// game's slot names remapped onto those, optionally tuned by an animation-table
// class. Nothing in the workspace changes.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/DiskBox.h"
#include "Core/DiskSave.h"
#include "Core/Log.h"
#include "Core/WinApp.h"
#include "Editor/AnimTable.h"
#include "Ent/OrbAgentScript.h"
#include "Ent/OrbScripts.h"
#include "PlumeParser.h"

namespace TRV {

namespace {

const char* const kCaption = "Agent Extractor";
const char* const kSaveCaption = "Export Generated TAL File";

// Room a base name leaves in the quoted texts it is written into: the longest
// suffix is "_Hurt_SS".
constexpr uint32_t kBaseSuffixRoom = 8;

// `pattern` with every "%s" replaced by `name`, whatever its length.
std::string Fill(const char* pattern, const std::string& name) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += name;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// Whether `name` can name an action of the text: a TAL identifier that is no
// keyword, short enough for the compiler with `room` characters added.
bool IsTalName(const std::string& name, uint32_t room) {
  if (name.empty() || name.size() + room > COrbAgentScript::kNameLimit) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  // The keywords are the grammar's: a keyword where a name stands does not parse.
  const std::string probe = "action " + name + " {}";
  PLUME::IPrsNode* tree = COrbAgentScript::StaticParse(probe.c_str(), nullptr, nullptr, nullptr);
  if (!tree) return false;
  tree->Release();
  return true;
}

bool SameName(const CDatString& a, const CDatString& b) { return strcasecmp(*a, *b) == 0; }

// The scripts object's name without a trailing "Scripts" (when more is left), with
// "Agent" appended.
std::string AgentName(const char* objectName) {
  std::string name(objectName ? objectName : "");
  const size_t kSuffix = 7;
  if (name.size() > kSuffix && strcasecmp(name.c_str() + name.size() - kSuffix, "Scripts") == 0)
    name.resize(name.size() - kSuffix);
  return name + "Agent";
}

// The agent name as the header comment can hold it: a "*/" would end the comment.
std::string CommentText(const std::string& agentName) {
  std::string text = agentName;
  for (size_t at = text.find("*/"); at != std::string::npos; at = text.find("*/", at + 3)) text.insert(at + 1, " ");
  return text;
}

struct SVariantLine {
  uint32_t bit;
  const char* hurt;
  const char* plain;
};

// In the order written.
const SVariantLine kVariantLines[] = {
    {ANIM_VARIANT_SS, "if ((Health = Hurt) and (WeaponType = None)) script \"%s_Hurt_SS\";",
     "if (WeaponType = None) script \"%s_SS\";"},
    {ANIM_VARIANT_SM, "if ((Health = Hurt) and (WeaponType = Small)) script \"%s_Hurt_SM\";",
     "if (WeaponType = Small) script \"%s_SM\";"},
    {ANIM_VARIANT_LG, "if ((Health = Hurt) and (WeaponType = Large)) script \"%s_Hurt_LG\";",
     "if (WeaponType = Large) script \"%s_LG\";"},
    {ANIM_VARIANT_SH, "if ((Health = Hurt) and (WeaponType = Shoulder)) script \"%s_Hurt_SH\";",
     "if (WeaponType = Shoulder) script \"%s_SH\";"},
    {ANIM_VARIANT_FT, "if ((Health = Hurt) and (WeaponType = FLameThrower)) script \"%s_Hurt_FT\";",
     "if (WeaponType = FLameThrower) script \"%s_FT\";"},
};

class CTalText {
 public:
  void Line(const std::string& line) {
    mText += line;
    mText += "\r\n";
  }
  void Linef(const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof(line), format, value);
    Line(line);
  }
  const std::string& Text() const { return mText; }

 private:
  std::string mText;
};

void WriteBaseAction(CTalText& out, const SAnimItem& item) {
  const std::string base(*item.baseName);
  out.Line("action " + base);
  out.Line("{ force AnimMain {");
  bool printed = false;
  // One chain of "if"s for each posture; an earlier line makes the next one an
  // "else".
  auto chain = [&](uint32_t set, uint32_t shift, bool hurt) {
    printed = false;
    for (const SVariantLine& line : kVariantLines) {
      if (!(set & (line.bit << shift))) continue;
      out.Line(std::string("\t") + (printed ? "else " : "") + Fill(hurt ? line.hurt : line.plain, base));
      printed = true;
    }
  };
  const uint32_t allHurt = ANIM_VARIANT_WEAPONS << ANIM_VARIANT_HURT_SHIFT;
  const uint32_t hurt = item.variants & allHurt;
  if (hurt == allHurt) {
    out.Line(Fill("\tif (Health = Hurt) script str(\"%s_Hurt_\", WeaponType);", base));
    printed = true;
  } else if (hurt) {
    chain(hurt, ANIM_VARIANT_HURT_SHIFT, true);
  }
  const uint32_t plain = item.variants & ANIM_VARIANT_WEAPONS;
  if (plain == ANIM_VARIANT_WEAPONS)
    out.Line(std::string("\t") + (printed ? "else " : "") + Fill("script str(\"%s_\", WeaponType);", base));
  else if (plain)
    chain(plain, 0, false);
  if ((item.variants & ANIM_VARIANT_PLAIN) && plain != ANIM_VARIANT_WEAPONS)
    out.Line(std::string("\t") + (printed ? "else " : "") + Fill("script \"%s\";", base));
  if (item.rate != 1.0f) out.Linef("\trate %.3f;", item.rate);
  if (item.tweenTime != 0.0f) out.Linef("\tblend %.3f;", item.tweenTime);
  out.Line("\tkeepset 1 1;");
  out.Line("} }");
}

// The agent's text. Names that cannot stand in it are left out with a warning:
// an item's base name (its action and every call of it), a slot name (its action;
// remaps onto it stay empty), a remapped slot name (its row). So is the action of
// a name an action before it has (letter case aside), which the agent could never
// reach by that name: a slot named as a base action (calls of that name reach the
// base action), a remapped slot named as an action before it, and the closing
// "Default" when a base action has that name. leftOut counts the actions so left
// out, for the person who would otherwise read "complete".
std::string Compose(const std::vector<SAnimItem>& items, const std::vector<SSlotItem>& slots,
                    const std::string& agentName, size_t& leftOut) {
  leftOut = 0;
  std::vector<bool> written(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    written[i] = IsTalName(*items[i].baseName, kBaseSuffixRoom);
    if (written[i]) continue;
    ++leftOut;
    LOG_Warnf("AgentExtract: base name \"%s\" cannot name a TAL action; its action is left out",
                *items[i].baseName);
  }

  // Every action name written so far, and the names a remap may call: the actual
  // slots, and a slot named as a base action, whose calls reach that action.
  CAnimNameIndex named;
  CAnimNameIndex callable;
  for (size_t i = 0; i < items.size(); ++i)
    if (written[i]) named.Add(*items[i].baseName, 0);

  // Actual slots in order of first mention, each with the items it calls.
  std::vector<const CDatString*> actual;
  std::vector<std::vector<size_t>> calls;
  CAnimNameIndex actualIndex;
  CAnimNameIndex refused;
  for (size_t i = 0; i < items.size(); ++i) {
    const SAnimItem& item = items[i];
    if (!written[i] || SameName(item.slotName, item.baseName)) continue;
    int64_t at = actualIndex.Find(*item.slotName);
    if (at < 0) {
      if (refused.Find(*item.slotName) >= 0) continue;
      if (!IsTalName(*item.slotName, 0)) {
        LOG_Warnf("AgentExtract: slot name \"%s\" cannot name a TAL action; its action is left out", *item.slotName);
        refused.Add(*item.slotName, 0);
        ++leftOut;
        continue;
      }
      if (named.Find(*item.slotName) >= 0) {
        LOG_Warnf("AgentExtract: slot name \"%s\" is the name of a base action; its action is left out, and its "
                  "calls reach the base action",
                  *item.slotName);
        refused.Add(*item.slotName, 0);
        callable.Add(*item.slotName, 0);
        ++leftOut;
        continue;
      }
      named.Add(*item.slotName, 0);
      callable.Add(*item.slotName, 0);
      at = int64_t(actual.size());
      actualIndex.Add(*item.slotName, uint32_t(at));
      actual.push_back(&item.slotName);
      calls.emplace_back();
    }
    calls[size_t(at)].push_back(i);
  }

  CTalText out;
  out.Line("/*");
  out.Line("\t" + CommentText(agentName));
  for (const char* line :
       {"*/", "", "channels", "{", "\tAnimMain;", "}", "", "inputs", "{", "\tHealth = Normal, Hurt;",
        "\tWeaponType = None \"SS\", Small \"SM\", Large \"LG\", Shoulder \"SH\", FlameThrower \"FT\";", "}", "",
        "/*", "\tBase Names", "*/"})
    out.Line(line);
  for (size_t i = 0; i < items.size(); ++i)
    if (written[i]) WriteBaseAction(out, items[i]);

  for (const char* line : {"", "/*", "\tActual Slots", "*/"}) out.Line(line);
  for (size_t s = 0; s < actual.size(); ++s) {
    out.Line(std::string("action ") + **actual[s]);
    out.Line("{");
    if (calls[s].size() == 1) {
      out.Line(Fill("\tcall %s;", *items[calls[s][0]].baseName));
    } else {
      out.Line("\trandom");
      out.Line("\t{");
      for (size_t i : calls[s]) out.Line(Fill("\t\tchance 1 { call %s; }", *items[i].baseName));
      out.Line("\t}");
    }
    out.Line("}");
  }

  for (const char* line : {"", "/*", "\tRemapped Slots", "*/"}) out.Line(line);
  for (const SSlotItem& row : slots) {
    if (!IsTalName(*row.origName, 0)) {
      LOG_Warnf("AgentExtract: remapped slot \"%s\" cannot name a TAL action; its action is left out", *row.origName);
      ++leftOut;
      continue;
    }
    if (named.Find(*row.origName) >= 0) {
      LOG_Warnf("AgentExtract: remapped slot \"%s\" is the name of an action before it; its action is left out",
                *row.origName);
      ++leftOut;
      continue;
    }
    named.Add(*row.origName, 0);
    const std::string orig(*row.origName);
    if (row.usedName.GetLength() && callable.Find(*row.usedName) >= 0)
      out.Line("action " + orig + " { call " + *row.usedName + "; }");
    else
      out.Line("action " + orig + " {}");
  }

  for (const char* line : {"", "/*", "\tDefault", "*/"}) out.Line(line);
  if (named.Find("Default") >= 0) {
    LOG_Warnf("AgentExtract: an action before it is named \"Default\"; the empty \"Default\" action is left out");
    ++leftOut;
  } else {
    out.Line("action Default {}");
  }
  return out.Text();
}

void AgentExtract(RObject* object) {
  ROrbScripts* group = ObjCast<ROrbScripts>(object);
  // The agent is written from the group's scripts: none of a refused block.
  ROrbScriptsData* data = group && ORB_ObjectDataUsable(group, kCaption) ? group->OrbScriptsGetData() : nullptr;
  if (!data) return;

  std::vector<IEntScript*> scripts;
  for (uint32_t i = 0; i < data->ScriptsGetCount(); ++i) scripts.push_back(data->ScriptsGet(i));
  std::vector<SAnimItem> items = ANIM_GatherItems(scripts);
  std::vector<SSlotItem> slots = ANIM_DefaultSlots();

  if (WIN_YesNoBox(kCaption,
                   "For backward compatibility purposes, the agent extractor can import\n"
                   "an UnrealScript animation table class and use its contents for selecting\n"
                   "various initial rates and times in the agent.\n\n"
                   "Would you like to import an animation table class?")) {
    const char* chosen =
        DISK_OpenBox("UnrealScript Animation Table Class (*.uc);*.uc;", "Import Animation Table Class", nullptr);
    if (!chosen || !*chosen) return;
    const CDatString path(chosen);
    CDatString tooLarge, reason;
    if (!ImportAnimTable(*path, items, slots, &tooLarge, &reason)) {
      // The file opened and was refused: its line and why, not that it did not open.
      if (reason.GetLength())
        WIN_OkBox("Import Animation Table Class", "Unable to process animation table class\n%s", *reason);
      else if (tooLarge.GetLength())
        WIN_OkBox("Import Animation Table Class", "Unable to open file for import:\n%s", *tooLarge);
      else
        WIN_OkBox("Import Animation Table Class", "Unable to open file for import");
      return;
    }
  }

  for (size_t i = 0; i < items.size(); ++i) {
    const SAnimItem& item = items[i];
    LOG_Logf("Anim %d: BaseName %s, SlotName %s, Rate %f, TweenTime %f, Odds %f, TimeMin %f, TimeMax %f, "
             "DeltaV(%f, %f, %f)",
             int(i), *item.baseName, *item.slotName, item.rate, item.tweenTime, item.odds, item.timeMin,
             item.timeMax, item.deltaV.x, item.deltaV.y, item.deltaV.z);
  }
  for (size_t j = 0; j < slots.size(); ++j)
    LOG_Logf("Slot %d: OrigName %s, UsedName %s", int(j), *slots[j].origName, *slots[j].usedName);

  const std::string agentName = AgentName(group->OrbItemGetName());
  if (agentName.find("*/") != std::string::npos)
    LOG_Warnf("AgentExtract: the object name \"%s\" holds \"*/\", written as \"* /\" in the header comment",
              group->OrbItemGetName());
  size_t leftOut = 0;
  const std::string text = Compose(items, slots, agentName, leftOut);
  // Names are checked as they are written; the whole text is compiled as well, so
  // that nothing is reported done that the agent object would refuse.
  COrbAgentScript check;
  if (!check.Compile(text.c_str(), agentName.c_str())) {
    WIN_OkBox(kCaption, "Unable to export; the generated TAL text does not compile (see the log)");
    return;
  }

  const std::string initial = agentName + ".tal";
  // A name typed without an extension takes the one the filter shows.
  const char* chosen = DISK_SaveBox("Torva Agent Language (*.tal);*.tal;", kSaveCaption, "tal", initial.c_str());
  if (!chosen || !*chosen) return;
  const CDatString path(chosen);
  CDiskSave save;
  IFileWrite* out = save.DiskSaveBegin(*path);
  if (!out) {
    WIN_OkBox(kSaveCaption, "Unable to open file for export: %s", DISK_GetLastReason());
    return;
  }
  if (!out->FileWrite(text.data(), uint32_t(text.size())) || !save.DiskSaveCommit()) {
    // A write that failed is told by the save; a commit that failed, by the disk layer.
    CDatString why = save.DiskSaveWriteFailure();
    if (!why.GetLength()) why = DISK_GetLastReason();
    LOG_Warnf("AgentExtract: unable to write \"%s\" (%s)", *path, DISK_GetLastError());
    WIN_OkBox(kSaveCaption, "Unable to write file for export: %s", *why);
    return;
  }
  if (leftOut == 0) {
    WIN_OkBox(kCaption, "Export complete");
  } else {
    WIN_OkBox(kCaption,
              "Export complete, but %zu action(s) were left out: their names cannot stand in the agent's "
              "text.\nThe log names them.",
              leftOut);
  }
}

const bool sAgentExtractRegistered = ROrbScripts::StaticGetClass()->RegisterCommand(&AgentExtract, "void", "AgentExtract", "()");

}  // namespace

}  // namespace TRV
