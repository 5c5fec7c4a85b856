// Small scenes for the entity-drawing tests: a model whose levels' batches,
// commands and indices a test writes, an entity over it with real materials,
// attachments and a frame, and an attachment with any number of placements.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/Disk.h"
#include "Core/RefPtr.h"
#include "Orb/OrbEditorServices.h"
#include "Orb/OrbWorkspace.h"
#include "d3d8/FramePng.h"
#include "Orb/EntModel.h"
#include "Orb/OrbMaterialsMat.h"
#include "Orb/OrbTriPrims.h"
#include "Orb/tests/EntTestDoubles.h"

namespace drawtest {

using namespace TRV;

// One level: `vertexCount` vertices (point i, normal i) and the batches a test adds.
struct SDrawLevel : IEntModelLevel, IEntModelTris, IEntModelPrims {
  uint32_t LevelGetIndex() override { return index; }
  float LevelGetDetail() override { return detail; }
  uint32_t LevelGetVertexCount() override { return vertexCount; }
  uint32_t LevelGetPointCount() override { return vertexCount; }
  uint32_t LevelGetNormalCount() override { return vertexCount; }
  uint32_t LevelGetPointEvalStyle() override { return 0; }
  uint32_t LevelGetNormalEvalStyle() override { return 0; }
  IEntModelTris* LevelGetTris() override { return this; }
  IEntModelPrims* LevelGetPrims() override { return this; }
  IEntModelLinks* LevelGetLinks() override { return nullptr; }
  uint32_t TrisGetTriangleCount() override { return 1; }
  SEntModelTrisTri* TrisGetTriangles() override { return nullptr; }
  uint32_t PrimsGetBatchCount() override { return uint32_t(batches.size()); }
  SEntModelPrimsBatch* PrimsGetBatches() override { return batches.empty() ? nullptr : batches.data(); }
  uint32_t PrimsGetCommandCount() override { return uint32_t(commands.size()); }
  SEntModelPrimsCommand* PrimsGetCommands() override { return commands.empty() ? nullptr : commands.data(); }
  uint32_t PrimsGetIndexCount() override { return uint32_t(indices.size()); }
  uint16_t* PrimsGetIndices() override { return indices.empty() ? nullptr : indices.data(); }

  // A batch of `material` with one command of `kind` over `idx` (appended to the
  // level's indices).
  void AddBatch(uint16_t material, uint16_t kind, const std::vector<uint16_t>& idx) {
    batches.push_back({material, 0, 1, uint16_t(commands.size())});
    AddCommand(kind, idx);
  }
  void AddCommand(uint16_t kind, const std::vector<uint16_t>& idx) {
    uint16_t low = 0xFFFF, high = 0;
    for (uint16_t i : idx) {
      low = i < low ? i : low;
      high = i > high ? i : high;
    }
    if (idx.empty()) low = high = 0;
    commands.push_back({kind, uint16_t(idx.size()), uint32_t(indices.size()), uint16_t(high - low + 1), low});
    indices.insert(indices.end(), idx.begin(), idx.end());
  }

  uint32_t index = 0;
  float detail = 1.0f;
  uint32_t vertexCount = 0;
  std::vector<SEntModelPrimsBatch> batches;
  std::vector<SEntModelPrimsCommand> commands;
  std::vector<uint16_t> indices;
};

// A model of `points` (one vertex each) and the levels a test adds.
class CDrawModel : public IEntModel {
 public:
  explicit CDrawModel(std::vector<VVec3> p, std::vector<VVec2> uv = {}) : points(std::move(p)), uvs(std::move(uv)) {
    for (uint32_t i = 0; i < points.size(); ++i) {
      vertices.push_back({uint16_t(i), uint16_t(i), 0, 0});
      uvIndices.push_back(uint16_t(i < uvs.size() ? i : 0));
    }
  }
  virtual ~CDrawModel() = default;
  SDrawLevel& AddLevel(float detail = 1.0f) {
    SDrawLevel& level = levels.emplace_back();
    level.index = uint32_t(levels.size() - 1);
    level.detail = detail;
    level.vertexCount = uint32_t(points.size());
    return level;
  }

