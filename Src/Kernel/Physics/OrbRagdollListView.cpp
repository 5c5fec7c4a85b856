/*
 * Shows a ragdoll's solids or its joints as rows of a list control, and edits a cell on a double
 * or right click. ListSetup makes the columns, holds the ragdoll weakly and calls ListRefill.
 * ListRefill adds one row per record, tagged with the record's index + 1, and ListFormatSolid or
 * ListFormatJoint turns that record into eight cell texts through the text helpers. Clicks reach
 * ControlOnWmNotify and go to SRagdollListActions, which picks an action by column and asks
 * through popup menus or PromptFloat/PromptString. It then looks the record up again by index
 * before writing, reformats the row and marks the ragdoll modified.
 */
#include "Physics/OrbRagdollListView.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Core/DatString.h"
#include "Core/ImageList.h"
#include "Core/PopupMenu.h"
#include "Core/Str.h"
#include "Core/TypedField.h"
#include "Core/WinApp.h"
#include "Core/WinBoxes.h"
#include "Orb/OrbImageList.h"
#include "Physics/OrbRagdoll.h"
#include "Physics/RagdollRotation.h"
#include "win32/Windows.h"

namespace TRV {

// StaticClassInit ties this class to the stock WC_LISTVIEWA window class, so the window behaves as
// a standard list-view control.
TRV_IMPLEMENT_CLASS_RECORD(WOrbRagdollListView, WListView, WClass)
TRV_IMPLEMENT_CLASS_NEW(WOrbRagdollListView)
void WOrbRagdollListView::StaticClassInit() { sClass->WindowClassRegisterExisting(WC_LISTVIEWA); }

namespace {

// Widths are not fractions of a whole: share is multiplied by the control's pixel width at set-up.
// The solid shares sum to 1.525 and the joint shares to 3.055, so columns run past the visible
// area; a 400-pixel list gets a 592-pixel Parameters column.
struct SColumn {
  const char* title;
  double share;  // of the list's width when the columns are made
};

// A column's position is the cell number that the Format functions write and Act switches on.
// Columns 0–2, 5 and 6 mean the same in both modes, while 3, 4 and 7 differ.
const SColumn kSolidColumns[] = {{"Index", 0.075},     {"Enabled", 0.1},   {"ParentBone", 0.2},
                                 {"SolidType", 0.15},  {"Dimensions", 0.3}, {"Position", 0.3},
                                 {"Rotation", 0.3},    {"Mass", 0.1}};
const SColumn kJointColumns[] = {{"Index", 0.075},    {"Enabled", 0.1},   {"ParentBone", 0.2},
                                 {"JointType", 0.15}, {"LinkBones", 0.45}, {"Position", 0.3},
                                 {"Rotation", 0.3},   {"Parameters", 1.48}};
constexpr uint32_t kColumnCount = 8;
// Keeps both tables at the eight entries the ListSetup loop and the cell numbers assume.
static_assert(std::size(kSolidColumns) == kColumnCount && std::size(kJointColumns) == kColumnCount);

// The index into each table is the stored type value: TypeName reads it and the Type menu writes
// the chosen index back. The order must therefore follow the enum values the switches test.
const char* const kSolidTypes[] = {"None", "Sphere", "Cylinder", "Capsule", "Box"};
const char* const kJointTypes[] = {"Unassigned", "BallSocket", "Universal", "Hinge", "ConeLimit", "Skeletal"};
// Used both as TypeName's bound and as the Type menu's loop end.
constexpr uint32_t kSolidTypeCount = uint32_t(std::size(kSolidTypes));
constexpr uint32_t kJointTypeCount = uint32_t(std::size(kJointTypes));

// Also supplies the suffix of dimension and position prompt names.
const char* const kAxisNames[] = {"X", "Y", "Z"};
const char* const kRotationNames[] = {"Roll", "Pitch", "Yaw"};
// Second prompt line shown only for stiffness entries.
const char* const kStiffnessHint = "Enter a negative number for infinite stiffness.";

// Only damaged files hold types beyond the tables; their number is shown.
CDatString TypeName(const char* const* names, uint32_t count, uint32_t type) {
  CDatString text;
  // With five solid types, a type of 7 gives "Unknown (7)". The cast through int32_t prints a
  // value with its top bit set as negative, so 0xFFFFFFFF shows as "Unknown (-1)".
  if (type < count)
    text = names[type];
  else
    text.Setf("Unknown (%d)", int(int32_t(type)));
  return text;
}

// Compares the exact bits with the largest finite float, so a stiffness one step below it still
// shows as a number.
bool IsInfinite(float stiffness) { return std::bit_cast<uint32_t>(stiffness) == 0x7F7FFFFFu; }

CDatString StiffnessText(float stiffness) {
  CDatString text;
  if (IsInfinite(stiffness))
    text = "Infinite";
  else
    text.Setf("%f", stiffness);
  return text;
}

// Angles as shown: degrees, with a zero never printed as "-0".
VVec3 ShownAngles(const VEulers3& radians) {
  // Adding +0.0f turns -0.0f into +0.0f under default rounding and leaves every other value as it
  // was.
  return VVec3(RagdollDegrees(radians.roll) + 0.0f, RagdollDegrees(radians.pitch) + 0.0f,
               RagdollDegrees(radians.yaw) + 0.0f);
}

CDatString PositionText(const VCoords3& coords) {
  CDatString text;
  text.Setf("X=%.3f, Y=%.3f, Z=%.3f", coords.origin.x, coords.origin.y, coords.origin.z);
  return text;
}

CDatString RotationText(const VCoords3& coords) {
  // The axes are stored, not the angles, so roll, pitch and yaw are recovered in radians from the
  // axes each time and then converted to degrees.
  const VVec3 shown = ShownAngles(RagdollRollPitchYaw(coords.axes));
  CDatString text;
  text.Setf("Roll=%.2f, Pitch=%.2f, Yaw=%.2f", shown.x, shown.y, shown.z);
  return text;
}

// Types without a case, None and unknown values, leave the cell empty. Only the first one, two or
// three Dimensions entries are printed.
CDatString DimensionsText(const SOrbRagdollSolid& solid) {
  const float* d = solid.Dimensions;
  CDatString text;
  switch (EOrbRagdollSolidType(solid.SolidType)) {
    case EOrbRagdollSolidType::Sphere: text.Setf("Radius=%.3f", d[0]); break;
    case EOrbRagdollSolidType::Cylinder:
    case EOrbRagdollSolidType::Capsule: text.Setf("Radius=%.3f, Height=%.3f", d[0], d[1]); break;
    case EOrbRagdollSolidType::Box: text.Setf("X=%.3f, Y=%.3f, Z=%.3f", d[0], d[1], d[2]); break;
    default: break;
  }
  return text;
}

// Parameter slots used per type, matching the menu tables below: Hinge uses 0–5, ConeLimit 0, 2
// and 6, Skeletal 0–4, 6 and 7. Other types show an empty cell.
CDatString ParametersText(const SOrbRagdollJoint& joint) {
  const float* p = joint.Parameters;
  CDatString text;
  switch (EOrbRagdollJointType(joint.JointType)) {
    case EOrbRagdollJointType::Hinge:
      // StiffnessText returns a temporary; the pointer taken with * stays valid until the end of
      // the full expression, which covers the Setf call.
      text.Setf("LowerLimit={Angle=%.2f, Stiffness=%s, Restitution=%f}", p[0], *StiffnessText(p[2]), p[4]);
      text.Appendf(", UpperLimit={Angle=%.2f, Stiffness=%s, Restitution=%f}", p[1], *StiffnessText(p[3]), p[5]);
      break;
    case EOrbRagdollJointType::ConeLimit:
      text.Setf("Angle=%.2f, Stiffness=%s, Damping=%f", p[0], *StiffnessText(p[2]), p[6]);
      break;
    case EOrbRagdollJointType::Skeletal:
      text.Setf("ConePrimaryAngle=%.2f, ConeSecondaryAngle=%.2f, ConeStiffness=%s, ConeDamping=%f", p[0], p[1],
                *StiffnessText(p[2]), p[6]);
      text.Appendf(", TwistAngle=%.2f, TwistStiffness=%s, TwistDamping=%f", p[4], *StiffnessText(p[3]), p[7]);
      break;
    default: break;
  }
  return text;
}

// One entry of a joint's parameter menu: under the entry `group` (null: the top
// menu), "<label> = <value>", editing Parameters[element] under `name`.
struct SParamEntry {
  const char* group;
  const char* label;
  uint32_t element;
  // The prompt's name. It leaves out the group, so both hinge limits ask "Change Angle".
  const char* name;
};

// Entries of one group must be consecutive: Parameters starts a new submenu whenever an entry's
// group differs from the previous group.
const SParamEntry kHingeEntries[] = {
    {"LowerLimit", "Angle", 0, "Angle"}, {"LowerLimit", "Stiffness", 2, "Stiffness"},
    {"LowerLimit", "Restitution", 4, "Restitution"}, {"UpperLimit", "Angle", 1, "Angle"},
    {"UpperLimit", "Stiffness", 3, "Stiffness"}, {"UpperLimit", "Restitution", 5, "Restitution"},
};
const SParamEntry kConeEntries[] = {
    {nullptr, "Angle", 0, "Angle"}, {nullptr, "Stiffness", 2, "Stiffness"}, {nullptr, "Damping", 6, "Damping"}};
const SParamEntry kSkeletalEntries[] = {
    {nullptr, "ConePrimaryAngle", 0, "Angle"},   {nullptr, "ConeSecondaryAngle", 1, "Angle"},
    {nullptr, "ConeStiffness", 2, "Stiffness"},  {nullptr, "ConeDamping", 6, "Damping"},
    {nullptr, "TwistAngle", 4, "Angle"},         {nullptr, "TwistStiffness", 3, "Stiffness"},
    {nullptr, "TwistDamping", 7, "Damping"},
};

// Parameters[2] and [3] are stiffnesses for every type that has them.
bool IsStiffness(uint32_t element) { return element == 2 || element == 3; }

// A popup menu whose entries carry a choice number from 1.
class CChoiceMenu {
 public:
  // The returned entry can serve as another entry's parent. The choice becomes the item's user
  // value, so a choice of 0 cannot be told apart from a dismissed menu.
  uint32_t Add(uint32_t parent, const char* text, uintptr_t choice) {
    const uint32_t entry = mMenu.MenuAddItem(parent, text, true, false);
    mMenu.MenuSetItemUserValue(entry, choice);
    return entry;
  }
  // The choice made; 0 when the menu was dismissed (or is empty).
  uintptr_t Show(WWindow* owner) {
    uintptr_t choice = 0;
    // choice keeps 0 unless MenuPopup reports a pick.
    return mMenu.MenuPopup(owner, &choice) ? choice : 0;
  }

