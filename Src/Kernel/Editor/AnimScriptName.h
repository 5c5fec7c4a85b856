// The naming scheme of a character's animation scripts:
//
//   [SlotName-]BaseName[Version][[.Posture].Weapon]
//
// The slot ends at the first '-'; the weapon and posture extensions are the last two
// dot-separated parts of what follows; the version is the trailing run of decimal
// digits of what remains. Run-RunFrwd02.Hurt.SM is slot Run, base RunFrwd02,
// version 02, posture Hurt, weapon SM.
#pragma once

#include "Core/DatString.h"

namespace TRV {

// Splits `name` by the scheme. Every output is set, to "" where the name has no
// such part:
//   slotName     the text before the first '-'; when there is no '-', or nothing
//                before it, the base name without its version;
//   underscored  everything after the first '-' (the whole name without one), every
//                '.' replaced by '_'; "" for a name that ends at its '-' (Walk-), which
//                a caller that renames by it must refuse;
//   baseName     the part after the slot and before the extensions, version included;
//   version      the trailing decimal digits of the base name;
//   weaponExt    the text after the last '.';
//   postureExt   the text after the last '.' of what is left once the weapon is cut.
// Names of any length are split whole. False, with the outputs untouched, only for
// a null name.
bool SplitScriptName(const char* name, CDatString& slotName, CDatString& underscored, CDatString& baseName,
                     CDatString& version, CDatString& weaponExt, CDatString& postureExt);

}  // namespace TRV
