// Text helpers of the kernel: formatting into shared buffers, trimming, escapes,
// the two 32-bit name hashes behind every name look-up, path parts, digit strings,
// 8-bit/UTF-16 conversion and file-name wildcards.
//
// Every function that returns text it made keeps its own static buffer; the text
// stays valid until the next call of the same function. The buffers are shared
// without locks: these functions are for the application's thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Lets the compiler check the arguments of every printf-style function of the
// kernel. `fmt` and `args` are 1-based argument positions (count `this` as 1 in
// member functions); `args` is 0 for functions taking a va_list.
#define TRV_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace TRV {

// Sizes of the static result buffers, each counting the terminating NUL.
constexpr uint32_t STR_VA_SIZE = 4096;      // STR_Va's buffer to start with; it grows to what it holds
constexpr uint32_t STR_INDENT_SIZE = 1024;  // STR_Indent: at most 1023 blanks
constexpr uint32_t STR_TRIM_SIZE = 1024;    // STR_TrimWhitespace
constexpr uint32_t STR_PATH_SIZE = 260;     // short names built in fixed buffers (the log file's name,
                                            // captions); the path functions below hold any length
constexpr uint32_t STR_WIDE_SIZE = 1024;    // STR_WideToAnsi / STR_AnsiToWide, in characters

// Formats `format` with its arguments (printf rules) into the static buffer of
// STR_Va and returns it. The buffer grows to hold the whole text. A null `format`
// gives null. The arguments may themselves point into the static buffer.
char* STR_Va(const char* format, ...) TRV_PRINTF(1, 2);

// va_list form of STR_Va. With `buffer` null the text goes, whole, to STR_Va's
// static buffer; otherwise into `buffer`, which holds `size` bytes (a size of 0
// writes nothing), NUL-terminated and cut to fit: only for texts whose size the
// caller knows, such as numbers and fixed messages. Returns the buffer written, or
// null for a null `format`.
char* STR_VaList(const char* format, va_list args, char* buffer = nullptr, uint32_t size = 0)
    TRV_PRINTF(1, 0);

// The whole formatted text, however long. A null `format` gives "".
std::string STR_VaString(const char* format, va_list args) TRV_PRINTF(1, 0);

// A formatted text held whole: in the object's own 4,096 bytes when it fits, so
// that no memory is taken (the texts that say memory ran out are formatted so),
// else on the heap. Through this the log's and the library's "...f" functions
// format. A null `format` gives "".
class CStrFormatted {
 public:
  CStrFormatted(const char* format, va_list args) TRV_PRINTF(2, 0);
  CStrFormatted(const CStrFormatted&) = delete;
  CStrFormatted& operator=(const CStrFormatted&) = delete;
  const char* Text() const { return mLarge.empty() ? mSmall : mLarge.c_str(); }

 private:
  char mSmall[STR_VA_SIZE];
  std::string mLarge;  // used only for a text longer than mSmall holds
};

// Like STR_Va but into the caller's `buffer` of `size` bytes; returns `buffer`
// (null for a null `format`).
char* STR_VaBuffer(char* buffer, uint32_t size, const char* format, ...) TRV_PRINTF(3, 4);

// `count` spaces (at most 1023) and a NUL, in `buffer` or in the static buffer when
// `buffer` is null. A caller's buffer must hold min(count, 1023) + 1 bytes.
char* STR_Indent(uint32_t count, char* buffer = nullptr);

// `text` without leading and trailing blanks (tab, line feed, carriage return,
// space), in the static buffer. Null gives null; a text of only blanks gives the
// constant "". Texts longer than 1023 characters are cut to 1023 before trimming.
char* STR_TrimWhitespace(const char* text);

// Reads one character of a literal that may use backslash escapes (\0 \n \r \t,
// \xHH, and \c for any other c). `length`, when given, receives the number of
// characters consumed, 0 for a null text, a backslash at the end or a bad \x.
char STR_Literal(const char* text, uint32_t* length);

// The 32-bit name hash; null gives 0, "" gives 0x55555555. Never stored in files.
uint32_t STR_Hash(const char* text);
// The same hash with a to z taken as A to Z: names equal without regard to case
// hash alike. Every class, command, handler and scope look-up rests on it.
uint32_t STR_Hashi(const char* text);

// Path parts. Both '\' and '/' separate folders; a leading "X:" is a drive. A path
// of any length is taken apart whole: the result buffers grow to hold the whole
// answer, so that no part is ever made from a cut path.
//
// The folder part: with `keepSlash` up to and including the last separator,
// without it up to the separator. A bare drive "C:b" gives "C:\" or "C:\.".
// A path without a folder gives "".
char* STR_FilePath(const char* path, bool keepSlash);
// The file part (after the last separator, or after the drive); with
// `noExtension` also without its extension.
char* STR_FileRoot(const char* path, bool noExtension);
// Pointer into `path` just after the last dot of the file part, or the constant ""
// when the file part has no dot (dots in folder names do not count).
const char* STR_FileExt(const char* path);
inline char* STR_FileExt(char* path) { return const_cast<char*>(STR_FileExt(static_cast<const char*>(path))); }
// `path` with "." and `extension` added when its file part has no extension;
// unchanged when it has one or when `extension` is null or empty.
char* STR_FileSuggestedExt(const char* path, const char* extension);
// `path` with the extension of its file part removed and, unless `extension` is
// null or empty, "." and `extension` added.
char* STR_FileForcedExt(const char* path, const char* extension);

// Digit strings: the value of the leading base-2, -8 or -16 digits (no sign, no
// prefix, wraps on overflow); STR_Ctoi packs characters, value * 256 + c, so only the
// last four survive. Null gives 0.
uint32_t STR_Ctoi(const char* text);
uint32_t STR_Btoi(const char* text);
uint32_t STR_Otoi(const char* text);
uint32_t STR_Xtoi(const char* text);

// Up to 1023 UTF-16 units to bytes: units below 256 keep their value, others become
// 127. Static buffer; null gives null.
const char* STR_WideToAnsi(const uint16_t* text);
// Up to 1023 bytes to UTF-16 units of the same value. Static buffer; null gives null.
const uint16_t* STR_AnsiToWide(const char* text);

// Whether `name` matches `pattern` without regard to case: '*' matches any run of
// characters, '?' exactly one. A name without a dot is matched as if it ended in
// one, so "*.*" matches every name. Null in either gives false.
bool STR_FileWild(const char* pattern, const char* name);

}  // namespace TRV
