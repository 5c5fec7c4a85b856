// Random edits of a conversation in a folder of several, each held to its rule by
// the game's own reading of the saved folder (TalkrunHost --loaded, the import
// the game plays with): an edit of a node's lines is saved as exactly those
// lines changed, each other line where it stood, and the game reads the folder
// as it reads the file the edit should make; a rename reads as the folder did,
// under the new name; an added node changes nothing else; a dragged node is
// followed from its new parent and no longer from its old one; and no edit leaves
// a reference the game cannot follow where there was none, or a conversation
// the game played unplayed. An edit refused, or declined at its question, leaves the file
// as it was. The folder's files share names (N1 in both, n1 beside N1), link into
// each other and hold link lines side by side; the edits are made through the
// editor's boxes as a writer makes them, with random answers to its questions.
// Each seed of the list passes (TALKWRIGHT_EDIT_SEED runs another); a failure
// names the seed, the file and the edit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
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

// What the game holds of a folder, as TalkrunHost --loaded prints it.
struct Loaded {
  struct Node {
    std::string name;                 // "file:name"
    std::vector<std::string> fields;  // "Field=value", then the references it follows by name
    std::vector<std::string> next;    // the nodes that may follow, "file:name", in order
    bool operator==(const Node&) const = default;
  };
  struct Tree {
    std::string topic;
    std::vector<Node> nodes;  // in the order the game's walk meets them
    bool operator==(const Tree&) const = default;
  };
  std::vector<Tree> trees;
  std::vector<std::string> speakers;  // the controllers' speakers
  int unfollowed = -1, unfound = -1;
  std::multiset<std::string> broken;  // the log lines naming references that cannot be followed
  std::string output;                 // as printed, for a failure's message
};

// Names are the game's, which takes names in other letters for one and spells a
// name as it first met it: what the game reads is compared without regard to case.
Loaded Parse(const std::string& text) {
  Loaded loaded;
  loaded.output = text;
  std::istringstream in(cf::NameKey(text));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("topic ")) {
      loaded.trees.push_back({line.substr(6), {}});
    } else if (line.starts_with("  node ") && !loaded.trees.empty()) {
      loaded.trees.back().nodes.push_back({line.substr(7), {}, {}});
    } else if (line.starts_with("    -> ") && !loaded.trees.empty() && !loaded.trees.back().nodes.empty()) {
      loaded.trees.back().nodes.back().next.push_back(line.substr(7));
    } else if (line.starts_with("    ") && !loaded.trees.empty() && !loaded.trees.back().nodes.empty()) {
      loaded.trees.back().nodes.back().fields.push_back(line.substr(4));
    } else if (line.starts_with("speaker ")) {
      loaded.speakers.push_back(line.substr(8));
    } else if (line.starts_with("unfollowed references ")) {
      loaded.unfollowed = std::atoi(line.c_str() + 22);
    } else if (line.starts_with("unfound enables ")) {
      loaded.unfound = std::atoi(line.c_str() + 16);
    } else if (line.find("cannot be followed") != std::string::npos || line.find("names no node") != std::string::npos) {
      loaded.broken.insert(line);
    }
  }
  return loaded;
}

std::string Shown(const std::vector<Loaded::Tree>& trees) {
  std::string out;
  for (const Loaded::Tree& t : trees) {
    out += "topic " + t.topic + "\n";
    for (const Loaded::Node& n : t.nodes) {
      out += "  " + n.name + " ->";
      for (const std::string& x : n.next) out += " " + x;
      out += "\n";
      for (const std::string& f : n.fields) out += "    " + f + "\n";
    }
  }
  return out;
}

// The topics the game plays: one of their nodes has a speaker, and each speaker
// of their nodes is one a controller gives.
std::set<std::string> Played(const Loaded& loaded) {
  const std::set<std::string> controlled(loaded.speakers.begin(), loaded.speakers.end());
  std::set<std::string> out;
  for (const Loaded::Tree& t : loaded.trees) {
    bool voiced = false, controlledAll = true;
    for (const Loaded::Node& n : t.nodes)
      for (const std::string& f : n.fields)
        if (f.starts_with("speaker=") && f.size() > 8) {
          voiced = true;
          controlledAll = controlledAll && controlled.count(f.substr(8)) != 0;
        }
    if (voiced && controlledAll) out.insert(t.topic);
  }
  return out;
}

