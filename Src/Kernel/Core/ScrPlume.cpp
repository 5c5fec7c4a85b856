/*
 * Supplies the PLUME library with memory and fatal-error handling, provides a scope that installs
 * the process-wide heap client, and holds helpers that the kernel's grammars share. SCR_PlumeParse
 * runs the parse inside CScrPlumeClientScope, so library allocations during it come from
 * CScrPlumeHeapClient. When the parse fails, it lexes the text again to tell a syntax error from a
 * text without any token.
 */
#include "Core/ScrPlume.h"

#include <string>

#include <cstdarg>
#include <cstdlib>

#include "Core/Lib.h"
#include "Core/Mem.h"
#include "Core/OutOfMemory.h"
#include "PlumeParser.h"

namespace TRV {

XScrPlumeException::XScrPlumeException(const char* format, ...) {
  // Emptied before the null check, so a null format still leaves a terminated message.
  mMessage[0] = 0;
  if (!format) return;
  va_list args;
  va_start(args, format);
  STR_VaList(format, args, mMessage, SCR_PLUME_MESSAGE_SIZE);
  va_end(args);
}

void* CScrPlumeHeapClient::Alloc(int size) {
  // A size of 0 or less asks for one byte, so a null result always means the heap is exhausted.
  void* block = std::malloc(size_t(size > 0 ? size : 1));
  if (!block) MEM_OutOfMemory("PLUME");
  return block;
}

void* CScrPlumeHeapClient::Realloc(void* block, int size) {
  void* grown = std::realloc(block, size_t(size > 0 ? size : 1));
  if (!grown) MEM_OutOfMemory("PLUME");
  return grown;
}

void CScrPlumeHeapClient::Free(void* block) { std::free(block); }

void CScrPlumeHeapClient::Fatal(const char* text) {
  // The library's default client is what LIB_SetClient installs for null.
  PLUME::ILibClient* previous = PLUME::LIB_SetClient(nullptr);
  PLUME::ILibClient* fallback = PLUME::LIB_GetClient();
  PLUME::LIB_SetClient(previous);
  fallback->Fatal(text);
}

PLUME::ILibClient* SCR_PlumeGetClient() {
  // Never deleted, so blocks it gave out can still be freed during exit.
  static CScrPlumeHeapClient* client = new CScrPlumeHeapClient();
  return client;
}

CScrPlumeClientScope::CScrPlumeClientScope() : mPrevious(PLUME::LIB_SetClient(SCR_PlumeGetClient())) {}

CScrPlumeClientScope::~CScrPlumeClientScope() { PLUME::LIB_SetClient(mPrevious); }

void SCR_PlumeRegisterCommonTokens(PLUME::ILexLexer* lexer, int blockCommentTag, PLUME::LexInterceptFunc intercept,
                                   int identifierTag, int stringTag) {
  lexer->SetLevel(0);
  lexer->RegisterToken(0, ".");
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(2));
  lexer->RegisterToken(blockCommentTag, "\\/\\*");
  lexer->SetIntercept(blockCommentTag, intercept);
  lexer->RegisterToken(identifierTag, lexer->GetBuiltinRegex(4));
  lexer->RegisterToken(stringTag, lexer->GetBuiltinRegex(10));
}

bool SCR_PlumeSkipBlockComment(PLUME::ILexLexer* lexer, PLUME::SLexToken* token) {
  for (char c = lexer->GetChar(true); c != 0; c = lexer->GetChar(true)) {
    if (c == '*' && lexer->GetChar(false) == '/') {
      lexer->GetChar(true);
      token->tag = 0;
      return true;
    }
  }
  return false;
}

const char* SCR_FindStrayByte(const char* text, uint32_t length, const char* kind, int& line, int& column) {
  static std::string words;
  line = 1;
  column = 1;
  if (!text) return nullptr;
  for (uint32_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0 || c == 0xFF) {
      words = std::string(c ? "Found the byte 0xFF" : "Found a NUL byte") + ", which no " + (kind ? kind : "text") +
              " holds";
      return words.c_str();
    }
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return nullptr;
}

PLUME::IPrsNode* SCR_PlumeParse(PLUME::IPrsParser* parser, const char* text, int tabWidth, int* line, int* column,
                                const char** error) {
  static const char kEndOfInput[] = "Found \"(eoi)\"";
  CScrPlumeClientScope client;
  if (!text) text = "";
  if (PLUME::IPrsNode* root = parser->Parse(text, tabWidth)) return root;
  int errorLine = 0;
  int errorColumn = 0;
  const char* errorText = nullptr;
  // No tree: a rejected text, or one without any token. Peek for a first token to
  // tell which.
  PLUME::ILexLexer* lexer = parser->GetTerminalLexer();
  lexer->SetInput(text, 0, 0, tabWidth);
  // Starts non-zero, so a library exception during the peek counts as a token being present, and
  // the parser's error is reported.
  int tag = 1;
  try {
    tag = lexer->NextToken(nullptr, true);
  } catch (const PLUME::XLibException&) {
    // A token the parse already reported.
  }
  if (tag != 0) {
    errorText = parser->GetError(&errorLine, &errorColumn);
  } else {
    lexer->GetPosition(&errorLine, &errorColumn);
    // The lexer's position is taken as 0-based and moved to the 1-based form in which the parser
    // gives its errors.
    ++errorLine;
    ++errorColumn;
    errorText = kEndOfInput;
  }
  if (line) *line = errorLine;
  if (column) *column = errorColumn;
  if (error) *error = errorText ? errorText : "";
  return nullptr;
}

void* CScrPlumeClient::Alloc(int size) { return MEM_GetAlloc()->MemMalloc(uint32_t(size > 0 ? size : 0)); }

void* CScrPlumeClient::Realloc(void* block, int size) {
  return MEM_GetAlloc()->MemRealloc(block, uint32_t(size > 0 ? size : 1));
}

void CScrPlumeClient::Free(void* block) { MEM_GetAlloc()->MemFree(block); }

void CScrPlumeClient::Fatal(const char* text) { LIB_Errorf("PLUME Error: %s", text ? text : ""); }

}  // namespace TRV
