// How the steps find what they name. Every step that names an item of the
// workspace (command, list, popup, tree, entity) finds it through ItemAt, and
// every tree step then acts on the node that shows that very item, so that a
// step reaches the same item whatever verb names it. One rule picks among names:
// the only one spelt as written; else the only one equal to it letter case aside;
// several spelt as written, or several equal letter case aside and none spelt as
// written, are not guessed at.
//
// Application thread only.
#pragma once

#include <string>
#include <vector>

#include "win32/Windows.h"

namespace TRV {
class RObject;
class ROrbBlueprintBase;
class ROrbTreeItem;
}  // namespace TRV

namespace trved {

// The position in `names` of the name `name` means: the only one spelt exactly as
// written; else the only one equal to it without regard to case; -1 when none is.
// Several spelt as written, or several equal without regard to case and none
// spelt as written: throws StepFailure naming `what` and them (as `shown` gives
// them, when given: one text per name, such as its path).
long NameMeant(const std::vector<std::string>& names, const std::string& name, const std::string& what,
               const std::vector<std::string>* shown = nullptr);

// The workspace item at a path of names ("Meshes/Shapes.orb/Cube"; "/" or "" is
// the workspace itself), each name found among its parent's children by
// NameMeant. Throws StepFailure when no workspace is open or a name finds none.
TRV::ROrbTreeItem* ItemAt(const std::string& path);

// The blueprint `name` means: with a '/', the item at that path (ItemAt), which
// must be a blueprint; else, by NameMeant among every blueprint of the workspace in
// the tree's order. Throws StepFailure when there is none.
TRV::ROrbBlueprintBase* BlueprintAt(const std::string& name);

// The texts from the tree's top down to the node of `tree` whose user data is
// `shown` ("Sample */Meshes/Shapes.orb */Blueprint/Cube"), as the scripted user's
// tree actions take them. Throws StepFailure when no node shows it.
std::string TreePathOf(HWND tree, TRV::RObject* shown);

// The texts down to the node of `tree` at the path of names `path`: each name
// found by NameMeant among a node's children (a node showing a workspace item
// goes by that item's name, any other by its text), and where none is, among the
// nodes one level down under the nodes that group others (a file's object
// classes). A tree whose top node shows the workspace is entered there. Throws
// StepFailure when a name finds none.
std::string TreePathNamed(HWND tree, const std::string& path);

// The texts down to the node of the workspace tree `tree` for the step's ITEM:
// the node of the item at that path (ItemAt); where the last name is no item of
// a file but one of its class nodes ("Shapes.orb/Blueprint"), that node.
std::string TreePathOfItem(HWND tree, const std::string& path);

}  // namespace trved
