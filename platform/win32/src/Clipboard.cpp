// The clipboard of the edit controls: the display's when one is open, so that text
// moves between the layer's windows and other programs.
#include "Session.h"

namespace win32::detail {

namespace {

std::string& Kept() {
  static std::string text;
  return text;
}

}  // namespace

void ClipboardPut(const std::string& text) {
  Kept() = text;
  if (DisplayWait* display = S().display.load()) display->ClipboardPut(text);
}

std::string ClipboardGet() {
  std::string text;
  if (DisplayWait* display = S().display.load())
    if (display->ClipboardGet(&text)) return text;
  return Kept();
}

}  // namespace win32::detail
