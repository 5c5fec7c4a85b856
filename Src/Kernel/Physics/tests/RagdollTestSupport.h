// Shared pieces of the ragdoll tests: ragdolls whose leave to change can be
// refused, a workspace in a fresh folder, records built in a line, and the Select
// Entry box and block helpers of the object-model tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"
#include "Orb/tests/BoneTestSupport.h"
#include "Orb/tests/LodChooser.h"
#include "Physics/OrbRagdoll.h"

namespace TRV {

// A ragdoll whose modification can be refused, as a file under source control that
// is not checked out refuses it.
class RLockableRagdoll : public ROrbRagdoll {
  TRV_DECLARE_CLASS(RLockableRagdoll, ROrbObjectClass)

 public:
  bool OrbObjRequestModify() override { return !locked; }
  bool locked = false;
};

}  // namespace TRV

namespace ragtest {

using namespace TRV;
using bonetest::BoneSpec;
using bonetest::BuildHierarchy;
using bonetest::SaveWithFixups;
using mdtest::Block;
using mdtest::LoadBlock;

// A new object of type T named `name` under `parent` (may be null), with its
// attributes.
template <typename T>
T* NewObject(ROrbTreeItem* parent, const char* name) {
  T* object = static_cast<T*>(T::StaticNew());
  if (parent) object->OrbItemSetParent(parent);
  object->OrbItemSetName(COrbRefString(name));
  object->OrbObjInitAttributes();
  return object;
}

inline SOrbRagdollSolid Solid(const char* bone, float mass, EOrbRagdollSolidType type = EOrbRagdollSolidType::None) {
  SOrbRagdollSolid solid;
  solid.SolidType = uint32_t(type);
  solid.ParentBone = bone;
  solid.Mass = mass;
  return solid;
}

inline SOrbRagdollJoint Joint(const char* bone, const char* first, const char* second) {
  SOrbRagdollJoint joint;
  joint.JointType = uint32_t(EOrbRagdollJointType::BallSocket);
  joint.ParentBone = bone;
  joint.LinkBones.First = first;
  joint.LinkBones.Second = second;
  return joint;
}

// The count attribute `name` as the table answers it; -1 when absent.
inline int32_t Count(ROrbObject* object, const char* name) {
  return object->OrbObjGetAttributes()->AttrTableGetIntNamed(name, 0, -1);
}

// The identity frame of a new record, with the given origin.
inline void FrameRecord(Block& b, float x, float y, float z) {
  b.Vec(x, y, z).F32(0).F32(0).F32(0).F32(1).Vec(1, 1, 1);
}

// A workspace whose root is a fresh temporary folder, removed afterwards.
class TempWorkspace {
 public:
  TempWorkspace() {
    char pattern[] = "/tmp/ragdolltestXXXXXX";
    const char* made = mkdtemp(pattern);
    mRoot = made ? made : "/tmp";
    mWorkspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    mWorkspace->OrbItemSetName(COrbRefString("Test"));
    mWorkspace->OrbWorkspaceSetRoot(mRoot.c_str());
  }
  ~TempWorkspace() {
    delete mWorkspace;
    DISK_DeleteFolder(mRoot.c_str());
  }
  TempWorkspace(const TempWorkspace&) = delete;
  TempWorkspace& operator=(const TempWorkspace&) = delete;

  ROrbWorkspaceFolder* Get() { return mWorkspace; }
  // A new empty file item named `name` (not read).
  ROrbFile* AddFile(const char* name) {
    ROrbFile* file = static_cast<ROrbFile*>(ROrbFile::StaticNew());
    file->OrbItemSetParent(mWorkspace);
    file->OrbItemSetName(COrbRefString(name));
    return file;
  }
  // Reads the file `name` in a batch of its own; null when it fails to load.
  ROrbFile* LoadFile(const char* name) {
    ROrbFile* file = AddFile(name);
    EXPECT_TRUE(mWorkspace->OrbWorkspaceBeginFileLoading());
    if (!file->OrbFileLoad()) {
      delete file;
      return nullptr;
    }
    mWorkspace->OrbWorkspaceEndFileLoading(false);
    return file;
  }
  // Destroys every item of the tree; the files on disk stay.
  void Clear() {
    while (ROrbTreeItem* child = mWorkspace->TreeGetFirstChild()) delete child;
  }

 private:
  std::string mRoot;
  ROrbWorkspaceFolder* mWorkspace = nullptr;
};

// A Select Entry box that answers with a given object (cancels for null) and
// records what it was asked, while it lives.
using Chooser = lodtest::CLodChooser;

}  // namespace ragtest
