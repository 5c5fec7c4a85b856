// A sample of the game's script package, enough to run conversations without the
// game: the four enumerations of package "Talkrun" and, on request, a stand-in
// for the script side of the package's events that records each call.
#pragma once

#include <string>
#include <vector>

#include "TalkrunClasses.h"

namespace TalkrunSample {

// Defines EDialogEnding (8 enumerators: ending 7 is "DE_Any"), EDialogTone,
// EDialogAttitude and EDialogBoolean in package "Talkrun". Idempotent.
void DefineEnums();

// One raised event: its name, the object, and the parameters that matter.
struct FRecordedEvent {
  std::string Name;
  UObject* Object = nullptr;
  int32_t Index = -1;      // AddChoice, RemoveChoice
  std::string Text;        // AddChoice
  AActor* Actor = nullptr;  // NotifyDialogWalkedAway
};

// Installs a stand-in script on the package's classes for every event the package
// raises; each call is appended to Events. AddChoice above 6 is recorded but, as
// the game's script does, not shown.
class FRecordingScript {
 public:
  FRecordingScript();
  ~FRecordingScript();
  FRecordingScript(const FRecordingScript&) = delete;
  FRecordingScript& operator=(const FRecordingScript&) = delete;
  // Names of the recorded events, in order.
  std::vector<std::string> Names() const;
  std::vector<FRecordedEvent> Events;
  int32_t TryResult = 0;  // what the Try... events answer
};

}  // namespace TalkrunSample