 private:
  RWinPopupMenu mMenu;
};

}  // namespace

// --- Rows ---------------------------------------------------------------------

ROrbRagdoll* WOrbRagdollListView::GetRagdoll() { return ObjCast<ROrbRagdoll>(mRagdoll.GetObject()); }

// Always returns true, even without a window handle or a ragdoll.
bool WOrbRagdollListView::ListSetup(RObject* object, bool jointsMode) {
  HWND hwnd = WindowGetHandle();
  const DWORD styles = LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES;
  if (hwnd) SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
  RECT rect{};
  if (hwnd) GetWindowRect(hwnd, &rect);
  // Without a handle the rect stays zero, so every column is created 0 pixels wide.
  const double width = double(rect.right - rect.left);
  if (RWinImageList* images = ORB_GetImageList()) ListSetImageList(images, true);
  // Cells are filled by column number: a second set-up keeps the first columns.
  if (ListGetColumnCount() == 0) {
    const SColumn* columns = jointsMode ? kJointColumns : kSolidColumns;
    for (uint32_t i = 0; i < kColumnCount; ++i) ListAddColumn(columns[i].title, uint32_t(width * columns[i].share));
  }
  // A non-ragdoll object clears the reference; the mode is then kept and the existing rows stay as
  // they were.
  mRagdoll.Set(ObjCast<ROrbRagdoll>(object));
  if (mRagdoll.GetObject()) {
    mJointsMode = jointsMode;
    ListRefill();
  }
  return true;
}

// Rows are rebuilt from scratch, so row n ends up holding record n-1.
uint32_t WOrbRagdollListView::ListRefill() {
  if (ListGetItemCount() > 0) ListDeleteAllItems();
  ROrbRagdoll* ragdoll = GetRagdoll();
  ROrbRagdollData* data = ragdoll ? ragdoll->RagdollGetData(false) : nullptr;
  if (!data) return 0;
  const uint32_t count = mJointsMode ? data->RagdollGetJoints().GetCount() : data->RagdollGetSolids().GetCount();
  uint32_t made = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t row = ListAddItem();
    // ListAddItem returns 0 on failure; filling stops there, and the return value shows how many
    // rows were made.
    if (!row) break;
    // Stores index + 1 so that a user value of 0 can mean "no record".
    ListSetItemUserValue(row, i + 1);
    if (mJointsMode)
      ListFormatJoint(row);
    else
      ListFormatSolid(row);
    ++made;
  }
  return made;
}

