// "CreateCube" and "CreatePlane" on .orb files, offered under "TrvEdFileGenerate".
#include "Editor/MeshGenerators.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/DatString.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/MeshObjects.h"
#include "Editor/MnuAutoItem.h"
#include "Orb/OrbFile.h"

namespace TRV {

namespace {

const char* const kBaseNamePrompt = "Please provide a base name for the entity blueprint and related objects.";

// A usable size: not 0 and finite.
bool IsUsableSize(float size) { return size != 0.0f && std::isfinite(size); }

}  // namespace

bool MESH_CreateCube(ROrbFile* file, const char* baseName, float side) {
  if (!IsUsableSize(side)) return false;
  const float h = side * 0.5f;
  const VVec3 points[8] = {{-h, h, h},  {h, h, h},  {h, -h, h},  {-h, -h, h},
                           {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {-h, -h, -h}};
  VVec3 normals[8];
  for (int k = 0; k < 8; ++k) normals[k] = MESH_UnitOrZero(-points[k]);
  const VVec2 uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  // Per face the corners of its even triangle, then of its odd one.
  static const uint16_t kCorners[12][3] = {{0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}, {4, 5, 1}, {4, 1, 0},
                                           {3, 2, 6}, {3, 6, 7}, {4, 0, 3}, {4, 3, 7}, {1, 5, 6}, {1, 6, 2}};
  static const uint16_t kUVs[2][3] = {{0, 1, 2}, {0, 2, 3}};
  uint16_t vertexPoints[36], vertexUVs[36], triangleVertices[36];
  for (uint16_t t = 0; t < 12; ++t)
    for (uint16_t k = 0; k < 3; ++k) {
      const uint16_t v = uint16_t(3 * t + k);
      vertexPoints[v] = kCorners[t][k];
      vertexUVs[v] = kUVs[t & 1][k];
      triangleVertices[v] = v;
    }
  return CreateMeshObjects(file, baseName, 8, points, normals, 4, uvs, 36, vertexPoints, vertexUVs, 12,
                           triangleVertices);
}

bool MESH_CreatePlane(ROrbFile* file, const char* baseName, float size, uint32_t segments, uint32_t wraps) {
  if (!IsUsableSize(size) || segments == 0 || segments > MESH_PLANE_MAX_SEGMENTS || wraps == 0 ||
      wraps > MESH_PLANE_MAX_WRAPS)
    return false;
  const uint32_t n = segments, side = n + 1, count = side * side;
  const float c = size / float(n), half = size / 2.0f, w = float(wraps);
  std::vector<VVec3> points(count), normals(count);
  std::vector<VVec2> uvs(count);
  std::vector<uint16_t> entries(count);
  for (uint32_t i = 0; i <= n; ++i)
    for (uint32_t k = 0; k <= n; ++k) {
      const uint32_t e = i * side + k;
      points[e] = VVec3(float(k) * c - half, 0.0f, half - float(i) * c);
      // Towards (0, -half, 0): the normals spread like those of a sphere's cap.
      normals[e] = MESH_UnitOrZero(-VVec3(points[e].x, half, points[e].z));
      uvs[e] = VVec2(float(k) * w / float(n), w - float(i) * w / float(n));
      entries[e] = uint16_t(e);
    }
  std::vector<uint16_t> triangles;
  triangles.reserve(size_t(6) * n * n);
  for (uint32_t f = 0; f < n; ++f)
    for (uint32_t j = 0; j < n; ++j) {
      const uint16_t a = uint16_t(f * side + j), b = uint16_t((f + 1) * side + j);
      triangles.insert(triangles.end(), {a, b, uint16_t(a + 1), b, uint16_t(b + 1), uint16_t(a + 1)});
    }
  return CreateMeshObjects(file, baseName, count, points.data(), normals.data(), count, uvs.data(), count,
                           entries.data(), entries.data(), 2 * n * n, triangles.data());
}

namespace {

// A typed count: a whole number; text that is none reads as 0. Negative numbers and
// numbers past 32 bits are returned as UINT32_MAX, above every limit, so that none
// of them wraps round to a small count.
uint32_t ReadCount(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (errno == ERANGE || value < 0 || value > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return uint32_t(value);
}

// Asks the base name; false when cancelled.
bool AskBaseName(const char* caption, const char* proposal, CDatString& name) {
  const char* typed = WIN_InputBox(caption, proposal, "%s", kBaseNamePrompt);
  if (!typed) return false;
  name = typed;
  return true;
}

// Asks a size; 0 when cancelled or when the answer is 0 or no number, 0 also after
// the message naming a number the generator cannot use.
float AskSize(const char* caption, const char* prompt) {
  const char* typed = WIN_InputBox(caption, "200.000000", "%s", prompt);
  if (!typed) return 0.0f;
  float size = 0.0f;
  CDatString refusal;
  if (NUM_ReadTypedFloat(typed, "size", size, refusal)) return size;
  WIN_OkBox(caption, "%s; nothing is made.", *refusal);
  return 0.0f;
}

// Asks a count; 0 when cancelled or 0, 0 also after the message for one above
// `limit`.
uint32_t AskCount(const char* caption, const char* initial, const char* prompt, uint32_t limit, const char* tooMany) {
  const char* typed = WIN_InputBox(caption, initial, "%s", prompt);
  const uint32_t count = typed ? ReadCount(typed) : 0;
  if (count > limit) {
    WIN_OkBox(caption, "%s", tooMany);
    return 0;
  }
  return count;
}

void CreateCubeCommand(RObject* object) {
  ROrbFile* file = MESH_CommandFile(object);
  CDatString name;
  if (!file || !AskBaseName("Create Cube", "Cube", name)) return;
  const float side = AskSize("Create Cube", "Please give the desired dimension of the cube sides.");
  if (side == 0.0f) return;
  MESH_CreateCube(file, *name, side);
}

void CreatePlaneCommand(RObject* object) {
  const char* const caption = "Create Plane";
  ROrbFile* file = MESH_CommandFile(object);
  CDatString name;
  if (!file || !AskBaseName(caption, "Plane", name)) return;
  const float size = AskSize(caption, "Please give the desired dimension of the plane.");
  if (size == 0.0f) return;
  const uint32_t segments = AskCount(caption, "8",
                                     "Please give the number of segments per plane side.\n"
                                     "The number of triangles is the segment number squared, times two.",
                                     MESH_PLANE_MAX_SEGMENTS, "The number of segments cannot be greater than 128");
  if (segments == 0) return;
  const uint32_t wraps =
      AskCount(caption, "1", "Please give the number of times to wrap the texture coordinates on the plane.",
               MESH_PLANE_MAX_WRAPS, "The number of texture wraps cannot be greater than 128");
  if (wraps == 0) return;
  MESH_CreatePlane(file, *name, size, segments, wraps);
}

bool RegisterCommands() {
  RClass* files = ROrbFile::StaticGetClass();
  files->RegisterCommand(&CreateCubeCommand, "void", "CreateCube", "()");
  files->RegisterCommand(&MESH_CommandDisabled, "int", "CreateCube_Disabled", "()");
  files->RegisterCommand(&CreatePlaneCommand, "void", "CreatePlane", "()");
  files->RegisterCommand(&MESH_CommandDisabled, "int", "CreatePlane_Disabled", "()");
  return true;
}

const bool sRegistered = RegisterCommands();

CMnuAutoItem sCubeEntry("TrvEdFileGenerate", "Generate Cube", "CreateCube");
CMnuAutoItem sPlaneEntry("TrvEdFileGenerate", "Generate Plane", "CreatePlane");

}  // namespace

}  // namespace TRV
