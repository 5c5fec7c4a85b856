#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Core/tests/AddressLimit.h"
#include "Core/tests/LineEnds.h"
#include "Core/tests/LogCapture.h"
#include "DamageSweep.h"
#include "Editor/MnuAutoItem.h"
#include "Editor/MnuItem.h"

using namespace TRV;

namespace {

// One line per node, depth first: depth|name|text|commands joined by ','|flags.
// Reads the raw fields, so auto submenus are not collected by the dump itself.
void DumpInto(IMnuItem* node, int depth, std::string& out) {
  CMnuItem* item = static_cast<CMnuItem*>(node);
  const char* name = item->MnuGetName();
  const char* text = item->MnuGetText();
  out += std::to_string(depth) + "|" + (name ? name : "") + "|" + (text ? text : "") + "|";
  const TDatArray<CDatString>& commands = item->MnuGetCommandLines();
  for (uint32_t i = 0; i < commands.GetCount(); ++i) out += std::string(i ? "," : "") + *commands[i];
  out += "|" + std::to_string(item->MnuGetFlags()) + "\n";
  for (TDatTreeIter<IMnuItem> child(node); child; ++child) DumpInto(*child, depth + 1, out);
}

std::string Dump(IMnuItem* root) {
  std::string out;
  DumpInto(root, 0, out);
  return out;
}

// A root loaded from `text` as "t.mnu"; null when the load fails.
CMnuItem* Load(const char* text) {
  CMnuItem* root = new CMnuItem();
  if (root->LoadText("t.mnu", text)) return root;
  root->MnuDestroy();
  return nullptr;
}

}  // namespace