namespace {

// The record of `row` among `records`; null for a row without a user value or
// whose record index is not below the count.
template <typename R>
R* RowRecord(WListView* list, uint32_t row, TDatArray<R>& records, uint32_t& index) {
  const uintptr_t value = list->ListGetItemUserValue(row);
  // The subtraction is unsigned, but 0 is rejected first. For example, a value of 3 with two
  // records gives index 2, which is not below 2, so the result is null.
  if (value == 0 || value - 1 >= records.GetCount()) return nullptr;
  index = uint32_t(value - 1);
  return &records[index];
}

// The cells solids and joints fill alike: index, enabled, bone, position, rotation.
template <typename R>
void FormatCommonCells(WListView* list, uint32_t row, uint32_t index, const R& record) {
  CDatString text;
  text.Setf("%d", int(index));
  list->ListSetItemText(row, 0, *text);
  list->ListSetItemText(row, 1, record.Flags & RAGDOLL_FLAG_DISABLED ? "No" : "Yes");
  list->ListSetItemText(row, 2, *record.ParentBone);
  list->ListSetItemText(row, 5, *PositionText(record.Coords));
  list->ListSetItemText(row, 6, *RotationText(record.Coords));
}

}  // namespace

bool WOrbRagdollListView::ListFormatSolid(uint32_t row) {
  ROrbRagdoll* ragdoll = GetRagdoll();
  // Row 0 short-circuits before the data is fetched.
  ROrbRagdollData* data = row && ragdoll ? ragdoll->RagdollGetData(false) : nullptr;
  uint32_t index = 0;
  const SOrbRagdollSolid* solid = data ? RowRecord(this, row, data->RagdollGetSolids(), index) : nullptr;
  if (!solid) return false;
  FormatCommonCells(this, row, index, *solid);
  ListSetItemText(row, 3, *TypeName(kSolidTypes, kSolidTypeCount, solid->SolidType));
  ListSetItemText(row, 4, *DimensionsText(*solid));
  CDatString mass;
  mass.Setf("%.3f", solid->Mass);
  ListSetItemText(row, 7, *mass);
  return true;
}

