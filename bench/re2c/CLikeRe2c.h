// The re2c scanner of the lexer benchmark's C-like tokens.
#pragma once

// The next token's code from *cursor, which moves past it (blanks and comments
// skipped); 0 at the zero byte that ends the text, with *cursor left on it.
int clike_re2c_lex(const char** cursor);
