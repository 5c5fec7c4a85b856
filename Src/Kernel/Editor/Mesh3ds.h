// The static 3D Studio import: the file command "CreateFrom3DS" (menu category
// "TrvEdFileImport") reads the triangle meshes of a .3ds file into one point list
// and one triangle list and hands them, with texture coordinates projected on the
// model's x-y extent and no normals, to CreateMeshObjects (Editor/MeshObjects.h).
// Materials, texture coordinates, smoothing groups, hierarchy and animation of the
// file are not read.
//
// The file is a tree of chunks (u16 id, u32 length counting the 6-byte header, then
// the chunk's own fields and its children; little-endian). The reader walks a fixed
// nesting: the main chunk 0x4D4D at the start of the file, the editor chunks 0x3D3D
// among its children, the named objects 0x4000 among theirs (a name ending in NUL,
// then children), the triangle meshes 0x4100 in an object, and in a mesh the point
// lists 0x4110 (u16 n, n x three f32) and face lists 0x4120 (u16 n, n x four u16:
// three corners and a flags word, then children). Every other chunk is stepped over
// by its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/DatString.h"
#include "Core/Vec.h"
#include "Core/WholeFile.h"

namespace TRV {

class ROrbFile;

// What the reader takes from a file.
struct S3dsMesh {
  // Every object's points in file order, turned into the studio's axes: a file point
  // (x, y, z) is (y, z, x) here.
  std::vector<VVec3> points;
  // Three indices into `points` per face. A file face (a, b, c) is (c, b, a) here,
  // the winding reversed, each index moved past the points of the objects before
  // its own.
  std::vector<uint16_t> faces;
};

// The largest 3D Studio file imported: a model holds at most MESH_MAX_INDEXED
// points, and a file of that many points and twice as many faces is under 2 MiB,
// so what lies beyond this is not mesh.
constexpr uint64_t MESH_3DS_MOST_BYTES = uint64_t(64) << 20;

// Whether a file of `size` bytes whose first bytes are `head` (`length` of them, at
// least 6 when the file has that many) begins with a 3D Studio main chunk: the id
// 0x4D4D and a length from its own header up to the file's size. False, with the
// reason, when not.
bool MESH_3dsHeaderAccepted(const uint8_t* head, uint32_t length, uint64_t size, CDatString& reason);

// How the import reads a file whole: at most MESH_3DS_MOST_BYTES, refused unread
// unless its first bytes are a main chunk's header (MESH_3dsHeaderAccepted).
extern const SDiskWholeFileFormat MESH_3DS_FORMAT;

// Reads the meshes of the 3D Studio file held in `bytes` (`size` bytes) into `mesh`
// (emptied first). A main chunk without meshes reads as empty.
// Returns false, with `reason` saying why in a few words and `mesh` empty, for a
// damaged file: no main chunk at the start (an empty file included); a chunk shorter than its header or
// running past its parent (or the block); an object name without its NUL; a point
// or face list longer than its chunk; a point that is not a finite number; a face
// corner not below its object's point count; more than MESH_MAX_INDEXED points in
// all. Work and memory follow `size`.
bool MESH_Read3ds(const uint8_t* bytes, size_t size, S3dsMesh& mesh, CDatString& reason);

// The texture coordinate of each of `count` points: u runs from 0 to 1 over the
// points' x extent, v from 1 at the smallest y to 0 at the largest. Along an axis
// the points do not extend over (all on one value), that coordinate is 0.
void MESH_Project3dsUVs(const VVec3* points, uint32_t count, VVec2* uvs);

// Builds the object set of `mesh` under `file` with the base name `baseName`: each
// point its own vertex with its projected texture coordinate, the normals computed
// by the builder. False (nothing made) when the builder refuses.
bool MESH_Create3dsObjects(ROrbFile* file, const char* baseName, const S3dsMesh& mesh);

// Reads the file held in `bytes` and builds its object set under `file` with the
// base name `baseName`, each point its own vertex with its projected texture
// coordinate, the normals computed by the builder. False, with `reason` and nothing
// made, when the file is damaged (see MESH_Read3ds) or the builder refuses.
bool MESH_Import3ds(ROrbFile* file, const char* baseName, const uint8_t* bytes, size_t size, CDatString& reason);

}  // namespace TRV
