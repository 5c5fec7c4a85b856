#include "Core/TypedNumber.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace TRV {

bool NUM_ReadTypedInt(const char* text, const char* what, int64_t least, int64_t most, int64_t& value,
                      CDatString& refusal) {
  if (!text) text = "";
  char* end = nullptr;
  errno = 0;
  const long long read = std::strtoll(text, &end, 10);
  // strtoll holds to its own limits with ERANGE; those are past every range here too.
  if (errno == ERANGE || read < least || read > most) {
    refusal.Setf("The %s %s is outside the range %lld to %lld", what, text, static_cast<long long>(least),
                 static_cast<long long>(most));
    return false;
  }
  value = read;
  return true;
}

bool NUM_IsWholeText(const char* text, bool integer) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  if (integer)
    (void)std::strtoll(text, &end, 10);
  else
    (void)std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

bool NUM_ReadTypedFloat(const char* text, const char* what, float& value, CDatString& refusal) {
  if (!text) text = "";
  char* end = nullptr;
  errno = 0;
  const float read = std::strtof(text, &end);
  if (end == text) {
    value = 0.0f;
    return true;
  }
  if (std::isnan(read)) {
    refusal.Setf("The %s %s is not a number", what, text);
    return false;
  }
  if (std::isinf(read)) {
    refusal.Setf("The %s %s is outside the range %g to %g", what, text, -double(FLT_MAX), double(FLT_MAX));
    return false;
  }
  // A number that is not 0 but reads as 0 (strtof gives ERANGE for what becomes
  // very small but not 0, too; those are kept).
  if (read == 0.0f && errno == ERANGE) {
    refusal.Setf("The %s %s is too close to 0: a number other than 0 must be at least %g away from it", what, text,
                 double(FLT_TRUE_MIN));
    return false;
  }
  value = read;
  return true;
}

namespace {

// The refusal of a box's answer that is no number at all; false when it is one.
bool RefuseNoNumber(const char* text, const char* what, bool integer, CDatString& refusal) {
  if (NUM_IsWholeText(text, integer)) return false;
  bool blank = true;
  for (const char* p = text ? text : ""; *p; ++p) blank = blank && (*p == ' ' || *p == '\t');
  if (blank)
    refusal.Setf("No %s was given", what);
  else
    refusal.Setf("The %s %s is not a %s", what, text, integer ? "whole number" : "number");
  return true;
}

}  // namespace

bool NUM_ReadBoxInt(const char* text, const char* what, int64_t least, int64_t most, int64_t& value,
                    CDatString& refusal) {
  if (RefuseNoNumber(text, what, true, refusal)) return false;
  return NUM_ReadTypedInt(text, what, least, most, value, refusal);
}

bool NUM_ReadBoxFloat(const char* text, const char* what, float& value, CDatString& refusal) {
  if (RefuseNoNumber(text, what, false, refusal)) return false;
  return NUM_ReadTypedFloat(text, what, value, refusal);
}

}  // namespace TRV
