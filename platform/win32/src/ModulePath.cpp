/*
 * Holds one program path in a function-local static, where a null path is stored as the empty
 * string.
 */
#include "win32/ModulePath.h"

namespace win32 {

namespace {
std::string& Stored() {
  static std::string path;
  return path;
}
}  // namespace

void SetProgramPath(const char* path) { Stored() = path ? path : ""; }

const std::string& ProgramPath() { return Stored(); }

}  // namespace win32
