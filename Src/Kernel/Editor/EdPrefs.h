// The editor's preferences: values under one registry key of the current user.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"

namespace TRV {

// The key every preference lives under; a value's full path is this text followed
// directly by the value's name.
constexpr const char* ED_PREF_KEY = "HKEY_CURRENT_USER\\Software\\Quillon Entertainment\\Torva\\Torva Studio\\";

// Longest preference text, with its NUL.
constexpr uint32_t ED_PREF_STRING_SIZE = 256;

// Writes a REG_DWORD value (the key is made when needed). False for a null name or
// when the registry cannot be written: that failure is logged, and the first of a
// run of failures (until a write succeeds again) shows one "Preferences" box.
bool ED_PrefSetDword(const char* name, uint32_t value);
// The stored value; `fallback` when it cannot be read; 0 (not the fallback) for a
// null name.
uint32_t ED_PrefGetDword(const char* name, uint32_t fallback);
// Writes a REG_SZ value; null writes "". False for a null name or when the registry
// cannot be written (logged and shown as for ED_PrefSetDword).
bool ED_PrefSetString(const char* name, const char* text);
// The stored text, always NUL-terminated within ED_PREF_STRING_SIZE bytes; `fallback`
// (may be null) when it cannot be read; null for a null name. The text lives in one
// buffer of the library that the next call overwrites: copy it to keep it.
const char* ED_PrefGetString(const char* name, const char* fallback);
// The stored text whole, however long (a path kept in the preferences is never
// cut); false, with `text` empty, when there is no such text or the name is null.
bool ED_PrefGetText(const char* name, CDatString& text);

}  // namespace TRV
