// The commands of the workspace menus on ragdoll objects, registered on the
// ragdoll class when the library loads and run by name on the chosen object:
//
//   "BuildFromHierarchy"   one None solid per bone of a chosen bone hierarchy, of
//                          mass base / depth (a root has depth 1), and one hinge
//                          (-30 to 30 degrees about Z) per bone with a parent,
//                          linking the bone to its parent; existing solids and
//                          joints are replaced only when the user agrees, and the
//                          solids' masses may be rebuilt instead; a base mass
//                          below 1 is 1, one no float holds is named in a box
//   "ScaleMasses"          every solid's mass times a factor (at least 0.0001);
//                          an answer that is no finite number above 0 is
//                          refused and asked again, and a factor that would
//                          take a mass past the float range changes nothing
//   "CopySolidsFromRagdoll", "CopyJointsFromRagdoll"
//                          the solids or joints of a chosen ragdoll, optionally
//                          with one bone-name prefix replaced by another
//
// "BuildFromHierarchy_Disabled" and "ScaleMasses_Disabled" answer 1 while the
// object may not be modified, and the two commands then do nothing; the copy
// commands have no partner and are always offered. Every command asks through the
// toolkit's modal boxes and the Select Entry box (Orb/OrbEditorServices.h); a
// cancelled choice or mass ends it before anything changes.
//
// Application thread only.
#pragma once

namespace TRV {

class RObject;

// Select Entry filters: whether `object` is a bone hierarchy, a ragdoll.
bool RagdollIsBoneHierarchy(RObject* object);
bool RagdollIsRagdoll(RObject* object);

}  // namespace TRV
