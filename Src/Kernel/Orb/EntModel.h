// The read-only views through which the entity runtime, the abilities and the
// renderer read a model: the model itself (vertices, texture-coordinate indices,
// levels of detail, skin), one level of detail with its triangles, draw batches and
// adjacency, and the skin's bone weights.
//
// These are pure interfaces; their operation order is fixed. The model object
// implements IEntModel, a triangle level implements IEntModelLevel and its three
// views, the bone points object implements IEntModelSkin. Every pointer they hand
// out stays owned by the model data and is valid until that data changes or is
// released.
#pragma once

#include <cstdint>

namespace TRV {

// Records handed out by the level views and the skin; each is laid out by the data
// type that produces it.
struct SEntModelTrisTri;
struct SEntModelPrimsBatch;
struct SEntModelPrimsCommand;
struct SEntModelLinksPoint;
struct SEntModelLinksEdge;
struct SEntModelLinksTri;
struct SEntModelSkinPoint;
struct SEntModelSkinNormal;

class IEntModelLevel;
class IEntModelSkin;

// One model vertex: 8 bytes, the same in memory and in the vertices data block.
struct SEntModelVertex {
  uint16_t point;     // which point position (and skin point) the vertex uses
  uint16_t normal;    // which normal it uses
  uint16_t color;     // which colour entry it uses
  uint16_t material;  // material of the triangles that use it, as the mesh importer writes it
};
static_assert(sizeof(SEntModelVertex) == 8, "a model vertex is four 16-bit indices");

class IEntModel {
 public:
  virtual uint32_t ModelGetVertexCount() = 0;
  // The vertex array; null when there are none.
  virtual SEntModelVertex* ModelGetVertices() = 0;
  virtual uint32_t ModelGetTextureStageCount() = 0;
  // The stage's texture-coordinate index per vertex; null for a stage not below the
  // stage count, or when there are no vertices or indices.
  virtual uint16_t* ModelGetVertexUVs(uint32_t stage) = 0;
  virtual uint32_t ModelGetLevelCount() = 0;
  // Null past the end.
  virtual IEntModelLevel* ModelGetLevel(uint32_t index) = 0;
  // The level for a wanted detail between 0 and 1.
  virtual IEntModelLevel* ModelGetLevelForDetail(float detail) = 0;
  // Null for a model without bone weights.
  virtual IEntModelSkin* ModelGetSkin() = 0;

 protected:
  ~IEntModel() = default;
};

class IEntModelTris {
 public:
  virtual uint32_t TrisGetTriangleCount() = 0;
  virtual SEntModelTrisTri* TrisGetTriangles() = 0;

 protected:
  ~IEntModelTris() = default;
};

class IEntModelPrims {
 public:
  virtual uint32_t PrimsGetBatchCount() = 0;
  virtual SEntModelPrimsBatch* PrimsGetBatches() = 0;
  virtual uint32_t PrimsGetCommandCount() = 0;
  virtual SEntModelPrimsCommand* PrimsGetCommands() = 0;
  virtual uint32_t PrimsGetIndexCount() = 0;
  virtual uint16_t* PrimsGetIndices() = 0;

 protected:
  ~IEntModelPrims() = default;
};

class IEntModelLinks {
 public:
  virtual uint32_t LinksGetPointCount() = 0;
  virtual SEntModelLinksPoint* LinksGetPoints() = 0;
  virtual uint32_t LinksGetEdgeCount() = 0;
  virtual SEntModelLinksEdge* LinksGetEdges() = 0;
  virtual uint32_t LinksGetTriCount() = 0;
  virtual SEntModelLinksTri* LinksGetTris() = 0;
  virtual uint32_t LinksGetConnectCount() = 0;
  virtual uint16_t* LinksGetConnects() = 0;

 protected:
  ~IEntModelLinks() = default;
};

// One level of detail.
class IEntModelLevel {
 public:
  virtual uint32_t LevelGetIndex() = 0;
  virtual float LevelGetDetail() = 0;
  virtual uint32_t LevelGetVertexCount() = 0;
  virtual uint32_t LevelGetPointCount() = 0;
  virtual uint32_t LevelGetNormalCount() = 0;
  // How the skin evaluates the level's points and normals (read through the
  // evaluation style of the points and normals buffers).
  virtual uint32_t LevelGetPointEvalStyle() = 0;
  virtual uint32_t LevelGetNormalEvalStyle() = 0;
  virtual IEntModelTris* LevelGetTris() = 0;
  virtual IEntModelPrims* LevelGetPrims() = 0;
  // Null when the level has no adjacency.
  virtual IEntModelLinks* LevelGetLinks() = 0;

 protected:
  ~IEntModelLevel() = default;
};

// A model's bone weights.
class IEntModelSkin {
 public:
  virtual uint32_t SkinGetPointCount() = 0;
  virtual SEntModelSkinPoint* SkinGetPoints() = 0;
  virtual uint32_t SkinGetNormalCount() = 0;
  virtual SEntModelSkinNormal* SkinGetNormals() = 0;
  virtual uint32_t SkinGetNodeCount() = 0;
  virtual const char* SkinGetNodeName(uint32_t index) = 0;

 protected:
  ~IEntModelSkin() = default;
};

}  // namespace TRV
