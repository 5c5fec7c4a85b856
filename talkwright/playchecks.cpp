// What an edit would do to what the game plays: the checks of a rename, of a
// node's new lines, of a move and of a line typed in the property dialog. Each
// asks the folder as the game reads it (PlayedFolder) before the edit and as
// the edit would leave it, and names what would change.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doc.h"
#include "folder.h"

namespace cf = conversationfile;
using Place = PlayedFolder::SectionPlace;

namespace {

// A line of a node as a box names it: "[node] key=value".
std::string LineOf(const CNode* node, const std::string& line) { return "[" + node->GetName().Std() + "] " + line; }

// The document's lines that name node in folder, and the value each takes when
// node is named name: its first token names the node by the new name (a
// reference naming this file by its title goes on naming it so), every other
// byte kept.
std::vector<std::pair<CProperty*, std::string>> RenameChanges(const PlayedFolder& folder, const CNode* node, const std::string& name) {
  std::vector<std::pair<CProperty*, std::string>> out;
  const cf::ConversationFolder& game = folder.Game();
  folder.ForEachOwnLine([&](Place at, const cf::FolderLine& line) {
    if (!line.Tag) return;
    if (folder.NodeAt(game.Refers(at, line.Key, line.Value)) != node) return;
    std::string token = name;
    const cf::Reference target = cf::ReadReference(cf::FirstTokenOf(line.Value));
    if (cf::NameUseOf(game.KindOf(at), line.Key) != cf::NameUse::Lookup && target.Scoped) token = std::string(target.File) + "." + token;
    // The document's own property, which the folder holds as it is.
    out.emplace_back(const_cast<CProperty*>(static_cast<const CProperty*>(line.Tag)), cf::WithFirstToken(line.Value, token));
  });
  return out;
}

// What a rename to name makes the document name: the name, as a section's,
// looked up and as a topic or target (the lines that name the node follow it).
PlayedFolder::Names RenameNames(const std::string& name) {
  PlayedFolder::Names names;
  names.sections.insert(cf::NameKey(name));
  names.lookups.insert(cf::NameKey(name));
  names.trees.insert(cf::NameKey(name));
  return names;
}

// A list of names for a box: "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return out;
}

}  // namespace

std::shared_ptr<const PlayedFolder> CTalkwrightDoc::RenamedReading(const std::shared_ptr<const PlayedFolder>& before, const CNode* node,
                                                                   const std::string& name) const {
  if (m_renamed && m_renamedFrom == before && m_renamedNode == node && m_renamedName == name) return m_renamed;
  PlayedFolder::Edit edit;
  edit.renamed = node;
  edit.newName = name;
  for (auto& [p, value] : RenameChanges(*before, node, name)) edit.values.emplace(p, std::move(value));
  auto renamed = std::make_shared<const PlayedFolder>(*this, before->OtherFiles(), edit);
  // Kept for the other checks of the box while the reading it was made of is
  // (or, of a part of the folder, until the next).
  if (before == m_heldReading || before->OtherFiles()->part) {
    m_renamedFrom = before;
    m_renamed = renamed;
    m_renamedNode = node;
    m_renamedName = name;
    m_renamedRetargets = nullptr;
  }
  return renamed;
}

bool CTalkwrightDoc::SameLines(const std::vector<CProperty*>& a, const std::vector<CProperty*>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const CProperty* x, const CProperty* y) {
    return x->GetName() == y->GetName() && x->GetValue() == y->GetValue() && x->GetLinkOrder() == y->GetLinkOrder();
  });
}

const std::vector<Retarget>& CTalkwrightDoc::RenamedRetargets(const std::shared_ptr<const PlayedFolder>& before, const CNode* node,
                                                               const std::string& name) const {
  const std::shared_ptr<const PlayedFolder> after = RenamedReading(before, node, name);
  if (after == m_renamed && m_renamedRetargets) return *m_renamedRetargets;
  auto retargets = std::make_shared<const std::vector<Retarget>>(Retargeted(*before, *after));
  // Kept with the renamed reading, whose lines they point to; else for this call.
  if (after == m_renamed) m_renamedRetargets = retargets;
  else m_lastRetargets = std::make_pair(after, retargets);
  return *retargets;
}

