/*
 * Converts between key names such as "Ctrl+Shift+F5" and a virtual key code plus modifier flags,
 * and parses a script word (a verb and the rest of its line) into a UserAction. PlayKeyName writes
 * the modifiers as Ctrl, Alt, Shift, in that order. PlayKeyOf accepts them in any order. Names it
 * cannot read fail rather than guess.
 */
#include "win32/PlayWords.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace win32 {

namespace {
// This table is searched before the letter, digit and F-key rules, in both directions.
const std::pair<const char*, UINT> kNamedKeys[] = {
    {"Delete", VK_DELETE}, {"Insert", VK_INSERT}, {"Enter", VK_RETURN},     {"Escape", VK_ESCAPE},
    {"Tab", VK_TAB},       {"Space", VK_SPACE},   {"Backspace", VK_BACK}, {"Home", VK_HOME},
    {"End", VK_END},       {"Up", VK_UP},         {"Down", VK_DOWN},      {"Left", VK_LEFT},
    {"Right", VK_RIGHT}};
}  // namespace

// For example, 'S' with control and shift gives "Ctrl+Shift+S", and VK_F1+4 gives "F5". Other
// codes come out as hex, such as "0xba", which PlayKeyOf does not read back.
std::string PlayKeyName(UINT vk, bool shift, bool control, bool alt) {
  std::string name = std::string(control ? "Ctrl+" : "") + (alt ? "Alt+" : "") + (shift ? "Shift+" : "");
  for (auto& [text, key] : kNamedKeys)
    if (vk == key) return name + text;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return name + static_cast<char>(vk);
  if (vk >= VK_F1 && vk <= VK_F12) return name + "F" + std::to_string(vk - VK_F1 + 1);
  char code[16];
  std::snprintf(code, sizeof code, "0x%02x", vk);
  return name + code;
}

bool PlayKeyOf(std::string name, UINT& vk, bool& shift, bool& control, bool& alt) {
  shift = control = alt = false;
  // Prefixes are case-sensitive and may come in any order. A repeated prefix just sets its flag
  // again.
  for (;;) {
    if (name.rfind("Ctrl+", 0) == 0) {
      control = true;
      name = name.substr(5);
    } else if (name.rfind("Alt+", 0) == 0) {
      alt = true;
      name = name.substr(4);
    } else if (name.rfind("Shift+", 0) == 0) {
      shift = true;
      name = name.substr(6);
    } else {
      break;
    }
  }
  for (auto& [text, key] : kNamedKeys)
    if (name == text) {
      vk = key;
      return true;
    }
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) {
    vk = static_cast<UINT>(name[0]);
    return true;
  }
  // A lone lowercase letter maps to the same code as its uppercase form.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    vk = static_cast<UINT>(name[0] - 'a' + 'A');
    return true;
  }
  // Writing the number back out rejects "F05", "F1x" and "F13". atoi of a non-digit gives 0, which
  // is rejected too.
  if (name.size() >= 2 && name[0] == 'F') {
    int n = atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12 && name == "F" + std::to_string(n)) {
      vk = static_cast<UINT>(VK_F1 + n - 1);
      return true;
    }
  }
  return false;
}

// The whole string must be a base-10 number, so "12 " fails. The range is symmetric, so
// -2147483648 is refused.
bool PlayNumberOf(const std::string& text, int& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 10);
  if (*end || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  value = static_cast<int>(v);
  return true;
}

// Unknown leaves action and why untouched, Bad sets only why, and Parsed sets only action.
PlayWord ParsePlayWord(const std::string& verb, const std::string& rest, UserAction& action, std::string& why) {
  auto bad = [&why](const char* text) {
    why = text;
    return PlayWord::Bad;
  };
  int id = 0, n = 0;
  if (verb == "key") {
    UINT vk = 0;
    bool shift = false, control = false, alt = false;
    if (!PlayKeyOf(rest, vk, shift, control, alt)) {
      why = "unknown key '" + rest + "'";
      return PlayWord::Bad;
    }
    action = user::Key(vk, shift, control, alt);
  } else if (verb == "menu") {
    if (rest.empty()) return bad("menu needs a path");
    action = user::MenuBar(rest);
  } else if (verb == "click") {
    if (!PlayNumberOf(rest, id)) return bad("click needs a control id");
    action = user::Click(id);
  } else if (verb == "type") {
    // The id runs up to the first space, and the text is everything after it, spaces included.
    // "type 12 hi there" gives id 12 and the text "hi there". "type 12" types the empty string.
    size_t gap = rest.find(' ');
    if (!PlayNumberOf(rest.substr(0, gap), id)) return bad("type needs a control id");
    action = user::Type(id, gap == std::string::npos ? "" : rest.substr(gap + 1));
  } else if (verb == "select") {
    size_t gap = rest.find(' ');
    // "select 3 2" gives control 3 and item 2. A missing second number is Bad.
    if (gap == std::string::npos || !PlayNumberOf(rest.substr(0, gap), id) || !PlayNumberOf(rest.substr(gap + 1), n))
      return bad("select needs a control id and an item");
    action = user::Select(id, n);
  } else if (verb == "answer") {
    // Only these exact lowercase words are accepted.
    int button = rest == "yes" ? IDYES : rest == "no" ? IDNO : rest == "cancel" ? IDCANCEL : rest == "ok" ? IDOK : 0;
    if (!button) return bad("answer is yes, no, cancel or ok");
    action = user::Answer(button);
  } else if (verb == "open") {
    if (rest.empty()) return bad("open needs a path");
    action = user::OpenFile(rest);
  } else if (verb == "save") {
    if (rest.empty()) return bad("save needs a path");
    action = user::SaveFile(rest);
  } else if (verb == "print") {
    if (rest.empty()) return bad("print needs a path");
    action = user::Print(rest);
  } else if (verb == "cancel" && rest.empty()) {
    action = user::Cancel();
  } else {
    return PlayWord::Unknown;
  }
  return PlayWord::Parsed;
}

}  // namespace win32
