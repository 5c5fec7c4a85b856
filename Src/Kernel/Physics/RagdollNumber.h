// Numbers the user types into the ragdoll commands' and pages' input boxes.
#pragma once

namespace TRV {

// The number at the start of `text` as atof reads it (leading blanks skipped, the
// rest of the text ignored), in single precision. False, leaving `value` alone,
// when `text` starts with no number ("abc", "") or the number is no finite float
// ("nan", "inf", "1e39"): such a value would spread into every record it touches
// and be saved.
bool RagdollReadFinite(const char* text, float& value);

}  // namespace TRV