std::vector<std::pair<CProperty*, std::string>> CTalkwrightDoc::RenameLines(const CNode* node, const CString& name) const {
  return RenameChanges(*ReadingFor(RenameNames(name.Std())), node, name.Std());
}

// Why a change that makes the folder read as `after` in place of `before` is not
// taken, as a box says it after head ("[A] cannot take these lines"); empty when
// it is: a conversation the game plays would be refused (a speaker of its lines
// without a controller, or no speaker at all), a speaker would change sides
// (the player's lines said without a choice, or another's offered as choices),
// or lines would name a node no conversation leads to any more, or another node
// than they name now.
std::string LoadFault(const PlayedFolder& before, const PlayedFolder& after, const std::string& head) {
  const cf::ConversationFolder& was = before.Game();
  const cf::ConversationFolder& now = after.Game();
  // Conversations the game plays now, by topic (the first tree of a topic is
  // the one played).
  std::vector<std::string> speakers, mute;
  std::unordered_set<std::string> topics;
  // The tree the game plays for a topic after the change (TreeOf), each found
  // once.
  std::unordered_map<std::string, const cf::ConversationFolder::Tree*> played;
  for (const cf::ConversationFolder::Tree& t : now.Trees()) played.emplace(cf::NameKey(t.Topic), &t);
  for (const cf::ConversationFolder::Tree& t : was.Trees()) {
    if (!topics.insert(cf::NameKey(t.Topic)).second || !was.Playable(t)) continue;
    const auto found = played.find(cf::NameKey(t.Topic));
    const cf::ConversationFolder::Tree* then = found == played.end() ? nullptr : found->second;
    if (!then || now.Playable(*then)) continue;
    bool any = false;
    for (std::string_view s : now.SpeakersOf(*then))
      if (!s.empty() && !now.ControllerOf(s)) {
        any = true;
        if (std::none_of(speakers.begin(), speakers.end(), [&](const std::string& o) { return cf::SameName(o, s); }))
          speakers.emplace_back(s);
      }
    if (!any) mute.emplace_back(t.Topic);
  }
  if (!speakers.empty())
    return head + ": no Controller line of Root would give a speaker of the lines the conversations say (" + Listed(speakers) +
           "), and the game would refuse to play them, saying \"a speaker has no controller: " + speakers.front() + "\".";
  if (!mute.empty())
    return head + ": no line of " + Listed(mute) + " would name a speaker, and the game would refuse to play " +
           (mute.size() == 1 ? "it" : "them") + ".";
  // Who is the player: the game offers the lines of the speaker its player's
  // section speaks for as choices.
  std::set<std::string> spoken;  // by NameKey: the speakers of the nodes the game loads
  for (uint32_t f = 0; f < now.FileCount(); ++f)
    for (uint32_t s = 0; s < now.File(f).Sections().size(); ++s)
      if (now.Loaded({f, s}) && !now.SpeakerOf({f, s}).empty()) spoken.insert(cf::NameKey(now.SpeakerOf({f, s})));
  for (const std::string& s : spoken) {
    const cf::ConversationFolder::Participant* a = was.ControllerOf(s);
    const cf::ConversationFolder::Participant* b = now.ControllerOf(s);
    if (!a || !b || a->Player == b->Player) continue;
    const std::string speaker(b->Speaker);
    return head + ": the game would " +
           (b->Player ? "offer the lines of " + speaker + " as the player's choices"
                      : "say the player's lines (" + speaker + ") without a choice") +
           ": it makes the player of the speaker's section a Controller line names PLAYER (in any letters), and the first "
           "Speaker line of a speaker's section names the speaker it speaks for.";
  }
  return StrandedLines(before, after).Text(head);
}

namespace {

// Whether node holds nothing a conversation says or follows: no child, and no
// line but Speaker lines and free lines. Such a node may become a speaker's
// section without a line of play going.
bool SaysNothing(const CNode* node, bool speakerLines) {
  if (!node->Children().empty()) return false;
  return std::all_of(node->Properties().begin(), node->Properties().end(),
                     [&](const CProperty* p) { return p->GetName().IsEmpty() || (speakerLines && p->IsSpeaker()); });
}

}  // namespace