TEST(MnuItemTest, TextsBuildTrees) {
  struct Case {
    const char* text;
    const char* tree;
  };
  const Case cases[] = {
      {"category EditorWorkspace {\n"
       "  menu OrbFile {\n"
       "    item \"Open\" { command \"Open\"; command \"Show\"; }\n"
       "    item \"Disabled\";\n"
       "    separator;\n"
       "    submenu \"More\" { item \"A \\\"quoted\\\" one\" { command \"Quote\"; } separator; }\n"
       "    submenu \"Empty\";\n"
       "  }\n"
       "}\n"
       "category Other { menu M { item \"x\"; } }",
       "0|t.mnu|||0\n"
       "1|EditorWorkspace|||0\n"
       "2|OrbFile|||0\n"
       "3||Open|Open,Show|0\n"
       "3||Disabled||0\n"
       "3||||0\n"
       "3||More||0\n"
       "4||A \\\"quoted\\\" one|Quote|0\n"
       "4||||0\n"
       "3||Empty||0\n"
       "1|Other|||0\n"
       "2|M|||0\n"
       "3||x||0\n"},
      {"category C { menu M { submenu \"Import\" auto \"TrvEdFileImport\"; } }",
       "0|t.mnu|||0\n1|C|||0\n2|M|||0\n3||Import|TrvEdFileImport|1\n"},
      // inherit copies what was built so far: an earlier menu, deeply; a later one
      // gives nothing.
      {"category C { menu A { item \"a\" { command \"x\"; } submenu \"s\" { item \"b\"; } }"
       " menu B { inherit a; item \"own\"; } menu D { inherit Later; } menu Later { item \"l\"; } }",
       "0|t.mnu|||0\n1|C|||0\n"
       "2|A|||0\n3||a|x|0\n3||s||0\n4||b||0\n"
       "2|B|||0\n3||a|x|0\n3||s||0\n4||b||0\n3||own||0\n"
       "2|D|||0\n"
       "2|Later|||0\n3||l||0\n"},
      // A menu naming itself or an enclosing node copies nothing (and the load ends).
      {"category C { menu A { item \"x\"; inherit A; submenu \"s\" { inherit A; inherit C; } } }",
       "0|t.mnu|||0\n1|C|||0\n2|A|||0\n3||x||0\n3||s||0\n"},
      // From a submenu the search goes up: the enclosing menu's siblings are found.
      {"category C { menu A { item \"a\"; } menu B { submenu \"s\" { inherit A; } } }",
       "0|t.mnu|||0\n1|C|||0\n2|A|||0\n3||a||0\n2|B|||0\n3||s||0\n4||a||0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    CMnuItem* root = Load(c.text);
    ASSERT_NE(root, nullptr) << log.Text();
    EXPECT_EQ(Dump(root), c.tree);
    EXPECT_EQ(log.Text(), "");
    root->MnuDestroy();
  }
}

TEST(MnuItemTest, SyntaxErrors) {
  struct Case {
    const char* text;
    const char* warning;
  };
  const Case cases[] = {
      {"", "[Warning] t.mnu(1) : syntax error(1) : Found \"(eoi)\"\n"},
      {"  // nothing\n", "[Warning] t.mnu(2) : syntax error(1) : Found \"(eoi)\"\n"},
      {"category C { }", "[Warning] t.mnu(1) : syntax error(14) : Found \"}\"\n"},
      {"category C { menu M { item \"x\" { } } }", "[Warning] t.mnu(1) : syntax error(34) : Found \"}\"\n"},
      {"menu M { item \"x\"; }", "[Warning] t.mnu(1) : syntax error(1) : Found \"menu\"\n"},
      {"category { }", "[Warning] t.mnu(1) : syntax error(10) : Found \"{\", expecting identifier\n"},
      {"category C { menu M { item x; } }", "[Warning] t.mnu(1) : syntax error(28) : Found \"x\", expecting string\n"},
      // Keywords are case-sensitive.
      {"Category C { menu M { item \"x\"; } }", "[Warning] t.mnu(1) : syntax error(1) : Found \"Category\"\n"},
      // Reported where the comment opens.
      {"category C { menu M { item \"x\"; } }\n  /* open",
       "[Warning] t.mnu(2) : syntax error(3) : Found block comment without terminating \"*/\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A failed parse first, so that a stale error would show.
    EXPECT_EQ(Load("category"), nullptr);
    LogCapture log;
    EXPECT_EQ(Load(c.text), nullptr);
    EXPECT_EQ(log.Text(), c.warning);
  }
}

TEST(MnuItemTest, ChildNamedFindsTheFirstAndIgnoresCase) {
  // One file names each menu once; a second file loaded into the same root may
  // bring the same names again.
  CMnuItem* root = Load("category C { menu M { item \"first\"; } }");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(root->LoadText("u.mnu", "category c { menu m { item \"second\"; } }"));
  IMnuItem* category = root->MnuGetChildNamed("c");
  ASSERT_NE(category, nullptr);
  EXPECT_STREQ(category->MnuGetName(), "C");
  IMnuItem* menu = category->MnuGetChildNamed("M");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->MnuGetChildNamed(""), nullptr);  // items have no name
  EXPECT_STREQ(static_cast<CMnuItem*>(menu)->TreeGetFirstChild()->MnuGetText(), "first");
  EXPECT_EQ(category->MnuGetChildNamed(nullptr), nullptr);
  EXPECT_EQ(category->MnuGetChildNamed("X"), nullptr);
  EXPECT_EQ(menu->MnuGetCommand(0), nullptr);
  root->MnuDestroy();
}

// Two categories, two menus of one category or two items of one menu of one name
// (letter case ignored) would hide the second from every look-up: the file is
// refused, naming both lines, and nothing of it is kept.
TEST(MnuItemTest, RepeatedNamesAreRefusedNamingBothLines) {
  struct Case {
    const char* text;
    const char* warning;  // null: the file loads
  };
  const Case cases[] = {
      {"category C {\n menu Gen { item \"Only\"; }\n menu Gen { item \"Generate\"; }\n}",
       "[Warning] t.mnu(3) : Two menus of \"C\" are named \"Gen\", on line 2 and on line 3\n"},
      {"category C {\n menu A { item \"x\"; }\n menu a { item \"y\"; }\n}",
       "[Warning] t.mnu(3) : Two menus of \"C\" are named \"a\", on line 2 and on line 3\n"},
      {"category C { menu M { item \"x\"; } }\ncategory D { menu M { item \"x\"; } }\ncategory c { menu N { item "
       "\"x\"; } }",
       "[Warning] t.mnu(3) : Two categories are named \"c\", on line 1 and on line 3\n"},
      {"category C { menu M {\n item \"Open\";\n separator;\n separator;\n item \"open\" { command \"X\"; }\n} }",
       "[Warning] t.mnu(5) : Two items of \"M\" are named \"open\", on line 2 and on line 5\n"},
      {"category C { menu M {\n submenu \"S\" {\n  item \"a\";\n  item \"a\";\n }\n} }",
       "[Warning] t.mnu(4) : Two items of \"S\" are named \"a\", on line 3 and on line 4\n"},
      {"category C { menu M {\n item \"S\";\n submenu \"S\" auto \"TrvEdFileImport\";\n} }",
       "[Warning] t.mnu(3) : Two items of \"M\" are named \"S\", on line 2 and on line 3\n"},
      // The same names in other menus, separators, and items an inherit copies are
      // no repeats.
      {"category C { menu A { item \"x\"; separator; separator; } menu B { item \"x\"; submenu \"z\" { item "
       "\"x\"; } } menu D { inherit A; item \"y\"; } }",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    CMnuItem* root = Load(c.text);
    if (!c.warning) {
      EXPECT_NE(root, nullptr) << log.Text();
      if (root) root->MnuDestroy();
      continue;
    }
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(log.Text(), c.warning);
  }
}

// Inherit chains that double at every step would make an unbounded tree from a few
// lines; the load stops at its limit and takes back what it built.
TEST(MnuItemTest, RunawayInheritIsRefused) {
  std::string text = "category C { menu M0 { item \"x\"; }";
  for (int i = 1; i <= 20; ++i)
    text += " menu M" + std::to_string(i) + " { inherit M" + std::to_string(i - 1) + "; inherit M" +
            std::to_string(i - 1) + "; }";
  text += " }";
  CMnuItem* root = new CMnuItem();
  LogCapture log;
  EXPECT_FALSE(root->LoadText("t.mnu", text.c_str()));
  EXPECT_EQ(log.Text(), "[Warning] t.mnu : the menus make more than 100000 entries\n");
  EXPECT_FALSE(root->TreeHasChildren());
  root->MnuDestroy();
}

// An item's command line runs whole or the menu file is refused while loading, by
// the command's line: a cut line would run another command than the one written.
TEST(MnuItemTest, CommandLinesPastTheirLimitsAreRefusedByLine) {
  std::string words = "W";
  for (int i = 1; i < 32; ++i) words += " w";
  struct Case {
    std::string command;
    const char* refusal;  // null when the file loads
  };
  const Case cases[] = {
      {"CreatePlane" + std::string(255 - 12, ' ') + "X", nullptr},  // 255 characters
      {"CreatePlane" + std::string(256 - 12, ' ') + "X", "the command line is longer than 255 characters"},
      {"CreatePlane" + std::string(300, ' ') + "X", "the command line is longer than 255 characters"},
      {words, nullptr},
      {words + " w", "the command line has more than 32 words"},
  };
  for (const Case& c : cases) {
    const std::string text = "category C {\n  menu M {\n    item \"Plane\" { command \"Open\"; command \"" +
                             c.command + "\"; }\n  }\n}\n";
    CMnuItem* root = new CMnuItem();
    LogCapture log;
    EXPECT_EQ(root->LoadText("t.mnu", text.c_str()), c.refusal == nullptr) << c.command.size();
    if (c.refusal) {
      EXPECT_EQ(log.Text(), "[Warning] t.mnu(3) : " + std::string(c.refusal) + ": \"" + c.command + "\"\n");
      EXPECT_FALSE(root->TreeHasChildren());
    } else {
      EXPECT_EQ(log.Text(), "");
      IMnuItem* item = root->MnuGetChildNamed("C")->MnuGetChildNamed("M")->TreeGetFirstChild();
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(std::string(item->MnuGetCommand(1)), c.command);
    }
    root->MnuDestroy();
  }
}

TEST(MnuItemTest, AutoEntriesAreCollectedOnFirstQuery) {
  CMnuAutoItem b("TestAuto", "b", "CmdB");
  CMnuAutoItem a("TestAuto", "A", "CmdA");
  CMnuAutoItem c("TESTAUTO", "c", "CmdC");
  CMnuAutoItem elsewhere("Else", "x", "CmdX");
  CMnuAutoItem noText("TestAuto", nullptr, "CmdN");
  EXPECT_FALSE(noText.ListIsLinked());
  EXPECT_STREQ(noText.MnuAutoItemGetCategory(), "");

  CMnuItem* root = Load("category C { menu M { submenu \"One\" auto \"testauto\"; submenu \"Two\" auto \"testauto\";"
                        " submenu \"None\" auto \"Nothing\"; } }");
  ASSERT_NE(root, nullptr);
  IMnuItem* menu = root->MnuGetChildNamed("C")->MnuGetChildNamed("M");
  auto* one = static_cast<CMnuItem*>(static_cast<CMnuItem*>(menu)->TreeGetChild(0));
  auto* two = static_cast<CMnuItem*>(static_cast<CMnuItem*>(menu)->TreeGetChild(1));
  auto* none = static_cast<CMnuItem*>(static_cast<CMnuItem*>(menu)->TreeGetChild(2));

  EXPECT_EQ(one->MnuGetCommandCount(), 0u);  // the first query collects
  EXPECT_EQ(Dump(one), "0||One||0\n1||A|CmdA|0\n1||b|CmdB|0\n1||c|CmdC|0\n");
  // Registered after the first query of One: not in One, but in Two, queried later.
  CMnuAutoItem late("TestAuto", "d", "CmdD");
  EXPECT_EQ(one->MnuGetChildNamed("d"), nullptr);
  EXPECT_EQ(one->TreeGetChildCount(), 3u);
  EXPECT_EQ(two->MnuGetCommand(0), nullptr);
  EXPECT_EQ(Dump(two), "0||Two||0\n1||A|CmdA|0\n1||b|CmdB|0\n1||c|CmdC|0\n1||d|CmdD|0\n");
  EXPECT_NE(one->TreeGetFirstChild(), two->TreeGetFirstChild());
  // A category without entries leaves neither children nor commands.
  EXPECT_EQ(none->MnuGetCommandCount(), 0u);
  EXPECT_FALSE(none->TreeHasChildren());
  root->MnuDestroy();
}

TEST(MnuItemTest, CopiesTakeFieldsButNoPlace) {
  CMnuItem* root = Load("category C { menu M { submenu \"S\" auto \"Cat\"; item \"I\"; } }");
  ASSERT_NE(root, nullptr);
  auto* menu = static_cast<CMnuItem*>(root->TreeGetFirstChild()->TreeGetFirstChild());
  auto* sub = static_cast<CMnuItem*>(menu->TreeGetFirstChild());
  CMnuItem* copy = new CMnuItem(*sub);
  EXPECT_EQ(Dump(copy), "0||S|Cat|1\n");
  EXPECT_EQ(copy->TreeGetParent(), nullptr);
  CMnuItem* assigned = new CMnuItem();
  *assigned = *menu;
  EXPECT_EQ(Dump(assigned), "0|M|||0\n");
  EXPECT_EQ(menu->TreeGetChildCount(), 2u);
  copy->MnuDestroy();
  assigned->MnuDestroy();
  root->MnuDestroy();

  CMnuAutoItem entry("Cat", "T", "Cmd");
  CMnuAutoItem copied(entry);
  EXPECT_FALSE(copied.ListIsLinked());
  EXPECT_STREQ(copied.MnuAutoItemGetText(), "T");
  CMnuAutoItem assignedEntry(nullptr, nullptr, nullptr);
  assignedEntry = entry;
  EXPECT_FALSE(assignedEntry.ListIsLinked());
  EXPECT_STREQ(assignedEntry.MnuAutoItemGetCommand(), "Cmd");
  EXPECT_TRUE(entry.ListIsLinked());
}

TEST(MnuItemTest, FilesOnDisk) {
  char folder[] = "/tmp/mnutestXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string good = std::string(folder) + "/Good.mnu";
  const std::string fifo = std::string(folder) + "/Fifo.mnu";
  FILE* out = std::fopen(good.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("category C { menu M { item \"x\" { command \"Run\"; } } }", out);
  std::fclose(out);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  IMnuItem* root = MNU_LoadMenu(good.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->MnuGetName(), good.c_str());
  EXPECT_STREQ(root->MnuGetChildNamed("C")->MnuGetChildNamed("M")->TreeGetFirstChild()->MnuGetCommand(0), "Run");
  root->MnuDestroy();

  // Missing files, folders and FIFOs fail without a message (a FIFO is never opened).
  LogCapture log;
  for (const std::string& path : {std::string(folder) + "/Missing.mnu", std::string(folder), fifo})
    EXPECT_EQ(MNU_LoadMenu(path.c_str()), nullptr) << path;
  EXPECT_EQ(MNU_LoadMenu(nullptr), nullptr);
  EXPECT_EQ(log.Text(), "");

  // Sparse files one byte over the limit and of 1 GiB are refused by their size,
  // with a warning naming them, before anything is read: a child process allowed
  // 64 MiB more address space gets the same answer.
  for (uint64_t size : {uint64_t(CMnuItem::kLoadFileLimit) + 1, uint64_t(1) << 30}) {
    const std::string big = std::string(folder) + "/Big.mnu";
    FILE* made = std::fopen(big.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ASSERT_EQ(truncate(big.c_str(), off_t(size)), 0);
    log.Clear();
    const int code = addresslimit::RunWithin(uint64_t(64) << 20, [&] {
      IMnuItem* refused = MNU_LoadMenu(big.c_str());
      if (refused) return 1;
      return log.Text().find(big + " : the menu file holds " + std::to_string(size) + " bytes") == std::string::npos
                 ? 2
                 : 0;
    });
    EXPECT_EQ(code, 0) << size;
    unlink(big.c_str());
  }

  unlink(fifo.c_str());
  unlink(good.c_str());
  rmdir(folder);
}

// What a menu file holds, read apart from the loader: its records depth first,
// each "C:" category, "M:" menu, "I:" item, submenu or separator (with its name or
// text) and "c:" command line, an "inherit" having copied what the nearest node of
// its name (letter case aside) holds at that point, searched among the siblings of
// the node it stands in and then of each node above, not the node itself nor one
// enclosing it; and whether the loader must refuse it: a NUL or 0xFF byte
// anywhere, a block comment without its end, a command line that cannot run whole
// (over 255 characters, or over 32 words as command lines are split: blanks part
// words, quotes and backquotes hold a word together), or more entries made, copies
// counted, than a menu may have.
struct MenuHeld {
  bool mustRefuse = false;
  std::vector<std::string> records;
};

bool CommandRunsWhole(const std::string& line) {
  if (line.size() > 255) return false;
  size_t words = 0;
  bool start = true, quoted = false;
  for (const char c : line) {
    if (quoted) {
      if (c == '"') quoted = false, start = true;
      continue;
    }
    if (c == '`') continue;
    if (c == ' ') {
      start = true;
      continue;
    }
    if (!start) continue;
    start = false;
    quoted = c == '"';
    ++words;
  }
  return words <= 32;
}

struct MenuNode {
  std::string record, name;  // name: a category's or a menu's, which an inherit finds
  std::vector<std::string> commands;
  std::vector<std::unique_ptr<MenuNode>> children;
  MenuNode* parent = nullptr;
};

MenuHeld HeldMenu(const std::string& text) {
  MenuHeld held;
  for (const char c : text)
    if (c == '\0' || c == '\xFF') held.mustRefuse = true;
  MenuNode root;
  std::vector<MenuNode*> open{&root};  // the nodes whose braces are open
  MenuNode* last = nullptr;            // the node a '{' would open
  size_t made = 0;
  auto add = [&](const std::string& record, const std::string& name) {
    ++made;
    open.back()->children.push_back(std::make_unique<MenuNode>());
    last = open.back()->children.back().get();
    last->record = record, last->name = name, last->parent = open.back();
  };
  std::function<void(const MenuNode&, MenuNode&)> copy = [&](const MenuNode& from, MenuNode& to) {
    std::vector<const MenuNode*> children;
    for (const auto& child : from.children) children.push_back(child.get());
    for (const MenuNode* child : children) {
      if (++made > CMnuItem::kLoadNodeLimit) return;
      to.children.push_back(std::make_unique<MenuNode>());
      MenuNode& twin = *to.children.back();
      twin.record = child->record, twin.name = child->name, twin.commands = child->commands, twin.parent = &to;
      copy(*child, twin);
    }
  };
  auto inherit = [&](const std::string& name) {
    MenuNode* context = open.back();
    for (MenuNode* scope = context->parent; scope; scope = scope->parent)
      for (const auto& child : scope->children) {
        bool encloses = false;
        for (MenuNode* up = context; up; up = up->parent) encloses = encloses || up == child.get();
        if (child->name.empty() || strcasecmp(child->name.c_str(), name.c_str()) != 0 || encloses) continue;
        copy(*child, *context);
        return;
      }
  };
  std::string keyword;  // the last keyword read
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (text.compare(at, 2, "//") == 0) {
      at = text.find_first_of("\r\n", at);
      continue;
    }
    if (text.compare(at, 2, "/*") == 0) {
      const size_t end = text.find("*/", at + 2);
      if (end == std::string::npos) {
        held.mustRefuse = true;
        break;
      }
      at = end + 2;
      continue;
    }
    if (c == '"') {
      const size_t end = text.find('"', at + 1);
      if (end == std::string::npos) break;
      const std::string value = text.substr(at + 1, end - at - 1);
      if (keyword == "item" || keyword == "submenu") add("I:" + value, "");
      if (keyword == "command") {
        open.back()->commands.push_back(value);
        if (!CommandRunsWhole(value)) held.mustRefuse = true;
      }
      keyword.clear();
      at = end + 1;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = at;
      while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
      const std::string word = text.substr(at, end - at);
      if (keyword == "category" || keyword == "menu") {
        add(std::string(keyword == "category" ? "C:" : "M:") + word, word);
        keyword.clear();
      } else if (keyword == "inherit") {
        inherit(word);
        keyword.clear();
      } else {
        keyword = word;
        if (word == "separator") add("I:", "");
      }
      at = end;
      continue;
    }
    // A byte that starts no token is passed over, as blanks are.
    if (c == '{' || c == '}' || c == ';') keyword.clear();
    if (c == '{') open.push_back(last ? last : open.back());
    if (c == '}' && open.size() > 1) open.pop_back();
    if (c == '{' || c == ';') last = nullptr;
    ++at;
  }
  if (made > CMnuItem::kLoadNodeLimit) held.mustRefuse = true;
  std::function<void(const MenuNode&)> flatten = [&](const MenuNode& node) {
    for (const auto& child : node.children) {
      held.records.push_back(child->record);
      for (const std::string& command : child->commands) held.records.push_back("c:" + command);
      flatten(*child);
    }
  };
  flatten(root);
  return held;
}

// The records of a loaded tree in the same form, depth first; and whether two
// children of one node share a name or a text (letter case aside), so that a
// look-up by name would find only the first.
void TreeRecords(IMnuItem* node, int depth, std::vector<std::string>& out, bool& shared) {
  std::set<std::string> names;
  for (TDatTreeIter<IMnuItem> it(node); it; ++it) {
    IMnuItem* child = *it;
    const char* name = child->MnuGetName();
    const char* text = child->MnuGetText();
    std::string label = name ? name : text ? text : "";
    out.push_back(std::string(depth == 0 ? "C:" : depth == 1 ? "M:" : "I:") + label);
    for (uint32_t i = 0; i < child->MnuGetCommandCount(); ++i) out.push_back(std::string("c:") + child->MnuGetCommand(i));
    for (char& c : label) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!label.empty() && !names.insert(label).second) shared = true;
    TreeRecords(child, depth + 1, out, shared);
  }
}

// Damaged copies of a small menu file (each byte changed, one more and one less,
// the file cut every few bytes), loaded from disk and from its text: each is
// refused with a warning naming the file, or loads exactly the records its text
// holds, category, menu, item and command line in file order, no two children of
// one node of one name; a copy is refused wherever it must be (a NUL or 0xFF
// byte, a block comment without its end, a command line that cannot run whole),
// and both ways of loading agree. The file has a command line of 32 words, one
// that a digit made one larger takes past 255 characters, a closing comment, and a
// last comment holding the byte 0xFE, one below the 0xFF that no menu file holds;
// the names "Gen" and "gem" of one menu are one letter apart, and apart from
// letter case the same once one is made one larger; the second menu inherits the
// first, one letter from inheriting itself.
TEST(MnuItemTest, MenuFileDamageSweep) {
  std::string words = "Run";
  for (int i = 1; i < 32; ++i) words += " a!";
  const std::string longest = "Go 9 " + std::string(250, 'x');
  const std::string text = "category C {\n menu M { item \"Open\" { command \"Open\"; command \"" + words +
                           "\"; } item \"Close\"; separator; }\n menu N { item \"Gen\" { command \"" + longest +
                           "\"; } submenu \"gem\" { item \"Load\"; } inherit M; }\n}\n/* end */\n// \xFE\n";
  const std::vector<uint8_t> sample(text.begin(), text.end());
  ASSERT_FALSE(HeldMenu(text).mustRefuse);
  char folder[] = "/tmp/mnusweepXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/Sweep.mnu";
  size_t refused = 0;
  const auto copies = trv::testing::TextDamagedCopies(sample, sample.size(), trv::testing::CutsEvery(sample.size(), 4));
  for (const trv::testing::DamagedCopy& copy : copies) {
    SCOPED_TRACE(copy.what);
    const std::string bytes(copy.bytes.begin(), copy.bytes.end());
    const MenuHeld held = HeldMenu(bytes);
    unlink(path.c_str());  // a new file: one cut to nothing and written again waits on the disk
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    LogCapture log;
    IMnuItem* root = MNU_LoadMenu(path.c_str());
    std::string fromText = "refused";
    if (bytes.find('\0') == std::string::npos) {
      CMnuItem* other = new CMnuItem();
      if (other->LoadText(path.c_str(), bytes.c_str()))
        fromText = Dump(other);
      else
        EXPECT_EQ(other->TreeGetLastChild(), nullptr) << "a refused text leaves no entry of it";
      other->MnuDestroy();
    }
    if (!root) {
      ++refused;
      EXPECT_NE(log.Text().find(path), std::string::npos) << "the warning names the file";
      if (bytes.find('\0') == std::string::npos) EXPECT_EQ(fromText, "refused") << "the text loads alike";
      continue;
    }
    EXPECT_FALSE(held.mustRefuse) << "loaded a file it must refuse";
    std::vector<std::string> records;
    bool shared = false;
    TreeRecords(root, 0, records, shared);
    EXPECT_EQ(records, held.records);
    EXPECT_FALSE(shared) << "two children of one node share a name";
    EXPECT_EQ(fromText, Dump(root)) << "the text loads alike";
    root->MnuDestroy();
  }
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, copies.size());
  unlink(path.c_str());
  rmdir(folder);
}

// The studio's own menu file, with its comments, read from disk alike whichever way
// its lines end: a comment ends with its line, also where lines end with a carriage
// return alone (once it ran on to the end of the file and the load failed).
TEST(MnuItemTest, MenuFileReadsAlikeWithEveryLineEnd) {
  std::ifstream in(std::string(TRV_TEST_SOURCE_DIR) + "/../../../../hosts/TrvEd/TrvEd.mnu", std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  std::string text = read.str();
  ASSERT_NE(text.find("//"), std::string::npos) << "the file has comments";
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  char folder[] = "/tmp/mnuendsXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/Studio.mnu";
  std::string expected;
  for (const char* end : lineends::kEnds) {
    SCOPED_TRACE(lineends::Name(end));
    std::ofstream(path, std::ios::binary) << lineends::WithLineEnds(text, end);
    LogCapture log;
    IMnuItem* root = MNU_LoadMenu(path.c_str());
    ASSERT_NE(root, nullptr) << log.Text();
    EXPECT_EQ(log.Text(), "");
    const std::string tree = Dump(root);
    root->MnuDestroy();
    if (expected.empty()) expected = tree;
    EXPECT_EQ(tree, expected);
    EXPECT_GT(std::count(tree.begin(), tree.end(), '\n'), 20);
  }
  unlink(path.c_str());
  rmdir(folder);
}