  uint32_t ModelGetVertexCount() override { return uint32_t(vertices.size()); }
  SEntModelVertex* ModelGetVertices() override { return vertices.empty() ? nullptr : vertices.data(); }
  uint32_t ModelGetTextureStageCount() override { return 1; }
  uint16_t* ModelGetVertexUVs(uint32_t stage) override { return stage == 0 ? uvIndices.data() : nullptr; }
  uint32_t ModelGetLevelCount() override { return uint32_t(levels.size()); }
  IEntModelLevel* ModelGetLevel(uint32_t i) override { return i < levels.size() ? &levels[i] : nullptr; }
  // The last level whose detail is at least `detail`, else the first.
  IEntModelLevel* ModelGetLevelForDetail(float detail) override {
    if (levels.empty()) return nullptr;
    IEntModelLevel* found = &levels[0];
    for (SDrawLevel& l : levels)
      if (l.detail >= detail) found = &l;
    return found;
  }
  IEntModelSkin* ModelGetSkin() override { return nullptr; }

  std::vector<VVec3> points;
  std::vector<VVec2> uvs;
  std::vector<SEntModelVertex> vertices;
  std::vector<uint16_t> uvIndices;
  std::deque<SDrawLevel> levels;
};

// An entity over a CDrawModel (null: none) whose evaluation writes the model's
// points, normals facing the viewer (-z) and its texture coordinates.
class RDrawEntity : public enttest::REntEntityDouble {
 public:
  explicit RDrawEntity(CDrawModel* m) : model(m) {}
  ~RDrawEntity() override = default;

  // A new material at the end of the entity's list; the entity keeps it.
  ROrbMaterialsMat* AddMaterial(uint8_t priority = 0) {
    materials.emplace_back(new ROrbMaterialsMat);
    materials.back()->MaterialSetPriority(priority);
    materials.back()->MaterialSetIndex(uint32_t(materials.size() - 1));
    return materials.back().get();
  }

  IEntModel* EntityGetModel() override { return model; }
  uint32_t EntityGetTexUVCount(uint32_t stage) override { return stage == 0 && model ? uint32_t(model->uvs.size()) : 0; }
  bool EntityVertexEval(CEntVertexEval& eval) override {
    auto& b = eval.buffers;
    if (!model) return false;
    if (b[CEntVertexEval::BUFFER_POINTS].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_POINTS].count && i < model->points.size(); ++i)
        static_cast<VVec3*>(b[CEntVertexEval::BUFFER_POINTS].data)[i] = model->points[i];
    if (b[CEntVertexEval::BUFFER_NORMALS].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_NORMALS].count; ++i)
        static_cast<VVec3*>(b[CEntVertexEval::BUFFER_NORMALS].data)[i] = VVec3(0.0f, 0.0f, -1.0f);
    if (b[CEntVertexEval::BUFFER_TEXSTAGE0].BufferIsWanted())
      for (uint32_t i = 0; i < b[CEntVertexEval::BUFFER_TEXSTAGE0].count && i < model->uvs.size(); ++i)
        static_cast<VVec2*>(b[CEntVertexEval::BUFFER_TEXSTAGE0].data)[i] = model->uvs[i];
    return true;
  }
  uint32_t EntityGetMaterialCount() override { return uint32_t(materials.size()); }
  REntMaterial* EntityGetMaterial(uint32_t i, bool) override { return i < materials.size() ? materials[i].get() : nullptr; }
  uint32_t EntityGetAttachmentCount() override { return uint32_t(attachments.size()); }
  REntAttachment* EntityGetAttachment(uint32_t i) override {
    return i < attachments.size() ? attachments[i] : nullptr;
  }
  uint32_t EntityGetFlags() override { return flags; }
  VCoords3 EntityGetCoords() override { return coords; }

  CDrawModel* model;
  std::vector<std::unique_ptr<ROrbMaterialsMat>> materials;
  std::vector<REntAttachment*> attachments;  // not owned
  uint32_t flags = 0;
  VCoords3 coords;
};

