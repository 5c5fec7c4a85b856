// The editor's render window: a tool window with its own device that clears to the
// user's background colour and shows one entity. Closing it only hides it.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/RefPtr.h"
#include "View/EdRenderWindowBase.h"

namespace TRV {

class WEdRenderWindow : public WEdRenderWindowBase {
  TRV_DECLARE_CLASS(WEdRenderWindow, WClass)

 public:
  // Shown, no entity, nothing to draw.
  WEdRenderWindow();
  WEdRenderWindow(const WEdRenderWindow&) = delete;
  WEdRenderWindow& operator=(const WEdRenderWindow&) = delete;

  CDatString RefPtrOwnerGetName() override { return CDatString("Render Window"); }

  // Reads the background colour (the preference "RenderWindowColor", 0x00RRGGBB).
  bool D3DUWindowInit() override;
  // Clears to the background colour; each frame drawn uses up one requested frame.
  bool D3DUWindowRender() override;

  void RenderSetEntity(RObject* entity) override;
  REntEntity* RenderGetEntity() override;
  bool RenderIsShown() override { return mShown; }
  // With a window: showing shows it normally, then enables it; hiding disables it,
  // then hides it. The flag follows in every case.
  void RenderShow(bool show) override;
  void RenderRequestFrames() override { mFramesToDraw += 10; }
  bool RenderIsActive() override;
  void RenderUpdate(float dt) override;
  VCoords3 RenderGetCamera() override { return mSatellite; }

  uint32_t RenderGetFramesToDraw() const { return mFramesToDraw; }
  uint32_t RenderGetBackgroundColor() const { return mBackgroundColor; }

 private:
  bool mShown = false;
  CRefPtr mEntity;                 // the entity belongs to the entity window
  float mFrameTime = 0.0f;         // seconds of the last pass, from RenderUpdate
  VCoords3 mSatellite;             // identity
  uint32_t mFramesToDraw = 0;
  uint32_t mBackgroundColor = 0;   // 0xAARRGGBB; 0 until the device starts
};

}  // namespace TRV
