// The reading of a whole folder, written out both ways: as the engine made it
// (its trees, participants, loaded nodes and their links, and the node each
// name finds) and as conversationfile::ConversationFolder gives it, so that the
// two compare as texts. For the runtime's tests and its fuzz target.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TalkrunClasses.h"
#include "conversationfile/ConversationFolder.h"

namespace folderreading {

namespace cf = conversationfile;

// A folder: its files by name, each with its text.
using Files = std::vector<std::pair<std::string, std::string>>;

// Each section's own LongText, "<file>/<section>", after its section line: the
// engine's node is then known by the section it was read from, whatever
// spelling the name table keeps of its name.
inline std::string Marked(const std::string& File, const std::string& Text) {
  std::string out;
  cf::ForEachLine(Text, [&](std::string_view line) {
    out += std::string(line) + "\n";
    const cf::Line read = cf::ReadLine(line);
    if (read.Kind == cf::LineKind::Section) out += "LongText=" + File + "/" + std::string(read.Name) + "\n";
  });
  return out;
}

inline std::string Id(const ADialogNode* Node) { return Node ? Node->LongText.Std() : "none"; }

// Every name a row looks up: each section's name, in its own letters and all in
// capitals (the empty name as None in three spellings), and a name no section
// has.
inline std::vector<std::string> NamesOf(const Files& Folder) {
  std::set<std::string> names{"Nowhere"};
  for (const auto& [file, text] : Folder)
    cf::ForEachLine(text, [&](std::string_view line) {
      const cf::Line read = cf::ReadLine(line);
      if (read.Kind != cf::LineKind::Section) return;
      // The empty name is the engine's None, in whatever letters it is written.
      if (read.Name.empty()) {
        names.insert({"none", "NONE", "None"});
        return;
      }
      names.emplace(read.Name);
      std::string upper(read.Name);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      names.insert(upper);
    });
  return {names.begin(), names.end()};
}

// What the engine made of the folder, written out.
inline std::string EngineReading(ADialogEngine* Engine, const std::vector<std::string>& Names) {
  std::string out = "trees:\n";
  std::set<ADialogNode*> loaded;
  for (ADialogTree* tree : Engine->Trees) {
    ADialogNode* root = tree->NextNodes.Num() > 0 ? tree->NextNodes(0) : nullptr;
    out += "  " + cf::NameKey(*tree->Topic) + " " + Id(root) + (tree->bImported ? " imported" : "") + " speakers";
    bool voiced = false, controlled = true;
    for (const FString& s : tree->Speakers) {
      out += " '" + cf::NameKey(s.Std()) + "'";
      if (s.IsEmpty()) continue;
      voiced = true;
      controlled = controlled && ADialogEngine::StringToDC(Engine, s) != nullptr;
    }
    out += voiced && controlled ? " playable\n" : "\n";
    std::vector<ADialogNode*> stack{root};
    while (!stack.empty()) {
      ADialogNode* n = stack.back();
      stack.pop_back();
      if (!n || !loaded.insert(n).second) continue;
      for (ADialogNode* next : n->NextNodes) stack.push_back(next);
    }
  }
  out += "participants:\n";
  for (ADialogController* p : Engine->Participants)
    out += "  " + cf::NameKey(p->SpeakerName.Std()) + (p->IsA(ADialogControllerPlayer::StaticClass()) ? " player\n" : "\n");
  std::set<std::string> lines;
  for (ADialogNode* n : loaded) {
    std::string line = "  " + Id(n) + " >";
    for (ADialogNode* next : n->NextNodes) line += " " + Id(next);
    // The nodes its NextNode lines name, each once: its links.
    line += " | named >";
    for (ADialogNode* next : n->NextNodes) line += " " + Id(next);
    lines.insert(line + "\n");
  }
  out += "loaded:\n";
  for (const std::string& line : lines) out += line;
  out += "look-ups:\n";
  // Looked up, never added: the table of names lives as long as the process, and
  // a spelling entered here would be the one every later reading of the name in
  // this process shows. A text the table lacks names no node.
  for (const std::string& name : Names) {
    const FName found(name.c_str(), FNAME_Find);
    const bool none = found == NAME_None && !cf::SameName(name, "None");
    out += "  " + name + " " + Id(none ? nullptr : ADialogEngine::GetNode(Engine, found)) + "\n";
  }
  return out;
}

// The same, as the folder's reading gives it.
inline std::string FolderReading(const cf::ConversationFolder& F, const std::vector<std::string>& Names) {
  auto id = [&](cf::SectionPlace at) {
    return at ? F.File(at.File).Name() + "/" + std::string(F.SectionAt(at).Name) : std::string("none");
  };
  std::string out = "trees:\n";
  for (const cf::ConversationFolder::Tree& t : F.Trees()) {
    out += "  " + cf::NameKey(t.Topic) + " " + id(t.Root) + (t.Imported ? " imported" : "") + " speakers";
    for (std::string_view s : F.SpeakersOf(t)) out += " '" + cf::NameKey(s) + "'";
    out += F.Playable(t) ? " playable\n" : "\n";
  }
  out += "participants:\n";
  for (const cf::ConversationFolder::Participant& p : F.Participants())
    out += "  " + cf::NameKey(p.Speaker) + (p.Player ? " player\n" : "\n");
  std::set<std::string> lines;
  for (uint32_t f = 0; f < F.FileCount(); ++f)
    for (uint32_t s = 0; s < F.File(f).Sections().size(); ++s) {
      const cf::SectionPlace at{f, s};
      if (!F.Loaded(at)) continue;
      std::string line = "  " + id(at) + " >";
      for (cf::SectionPlace next : F.NextNodes(at)) line += " " + id(next);
      // What each NextNode line names, as every check asks it, each once.
      line += " | named >";
      std::vector<cf::SectionPlace> named;
      for (const cf::FolderLine& l : F.SectionAt(at).Lines)
        if (l.Key == "NextNode")
          if (const cf::SectionPlace to = F.Named(at, l.Key, l.Value); to && std::find(named.begin(), named.end(), to) == named.end())
            named.push_back(to);
      for (cf::SectionPlace next : named) line += " " + id(next);
      lines.insert(line + "\n");
    }
  out += "loaded:\n";
  for (const std::string& line : lines) out += line;
  out += "look-ups:\n";
  for (const std::string& name : Names) out += "  " + name + " " + id(F.Lookup(name)) + "\n";
  return out;
}

}  // namespace folderreading
