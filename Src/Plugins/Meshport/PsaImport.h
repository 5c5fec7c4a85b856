// The PSA import: the animations of a skeletal animation file become bone-frames
// objects of the .orb file the command runs on, bound to a bone hierarchy the user
// picks, and, when the user also picks an entity scripts object, one new script per
// new animation that plays it through the ability class "AApplyBoneFrames".
//
// One call runs read, checks, prefix, hierarchy, scripts, existing objects, replace
// choice, confirmation and build, in this order. Nothing in the workspace changes
// before the confirmation; a false result means the import stopped before it.
//
// Application thread only (the boxes are modal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ChunkFile.h"
#include "Orb/OrbFile.h"

namespace TRV {
class RObject;
}

namespace Meshport {

// The ability class the new scripts play the animations with.
inline constexpr const char* kApplyBoneFramesClassName = "AApplyBoneFrames";

// The number of bone records of the file being imported, for the hierarchy
// filter; set before the "Choose Hierarchy" box and kept until the next import.
extern uint32_t sPsaBoneCount;

// Filter of "Choose Hierarchy": a bone hierarchy whose "BoneCount" equals
// sPsaBoneCount.
bool IsMatchingHierarchy(TRV::RObject* object);
// Filter of "Choose Scripts": an entity scripts object.
bool IsScriptsObject(TRV::RObject* object);

// The most keys the animations of a file may build from together when the file
// itself holds fewer: animations may share keys, but each builds its own frames.
inline constexpr uint64_t kPsaSharedKeyLimit = uint64_t(1) << 20;

// Why an animation is left out of an import (named in the confirmation); kKept
// for one that imports.
enum class EPsaLeftOut : uint8_t {
  kKept,
  kTooManyBones,  // more than kMaxBones bones: frame 0 would count more keys than its 8-bit field holds
  kNoBones,       // no bones: nothing to play
  kBoneCount,     // a bone count other than the file's bone records: not this skeleton's animation
  kNoFrames,      // no frames: nothing to play
  kSameName,      // the name of an animation before it, letter case aside: one object would take both
  kBadName,       // the prefix and its name make a name no object may have (Orb/OrbObjectName.h)
  kNameTaken,     // an object of another type in the file has that name
  kCount
};

// The checks made right after reading: every chunk within its limit (ChunkFile.h),
// and an animation whose frames reach past the key chunk refuses the whole file
// (false, with a log warning naming it); an animation without bones counts one key
// a frame here. So does a file whose animations (those not left out) build from
// more keys together than the file holds and than kPsaSharedKeyLimit, with a
// warning naming the file, and a file without animations. An animation of more
// than kMaxBones bones, of no bones or of a bone count other than the file's bone
// records, of no frames, or of the name of an animation before it, is marked in
// `leftOut` (one entry per animation) with a log line; the others import, and the
// confirmation names those left out. A file whose every animation is left out is
// refused.
bool PsaImportCheck(const SPsaFile& psa, const char* label, std::vector<EPsaLeftOut>& leftOut);

// The most names of left-out animations the confirmation shows on each line.
inline constexpr size_t kPsaLeftOutNamed = 8;
// The text of "Confirm Import": the counts of the animations added, replaced and
// kept, and, for each reason some are left out for, a line with their count and
// their first kPsaLeftOutNamed names. `leftOut` holds each animation's name and
// reason (kKept ones are passed over); `skeletonBones` is the file's bone records.
// `scriptsNotAdded` names the new animations whose script the chosen scripts
// object has already (a second script of one name would never be found by it):
// they are added without one, and a line says so.
std::string PsaConfirmationText(int added, int replaced, int kept,
                                const std::vector<std::pair<std::string, EPsaLeftOut>>& leftOut,
                                uint32_t skeletonBones, const std::vector<std::string>& scriptsNotAdded = {});

// Imports the file at `path` into `file` (see above). The user answers the boxes
// "Object Prefix", "Choose Hierarchy", "Choose Scripts", "Replace Objects" (only
// when animations of the new names exist) and "Confirm Import".
bool CreateFromPSA(const char* path, TRV::ROrbFile* file, const char* abilityClassName = kApplyBoneFramesClassName);
// The same for a file already read; `path` gives the default prefix.
bool ImportPsa(const SPsaFile& psa, const char* path, TRV::ROrbFile* file,
               const char* abilityClassName = kApplyBoneFramesClassName);

}  // namespace Meshport
