// CDatString: the text operations.
#include "Core/DatString.h"

#include <cstring>

namespace TRV {

void CDatString::Set(const char* text) {
  if (!text || !*text) {
    Clear();
    return;
  }
  // This also catches a pointer into the middle, such as `**s + 2`: the tail is copied out before
  // the block is resized or freed by the move.
  if (Holds(text)) {
    // Resizing would move the block under `text`.
    CDatString copy(text);
    *this = std::move(copy);
    return;
  }
  const size_t length = std::strlen(text);
  // The count must hold the length plus the NUL in 32 bits.
  if (length >= 0xFFFFFFFFu) DAT_ArrayTooLarge();
  // Count and capacity become exactly length + 1, and the copy below brings the NUL along.
  SetCount(uint32_t(length + 1));
  std::memcpy(mData, text, length + 1);
}

void CDatString::Append(const char* text) {
  if (!text || !*text) return;
  // An empty string has no NUL to write over, so Set builds the first block.
  if (mCount == 0) {
    Set(text);
    return;
  }
  if (Holds(text)) {
    CDatString copy(text);
    Append(*copy);
    return;
  }
  const size_t length = std::strlen(text);
  if (length >= 0xFFFFFFFFu) DAT_ArrayTooLarge();
  // Example: "ab" (count 3) plus "cd" gives nul = 2, count 5, and 3 bytes copied from index 2,
  // writing over the old NUL. mData is read only after Add, which may move the block.
  const uint32_t nul = mCount - 1;
  Add(uint32_t(length));
  std::memcpy(static_cast<char*>(mData) + nul, text, length + 1);
}

void CDatString::SetVa(const char* format, va_list args) {
  if (!format) {
    Set(nullptr);
    return;
  }
  // The temporary lives to the end of the full expression, so its text stays valid while Set
  // copies it.
  Set(STR_VaString(format, args).c_str());
}

void CDatString::AppendVa(const char* format, va_list args) {
  if (!format) {
    Append(nullptr);
    return;
  }
  Append(STR_VaString(format, args).c_str());
}

void CDatString::Setf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetVa(format, args);
  va_end(args);
}

void CDatString::Appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendVa(format, args);
  va_end(args);
}

CDatString CDatString::operator+(const char* text) const {
  CDatString result(*this);
  result.Append(text);
  return result;
}

// operator* gives "" for an empty string, so two empty strings compare equal, and an empty string
// also equals null in the next overload.
bool CDatString::operator==(const CDatString& other) const { return std::strcmp(**this, *other) == 0; }
bool CDatString::operator==(const char* text) const { return std::strcmp(**this, text ? text : "") == 0; }

CDatString operator+(const CDatString& a, const CDatString& b) {
  CDatString result(a);
  result.Append(*b);
  return result;
}

}  // namespace TRV
