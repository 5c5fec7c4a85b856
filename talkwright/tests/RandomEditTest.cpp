// Random edits, each held to the rule every edit keeps: an edit that is taken is
// saved as what it says (a rename plays the same under the new name, a move of
// a link line changes the order of what follows the node and nothing else, and
// no edit leaves a line naming what the game does not load, nor a conversation
// the game played that it then refuses, for a speaker without a controller or
// none at all); an edit refused, or declined at its
// question, leaves the file as it was. Small generated conversations, a few
// hundred edits of every kind the editor offers, made through its boxes as a
// writer makes them, with random answers to its questions. The seed is fixed
// (TALKWRIGHT_EDIT_SEED sets another); a failure names the seed and the edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DialogInspection.h"
#include "TalkwrightTestApp.h"
#include "conversationfile/ConversationFile.h"

namespace twtest {
namespace randomedit {
namespace {

using win32::ScriptedUser;
namespace user = win32::user;
using D = CNodePropertiesDialog;
using P = CPropertyProperties;
namespace cf = conversationfile;

// The instrumented build runs the same edits, fewer of them: a short run there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What the game reads of a saved file T.dlg, by its own reading here: each node
// its conversations lead to (topic after topic, depth first, links in file
// order), with its lines as the game takes them (names resolved to the node they
// find), and the lines that name what it does not load.
struct GameView {
  struct Node {
    std::string name;
    std::vector<std::string> lines;  // key=value; a name resolved, "?name" when it finds none
    std::vector<std::string> links;  // the nodes that may follow, in order
    bool operator==(const Node&) const = default;
  };
  std::vector<Node> nodes;               // in the order the game meets them
  std::multiset<std::string> broken;     // "[section] key=value" of lines naming nothing loaded
  std::set<std::string> topics;          // by NameKey
  std::set<std::string> playable;        // the topics the game plays: each speaker of their lines has a controller, and one has a speaker
  bool operator==(const GameView& o) const { return nodes == o.nodes; }
};

std::string Token(std::string_view value) {
  std::string_view line = cf::ValueText(value);
  return std::string(cf::NextToken(line, cf::kTokenSeparator));
}

GameView ViewOf(const std::string& bytes) {
  struct Section {
    std::vector<std::pair<std::string, std::string>> lines;
  };
  std::map<std::string, Section> sections;
  std::vector<std::string> order;
  std::string current;
  cf::ForEachLine(bytes, [&](std::string_view text) {
    const cf::Line line = cf::ReadLine(text);
    if (line.Kind == cf::LineKind::Section) {
      current = std::string(line.Name);
      if (!sections.count(current)) order.push_back(current);
      sections[current];
    } else if (line.Kind == cf::LineKind::Property && !current.empty()) {
      sections[current].lines.emplace_back(std::string(line.Name), std::string(line.Value));
    }
  });
  const bool hasRoot = sections.count("Root") != 0;
  std::set<std::string> participants;
  std::set<std::string> controlled;  // speaker names the controllers give, by NameKey
  if (hasRoot)
    for (const auto& [key, value] : sections["Root"].lines)
      if (key == "Controller") {
        participants.insert(Token(value));
        auto s = sections.find(Token(value));
        if (s != sections.end())
          for (const auto& [k, v] : s->second.lines)
            if (k == "Speaker") {
              controlled.insert(cf::NameKey(Token(v)));
              break;
            }
      }
  auto kindOf = [&](const std::string& name) {
    if (hasRoot && name == "Root") return cf::SectionKind::Root;
    if (hasRoot && participants.count(name)) return cf::SectionKind::Participant;
    return cf::SectionKind::Node;
  };
  // A link's node in this file, as written; empty when none.
  auto linked = [&](const std::string& value) -> std::string {
    const std::string token = Token(value);
    const cf::Reference ref = cf::ReadReference(token);
    if (!cf::NamesThisFile(ref, "T")) return "";
    const std::string node(ref.Node);
    return sections.count(node) && kindOf(node) == cf::SectionKind::Node ? node : "";
  };
  auto targets = [&](const std::string& name) {
    std::vector<std::string> out;
    if (kindOf(name) == cf::SectionKind::Participant) return out;
    const std::string_view key = cf::LinkKeyOf(name);
    for (const auto& [k, v] : sections[name].lines)
      if (k == key)
        if (std::string to = linked(v); !to.empty()) out.push_back(to);
    return out;
  };
  std::vector<std::string> topics = hasRoot ? targets("Root") : std::vector<std::string>();
  if (!hasRoot && !order.empty()) topics.push_back(order.front());
  std::vector<std::string> met;
  std::set<std::string> seen;
  for (const std::string& topic : topics) {
    std::vector<std::string> stack{topic};
    while (!stack.empty()) {
      const std::string n = stack.back();
      stack.pop_back();
      if (!seen.insert(n).second) continue;
      met.push_back(n);
      std::vector<std::string> next = targets(n);
      for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
    }
  }
  // The game finds a node by a name in any letters: the first it meets.
  std::map<std::string, std::string> byKey;
  for (const std::string& n : met) byKey.emplace(cf::NameKey(n), n);
  GameView view;
  // A conversation plays when each speaker of its lines has a controller, and
  // one of them has a speaker at all.
  for (const std::string& topic : topics) {
    view.topics.insert(cf::NameKey(topic));
    bool voiced = false, controlledAll = true;
    std::set<std::string> reached;
    std::vector<std::string> stack{topic};
    while (!stack.empty()) {
      const std::string n = stack.back();
      stack.pop_back();
      if (!reached.insert(n).second) continue;
      for (const auto& [k, v] : sections[n].lines)
        if (k == "Speaker") {
          if (!Token(v).empty()) {
            voiced = true;
            controlledAll = controlledAll && controlled.count(cf::NameKey(Token(v))) != 0;
          }
          break;
        }
      for (const std::string& next : targets(n)) stack.push_back(next);
    }
    if (voiced && controlledAll) view.playable.insert(cf::NameKey(topic));
  }
  std::vector<std::string> readers = met;  // the sections whose lines the game reads
  if (hasRoot) readers.push_back("Root");
  for (const std::string& p : participants)
    if (sections.count(p)) readers.push_back(p);
  for (const std::string& n : readers) {
    const cf::SectionKind kind = kindOf(n);
    GameView::Node node{n, {}, kind == cf::SectionKind::Node ? targets(n) : std::vector<std::string>()};
    for (const auto& [k, v] : sections[n].lines) {
      if (k == "SoundFile" || k == cf::LinkKeyOf(n)) continue;
      std::string shown = k + "=" + std::string(cf::ValueText(v));
      const cf::NameUse use = cf::NameUseOf(kind, k);
      if (use == cf::NameUse::Lookup || use == cf::NameUse::Link) {
        std::string found;
        if (use == cf::NameUse::Lookup) {
          auto it = byKey.find(cf::NameKey(Token(v)));
          if (it != byKey.end()) found = it->second;
        } else {
          found = linked(v);
          if (!found.empty() && !seen.count(found)) found.clear();
        }
        shown = k + "=" + (found.empty() ? "?" + Token(v) : found);
        if (found.empty() && !Token(v).empty()) view.broken.insert("[" + n + "] " + k + "=" + std::string(cf::ValueText(v)));
      } else if (k == "Speaker" && kind == cf::SectionKind::Node) {
        shown = k + "=" + cf::NameKey(Token(v));
      }
      node.lines.push_back(shown);
    }
    if (kind == cf::SectionKind::Node) view.nodes.push_back(std::move(node));
  }
  return view;
}

// view with the node name `from` called `to`.
GameView Renamed(GameView view, const std::string& from, const std::string& to) {
  auto rename = [&](std::string& s) {
    if (s == from) s = to;
  };
  for (GameView::Node& n : view.nodes) {
    rename(n.name);
    for (std::string& l : n.links) rename(l);
    for (std::string& line : n.lines) {
      const size_t eq = line.find('=');
      std::string value = line.substr(eq + 1);
      rename(value);
      line = line.substr(0, eq + 1) + value;
    }
  }
  return view;
}

std::string Shown(const GameView& v) {
  std::string out;
  for (const GameView::Node& n : v.nodes) {
    out += "[" + n.name + "]";
    for (const std::string& l : n.lines) out += " " + l;
    out += " ->";
    for (const std::string& l : n.links) out += " " + l;
    out += "\n";
  }
  return out;
}

// A small conversation of Count nodes N0.. under one or two topics, each node a
// line of Tobel's or the player's, with links to later nodes, a second link line
// to a node that has a parent already, EnableNode lines, a node pair whose names
// differ in letters only, and a node of another speaker's.
std::string Generate(std::mt19937& random, int count) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("N" + std::to_string(i));
  if (count > 4 && pick(2)) names[static_cast<size_t>(count - 1)] = "n" + std::to_string(count - 2);  // a twin in letters
  const bool twoTopics = count > 5 && pick(2);
  std::string text = "[Root]\nController=Tobel\nController=PLAYER\nConversation=N0\n";
  if (twoTopics) text += "Conversation=" + names[static_cast<size_t>(count / 2)] + "\n";
  text += "[Tobel]\nSpeaker=Tobel\n[PLAYER]\nSpeaker=PLAYER\n";
  std::vector<std::vector<int>> links(static_cast<size_t>(count));
  for (int i = 1; i < count; ++i) {
    if (twoTopics && i == count / 2) continue;
    links[static_cast<size_t>(pick(i))].push_back(i);
  }
  for (int i = 0; i < count; ++i) {
    const std::string& n = names[static_cast<size_t>(i)];
    text += "[" + n + "]\nSpeaker=" + std::string(pick(3) ? "Tobel" : "PLAYER") + "\nEnabled=True\nShortText=say " + n +
            "\nLongText=Line " + n + ".\n";
    if (pick(3) == 0) text += "EnableNode=" + names[static_cast<size_t>(pick(count))] + "\n";
    if (pick(4) == 0) text += "// a note on " + n + "\n";
    for (int to : links[static_cast<size_t>(i)]) text += "NextNode=" + names[static_cast<size_t>(to)] + "\n";
    if (i + 2 < count && pick(4) == 0) text += "NextNode=" + names[static_cast<size_t>(i + 1 + pick(count - i - 1))] + " // also\n";
    if (pick(3) == 0) text += "\n";
  }
  return text;
}

class RandomEditTest : public AppTest {};

TEST_F(RandomEditTest, EveryEditTakenPlaysAsItSaysAndEveryOtherLeavesTheFile) {
  uint32_t seed = 20261214;
  if (const char* s = std::getenv("TALKWRIGHT_EDIT_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  std::mt19937 random(seed);
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(random() % n); };
  ASSERT_TRUE(Start());
  const std::string path = Path("T.dlg");
  constexpr int kFiles = kSanitized ? 3 : 6, kEditsPerFile = kSanitized ? 30 : 50;
  int edits = 0, taken = 0;
  for (int f = 0; f < kFiles; ++f) {
    const std::string original = Generate(random, 5 + static_cast<int>(pick(6)));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(f) + ":\n" + original);
    WriteConversation(path, original);
    // A file holding names in other letters is named by a box as it opens.
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    CTalkwrightDoc* doc = dynamic_cast<CTalkwrightDoc*>(app->OpenDocumentFile(path.c_str()));
    ScriptedUser::TakePending();
    ASSERT_NE(doc, nullptr);
    for (int e = 0; e < kEditsPerFile; ++e, ++edits) {
      const std::vector<CNode*>& nodes = doc->Nodes();
      if (nodes.empty()) break;
      CNode* node = nodes[pick(nodes.size())];
      const std::string before = Save(*doc, path);
      const GameView viewBefore = ViewOf(before);
      const std::string model = Describe(*doc);
      // The answer to every question of this edit: Yes, No or Cancel.
      const int answer = std::vector<int>{IDYES, IDNO, IDCANCEL}[pick(3)];
      ScriptedUser::SetMessageBoxAutoAnswer(answer);
      // A name: new, of another node, in other letters than another's, or one that
      // lines name and no node has.
      auto someName = [&]() -> std::string {
        switch (pick(4)) {
          case 0: return "R" + std::to_string(edits);
          case 1: return nodes[pick(nodes.size())]->GetName().Std();
          case 2: {
            std::string n = nodes[pick(nodes.size())]->GetName().Std();
            for (char& c : n) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
            return n;
          }
          default: return "Ghost";
        }
      };
      auto someValue = [&](const std::string& key) -> std::string {
        if (key == "Speaker") return std::vector<std::string>{"Tobel", "PLAYER", "Vessa", "tobel"}[pick(4)];
        if (key == "NextNode" || key.find("Node") != std::string::npos) return someName();
        return "Text " + std::to_string(edits);
      };
      // The steps of a dialog, in order: each for the node box (true) or the
      // property box (false). A box that is up when a step for the other comes
      // is cancelled: a refusal left it up.
      struct Step {
        bool nodeBox;
        win32::UserAction action;
      };
      std::vector<Step> steps;
      std::string what;
      std::string renamedFrom, renamedTo;
      int moved = -1, movedWith = -1;
      const int count = node->GetPropertyCount();
      const std::vector<std::string> keys = {"Speaker", "LongText", "NextNode", "EnableNode", "DisableNodeOnExit", "AbortNode",
                                             "Mood", "Controller"};
      const size_t kind = pick(8);
      ActiveView()->selected = node;
      doc->SetModifiedFlag(FALSE);
      auto runDialog = [&](const std::function<void()>& open) {
        size_t next = 0;
        auto agent = [&](HWND h) {
          const bool nodeBox = ::GetDlgItem(h, D::IDC_NAME) != nullptr;
          const bool propertyBox = ::GetDlgItem(h, P::IDC_VALUES) != nullptr;
          if (!nodeBox && !propertyBox) {
            // A message box: this edit's answer where it offers it, else its OK.
            const int id = ::GetDlgItem(h, answer) ? answer : ::GetDlgItem(h, IDOK) ? IDOK : IDCANCEL;
            ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(h, id)));
            return;
          }
          if (next < steps.size() && steps[next].nodeBox == nodeBox) {
            ScriptedUser::Perform(h, steps[next++].action);
            return;
          }
          ScriptedUser::Perform(h, user::Click(IDCANCEL));
        };
        for (int i = 0; i < 64; ++i) ScriptedUser::Queue(user::Do(agent));
        open();
        ScriptedUser::TakePending();
      };
      switch (kind) {
        case 0:  // rename
          renamedFrom = node->GetName().Std();
          renamedTo = someName();
          what = "rename [" + renamedFrom + "] to " + renamedTo;
          steps = {{true, user::Type(D::IDC_NAME, renamedTo)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        case 1: {  // a line's value edited
          if (count == 0) continue;
          const int i = static_cast<int>(pick(static_cast<size_t>(count)));
          const std::string key = node->GetProperty(i)->GetName().Std();
          const std::string value = someValue(key);
          what = "[" + node->GetName().Std() + "] line " + std::to_string(i) + " (" + node->GetProperty(i)->GetText().Std() + ") made " + value;
          steps = {{true, user::DoubleClick(D::IDC_PROPERTIES, i)}, {false, user::Type(P::IDC_VALUE, value)},
                   {false, user::Click(IDOK)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 2: {  // a line added
          const std::string key = keys[pick(keys.size())];
          const std::string value = someValue(key);
          const int after = count == 0 ? -1 : static_cast<int>(pick(static_cast<size_t>(count)));
          what = "[" + node->GetName().Std() + "] " + key + "=" + value + " added after line " + std::to_string(after);
          if (after >= 0) steps.push_back({true, user::Select(D::IDC_PROPERTIES, after)});
          steps.push_back({true, user::Click(D::IDC_ADD)});
          steps.push_back({false, user::Select(P::IDC_NAMES, DefinitionRow(*doc, key.c_str()))});
          steps.push_back({false, user::Type(P::IDC_VALUE, value)});
          steps.push_back({false, user::Click(IDOK)});
          steps.push_back({true, user::Click(IDOK)});
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 3: {  // a line deleted
          if (count == 0) continue;
          const int i = static_cast<int>(pick(static_cast<size_t>(count)));
          what = "[" + node->GetName().Std() + "] line " + std::to_string(i) + " (" + node->GetProperty(i)->GetText().Std() + ") deleted";
          steps = {{true, user::Select(D::IDC_PROPERTIES, i)}, {true, user::Click(D::IDC_DELETE)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 4: {  // a line moved
          if (count < 2) continue;
          moved = static_cast<int>(pick(static_cast<size_t>(count)));
          const bool up = moved > 0 && (moved == count - 1 || pick(2));
          movedWith = up ? moved - 1 : moved + 1;
          what = "[" + node->GetName().Std() + "] line " + std::to_string(moved) + " (" + node->GetProperty(moved)->GetText().Std() +
                 ") moved " + (up ? "up" : "down");
          steps = {{true, user::Select(D::IDC_PROPERTIES, moved)}, {true, user::Click(up ? D::IDC_MOVE_UP : D::IDC_MOVE_DOWN)},
                   {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 5:  // a node deleted
          what = "[" + node->GetName().Std() + "] deleted, answering " + std::to_string(answer);
          doc->DeleteNode();
          break;
        case 6: {  // a node added under this one
          what = "a node added under [" + node->GetName().Std() + "]";
          steps = {{true, user::Click(D::IDC_ADD)}, {false, user::Select(P::IDC_NAMES, DefinitionRow(*doc, "Speaker"))},
                   {false, user::Type(P::IDC_VALUE, someValue("Speaker"))}, {false, user::Click(IDOK)},
                   {true, user::Click(D::IDC_ADD)}, {false, user::Select(P::IDC_NAMES, DefinitionRow(*doc, "LongText"))},
                   {false, user::Type(P::IDC_VALUE, "New line.")}, {false, user::Click(IDOK)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->AddNode(); });
          break;
        }
        default: {  // dragged onto another node
          CNode* onto = nodes[pick(nodes.size())];
          what = "[" + node->GetName().Std() + "] dragged onto [" + onto->GetName().Std() + "]";
          doc->ReparentNode(onto, node);
          break;
        }
      }
      ScriptedUser::TakePending();
      SCOPED_TRACE("edit " + std::to_string(e) + ": " + what);
      const std::string after = Save(*doc, path);
      if (!doc->IsModified()) {
        EXPECT_EQ(after, before) << "an edit not taken changed the file";
        EXPECT_EQ(Describe(*doc), model);
        if (after != before) break;
        continue;
      }
      ++taken;
      const GameView viewAfter = ViewOf(after);
      if (!renamedFrom.empty()) {
        EXPECT_EQ(Shown(viewAfter), Shown(Renamed(viewBefore, renamedFrom, renamedTo))) << before << "\n----\n" << after;
        EXPECT_EQ(viewAfter.broken.size(), viewBefore.broken.size()) << after;
      } else {
        // No line comes to name what the game does not load.
        std::vector<std::string> added;
        std::set_difference(viewAfter.broken.begin(), viewAfter.broken.end(), viewBefore.broken.begin(), viewBefore.broken.end(),
                            std::back_inserter(added));
        EXPECT_EQ(added, std::vector<std::string>()) << before << "\n----\n" << after;
      }
      // A conversation that played plays on (unless the edit took it away).
      std::vector<std::string> stopped;
      for (const std::string& t : viewBefore.playable)
        if (viewAfter.topics.count(t) && !viewAfter.playable.count(t)) stopped.push_back(t);
      EXPECT_EQ(stopped, std::vector<std::string>()) << before << "\n----\n" << after;
      if (moved >= 0) {
        // Only the order of what follows the node may change, as the move says.
        const CNode* n = node;
        const std::string key(cf::LinkKeyOf(n->GetName().Std()));
        const CProperty* a = n->GetProperty(movedWith);  // the moved line is now where its neighbour was
        const CProperty* b = n->GetProperty(moved);
        GameView expected = viewBefore;
        if (a && b && a->GetName().Std() == key && b->GetName().Std() == key)
          for (GameView::Node& g : expected.nodes)
            if (g.name == n->GetName().Std()) {
              const std::string ta = Token(a->GetValue().Std()), tb = Token(b->GetValue().Std());
              auto ia = std::find(g.links.begin(), g.links.end(), ta), ib = std::find(g.links.begin(), g.links.end(), tb);
              if (ia != g.links.end() && ib != g.links.end()) std::iter_swap(ia, ib);
            }
        // The lines of a node say the same in any order.
        auto unordered = [](GameView v) {
          for (GameView::Node& g : v.nodes) std::sort(g.lines.begin(), g.lines.end());
          return v;
        };
        EXPECT_EQ(Shown(unordered(viewAfter)), Shown(unordered(expected))) << before << "\n----\n" << after;
      }
      if (testing::Test::HasFailure()) break;
    }
    ScriptedUser::SetMessageBoxAutoAnswer(0);
    app->CloseAllDocuments(TRUE);
    if (testing::Test::HasFailure()) break;
  }
  // The edits reached what they test: most were made, and many were taken.
  if (!testing::Test::HasFailure()) {
    EXPECT_GT(edits, kFiles * kEditsPerFile / 2);
    EXPECT_GT(taken, edits / 5);
  }
}

}  // namespace
}  // namespace randomedit
}  // namespace twtest
