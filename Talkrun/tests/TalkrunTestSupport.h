// Shared fixtures of the Talkrun tests: a level with a test guard class, and a
// log capture.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DialogCondition.h"
#include "engine/Engine.h"

namespace talkruntest {

// An actor with one script-visible field of each kind conditions meet.
class ATestGuard : public AActor {
  DECLARE_CLASS(ATestGuard, AActor, 0, TalkrunTest)
  union {
    struct {
      BITFIELD bAlive : 1;
      BITFIELD bAsleep : 1;
    };
    BITFIELD GuardFlags = 0;
  };
  int32_t Health = 0;
  float Morale = 0;
  FString Title;
  AActor* Enemy = nullptr;
  uint8_t Mood = 0;
  FName Faction;
};

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture() { GLog->AddOutputDevice(&Device); }
  ~LogCapture() { GLog->RemoveOutputDevice(&Device); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const FString& l : Device.Lines) out.push_back(l.Std());
    return out;
  }
  void Clear() { Device.Lines.clear(); }
  FOutputDeviceMemory Device;
};

}  // namespace talkruntest