bool WOrbRagdollListView::ListFormatJoint(uint32_t row) {
  ROrbRagdoll* ragdoll = GetRagdoll();
  ROrbRagdollData* data = row && ragdoll ? ragdoll->RagdollGetData(false) : nullptr;
  uint32_t index = 0;
  const SOrbRagdollJoint* joint = data ? RowRecord(this, row, data->RagdollGetJoints(), index) : nullptr;
  if (!joint) return false;
  FormatCommonCells(this, row, index, *joint);
  ListSetItemText(row, 3, *TypeName(kJointTypes, kJointTypeCount, joint->JointType));
  CDatString links;
  // Bone names are quoted so that empty names stay visible as "".
  links.Setf("First=\"%s\", Second=\"%s\"", *joint->LinkBones.First, *joint->LinkBones.Second);
  ListSetItemText(row, 4, *links);
  ListSetItemText(row, 7, *ParametersText(*joint));
  return true;
}

// --- Prompts ------------------------------------------------------------------

namespace {
// A cell's value, asked in the box "Change <the value's name>": a float value is
// any number a float holds, a string value any text.
const STypedField kFloatValueField{
    0, 0, 0, "float value", EFieldHolds::kNumber, -3.4028234663852886e38, 3.4028234663852886e38, false, "%f"};
const STypedField kStringValueField{0, 0, 0, "string value", EFieldHolds::kFreeText};
// Runs once during static initialisation through sCellQuestionsDeclared, before any prompt can use
// either field.
bool DeclareCellQuestions() {
  FIELD_DeclareQuestion("Change %s", kFloatValueField);
  return FIELD_DeclareQuestion("Change %s", kStringValueField);
}
const bool sCellQuestionsDeclared = DeclareCellQuestions();
}  // namespace

bool WOrbRagdollListView::PromptFloat(float& value, const char* name, const char* hint) {
  CDatString caption, initial;
  caption.Setf("Change %s", name);
  initial.Setf("%f", value);
  // Asked until the reader takes the answer: "nan", "inf" or "1e39" would be
  // stored, drawn and saved as they are, and "2kg" stored as 2.
  STypedField asked = kFloatValueField;
  // A copy carries the cell's name, leaving the shared field unchanged.
  asked.name = name;
  for (;;) {
    const char* answer = WIN_InputBox(*caption, *initial, "Please type in a new float value for \"%s\".\n%s", name,
                                      hint ? hint : "");
    // A null answer means Cancel, and value is left untouched.
    if (!answer) return false;
    CDatString refusal;
    double number = 0.0;
    if (FIELD_Read(asked, answer, number, refusal)) {
      // The double read is narrowed to float only after FIELD_Read accepts it.
      value = float(number);
      return true;
    }
    // After the refusal the loop asks again, starting from the original initial text rather than
    // the rejected answer.
    WIN_OkBox(*caption, "\"%s\" is not a number.\nPlease type in a number such as 1.5 or -2.", answer);
  }
}

// Asks once through FIELD_Ask; the numeric output is not used for text. text changes only when the
// box is confirmed.
bool WOrbRagdollListView::PromptString(CDatString& text, const char* name, const char* hint) {
  CDatString caption;
  caption.Setf("Change %s", name);
  STypedField asked = kStringValueField;
  asked.name = name;
  CDatString typed;
  double unused = 0.0;
  if (!FIELD_Ask(asked, *caption, *text,
                 STR_Va("Please type in a new string value for \"%s\".\n%s", name, hint ? hint : ""), typed, unused))
    return false;
  text = typed;
  return true;
}

