// The log box: a modeless tool window of the library, one object made on first
// use and kept for the rest of the process; closing it only hides it. It is a log
// target (Core/Log.h): while registered it lists the log's lines as they are
// written, keeping the 201 most recent.
//
// Application thread only.
#pragma once

#include <cstdint>

#include "Core/DatArray.h"
#include "Core/DatString.h"
#include "Core/Dialog.h"
#include "Core/Log.h"

namespace TRV {

class WListBox;

// With `query`: whether the log box is registered as a log target. Otherwise `show`
// registers it (making the box on first use), which shows it and, the first time,
// fills it with the log's recent lines; `show` false unregisters it, which hides
// it. True, or false when no log target slot is free.
bool WIN_LogBox(bool show, bool query);

// The log box ("WLogDialogTarget", template 101).
class WLogDialogTarget : public WDialog {
  TRV_DECLARE_CLASS(WLogDialogTarget, WDialogClass)

 public:
  // Lines kept: past this many entries each new line first removes the oldest.
  static constexpr uint32_t kMaxLines = 200;

  WLogDialogTarget();
  // Unregisters the target, hides the window, then as WDialog's.
  ~WLogDialogTarget() override;

  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool callDefault) override;
  bool OnWmCommand(uint32_t id, WWindow* control, uint32_t code) override;

  // The log target's operations.
  void LogBoxOpen();
  void LogBoxClose();
  void LogBoxWrite(const char* line);

  WListBox* LogBoxGetList() const { return mList; }

  class CTarget : public ILogTarget {
   public:
    explicit CTarget(WLogDialogTarget* box) : mBox(box) {}
    void LogTargetOpen() override { mBox->LogBoxOpen(); }
    void LogTargetClose() override { mBox->LogBoxClose(); }
    void LogTargetWrite(const char* line) override { mBox->LogBoxWrite(line); }

   private:
    WLogDialogTarget* mBox;
  };

  CTarget mTarget;

 private:
  WListBox* mList = nullptr;
};

}  // namespace TRV
