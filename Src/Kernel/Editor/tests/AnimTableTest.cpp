// The animation-table class reader and the extractor's tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Core/tests/LineEnds.h"
#include "Core/tests/LogCapture.h"
#include "Editor/AnimTable.h"
#include "DamageSweep.h"

namespace TRV {
namespace {

// One AnimList entry as the game's tools write it.
std::string Entry(int index, const char* slot, const char* name, const char* rate = "1.0",
                  const char* tween = "0.2", const char* deltaZ = "0.0") {
  char text[512];
  std::snprintf(text, sizeof(text),
                "AnimList(%d)=(Slot='%s',Name='%s',Rate=%s,TweenTime=%s,Odds=0.5,TimeMin=1.5,TimeMax=2.5,"
                "DeltaV=(X=1.0,Y=2.0,Z=%s),GameType=GT_Any,Disabled=0)\n",
                index, slot, name, rate, tween, deltaZ);
  return text;
}

std::string Class(const std::string& body) {
  return "class TobelAnims extends AnimTable abstract;\r\n// the table\r\ndefaultproperties\r\n{\r\n" + body + "}\r\n";
}

SAnimItem Item(const char* slot, const char* base, uint32_t variants) {
  SAnimItem item;
  item.slotName = slot;
  item.baseName = base;
  item.variants = variants;
  item.scripts.push_back(nullptr);  // stands for a script: only its presence is checked
  return item;
}

TEST(AnimTable, VariantBits) {
  struct Case {
    const char* posture;
    const char* weapon;
    uint32_t bit;
  };
  const Case cases[] = {
      {"", "", 0x80000000u}, {"", "SM", 0x1},         {"", "ss", 0x2},          {"", "SH", 0x4},
      {"", "LG", 0x8},       {"", "Ft", 0x10},        {"Hurt", "SM", 0x100},    {"hurt", "SS", 0x200},
      {"Hurt", "FT", 0x1000}, {"ALERT", "SM", 0x10000}, {"Alert", "FT", 0x100000}, {"Hurt", "", 0},
      {"Sad", "SM", 0},      {"", "XX", 0},           {"Hurt", "XX", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.posture) + "." + c.weapon);
    EXPECT_EQ(ANIM_VariantBit(c.posture, c.weapon), c.bit);
  }
}

TEST(AnimTable, DefaultSlots) {
  const std::vector<SSlotItem>& rows = ANIM_DefaultSlots();
  ASSERT_EQ(rows.size(), 69u);
  EXPECT_EQ(std::string(*rows[0].origName) + "=" + *rows[0].usedName, "SlotAimDn=AimDn_Fr");
  EXPECT_EQ(std::string(*rows[13].origName) + "=" + *rows[13].usedName, "SlotDeathFalling=");
  EXPECT_EQ(std::string(*rows[65].origName) + "=" + *rows[65].usedName, "SlotWave=Wave");
  EXPECT_EQ(std::string(*rows[68].origName) + "=" + *rows[68].usedName, "BaseBreatheStanding=IdleWaitBreathe01");
}

TEST(AnimTable, MergesEntriesAndRedirects) {
  std::vector<SAnimItem> items{Item("Walk", "Walk01", 0x80000000u), Item("Run", "RunFrwd02", 0x1)};
  std::vector<SSlotItem> slots = ANIM_DefaultSlots();
  const std::string text = Class(Entry(0, "Stroll", "WALK01", "1.5", "0.0") + Entry(1, "Mock", "Taunt01", "2.0") +
                                 "SlotTaunt='Mock'\nSlotDance='Stroll'\nSlotWave=''\r\n" +
                                 Entry(2, "Mock", "taunt01", "3.0", "0.25", "4.5e1") + "slottaunt='Jeer'\n");
  LogCapture log;
  ASSERT_TRUE(ImportAnimTableText(text.c_str(), "t.uc", items, slots)) << log.Text();
  EXPECT_TRUE(log.lines.empty()) << log.Text();

  ASSERT_EQ(items.size(), 3u);
  // Matched in another case: the table's texts and numbers, the item's scripts and
  // variants.
  EXPECT_STREQ(*items[0].slotName, "Stroll");
  EXPECT_STREQ(*items[0].baseName, "WALK01");
  EXPECT_EQ(items[0].rate, 1.5f);
  EXPECT_EQ(items[0].tweenTime, 0.0f);
  EXPECT_EQ(items[0].odds, 0.5f);
  EXPECT_EQ(items[0].timeMin, 1.5f);
  EXPECT_EQ(items[0].timeMax, 2.5f);
  EXPECT_EQ(items[0].deltaV.x, 1.0f);
  EXPECT_EQ(items[0].deltaV.y, 2.0f);
  EXPECT_EQ(items[0].variants, 0x80000000u);
  EXPECT_EQ(items[0].scripts.size(), 1u);
  EXPECT_STREQ(*items[1].baseName, "RunFrwd02");  // untouched
  EXPECT_EQ(items[1].rate, 1.0f);
  // A new entry has no scripts; its second mention updates it.
  EXPECT_STREQ(*items[2].slotName, "Mock");
  EXPECT_STREQ(*items[2].baseName, "taunt01");
  EXPECT_EQ(items[2].rate, 3.0f);
  EXPECT_EQ(items[2].tweenTime, 0.25f);
  EXPECT_EQ(items[2].deltaV.z, 45.0f);
  EXPECT_EQ(items[2].variants, 0u);
  EXPECT_TRUE(items[2].scripts.empty());

  // Rows change in place; a new one is appended once.
  ASSERT_EQ(slots.size(), 70u);
  EXPECT_STREQ(*slots[57].origName, "SlotTaunt");
  EXPECT_STREQ(*slots[57].usedName, "Jeer");
  EXPECT_STREQ(*slots[65].usedName, "");
  EXPECT_STREQ(*slots[69].origName, "SlotDance");
  EXPECT_STREQ(*slots[69].usedName, "Stroll");
}

TEST(AnimTable, EmptyBlockMergesNothing) {
  std::vector<SAnimItem> items{Item("Walk", "Walk01", 1)};
  std::vector<SSlotItem> slots = ANIM_DefaultSlots();
  for (const char* text : {"class A extends B abstract; defaultproperties { }",
                           "class A extends B abstract;\ndefaultproperties\n{\n// nothing yet\n}\n"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(ImportAnimTableText(text, "t.uc", items, slots));
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(slots.size(), 69u);
  }
}

TEST(AnimTable, SyntaxErrorsAreWarnedWithTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    const char* warning;  // the start of the warning line
  };
  std::string outOfOrder = Entry(0, "Walk", "Walk01");
  outOfOrder.replace(outOfOrder.find("Odds=0.5,"), 9, "");
  outOfOrder.insert(outOfOrder.find("TimeMax"), "Odds=0.5,");
  const Case cases[] = {
      {"block comment", Class("/* old */\nSlotWave='Wave'\n"), "t.uc(5) : syntax error(2) : "},
      {"fields out of order", Class(outOfOrder), "t.uc(5) : syntax error(63) : "},
      {"keyword in another case",
       "class A extends B abstract;\nDefaultProperties\n{\n}\n", "t.uc(2) : syntax error(1) : "},
      {"negative float", Class(Entry(0, "Fall", "Fall01", "1.0", "0.2", "-9.8")), "t.uc(5) : syntax error(118) : "},
      {"whole number for a float", Class(Entry(0, "Fall", "Fall01", "1")), "t.uc(5) : syntax error(45) : "},
      {"no class", "defaultproperties { }", "t.uc(1) : syntax error(1) : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SAnimItem> items;
    std::vector<SSlotItem> slots;
    LogCapture log;
    EXPECT_FALSE(ImportAnimTableText(c.text.c_str(), "t.uc", items, slots));
    ASSERT_EQ(log.lines.size(), 1u) << log.Text();
    EXPECT_EQ(log.lines[0].find(std::string("[Warning] ") + c.warning), 0u) << log.lines[0];
    EXPECT_GT(log.lines[0].size(), std::string("[Warning] ").size() + strlen(c.warning));  // the parser's text
    EXPECT_TRUE(items.empty());
  }
}

// Numbers at the edges of a float are taken; one past them is warned with its line
// and fails the import instead of reaching the agent as infinite or 0.
TEST(AnimTable, NumbersNoFloatHoldsAreWarnedWithTheirLine) {
  const char* const kRange = " is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least 1.4013e-45 "
                             "away from 0)";
  struct Case {
    const char *rate, *tween, *deltaZ;
    const char* number;  // the number warned of; null: taken
  } cases[] = {
      {"3.4028234e38", "1.5e-45", "3.4028234e38", nullptr},
      {"3.5e38", "0.2", "0.0", "3.5e38"},
      {"1.0", "1e-50", "0.0", "1e-50"},
      {"1.0", "0.2", "1e39", "1e39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " " + c.tween + " " + c.deltaZ);
    std::vector<SAnimItem> items;
    std::vector<SSlotItem> slots;
    LogCapture log;
    const std::string text = Class("SlotWave='Wave'\n" + Entry(0, "Walk", "Walk01", c.rate, c.tween, c.deltaZ));
    EXPECT_EQ(ImportAnimTableText(text.c_str(), "t.uc", items, slots), c.number == nullptr);
    if (c.number) {
      EXPECT_EQ(log.lines, std::vector<std::string>{"[Warning] t.uc(6) : the number " + std::string(c.number) + kRange});
      EXPECT_TRUE(items.empty());
    } else {
      EXPECT_TRUE(log.lines.empty()) << log.Text();
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].rate, 3.4028234e38f);
      EXPECT_EQ(items[0].tweenTime, 1.4e-45f);
      EXPECT_EQ(items[0].deltaV.z, 3.4028234e38f);
    }
  }
}

// A .uc file reads alike whichever way its lines end: the comment line ends with
// its line (once, with carriage returns alone, it ran on and took the class with
// it), and a syntax error names the same line.
TEST(AnimTable, EveryLineEndReadsAlike) {
  char pattern[] = "/tmp/animendsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/Tobel.uc";
  const std::string text = "class TobelAnims extends AnimTable abstract;\n// the table\ndefaultproperties\n{\n" +
                           Entry(0, "Stroll", "Walk01", "1.5") + "// a redirect\nSlotTaunt='Mock' // jeers\n" +
                           Entry(1, "Mock", "Taunt01", "2.0", "0.25", "4.5e1") + "}\n";
  for (const char* end : lineends::kEnds) {
    SCOPED_TRACE(lineends::Name(end));
    std::ofstream(path, std::ios::binary) << lineends::WithLineEnds(text, end);
    std::vector<SAnimItem> items;
    std::vector<SSlotItem> slots = ANIM_DefaultSlots();
    LogCapture log;
    ASSERT_TRUE(ImportAnimTable(path.c_str(), items, slots)) << log.Text();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(*items[0].baseName, "Walk01");
    EXPECT_EQ(items[0].rate, 1.5f);
    EXPECT_STREQ(*items[1].slotName, "Mock");
    EXPECT_EQ(items[1].tweenTime, 0.25f);
    EXPECT_EQ(items[1].deltaV.z, 45.0f);
    EXPECT_STREQ(*slots[57].usedName, "Mock");

    const std::string broken = "class A extends B abstract;\n// the table\ndefaultproperties\n{\n// fine\n" +
                               Entry(0, "Fall", "Fall01", "1") + "}\n";
    items.clear();
    log.Clear();
    EXPECT_FALSE(ImportAnimTableText(lineends::WithLineEnds(broken, end).c_str(), "t.uc", items, slots));
    ASSERT_EQ(log.lines.size(), 1u) << log.Text();
    EXPECT_EQ(log.lines[0].find("[Warning] t.uc(6) : syntax error(45) : "), 0u) << log.lines[0];
  }
  std::remove(path.c_str());
  rmdir(pattern);
}

TEST(AnimTable, ReadsTheFileWhole) {
  char pattern[] = "/tmp/animtableXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string path = dir + "/Tobel.uc";
  // A hundred thousand entries: the list is as deep as the file is long.
  std::string body;
  for (int i = 0; i < 100000; ++i) body += "Slot" + std::to_string(i) + "='Used'\n";
  std::ofstream(path, std::ios::binary) << Class(body + Entry(0, "Walk", "Walk01"));
  std::vector<SAnimItem> items;
  std::vector<SSlotItem> slots = ANIM_DefaultSlots();
  EXPECT_TRUE(ImportAnimTable(path.c_str(), items, slots));
  EXPECT_EQ(slots.size(), 69u + 100000u);
  EXPECT_STREQ(*slots.back().origName, "Slot99999");
  ASSERT_EQ(items.size(), 1u);

  LogCapture log;
  for (const char* missing : {"", "/nonexistent/x.uc"}) EXPECT_FALSE(ImportAnimTable(missing, items, slots));
  EXPECT_FALSE(ImportAnimTable(nullptr, items, slots));
  EXPECT_FALSE(ImportAnimTable(dir.c_str(), items, slots));  // a folder is no file
  EXPECT_TRUE(log.lines.empty()) << log.Text();
  // A file past what the parser counts is refused unread, with its size and the
  // limit.
  const std::string huge = dir + "/Huge.uc";
  std::ofstream(huge, std::ios::binary) << "class A extends B abstract;\n";
  for (uint64_t size : {ANIM_TABLE_MOST_BYTES + 1, uint64_t(1) << 30, uint64_t(5) << 30}) {
    ASSERT_EQ(truncate(huge.c_str(), off_t(size)), 0);
    CDatString tooLarge("stale");
    EXPECT_FALSE(ImportAnimTable(huge.c_str(), items, slots, &tooLarge));
    EXPECT_EQ(std::string(*tooLarge), "the file holds " + std::to_string(size) +
                                          " bytes, more than the 16777216 bytes that can be read");
  }
  std::remove(huge.c_str());
  CDatString tooLarge("stale");
  EXPECT_FALSE(ImportAnimTable("/nonexistent/x.uc", items, slots, &tooLarge));
  EXPECT_STREQ(*tooLarge, "");
  std::remove(path.c_str());
  rmdir(dir.c_str());
}

// What an animation table's text holds, read apart from the importer: the entries
// (slot, name and the eight numbers) and the redirects, merged as the extractor
// merges them (an entry or redirect of a name already there, letter case aside,
// replaces it); and whether the importer must refuse the text: a NUL or 0xFF
// byte, or a number no float holds (past its range, or so near 0 that it would
// be 0).
struct AnimHeld {
  bool mustRefuse = false;
  std::vector<std::string> items;  // "slot|name|rate|tween|odds|least|most|x|y|z", numbers in %a
  std::vector<std::string> slots;  // "original=used", from the default rows on
};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

AnimHeld HeldAnimTable(const std::string& text) {
  AnimHeld held;
  for (const char c : text)
    if (c == '\0' || c == '\xFF') held.mustRefuse = true;
  // Tokens: words, numbers and single marks; blanks and line comments between them.
  std::vector<std::string> tokens;
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (std::isspace(c)) {
      ++at;
    } else if (text.compare(at, 2, "//") == 0) {
      at = std::min(text.find_first_of("\r\n", at), text.size());
    } else if (std::isalpha(c) || c == '_' || std::isdigit(c) || c == '.' || c == '-') {
      size_t end = at + 1;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                   text[end] == '.' ||
                                   ((text[end] == '-' || text[end] == '+') && std::tolower(text[end - 1]) == 'e')))
        ++end;
      tokens.push_back(text.substr(at, end - at));
      at = end;
    } else {
      tokens.push_back(std::string(1, char(c)));
      ++at;
    }
  }
  std::vector<std::pair<std::string, std::string>> slots;
  for (const SSlotItem& row : ANIM_DefaultSlots()) slots.push_back({*row.origName, *row.usedName});
  auto tokenAt = [&](size_t i) { return i < tokens.size() ? tokens[i] : std::string(); };
  const char* const kNumbers[] = {"Rate", "TweenTime", "Odds", "TimeMin", "TimeMax", "X", "Y", "Z"};
  int depth = 0;
  std::map<std::string, std::string> entry;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t == "(") ++depth;
    if (t == ")" && --depth == 0 && entry.count("Name")) {
      std::string line = entry["Slot"] + "|" + entry["Name"];
      for (const char* key : kNumbers) line += "|" + entry[key];
      auto same = std::find_if(held.items.begin(), held.items.end(), [&](const std::string& item) {
        const size_t bar = item.find('|');
        return Lower(item.substr(bar + 1, item.find('|', bar + 1) - bar - 1)) == Lower(entry["Name"]);
      });
      if (same == held.items.end())
        held.items.push_back(line);
      else
        *same = line;
      entry.clear();
    }
    if (tokenAt(i + 1) != "=") continue;
    if (depth > 0 && tokenAt(i + 2) == "'") {
      entry[t] = tokenAt(i + 3);
    } else if (depth > 0 && std::find(std::begin(kNumbers), std::end(kNumbers), t) != std::end(kNumbers)) {
      errno = 0;
      const float value = std::strtof(tokenAt(i + 2).c_str(), nullptr);
      if (std::isinf(value) || (value == 0.0f && errno == ERANGE)) held.mustRefuse = true;
      char number[64];
      std::snprintf(number, sizeof number, "%a", double(value));
      entry[t] = number;
    } else if (depth == 0 && tokenAt(i + 2) == "'" && t != "defaultproperties") {
      const std::string used = tokenAt(i + 3) == "'" ? "" : tokenAt(i + 3);
      auto same = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return Lower(s.first) == Lower(t); });
      if (same == slots.end())
        slots.push_back({t, used});
      else
        same->second = used;
    }
  }
  for (const auto& [orig, used] : slots) held.slots.push_back(orig + "=" + used);
  return held;
}

