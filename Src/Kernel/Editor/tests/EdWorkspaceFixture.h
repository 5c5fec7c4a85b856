// A small workspace for the tests of the workspace tree, the Select Entry box and
// the category node: two folders, three files and objects of a labelled and an
// unlabelled class, bound to a source-control database of the VSS layer's store.
//
//   Scene                     the workspace (user "artist")
//     Art
//       Body.orb              Arm, Leg (TreeThing), Note (TreePlain); not checked out
//       Head.orb              Face (TreeThing); checked out by alice and by bob
//     Props
//       Sword.orb             Blade (TreePlain); not in the database
//
// The editor services serve the fixture's workspace and the real Select Entry box.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Editor/EdWorkspaceTreeView.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbObject.h"
#include "Orb/OrbWorkspace.h"

namespace edtest {

using namespace TRV;

// "TreeThing", labelled "Test Thing", with a description and a picture of its own.
class RTreeThing : public ROrbObject {
  TRV_DECLARE_CLASS(RTreeThing, ROrbObjectClass)
};

// "TreeThingVariant", derived from TreeThing, labelled too.
class RTreeThingVariant : public RTreeThing {
  TRV_DECLARE_CLASS(RTreeThingVariant, ROrbObjectClass)
};

// "TreePlain", without label or description.
class RTreePlain : public ROrbObject {
  TRV_DECLARE_CLASS(RTreePlain, ROrbObjectClass)
};

// What the test commands on TreeThing and TreePlain did, in order: "record Arm",
// "other Arm", "arg 7", "kill Arm", "modify Arm", "check arg".
extern std::vector<std::string> gCommandLog;
// The answer of "TestOff_Disabled" (1 unless a test changes it).
extern int gTestOffDisabled;

// The tree as lines "depth|text|image|state|bold", depth first; images as names
// where they are known ("workspace", "folder", "folder-open", "file", "object",
// "thing", "none").
std::string DumpTree(WTreeView* tree);

class WorkspaceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The item of the workspace at `path` below the workspace ("Art/Body.orb/Arm").
  ROrbTreeItem* Item(const std::string& path);
  ROrbFile* File(const std::string& path) { return ObjCast<ROrbFile>(Item(path)); }
  // A new object of `cls` named `name` linked into `parent`.
  static ROrbObject* AddObject(ROrbTreeItem* parent, RClass* cls, const char* name);

  // Makes `user` check out the file at `path` (below the workspace root) into a
  // copy of their own: the workspace's file for its user "artist" (whose edits
  // the workspace then takes), "<mTop>/<user>-copy.orb" for the others.
  void CheckOutAs(const char* user, const char* password, const char* path);
  // The file at `path` (below the workspace root) as `user` sees it in a database
  // session of their own; null (with a test failure) when it cannot be had. The
  // caller deletes it.
  RVssFile* VssFileAs(const char* user, const char* password, const char* path);

  std::string mTop, mRoot, mIni;
  ROrbWorkspaceFolder* mWorkspace = nullptr;

 private:
  const SOrbEditorServices* mPreviousServices = nullptr;
};

}  // namespace edtest
