// How TalkrunHost reads its ini, line by line, so that every line is either read
// or named: the settings of [Core.System] (DialogPath, DialogExt) and the pawns'
// fields of each [Actor.<Speaker>]. The lines are those of the configuration
// cache's reading (engine/Config.h), which skips without a word a line it cannot
// read: a line without '=', a section line without its ']', a key before the
// first section, a section or key the host does not know. Each of those is named
// here; a line that holds a NUL byte makes the whole file no text file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "conversationfile/ConversationFile.h"
#include "textline/LineEnd.h"

namespace talkrunhost {

// A key line the host reads: where it is, its section and key as the file gives
// them, its value.
struct IniSetting {
  size_t Line = 0;
  std::string Section, Key, Value;
};

struct IniReading {
  std::string Refused;            // why the file is not read at all; "" when it is
  size_t Sections = 0;            // section lines of sections the host reads
  std::vector<IniSetting> Read;   // key lines that set a setting or a field
  std::vector<std::string> Named; // every other line that is no blank or comment, with why
  // The [Actor.<Speaker>] sections, each as the file spells it with the line
  // that opens it.
  std::vector<IniSetting> ActorSections;
};

// The prefix of a pawn's section, matched without regard to case.
constexpr std::string_view kActorPrefix = "Actor.";
inline bool IsActorSection(std::string_view Name) {
  return Name.size() > kActorPrefix.size() && conversationfile::SameName(Name.substr(0, kActorPrefix.size()), kActorPrefix);
}

// Reads the ini's bytes (after any byte-order mark) as the configuration cache
// does, naming each line it would skip. File names the ini in what is said;
// PawnFields are the names of a pawn's fields, matched without regard to case.
// A key of a pawn's section given twice is named as the pawn's reading names
// it, in the same words.
inline IniReading ReadIni(std::string_view Bytes, const std::string& File, const std::vector<std::string>& PawnFields) {
  IniReading out;
  const char* p = Bytes.data();
  const char* end = p + Bytes.size();
  std::string section;
  bool inSection = false;
  // The keys met in each section, as the reader matches them: a repeated section
  // adds its lines to the first of its name.
  std::map<std::string, std::set<std::string>> keysOf;
  for (size_t number = 1; p < end; ++number) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    const std::string_view line(p, static_cast<size_t>(eol - p));
    p = next;
    const std::string where = "line " + std::to_string(number) + " of " + File + " (" + conversationfile::ShownText(line) + ")";
    if (line.find('\0') != std::string_view::npos) {
      out.Refused = where + " holds a NUL byte: the file is no text file";
      out.Read.clear();
      out.Named.clear();
      return out;
    }
    const std::string_view t = conversationfile::Trim(line);
    if (t.empty() || t.starts_with(';') || t.starts_with("//")) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section.assign(line.substr(1, line.size() - 2));
      inSection = true;
      if (IsActorSection(section)) out.ActorSections.push_back({number, section, std::string(), std::string()});
      if (section == "Core.System" || IsActorSection(section)) ++out.Sections;
      else out.Named.push_back(where + " opens a section TalkrunHost does not read ([Core.System], [Actor.<speaker>]): its lines set nothing");
      continue;
    }
    if (t.starts_with('[')) {
      out.Named.push_back(where + " opens no section: a section line starts with '[' and ends with ']'; " +
                          (inSection ? "the lines after it are read into [" + section + "]" : "the lines after it set nothing"));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      out.Named.push_back(where + " is no key=value line: it sets nothing");
      continue;
    }
    const std::string key(conversationfile::Trim(line.substr(0, eq)));
    const std::string value(line.substr(eq + 1));
    if (!inSection) {
      out.Named.push_back(where + " comes before any section: it sets nothing");
      continue;
    }
    if (section == "Core.System") {
      // The package asks for these by their exact names.
      if (key != "DialogPath" && key != "DialogExt") {
        out.Named.push_back(where + " is no setting of [Core.System] (DialogPath, DialogExt): it sets nothing");
      } else if (!keysOf[section].insert(key).second) {
        out.Named.push_back(where + " gives " + key + " a second time: the first holds");
      } else {
        out.Read.push_back({number, section, key, value});
      }
      continue;
    }
    if (!IsActorSection(section)) {
      out.Named.push_back(where + " is in [" + section + "], which TalkrunHost does not read: it sets nothing");
      continue;
    }
    const std::string* field = nullptr;
    for (const std::string& f : PawnFields)
      if (conversationfile::SameName(f, key)) field = &f;
    if (!field) {
      std::string fields;
      for (const std::string& f : PawnFields) fields += (fields.empty() ? "" : ", ") + f;
      out.Named.push_back(key + "= of [" + section + "] names no field of a pawn (" + fields + "); it sets nothing");
    } else if (!keysOf[section].insert(conversationfile::NameKey(key)).second) {
      out.Named.push_back(key + "= of [" + section + "] is there before: the first sets " + *field);
    } else {
      out.Read.push_back({number, section, key, value});
    }
  }
  return out;
}

}  // namespace talkrunhost
