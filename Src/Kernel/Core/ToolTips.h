// WToolTips: the tool-tip window of a dialog ("WToolTips", "tooltips_class32").
// Unlike the other controls it is not an item of the dialog: it makes (and
// destroys) its own window, and shows each registered control's tool-tip text
// (WControl::ControlSetToolTip) while the mouse rests on that control.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/Dialog.h"

namespace TRV {

class WToolTips : public WControl {
  TRV_DECLARE_CLASS(WToolTips, WClass)

 public:
  // Widest tip, in pixels; longer texts wrap.
  static constexpr uint32_t kMaxTipWidth = 400;

  // Destroys the tool-tip window (WToolTips::WindowDestroy).
  ~WToolTips() override;

  // Makes the tool-tip window for `parent` (the identifier is not used) and
  // registers every child control of `parent` that has a tool-tip text, first to
  // last. The object becomes the parent's last child. False for a null parent or
  // one without a window, or when the window cannot be made.
  bool ControlCreate(WWindow* parent, uint32_t id) override;
  // Destroys the tool-tip window, then as WWindow's.
  bool WindowDestroy() override;
  // TTN_NEEDTEXTA: hands out the tip of the control whose window is the tool
  // ("No control object" for a window without one). Answers 0.
  LRESULT ControlOnWmNotify(uint32_t code, void* header) override;

  // Shows `control`'s tool-tip text over it from now on. False when the tool tips or
  // the control have no window, the control has no tool-tip text, or the two have
  // different parents.
  bool ToolTipsAddControl(WControl* control);
};

}  // namespace TRV