std::string CTalkwrightDoc::RootNameFault(const CNode* node) const {
  const std::string head = "A node cannot be named Root: the game reads the section of that name as the file's speakers and "
                           "topics, never as a line to say.";
  if (FindNode("Root")) return head;
  if (m_nodes.empty() || m_nodes.front() != node || node->GetParent() || !SaysNothing(node, false))
    return head + " In a file without Root, its first node may be named so while it holds no line and leads to no node: "
                  "the file then has Root, whose Controller lines name its speakers and whose children are its topics.";
  return std::string();
}

std::string CTalkwrightDoc::RenameFault(const CNode* node, const CString& name) const {
  const std::string& old = node->GetName().Std();
  if (old == name.Std()) return std::string();
  if (old == "Root")
    return "Root cannot be renamed: the game reads a file's speakers and topics from the section of that name; renamed, "
           "the file would have none.";
  if (name.Std() == "Root")
    if (std::string fault = RootNameFault(node); !fault.empty()) return fault;
  // The game makes the player (whose lines are offered as choices) of the
  // speaker's section a Controller line names PLAYER, in any letters, and a
  // speaker like any other of every other: a rename may not change which.
  if (KindOf(node) == cf::SectionKind::Participant) {
    const bool player = cf::SameName(old, "PLAYER"), becomes = cf::SameName(name.Std(), "PLAYER");
    if (player && !becomes)
      return "[" + old + "] cannot be named " + name.Std() +
             ": the game makes the player, whose lines are offered as choices, of the speaker's section that a Controller line "
             "names PLAYER (in any letters); renamed so, the player's lines would be said without a choice.";
    if (!player && becomes)
      return "[" + old + "] cannot be named " + name.Std() +
             ": the game makes the player, whose lines are offered as choices, of the speaker's section that a Controller line "
             "names PLAYER (in any letters); renamed so, " + old + "'s lines would be offered as the player's choices.";
  }
  // Every line of this file names after the rename what it names now: those
  // that name the node follow it (and still find it), the others keep theirs.
  // (What a line names does not hang on the speakers' sections: a part of the
  // folder that bears on the document answers it.)
  const std::shared_ptr<const PlayedFolder> reading = ReadingFor(RenameNames(name.Std()));
  const std::shared_ptr<const PlayedFolder> after = RenamedReading(reading, node, name.Std());
  NamedLineList finding, other;
  for (const Retarget& r : RenamedRetargets(reading, node, name.Std())) {
    if (r.at.File != after->OwnFile()) continue;
    const std::string text = LineOf(after->NodeAt(r.at), static_cast<const CProperty*>(r.line->Tag)->GetText().Std());
    const bool found = (!r.refersBefore && after->Identity(r.refersAfter) == node) || (!r.before && after->Identity(r.after) == node);
    (found ? finding : other).Add(text);
  }
  if (finding.count > 0)
    return "[" + old + "] cannot be named " + name.Std() + ": lines of this file name " + name.Std() +
           " and find no node by it now; renamed so, the node would be found by them, and the game would play it where "
           "they stand:" + finding.Text();
  if (other.count > 0)
    return "[" + old + "] cannot be named " + name.Std() + ": renamed so, lines of this file would name another node than "
           "they name now, as the game finds a node by its name (the first of that name it meets, in any letters, going "
           "through the folder's files in name order):" + other.Text();
  return std::string();
}

