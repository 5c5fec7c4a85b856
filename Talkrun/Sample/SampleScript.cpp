/*
 * Records script events instead of running them: the constructor makes the new FRecordingScript
 * the current one and installs one handler per event on the package's classes. Each handler passes
 * its event name to Record, which reads that event's parameter block, answers Try... events with
 * TryResult, and appends the event to Events. Events raised while no recorder is current record
 * nothing.
 */
#include "SampleScript.h"

#include "SampleEnums.h"

namespace TalkrunSample {

void DefineEnums() { DefineSampleEnums(); }

namespace {
FRecordingScript* Current = nullptr;

// Parms is read by the event's parameter layout: AddChoice's index and text, RemoveChoice's index,
// or the walked-away actor.
void Record(const char* Name, UObject* Self, void* Parms) {
  if (!Current) return;
  FRecordedEvent e;
  e.Name = Name;
  e.Object = Self;
  std::string n = Name;
  if (n == "AddChoice") {
    struct Block {
      int32_t Index;
      FString Text;
    };
    e.Index = static_cast<Block*>(Parms)->Index;
    e.Text = static_cast<Block*>(Parms)->Text.Std();
  } else if (n == "RemoveChoice") {
    e.Index = *static_cast<int32_t*>(Parms);
  } else if (n == "NotifyDialogWalkedAway") {
    e.Actor = *static_cast<AActor**>(Parms);
  } else if (n.rfind("Try", 0) == 0) {
    *static_cast<int32_t*>(Parms) = Current->TryResult;
  }
  Current->Events.push_back(e);
}

void Install(UClass* Class, const char* Name) {
  DefineScriptFunction(Class, Name, [Name](UObject* self, void* parms) { Record(Name, self, parms); });
}
}  // namespace

// The newest recorder takes over from any earlier one, so only it receives events.
FRecordingScript::FRecordingScript() {
  Current = this;
  for (const char* n : {"Talk", "NotifyDialogWalkedAway", "TryNormalDialog", "TryInterruptResponseDialog", "TryInterruptWalkAwayDialog"})
    Install(ADialogSession::StaticClass(), n);
  Install(ADialogControllerDefault::StaticClass(), "NotifyNPCReady");
  Install(ADialogControllerPlayer::StaticClass(), "AddChoice");
  Install(ADialogControllerPlayer::StaticClass(), "RemoveChoice");
}

// Only clears Current while it is still this, so a later recorder keeps recording.
FRecordingScript::~FRecordingScript() {
  if (Current == this) Current = nullptr;
}

std::vector<std::string> FRecordingScript::Names() const {
  std::vector<std::string> n;
  for (const FRecordedEvent& e : Events) n.push_back(e.Name);
  return n;
}

}  // namespace TalkrunSample
