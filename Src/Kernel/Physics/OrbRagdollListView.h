// The list of a ragdoll's edit page ("WOrbRagdollListView"): one row per solid or
// per joint of the ragdoll, in array order, eight columns, no buttons. A double or
// a right click on a cell changes that cell's value: it toggles, asks for the new
// value in an input box, or first offers the cell's parts or choices in a popup
// menu. Each change is written into the record in place, the row is filled again
// and the object is flagged modified.
//
// Solids:  Index, Enabled, ParentBone, SolidType, Dimensions, Position, Rotation,
//          Mass.
// Joints:  Index, Enabled, ParentBone, JointType, LinkBones, Position, Rotation,
//          Parameters.
// Column 0 offers "Create New Solid" / "Create New Joint" anywhere, and
// "Delete Solid" / "Delete Joint" on a row; a new record is disabled. Rotations
// show and take roll, pitch and yaw in degrees (Physics/RagdollRotation.h). A
// stiffness of the largest float shows as "Infinite"; a negative answer for a
// stiffness stores it. Type values no table knows (only damaged files hold them)
// show as "Unknown (n)" and offer no dimension or parameter menu.
//
// A row's user value is its record's index + 1 (0: no record). The list holds the
// ragdoll weakly: once the object is gone the clicks do nothing. Records added or
// removed by others (the ragdoll commands, the data released and read again) are
// not followed, but a click never acts on a row whose record is past the arrays:
// it refills the list instead. An object that refuses modification ignores clicks.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatString.h"
#include "Core/ListView.h"
#include "Core/RefPtr.h"

namespace TRV {

class ROrbRagdoll;
class RObject;

class WOrbRagdollListView : public WListView {
  TRV_DECLARE_CLASS(WOrbRagdollListView, WClass)

 public:
  WOrbRagdollListView() = default;
  ~WOrbRagdollListView() override = default;
  WOrbRagdollListView(const WOrbRagdollListView&) = delete;
  WOrbRagdollListView& operator=(const WOrbRagdollListView&) = delete;

  // Adds the full-row, sub-item image and grid-line styles, the object image list
  // (small images) and the mode's eight columns, sized by the control's width now;
  // then holds `object` (when it is a ragdoll) and fills the rows. True.
  bool ListSetup(RObject* object, bool jointsMode);
  // Empties the list and, when the ragdoll and its data are there, adds one row per
  // record of the mode. The number of rows made.
  uint32_t ListRefill();
  // Fills the eight cells of `row` (1-based) from its record. False, changing
  // nothing, for row 0, no ragdoll or data, user value 0 or a record index not
  // below the count.
  bool ListFormatSolid(uint32_t row);
  bool ListFormatJoint(uint32_t row);

  // Double and right clicks edit the cell under the mouse; then WListView's.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;

  // Asks for a float in the input box "Change <name>", starting from `value`
  // printed with "%f"; `hint` (null: none) is a second line of the prompt. OK on
  // a number: `value` is the answer as atof reads it and true; an answer that is
  // no finite number ("abc", "nan", "inf", "1e39") is refused in an OK box of the
  // same caption and asked again; Cancel: false, `value` unchanged.
  static bool PromptFloat(float& value, const char* name, const char* hint);
  // The same for a text, starting from `text`.
  static bool PromptString(CDatString& text, const char* name, const char* hint);

  // The ragdoll shown; null when none or gone.
  ROrbRagdoll* GetRagdoll();
  bool ListIsJointsMode() const { return mJointsMode; }

 private:
  friend struct SRagdollListActions;

  CRefPtr mRagdoll;          // the ROrbRagdoll
  bool mJointsMode = false;  // rows are joints, else solids
};

}  // namespace TRV
