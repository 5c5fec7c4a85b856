/*
 * Splits an animation script name into its parts by scanning from both ends. The first '-' bounds
 * the slot, the last two dots bound the weapon and posture extensions, and the trailing digits of
 * the base give the version.
 */
#include "Editor/AnimScriptName.h"

#include <cstring>
#include <string>

namespace TRV {

namespace {

// The range is copied by length through a std::string, so it needs no terminator where it ends.
void SetRange(CDatString& out, const char* first, size_t length) { out = std::string(first, length).c_str(); }

}  // namespace

bool SplitScriptName(const char* name, CDatString& slotName, CDatString& underscored, CDatString& baseName,
                     CDatString& version, CDatString& weaponExt, CDatString& postureExt) {
  if (!name) return false;
  const char* dash = std::strchr(name, '-');
  const char* rest = dash ? dash + 1 : name;
  // A leading '-' counts as no slot: "-Run02" takes its slot from the base without its version.
  const bool hasSlot = dash && dash > name;

  std::string under(rest);
  for (char& c : under)
    if (c == '.') c = '_';
  underscored = under.c_str();

  // The extensions come off the end of what follows the slot.
  size_t baseLength = std::strlen(rest);
  weaponExt = "";
  postureExt = "";
  if (const char* weaponDot = std::strrchr(rest, '.')) {
    weaponExt = weaponDot + 1;
    baseLength = size_t(weaponDot - rest);
    const std::string remains(rest, baseLength);
    // For "RunFrwd02.Hurt.SM", cutting the weapon leaves "RunFrwd02.Hurt", whose last dot gives
    // the posture Hurt and a base length of 9.
    const size_t postureDot = remains.rfind('.');
    if (postureDot != std::string::npos) {
      postureExt = remains.c_str() + postureDot + 1;
      baseLength = postureDot;
    }
  }
  SetRange(baseName, rest, baseLength);

  size_t digits = baseLength;
  while (digits > 0 && rest[digits - 1] >= '0' && rest[digits - 1] <= '9') --digits;
  SetRange(version, rest + digits, baseLength - digits);

  if (hasSlot)
    SetRange(slotName, name, size_t(dash - name));
  else
    SetRange(slotName, rest, digits);
  return true;
}

}  // namespace TRV
