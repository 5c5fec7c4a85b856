// Basic types of the engine layer. Text is 8-bit: TCHAR is char, and the
// conversions to and from ANSI copy bytes unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

typedef char TCHAR;
typedef char ANSICHAR;
typedef uint8_t BYTE;
typedef int32_t INT;
typedef uint32_t DWORD;
typedef uint32_t UBOOL;     // 32-bit truth word of script data
typedef uint32_t BITFIELD;  // flag bits of script data
typedef float FLOAT;

#define TEXT(s) s
