// ROrbTriangles, object type "OrbTriangles": the triangles of a model as an ordered
// list of detail levels. Level 0 is the full triangle set; each further level is a
// reduced set. Every level carries, beside its triangles, the draw batches built from
// them (Orb/OrbTriPrims.h) and their adjacency (Orb/OrbTriLinks.h), and hands them out
// through the level interfaces of Orb/EntModel.h. Triangles refer to the model's
// vertices object by index.
//
// Data block, version 3, little-endian. The level count is not in the block: it is
// the "LevelCount" attribute. For each level an 80-byte header
//   0  u32  triangle count (a copy; readers ignore it)    4  u32  triangle count T
//   8  u32  vertex count     12 u32  point count           16 u32  normal count
//   20 f32  detail           24 u32  batch count B         28 u32  command count C
//   32 u32  index count I    36 u32  link point count P    40 u32  edge count E
//   44 u32  link tri count L 48 u32  connect count N
//   52 u8   point eval style 53 u8   normal eval style     54 26 reserved bytes (0)
// followed by T x 8 bytes triangles, B x 8 batches, C x 12 commands, I x 2 indices,
// P x 12 link points, E x 12 edges, L x 8 link triangles, N x 2 connects.
//
// Blocks of versions 1 and 2 (one triangle set, with batches and adjacency kept in
// separate "OrbTriPrims" and "OrbTriLinks" objects) are read and migrated into one
// level; the object is then modified, so the next save writes version 3.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Orb/EntModel.h"
#include "Orb/OrbEntityBases.h"
#include "Orb/OrbTriLinks.h"
#include "Orb/OrbTriPrims.h"

namespace TRV {

class ROrbVerticesData;

// One triangle. 8 bytes, the same in memory and in the block.
struct SEntModelTrisTri {
  uint16_t material;   // material index of the model
  uint16_t vertex[3];  // indices into the model's vertices object
};
static_assert(sizeof(SEntModelTrisTri) == 8, "a triangle record is 8 bytes");

// How the skin evaluates a level's points and normals.
enum : uint32_t {
  ENT_EVALSTYLE_FULL = 0,            // "Full Evaluation"
  ENT_EVALSTYLE_SINGLE_WEIGHT = 1,   // "Single-Weight"
  ENT_EVALSTYLE_REFERENCE_POSE = 2,  // "Reference Pose" (normals only)
};

class ROrbTrianglesData : public ROrbObjectData {
  TRV_DECLARE_CLASS(ROrbTrianglesData, ROrbObjectDataClass)

 public:
  // One detail level with its triangles, draw batches and adjacency.
  class CTriLevel : public IEntModelLevel, public IEntModelTris, public IEntModelPrims, public IEntModelLinks {
   public:
    // Empty arrays, every count, the detail and both evaluation styles 0.
    CTriLevel() = default;
    // Copies every field and every array element by element.
    CTriLevel(const CTriLevel&) = default;
    CTriLevel(CTriLevel&&) = default;
    CTriLevel& operator=(const CTriLevel&) = default;
    CTriLevel& operator=(CTriLevel&&) = default;
    virtual ~CTriLevel() = default;

    // IEntModelLevel. The three views are null when the level has no triangles, no
    // batches or no link points respectively.
    uint32_t LevelGetIndex() override { return mIndex; }
    float LevelGetDetail() override { return mDetail; }
    uint32_t LevelGetVertexCount() override { return mVertexCount; }
    uint32_t LevelGetPointCount() override { return mPointCount; }
    uint32_t LevelGetNormalCount() override { return mNormalCount; }
    uint32_t LevelGetPointEvalStyle() override { return mPointEvalStyle; }
    uint32_t LevelGetNormalEvalStyle() override { return mNormalEvalStyle; }
    IEntModelTris* LevelGetTris() override { return mTris.IsEmpty() ? nullptr : this; }
    IEntModelPrims* LevelGetPrims() override { return mBatches.IsEmpty() ? nullptr : this; }
    IEntModelLinks* LevelGetLinks() override { return mLinkPoints.IsEmpty() ? nullptr : this; }

