#include "StepItems.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "Core/DatTree.h"
#include "Editor/EdMain.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Steps.h"
#include "win32/CommCtrl.h"

namespace trved {

namespace {

TRV::ROrbWorkspaceFolder* OpenWorkspace() {
  TRV::ROrbWorkspaceFolder* workspace = TRV::ED_GetWorkspace();
  if (!workspace) throw StepFailure{"no workspace is open"};
  return workspace;
}

// The names of a path, empty ones (a leading, doubled or trailing '/') left out.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < path.size()) {
    const size_t slash = path.find('/', at);
    std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? path.size() : slash + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// The child of `item` that `name` means; null when none is. One pass over the
// children: taking a child by its index walks the list from its start each time.
TRV::ROrbTreeItem* ChildNamed(TRV::ROrbTreeItem* item, const std::string& name, const std::string& path) {
  std::vector<std::string> names;
  std::vector<TRV::ROrbTreeItem*> children;
  for (TRV::TDatTreeIter<TRV::ROrbTreeItem> child(item); child; ++child) {
    names.push_back(child->OrbItemGetName());
    children.push_back(*child);
  }
  const long at = NameMeant(names, name, "'" + path + "'");
  return at < 0 ? nullptr : children[size_t(at)];
}

std::string NodeText(HWND tree, HTREEITEM node) {
  char text[260] = {};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = node;
  tv.pszText = text;
  tv.cchTextMax = sizeof(text);
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

TRV::RObject* NodeData(HWND tree, HTREEITEM node) {
  TVITEMA tv{};
  tv.mask = TVIF_HANDLE | TVIF_PARAM;
  tv.hItem = node;
  if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return nullptr;
  return reinterpret_cast<TRV::RObject*>(tv.lParam);
}

HTREEITEM NodeNext(HWND tree, HTREEITEM node, UINT how) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(node)));
}

HTREEITEM FirstChild(HWND tree, HTREEITEM node) {
  return node ? NodeNext(tree, node, TVGN_CHILD) : NodeNext(tree, nullptr, TVGN_ROOT);
}

// A node's text without what the tree adds to a name: the mark of a modified item
// (" *") and the users holding it (" [name]").
std::string BareText(std::string text) {
  for (;;) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, " *") == 0) {
      text.resize(text.size() - 2);
    } else if (!text.empty() && text.back() == ']' && text.rfind(" [") != std::string::npos) {
      text.resize(text.rfind(" ["));
    } else {
      return text;
    }
  }
}

// The name a node goes by: the workspace item's it shows, else its text.
std::string NodeName(HWND tree, HTREEITEM node) {
  if (auto* item = TRV::ObjCast<TRV::ROrbTreeItem>(NodeData(tree, node))) return item->OrbItemGetName();
  return BareText(NodeText(tree, node));
}

// Of the nodes `nodes`, the one `name` means; null when none is.
HTREEITEM NodeNamed(HWND tree, const std::vector<HTREEITEM>& nodes, const std::string& name, const std::string& path) {
  std::vector<std::string> names;
  for (HTREEITEM node : nodes) names.push_back(NodeName(tree, node));
  const long at = NameMeant(names, name, "'" + path + "'");
  return at < 0 ? nullptr : nodes[size_t(at)];
}

// The texts from the top down to `node`, as the tree actions take them.
std::string TextsDownTo(HWND tree, HTREEITEM node) {
  std::vector<std::string> texts;
  for (HTREEITEM at = node; at; at = NodeNext(tree, at, TVGN_PARENT)) texts.push_back(NodeText(tree, at));
  std::string path;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) path += (path.empty() ? "" : "/") + *it;
  return path;
}

// The first node, depth first in the tree's order, whose user data is `shown`;
// null when none is. On a stack of its own, however deep the tree goes.
HTREEITEM NodeShowing(HWND tree, TRV::RObject* shown) {
  std::vector<HTREEITEM> pending;
  for (HTREEITEM top = FirstChild(tree, nullptr); top; top = NodeNext(tree, top, TVGN_NEXT)) pending.push_back(top);
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    HTREEITEM node = pending.back();
    pending.pop_back();
    if (NodeData(tree, node) == shown) return node;
    const size_t from = pending.size();
    for (HTREEITEM child = FirstChild(tree, node); child; child = NodeNext(tree, child, TVGN_NEXT))
      pending.push_back(child);
    std::reverse(pending.begin() + long(from), pending.end());
  }
  return nullptr;
}

}  // namespace

long NameMeant(const std::vector<std::string>& names, const std::string& name, const std::string& what,
               const std::vector<std::string>* shown) {
  std::vector<size_t> exact, alike;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) exact.push_back(i);
    if (strcasecmp(names[i].c_str(), name.c_str()) == 0) alike.push_back(i);
  }
  auto listed = [&](const std::vector<size_t>& at) {
    std::string list;
    for (size_t i : at) list += (list.empty() ? "'" : ", '") + (shown ? (*shown)[i] : names[i]) + "'";
    return list;
  };
  // Several spelt alike are no more one item than several in other letters: the
  // first of them would be a guess.
  if (exact.size() > 1)
    throw StepFailure{what + " names each of " + listed(exact) + ": write the one meant"};
  if (exact.size() == 1) return long(exact[0]);
  if (alike.empty()) return -1;
  if (alike.size() == 1) return long(alike[0]);
  throw StepFailure{what + " is spelt as none of " + listed(alike) + ", which differ only in letter case: write the one meant"};
}

