// A workspace in a temporary folder for the importers' fuzzers: each accepted input
// is imported into a fresh file of it, which is destroyed afterwards. The user
// takes every proposal at once (no windows are made), so that a run stays cheap.
#pragma once

#include <string>
#include <vector>

#include "../tests/SampleObjects.h"
#include "ImportObjects.h"

namespace meshport_fuzz {

// Keeps the proposed text, replaces nothing, confirms.
class CDefaultAnswers final : public Meshport::IImportUser {
 public:
  bool UserAskText(const char*, const char* initial, const char*, std::string& answer) override {
    answer = initial ? initial : "";
    return true;
  }
  bool UserSelectMany(const char*, const char*, const char*, std::vector<uint32_t>& chosen) override {
    chosen.clear();
    return true;
  }
  bool UserYesNo(const char*, const char*) override { return true; }
  void UserInform(const char*, const char*) override {}
};

class FuzzWorkspace : public meshport_test::ScratchWorkspace {
 public:
  static FuzzWorkspace& Get() {
    static FuzzWorkspace workspace;
    return workspace;
  }

 private:
  FuzzWorkspace() { Meshport::ImportSetUser(&mAnswers); }
  ~FuzzWorkspace() { Meshport::ImportSetUser(nullptr); }

  CDefaultAnswers mAnswers;
};

}  // namespace meshport_fuzz
