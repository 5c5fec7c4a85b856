// The PSK import: a skeletal mesh file becomes, inside one .orb file, the ten
// objects of a skinned model of the studio (bone hierarchy, vertices, triangles
// with one level, bone points, materials, texture coordinates, model, an empty
// scripts object, a blueprint and a level-of-detail object), all named with one
// prefix the user confirms.
//
// One call runs read, checks, prefix, slots, replace choice, skeleton checks,
// confirmation and build, in this order. Nothing in the workspace changes before
// the user has confirmed; every way out before that returns false, which makes the
// import command show "Import aborted.". After the confirmation everything is
// applied and the result is true.
//
// Application thread only (the boxes are modal); no state is kept between calls.
#pragma once

#include <cstdint>
#include <string>

#include "ChunkFile.h"
#include "ImportObjects.h"
#include "Orb/OrbFile.h"

namespace Meshport {

// The class the level-of-detail slot is made from.
inline constexpr const char* kLodInfoClassName = "ROrbLodInfo";

// The ten slots, in build order.
enum EPskSlot : uint32_t {
  PSK_SLOT_HIERARCHY = 0,   // "%sHierarchy", ROrbBoneHierarchy
  PSK_SLOT_VERTICES = 1,    // "%sVertices", ROrbVertices
  PSK_SLOT_TRIANGLES = 2,   // "%sTriangles", ROrbTriangles
  PSK_SLOT_BONE_POINTS = 3, // "%sBonePoints", ROrbBonePoints
  PSK_SLOT_MATERIALS = 4,   // "%sMaterials", ROrbMaterials
  PSK_SLOT_TEX_UV = 5,      // "%sTexUV", ROrbTexUVFrames
  PSK_SLOT_MODEL = 6,       // "%sModel", ROrbModel
  PSK_SLOT_SCRIPTS = 7,     // "%sScripts", ROrbScripts
  PSK_SLOT_BLUEPRINT = 8,   // "%s", ROrbBlueprint
  PSK_SLOT_LOD = 9,         // "%sLod", the class registered as kLodInfoClassName
  PSK_SLOT_COUNT = 10,
};

struct SImportSlot {
  std::string name;
  TRV::RClass* objectClass = nullptr;  // null: the slot is left out (class not registered)
  TRV::ROrbObject* existing = nullptr; // the object of that name and class already in the file
  int32_t listPosition = -1;           // position in the replace list; -1 without an existing object
  bool create = false;                 // to be built (added, or replacing `existing`)
};

// Fills the slots for `prefix`: names, classes, existing objects of `file` and
// their positions in `list`. The last slot's class is the one registered under
// `lodClassName`; when there is none (or it is not an object class) that slot is
// left out of the list and the build, with a log warning.
void PskImportSlots(TRV::ROrbFile* file, const std::string& prefix, const char* lodClassName,
                    SImportSlot (&slots)[PSK_SLOT_COUNT], CReplaceList& list);

// The names of the slots that will be made (those with a class and no existing
// object of theirs, which they would replace): each must be one the object name
// rule (Orb/OrbObjectName.h) takes, and not the name of an object of another
// class in `file`. False, with the reason kept for the abort box
// (ImportRefuse), at the first that is not.
bool PskImportCheckNames(TRV::ROrbFile* file, const SImportSlot (&slots)[PSK_SLOT_COUNT], const char* label);

// The checks made right after reading: every chunk within its limit (ChunkFile.h);
// every vertex's point, triangle's vertices and material, and weight's point and
// bone within their chunks; each point's weights fitting the skin's point record
// (ORB_SkinWeightsFit). False, with one log warning naming the chunk, the record
// and the value, at the first that fails. `label` names the file in the warning.
bool PskImportCheck(const SPskFile& psk, const char* label);

// The skeleton checks, for a hierarchy that will be built: every bone's parent
// below the bone count (bone 0 included, although it is made a root whatever it
// names), and no chain of parents that comes back to its bone or runs longer than
// there are bones. False with the log warning "Aborting import; Bone %d (%s) has
// out-of-bounds parent %d (only %d bones present)" or "Aborting import; Bone %d
// (%s) has circular dependency in ancestry" for the first bone that fails.
bool PskImportCheckSkeleton(const SPskFile& psk);

// The line the confirmation adds for a model of `vertices` vertices, more than the
// render window draws (View/RenderVertex.h): imported and saved, never shown.
std::string PskTooLargeToShowText(uint32_t vertices);

// Imports the file at `path` into `file` (see above). The user answers the boxes
// "Object Prefix", "Replace Objects" (only when objects of the slots' names exist)
// and "Confirm Import".
bool CreateFromPSK(const char* path, TRV::ROrbFile* file, const char* lodClassName = kLodInfoClassName);
// The same for a file already read; `path` gives the default prefix.
bool ImportPsk(const SPskFile& psk, const char* path, TRV::ROrbFile* file,
               const char* lodClassName = kLodInfoClassName);

}  // namespace Meshport
