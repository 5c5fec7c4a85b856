// The render window's record of one entity it draws: the entity, the textures and
// index buffers made for it, and the colours and texture coordinates evaluated
// once; and the per-frame fill of the window's shared vertex buffer from the
// entity's evaluated mesh.
//
// Application thread only. The fill shares scratch storage between all records and
// is not reentrant.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "Core/Vec.h"
#include "View/RenderVertex.h"

namespace TRV {

class REntEntity;

class CRenderEntity {
 public:
  CRenderEntity() = default;
  // Releases the textures and index buffers.
  ~CRenderEntity();
  CRenderEntity(const CRenderEntity&) = delete;
  CRenderEntity& operator=(const CRenderEntity&) = delete;

  // Forgets everything (textures and index buffers released, arrays emptied, no
  // entity), then, for an entity, makes one index buffer per level of its model on
  // `device` (a level keeps null without a device). False, keeping no entity, when the entity has no model, the
  // model no level 0 or level 0 no triangles or batches. A level whose batches are
  // missing or name a vertex at or past the level's vertex count, or whose buffer
  // cannot be made and filled, keeps a null buffer and logs a line; the others are
  // unaffected. True for null. A refused entity is kept in `refused`, so that the
  // window finds this record for it again rather than making one every frame.
  bool RenderSetup(REntEntity* entity, IDirect3DDevice8* device);
  // Releases the textures and index buffers and empties every array; no entity.
  void RenderRelease();

  // The entity; null when none or gone.
  REntEntity* RenderGetEntity();

  // Evaluates the entity's mesh for level `levelIndex` and copies the level's
  // vertices into the stream's buffer behind the previous fill (from vertex 0 when
  // they do not fit); stream.firstVertex then says where. False, writing and
  // locking nothing, when the entity is gone, the stream has no buffer, the entity
  // no model, the model no such level or no vertex array, the level has more
  // vertices than the model or than the buffer holds (logged once per record), or
  // the lock fails. Point, normal and texture-coordinate indices at or past what was
  // evaluated read the zero vector and (0, 0).
  bool BuildVertexBuffer(uint32_t levelIndex, SVertexStream& stream);
  // Why the last BuildVertexBuffer drew nothing, in words for the person looking at
  // the window ("" when it filled the buffer, or failed for a reason no person can
  // act on): a level of more vertices than the buffer holds says so.
  const char* RenderGetNotDrawnReason() const { return *mNotDrawnReason; }

  // The texture of a material stage's name: the first request searches the
  // workspace's textures folder (RenderFindTextureFile) and loads what it finds, a
  // file whose name starts with "cube" (any case) as a cube texture; every later
  // request of the name in any case answers from the record's cache, misses too.
  // Null for a null or empty name, a name that is not bare (logged once), a name
  // not found, or an image that does not load (a plain texture's failure is
  // logged with its reason and path). The record keeps the texture.
  IDirect3DBaseTexture8* LocateTexture(const char* name);

  CRefPtr entity;                            // the REntEntity; null once it is destroyed
  CRefPtr refused;                           // the entity the last set-up refused, if any
  TDatArray<IDirect3DBaseTexture8*> textures;  // one per name asked for; null when it failed to load
  TDatArray<CDatString> textureNames;        // parallel to textures
  TDatArray<IDirect3DIndexBuffer8*> indexBuffers;  // one per model level; null when not made
  TDatArray<uint32_t> colors;                // ARGB, from the first fill that had any
  TDatArray<VVec2> texUVs;                   // stage 0, from the first fill that had any

 private:
  bool mTooLargeLogged = false;  // the "more vertices than the buffer" line was written
  bool mCountsLogged = false;    // the "more points or normals than indices name" line was written
  CDatString mNotDrawnReason;    // see RenderGetNotDrawnReason
};

}  // namespace TRV