    // IEntModelTris, IEntModelPrims, IEntModelLinks: each array getter gives the first
    // element, null when the array is empty.
    uint32_t TrisGetTriangleCount() override { return mTris.GetCount(); }
    SEntModelTrisTri* TrisGetTriangles() override { return First(mTris); }
    uint32_t PrimsGetBatchCount() override { return mBatches.GetCount(); }
    SEntModelPrimsBatch* PrimsGetBatches() override { return First(mBatches); }
    uint32_t PrimsGetCommandCount() override { return mCommands.GetCount(); }
    SEntModelPrimsCommand* PrimsGetCommands() override { return First(mCommands); }
    uint32_t PrimsGetIndexCount() override { return mIndices.GetCount(); }
    uint16_t* PrimsGetIndices() override { return First(mIndices); }
    uint32_t LinksGetPointCount() override { return mLinkPoints.GetCount(); }
    SEntModelLinksPoint* LinksGetPoints() override { return First(mLinkPoints); }
    uint32_t LinksGetEdgeCount() override { return mEdges.GetCount(); }
    SEntModelLinksEdge* LinksGetEdges() override { return First(mEdges); }
    uint32_t LinksGetTriCount() override { return mLinkTris.GetCount(); }
    SEntModelLinksTri* LinksGetTris() override { return First(mLinkTris); }
    uint32_t LinksGetConnectCount() override { return mConnects.GetCount(); }
    uint16_t* LinksGetConnects() override { return First(mConnects); }

    // Rebuilds the batches, commands and indices from the triangles: one batch per
    // material in ascending order, each material's triangles in their order. False,
    // leaving the three arrays as they were, when the level has no triangles; false
    // with the three arrays empty (and a log line) when a material index passes 255 or
    // a triangle's corners lie further apart than one command's vertex span holds.
    bool LevelBuildTriPrims();
    // Rebuilds the link points, edges, link triangles and connects from the
    // triangles and the point index of each corner vertex in `vertices`. False,
    // leaving the previous adjacency in place, for null vertices data, a level without
    // triangles or vertices data without vertices, and (with a log line) for a corner
    // vertex outside the vertex array or an adjacency beyond the 16-bit limits.
    bool LevelBuildTriLinks(ROrbVerticesData* vertices);

    void LevelSetIndex(uint32_t index) { mIndex = index; }
    void LevelSetDetail(float detail) { mDetail = detail; }
    void LevelSetVertexCount(uint32_t count) { mVertexCount = count; }
    void LevelSetPointCount(uint32_t count) { mPointCount = count; }
    void LevelSetNormalCount(uint32_t count) { mNormalCount = count; }
    void LevelSetPointEvalStyle(uint32_t style) { mPointEvalStyle = style; }
    void LevelSetNormalEvalStyle(uint32_t style) { mNormalEvalStyle = style; }

    // The arrays themselves, for the tools that fill a level and the block code.
    TDatArray<SEntModelTrisTri>& LevelGetTriArray() { return mTris; }
    TDatArray<SEntModelPrimsBatch>& LevelGetBatchArray() { return mBatches; }
    TDatArray<SEntModelPrimsCommand>& LevelGetCommandArray() { return mCommands; }
    TDatArray<uint16_t>& LevelGetIndexArray() { return mIndices; }
    TDatArray<SEntModelLinksPoint>& LevelGetLinkPointArray() { return mLinkPoints; }
    TDatArray<SEntModelLinksEdge>& LevelGetEdgeArray() { return mEdges; }
    TDatArray<SEntModelLinksTri>& LevelGetLinkTriArray() { return mLinkTris; }
    TDatArray<uint16_t>& LevelGetConnectArray() { return mConnects; }

   private:
    template <typename T>
    static T* First(TDatArray<T>& array) {
      return array.IsEmpty() ? nullptr : array.GetData();
    }

