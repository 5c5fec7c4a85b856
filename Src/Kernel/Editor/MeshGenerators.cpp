// "CreateCube" and "CreatePlane" on .orb files, offered under "TrvEdFileGenerate".
#include "Editor/MeshGenerators.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Core/DatString.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/TypedNumber.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Editor/MeshObjects.h"
#include "Editor/MnuAutoItem.h"
#include "Orb/OrbFile.h"

namespace TRV {

namespace {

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

// What the generators ask, under either caption: a size (any number a float
// holds; 0, which makes no mesh, is refused by the asker) and the counts.
const STypedField kSizeField{0, 0, 0, "size", EFieldHolds::kNumber, -3.4028234663852886e38, 3.4028234663852886e38};
const STypedField kSegmentsField{
    0, 0, 0, "number of segments", EFieldHolds::kWholeNumber, 1.0, double(MESH_PLANE_MAX_SEGMENTS), false, "%d"};
const STypedField kWrapsField{
    0, 0, 0, "number of texture wraps", EFieldHolds::kWholeNumber, 1.0, double(MESH_PLANE_MAX_WRAPS), false, "%d"};
bool DeclareGeneratorQuestions() {
  for (const char* caption : {"Create Cube", "Create Plane"}) {
    FIELD_DeclareQuestion(caption, MESH_BASE_NAME_FIELD);
    FIELD_DeclareQuestion(caption, kSizeField);
  }
  FIELD_DeclareQuestion("Create Plane", kSegmentsField);
  return FIELD_DeclareQuestion("Create Plane", kWrapsField);
}
const bool sGeneratorQuestionsDeclared = DeclareGeneratorQuestions();

// Asks a size. True with it; false when cancelled, and after the box naming an
// answer the generator will not use: one the size's reader refuses, and 0, which
// makes no mesh.
bool AskSize(const char* caption, const char* prompt, float& size) {
  const char* typed = WIN_InputBox(caption, "200.000000", "%s", prompt);
  if (!typed) return false;
  const CDatString text(typed);
  CDatString refusal;
  double number = 0.0;
  if (FIELD_Read(kSizeField, *text, number, refusal) && !IsUsableSize(float(number)))
    refusal.Setf("The size %s is 0, and a mesh needs a size other than 0", *text);
  if (!refusal.GetLength()) {
    size = float(number);
    return true;
  }
  WIN_OkBox(caption, "%s; nothing is made.", *refusal);
  return false;
}

// Asks a count of `field`'s range. True with it; false when cancelled, and after
// the box naming an answer the generator will not use: `tooMany` for a whole
// number above the range (a number past 32 bits included, never wrapped round to
// a small one), else the reader's refusal.
bool AskCount(const char* caption, const char* initial, const char* prompt, const STypedField& field,
              const char* tooMany, uint32_t& count) {
  const char* typed = WIN_InputBox(caption, initial, "%s", prompt);
  if (!typed) return false;
  const CDatString text(typed);
  CDatString refusal;
  double number = 0.0;
  if (FIELD_Read(field, *text, number, refusal)) {
    count = uint32_t(number);
    return true;
  }
  if (NUM_IsWholeText(*text, true) && std::strtod(*text, nullptr) > field.most)
    WIN_OkBox(caption, "%s", tooMany);
  else
    WIN_OkBox(caption, "%s; nothing is made.", *refusal);
  return false;
}

void CreateCubeCommand(RObject* object) {
  const char* const caption = "Create Cube";
  ROrbFile* file = MESH_CommandFile(object);
  CDatString name;
  if (!file || !MESH_AskBaseName(file, caption, "Cube", name)) return;
  float side = 0.0f;
  if (!AskSize(caption, "Please give the desired dimension of the cube sides.", side)) return;
  if (!MESH_CreateCube(file, *name, side))
    WIN_OkBox(caption, "Unable to make the cube \"%s\" (the log says why); nothing is made.", *name);
}

void CreatePlaneCommand(RObject* object) {
  const char* const caption = "Create Plane";
  ROrbFile* file = MESH_CommandFile(object);
  CDatString name;
  if (!file || !MESH_AskBaseName(file, caption, "Plane", name)) return;
  float size = 0.0f;
  if (!AskSize(caption, "Please give the desired dimension of the plane.", size)) return;
  uint32_t segments = 0, wraps = 0;
  if (!AskCount(caption, "8",
                "Please give the number of segments per plane side.\n"
                "The number of triangles is the segment number squared, times two.",
                kSegmentsField, "The number of segments cannot be greater than 128", segments))
    return;
  if (!AskCount(caption, "1", "Please give the number of times to wrap the texture coordinates on the plane.",
                kWrapsField, "The number of texture wraps cannot be greater than 128", wraps))
    return;
  if (!MESH_CreatePlane(file, *name, size, segments, wraps))
    WIN_OkBox(caption, "Unable to make the plane \"%s\" (the log says why); nothing is made.", *name);
}

bool RegisterMeshGeneratorsCommands() {
  RClass* files = ROrbFile::StaticGetClass();
  files->RegisterCommand(&CreateCubeCommand, "void", "CreateCube", "()");
  files->RegisterCommand(&MESH_CommandDisabled, "int", "CreateCube_Disabled", "()");
  files->RegisterCommand(&CreatePlaneCommand, "void", "CreatePlane", "()");
  files->RegisterCommand(&MESH_CommandDisabled, "int", "CreatePlane_Disabled", "()");
  return true;
}

const bool sMeshGeneratorsRegistered = RegisterMeshGeneratorsCommands();

CMnuAutoItem sCubeEntry("TrvEdFileGenerate", "Generate Cube", "CreateCube");
CMnuAutoItem sPlaneEntry("TrvEdFileGenerate", "Generate Plane", "CreatePlane");

}  // namespace

}  // namespace TRV
