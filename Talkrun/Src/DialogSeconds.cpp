// The one reading of a node's times.
#include "DialogSeconds.h"

#include <charconv>
#include <cmath>
#include <limits>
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

namespace {
// The text of a time without its "+"; empty unless it starts as a plain decimal
// number does (a digit or a "."): from_chars would take "inf", "nan" and signs
// too, which the callers catch, but never hexadecimal in the format they use.
std::string_view DecimalText(std::string_view Value) {
  std::string_view text = SecondsText(Value);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) return {};
  return text;
}
}  // namespace

bool ParseSeconds(std::string_view Value, float& Seconds) {
  std::string_view text = DecimalText(Value);
  if (text.empty()) return false;
  float v = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0) return false;
  Seconds = v;
  return true;
}

bool SecondsPastLongest(std::string_view Value) {
  std::string_view text = DecimalText(Value);
  if (text.empty()) return false;
  float f = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), f, std::chars_format::general);
  if (error != std::errc::result_out_of_range || end != text.data() + text.size()) return false;
  // Out of a float's range: too large, or too close to 0.
  double d = 0;
  auto [dEnd, dError] = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
  if (dError == std::errc()) return d > std::numeric_limits<float>::max();
  return text.find("e-") == std::string_view::npos && text.find("E-") == std::string_view::npos;
}
