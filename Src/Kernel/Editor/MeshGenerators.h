// The cube and plane generators behind the file commands "CreateCube" and
// "CreatePlane" (menu category "TrvEdFileGenerate"). Each command asks for a base
// name and the sizes in input boxes and hands the mesh to CreateMeshObjects
// (Editor/MeshObjects.h); the functions below are the meshes themselves.
#pragma once

#include <cstdint>

namespace TRV {

class ROrbFile;

// Most segments per side and most texture wraps a plane takes.
constexpr uint32_t MESH_PLANE_MAX_SEGMENTS = 128;
constexpr uint32_t MESH_PLANE_MAX_WRAPS = 128;

// A cube of edge `side` centred on the origin: 8 corners, 36 vertices (each face has
// its own texture corners), 12 triangles, each corner's normal pointing to the
// centre. A negative side mirrors it. False (nothing made) for a side of 0 or one
// that is not finite, or when the builder refuses.
bool MESH_CreateCube(ROrbFile* file, const char* baseName, float side);

// A square plane of edge `size` in y = 0 centred on the origin, cut into `segments`
// x `segments` cells of two triangles, the texture repeated `wraps` times along each
// side; (segments + 1)^2 points, one vertex each. False (nothing made) for a size of
// 0 or not finite, segments or wraps of 0 or above their limits, or when the builder
// refuses.
bool MESH_CreatePlane(ROrbFile* file, const char* baseName, float size, uint32_t segments, uint32_t wraps);

}  // namespace TRV
