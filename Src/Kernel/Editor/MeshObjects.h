// The standard object set of a generated or imported static model. The cube and
// plane generators and the 3D Studio import all hand an indexed mesh to
// CreateMeshObjects, which makes, as children of a file and in this order, the
// objects "<base>Hierarchy" (one root bone), "<base>Vertices", "<base>Triangles" (one
// level with its draw batches and adjacency), "<base>BonePoints" (every point on the
// root bone), "<base>Materials" (one material "<base>Material" with the texture
// "default"), "<base>TexUV" (one frame), "<base>Model" naming them, and a blueprint
// named <base> naming the model. The names are not looked at here: the commands
// that make a set ask a base name MESH_SetNameRefused takes, since a second set of
// one name would leave every look-up by name reaching only the first.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/TypedField.h"
#include "Core/Vec.h"

namespace TRV {

class RObject;
class ROrbFile;

// Most entries a 16-bit index can reach: the points, texture coordinates and
// vertices of one model.
constexpr uint32_t MESH_MAX_INDEXED = 0x10000;

// Builds the object set under `file` (see above). The caller keeps the arrays.
//
// `normals` may be null: the normals are then the sums of the unit normals of the
// triangles at each point, made unit length; a point no triangle uses keeps the zero
// vector. They are taken from the triangles' adjacency when it can be built, and
// straight from the triangles when it cannot (a level past the adjacency's 16-bit
// limits), with the same result. Given normals are made unit length (a zero or
// non-finite one becomes the zero vector).
//
// Returns false, with a log line and nothing made, for a null file, a point,
// texture-coordinate or vertex count above MESH_MAX_INDEXED, a null array that a
// non-zero count needs, a vertex whose point or texture coordinate is not below its
// count, or a triangle corner not below the vertex count. Triangle counts have no
// such limit: the draw batches split into as many draws as the 16-bit draw fields
// need.
bool CreateMeshObjects(ROrbFile* file, const char* baseName, uint32_t pointCount, const VVec3* points,
                       const VVec3* normals, uint32_t uvCount, const VVec2* uvs, uint32_t vertexCount,
                       const uint16_t* vertexPoints, const uint16_t* vertexUVs, uint32_t triangleCount,
                       const uint16_t* triangleVertices);

// Why the set of `baseName` cannot be made in `file`: the first of its eight names
// that the object name rule (Orb/OrbObjectName.h) refuses, with the reason, in
// words for a box; null when every one may be made. A second set of one base name
// would put two objects of each name in the file.
const char* MESH_SetNameRefused(ROrbFile* file, const char* baseName);

// What the base name box asks: a name (Core/TypedField.h), the object name rule's
// own kind, read by MESH_AskBaseName before MESH_SetNameRefused. Each command that
// asks one declares it (FIELD_DeclareQuestion) under its box's caption.
inline constexpr STypedField MESH_BASE_NAME_FIELD{0, 0, 0, "object", EFieldHolds::kName};
// Asks the base name of a set in an input box (`caption`, proposing `proposal`)
// until the user gives one MESH_BASE_NAME_FIELD's reader and MESH_SetNameRefused take, and by which every name of
// the set (its material's too) reads as typed (ORB_TypedSpellingRefused), or
// cancels: a refused one (an empty one too) is said in an OK box first. False on
// Cancel.
bool MESH_AskBaseName(ROrbFile* file, const char* caption, const char* proposal, CDatString& name);

// `v` scaled to unit length; the zero vector for a zero or non-finite `v`. Scaled
// down by its largest component first, so that no huge coordinate overflows the
// length.
VVec3 MESH_UnitOrZero(const VVec3& v);

// For the generator and import commands, which run on a file: the file when
// `object` is one that may be modified, else null. The commands ask this themselves,
// as a host or script may run them by name, past their greyed-out menu items.
ROrbFile* MESH_CommandFile(RObject* object);
// The commands' "_Disabled" partner: 1 when MESH_CommandFile gives null, else 0.
int32_t MESH_CommandDisabled(RObject* object);

}  // namespace TRV