// --- Clicks -------------------------------------------------------------------

// The click handling. Every menu and input box lets the program run on, so after
// each one the record is looked up again by its index: the data may have been
// released, changed or the ragdoll destroyed meanwhile. A record index at or past
// the count (rows older than the data) refills the list and ends the action.
struct SRagdollListActions {
  typedef WOrbRagdollListView V;

  // Looked up on every call rather than cached, because any prompt in between may free the data or
  // the ragdoll.
  static ROrbRagdollData* Data(V* v) {
    ROrbRagdoll* ragdoll = v->GetRagdoll();
    return ragdoll ? ragdoll->RagdollGetData(false) : nullptr;
  }

  static uint32_t Count(V* v) {
    ROrbRagdollData* data = Data(v);
    if (!data) return 0;
    return v->mJointsMode ? data->RagdollGetJoints().GetCount() : data->RagdollGetSolids().GetCount();
  }

  // Whether record `index` of the mode is there; when not, the list is made again.
  static bool Present(V* v, uint32_t index) {
    // Callers must stop when this is false: the rows have been rebuilt and their row number may no
    // longer match.
    if (Data(v) && index < Count(v)) return true;
    v->ListRefill();
    return false;
  }

  static SOrbRagdollSolid* Solid(V* v, uint32_t index) {
    return Present(v, index) ? &Data(v)->RagdollGetSolids()[index] : nullptr;
  }
  static SOrbRagdollJoint* Joint(V* v, uint32_t index) {
    return Present(v, index) ? &Data(v)->RagdollGetJoints()[index] : nullptr;
  }
  // Returns the Coords of whichever record type the mode shows, so Position and Rotation serve
  // both modes.
  static VCoords3* Coords(V* v, uint32_t index) {
    if (!Present(v, index)) return nullptr;
    ROrbRagdollData* data = Data(v);
    return v->mJointsMode ? &data->RagdollGetJoints()[index].Coords : &data->RagdollGetSolids()[index].Coords;
  }

  static void Format(V* v, uint32_t row) {
    if (v->mJointsMode)
      v->ListFormatJoint(row);
    else
      v->ListFormatSolid(row);
  }

  // A record of `row` was changed.
  static void Changed(V* v, uint32_t row) {
    // The row is reformatted from the current record before the ragdoll is flagged; a vanished
    // ragdoll just skips the flag.
    Format(v, row);
    if (ROrbRagdoll* ragdoll = v->GetRagdoll()) ragdoll->OrbObjSetModified();
  }

  // Asks for the float `locate` finds (null: the record is gone) and stores a
  // different answer. A stiffness starts from -1 when infinite, and a negative
  // answer makes it infinite.
  template <typename Locate>
  static void EditFloat(V* v, uint32_t row, const char* name, bool stiffness, Locate locate) {
    // locate runs twice, before and after the prompt, so the pointer written to is never one taken
    // before the program ran on.
    float* field = locate();
    if (!field) return;
    float value = stiffness && IsInfinite(*field) ? -1.0f : *field;
    if (!V::PromptFloat(value, name, stiffness ? kStiffnessHint : nullptr)) return;
    // For example, answering -5 for a stiffness stores the infinite value.
    if (stiffness && value < 0.0f) value = RAGDOLL_INFINITE_STIFFNESS;
    field = locate();
    // Compares bits, so 0 and -0 count as different, and re-entering the current value, such as -1
    // for an infinite stiffness, changes nothing and leaves the modified flag alone.
    if (!field || std::bit_cast<uint32_t>(*field) == std::bit_cast<uint32_t>(value)) return;
    *field = value;
    Changed(v, row);
  }

  template <typename Locate>
  static void EditName(V* v, uint32_t row, const char* name, Locate locate) {
    COrbRefString* field = locate();
    if (!field) return;
    // Copies the current name, so the prompt starts from it and the comparison after the prompt
    // has a stable old value.
    CDatString text(**field);
    if (!V::PromptString(text, name, nullptr)) return;
    field = locate();
    if (!field || text == **field) return;
    *field = *text;
    Changed(v, row);
  }