// The game's reading of a folder whose T.dlg was renamed from -> to: every name
// of T.dlg's node, its topic, the references that find it and the AbortNode and
// ResumeNode targets of T.dlg's nodes that name it; the node's own values that
// were its name (a ShortText taken from the name, its SoundFile).
std::vector<Loaded::Tree> Renamed(std::vector<Loaded::Tree> trees, const std::string& fromName, const std::string& toName) {
  const std::string from = cf::NameKey(fromName), to = cf::NameKey(toName);
  const std::string a = "t.dlg:" + from, b = "t.dlg:" + to;
  auto name = [&](std::string& s) {
    if (s == a) s = b;
  };
  for (Loaded::Tree& t : trees) {
    // A tree made for an AbortNode or ResumeNode target is "name (imported)".
    const std::string imported = " (imported)";
    const bool made = t.topic.ends_with(imported);
    const std::string topic = made ? t.topic.substr(0, t.topic.size() - imported.size()) : t.topic;
    if ((topic == from || topic == "t." + from) && !t.nodes.empty() && t.nodes.front().name == a)
      t.topic = (topic == from ? to : "t." + to) + (made ? imported : "");
    for (Loaded::Node& n : t.nodes) {
      const bool self = n.name == a, inT = n.name.starts_with("t.dlg:");
      name(n.name);
      for (std::string& x : n.next) name(x);
      for (std::string& f : n.fields) {
        const size_t eq = f.find('=');
        const std::string key = f.substr(0, eq);
        std::string value = f.substr(eq + 1);
        name(value);
        if (self && (key == "shorttext" || key == "soundfile") && (value == from || value == "t." + from))
          value = value == from ? to : "t." + to;
        if (inT && (key == "abortnode" || key == "resumenode")) {
          // topic/node,ending: each part that names the node.
          const size_t slash = value.find('/'), comma = value.rfind(',');
          std::string topic = value.substr(0, slash), node = value.substr(slash + 1, comma - slash - 1);
          if (node == from) node = to;
          if (topic == from || topic == "t." + from) topic = topic == from ? to : "t." + to;
          value = topic + "/" + node + value.substr(comma);
        }
        f = key + "=" + value;
      }
    }
  }
  return trees;
}

// The other file, U.dlg: a conversation M0 of names of its own (M1, M2), which
// the edited file links into, and a conversation N1 of names alike the edited
// file's (N1, N2 and n3 beside its N3), which link into it. The game looks a
// name up in the conversations in their order, the edited file's first: the
// edited file's lines that look a name up find its own nodes, unless its links
// lead into a conversation of names alike first, which these do not.
std::string GenerateOther(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto node = [&](const std::string& name, const std::string& rest) {
    return "[" + name + "]\nSpeaker=" + std::string(pick(2) ? "Tobel" : "PLAYER") + "\nEnabled=True\nShortText=say " + name +
           "\nLongText=Line " + name + " of U.\n" + rest;
  };
  std::string text = "[Root]\nController=Tobel\nController=PLAYER\nConversation=M0\nConversation=N1\n[Tobel]\nSpeaker=Tobel\n"
                     "[PLAYER]\nSpeaker=PLAYER\n";
  text += node("M0", std::string(pick(2) ? "EnableNode=M2\n" : "") + "NextNode=M1\nNextNode=M2\n" + (pick(2) ? "NextNode=M1 // again\n" : ""));
  text += node("M1", pick(2) ? "NextNode=T.N" + std::to_string(1 + pick(3)) + "\n" : "");
  text += node("M2", "");
  text += node("N1", "NextNode=N2\n" + std::string(pick(2) ? "NextNode=n3\n" : "") + (pick(2) ? "EnableNode=M1\n" : ""));
  text += node("N2", pick(2) ? "NextNode=T.N" + std::to_string(1 + pick(3)) + " // into the edited file\n" : "");
  text += node("n3", "");
  return text;
}

