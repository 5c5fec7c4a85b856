// The profiler box: a modeless tool window of the library, one object made on
// first use and kept for the rest of the process; closing it only hides it. It
// browses the profiler's tree (Core/Profiler.h) one level at a time, eight entries a
// page, with the average time per pass of each. Showing it switches profiling on,
// hiding it switches profiling off.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Dialog.h"

namespace TRV {

class WButton;
class WLabel;
class WProgressBar;

// With `query`: whether the profiler box is shown (the box is made if it does not
// exist yet). Otherwise `show` switches profiling on and shows the box, making its
// window the first time; `show` false hides it and switches profiling off. True, or
// false when the window cannot be made.
bool WIN_ProfBox(bool show, bool query);

// The profiler box ("WProfDialog", template 172).
class WProfDialog : public WDialog {
  TRV_DECLARE_CLASS(WProfDialog, WDialogClass)

 public:
  static constexpr uint32_t kRows = 8;

  // Hides the window and switches profiling off, then as WDialog's.
  ~WProfDialog() override;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;
  // Refreshes the box while it is shown, then counts one more pass on every node of
  // the profiler tree.
  void DialogTick() override;

  // Shows or hides the box, making its window when needed; false when it cannot be
  // made.
  bool ProfBoxShow(bool show);

  bool mShown = false;
  TDatArray<CDatString> mPath;  // names from the root's child down to the node shown
  uint32_t mPageCount = 0;
  uint32_t mPage = 0;           // 0-based
  uint32_t mChosenRow = 0;      // 0 none, 1 to 8

  struct SRow {
    WProgressBar* bar = nullptr;
    WLabel* label = nullptr;
    WButton* button = nullptr;
  };
  WButton* mBack = nullptr;
  WLabel* mHeader = nullptr;
  WButton* mPagePrev = nullptr;
  WButton* mPageNext = nullptr;
  WLabel* mPageLabel = nullptr;
  WButton* mClear = nullptr;
  SRow mRows[kRows];

 private:
  void ProfBoxUpdate();
};

}  // namespace TRV