std::string CTalkwrightDoc::RenameElsewhere(const CNode* node, const CString& name) const {
  const std::string& old = node->GetName().Std();
  if (old == name.Std()) return std::string();
  const std::shared_ptr<const PlayedFolder> reading = ReadingFor(RenameNames(name.Std()));
  const std::shared_ptr<const PlayedFolder> after = RenamedReading(reading, node, name.Std());
  const PlayedFolder& before = *reading;
  const cf::ConversationFolder& game = before.Game();
  // A topic's name is what the game plays it by: renamed onto a topic another
  // file of the folder holds, one of the two would be played for both.
  std::string topicText;
  const Place at = before.PlaceOf(node);
  const bool topic = std::any_of(game.Trees().begin(), game.Trees().end(),
                                 [&](const cf::ConversationFolder::Tree& t) { return !t.Imported && t.Root == at; });
  if (topic && !cf::SameName(old, name.Std())) {
    std::vector<std::string> holders;
    for (const cf::ConversationFolder::Tree& t : game.Trees()) {
      if (t.Imported || t.Root.File == before.OwnFile() || !cf::SameName(t.Topic, name.Std())) continue;
      const std::string& file = game.File(t.Root.File).Name();
      if (std::find(holders.begin(), holders.end(), file) == holders.end()) holders.push_back(file);
    }
    if (!holders.empty())
      topicText = "[" + old + "] is a topic, and " + name.Std() + " is a topic of " + Listed(holders) +
                  " too: when files of a folder hold one topic, the game plays the first of them by name for it, and the "
                  "other is never played by that topic.";
  }
  // Lines of the other files, which the rename does not change, and what they
  // name before and after it.
  NamedLineList losing, losingToAnother, finding, findingInstead;
  for (const Retarget& r : RenamedRetargets(reading, node, name.Std())) {
    if (r.at.File == after->OwnFile()) continue;
    const std::string text = after->LineText(r.at, *r.line);
    const bool lost = before.Identity(r.refersBefore) == node || before.Identity(r.before) == node;
    const bool found = after->Identity(r.refersAfter) == node || after->Identity(r.after) == node;
    if (lost && !found) (r.refersAfter ? losingToAnother : losing).Add(text);
    else if (found && !lost) (r.refersBefore ? findingInstead : finding).Add(text);
    else losingToAnother.Add(text);
  }
  const bool lines = losing.count + losingToAnother.count + finding.count + findingInstead.count > 0;
  if (!lines) return topicText.empty() ? std::string() : topicText + "\n\nRename it all the same?";
  std::string text = (topicText.empty() ? std::string() : topicText + "\n\n") + "[" + old + "] is renamed " + name.Std() +
                     " in this file only: other files of its folder, which this rename does not change, have lines that ";
  std::vector<std::string> parts;
  if (losing.count > 0) parts.push_back("name it, and would name no node:" + losing.Text());
  if (losingToAnother.count > 0) parts.push_back("name it or another node now, and would name another node then:" + losingToAnother.Text());
  if (finding.count > 0) parts.push_back("name " + name.Std() + ", find no node by it now, and would find it:" + finding.Text());
  if (findingInstead.count > 0)
    parts.push_back("name " + name.Std() + ", find another node by it now, and would find it in its place:" + findingInstead.Text());
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : "\nand lines that ") + parts[i];
  return text + "\n\nRename it all the same?";
}

