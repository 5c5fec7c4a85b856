// The one reading of a node's times.
#include "DialogSeconds.h"

#include <charconv>
#include <cmath>
#include <system_error>

std::string_view SecondsText(std::string_view Value) {
  size_t end = Value.find_first_of("\r\n");
  if (end != std::string_view::npos) Value = Value.substr(0, end);
  size_t comment = Value.find("//");
  if (comment != std::string_view::npos) Value = Value.substr(0, comment);
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!Value.empty() && blank(Value.front())) Value.remove_prefix(1);
  while (!Value.empty() && blank(Value.back())) Value.remove_suffix(1);
  return Value;
}

bool ParseSeconds(std::string_view Value, float& Seconds) {
  std::string_view text = SecondsText(Value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Only plain decimal forms: from_chars would take "inf", "nan" and signs too,
  // which are caught below, but never hexadecimal in this format.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return false;
  float v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0) return false;
  Seconds = v;
  return true;
}
