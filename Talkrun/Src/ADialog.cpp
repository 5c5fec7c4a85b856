// ADialog and ADialogNode: the base of the package's actors and the lines of a
// conversation.
#include <cstdint>
#include <string>

#include "TalkrunClasses.h"
#include "conversationfile/ConversationFile.h"

FString ADialog::GetScope(const FString& Reference) {
  guard(ADialogGetScope);
  int32_t dot = Reference.InStr(".");
  return dot < 0 ? FString() : Reference.Left(dot);
  unguard;
}

FString ADialog::GetUnScoped(const FString& Reference) {
  guard(ADialogGetUnScoped);
  int32_t dot = Reference.InStr(".");
  return dot < 0 ? Reference : Reference.Mid(dot + 1);
  unguard;
}

FString ADialog::GetOggFilename(const FString& Name) {
  guard(ADialog::GetOggFilename);
  // The rule the editor finds a node's recording by.
  return FString(conversationfile::RecordingOf(Name.Std(), '\\') + ".ogg");
  unguard;
}

namespace {
// Record names: engine names of the text; "" gives None. A file says the same
// few names again and again (gestures, events, node names): each of a few
// hundred slots remembers the last text that came to it and its name, and the
// name table is asked only for a text its slot does not hold. A text names the
// same entry for the life of the process, so a remembered name never goes stale.
FName RecordName(const FString& Text) {
  struct Slot {
    std::string Text;
    FName Name;
    bool Used = false;
  };
  static Slot slots[256];
  const std::string& text = Text.Std();
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < text.size() && i < 16; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  h ^= static_cast<uint32_t>(text.size());
  Slot& slot = slots[(h ^ (h >> 8)) & 255];
  if (!slot.Used || slot.Text != text) {
    slot.Name = FName(*Text, FNAME_Add);
    slot.Text = text;
    slot.Used = true;
  }
  return slot.Name;
}
}  // namespace

void ADialogNode::Destroy() {
  guard(ADialogNode::Destroy);
  delete Condition;
  Condition = nullptr;
  Super::Destroy();
  unguard;
}

void ADialogNode::Serialize(FArchive& Ar) {
  guard(ADialogNode::Serialize);
  Ar << Condition;
  Super::Serialize(Ar);
  unguard;
}

void ADialogNode::Init(const FString& Name) {
  guard(ADialogNode::Init);
  // A node is named again by each reference to it: while the name stands (the
  // table holds one entry per spelling without regard to case), the table is not
  // asked again.
  if (NodeName == NAME_None || appStricmp(*NodeName, *Name) != 0) NodeName = RecordName(Name);
  if (ShortText.IsEmpty()) ShortText = Name;
  unguard;
}

int ADialogNode::IsValid(ADialogSession* Session, bool LimitFlag) {
  guard(ADialogNode::IsValid);
  bool conditionOk = true;
  if (Condition) Condition->Evaluate(this, conditionOk);  // a failed evaluation leaves it true
  bool usable = bEnabled && (SpokenMax == 0 || LimitFlag || SpokenCount < SpokenMax);
  bool sessionOk = true;
  if (Session) {
    ADialogController* dc = ADialogEngine::StringToDC(this, Speaker);
    sessionOk = dc && dc->Actor && Session->Contains(dc->SpeakerName) && (Attitude == 0 || Attitude == dc->Attitude) &&
                Tone == Session->SessionTone;
  }
  return conditionOk && usable && sessionOk ? 1 : 0;
  unguard;
}

void ADialogNode::AddNextNode(const FString& Name, ADialogNode* Node) {
  guard(ADialogNode::AddNextNode);
  if (!Node) return;
  Node->Init(Name);
  NextNodes.AddUniqueItem(Node);
  unguard;
}

void ADialogNode::AddAnimation(const FString& Name, const FString& Second, float Time) {
  if (Name.IsEmpty()) return;
  Animations.AddItem(FAnimInfo{RecordName(Name), RecordName(Second), Time, 0});
}

void ADialogNode::AddNodeEvent(const FString& Name, const FString& Second, float Time) {
  if (Name.IsEmpty()) return;
  Events.AddItem(FNodeEventInfo{RecordName(Name), RecordName(Second), Time, 0});
}

void ADialogNode::AddExitEvent(const FString& Name, const FString& Second) {
  if (Name.IsEmpty()) return;
  ExitEvents.AddItem(FExitEventInfo{RecordName(Name), RecordName(Second)});
}

void ADialogNode::AddMoodChange(float NewMood, const FString& Name) { MoodChanges.AddItem(FMoodChangeInfo{RecordName(Name), NewMood}); }

void ADialogNode::AddEnable(const FString& Name, int Enable, int OnExit) {
  Enables.AddItem(FNodeEnableInfo{RecordName(Name), static_cast<uint8_t>(Enable), static_cast<uint8_t>(OnExit)});
}

void ADialogNode::AddSatellite(const FString& Name, const FString& Second, float Time) {
  Satellites.AddItem(FSatelliteInfo{RecordName(Name), RecordName(Second), Time, 0});
}

void ADialogNode::AddNPCControl(int Pause, const FString& Name, float Time) {
  NPCControls.AddItem(FNPCControlInfo{static_cast<uint8_t>(Pause), RecordName(Name), Time, 0});
}

void ADialogNode::AddGestures(int Use, const FString& Name, float Time) {
  Gestures.AddItem(FGestureInfo{static_cast<uint8_t>(Use), RecordName(Name), Time, 0});
}

void ADialogNode::SetAbortNode(const FString& Node, const FString& Topic, EDialogEnding Ending) {
  AbortMap.AddItem(FAbortMapT{Topic, Ending, RecordName(Node)});
}

void ADialogNode::SetResumeNode(const FString& Node, const FString& Topic, EDialogEnding Ending) {
  ResumeMap.AddItem(FResumeMapT{Topic, Ending, RecordName(Node)});
}