std::string CTalkwrightDoc::LookupLineFault(std::string_view, std::string_view key, std::string_view value) const {
  const std::string k(key);
  const bool vowel = !k.empty() && std::string_view("AEIOU").find(k.front()) != std::string_view::npos;
  const std::string token(cf::FirstTokenOf(value));
  const std::string does = key.starts_with("Enable") ? "enable" : "disable";
  if (token.empty()) return std::string(vowel ? "An " : "A ") + k + " line needs the name of the node it " + does + "s.";
  // The game looks the node up among every conversation it loads: those of the
  // files that bear on the document and on the name.
  PlayedFolder::Names looked;
  looked.lookups.insert(cf::NameKey(token));
  const std::shared_ptr<const PlayedFolder> reading = ReadingFor(looked);
  const PlayedFolder& folder = *reading;
  const cf::ConversationFolder& game = folder.Game();
  if (game.Lookup(token)) return std::string();
  // Why none: a section of that name the game loads no conversation to, or one
  // that is no node.
  Place unloaded, notNode;
  auto scan = [&](uint32_t file) {
    const auto& sections = game.File(file).Sections();
    for (uint32_t s = 0; s < sections.size(); ++s) {
      if (!cf::SameName(sections[s].Name, token)) continue;
      const Place at{file, s};
      if (game.KindOf(at) == cf::SectionKind::Node) {
        if (!unloaded) unloaded = at;
      } else if (!notNode) {
        notNode = at;
      }
    }
  };
  // The document's own sections first.
  scan(folder.OwnFile());
  for (uint32_t f = 0; f < game.FileCount(); ++f)
    if (f != folder.OwnFile()) scan(f);
  const std::string head = k + "=" + token + " ";
  const std::string nothing = ", and the line would " + does + " nothing.";
  if (unloaded)
    return head + "names " + folder.SectionText(unloaded) + ", which no conversation " +
           (unloaded.File == folder.OwnFile() ? "of this file" : "of the folder") +
           " leads to: the game loads only the nodes its conversations lead to, and the line would " + does + " nothing.";
  if (notNode && game.KindOf(notNode) == cf::SectionKind::Root)
    return head + "names " + (notNode.File == folder.OwnFile() ? std::string("Root") : folder.SectionText(notNode)) +
           ", where the game reads the file's speakers and topics: it is no node" + nothing;
  if (notNode)
    return head + "names " + folder.SectionText(notNode) +
           ", a speaker's section (a Controller line of Root names it), which the game reads as the speaker: it is no node" +
           nothing;
  return head + "names no node: neither this file nor another file of its folder has a node named " + token +
         " (in any letters), and the game would " + does + " nothing.";
}

std::string CTalkwrightDoc::SpeakerFault(std::string_view from, std::string_view value) const {
  const std::string speaker = SpeakerName(CString(std::string(value))).Std();
  const CNode* node = FindNode(from);
  if (speaker.empty() || !node) return std::string();
  // The files that bear on the document and on the speaker's section.
  PlayedFolder::Names spoken;
  spoken.speakers.insert(cf::NameKey(speaker));
  const std::shared_ptr<const PlayedFolder> reading = ReadingFor(spoken);
  const PlayedFolder& folder = *reading;
  const cf::ConversationFolder& game = folder.Game();
  const Place at = folder.PlaceOf(node);
  // A node no conversation leads to is never played, and a conversation the
  // game refuses already (a speaker without a controller, or none) loses
  // nothing: only a conversation that plays now is kept playing.
  if (!game.Loaded(at) || game.ControllerOf(speaker)) return std::string();
  std::unordered_set<std::string> topics;
  std::vector<const cf::ConversationFolder::Tree*> playing;  // the first of each topic, when it plays
  for (const cf::ConversationFolder::Tree& t : game.Trees())
    if (topics.insert(cf::NameKey(t.Topic)).second && game.Playable(t)) playing.push_back(&t);
  if (!game.AnyReaches(playing, at)) return std::string();
  return "Speaker=" + speaker + " names a speaker no Controller line of Root gives (a Controller line names a speaker's "
         "section, whose Speaker line names the speaker): the game would refuse to play the conversation, saying \"a speaker "
         "has no controller: " + speaker + "\". Add the speaker's section and its Controller line first.";
}

CTalkwrightDoc::SpeakerSections CTalkwrightDoc::SpeakerSectionsFor(const CString& name, const std::vector<CProperty*>& properties) const {
  SpeakerSections out;
  if (name.Std() != "Root") return out;
  for (const CProperty* p : properties) {
    if (p->GetName().Std() != "Controller") continue;
    const std::string token(cf::FirstTokenOf(p->GetValue().Std()));
    if (token.empty() || cf::NodeNameFault(token) || token == "Root") continue;
    CNode* section = FindNode(token);
    if (!section) {
      if (std::find(out.made.begin(), out.made.end(), token) == out.made.end()) out.made.push_back(token);
    } else if (KindOf(section) == cf::SectionKind::Node && section->GetParent() && SaysNothing(section, true) &&
               std::find(out.unlinked.begin(), out.unlinked.end(), section) == out.unlinked.end()) {
      out.unlinked.push_back(section);
    }
  }
  return out;
}

