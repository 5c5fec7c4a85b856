// ROrbModel, object type "OrbModel": a polygonal model assembled from the objects its
// attributes name — vertices, triangles with their levels of detail, skin weights,
// point frames, colour frames, texture-UV frames per texture stage and material sets.
// It holds no data block of its own. It is the model a blueprint names and an entity
// draws: it answers IEntModel for the renderer, finds nodes and materials for the
// entity, and fills a CEntVertexEval with the model's rest pose for one frame.
//
// The model keeps a weak reference per part, each following its attribute ("Vertices",
// "Triangles", "BonePoints", "PointFrames", "ColorFrames", and "TexUVFrames" and
// "Materials" by index); a reference holds the attribute's object only when it is of
// the part's class, and reads null once that object is destroyed. Every operation
// treats a null reference as an absent part.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/RefPtr.h"
#include "Orb/OrbEntityBases.h"

namespace TRV {

class ROrbBonePoints;
class ROrbColorFrames;
class ROrbMaterials;
class ROrbTexUVFrames;
class ROrbVertices;

class ROrbModel : public ROrbModelBase {
  TRV_DECLARE_CLASS(ROrbModel, ROrbObjectClass)

 public:
  ROrbModel() = default;
  ~ROrbModel() override = default;
  ROrbModel(const ROrbModel&) = delete;
  ROrbModel& operator=(const ROrbModel&) = delete;

  // Nodes of the bone hierarchy that the bone points name; 0 or null without bone
  // points or hierarchy, and null for a null name.
  uint32_t OrbModelGetNodeCount() override;
  REntNode* OrbModelGetNode(uint32_t index) override;
  REntNode* OrbModelGetNodeNamed(const char* name) override;
  // The triangles' "MaterialCount"; 0 without triangles.
  uint32_t OrbModelGetMaterialCount() override;
  // The material named by the model's "MaterialName" of index `index`; null past the
  // material count and for an absent or empty name.
  REntMaterial* OrbModelGetMaterial(uint32_t index) override;
  // The first material of that name in the material sets, in list order; null for a
  // null name or when no set has it.
  REntMaterial* OrbModelGetMaterialNamed(const char* name) override;
  // The vertices' "ColorCount", "TextureStageCount" and "TexUVCount" of index
  // `stage`; 0 without vertices.
  uint32_t OrbModelGetColorCount() override;
  uint32_t OrbModelGetTextureStageCount() override;
  uint32_t OrbModelGetTexUVCount(uint32_t stage) override;
  // Fills the wanted buffers of `eval` that no running ability replaces: points,
  // normals and tangent axes from the skin, colours from the colour frames, each
  // texture stage from its texture-UV frames (frame 0). Wherever no part provides
  // an element the defaults stand: points (0, 0, 0), normals (0, 0, 1), tangent
  // axes (1, 0, 0) and (0, 1, 0), colour 0xFFFFFFFF, coordinates (0.5, 0.5). False,
  // writing nothing, for a null entity.
  bool OrbModelVertexEval(REntEntity* entity, CEntVertexEval& eval) override;

  // IEntModel, forwarded to the parts; 0 or null without them.
  uint32_t ModelGetVertexCount() override;
  // Loads the vertices' data when needed.
  SEntModelVertex* ModelGetVertices() override;
  uint32_t ModelGetTextureStageCount() override;
  // Null for a stage not below the stage count, or when the loaded data holds no
  // vertices or not that stage's indices.
  uint16_t* ModelGetVertexUVs(uint32_t stage) override;
  uint32_t ModelGetLevelCount() override;
  IEntModelLevel* ModelGetLevel(uint32_t index) override;
  IEntModelLevel* ModelGetLevelForDetail(float detail) override;
  IEntModelSkin* ModelGetSkin() override;

  // Creates the seven object attributes when absent (index 0, null) with flag 0x2,
  // and points the references at them; the texture-UV and material lists take the
  // indices 0, 1, ... up to the first that is absent or of another class.
  void OrbObjInitAttributes() override;
  // Follows a changed attribute: one of the five single parts at index 0, or entry
  // i of the texture-UV or material list (grown with null entries as needed). After a
  // removal (handle 0) the single parts are read again. True.
  bool OrbObjAttributeSet(uint32_t handle) override;

  // The parts; null when absent, gone or of another class.
  ROrbVertices* OrbModelGetVertices();
  ROrbTrianglesBase* OrbModelGetTriangles();
  ROrbBonePoints* OrbModelGetBonePoints();
  ROrbPointFramesBase* OrbModelGetPointFrames();
  ROrbColorFrames* OrbModelGetColorFrames();
  // Entries of the texture-UV list (index = stage) and of the material list.
  uint32_t OrbModelGetTexUVFramesCount() const { return mTexUVFrames.GetCount(); }
  ROrbTexUVFrames* OrbModelGetTexUVFrames(uint32_t stage);
  uint32_t OrbModelGetMaterialSetCount() const { return mMaterials.GetCount(); }
  ROrbMaterials* OrbModelGetMaterialSet(uint32_t index);

 private:
  // Points the single part references at their attributes.
  void FollowSingleParts();

  CRefPtr mVertices;                // ROrbVertices
  CRefPtr mTriangles;               // ROrbTrianglesBase
  CRefPtr mBonePoints;              // ROrbBonePoints
  CRefPtr mPointFrames;             // ROrbPointFramesBase
  CRefPtr mColorFrames;             // ROrbColorFrames
  TDatArray<CRefPtr> mTexUVFrames;  // ROrbTexUVFrames, index = texture stage
  TDatArray<CRefPtr> mMaterials;    // ROrbMaterials, in list order
};

}  // namespace TRV
