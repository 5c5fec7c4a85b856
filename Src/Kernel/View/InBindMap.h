// Key names, the shifted-key table and bind maps: named tables from a key with a
// modifier combination to a command, which turn input events into command lines.
//
// Texts returned live in a static buffer of each function and stay valid until the
// next call of the same function.
#pragma once

#include <cstdint>

#include "View/InKeys.h"

namespace TRV {

// The shifted character of a key on a US keyboard, or the key itself (IN_Init
// fills the table).
EInKey IN_GetShiftedKey(EInKey key);
// "Ctrl Alt Shift NAME" for the set bits and the key's name ("Ctrl MOUSE2", "A",
// "SEMICOLON"); null for 0, codes above 260 and codes without a name.
char* IN_NameForKey(EInKey key, uint32_t modifiers);
// The key whose name (without modifiers) equals name without regard to case,
// searched from 260 down ("a" gives 97); 0 when none.
EInKey IN_KeyForName(const char* name);
// The 1-based index of the map of that name (any case), made when missing; 0 for a
// null name or when all 128 maps exist.
uint32_t IN_MakeBindMap(const char* name);
// Binds (or with null, unbinds) command to key with modifiers & 7. False for an
// invalid map, a key above 260, or a command that would not run whole as a command
// line with "_release" added (longer than 247 characters, or of more than 32
// words); that refusal is logged with its reason.
bool IN_BindKey(uint32_t map, EInKey key, uint32_t modifiers, const char* command);
// The command line of an event: "MouseMove" for moves; the bound text for a press,
// with "_drag" for a drag and "_release" for a release; null when nothing is bound,
// for an invalid map or event, or a key above 260.
char* IN_TranslateBindMap(uint32_t map, const SInEvent* event);
// The first binding (keys 0-260, then modifiers 0-7) whose text equals command
// without regard to case; sets *key and *modifiers where given. False when none,
// for an invalid map or a null command.
bool IN_DeTranslateBindMap(uint32_t map, const char* command, EInKey* key, uint32_t* modifiers);
// Frees every map (their positions stay counted); IN_Shutdown calls it.
void IN_FreeBindMaps();

}  // namespace TRV