bool CTalkwrightDoc::MayBecomeSpeakerSection(const CNode* node) const { return SaysNothing(node, true); }

void CTalkwrightDoc::MakeSpeakerSections(const SpeakerSections& sections) {
  for (const std::string& name : sections.made) {
    auto* section = new CNode(CString(name));
    auto definition = m_definitionOf.find("Speaker");
    section->AddProperty(definition == m_definitionOf.end() ? new CProperty("Speaker", "", CString(name))
                                                            : new CProperty(m_definitions[definition->second], CString(name)));
    m_nodes.push_back(section);
    UpdateNodeViews(kHintInsertNode, section);
  }
  // A node a Controller line names now is the speaker's: no link leads to it.
  for (CNode* node : sections.unlinked) {
    CNode* parent = node->GetParent();
    if (!parent) continue;
    UpdateNodeViews(kHintRemoveNode, node);
    parent->RemoveChild(node);
    node->SetParent(nullptr);
    node->SetReadLink({});
    UpdateNodeViews(kHintInsertNode, node);
  }
  if (!sections.made.empty() || !sections.unlinked.empty()) SetModifiedFlag(TRUE);
}

std::string CTalkwrightDoc::PropertiesFault(CNode* node, std::vector<CProperty*>& properties, const CString& name) const {
  const bool renames = name != node->GetName();
  const SpeakerSections sections = SpeakerSectionsFor(name, properties);
  // The same lines and no speaker's section made: the folder reads as before.
  // (A rename in the same box is the rename's to check: RenameFault,
  // RenameElsewhere.)
  if (sections.made.empty() && sections.unlinked.empty() && SameLines(node->Properties(), properties)) return std::string();
  // What the document would name: the new name, the lines, the sections made.
  PlayedFolder::Names extra = renames ? RenameNames(name.Std()) : PlayedFolder::Names();
  for (const CProperty* p : properties) extra.AddLine(p->GetName().Std(), p->GetValue().Std());
  for (const std::string& made : sections.made) {
    extra.AddSection(made);
    extra.speakers.insert(cf::NameKey(made));
  }
  // The lines are checked against the folder renamed; the readings before and
  // after read the same files. Null when the edit changes the speakers'
  // sections and the reading was of a part of the folder.
  auto check = [&](const std::shared_ptr<const PlayedFolder>& reading, std::string& fault) {
    PlayedFolder::Edit edit;
    std::shared_ptr<const PlayedFolder> renamed;
    if (renames) {
      edit.renamed = node;
      edit.newName = name.Std();
      for (auto& [p, value] : RenameChanges(*reading, node, name.Std())) edit.values.emplace(p, std::move(value));
      renamed = RenamedReading(reading, node, name.Std());
    }
    const PlayedFolder& before = renamed ? *renamed : *reading;
    edit.speakers = sections.made;
    edit.unlinked.insert(sections.unlinked.begin(), sections.unlinked.end());
    // The node with the lines it would take; the folder read so keeps views of
    // them, which stay while the caller holds them.
    node->SwapProperties(properties);
    std::unique_ptr<PlayedFolder> after;
    try {
      after = std::make_unique<PlayedFolder>(*this, before.OtherFiles(), edit);
    } catch (...) {
      node->SwapProperties(properties);
      throw;
    }
    node->SwapProperties(properties);
    if (reading->OtherFiles()->part &&
        (after->Controllers() != reading->Controllers() || before.Controllers() != reading->Controllers()))
      return false;
    fault = LoadFault(before, *after, "[" + node->GetName().Std() + "] cannot take these lines");
    return true;
  };
  std::string fault;
  if (!check(ReadingFor(extra), fault)) check(WholeReading(), fault);
  return fault;
}

