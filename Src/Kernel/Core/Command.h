// Command lines: how a line of text such as `SetName "a b" 3` is cut into words for
// the commands of reflective classes (RObject::ExecuteCommand) and the window
// toolkit's handlers.
//
// Rules, left to right over a copy of the line (at most 255 characters and 32
// words; a longer line is refused whole, never cut, so that no command runs with
// less than was written):
// - the space is the only separator; runs of spaces make no empty words;
// - a word that starts with a double quote runs to the next double quote, spaces
//   included, without the quotes; the character after the closing quote may start
//   the next word at once;
// - a double quote inside a word that did not start with one is part of the word;
// - a backtick stands for a double quote in the text: inside quotes it becomes one,
//   outside it becomes one but never starts a word;
#pragma once

#include <cstdint>

namespace TRV {

constexpr uint32_t REF_COMMAND_LINE_SIZE = 256;  // bytes of the working copy, NUL included
constexpr uint32_t REF_COMMAND_MAX_WORDS = 32;

// A command line cut into words. The words point into `buffer`, so the record is
// not copied.
struct SRefCommandWords {
  SRefCommandWords() = default;
  SRefCommandWords(const SRefCommandWords&) = delete;
  SRefCommandWords& operator=(const SRefCommandWords&) = delete;

  char buffer[REF_COMMAND_LINE_SIZE];    // the working copy, words NUL-terminated in place
  char* words[REF_COMMAND_MAX_WORDS];    // words[0] is the command name
  uint32_t count = 0;                    // words in use
  const char* refusal = nullptr;         // why the line was refused (a constant text), or null
};

// Cuts `commandLine` into `out` by the rules above and returns the word count: 0
// for a null or empty line or one of spaces only, and 0 with `out.refusal` set for
// a line longer than 255 characters or of more than 32 words.
uint32_t REF_SplitCommandLine(const char* commandLine, SRefCommandWords& out);

// Why `commandLine` cannot be run whole ("the command line is longer than 255
// characters", "the command line has more than 32 words"), or null when it fits.
// Readers of menus, bindings and scripts ask it while loading, to refuse a line
// by name before anything runs.
const char* REF_CommandLineRefusal(const char* commandLine);

}  // namespace TRV
