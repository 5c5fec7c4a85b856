// The agent extractor's tables: one entry per base name of a script group, the
// remap table of the game's slot names, and the reader of an animation-table class
// that updates both.
//
// An animation-table class is a narrow form of script class:
//
//   class Name extends Super abstract;
//   defaultproperties
//   {
//     AnimList(0)=(Slot='Walk',Name='Walk01',Rate=1.0,TweenTime=0.2,Odds=1.0,
//                  TimeMin=0.0,TimeMax=0.0,DeltaV=(X=0.0,Y=0.0,Z=0.0),
//                  GameType=GT_Any,Disabled=0)
//     SlotWave='Wave'
//     SlotDeathFalling=''
//   }
//
// Keywords are matched case-sensitively; only line comments are allowed; a number in
// a rate, time or vector place needs a decimal point or an exponent and has no sign.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/DatString.h"
#include "Core/Vec.h"

namespace TRV {

class IEntScript;

// One base name of the group: the action the extractor writes for it.
struct SAnimItem {
  CDatString slotName;   // slot of the first script with this base name
  CDatString baseName;   // the action's name
  float rate = 1.0f;     // playback rate; written unless exactly 1
  float tweenTime = 0.2f;  // blend time in seconds; written unless 0
  float odds = 1.0f;     // carried from the table, not written
  float timeMin = 0.0f;  // carried, not written
  float timeMax = 0.0f;  // carried, not written
  VVec3 deltaV{0.0f, 0.0f, 0.0f};  // carried, not written
  std::vector<IEntScript*> scripts;  // the group's scripts of this base name; not owned
  uint32_t variants = 0;  // ANIM_VARIANT_* bits of the scripts seen
};

// Variant bits: by weapon (SM, SS, SH, LG, FT) with a plain posture, the same shifted
// by 8 for "Hurt" and by 16 for "Alert"; the plain script has ANIM_VARIANT_PLAIN.
enum : uint32_t {
  ANIM_VARIANT_SM = 0x1,
  ANIM_VARIANT_SS = 0x2,
  ANIM_VARIANT_SH = 0x4,
  ANIM_VARIANT_LG = 0x8,
  ANIM_VARIANT_FT = 0x10,
  ANIM_VARIANT_WEAPONS = 0x1F,
  ANIM_VARIANT_HURT_SHIFT = 8,
  ANIM_VARIANT_ALERT_SHIFT = 16,
  ANIM_VARIANT_PLAIN = 0x80000000u,
};

// The variant bit of a posture and weapon extension (letter case ignored): 0 for a
// posture or weapon outside the scheme; ANIM_VARIANT_PLAIN when both are empty.
uint32_t ANIM_VariantBit(const char* postureExt, const char* weaponExt);

// A slot name the game uses, and the action it is remapped to ("" for none).
struct SSlotItem {
  CDatString origName;
  CDatString usedName;
};

// First positions of names with letter case ignored. Tables from a file can be
// long, so a name is never looked up by a scan.
class CAnimNameIndex {
 public:
  CAnimNameIndex() = default;
  // The first row of `name`; -1 when none.
  int64_t Find(const char* name) const;
  // Makes `row` the row of `name` unless the name has one.
  void Add(const char* name, uint32_t row);

 private:
  std::unordered_map<std::string, uint32_t> mIndex;  // keys folded to lower case
};

// The items of `scripts` in order: a script with a non-empty string attribute
// "AnimBaseName" takes its names and extensions from its "AnimBaseName",
// "AnimSlotName", "AnimVersion", "AnimWeaponExt" and "AnimPostureExt" attributes,
// any other script from its name (SplitScriptName). Each script joins the first
// item of its base name (letter case ignored) and adds its variant bit.
std::vector<SAnimItem> ANIM_GatherItems(const std::vector<IEntScript*>& scripts);

// The game's 69 slot names and their default actions, in the order written.
const std::vector<SSlotItem>& ANIM_DefaultSlots();

// Merges the animation-table class in `text` (null reads as "") into `items` and
// `slots`. An entry updates the first item of its name (letter case ignored) or is
// appended; a redirect updates the first row of its slot or is appended. `name`
// names the text in the syntax-error warning ("%s(%d) : syntax error(%d) : %s").
// False on a syntax error, a number no float holds (warned as "%s(%d) : the number
// %s is outside the range of a float ...") or a tree of another shape; entries
// merged before the failing one stay merged. A class without entries merges nothing and succeeds.
// `reason`, when given, receives the warning's text on failure ("" on success).
bool ImportAnimTableText(const char* text, const char* name, std::vector<SAnimItem>& items,
                         std::vector<SSlotItem>& slots, CDatString* reason = nullptr);

// The largest animation-table file read: a class of a few hundred default lines is
// tens of kilobytes; this is hundreds of times that (and far below the 31 bits in
// which the parser counts a text's bytes, lines and columns).
constexpr uint64_t ANIM_TABLE_MOST_BYTES = uint64_t(16) << 20;

// The same for the file at `path`, read whole; false, with no message, for a null or
// empty path or a file that does not open. A file of more than
// ANIM_TABLE_MOST_BYTES is refused before a byte is read, with the reason (its size
// and the limit) in `tooLarge` when given; `tooLarge` is emptied otherwise. A file
// that opens and is refused gives the warning's text (file, line and why) in
// `reason` when given.
bool ImportAnimTable(const char* path, std::vector<SAnimItem>& items, std::vector<SSlotItem>& slots,
                     CDatString* tooLarge = nullptr, CDatString* reason = nullptr);

}  // namespace TRV