// Small conversations T.dlg (edited) and U.dlg (GenerateOther): nodes named
// alike across both, links into the other file, link lines side by side (a second
// line to the same node, lines to nodes that have a parent already), EnableNode
// lines, comments and empty lines among the links, a second Speaker line, and
// lines of other speakers' nodes.
std::string Generate(std::mt19937& random, int count, const std::string& title, const std::string& other) {
  if (title != "T") return GenerateOther(random);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("N" + std::to_string(i));
  const bool twoTopics = count > 5 && pick(2);
  std::string text = "[Root]\nController=Tobel\nController=PLAYER\nConversation=" + names[0] + "\n";
  if (twoTopics) text += "Conversation=" + names[static_cast<size_t>(count / 2)] + "\n";
  text += "[Tobel]\nSpeaker=Tobel\n[PLAYER]\nSpeaker=PLAYER\n";
  std::vector<std::vector<int>> links(static_cast<size_t>(count));
  for (int i = 1; i < count; ++i) {
    if (twoTopics && i == count / 2) continue;
    links[static_cast<size_t>(pick(i))].push_back(i);
  }
  for (int i = 0; i < count; ++i) {
    const std::string& n = names[static_cast<size_t>(i)];
    text += "[" + n + "]\nSpeaker=" + std::string(pick(3) ? "Tobel" : "PLAYER") + "\n";
    if (pick(5) == 0) text += "Speaker=" + std::string(pick(2) ? "Vessa" : "Tobel") + "\n";
    text += "Enabled=True\nShortText=say " + n + "\nLongText=Line " + n + " of " + title + ".\n";
    if (pick(3) == 0) text += "EnableNode=" + names[static_cast<size_t>(pick(count))] + "\n";
    if (pick(4) == 0) text += "// a note on " + n + "\n";
    for (int to : links[static_cast<size_t>(i)]) {
      text += "NextNode=" + names[static_cast<size_t>(to)] + "\n";
      if (pick(5) == 0) text += "NextNode=" + names[static_cast<size_t>(to)] + " // side by side\n";
      if (pick(6) == 0) text += pick(2) ? "\n" : "// between the links\n";
    }
    if (i + 2 < count && pick(4) == 0) text += "NextNode=" + names[static_cast<size_t>(i + 1 + pick(count - i - 1))] + " // also\n";
    if (pick(5) == 0) text += "NextNode=" + other + ".M" + std::to_string(pick(3)) + "\n";
    if (pick(6) == 0) text += "Mood=" + std::to_string(pick(9)) + "\n";
    if (pick(3) == 0) text += "\n";
  }
  return text;
}

// The lines of text (without their ends) and the text between them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The sections Root's Controller lines make when Root takes them: for each
// speaker a Controller line of after names that no section of before has, in
// the order of the lines, its section at the end of the file.
std::string SpeakerSectionsMade(const std::string& before, const std::string& after) {
  std::set<std::string> sections;
  cf::ForEachLine(before, [&](std::string_view text) {
    const cf::Line line = cf::ReadLine(text);
    if (line.Kind == cf::LineKind::Section) sections.insert(cf::NameKey(line.Name));
  });
  std::string made, current;
  cf::ForEachLine(after, [&](std::string_view text) {
    const cf::Line line = cf::ReadLine(text);
    if (line.Kind == cf::LineKind::Section) current = std::string(line.Name);
    if (line.Kind != cf::LineKind::Property || current != "Root" || line.Name != "Controller") return;
    std::string_view value = cf::ValueText(line.Value);
    const std::string speaker(cf::NextToken(value, cf::kTokenSeparator));
    if (!speaker.empty() && sections.insert(cf::NameKey(speaker)).second) made += "[" + speaker + "]\nSpeaker=" + speaker + "\n\n";
  });
  return made;
}

// Where a node's lines stand in its saved section, as the save lays them out:
// the section line, the lines above the links in their order, then the lines
// that stand among the links and the links that made children, by their place;
// a LongText is followed by its SoundFile line. For each property, the index of
// its first line from the section line (0); and the count of the section's lines
// before its empty lines after it.
struct Layout {
  std::vector<size_t> at;
  std::map<const CNode*, size_t> child;  // the line of each child's link
  size_t lines = 0;
};
Layout LayoutOf(const CNode* node) {
  Layout layout;
  layout.at.assign(node->Properties().size(), 0);
  size_t next = 1;
  struct Entry {
    int order;
    int property;  // -1: a child's link
    const CNode* child;
  };
  std::vector<Entry> among;
  for (const CNode* child : node->Children()) {
    const CNode::ReadLink* read = child->GetReadLink();
    among.push_back({read && read->parent == node ? read->order : INT_MAX, -1, child});
  }
  for (size_t i = 0; i < node->Properties().size(); ++i) {
    const CProperty* p = node->Properties()[i];
    if (p->GetLinkOrder() >= 0) {
      among.push_back({p->GetLinkOrder(), static_cast<int>(i), nullptr});
    } else {
      layout.at[i] = next;
      next += p->IsLongText() ? 2 : 1;
    }
  }
  std::stable_sort(among.begin(), among.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  for (const Entry& e : among) {
    if (e.property < 0) {
      layout.child.emplace(e.child, next++);
      continue;
    }
    layout.at[static_cast<size_t>(e.property)] = next;
    next += node->Properties()[static_cast<size_t>(e.property)]->IsLongText() ? 2 : 1;
  }
  layout.lines = next;
  return layout;
}

// The first line of each node's section in the saved lines, by node name.
std::map<std::string, size_t> SectionStarts(const std::vector<std::string>& lines) {
  std::map<std::string, size_t> starts;
  std::string current;
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name;
    if (cf::IsSectionLine(lines[i], &name) && (!any || name != current)) {
      current = std::string(name);
      any = true;
      starts.emplace(current, i);
    }
  }
  return starts;
}

