// The C-like token set of the lexer benchmark as an re2c scanner: the same tokens,
// codes and longest-match-then-first-rule choice as the flex scanner beside it.
// Blanks and comments are skipped. The text ends with a zero byte, which no token
// takes in, so the scanner needs no bounds checks.
#include "CLikeRe2c.h"

#include "CLikeTokens.h"

int clike_re2c_lex(const char** cursor) {
  const unsigned char* YYCURSOR = reinterpret_cast<const unsigned char*>(*cursor);
  const unsigned char* YYMARKER = YYCURSOR;
#define CLIKE_RETURN(tag)                                  \
  do {                                                     \
    *cursor = reinterpret_cast<const char*>(YYCURSOR);     \
    return (tag);                                          \
  } while (0)
  for (;;) {
    /*!re2c
      re2c:define:YYCTYPE = "unsigned char";
      re2c:yyfill:enable = 0;

      "\x00"                                       { *cursor = reinterpret_cast<const char*>(YYCURSOR - 1); return 0; }
      [ \t\r\n]+                                   { continue; }
      "//" [^\n\x00]*                              { continue; }
      "/*" ([^*\x00] | "*"+ [^*/\x00])* "*"+ "/"   { continue; }
      "if"                                         { CLIKE_RETURN(TOK_IF); }
      "else"                                       { CLIKE_RETURN(TOK_ELSE); }
      "while"                                      { CLIKE_RETURN(TOK_WHILE); }
      "for"                                        { CLIKE_RETURN(TOK_FOR); }
      "do"                                         { CLIKE_RETURN(TOK_DO); }
      "return"                                     { CLIKE_RETURN(TOK_RETURN); }
      "break"                                      { CLIKE_RETURN(TOK_BREAK); }
      "continue"                                   { CLIKE_RETURN(TOK_CONTINUE); }
      "int"                                        { CLIKE_RETURN(TOK_INT); }
      "float"                                      { CLIKE_RETURN(TOK_FLOATKW); }
      "char"                                       { CLIKE_RETURN(TOK_CHARKW); }
      "void"                                       { CLIKE_RETURN(TOK_VOID); }
      [a-zA-Z_][a-zA-Z0-9_]*                       { CLIKE_RETURN(TOK_IDENT); }
      [0-9]+                                       { CLIKE_RETURN(TOK_DEC); }
      "0" [xX] [0-9a-fA-F]+                        { CLIKE_RETURN(TOK_HEX); }
      [0-9]+ [Ee] [+-]? [0-9]+                     { CLIKE_RETURN(TOK_FLOAT); }
      [0-9]* "." [0-9]+ ([Ee] [+-]? [0-9]+)?       { CLIKE_RETURN(TOK_FLOAT); }
      [0-9]+ "." [0-9]* ([Ee] [+-]? [0-9]+)?       { CLIKE_RETURN(TOK_FLOAT); }
      ["] ("\\" [^\n\x00] | [^\\"\x00])* ["]       { CLIKE_RETURN(TOK_STRING); }
      ['] ("\\" [^\n\x00] | [^\\'\x00])+ [']       { CLIKE_RETURN(TOK_CHAR); }
      "+"                                          { CLIKE_RETURN(TOK_PLUS); }
      "-"                                          { CLIKE_RETURN(TOK_MINUS); }
      "*"                                          { CLIKE_RETURN(TOK_STAR); }
      "/"                                          { CLIKE_RETURN(TOK_SLASH); }
      "%"                                          { CLIKE_RETURN(TOK_PERCENT); }
      "="                                          { CLIKE_RETURN(TOK_ASSIGN); }
      "=="                                         { CLIKE_RETURN(TOK_EQ); }
      "!="                                         { CLIKE_RETURN(TOK_NE); }
      "<"                                          { CLIKE_RETURN(TOK_LT); }
      ">"                                          { CLIKE_RETURN(TOK_GT); }
      "<="                                         { CLIKE_RETURN(TOK_LE); }
      ">="                                         { CLIKE_RETURN(TOK_GE); }
      "&&"                                         { CLIKE_RETURN(TOK_ANDAND); }
      "||"                                         { CLIKE_RETURN(TOK_OROR); }
      "!"                                          { CLIKE_RETURN(TOK_NOT); }
      "++"                                         { CLIKE_RETURN(TOK_INC); }
      "--"                                         { CLIKE_RETURN(TOK_DEC_OP); }
      "("                                          { CLIKE_RETURN(TOK_LPAREN); }
      ")"                                          { CLIKE_RETURN(TOK_RPAREN); }
      "{"                                          { CLIKE_RETURN(TOK_LBRACE); }
      "}"                                          { CLIKE_RETURN(TOK_RBRACE); }
      ";"                                          { CLIKE_RETURN(TOK_SEMI); }
      ","                                          { CLIKE_RETURN(TOK_COMMA); }
      *                                            { CLIKE_RETURN(TOK_OTHER); }
    */
  }
#undef CLIKE_RETURN
}
