// Numbers a person types into a box or a command line. They are read as atoi and
// atof read them (leading blanks skipped, the leading number taken, the rest of
// the text ignored, 0 when the text starts with no number), but a number the
// field cannot hold is never wrapped, saturated or made infinite: it is refused
// with a text that names it and the range, for the caller to show or log before
// anything changes.
#pragma once

#include <cstdint>

#include "Core/DatString.h"

namespace TRV {

// The whole number at the start of `text` into `value` when it lies from `least` to
// `most`; true. Otherwise false, `value` left alone, and `refusal` set to "The
// <what> <text> is outside the range <least> to <most>". A null `text` reads as "".
bool NUM_ReadTypedInt(const char* text, const char* what, int64_t least, int64_t most, int64_t& value,
                      CDatString& refusal);

// Whether `text`, blanks and tabs around it aside, is one number and nothing else:
// a whole decimal number with an optional sign when `integer`, else any decimal
// number strtod reads ("nan" and "inf" included, for NUM_ReadTypedFloat to name).
// For a box whose every answer is used whole: "12abc" is no number there, where
// the readers above take 12. A null or empty text is no number.
bool NUM_IsWholeText(const char* text, bool integer);

// The readers above for an answer typed into a box, whose whole text is the value:
// an answer that is not one number and nothing else (NUM_IsWholeText) is refused
// too, with "The <what> <text> is not a number" ("... is not a whole number" for
// the integer), or "No <what> was given" for an empty one, where the readers
// above would take the leading number or 0 and use a value nobody typed.
bool NUM_ReadBoxInt(const char* text, const char* what, int64_t least, int64_t most, int64_t& value,
                    CDatString& refusal);
bool NUM_ReadBoxFloat(const char* text, const char* what, float& value, CDatString& refusal);

// The number at the start of `text` in single precision into `value`; true. False,
// `value` left alone, when no float holds it: "nan" ("The <what> <text> is not a
// number"), an infinity or a number past the largest float ("... is outside the
// range -3.40282e+38 to 3.40282e+38"), or one so close to 0 that it would become 0
// ("... is too close to 0: ..."); `refusal` says which. A null `text` reads as "".
bool NUM_ReadTypedFloat(const char* text, const char* what, float& value, CDatString& refusal);

}  // namespace TRV
