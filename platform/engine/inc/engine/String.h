// FString and the engine's C-string helpers. FString holds 8-bit text (embedded
// zero bytes included); == and != ignore ASCII case, as the engine's string
// equality does everywhere; the map helpers below compare keys byte-wise.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "engine/Types.h"

class FString {
 public:
  FString() = default;
  FString(const TCHAR* Text) : Data(Text ? Text : "") {}
  // The first Len bytes of Text (fewer when Text is null).
  FString(int32_t Len, const TCHAR* Text) : Data(Text ? std::string(Text, Len < 0 ? 0 : static_cast<size_t>(Len)) : std::string()) {}
  FString(std::string S) : Data(std::move(S)) {}
  FString(std::string_view S) : Data(S) {}

  // The text, zero-terminated; "" when empty. Valid until the string changes.
  const TCHAR* operator*() const { return Data.c_str(); }
  int32_t Len() const { return static_cast<int32_t>(Data.size()); }
  bool IsEmpty() const { return Data.empty(); }
  const std::string& Std() const { return Data; }
  std::string& Std() { return Data; }

  // Position of the first (or, with Right, the last) occurrence of Sub; -1 when
  // absent. Case is respected.
  int32_t InStr(const TCHAR* Sub, bool Right = false) const;
  int32_t InStr(const FString& Sub, bool Right = false) const { return InStr(*Sub, Right); }
  // Splits at the first (or last) occurrence of InS into the text before and the
  // text after; false (outputs untouched) when InS does not occur.
  bool Split(const FString& InS, FString* LeftS, FString* RightS, bool Right = false) const;
  // Count bytes from Start (clamped to the text).
  FString Mid(int32_t Start, int32_t Count = 0x7fffffff) const;
  FString Left(int32_t Count) const;
  FString Right(int32_t Count) const;
  FString LeftChop(int32_t Count) const;
  // Upper case (ASCII letters).
  FString Caps() const;
  // Inserts Text before position Pos (clamped).
  FString& Insert(int32_t Pos, const FString& Text);
  // printf formatting into a new string.
  static FString Printf(const TCHAR* Fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;

  // The same with the arguments as a va_list (left unconsumed for the caller).
  static FString PrintfV(const TCHAR* Fmt, va_list Args);

  FString& operator+=(const FString& O) { Data += O.Data; return *this; }
  FString& operator+=(const TCHAR* O) { if (O) Data += O; return *this; }
  friend FString operator+(const FString& A, const FString& B) { return FString(A.Data + B.Data); }
  friend FString operator+(const FString& A, const TCHAR* B) { return FString(A.Data + (B ? B : "")); }
  friend FString operator+(const TCHAR* A, const FString& B) { return FString((A ? std::string(A) : std::string()) + B.Data); }
  // The engine's string equality: equal when equal ignoring ASCII case.
  bool operator==(const FString& O) const;
  bool operator!=(const FString& O) const { return !(*this == O); }
  bool operator==(const TCHAR* O) const { return *this == FString(O); }
  bool operator!=(const TCHAR* O) const { return !(*this == FString(O)); }

 private:
  std::string Data;
};

// Byte-wise key traits for the engine's maps.
struct FStringKeyHash {
  size_t operator()(const FString& S) const { return std::hash<std::string>()(S.Std()); }
};
struct FStringKeyEqual {
  bool operator()(const FString& A, const FString& B) const { return A.Std() == B.Std(); }
};

// Compare ignoring ASCII case; <0, 0, >0. Null reads as "".
int appStricmp(const TCHAR* A, const TCHAR* B);
// Compare bytes; <0, 0, >0. Null reads as "".
int appStrcmp(const TCHAR* A, const TCHAR* B);
int32_t appStrlen(const TCHAR* S);
// The last occurrence of C in S, or null.
const TCHAR* appStrrchr(const TCHAR* S, TCHAR C);
// Blanks, an optional sign and decimal digits, summed in 64 bits and clamped to
// the int32 range; 0 when no digit follows.
int32_t appAtoi(const TCHAR* S);
// The C library's reading of a number, in the C locale whatever the process locale.
double appAtof(const TCHAR* S);
// Text conversions: TCHAR is 8-bit, so both return their argument unchanged.
inline const ANSICHAR* appToAnsi(const TCHAR* S) { return S; }
inline const TCHAR* appFromAnsi(const ANSICHAR* S) { return S; }