std::string CTalkwrightDoc::MoveFault(const CNode* newParent, const CNode* node) const {
  // Over the files that bear on the document (a move names nothing new), else,
  // where the move changes their speakers' sections, over every file.
  std::string fault;
  auto check = [&](const std::shared_ptr<const PlayedFolder>& reading) {
    const PlayedFolder& before = *reading;
    PlayedFolder::Edit edit;
    edit.moved = node;
    edit.movedTo = newParent;
    // The old parent's other lines naming the node go with the move.
    if (const CNode* old = node->GetParent()) {
      const Place at = before.PlaceOf(old);
      const std::string_view key = cf::LinkKeyOf(old->GetName().Std());
      for (const cf::FolderLine& line : before.Game().SectionAt(at).Lines)
        if (line.Tag && line.Key == key && before.NodeAt(before.Game().Refers(at, line.Key, line.Value)) == node)
          edit.dropped.insert(static_cast<const CProperty*>(line.Tag));
    }
    const PlayedFolder after(*this, before.OtherFiles(), edit);
    if (before.OtherFiles()->part && after.Controllers() != before.Controllers()) return false;
    fault = LoadFault(before, after, "[" + node->GetName().Std() + "] is not moved under [" + newParent->GetName().Std() + "]");
    return true;
  };
  if (!check(ReadingFor(PlayedFolder::Names()))) check(WholeReading());
  return fault;
}

void CTalkwrightDoc::RenameNode(CNode* node, const CString& name, const std::vector<std::pair<CProperty*, std::string>>* rewrites) {
  const std::string old = node->GetName().Std();
  if (old == name.Std()) return;
  // Every rewrite is found first, while the names are as they were.
  std::vector<std::pair<CProperty*, std::string>> changes = rewrites ? *rewrites : RenameLines(node, name);
  // A repeated section line of the node is a free line of it.
  for (CProperty* p : node->Properties()) {
    std::string_view read;
    if (p->GetName().IsEmpty() && cf::IsSectionLine(p->GetValue().Std(), &read) && read == old)
      changes.emplace_back(p, cf::WithSectionName(p->GetValue().Std(), name.Std()));
  }
  for (auto& [p, value] : changes) p->SetValue(CString(std::move(value)));
  std::string_view read;
  const std::string& line = node->GetSectionLine().Std();
  if (cf::IsSectionLine(line, &read) && read == old) node->SetSectionLine(CString(cf::WithSectionName(line, name.Std())));
  // The links that make it a child follow it when they are written.
  node->SetName(name);
}

std::string CTalkwrightDoc::PropertiesAloneNote(CNode* node, std::vector<CProperty*>& properties, const CString& name) const {
  namespace fs = std::filesystem;
  const std::string path = GetPathName().Std();
  if (path.empty()) return std::string();
  // Without another file of its extension in the folder, the checks of the
  // edit read the file alone already.
  const fs::path self(path);
  const fs::path folder = self.has_parent_path() ? self.parent_path() : fs::path(".");
  bool others = false;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !others; it.increment(ec)) {
    std::error_code one;
    others = it->is_regular_file(one) && !one && it->path().filename() != self.filename() &&
             cf::SameName(it->path().extension().string(), self.extension().string());
  }
  if (!others) return std::string();
  auto alone = std::make_shared<PlayedFolder::Others>();
  alone->ownName = self.filename().string();
  alone->extension = self.extension().string();
  if (!alone->extension.empty()) alone->extension.erase(0, 1);
  const PlayedFolder before(*this, alone, PlayedFolder::Edit());
  PlayedFolder::Edit edit;
  if (name != node->GetName()) {
    edit.renamed = node;
    edit.newName = name.Std();
    for (auto& [p, value] : RenameChanges(before, node, name.Std())) edit.values.emplace(p, std::move(value));
  }
  const SpeakerSections sections = SpeakerSectionsFor(name, properties);
  edit.speakers = sections.made;
  edit.unlinked.insert(sections.unlinked.begin(), sections.unlinked.end());
  node->SwapProperties(properties);
  std::unique_ptr<PlayedFolder> after;
  try {
    after = std::make_unique<PlayedFolder>(*this, alone, edit);
  } catch (...) {
    node->SwapProperties(properties);
    throw;
  }
  node->SwapProperties(properties);
  return LoadFault(before, *after,
                   "[" + node->GetName().Std() + "] takes these lines, as another file of the folder makes them good; but " +
                       alone->ownName + " played on its own (as TalkrunHost plays one file) would then fail");
}