class RandomEditTest : public AppTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // What the game holds of the folder Dialog/sub.
  Loaded Read(const std::string& sub) {
    const std::string out = Path("loaded.txt");
    const std::string command = "'" TALKRUN_HOST "' --ini '" + Path("Host.ini") + "' --dialog-path '" + Path("Dialog") + "' " + sub +
                                " --loaded < /dev/null > '" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(out);
    Loaded loaded = Parse(ReadFile(out));
    EXPECT_GE(loaded.unfollowed, 0) << loaded.output;
    return loaded;
  }
  void Run(uint32_t seed);
};

void RandomEditTest::Run(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : static_cast<size_t>(random() % n); };
  ASSERT_TRUE(Start());
  WriteFile(Path("Host.ini"), "[Core.System]\nDialogPath=" + Path("Dialog") + "\nDialogExt=dlg\n");
  for (const char* sub : {"Dialog", "Dialog/R", "Dialog/E"}) ASSERT_TRUE(mkdir(Path(sub).c_str(), 0755) == 0 || errno == EEXIST);
  const std::string path = Path("Dialog/R/T.dlg");
  constexpr int kFiles = kSanitized ? 2 : 4, kEditsPerFile = kSanitized ? 15 : 30;
  int edits = 0, taken = 0;
  std::map<size_t, int> takenOfKind;
  for (int f = 0; f < kFiles; ++f) {
    const std::string original = Generate(random, 5 + static_cast<int>(pick(6)), "T", "U");
    const std::string otherFile = Generate(random, 4 + static_cast<int>(pick(3)), "U", "T");
    SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(f) + ":\n" + original + "---- U.dlg:\n" + otherFile);
    WriteFile(Path("Dialog/R/U.dlg"), otherFile);
    WriteFile(Path("Dialog/E/U.dlg"), otherFile);
    WriteConversation(path, original);
    // A file holding names in other letters is named by a box as it opens.
    ScriptedUser::SetMessageBoxAutoAnswer(IDOK);
    CTalkwrightDoc* doc = dynamic_cast<CTalkwrightDoc*>(app->OpenDocumentFile(path.c_str()));
    ScriptedUser::TakePending();
    ASSERT_NE(doc, nullptr);
    std::string before = Save(*doc, path);
    WriteFile(path, before);
    Loaded gameBefore = Read("R");
    for (int e = 0; e < kEditsPerFile; ++e, ++edits) {
      const std::vector<CNode*>& nodes = doc->Nodes();
      if (nodes.empty()) break;
      CNode* node = nodes[pick(nodes.size())];
      const std::string model = Describe(*doc);
      const Layout layout = LayoutOf(node);
      const std::string nodeName = node->GetName().Std();
      // The saved file's lines, and where each node's section starts: the save
      // lays a section out as the layout says, its empty lines after it.
      const std::vector<std::string> beforeLines = Lines(before);
      const std::map<std::string, size_t> starts = SectionStarts(beforeLines);
      ASSERT_TRUE(starts.count(nodeName)) << before;
      const size_t base = starts.at(nodeName);
      for (size_t k = base + layout.lines; k < beforeLines.size(); ++k) {
        std::string_view other;
        if (cf::IsSectionLine(beforeLines[k], &other) && other != nodeName) break;
        ASSERT_EQ(beforeLines[k], "") << "[" << nodeName << "] is laid out otherwise:\n" << before;
      }
      std::vector<std::string> rows;  // the node's lines as the list shows them, and whether each stands among the links
      std::vector<bool> placed;
      for (const CProperty* p : node->Properties()) {
        rows.push_back(p->GetText().Std());
        placed.push_back(p->GetLinkOrder() >= 0);
      }
      std::set<std::string> namesBefore;
      for (const CNode* n : nodes) namesBefore.insert(n->GetName().Std());
      // The answer to every question of this edit: Yes, No or Cancel.
      const int answer = std::vector<int>{IDYES, IDNO, IDCANCEL}[pick(3)];
      ScriptedUser::SetMessageBoxAutoAnswer(answer);
      // A name: new, of another node, in other letters than another's, one of the
      // other file, or one that no node has.
      auto someName = [&]() -> std::string {
        switch (pick(5)) {
          case 0: return "R" + std::to_string(edits);
          case 1: return nodes[pick(nodes.size())]->GetName().Std();
          case 2: {
            std::string n = nodes[pick(nodes.size())]->GetName().Std();
            for (char& c : n) c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c));
            return n;
          }
          case 3: return "U.M" + std::to_string(pick(3));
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
      std::string renamedTo;
      bool elsewhere = false;  // the rename asked about lines of the other file
      // The saved file's lines as the edit should leave them: as they stood, the
      // edited ones changed (empty: no such expectation).
      std::function<void(std::vector<std::string>&)> lines;
      CNode* dragOnto = nullptr;
      CNode* oldParent = node->GetParent();
      const int count = node->GetPropertyCount();
      const std::vector<std::string> keys = {"Speaker", "LongText", "NextNode", "EnableNode", "DisableNodeOnExit", "AbortNode",
                                             "Mood", "Controller"};
      const size_t kind = pick(8);
      ActiveView()->selected = node;
      doc->SetModifiedFlag(FALSE);
      const size_t shown = ScriptedUser::History().size();
      auto runDialog = [&](const std::function<void()>& open) {
        size_t next = 0;
        auto agent = [&](HWND h) {
          const bool nodeBox = ::GetDlgItem(h, D::IDC_NAME) != nullptr;
          const bool propertyBox = ::GetDlgItem(h, P::IDC_VALUES) != nullptr;
          if (!nodeBox && !propertyBox) {
            // A message box: this edit's answer where it offers it, else its OK,
            // else No (Cancel, on a question of Yes and No).
            const int id = ::GetDlgItem(h, answer) ? answer : ::GetDlgItem(h, IDOK) ? IDOK : ::GetDlgItem(h, IDNO) ? IDNO : IDCANCEL;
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
      // A line of the list as the save writes it: itself, and after a LongText its SoundFile line.
      auto written = [&](const std::string& key, const std::string& text) {
        std::vector<std::string> out{text};
        if (key == "LongText") out.push_back("SoundFile=T." + nodeName);
        return out;
      };
      auto sizeOf = [&](int row) { return node->GetProperty(row)->IsLongText() ? size_t(2) : size_t(1); };
      switch (kind) {
        case 0:  // rename
          renamedTo = someName();
          what = "rename [" + nodeName + "] to " + renamedTo;
          elsewhere = answer == IDYES && !doc->RenameElsewhere(node, CString(renamedTo)).empty();
          steps = {{true, user::Type(D::IDC_NAME, renamedTo)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        case 1: {  // a line's value edited
          if (count == 0) continue;
          const int i = static_cast<int>(pick(static_cast<size_t>(count)));
          const std::string key = node->GetProperty(i)->GetName().Std();
          const std::string value = someValue(key);
          what = "[" + nodeName + "] line " + std::to_string(i) + " (" + rows[static_cast<size_t>(i)] + ") made " + value;
          const size_t at = base + layout.at[static_cast<size_t>(i)];
          const std::string text = key.empty() ? value : key + "=" + value;
          lines = [at, text](std::vector<std::string>& s) { s[at] = text; };
          steps = {{true, user::DoubleClick(D::IDC_PROPERTIES, i)}, {false, user::Type(P::IDC_VALUE, value)},
                   {false, user::Click(IDOK)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 2: {  // a line added
          const std::string key = keys[pick(keys.size())];
          const std::string value = someValue(key);
          const int after = count == 0 ? -1 : static_cast<int>(pick(static_cast<size_t>(count)));
          what = "[" + nodeName + "] " + key + "=" + value + " added after line " + std::to_string(after);
          // Right after the line it follows in the list (the section line when none).
          const size_t at = base + (after < 0 ? 1 : layout.at[static_cast<size_t>(after)] + sizeOf(after));
          const std::vector<std::string> added = written(key, key + "=" + value);
          lines = [at, added](std::vector<std::string>& s) { s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end()); };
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
          what = "[" + nodeName + "] line " + std::to_string(i) + " (" + rows[static_cast<size_t>(i)] + ") deleted";
          const size_t at = base + layout.at[static_cast<size_t>(i)], size = sizeOf(i);
          lines = [at, size](std::vector<std::string>& s) {
            s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + size));
          };
          steps = {{true, user::Select(D::IDC_PROPERTIES, i)}, {true, user::Click(D::IDC_DELETE)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 4: {  // a line moved
          if (count < 2) continue;
          const int moved = static_cast<int>(pick(static_cast<size_t>(count)));
          const bool up = moved > 0 && (moved == count - 1 || pick(2));
          const int upper = up ? moved - 1 : moved, lower = upper + 1;
          what = "[" + nodeName + "] line " + std::to_string(moved) + " (" + rows[static_cast<size_t>(moved)] + ") moved " +
                 (up ? "up" : "down");
          // The two lines change places; a line above the links that goes below
          // one among them follows it there.
          const size_t a = base + layout.at[static_cast<size_t>(upper)], aSize = sizeOf(upper);
          const size_t b = base + layout.at[static_cast<size_t>(lower)], bSize = sizeOf(lower);
          const bool follows = !placed[static_cast<size_t>(upper)] && placed[static_cast<size_t>(lower)];
          lines = [a, aSize, b, bSize, follows](std::vector<std::string>& s) {
            const std::vector<std::string> first(s.begin() + static_cast<std::ptrdiff_t>(a), s.begin() + static_cast<std::ptrdiff_t>(a + aSize));
            const std::vector<std::string> second(s.begin() + static_cast<std::ptrdiff_t>(b), s.begin() + static_cast<std::ptrdiff_t>(b + bSize));
            std::vector<std::string> out(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(a));
            if (follows) {
              out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(a + aSize), s.begin() + static_cast<std::ptrdiff_t>(b + bSize));
              out.insert(out.end(), first.begin(), first.end());
            } else {
              out.insert(out.end(), second.begin(), second.end());
              out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(a + aSize), s.begin() + static_cast<std::ptrdiff_t>(b));
              out.insert(out.end(), first.begin(), first.end());
            }
            out.insert(out.end(), s.begin() + static_cast<std::ptrdiff_t>(b + bSize), s.end());
            s = out;
          };
          steps = {{true, user::Select(D::IDC_PROPERTIES, moved)}, {true, user::Click(up ? D::IDC_MOVE_UP : D::IDC_MOVE_DOWN)},
                   {true, user::Click(IDOK)}};
          runDialog([&] { doc->EditNodeProperties(); });
          break;
        }
        case 5:  // a node deleted
          what = "[" + nodeName + "] deleted, answering " + std::to_string(answer);
          doc->DeleteNode();
          break;
        case 6: {  // a node added under this one
          what = "a node added under [" + nodeName + "]";
          steps = {{true, user::Click(D::IDC_ADD)}, {false, user::Select(P::IDC_NAMES, DefinitionRow(*doc, "Speaker"))},
                   {false, user::Type(P::IDC_VALUE, someValue("Speaker"))}, {false, user::Click(IDOK)},
                   {true, user::Click(D::IDC_ADD)}, {false, user::Select(P::IDC_NAMES, DefinitionRow(*doc, "LongText"))},
                   {false, user::Type(P::IDC_VALUE, "New line.")}, {false, user::Click(IDOK)}, {true, user::Click(IDOK)}};
          runDialog([&] { doc->AddNode(); });
          break;
        }
        default: {  // dragged onto another node
          dragOnto = nodes[pick(nodes.size())];
          what = "[" + nodeName + "] dragged onto [" + dragOnto->GetName().Std() + "]";
          // Every line of the old parent that links to the node goes; the new
          // parent links to it last among its links.
          std::vector<size_t> gone;
          if (oldParent) {
            const Layout from = LayoutOf(oldParent);
            const size_t at = starts.at(oldParent->GetName().Std());
            if (from.child.count(node)) gone.push_back(at + from.child.at(node));
            const std::string key(cf::LinkKeyOf(oldParent->GetName().Std()));
            for (size_t i = 0; i < oldParent->Properties().size(); ++i) {
              const CProperty* p = oldParent->Properties()[i];
              if (p->GetName().Std() == key && doc->NamedBy(oldParent, p->GetName(), p->GetValue()) == node) gone.push_back(at + from.at[i]);
            }
          }
          const size_t to = starts.at(dragOnto->GetName().Std()) + LayoutOf(dragOnto).lines;
          const std::string link = std::string(cf::LinkKeyOf(dragOnto->GetName().Std())) + "=" + nodeName;
          lines = [gone, to, link](std::vector<std::string>& s) {
            std::vector<size_t> order = gone;
            order.push_back(to);
            std::sort(order.rbegin(), order.rend());
            for (size_t at : order) {
              if (at == to) s.insert(s.begin() + static_cast<std::ptrdiff_t>(to), link);
              if (std::count(gone.begin(), gone.end(), at)) s.erase(s.begin() + static_cast<std::ptrdiff_t>(at + (at == to ? 1 : 0)));
            }
          };
          doc->ReparentNode(dragOnto, node);
          break;
        }
      }
      ScriptedUser::TakePending();
      SCOPED_TRACE("edit " + std::to_string(e) + ": " + what);
      const std::string after = Save(*doc, path);
      // A box that refused a line leaves the node box up, and its OK then takes
      // the node as it was.
      bool refused = false;
      for (size_t i = shown; i < ScriptedUser::History().size(); ++i)
        refused = refused || ScriptedUser::History()[i].kind == win32::ShownBox::Kind::MessageBox;
      if (!doc->IsModified() || (refused && lines && after == before)) {
        EXPECT_EQ(after, before) << "an edit not taken changed the file";
        EXPECT_EQ(Describe(*doc), model);
        if (after != before) break;
        continue;
      }
      ++taken;
      ++takenOfKind[kind];
      WriteFile(path, after);
      const Loaded gameAfter = Read("R");
      if (lines) {
        // Exactly the edited lines changed, every other where it stood; and the
        // game reads the folder as it reads the file the edit should make.
        std::vector<std::string> all = beforeLines;
        lines(all);
        const std::string expected = Joined(all) + (nodeName == "Root" ? SpeakerSectionsMade(before, after) : std::string());
        EXPECT_EQ(after, expected) << "before:\n" << before;
        WriteFile(Path("Dialog/E/T.dlg"), expected);
        const Loaded gameExpected = Read("E");
        EXPECT_EQ(Shown(gameAfter.trees), Shown(gameExpected.trees)) << after;
      } else if (!renamedTo.empty()) {
        // The folder reads as it did, under the new name.
        if (!elsewhere) {
          EXPECT_EQ(Shown(gameAfter.trees), Shown(Renamed(gameBefore.trees, nodeName, renamedTo))) << before << "\n----\n" << after;
          EXPECT_EQ(gameAfter.unfollowed, gameBefore.unfollowed) << gameAfter.output;
          EXPECT_EQ(gameAfter.unfound, gameBefore.unfound) << gameAfter.output;
        } else {
          // The other file's lines that named it name nothing now, as the writer
          // was told: the edited file's nodes read as they did, under the new
          // name, each with the nodes of the edited file it links to.
          auto links = [](const std::vector<Loaded::Tree>& trees) {
            std::map<std::string, std::vector<std::string>> out;
            for (const Loaded::Tree& t : trees)
              for (const Loaded::Node& n : t.nodes)
                if (n.name.starts_with("t.dlg:")) {
                  std::vector<std::string> next;
                  for (const std::string& x : n.next)
                    if (x.starts_with("t.dlg:")) next.push_back(x);
                  out.emplace(n.name, next);
                }
            return out;
          };
          const std::map<std::string, std::vector<std::string>> mine = links(gameAfter.trees),
                                                                 expected = links(Renamed(gameBefore.trees, nodeName, renamedTo));
          for (const auto& [name, next] : mine) {
            auto it = expected.find(name);
            ASSERT_NE(it, expected.end()) << name << " is read now, and was not\n" << after;
            EXPECT_EQ(next, it->second) << name;
          }
        }
      } else if (kind == 6) {
        // The new node (the one name more) is the only change, at the end of its
        // parent's links.
        std::string added;
        for (const CNode* n : doc->Nodes())
          if (!namesBefore.count(n->GetName().Std())) added = "t.dlg:" + cf::NameKey(n->GetName().Std());
        ASSERT_FALSE(added.empty());
        std::vector<Loaded::Tree> without = gameAfter.trees;
        // Under Root it is a conversation of its own.
        std::erase_if(without, [&](const Loaded::Tree& t) { return !t.nodes.empty() && t.nodes.front().name == added; });
        for (Loaded::Tree& t : without) {
          std::erase_if(t.nodes, [&](const Loaded::Node& n) { return n.name == added; });
          for (Loaded::Node& n : t.nodes) {
            if (!n.next.empty() && n.next.back() == added) n.next.pop_back();
            EXPECT_EQ(std::count(n.next.begin(), n.next.end(), added), 0);
          }
        }
        EXPECT_EQ(Shown(without), Shown(gameBefore.trees)) << after;
      } else {
        // A delete: the game loads what it did, but the nodes gone.
        std::set<std::string> gone;
        std::set<std::string> now;
        for (const CNode* n : doc->Nodes()) now.insert(n->GetName().Std());
        for (const std::string& n : namesBefore)
          if (!now.count(n)) gone.insert("t.dlg:" + cf::NameKey(n));
        EXPECT_FALSE(gone.empty());
        std::set<std::string> loadedBefore, loadedAfter;
        for (const Loaded::Tree& t : gameBefore.trees)
          for (const Loaded::Node& n : t.nodes)
            if (!gone.count(n.name)) loadedBefore.insert(n.name);
        for (const Loaded::Tree& t : gameAfter.trees)
          for (const Loaded::Node& n : t.nodes) loadedAfter.insert(n.name);
        EXPECT_EQ(loadedAfter, loadedBefore) << before << "\n----\n" << after;
      }
      // No edit leaves a reference the game cannot follow where there was none,
      // or a speaker that no controller gives.
      if (!elsewhere) {
        std::vector<std::string> added;
        std::set_difference(gameAfter.broken.begin(), gameAfter.broken.end(), gameBefore.broken.begin(), gameBefore.broken.end(),
                            std::back_inserter(added));
        if (renamedTo.empty()) EXPECT_EQ(added, std::vector<std::string>()) << before << "\n----\n" << after;
        if (renamedTo.empty()) EXPECT_LE(gameAfter.unfollowed + gameAfter.unfound, gameBefore.unfollowed + gameBefore.unfound);
      }
      // A conversation the game played and still loads is still played (one it
      // does not play yet, as while a new file is made, may stay so).
      std::set<std::string> topicsAfter;
      for (const Loaded::Tree& t : gameAfter.trees) topicsAfter.insert(t.topic);
      std::vector<std::string> stopped;
      const std::set<std::string> playedAfter = Played(gameAfter);
      for (const std::string& topic : Played(gameBefore))
        if (topicsAfter.count(topic) && !playedAfter.count(topic)) stopped.push_back(topic);
      EXPECT_EQ(stopped, std::vector<std::string>()) << before << "\n----\n" << after;
      before = after;
      gameBefore = gameAfter;
      if (testing::Test::HasFailure()) break;
    }
    ScriptedUser::SetMessageBoxAutoAnswer(0);
    app->CloseAllDocuments(TRUE);
    if (testing::Test::HasFailure()) break;
  }
  // The edits reached what they test: most were made, many were taken, and of
  // every kind.
  if (!testing::Test::HasFailure()) {
    EXPECT_GT(edits, kFiles * kEditsPerFile / 2);
    EXPECT_GT(taken, edits / 5);
    EXPECT_GE(takenOfKind.size(), 4u) << "kinds of edit taken";
  }
}

TEST_P(RandomEditTest, EveryEditTakenReadsAsItSaysAndEveryOtherLeavesTheFile) {
  uint32_t seed = GetParam();
  if (const char* s = std::getenv("TALKWRIGHT_EDIT_SEED")) seed = static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  Run(seed);
}

// The test's first seed and seeds that once found faults: in the editor (a link
// kept as a line listed out of its place, a node dragged back under the parent
// it was read under saved in its old place, Root's tree deleted leaving sections
// the game would play, a link typed to a section the tree did not show deleted
// with its node without a question) or in this test's reading of the game.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomEditTest,
                         ::testing::Values(20261214u, 32u, 9142u, 9157u, 9165u, 9202u, 9225u, 9230u, 1u, 8u, 12u, 85u, 338u,
                                           416u));

}  // namespace
}  // namespace randomedit
}  // namespace twtest