// An attachment of `child` with the placements a test gives, hung on `node` (null:
// the carrier itself). The child is held weakly, as the entity runtime holds it.
class RDrawAttachment : public enttest::REntAttachmentDouble {
 public:
  RDrawAttachment(REntEntity* c, std::vector<VCoords3> p, REntNode* n = nullptr)
      : child(c), placements(std::move(p)), node(n) {}
  REntEntity* AttachmentGetChildEntity() override { return ObjCast<REntEntity>(child.GetObject()); }
  REntNode* AttachmentGetNode() override { return node; }
  uint32_t AttachmentGetCoordsCount() override { return uint32_t(placements.size()); }
  VCoords3 AttachmentGetCoords(uint32_t i) override { return i < placements.size() ? placements[i] : VCoords3(); }

  CRefPtr child;
  std::vector<VCoords3> placements;
  REntNode* node;
};

// A workspace over a fresh folder that is its textures folder, installed as the
// editor's open workspace while the object lives.
class ScratchTextures {
 public:
  // `withFolder` false leaves the workspace's textures folder unset.
  explicit ScratchTextures(bool withFolder = true) {
    char pattern[] = "/tmp/texturesXXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : "/tmp/textures-unmade";
    workspace = static_cast<ROrbWorkspaceFolder*>(ROrbWorkspaceFolder::StaticNew());
    if (withFolder) {
      workspace->OrbWorkspaceSetRoot(root.c_str());
      workspace->OrbWorkspaceSetTexturesRoot(root.c_str());
    }
    Current() = workspace;
    services.getWorkspace = [] { return Current(); };
    previous = ORB_SetEditorServices(&services);
  }
  ~ScratchTextures() {
    ORB_SetEditorServices(previous);
    Current() = nullptr;
    delete workspace;
    DISK_DeleteFolder(root.c_str());
  }
  ScratchTextures(const ScratchTextures&) = delete;
  ScratchTextures& operator=(const ScratchTextures&) = delete;

  // The full path of `relative` (folders separated by '/'), its folders made.
  std::string PathOf(const std::string& relative) {
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
      DISK_MakeFolder((root + "/" + relative.substr(0, slash)).c_str());
    return root + "/" + relative;
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(PathOf(relative).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // `relative`.png of one colour.
  void Png(const std::string& relative, int width, int height, uint32_t argb) {
    std::vector<uint32_t> pixels(size_t(width) * height, argb);
    d3d8::WritePng(PathOf(relative + ".png"), width, height, pixels.data());
  }
  // `relative`.dds of 32-bit pixels: one image, or six faces of one colour each
  // (+x, -x, +y, -y, +z, -z) for a cube.
  void Dds(const std::string& relative, int edge, const std::vector<uint32_t>& colours) {
    std::vector<uint8_t> b = {'D', 'D', 'S', ' '};
    auto put = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const bool cube = colours.size() == 6;
    put(124), put(0x1007), put(uint32_t(edge)), put(uint32_t(edge)), put(0), put(0), put(1);
    for (int i = 0; i < 11; ++i) put(0);
    put(32), put(0x41), put(0), put(32), put(0x00FF0000), put(0x0000FF00), put(0x000000FF), put(0xFF000000);
    put(cube ? 0x1008 : 0x1000), put(cube ? 0xFE00 : 0), put(0), put(0), put(0);
    for (uint32_t colour : colours)
      for (int i = 0; i < edge * edge; ++i) put(colour);
    Write(relative + ".dds", b);
  }

  std::string root;
  ROrbWorkspaceFolder* workspace = nullptr;

 private:
  static ROrbWorkspaceFolder*& Current() {
    static ROrbWorkspaceFolder* current = nullptr;
    return current;
  }
  SOrbEditorServices services;
  const SOrbEditorServices* previous = nullptr;
};

// A frame at `origin`, unturned, of scale `scale`.
inline VCoords3 At(VVec3 origin, float scale = 1.0f) {
  return VCoords3(VAxes3(), origin, VVec3(scale, scale, scale));
}

}  // namespace drawtest
