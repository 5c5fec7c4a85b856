#include <cstdio>
#include <mutex>

#include "win32/DebugApi.h"

namespace win32 {

namespace {
std::string& Kept() {
  static std::string text;
  return text;
}
// Saves on other threads write here too (a listing that leaves out a name).
std::mutex& KeptLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

const std::string& DebugOutput() { return Kept(); }
void ClearDebugOutput() {
  std::lock_guard<std::mutex> held(KeptLock());
  Kept().clear();
}

}  // namespace win32

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  std::lock_guard<std::mutex> held(win32::KeptLock());
  win32::Kept().append(text);
  fputs(text, stderr);
}
