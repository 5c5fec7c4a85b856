/*
 * Checks typed names and prefixes against the shared rule of Core/TypedName.h, writing each
 * refusal into one static string, and shows a refusal in an OK box. Every checker returns that
 * same buffer, so a reason must be used before the next check overwrites it.
 */
#include "Core/TypedName.h"

#include <cstring>
#include <string>

#include "Core/DatString.h"
#include "Core/WinApp.h"

namespace TRV {

namespace {

CDatString sReason;  // the text of the last refusal

// A name this long is shown cut in the reason: a box cannot show it whole anyway.
constexpr int kShown = 64;

std::string Shown(const char* name) {
  // strnlen stops at 65 characters, so a long name is never scanned whole; 65 or more show as the
  // first 64 plus "...".
  const size_t length = strnlen(name, kShown + 1);
  return length <= size_t(kShown) ? std::string(name) : std::string(name, kShown) + "...";
}

// strchr finds the terminator when kind is empty, so the kind[0] test is needed to give "a" there.
const char* Article(const char* kind) { return std::strchr("aeiouAEIOU", kind[0]) && kind[0] ? "an" : "a"; }

}  // namespace

const char* NAME_TypedFault(const char* name, const char* kind) {
  if (!name) name = "";
  if (!kind) kind = "thing";
  // Stays true for "" and for spaces alone; a tab is refused as a control character before it
  // could count.
  bool blank = true;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      sReason.Setf("the name \"%s\" holds a control character, which no %s's name may hold", Shown(name).c_str(), kind);
      return *sReason;
    }
    if (c != ' ') blank = false;
  }
  if (blank) {
    sReason.Setf("%s %s needs a name", Article(kind), kind);
    return *sReason;
  }
  // Here the name holds at least one character other than a space, so length is at least 1.
  const size_t length = std::strlen(name);
  const bool leads = name[0] == ' ';
  if (leads || name[length - 1] == ' ') {
    sReason.Setf("the name \"%s\" %s with a blank, which no %s's name may", Shown(name).c_str(),
                 leads ? "begins" : "ends", kind);
    return *sReason;
  }
  return nullptr;
}

const char* NAME_PrefixFault(const char* prefix, const char* kind) {
  if (!prefix) prefix = "";
  if (!kind) kind = "thing";
  for (const char* p = prefix; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      sReason.Setf("the prefix \"%s\" holds a control character, which no %s's name may hold", Shown(prefix).c_str(),
                   kind);
      return *sReason;
    }
  }
  // A prefix that ends with a blank, or is empty, passes: only the first character is tested.
  if (prefix[0] == ' ') {
    sReason.Setf("the prefix \"%s\" begins with a blank, which no %s's name may", Shown(prefix).c_str(), kind);
    return *sReason;
  }
  return nullptr;
}

void NAME_ShowRefusal(const char* caption, const char* reason, const char* ending) {
  std::string sentence = reason ? reason : "";
  // Only an ASCII lowercase first letter is raised to a capital.
  if (!sentence.empty() && sentence[0] >= 'a' && sentence[0] <= 'z') sentence[0] = char(sentence[0] - 'a' + 'A');
  WIN_OkBox(caption, "%s%s", sentence.c_str(), ending ? ending : "");
}

}  // namespace TRV
