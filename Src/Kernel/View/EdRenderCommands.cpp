// The render window's input: the tracker callback that routes events to the entity
// window and then to the key bindings, the default bindings of the "RenderWindow"
// map, and the commands they run.
#include <cmath>

#include "Core/File.h"
#include "Core/Log.h"
#include "Core/Mem.h"
#include "Core/Time.h"
#include "Editor/EdEntityWindowBase.h"
#include "Editor/EdMain.h"
#include "Orb/EntEntity.h"
#include "View/EdRenderWindow.h"
#include "View/InBindMap.h"
#include "View/InTracker.h"
#include "win32/Windows.h"

namespace TRV {

// The display switches are one function-local static shared by every render window; the toggle
// commands below change it and DrawEntity reads it each time it draws.
SRenderDisplaySwitches& ED_RenderGetSwitches() {
  static SRenderDisplaySwitches switches;
  return switches;
}

namespace {

// The one saved entity state of the process; closed at exit.
struct SSavedState {
  ~SSavedState() { Drop(); }
  // Closes the held stream and clears the pointer, so a second call, or a call with nothing held,
  // does nothing.
  void Drop() {
    if (stream) stream->FileClose();
    stream = nullptr;
  }
  IFileReadWrite* stream = nullptr;
};
SSavedState& SavedState() {
  static SSavedState saved;
  return saved;
}

// The object a command runs on is cast to a render window with no runtime check.
WEdRenderWindow* Window(RObject* object) { return static_cast<WEdRenderWindow*>(object); }

// The cursor in the window's client pixels, z 0.
VVec3 Cursor(WEdRenderWindow* w) {
  // If GetCursorPos fails, the point stays at 0,0 before it is converted to client pixels.
  POINT point{0, 0};
  GetCursorPos(&point);
  ScreenToClient(w->WindowGetHandle(), &point);
  return VVec3(float(point.x), float(point.y), 0.0f);
}

// A drag of 512 pixels turns the view by pi, half a turn.
constexpr float kTurnPerPixel = VEC_PI / 512.0f;
constexpr float kSatelliteSpeed = 1000.0f;  // units a second

// The press records where the cursor started. Each drag event then recomputes mRotationNow from
// mRotation, the angles saved before the drag, so the motion does not build up from event to
// event. The release commits the result.
void CameraRotate(RObject* o) { Window(o)->mRotateOrigin = Cursor(Window(o)); }
void CameraRotateDrag(RObject* o) {
  WEdRenderWindow* w = Window(o);
  const VVec3 d = Cursor(w) - w->mRotateOrigin;
  // Vertical motion turns angle 1 and horizontal motion turns angle 2. For example, dragging 256
  // pixels right adds pi/2 to angle 2.
  w->mRotationNow[1] = w->mRotation[1] + d.y * kTurnPerPixel;
  w->mRotationNow[2] = w->mRotation[2] + d.x * kTurnPerPixel;
}
void CameraRotateRelease(RObject* o) {
  WEdRenderWindow* w = Window(o);
  // Angle 0 is never dragged, so copying it just keeps it.
  for (int i = 0; i < 3; ++i) w->mRotation[i] = w->mRotationNow[i];
}

// Zoom and pan share this press handler, the same start point and the same release. A zoom drag
// changes only z and a pan drag only x and y, and the release copies all of mPanNow.
void CameraZoomOrPan(RObject* o) { Window(o)->mPanOrigin = Cursor(Window(o)); }
void CameraZoomDrag(RObject* o) {
  WEdRenderWindow* w = Window(o);
  // Vertical motion zooms: moving 40 pixels down adds 40 to z.
  w->mPanNow.z = w->mPan.z + (Cursor(w) - w->mPanOrigin).y;
}
void CameraPanDrag(RObject* o) {
  WEdRenderWindow* w = Window(o);
  const VVec3 d = Cursor(w) - w->mPanOrigin;
  w->mPanNow.x = w->mPan.x + d.x;
  w->mPanNow.y = w->mPan.y + d.y;
}
void CameraZoomOrPanRelease(RObject* o) { Window(o)->mPan = Window(o)->mPanNow; }

// The axis value picks x, y or z as consecutive floats of the origin. Each event moves by speed
// times frame time, so at a frame time of 0.016 one event moves 16 units whatever the frame rate.
// mSatelliteTime records when the last move happened.
void MoveSatellite(RObject* o, int axis, float sign) {
  WEdRenderWindow* w = Window(o);
  (&w->mSatellite.origin.x)[axis] += sign * kSatelliteSpeed * w->mFrameTime;
  w->mSatelliteTime = TIME_GetTimeRaw();
}
void SatelliteUp(RObject* o) { MoveSatellite(o, 1, 1.0f); }
void SatelliteDown(RObject* o) { MoveSatellite(o, 1, -1.0f); }
void SatelliteLeft(RObject* o) { MoveSatellite(o, 0, -1.0f); }
void SatelliteRight(RObject* o) { MoveSatellite(o, 0, 1.0f); }
void SatelliteIn(RObject* o) { MoveSatellite(o, 2, 1.0f); }
void SatelliteOut(RObject* o) { MoveSatellite(o, 2, -1.0f); }

void ToggleWireframe(RObject* o) { Window(o)->mWireframe = !Window(o)->mWireframe; }
void ToggleBones(RObject* o) { Window(o)->mBones = !Window(o)->mBones; }
void TogglePointEvalStyle(RObject*) {
  SRenderDisplaySwitches& s = ED_RenderGetSwitches();
  // XOR with 1 flips the low bit, so the style alternates between two values.
  s.pointEvalStyle ^= 1;
  LOG_Logf("Point Evaluation Style = %d", int(s.pointEvalStyle));
}
void ToggleNormalEvalStyle(RObject*) {
  SRenderDisplaySwitches& s = ED_RenderGetSwitches();
  // Cycles 0, 1, 2 and back to 0.
  s.normalEvalStyle = (s.normalEvalStyle + 1) % 3;
  LOG_Logf("Normal Evaluation Style = %d", int(s.normalEvalStyle));
}

// Turns the light about y (aboutX false) or x by `sign` x pi x the frame time.
void TurnLight(RObject* o, bool aboutX, float sign) {
  WEdRenderWindow* w = Window(o);
  // The angle scales with frame time: with sign 1 and a frame time of 0.5, the light turns by
  // pi/2.
  const float a = sign * VEC_PI * w->mFrameTime;
  const float c = std::cos(a), s = std::sin(a);
  VVec3& d = w->mLightDirection;
  if (aboutX)
    d = VVec3(d.x, d.y * c - d.z * s, d.y * s + d.z * c);
  else
    d = VVec3(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
  // Renormalizing keeps the direction at unit length as rounding error builds up over many turns.
  d.Normalize();
}
void LightRotateLeft(RObject* o) { TurnLight(o, false, -1.0f); }
void LightRotateRight(RObject* o) { TurnLight(o, false, 1.0f); }
void LightRotateUp(RObject* o) { TurnLight(o, true, -1.0f); }
void LightRotateDown(RObject* o) { TurnLight(o, true, 1.0f); }

void ToggleRagdollSolidVisible(RObject*) {
  ED_RenderGetSwitches().ragdollSolidVisible = !ED_RenderGetSwitches().ragdollSolidVisible;
}
void ToggleRagdollJointVisible(RObject*) {
  ED_RenderGetSwitches().ragdollJointVisible = !ED_RenderGetSwitches().ragdollJointVisible;
}
void ToggleRagdollSolidUseDepth(RObject*) {
  ED_RenderGetSwitches().ragdollSolidUseDepth = !ED_RenderGetSwitches().ragdollSolidUseDepth;
}

void SaveEntityState(RObject* o) {
  SSavedState& saved = SavedState();
  // Any earlier save is dropped first, even when there is no entity, so only the latest save can
  // be loaded.
  saved.Drop();
  REntEntity* entity = Window(o)->RenderGetEntity();
  if (!entity) return;
  saved.stream = MEM_CreateMemoryFile(nullptr, 0);
  // If the entity fails to write its state, the stream is dropped, so a later load finds nothing
  // instead of a partial state.
  if (saved.stream && !entity->EntitySaveState(saved.stream)) saved.Drop();
}
void LoadEntityState(RObject* o) {
  SSavedState& saved = SavedState();
  REntEntity* entity = Window(o)->RenderGetEntity();
  if (!saved.stream || !entity) return;
  // Rewinding lets the same saved state be loaded again and again.
  saved.stream->FileSeek(0);
  entity->EntityLoadState(saved.stream);
}

}  // namespace

// Each command is registered under its name with the signature strings "void" and "()". CameraZoom
// and CameraPan share their press and release functions.
void RenderRegisterCommands(WClass* c) {
  const struct {
    void (*function)(RObject*);
    const char* name;
  } commands[] = {
      {&CameraRotate, "CameraRotate"},
      {&CameraRotateDrag, "CameraRotate_Drag"},
      {&CameraRotateRelease, "CameraRotate_Release"},
      {&CameraZoomOrPan, "CameraZoom"},
      {&CameraZoomDrag, "CameraZoom_Drag"},
      {&CameraZoomOrPanRelease, "CameraZoom_Release"},
      {&CameraZoomOrPan, "CameraPan"},
      {&CameraPanDrag, "CameraPan_Drag"},
      {&CameraZoomOrPanRelease, "CameraPan_Release"},
      {&SatelliteUp, "SatelliteUp_Drag"},
      {&SatelliteDown, "SatelliteDown_Drag"},
      {&SatelliteLeft, "SatelliteLeft_Drag"},
      {&SatelliteRight, "SatelliteRight_Drag"},
      {&SatelliteIn, "SatelliteIn_Drag"},
      {&SatelliteOut, "SatelliteOut_Drag"},
      {&ToggleWireframe, "ToggleWireframe"},
      {&ToggleBones, "ToggleBones"},
      {&TogglePointEvalStyle, "TogglePointEvalStyle"},
      {&ToggleNormalEvalStyle, "ToggleNormalEvalStyle"},
      {&LightRotateLeft, "LightRotateLeft_Drag"},
      {&LightRotateRight, "LightRotateRight_Drag"},
      {&LightRotateUp, "LightRotateUp_Drag"},
      {&LightRotateDown, "LightRotateDown_Drag"},
      {&ToggleRagdollSolidVisible, "ToggleRagdollSolidVisible"},
      {&ToggleRagdollJointVisible, "ToggleRagdollJointVisible"},
      {&ToggleRagdollSolidUseDepth, "ToggleRagdollSolidUseDepth"},
      {&SaveEntityState, "SaveEntityState"},
      {&LoadEntityState, "LoadEntityState"},
  };
  for (const auto& command : commands) c->RegisterCommand(command.function, "void", command.name, "()");
}

// With Ctrl held, Up moves the satellite out and Down moves it in. Ctrl and Shift on F6 pick
// different ragdoll switches from plain F6.
void RenderBindDefaults(uint32_t map) {
  const struct {
    EInKey key;
    uint32_t modifiers;
    const char* command;
  } bindings[] = {
      {IN_KEY_MOUSE1, 0, "CameraRotate"},
      {IN_KEY_MOUSE2, 0, "CameraZoom"},
      {IN_KEY_MOUSE2, IN_MOD_CTRL, "CameraPan"},
      {IN_KEY_UPARROW, 0, "SatelliteUp"},
      {IN_KEY_DOWNARROW, 0, "SatelliteDown"},
      {IN_KEY_LEFTARROW, 0, "SatelliteLeft"},
      {IN_KEY_RIGHTARROW, 0, "SatelliteRight"},
      {IN_KEY_UPARROW, IN_MOD_CTRL, "SatelliteOut"},
      {IN_KEY_DOWNARROW, IN_MOD_CTRL, "SatelliteIn"},
      {IN_KEY_F4, 0, "ToggleBones"},
      {IN_KEY_F5, 0, "ToggleWireframe"},
      {IN_KEY_F7, 0, "TogglePointEvalStyle"},
      {IN_KEY_F8, 0, "ToggleNormalEvalStyle"},
      {IN_KEY_F6, 0, "ToggleRagdollSolidVisible"},
      {IN_KEY_F6, IN_MOD_CTRL, "ToggleRagdollSolidUseDepth"},
      {IN_KEY_F6, IN_MOD_SHIFT, "ToggleRagdollJointVisible"},
  };
  for (const auto& b : bindings) IN_BindKey(map, b.key, b.modifiers, b.command);
}

// The handler always returns false and counts inputs it consumed in mInputsTaken instead. The
// window is found from the id stored as the tracker's user data.
bool WEdRenderWindow::RenderInputEvent(SInEvent* event, IInTracker* tracker) {
  if (!event || !tracker) return false;
  WEdRenderWindow* window = StaticFromId(tracker->TrackerGetUserData());
  if (!window) return false;
  // The entity's agent sees keys first; without an entity window they go straight
  // to the bindings.
  if (WEdEntityWindowBase* entityWindow = ObjCast<WEdEntityWindowBase>(ED_GetEntityWindow()))
    if (entityWindow->EntityOnInputEvent(event, tracker)) {
      // Once the entity window takes an event, the bindings never see it.
      ++window->mInputsTaken;
      return false;
    }
  // A bind map of 0 means no bindings. Move events never go to the bindings.
  if (window->mBindMap != 0 && event->type != IN_EVENT_MOVE) {
    // The bound text is a whole command line, never a format: a '%' in it is
    // part of the line.
    if (const char* line = IN_TranslateBindMap(window->mBindMap, event))
      if (window->ExecuteCommandf("%s", line)) ++window->mInputsTaken;
  }
  return false;
}

}  // namespace TRV
