// The editor's render window: a tool window with its own device that shows one
// entity, turns, zooms and pans the view with the mouse, moves a satellite point
// with the arrow keys, turns the light and switches debug displays with function
// keys, and saves and restores the entity's state. It owns the editor's input
// tracker and the "RenderWindow" bind map. Closing it only hides it.
//
// Application thread only.
#pragma once

#include <cstdint>
#include <string>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/RefPtr.h"
#include "View/EdRenderWindowBase.h"
#include "View/RenderEntity.h"
#include "View/RenderVertex.h"

class ID3DXFont;

namespace TRV {

class IInTracker;
struct SInEvent;

class WEdRenderWindow : public WEdRenderWindowBase {
  TRV_DECLARE_CLASS(WEdRenderWindow, WClass)

 public:
  // Shown, no entity, nothing to draw.
  WEdRenderWindow();
  // Releases what the device start made (tracker, bind map, shaders, font,
  // records, vertex buffers) while the device still exists; the base then
  // releases the device.
  ~WEdRenderWindow() override;
  WEdRenderWindow(const WEdRenderWindow&) = delete;
  WEdRenderWindow& operator=(const WEdRenderWindow&) = delete;

  CDatString RefPtrOwnerGetName() override { return CDatString("Render Window"); }

  // Focus activates the tracker, losing it deactivates it.
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;

  // After every device creation or reset: the background colour (the preference
  // "RenderWindowColor"), the view, the vertex buffer, the font, and once the
  // tracker and the "RenderWindow" bind map with their defaults. True.
  bool D3DUWindowInit() override;
  // Before a reset, on minimising and before the device goes: drops the tracker,
  // bind map, shaders, font, records and vertex buffers. True.
  bool D3DUWindowShutdown() override;
  // Clears to the background colour and, with an entity, fills and draws the level
  // the view's distance chooses; shows the satellite for 10 seconds after it moved.
  // Each frame drawn uses up one requested frame. False when the scene cannot begin.
  bool D3DUWindowRender() override;

  void RenderSetEntity(RObject* entity) override;
  REntEntity* RenderGetEntity() override;
  bool RenderIsShown() override { return mShown; }
  // With a window: showing shows it normally, then enables it; hiding disables it,
  // then hides it. The flag follows in every case.
  void RenderShow(bool show) override;
  void RenderRequestFrames() override { mFramesToDraw += 10; }
  bool RenderIsActive() override;
  // Frame time := dt, then every tracker polls (without a tracker: nothing).
  void RenderUpdate(float dt) override;
  VCoords3 RenderGetCamera() override { return mSatellite; }

  // The tracker's "Default" callback: offers the event to the entity window, then
  // runs the bound command line on the window. Never consumes the event.
  static bool RenderInputEvent(SInEvent* event, IInTracker* tracker);

  // The record of `entity`, made and set up when there is none (one whose set-up
  // refused the entity counts as its record, with no entity); a null entity finds
  // the first record whose entity is gone. Records stay where they are (and
  // pointers to them valid) until RenderSetEntity or the device shutdown.
  CRenderEntity* RenderFindEntity(REntEntity* entity);
  // Shows why the entity is not drawn: the statistics line becomes `reason`, and the
  // caption gets " - " and the reason after it (once). "" takes the reason out of
  // the caption again.
  void RenderShowNotDrawn(const char* reason);
  // Puts `tail` after the caption the entity window gave, in place of the tail
  // put there before ("" takes it out); the caption is set only when it changes.
  void RenderSetCaptionTail(const std::string& tail);
  uint32_t RenderGetRecordCount() const { return mRecords.GetCount(); }
  CRenderEntity* RenderGetRecord(uint32_t index) { return index < mRecords.GetCount() ? mRecords[index] : nullptr; }

  // The flat grey of a batch without a material, 0xAARRGGBB.
  static constexpr uint32_t kNoMaterialColor = 0xFF808080u;

