// The render window as the rest of the editor sees it: the editor's 3D view of one
// entity, a device window (WD3DUWindow) that the editor updates and repaints once
// per pass while it is active. The main window makes one with ED_RenderCreateWindow
// when a workspace opens and destroys it when the workspace closes.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Vec.h"
#include "View/D3DU.h"

namespace TRV {

class REntEntity;

// Registered as "WEdRenderWindowBase" (WD3DUWindow as interface at offset 0); its
// class makes no objects by name.
class WEdRenderWindowBase : public WD3DUWindow {
  TRV_DECLARE_CLASS(WEdRenderWindowBase, WClass)

 public:
  // Shows `entity` (null: none) from now on, dropping what was kept for the last one.
  virtual void RenderSetEntity(RObject* entity) = 0;
  // The entity shown; null when none, gone or not an entity.
  virtual REntEntity* RenderGetEntity() = 0;
  // Whether the window is shown (not hidden by the View menu or its close box).
  virtual bool RenderIsShown() = 0;
  virtual void RenderShow(bool show) = 0;
  // Asks for 10 more frames to be drawn, also without an entity.
  virtual void RenderRequestFrames() = 0;
  // Whether the editor should update and repaint it this pass: shown, and showing an
  // entity or with frames still to draw.
  virtual bool RenderIsActive() = 0;
  // Polls the input for a pass of `dt` seconds.
  virtual void RenderUpdate(float dt) = 0;
  // The satellite frame (a copy).
  virtual VCoords3 RenderGetCamera() = 0;
};

// A new render window on adapter 0, owned by the main window, with its client area
// at (x, y) of width x height (x = y = 0xFFFFFFFF: the platform's default position),
// titled "(No Entity)", shown and cleared to the preference "RenderWindowColor".
// Null when the window or its device cannot be made. The caller owns it (delete).
WEdRenderWindowBase* ED_RenderCreateWindow(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

}  // namespace TRV
