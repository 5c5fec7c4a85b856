// Reading PSK (skeletal mesh) and PSA (skeletal animation) files: a sequence of
// chunks, each a 32-byte header (20 bytes of identifier, NUL-padded; 4 of type
// flags; 4 of record size; 4 of record count) followed by that many fixed-size
// records. The chunks are taken in their fixed order, each header holding the id
// and record size given here:
//   PSK: file header "ACTRHEAD" (its 32 bytes only), points "PNTS0000" (12),
//        vertices "VTXW0000" (16), triangles "FACE0000" (12), materials
//        "MATT0000" (88), bones "REFSKELT" (120), weights "RAWWEIGHTS" (12).
//   PSA: file header "ANIMHEAD" (its 32 bytes only), bones "BONENAMES" (120),
//        animation infos "ANIMINFO" (168), keys "ANIMKEYS" (32).
// An id is the text before the first NUL of its 20 bytes; the type flags, and the
// file header's record size and count, are not looked at. A header in the wrong
// place (a count that does not match the records that follow it) thus shows as an
// id that is not the next chunk's. After the last chunk read the file either ends
// or holds whole chunks of other kinds (an id of letters, digits and marks, records
// that end where the next header begins or the file ends), at most 1024 of them;
// they are not read. Every other file is refused, naming the chunk and what in it
// disagreed.
//
// Each chunk becomes one TDatArray of typed records whose element size is the
// record size. Records are decoded field by field from little-endian bytes; bytes
// the importers do not read are kept as they were. After reading, positions and
// rotations are in studio axes: PSK points (x, y, z) become (x, z, -y); PSK bone
// rotations and PSA key rotations go through UnrealToStudioQuat, their positions
// through UnrealToStudioVec3. PSA bone records are kept as read (only their number
// is used).
//
// Each chunk has a most records an import takes (below); a count above it refuses
// the file from the chunk's header, before any record is read.
//
// Every float of every record read (positions, orientations, texture coordinates,
// weights, frame rates) must be a finite number: a file holding one that is not
// (nan, inf, -inf) is refused, naming the record. Indices inside the records
// (point, vertex, material, parent, bone) are not checked here; the importers
// check what they use.
#pragma once

#include <cstdint>
#include <string>

#include "Core/DatArray.h"
#include "Core/Vec.h"
#include "Orb/OrbBonePoints.h"

namespace Meshport {

// A 64-byte name field: the text up to its first NUL, or all 64 characters when it
// has none. Never reads past the field.
std::string ChunkName(const char (&field)[64]);

struct SPskPoint {  // 12 bytes
  float x, y, z;
};

struct SPskVertex {  // 16 bytes
  uint16_t point;    // index into the points
  uint8_t unused0[2];
  float u, v;        // texture coordinates
  uint8_t unused1[4];
};

struct SPskTriangle {  // 12 bytes
  uint16_t vertex[3];  // corners 0, 1, 2
  uint8_t material;    // index into the materials
  uint8_t unused[5];
};

struct SPskMaterial {  // 88 bytes
  char name[64];       // NUL-terminated unless all 64 are used (ChunkName)
  int32_t texture;     // negative: none
  uint32_t flags;
  uint8_t unused[16];
};

struct SPskBone {  // 120 bytes, PSK and PSA
  char name[64];   // see ChunkName
  uint8_t unused0[8];
  uint32_t parent;   // index into the bones
  float quat[4];     // orientation x, y, z, w
  float position[3];  // relative to the parent
  uint8_t unused1[16];
};

struct SPskWeight {  // 12 bytes
  float weight;
  uint32_t point;  // index into the points
  uint32_t bone;   // index into the bones
};

struct SPsaAnimInfo {  // 168 bytes
  char name[64];       // see ChunkName
  uint8_t unused0[64];
  uint32_t boneCount;  // keys per frame
  uint8_t unused1[20];
  float frameRate;     // frames per second
  uint8_t unused2[4];
  uint32_t firstFrame;  // in frames of boneCount keys
  uint32_t frameCount;
};

struct SPsaKey {  // 32 bytes
  float position[3];
  float quat[4];
  uint8_t unused[4];
};

static_assert(sizeof(SPskPoint) == 12 && sizeof(SPskVertex) == 16 && sizeof(SPskTriangle) == 12);
static_assert(sizeof(SPskMaterial) == 88 && sizeof(SPskBone) == 120 && sizeof(SPskWeight) == 12);
static_assert(sizeof(SPsaAnimInfo) == 168 && sizeof(SPsaKey) == 32);

// The most records of each chunk an import takes. Point, vertex and material
// indices are 16-bit in the studio's models; a skeleton has at most 255 bones, for
// the mesh and its animations alike: a frame of bone frames counts the keys it
// keeps in 8-bit fields and the first frame keeps one for every bone, so a
// skeleton of 256 could be imported as a mesh but never animated; a skin's weights are
// found through 16-bit fields (SkinWeightsFit); a level's triangles are bounded
// at sixteen for every vertex a model can index, far more than a mesh of that many
// vertices holds (a closed one has about two a vertex). Each animation becomes an
// object of its own and its keys become bone frames.
inline constexpr uint32_t kMaxPoints = 0x10000;
inline constexpr uint32_t kMaxVertices = 0x10000;
inline constexpr uint32_t kMaxTriangles = 0x100000;
inline constexpr uint32_t kMaxMaterials = 0x10000;
inline constexpr uint32_t kMaxBones = 255;
inline constexpr uint32_t kMaxWeights = TRV::ORB_SKIN_MAX_WEIGHTS;
inline constexpr uint32_t kMaxAnimations = 0x10000;
inline constexpr uint32_t kMaxKeys = uint32_t(1) << 24;

// Refuses (ImportRefuse at warning level, false) a chunk of `count` records above
// `limit`: "the <chunk> chunk holds <count> records; at most <limit> can be
// imported". True when the count is within it.
bool ChunkCountAccepted(const char* label, const char* chunk, uint32_t count, uint32_t limit);

struct SPskFile {
  TRV::TDatArray<SPskPoint> points;
  TRV::TDatArray<SPskVertex> vertices;
  TRV::TDatArray<SPskTriangle> triangles;
  TRV::TDatArray<SPskMaterial> materials;
  TRV::TDatArray<SPskBone> bones;
  TRV::TDatArray<SPskWeight> weights;
};

struct SPsaFile {
  TRV::TDatArray<SPskBone> bones;
  TRV::TDatArray<SPsaAnimInfo> animations;
  TRV::TDatArray<SPsaKey> keys;
};

// Reads the file at path: opened without waiting on it, it must be a regular file
// of at most 4 GiB - 1 bytes, and every chunk header, in order, must be there with
// its id and record size and a record count within the chunk's limit that the
// bytes after it hold, and what follows the last chunk must be whole chunks to the
// file's end; only then are the records read, a piece at a time straight into
// their arrays (the chunks after the last one are never read). False, with every array of out empty,
// when the path is null or any of that fails; each refusal gives its reason
// through ImportRefuse (log line and the import's box). A read that cannot get its
// piece of memory says that memory ran out; the arrays' own memory comes from the
// process allocator, whose exhaustion is reported as every other is.
bool PskFileRead(const char* path, SPskFile& out);
bool PsaFileRead(const char* path, SPsaFile& out);
// The same over bytes in memory (the caller keeps them), under the same rules.
bool PskFileReadFromBytes(const void* bytes, uint64_t size, SPskFile& out);
bool PsaFileReadFromBytes(const void* bytes, uint64_t size, SPsaFile& out);

}  // namespace Meshport
