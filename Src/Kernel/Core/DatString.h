// CDatString: text with the array's layout and element size 1. Its elements are
// the characters and one terminating NUL (count = length + 1). The empty string
// holds no block and reads as "".
#pragma once

#include <cstdarg>
#include <cstdint>

#include "Core/DatArray.h"
#include "Core/Str.h"

namespace TRV {

class CDatString : public TDatArray<char> {
 public:
  CDatString() = default;
  // A copy of `text`; null gives the empty string.
  CDatString(const char* text) { Set(text); }
  CDatString(const CDatString& other) : TDatArray<char>() { Set(*other); }
  CDatString(CDatString&& other) noexcept : TDatArray<char>(std::move(other)) {}
  ~CDatString() { FreeData(); }

  CDatString& operator=(const CDatString& other) {
    if (this != &other) Set(*other);
    return *this;
  }
  CDatString& operator=(CDatString&& other) noexcept {
    TDatArray<char>::operator=(std::move(other));
    return *this;
  }
  CDatString& operator=(const char* text) {
    Set(text);
    return *this;
  }

  // Replaces the text with a copy of `text`, sizing the block exactly; null or ""
  // frees the block. `text` may point into this string.
  void Set(const char* text);
  // Appends `text` (null or "" changes nothing), growing by the array's margin rule;
  // on an empty string the same as Set. `text` may point into this string.
  void Append(const char* text);
  // Set / Append of the formatted text, kept whole however long it is (its length is
  // measured first); a null format is Set / Append of null.
  void Setf(const char* format, ...) TRV_PRINTF(2, 3);
  void Appendf(const char* format, ...) TRV_PRINTF(2, 3);
  void SetVa(const char* format, va_list args) TRV_PRINTF(2, 0);
  void AppendVa(const char* format, va_list args) TRV_PRINTF(2, 0);

  // The text; "" for the empty string. Valid until the string changes.
  const char* operator*() const { return mData ? static_cast<const char*>(mData) : ""; }
  // Length without the NUL.
  uint32_t GetLength() const { return mCount ? mCount - 1 : 0; }

  // A new string holding this text followed by `text` (null taken as "").
  CDatString operator+(const char* text) const;

  // Texts compared byte for byte.
  bool operator==(const CDatString& other) const;
  bool operator==(const char* text) const;
};

// A new string holding both texts.
CDatString operator+(const CDatString& a, const CDatString& b);

}  // namespace TRV
