// Object names against a wildcard pattern typed by the user.
#pragma once

#include <cstdint>

namespace TRV {

// Compares the whole of `text` with `pattern`, where "*" stands for any run of
// characters and "?" for any one character; every other character is read as in
// the lexer's expressions, so operators keep their meaning ("Walk(01|02)"). Letter
// case counts. Returns false when the text matches and true when it does not, as
// string comparisons do; an empty text never matches.
//
// The last pattern and its compiled lexer are kept for the library's life, so a
// run over many names compiles once. A pattern the expression language refuses, or
// whose automaton passes the lexer's limits, logs "Invalid pattern \"%s\"" once and
// matches nothing. Null reads as "". Application thread only.
bool WildcardCompare(const char* pattern, const char* text);

// How many patterns have been compiled (or refused) since the library loaded.
uint32_t WildcardGetCompileCount();

}  // namespace TRV
