// Test texts in each of the three ways a line may end, for the tests of every
// reader that takes text files written on any system.
#pragma once

#include <string>

namespace lineends {

// A line feed, a carriage return and line feed, a carriage return alone.
inline const char* const kEnds[] = {"\n", "\r\n", "\r"};

// A short name of `end` for a test's trace.
inline const char* Name(const char* end) { return end[0] == '\n' ? "LF" : end[1] ? "CR LF" : "CR"; }

// `text`, whose lines end with line feeds, with each line feed replaced by `end`.
inline std::string WithLineEnds(const std::string& text, const char* end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

}  // namespace lineends
