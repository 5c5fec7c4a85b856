// Every command a person runs on a workspace item is reached from the studio's menu
// file: some class's popup in the workspace tree holds an entry whose command line
// runs it, and every entry of the file names a command its class has. The walk
// reads the registered commands of every class, so a command added without an
// entry fails here by name.
#include <gtest/gtest.h>
#include <strings.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Core/Class.h"
#include "Core/Window.h"
#include "Editor/MnuItem.h"

using namespace TRV;

namespace {

// Commands run by other commands or by a window's own controls, never chosen by a
// person from a popup.
const char* const kInternalCommands[] = {
    "CopyOrMoveScripts",  // the body of "CopyScripts" and "MoveScripts"
};

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// The command a command line runs: its first word.
std::string CommandOf(const char* line) {
  std::string text = line ? line : "";
  const size_t blank = text.find_first_of(" \t");
  return blank == std::string::npos ? text : text.substr(0, blank);
}

// The commands the entries under `node` run, however deep, auto submenus collected.
void CollectCommands(IMnuItem* node, std::set<std::string>* commands) {
  std::vector<IMnuItem*> stack{node};
  while (!stack.empty()) {
    IMnuItem* at = stack.back();
    stack.pop_back();
    for (uint32_t i = 0, n = at->MnuGetCommandCount(); i < n; ++i) commands->insert(CommandOf(at->MnuGetCommand(i)));
    for (TDatTreeIter<IMnuItem> child(at); child; ++child) stack.push_back(*child);
  }
}

bool HasCommand(const std::set<std::string>& commands, const char* name) {
  for (const std::string& c : commands)
    if (strcasecmp(c.c_str(), name) == 0) return true;
  return false;
}

// The menu the workspace tree shows for objects of `cls`: the one named after the
// class or after its nearest super class that has one; null when none has.
IMnuItem* PopupOf(IMnuItem* menus, RClass* cls) {
  for (; cls; cls = cls->GetSuper())
    if (IMnuItem* menu = menus->MnuGetChildNamed(cls->GetName())) return menu;
  return nullptr;
}

// What is wrong with the menu file `text`: "Class Command" for each registered
// command a person runs that no popup reaches, and "menu Class: Command" for each
// entry whose command the class does not have. Windows run their commands from
// their own controls and key bindings, so their classes are not walked.
std::vector<std::string> Unreached(const std::string& text) {
  CMnuItem* root = new CMnuItem;
  if (!root->LoadText("walk.mnu", text.c_str())) {
    root->MnuDestroy();
    return {"the menu file does not load"};
  }
  std::vector<std::string> faults;
  IMnuItem* menus = root->MnuGetChildNamed("EditorWorkspace");
  if (!menus) faults.push_back("no category EditorWorkspace");
  RClass* windowClass = WWindow::StaticGetClass();
  const uint32_t classCount = RClass::StaticGetClassCount();
  // The commands each class's popup runs.
  std::vector<std::set<std::string>> popupCommands(classCount);
  for (uint32_t d = 0; menus && d < classCount; ++d)
    if (IMnuItem* popup = PopupOf(menus, RClass::StaticGetClassIndexed(d))) CollectCommands(popup, &popupCommands[d]);

  for (uint32_t c = 0; menus && c < classCount; ++c) {
    RClass* cls = RClass::StaticGetClassIndexed(c);
    if (cls->IsDerivedFrom(windowClass)) continue;
    for (uint32_t k = 0; k < cls->GetCommandCount(); ++k) {
      const char* name = *cls->GetCommandIndexed(k)->name;
      if (EndsWithNoCase(name, "_Disabled")) continue;
      bool internal = false;
      for (const char* skip : kInternalCommands) internal = internal || strcasecmp(skip, name) == 0;
      if (internal) continue;
      // Some class that has the command (this one or one derived from it) offers it.
      bool reached = false;
      for (uint32_t d = 0; d < classCount && !reached; ++d)
        reached = RClass::StaticGetClassIndexed(d)->IsDerivedFrom(cls) && HasCommand(popupCommands[d], name);
      if (!reached) faults.push_back(std::string(cls->GetName()) + " " + name);
    }
  }
  // Each entry of a class's menu names a command the class (or a super class) has.
  for (TDatTreeIter<IMnuItem> menu(menus); menu; ++menu) {
    RClass* cls = RClass::StaticGetClassNamed(menu->MnuGetName());
    if (!cls) {
      faults.push_back(std::string("menu ") + (menu->MnuGetName() ? menu->MnuGetName() : "") + ": no such class");
      continue;
    }
    std::set<std::string> commands;
    CollectCommands(*menu, &commands);
    for (const std::string& command : commands) {
      bool known = false;
      for (RClass* at = cls; at && !known; at = at->GetSuper()) known = at->GetCommandNamed(command.c_str()) != nullptr;
      if (!known) faults.push_back("menu " + std::string(cls->GetName()) + ": " + command);
    }
  }
  root->MnuDestroy();
  return faults;
}

std::string StudioMenuFile() {
  std::ifstream in(std::string(TRV_TEST_SOURCE_DIR) + "/../TrvEd.mnu", std::ios::binary);
  EXPECT_TRUE(in.good());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `text` with the first `from` and everything up to the next `to` after it taken
// out (`to` included); `text` unchanged (and a failure) when `from` is not there.
std::string Without(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  const size_t end = at == std::string::npos ? at : text.find(to, at + from.size());
  EXPECT_NE(end, std::string::npos) << from;
  if (end == std::string::npos) return text;
  return text.substr(0, at) + text.substr(end + to.size());
}

}  // namespace

// The studio's own menu file reaches every command; taking an entry out names the
// command left without one, and an entry naming a command its class lacks is named.
TEST(MenuReachTest, EveryCommandAPersonRunsHasAPopupEntry) {
  const std::string studio = StudioMenuFile();
  ASSERT_FALSE(studio.empty());
  const struct {
    const char* what;
    std::string text;
    std::vector<std::string> faults;
  } cases[] = {
      {"the studio's menu file", studio, {}},
      {"without the agent menu", Without(studio, "menu ROrbAgent {", "}\n  }\n"),
       {"ROrbAgent ImportScriptText", "ROrbAgent ExportScriptText"}},
      {"without the curve menu", Without(studio, "menu ROrbLipsyncCurve {", "}\n  }\n"),
       {"ROrbLipsyncCurve ImportVisemeText"}},
      {"without the level-of-detail menu", Without(studio, "menu ROrbLodInfo {", "}\n  }\n"),
       {"ROrbLodInfo LodGenerate", "ROrbLodInfo QuickLod"}},
      {"without the materials menu", Without(studio, "menu ROrbMaterials {", "}\n  }\n"), {"ROrbMaterials Bumpify"}},
      {"without the blueprint menu", Without(studio, "menu ROrbBlueprint {", "}\n  }\n"),
       {"ROrbBlueprint BuildUnifiedAttributes"}},
      {"without the batch viseme import",
       Without(studio, "item \"Batch Import Viseme Text...\"", "\n"), {"ROrbScripts BatchImportVisemeText"}},
      {"an entry naming a command its class lacks",
       [&] {
         std::string text = studio;
         const std::string entry = "item \"Export TAL Text...\" { command \"ExportScriptText\"; }";
         const size_t at = text.find(entry);
         EXPECT_NE(at, std::string::npos);
         if (at != std::string::npos) text.insert(at + entry.size(), "\n    item \"Lod\" { command \"QuickLod 3\"; }");
         return text;
       }(),
       {"menu ROrbAgent: QuickLod"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Unreached(c.text), c.faults);
  }
}