  // Column 0: create a record, or delete the one hit. True when it selected a row.
  static bool Index(V* v, bool hit, uint32_t index) {
    CChoiceMenu menu;
    // Choices start at 1 because 0 means the menu was dismissed.
    enum : uintptr_t { kCreate = 1, kDelete = 2 };
    menu.Add(0, v->mJointsMode ? "Create New Joint" : "Create New Solid", kCreate);
    if (hit) menu.Add(0, v->mJointsMode ? "Delete Joint" : "Delete Solid", kDelete);
    const uintptr_t choice = menu.Show(v);
    ROrbRagdollData* data = Data(v);
    if (choice == kCreate && data) {
      const uint32_t before = Count(v);
      uint32_t added;
      if (v->mJointsMode) {
        TDatArray<SOrbRagdollJoint>& joints = data->RagdollGetJoints();
        // AddDefault returns the index of the new element, which becomes its row's user value + 1.
        added = joints.AddDefault(1);
        joints[added].Flags = RAGDOLL_FLAG_DISABLED;
      } else {
        TDatArray<SOrbRagdollSolid>& solids = data->RagdollGetSolids();
        added = solids.AddDefault(1);
        solids[added].Flags = RAGDOLL_FLAG_DISABLED;
      }
      // Rows older than the data would put the new one at the wrong place.
      if (v->ListGetItemCount() != before) {
        v->ListRefill();
      } else {
        // With rows matching the data, the new row is appended last. For example, with 3 rows and
        // 3 joints, added is 3, the new row is 4 and its user value is 4.
        const uint32_t row = v->ListAddItem();
        v->ListSetItemUserValue(row, added + 1);
      }
      // Passes added + 1 as the row number, relying on row n holding record n-1 after the append
      // or refill.
      Changed(v, added + 1);
      v->ListSetSelected(added + 1);
      return true;
    }
    // Present refills and refuses if the record vanished while the menu was open.
    if (choice == kDelete && hit && Present(v, index)) {
      if (v->mJointsMode)
        data->RagdollGetJoints().Remove(index);
      else
        data->RagdollGetSolids().Remove(index);
      v->ListRefill();
      if (ROrbRagdoll* ragdoll = v->GetRagdoll()) ragdoll->OrbObjSetModified();
      const uint32_t left = Count(v);
      // Keeps the selection near the deleted row. Deleting index 0 of 3 leaves 2 and selects row
      // 1, the old index 1; deleting index 2 of 3 selects row 2, the new last row.
      if (left > 0) v->ListSetSelected(index < left ? index + 1 : left);
      return true;
    }
    return false;
  }

  static void Enabled(V* v, uint32_t row, uint32_t index) {
    uint32_t* flags = nullptr;
    if (v->mJointsMode) {
      if (SOrbRagdollJoint* joint = Joint(v, index)) flags = &joint->Flags;
    } else if (SOrbRagdollSolid* solid = Solid(v, index)) {
      flags = &solid->Flags;
    }
    if (!flags) return;
    *flags ^= RAGDOLL_FLAG_DISABLED;
    Changed(v, row);
  }

  static void ParentBone(V* v, uint32_t row, uint32_t index) {
    // The lambda reads mJointsMode on each call, so both lookups follow the current mode.
    EditName(v, row, "ParentBone", [v, index]() -> COrbRefString* {
      if (v->mJointsMode) {
        SOrbRagdollJoint* joint = Joint(v, index);
        return joint ? &joint->ParentBone : nullptr;
      }
      SOrbRagdollSolid* solid = Solid(v, index);
      return solid ? &solid->ParentBone : nullptr;
    });
  }

  // The type menus offer the known types; the present one changes nothing.
  static void Type(V* v, uint32_t row, uint32_t index) {
    CChoiceMenu menu;
    if (v->mJointsMode) {
      // A joint is never made Unassigned again.
      for (uint32_t t = 1; t < kJointTypeCount; ++t) menu.Add(0, kJointTypes[t], t + 1);
    } else {
      for (uint32_t t = 0; t < kSolidTypeCount; ++t) menu.Add(0, kSolidTypes[t], t + 1);
    }
    const uintptr_t choice = menu.Show(v);
    if (!choice) return;
    // choice is at least 1 here, so type is a valid table index.
    const uint32_t type = uint32_t(choice - 1);
    uint32_t* field = nullptr;
    if (v->mJointsMode) {
      if (SOrbRagdollJoint* joint = Joint(v, index)) field = &joint->JointType;
    } else if (SOrbRagdollSolid* solid = Solid(v, index)) {
      field = &solid->SolidType;
    }
    // The record is looked up again only after the menu closes; choosing the current type returns
    // without flagging a change.
    if (!field || *field == type) return;
    *field = type;
    Changed(v, row);
  }

  // Offers "<label> = <value>" for each value; false when dismissed, else the
  // 0-based entry chosen is in `chosen`.
  static bool ChooseValue(V* v, const char* const* labels, const float* values, uint32_t count, uint32_t& chosen) {
    CChoiceMenu menu;
    CDatString text;
    for (uint32_t i = 0; i < count; ++i) {
      text.Setf("%s = %f", labels[i], values[i]);
      menu.Add(0, *text, i + 1);
    }
    const uintptr_t choice = menu.Show(v);
    // Values outside 1..count are treated like a dismissed menu.
    if (choice == 0 || choice > count) return false;
    chosen = uint32_t(choice - 1);
    return true;
  }