    uint32_t mIndex = 0;            // position in the level list
    float mDetail = 0.0f;           // 0 to 1; 1 for a full set
    uint32_t mVertexCount = 0;      // one past the highest vertex index the triangles may use
    uint32_t mPointCount = 0;       // one past the highest point index those vertices may use
    uint32_t mNormalCount = 0;      // one past the highest normal index those vertices may use
    uint32_t mPointEvalStyle = 0;   // ENT_EVALSTYLE_*
    uint32_t mNormalEvalStyle = 0;  // ENT_EVALSTYLE_*
    TDatArray<SEntModelTrisTri> mTris;
    TDatArray<SEntModelPrimsBatch> mBatches;
    TDatArray<SEntModelPrimsCommand> mCommands;
    TDatArray<uint16_t> mIndices;
    TDatArray<SEntModelLinksPoint> mLinkPoints;
    TDatArray<SEntModelLinksEdge> mEdges;
    TDatArray<SEntModelLinksTri> mLinkTris;
    TDatArray<uint16_t> mConnects;
  };

  ROrbTrianglesData() = default;
  ~ROrbTrianglesData() override = default;
  ROrbTrianglesData(const ROrbTrianglesData&) = delete;
  ROrbTrianglesData& operator=(const ROrbTrianglesData&) = delete;

  // Reads a block of version 3, or migrates one of version 1 or 2. Refuses (false,
  // logged, no levels kept) a null stream, a version above 3, a level count, a
  // level header or an array that the block cannot hold, bytes after the last level,
  // and a level whose records name past what it has (a corner at or past its vertex
  // count, a draw or adjacency record naming records past its arrays).
  bool OrbObjDataLoad(IFileRead* file, uint32_t version) override;
  // Writes version 3. False for a null stream, a null fixup table (which is emptied
  // and closed: the block holds no references) or a failed write.
  bool OrbObjDataSave(IFileWrite* file, IOrbFixupTable* fixups) override;

  TDatArray<CTriLevel>& TrianglesGetLevels() { return mLevels; }
  // Appends `count` empty levels; returns the old level count.
  uint32_t TrianglesAddLevels(uint32_t count);
  // Inserts `count` empty levels before level `position` (at the end when it is past
  // the count), moving the later ones up.
  void TrianglesInsertLevels(uint32_t position, uint32_t count);
  // Destroys `count` levels from `position` (cut at the end of the list).
  void TrianglesRemoveLevels(uint32_t position, uint32_t count);

  // Whether OrbObjDataLoad is filling the item right now.
  bool ModelDataIsLoading() const { return mLoading; }

 private:
  bool LoadCurrent(IFileRead* file);
  bool LoadMigrated(IFileRead* file, uint32_t version);

  TDatArray<CTriLevel> mLevels;
  bool mLoading = false;
};

class ROrbTriangles : public ROrbTrianglesBase {
  TRV_DECLARE_CLASS(ROrbTriangles, ROrbObjectClass)

 public:
  ROrbTriangles() = default;
  ~ROrbTriangles() override = default;
  ROrbTriangles(const ROrbTriangles&) = delete;
  ROrbTriangles& operator=(const ROrbTriangles&) = delete;

  // Level count, 0 without data (loaded when needed).
  uint32_t TrisGetLevelCount() override;
  // Null without data or past the end.
  IEntModelLevel* TrisGetLevel(uint32_t level) override;
  // The last level whose detail is at least `detail`, level 0 when none is; null
  // without data or levels.
  IEntModelLevel* TrisGetLevelForDetail(float detail) override;

  // Creates "LevelCount" (integer 0, refreshed from the data, protected) and
  // "MaterialCount" (integer 0, protected) when absent.
  void OrbObjInitAttributes() override;
  // Refreshes "LevelCount" from the data when it is loaded (never loads it). True.
  bool OrbObjAttributeGet(uint32_t handle) override;
  // One edit dialog, "Triangles".
  uint32_t OrbObjGetEditDialogClassCount() override;
  // The triangles dialog's class for 0 once the dialog is registered; null otherwise.
  WDialogClass* OrbObjGetEditDialogClass(uint32_t i) override;
  const char* OrbObjGetEditDialogName(uint32_t i) override;

  // The data item; with `loadedOnly` false it is made or loaded when needed.
  ROrbTrianglesData* OrbTrianglesGetData(bool loadedOnly);
  // The level `index` as its class; null without data or past the end.
  ROrbTrianglesData::CTriLevel* OrbTrianglesGetLevel(uint32_t index);

  // Registered by the triangles dialog so that the object can offer it without the
  // object model knowing the window toolkit.
  static void StaticSetEditDialogClass(WDialogClass* dialogClass);
};

}  // namespace TRV