// The same of what an import made.
AnimHeld ImportedTable(const std::vector<SAnimItem>& items, const std::vector<SSlotItem>& slots) {
  AnimHeld made;
  for (const SAnimItem& item : items) {
    std::string line = std::string(*item.slotName) + "|" + *item.baseName;
    for (const float value : {item.rate, item.tweenTime, item.odds, item.timeMin, item.timeMax, item.deltaV.x,
                              item.deltaV.y, item.deltaV.z}) {
      char number[64];
      std::snprintf(number, sizeof number, "%a", double(value));
      line += std::string("|") + number;
    }
    made.items.push_back(line);
  }
  for (const SSlotItem& row : slots) made.slots.push_back(std::string(*row.origName) + "=" + *row.usedName);
  return made;
}

// Damaged copies of a table of one entry and one redirect (each byte changed, one
// more and one less, each digit turned into every other and each number made one
// larger, the file cut every few bytes), read from a file and from its text: each
// is refused with the reason the extractor's box shows (the file and its line), or
// merges exactly the entries and redirects its text holds, every number as
// written; a copy is refused wherever it must be (a NUL or 0xFF byte, a number no
// float holds), and both ways of reading agree. The entry's numbers stand at the
// edges of a float: one digit more and it is past its range, or 0; a last comment
// holds the byte 0xFE, one below the 0xFF that no class text holds. A second entry
// of the first's name and a redirect of a default slot's, each in other letter
// case, replace what was there.
TEST(AnimTable, AnimTableDamageSweep) {
  char pattern[] = "/tmp/animsweepXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/Sweep.uc";
  const std::string text =
      Class(Entry(0, "Walk", "Walk01", "1.5", "1.4e-45", "3.0e38") + "SlotNew='Wave'\r\n" +
            Entry(1, "Run", "wALK01") + "slotwave='Hi'\r\n") +
      "// \xFE\r\n";
  const std::vector<uint8_t> sample(text.begin(), text.end());
  ASSERT_FALSE(HeldAnimTable(text).mustRefuse);
  ASSERT_EQ(HeldAnimTable(text).items.size(), 1u);
  ASSERT_EQ(HeldAnimTable(text).slots.size(), ANIM_DefaultSlots().size() + 1);
  size_t refused = 0;
  const auto copies = trv::testing::TextDamagedCopies(sample, sample.size(), trv::testing::CutsEvery(sample.size(), 6));
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const std::string bytes(copy.bytes.begin(), copy.bytes.end());
    std::remove(path.c_str());  // a new file: one cut to nothing and written again waits on the disk
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const AnimHeld held = HeldAnimTable(bytes);
    std::vector<SAnimItem> items;
    std::vector<SSlotItem> slots = ANIM_DefaultSlots();
    LogCapture log;
    CDatString tooLarge, reason;
    const bool read = ImportAnimTable(path.c_str(), items, slots, &tooLarge, &reason);
    // The text alone, where it has no NUL to end it early.
    std::vector<SAnimItem> textItems;
    std::vector<SSlotItem> textSlots = ANIM_DefaultSlots();
    CDatString textReason;
    const bool noNul = bytes.find('\0') == std::string::npos;
    const bool textRead = noNul && ImportAnimTableText(bytes.c_str(), path.c_str(), textItems, textSlots, &textReason);
    if (!read) {
      ++refused;
      EXPECT_EQ(std::string(*reason).rfind(path, 0), 0u) << "the reason names the file: " << *reason;
      EXPECT_NE(log.Text().find(*reason), std::string::npos) << "the log says the same";
      // A copy whose bytes and numbers are sound is refused for its syntax alone.
      if (!held.mustRefuse) EXPECT_NE(std::string(*reason).find("syntax error"), std::string::npos) << *reason;
      if (noNul) EXPECT_FALSE(textRead) << "the text reads alike";
      continue;
    }
    EXPECT_FALSE(held.mustRefuse) << "read a text it must refuse";
    const AnimHeld made = ImportedTable(items, slots);
    EXPECT_EQ(made.items, held.items);
    EXPECT_EQ(made.slots, held.slots);
    EXPECT_TRUE(textRead) << "the text reads alike: " << *textReason;
    const AnimHeld madeFromText = ImportedTable(textItems, textSlots);
    EXPECT_EQ(madeFromText.items, made.items);
    EXPECT_EQ(madeFromText.slots, made.slots);
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, copies.size());
  std::remove(path.c_str());
  rmdir(pattern);
}

}  // namespace
}  // namespace TRV