  static void Dimensions(V* v, uint32_t row, uint32_t index) {
    const SOrbRagdollSolid* solid = Solid(v, index);
    if (!solid) return;
    // A sphere offers only "Radius"; cylinders and capsules offer both entries.
    static const char* const kRadiusHeight[] = {"Radius", "Height"};
    const char* const* labels = nullptr;
    uint32_t used = 0;
    switch (EOrbRagdollSolidType(solid->SolidType)) {
      case EOrbRagdollSolidType::Sphere: labels = kRadiusHeight, used = 1; break;
      case EOrbRagdollSolidType::Cylinder:
      case EOrbRagdollSolidType::Capsule: labels = kRadiusHeight, used = 2; break;
      case EOrbRagdollSolidType::Box: labels = kAxisNames, used = 3; break;
      // None and unknown types offer no menu.
      default: return;
    }
    uint32_t element = 0;
    // The menu shows the values read before it opens, while the edit itself reads the record again
    // through the lambda.
    if (!ChooseValue(v, labels, solid->Dimensions, used, element)) return;
    CDatString name;
    name.Setf("Dimension.%s", kAxisNames[element]);
    EditFloat(v, row, *name, false, [v, index, element]() -> float* {
      SOrbRagdollSolid* s = Solid(v, index);
      return s ? &s->Dimensions[element] : nullptr;
    });
  }

  static void Position(V* v, uint32_t row, uint32_t index) {
    const VCoords3* coords = Coords(v, index);
    if (!coords) return;
    // Copies the origin into an array so that ChooseValue can index the three components.
    const float origin[3] = {coords->origin.x, coords->origin.y, coords->origin.z};
    uint32_t axis = 0;
    if (!ChooseValue(v, kAxisNames, origin, 3, axis)) return;
    CDatString name;
    name.Setf("Position.%s", kAxisNames[axis]);
    EditFloat(v, row, *name, false, [v, index, axis]() -> float* {
      VCoords3* c = Coords(v, index);
      return c ? &(&c->origin.x)[axis] : nullptr;
    });
  }

  // EditFloat is not used because the angle is not a stored float: the three angles are recomputed
  // and the axes rebuilt from them.
  static void Rotation(V* v, uint32_t row, uint32_t index) {
    const VCoords3* coords = Coords(v, index);
    if (!coords) return;
    const VEulers3 radians = RagdollRollPitchYaw(coords->axes);
    const VVec3 shown = ShownAngles(radians);
    const float degrees[3] = {shown.x, shown.y, shown.z};
    uint32_t which = 0;
    if (!ChooseValue(v, kRotationNames, degrees, 3, which)) return;
    // Starts from the degrees shown in the menu, with -0 already normalised.
    float value = degrees[which];
    CDatString name;
    name.Setf("Rotation.%s", kRotationNames[which]);
    if (!V::PromptFloat(value, *name, nullptr)) return;
    VCoords3* live = Coords(v, index);
    // An unchanged answer leaves the axes untouched, so a round trip through angles cannot alter
    // the stored frame.
    if (!live || value == degrees[which]) return;
    float angles[3] = {radians.roll, radians.pitch, radians.yaw};
    // Only the chosen angle is replaced. For example, setting Yaw to 90 stores RagdollRadians(90)
    // and rebuilds all three axes from roll, pitch and that yaw.
    angles[which] = RagdollRadians(value);
    live->axes = RagdollAxesFromRollPitchYaw(VEulers3(angles[0], angles[1], angles[2]));
    Changed(v, row);
  }

  static void LinkBones(V* v, uint32_t row, uint32_t index) {
    const SOrbRagdollJoint* joint = Joint(v, index);
    if (!joint) return;
    CChoiceMenu menu;
    CDatString text;
    text.Setf("First = \"%s\"", *joint->LinkBones.First);
    menu.Add(0, *text, 1);
    text.Setf("Second = \"%s\"", *joint->LinkBones.Second);
    menu.Add(0, *text, 2);
    const uintptr_t choice = menu.Show(v);
    if (!choice) return;
    // Choice 2 edits Second; choice 1 edits First.
    const bool second = choice == 2;
    EditName(v, row, second ? "LinkBones.Second" : "LinkBones.First", [v, index, second]() -> COrbRefString* {
      SOrbRagdollJoint* j = Joint(v, index);
      return j ? (second ? &j->LinkBones.Second : &j->LinkBones.First) : nullptr;
    });
  }