  // Draws one entity's filled level placed by `coords` in the view (the view
  // rebuilt from the shown rotation and pan): its batches in passes of ascending
  // material priority, then the skeleton and ragdoll overlays, then its
  // attachments; a hidden entity draws its attachments only. Adds the primitives
  // drawn to *triangles when given. True when drawn or hidden; false, drawing
  // nothing, for a null record, a gone entity, a stream without buffer, a level
  // without index buffer, level or batches, or no device. Damaged batches draw what
  // is sound: commands of fewer than one primitive, of another kind or reading
  // past the level's indices are skipped; a batch whose vertex shader does not
  // load is skipped (the shader named once in the log). A batch without a
  // material (the entity has none of its index) draws untextured, one-sided, opaque
  // and in kNoMaterialColor on every face. In wireframe the lines take
  // RenderGetWireframeColor, since lighting is off and vertices carry no colour.
  bool DrawEntity(CRenderEntity* record, uint32_t levelIndex, SVertexStream& stream, const VCoords3& coords,
                  bool wireframe, uint32_t* triangles);
  // Draws every entity attached to the record's entity, each at each of its
  // placements, with the level its model gives for the detail of `levelIndex`;
  // attachments of attachments follow through DrawEntity. The fill and the draw
  // use the window's current stream; `coords` is not used (placements come from
  // the carrier's frame). An attachment without entity, record or model, or a
  // carrier level that does not exist, is skipped.
  void DrawAttachments(CRenderEntity* record, uint32_t levelIndex, SVertexStream& stream, const VCoords3& coords,
                       bool wireframe, uint32_t* triangles);
  // Draws the satellite frame over the scene; the result of the last draw call.
  HRESULT RenderDrawSatellite(const VCoords3& satellite);

  // The vertex shader of that name, assembled from "<name>.vsh" in the working
  // folder on its first successful load and cached for the window's life (names
  // match in any case). A null name gives RENDER_VERTEX_FVF, the fixed-function
  // pipeline; 0 when the file cannot be read or does not assemble (logged, and
  // tried again at the next request) or the name is not bare (logged once).
  uint32_t LocateVertexShader(const char* name);
  // The same for pixel shaders from "<name>.psh"; a null name gives 0.
  uint32_t LocatePixelShader(const char* name);
  // Loads the vertex shader constants every material's shader may read: c0 zero,
  // c1 (1, 2, 0.5, -1), c4-c19 the transposed world, view-projection,
  // world-view-projection and world-view matrices, c20 (sin t, 0, cos t, 0), c21
  // ones, c22 zero, c23 (t, 0, 0, 0) and c24-c39 the same four matrices as they
  // are; t is the raw clock in seconds.
  void RenderSetShaderConstants();
  // The colour wireframe lines are drawn in: one that stands out from the
  // background colour.
  uint32_t RenderGetWireframeColor() const;

  // Overlays drawn over an entity in the world transform set for it: a figure of
  // axes at every node while the bones flag is on, and the solids and joints of the
  // ragdoll its "DisplayRagdoll" attribute names while their switches are on.
  void RenderDrawSkeleton(REntEntity* entity);
  void RenderDrawRagdoll(REntEntity* entity);

  // Wireframe debug shapes, unlit and untextured, in the current world transform.
  // Each shape stands in `frame` with its axis along the frame's y; `depthTest`
  // off draws it over everything. Segment counts drive the loops around (n) and up
  // (m). Each returns the result of its last draw call (D3D_OK when nothing drew).
  // Vertices 2k and 2k + 1 form line k; an odd last vertex is dropped.
  HRESULT RenderDrawLines(const TDatArray<SRenderVertex>& lines, bool depthTest);
  // 10-unit red, green and blue axes, with a yellow box of half-size 5 when asked.
  HRESULT RenderDrawAxes(const VCoords3& frame, bool withBox);
  HRESULT RenderDrawBox(const VCoords3& frame, float hx, float hy, float hz, uint32_t colour, bool depthTest);
  HRESULT RenderDrawCylinder(const VCoords3& frame, float r, float h, uint32_t colour, bool depthTest, uint32_t n);
  // Apex at the frame's origin, the elliptic base (a along z, b along x) at y = -h.
  HRESULT RenderDrawCone(const VCoords3& frame, float a, float b, float h, uint32_t colour, bool depthTest,
                         uint32_t n);
  // The half with y >= 0.
  HRESULT RenderDrawHemisphere(const VCoords3& frame, float r, uint32_t colour, bool depthTest, uint32_t n,
                               uint32_t m);
  HRESULT RenderDrawSphere(const VCoords3& frame, float r, uint32_t colour, bool depthTest, uint32_t n, uint32_t m);
  HRESULT RenderDrawCapsule(const VCoords3& frame, float r, float h, uint32_t colour, bool depthTest, uint32_t n,
                            uint32_t m);

  // The statistics line of the last frame that drew an entity ("" before); for an
  // entity the window cannot draw, the reason it draws nothing.
  const char* RenderGetStatsText() const { return *mStatsText; }

