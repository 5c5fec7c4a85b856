// Workspace objects for the importers' tests, fuzzers and benchmarks: a workspace
// in a fresh temporary folder and a bone hierarchy made node by node.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "ImportObjects.h"
#include "Orb/OrbBoneHierarchy.h"
#include "Orb/OrbBoneHierarchyNode.h"
#include "Orb/OrbFile.h"
#include "Orb/OrbWorkspace.h"

namespace meshport_test {

// A workspace whose root is a fresh temporary folder, removed with it.
class ScratchWorkspace {
 public:
  ScratchWorkspace() {
    char pattern[] = "/tmp/meshportwsXXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "/tmp";
    mWorkspace = static_cast<TRV::ROrbWorkspaceFolder*>(TRV::ROrbWorkspaceFolder::StaticNew());
    mWorkspace->OrbItemSetName(TRV::COrbRefString("Scratch"));
    mWorkspace->OrbWorkspaceSetRoot(root.c_str());
  }
  ~ScratchWorkspace() {
    delete mWorkspace;
    TRV::DISK_DeleteFolder(root.c_str());
  }
  ScratchWorkspace(const ScratchWorkspace&) = delete;
  ScratchWorkspace& operator=(const ScratchWorkspace&) = delete;

  TRV::ROrbWorkspaceFolder* Get() { return mWorkspace; }
  // A new empty file item (not read); the workspace owns it.
  TRV::ROrbFile* AddFile(const char* name) {
    auto* file = static_cast<TRV::ROrbFile*>(TRV::ROrbFile::StaticNew());
    file->OrbItemSetParent(mWorkspace);
    file->OrbItemSetName(TRV::COrbRefString(name));
    return file;
  }
  // Writes bytes to a file of the root folder; returns its path.
  std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = root + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

  std::string root;

 protected:
  TRV::ROrbWorkspaceFolder* mWorkspace;
};

// A hierarchy of `bones` nodes named "Node<i>", node i (from 1) the child of node
// parentOf(i) (the one before it by default), each one unit along y from its
// parent.
inline TRV::ROrbBoneHierarchy* ChainHierarchy(TRV::ROrbFile* file, const char* name, uint32_t bones,
                                              uint32_t (*parentOf)(uint32_t) = nullptr) {
  auto* hierarchy = Meshport::ImportNew<TRV::ROrbBoneHierarchy>(file, name);
  TRV::TDatArray<TRV::CRefPtr>& nodes = hierarchy->HierGetData(false)->HierGetNodes();
  nodes.SetCount(bones);
  for (uint32_t i = 0; i < bones; ++i) {
    auto* node = new TRV::ROrbBoneHierarchyNode();
    nodes[i].Set(node);
    node->NodeSetIndex(i);
    node->NodeSetName(("Node" + std::to_string(i)).c_str());
    node->NodeSetCoords(TRV::VCoords3(TRV::VAxes3(), TRV::VVec3(0, i ? 1.0f : 0.0f, 0), TRV::VVec3(1, 1, 1)), false);
    const uint32_t parent = parentOf ? parentOf(i) : i - 1;
    if (i) node->TreeSetParent(static_cast<TRV::REntNode*>(nodes[parent].GetObject()), false);
  }
  return hierarchy;
}

}  // namespace meshport_test