  static void Mass(V* v, uint32_t row, uint32_t index) {
    // Mass is not a stiffness, so no infinity handling or hint applies.
    EditFloat(v, row, "Mass", false, [v, index]() -> float* {
      SOrbRagdollSolid* s = Solid(v, index);
      return s ? &s->Mass : nullptr;
    });
  }

  static void Parameters(V* v, uint32_t row, uint32_t index) {
    const SOrbRagdollJoint* joint = Joint(v, index);
    if (!joint) return;
    const SParamEntry* entries = nullptr;
    uint32_t count = 0;
    // Types with no entry table return before any menu is shown.
    switch (EOrbRagdollJointType(joint->JointType)) {
      case EOrbRagdollJointType::Hinge: entries = kHingeEntries, count = uint32_t(std::size(kHingeEntries)); break;
      case EOrbRagdollJointType::ConeLimit: entries = kConeEntries, count = uint32_t(std::size(kConeEntries)); break;
      case EOrbRagdollJointType::Skeletal:
        entries = kSkeletalEntries, count = uint32_t(std::size(kSkeletalEntries));
        break;
      default: return;
    }
    CChoiceMenu menu;
    CDatString text;
    uint32_t groupEntry = 0;
    const char* group = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      const SParamEntry& e = entries[i];
      if (e.group && (!group || std::strcmp(group, e.group) != 0)) {
        group = e.group;
        // A group header carries choice 0, so it acts as a submenu only and can never start an
        // edit.
        groupEntry = menu.Add(0, group, 0);
      }
      const float p = joint->Parameters[e.element];
      if (IsStiffness(e.element))
        text.Setf("%s = %s", e.label, *StiffnessText(p));
      else
        text.Setf("%s = %f", e.label, p);
      // The choice is the entry's table position + 1, independent of the submenu it sits in.
      menu.Add(e.group ? groupEntry : 0, *text, i + 1);
    }
    const uintptr_t choice = menu.Show(v);
    if (!choice || choice > count) return;
    const SParamEntry& chosen = entries[choice - 1];
    const uint32_t element = chosen.element;
    // The stiffness flag follows the Parameters element, so infinity handling applies to the
    // stiffness slots only.
    EditFloat(v, row, chosen.name, IsStiffness(element), [v, index, element]() -> float* {
      SOrbRagdollJoint* j = Joint(v, index);
      return j ? &j->Parameters[element] : nullptr;
    });
  }

  // One double or right click. True when the action selected a row itself.
  static bool Act(V* v, uint32_t row, uint32_t column, bool hit, uint32_t index) {
    // Only Index can report that it selected a row itself; every other column returns false.
    if (column == 0) return Index(v, hit, index);
    switch (column) {
      case 1: Enabled(v, row, index); break;
      case 2: ParentBone(v, row, index); break;
      case 3: Type(v, row, index); break;
      case 4:
        if (v->mJointsMode)
          LinkBones(v, row, index);
        else
          Dimensions(v, row, index);
        break;
      case 5: Position(v, row, index); break;
      case 6: Rotation(v, row, index); break;
      case 7:
        if (v->mJointsMode)
          Parameters(v, row, index);
        else
          Mass(v, row, index);
        break;
      default: break;
    }
    return false;
  }

  static void Click(V* v) {
    ROrbRagdoll* ragdoll = v->GetRagdoll();
    // The ragdoll must exist, allow modification and have data before anything is shown.
    if (!ragdoll || !ORB_ObjectMayChange(ragdoll, "Ragdoll") || !ragdoll->RagdollGetData(false)) return;
    uint32_t column = 0;
    const uint32_t row = v->ListGetMouseItem(&column);
    const uintptr_t value = row ? v->ListGetItemUserValue(row) : 0;
    const bool hit = value != 0;
    // A click off any row, or on an untagged row, goes to column 0, where only "Create" is
    // offered.
    if (!hit) column = 0;
    const uint32_t index = hit ? uint32_t(value - 1) : 0;
    // Rows are not rebuilt when others change the data: one past the records
    // must not reach them.
    if (hit && !Present(v, index)) return;
    const bool selected = Act(v, row, column, hit, index);
    // After an edit the clicked row gets focus and selection, unless the action chose a selection
    // itself or no row was clicked.
    if (!row || selected) return;
    HWND hwnd = v->WindowGetHandle();
    SetActiveWindow(hwnd);
    SetFocus(hwnd);
    v->ListSetSelected(row);
  }
};

LRESULT WOrbRagdollListView::ControlOnWmNotify(uint32_t code, void* header) {
  // Both notifications are acted on first, and every notification is then still passed to
  // WListView.
  if (code == NM_DBLCLK || code == NM_RCLICK) SRagdollListActions::Click(this);
  return WListView::ControlOnWmNotify(code, header);
}

}  // namespace TRV