  // How many input events the window has acted on: taken by the entity's agent or
  // running a bound command. A key that leaves it as it was did nothing here.
  uint32_t RenderGetInputsTaken() const { return mInputsTaken; }
  uint32_t RenderGetFramesToDraw() const { return mFramesToDraw; }
  uint32_t RenderGetBackgroundColor() const { return mBackgroundColor; }
  IInTracker* RenderGetTracker() const { return mTracker; }
  uint32_t RenderGetBindMap() const { return mBindMap; }
  SVertexStream& RenderGetStream() { return mStreams[mStreamIndex]; }

  // View and display state, read by the drawing and changed by the commands.
  VVec3 mRotateOrigin{0.0f, 0.0f, 0.0f};   // cursor at the rotation press, client pixels
  VVec3 mPanOrigin{0.0f, 0.0f, 0.0f};      // cursor at the zoom or pan press
  float mRotation[3] = {0.0f, 0.0f, 0.0f};     // committed turn about z, x, y (radians)
  float mRotationNow[3] = {0.0f, 0.0f, 0.0f};  // the turn shown, moved by drags from the committed one
  VVec3 mPan{0.0f, 0.0f, 0.0f};            // committed pan x, y and zoom z
  VVec3 mPanNow{0.0f, 0.0f, 0.0f};         // the pan and zoom shown
  VCoords3 mView;                          // rebuilt by each draw
  float mFrameTime = 0.0f;                 // seconds of the last pass, from RenderUpdate
  VCoords3 mSatellite;                     // the satellite frame; the commands move its origin
  float mSatelliteTime = -999.0f;          // raw clock at the last satellite move
  VVec3 mLightDirection{0.0f, 0.0f, 1.0f};
  bool mWireframe = false;
  bool mBones = false;
  bool mSatelliteDrawn = false;            // the last frame drew the satellite

  // Shader caches: parallel handles and names, filled by the shader look-ups and
  // emptied (the shaders deleted) by the device shutdown.
  TDatArray<uint32_t> mVertexShaders;
  TDatArray<CDatString> mVertexShaderNames;
  TDatArray<uint32_t> mPixelShaders;
  TDatArray<CDatString> mPixelShaderNames;

 private:
  // The device shutdown's steps; the destructor runs them too.
  void ReleaseDeviceObjects();
  // Whether the view's bindings hold the function key `vk` with the modifiers held
  // now (Ctrl+F6 draws ragdoll solids with depth): such a key is the view's own.
  // Alt is the key message's own (`lParam`'s context bit), as the message says it.
  bool RenderBindsKey(WPARAM vk, LPARAM lParam) const;
  // The window of a live id; null once it is destroyed.
  static WEdRenderWindow* StaticFromId(uint32_t id);

  uint32_t mId = 0;                 // process-wide, never reused; the tracker's user value
  bool mShown = false;
  CRefPtr mEntity;                  // the entity belongs to the entity window
  TDatArray<CRenderEntity*> mRecords;  // owned; each made on an entity's first draw
  SVertexStream mStreams[1];
  uint32_t mStreamIndex = 0;
  uint32_t mFramesToDraw = 0;
  uint32_t mInputsTaken = 0;        // see RenderGetInputsTaken
  uint32_t mBackgroundColor = 0;    // 0xAARRGGBB; 0 until the device starts
  ID3DXFont* mFont = nullptr;       // kept from device start to shutdown; nothing draws with it
  IInTracker* mTracker = nullptr;
  uint32_t mBindMap = 0;            // 1-based; 0 until made
  CDatString mStatsText;
  std::string mCaptionTail;         // what RenderSetCaptionTail put after the caption; "" for nothing
  TDatArray<CDatString> mRefusedShaderNames;  // not bare, logged once each
  TDatArray<CDatString> mSkippedShaderNames;  // vertex shaders whose batches were skipped, logged once each

  // False, logging the name once, for a shader name that is not bare.
  bool RenderShaderNameIsUsable(const char* name);
};

// Process-wide switches of the render window's commands.
struct SRenderDisplaySwitches {
  int32_t pointEvalStyle = 0;     // 0 or 1, logged when switched
  int32_t normalEvalStyle = 0;    // 0, 1 or 2, logged when switched
  bool ragdollSolidVisible = false;
  bool ragdollJointVisible = false;
  bool ragdollSolidUseDepth = false;
};
SRenderDisplaySwitches& ED_RenderGetSwitches();

}  // namespace TRV
