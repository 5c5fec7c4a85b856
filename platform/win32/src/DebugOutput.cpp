#include <cstdio>

#include "win32/DebugApi.h"

namespace win32 {

namespace {
std::string& Kept() {
  static std::string text;
  return text;
}
}  // namespace

const std::string& DebugOutput() { return Kept(); }
void ClearDebugOutput() { Kept().clear(); }

}  // namespace win32

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  win32::Kept().append(text);
  fputs(text, stderr);
}
