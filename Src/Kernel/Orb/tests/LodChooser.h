// A Select Entry box for the level-of-detail tests: installed in the editor
// services for its lifetime, it answers with a given object (or cancels when there
// is none) and records what it was asked.
#pragma once

#include <string>

#include "Orb/OrbEditorServices.h"

namespace lodtest {

class CLodChooser {
 public:
  explicit CLodChooser(TRV::RObject* answer) {
    sAnswer = answer;
    sCalls = 0;
    mServices.workspaceBox = &Box;
    mPrevious = TRV::ORB_SetEditorServices(&mServices);
  }
  ~CLodChooser() { TRV::ORB_SetEditorServices(mPrevious); }
  CLodChooser(const CLodChooser&) = delete;
  CLodChooser& operator=(const CLodChooser&) = delete;

  static inline TRV::RObject* sAnswer = nullptr;  // null: the user cancels
  static inline int sCalls = 0;
  static inline std::string sCaption, sPrompt;
  static inline uint32_t sFlags = 0;
  static inline bool sRootGiven = false, sCurrentGiven = false;
  static inline bool sFilterAccepts = false;  // whether the filter accepts the answer

 private:
  static bool Box(TRV::RObject*& result, const char* caption, TRV::ROrbTreeItem* root, TRV::RObject* current,
                  TRV::ED_EntryFilter filter, uint32_t flags, const char* prompt) {
    ++sCalls;
    sCaption = caption ? caption : "";
    sPrompt = prompt ? prompt : "";
    sFlags = flags;
    sRootGiven = root != nullptr;
    sCurrentGiven = current != nullptr;
    sFilterAccepts = sAnswer && filter && filter(sAnswer);
    result = sAnswer;
    return sAnswer != nullptr;
  }

  TRV::SOrbEditorServices mServices;
  const TRV::SOrbEditorServices* mPrevious = nullptr;
};

}  // namespace lodtest