TRV::ROrbTreeItem* ItemAt(const std::string& path) {
  TRV::ROrbTreeItem* item = OpenWorkspace();
  for (const std::string& name : NamesOf(path)) {
    item = ChildNamed(item, name, path);
    if (!item) throw StepFailure{"no item '" + path + "' in the workspace"};
  }
  return item;
}

TRV::ROrbBlueprintBase* BlueprintAt(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    auto* blueprint = TRV::ObjCast<TRV::ROrbBlueprintBase>(ItemAt(name));
    if (!blueprint) throw StepFailure{"the item '" + name + "' is no blueprint"};
    return blueprint;
  }
  // Depth first in the tree's order, on a stack of its own rather than the call
  // stack, however deep the folders go.
  std::vector<std::string> names, paths;
  std::vector<TRV::ROrbBlueprintBase*> blueprints;
  TRV::ROrbWorkspaceFolder* workspace = OpenWorkspace();
  std::vector<TRV::ROrbTreeItem*> pending{workspace};
  while (!pending.empty()) {
    TRV::ROrbTreeItem* item = pending.back();
    pending.pop_back();
    if (auto* blueprint = TRV::ObjCast<TRV::ROrbBlueprintBase>(item)) {
      names.push_back(item->OrbItemGetName());
      std::string path;
      for (TRV::ROrbTreeItem* at = item; at && at != workspace; at = at->OrbItemGetParent())
        path = at->OrbItemGetName() + (path.empty() ? "" : "/" + path);
      paths.push_back(path);
      blueprints.push_back(blueprint);
    }
    std::vector<TRV::ROrbTreeItem*> children;
    for (TRV::TDatTreeIter<TRV::ROrbTreeItem> child(item); child; ++child) children.push_back(*child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  const long at = NameMeant(names, name, "the blueprint '" + name + "'", &paths);
  if (at < 0) throw StepFailure{"no blueprint named " + name};
  return blueprints[size_t(at)];
}

std::string TreePathOf(HWND tree, TRV::RObject* shown) {
  if (HTREEITEM node = NodeShowing(tree, shown)) return TextsDownTo(tree, node);
  auto* item = TRV::ObjCast<TRV::ROrbTreeItem>(shown);
  if (item && TRV::ObjCast<TRV::ROrbWorkspaceFolder>(item))
    throw StepFailure{"the workspace has no node of its own in the tree"};
  throw StepFailure{"the tree shows no node of '" + std::string(item ? item->OrbItemGetName() : "?") + "'"};
}

std::string TreePathNamed(HWND tree, const std::string& path) {
  HTREEITEM node = nullptr;
  HTREEITEM top = FirstChild(tree, nullptr);
  if (top && TRV::ObjCast<TRV::ROrbWorkspaceFolder>(NodeData(tree, top))) node = top;
  for (const std::string& name : NamesOf(path)) {
    std::vector<HTREEITEM> children, grouped;
    for (HTREEITEM child = FirstChild(tree, node); child; child = NodeNext(tree, child, TVGN_NEXT)) {
      children.push_back(child);
      if (TRV::ObjCast<TRV::ROrbTreeItem>(NodeData(tree, child))) continue;
      for (HTREEITEM below = FirstChild(tree, child); below; below = NodeNext(tree, below, TVGN_NEXT))
        grouped.push_back(below);
    }
    HTREEITEM found = NodeNamed(tree, children, name, path);
    if (!found) found = NodeNamed(tree, grouped, name, path);
    if (!found) throw StepFailure{"no item '" + path + "' in the tree"};
    node = found;
  }
  if (!node) throw StepFailure{"the tree has no node of its own for '" + path + "'"};
  return TextsDownTo(tree, node);
}

std::string TreePathOfItem(HWND tree, const std::string& path) {
  const std::vector<std::string> names = NamesOf(path);
  TRV::ROrbTreeItem* item = OpenWorkspace();
  for (size_t i = 0; i < names.size(); ++i) {
    TRV::ROrbTreeItem* child = ChildNamed(item, names[i], path);
    if (!child && i + 1 == names.size() && TRV::ObjCast<TRV::ROrbFile>(item)) {
      // No object of the file: one of the nodes the tree groups its objects under.
      std::vector<HTREEITEM> groups;
      HTREEITEM file = NodeShowing(tree, item);
      for (HTREEITEM node = file ? FirstChild(tree, file) : nullptr; node; node = NodeNext(tree, node, TVGN_NEXT))
        if (!TRV::ObjCast<TRV::ROrbTreeItem>(NodeData(tree, node))) groups.push_back(node);
      if (HTREEITEM group = NodeNamed(tree, groups, names[i], path)) return TextsDownTo(tree, group);
    }
    if (!child) throw StepFailure{"no item '" + path + "' in the workspace"};
    item = child;
  }
  return TreePathOf(tree, item);
}

}  // namespace trved
