// The participants' controllers: the base with its abort and resume maps, the
// non-player controller that picks by mood and priority, and the player's
// controller that offers choices and reads the number keys.
#include <cmath>

#include "Events.h"
#include "TalkrunClasses.h"

namespace {

// The first record of the topic and ending gets the node; without one a record is added.
void SetDefault(TArray<FAbortMapT>& Map, const FString& Node, const FString& Topic, EDialogEnding Ending) {
  for (FAbortMapT& r : Map)
    if (r.Topic == Topic && r.Ending == Ending) {
      r.Node = FName(*Node, FNAME_Add);
      return;
    }
  Map.AddItem(FAbortMapT{Topic, Ending, FName(*Node, FNAME_Add)});
}

// Records of the topic take the node when their ending matches, when they follow a
// match, or, for the ending 7, when theirs is not 0; without a match one is added.
void SetCurrent(TArray<FAbortMapT>& Map, FName Node, const FString& Topic, EDialogEnding Ending) {
  bool matched = false;
  for (FAbortMapT& r : Map) {
    if (!(r.Topic == Topic)) continue;
    if (r.Ending == Ending) {
      r.Node = Node;
      matched = true;
    } else if (matched) {
      r.Node = Node;
    } else if (Ending == DialogEndingDefault && r.Ending != 0) {
      r.Node = Node;
    }
  }
  if (!matched) Map.AddItem(FAbortMapT{Topic, Ending, Node});
}

void PlayerKeyCallback(ActionEvent& Event) {
  Event.Handled = static_cast<ADialogControllerPlayer*>(Event.Owner)->ProcessKey(Event.Key, Event.Action, Event.Delta);
}

ActionEvent KeyListener(ADialogControllerPlayer* Owner) {
  ActionEvent e;
  e.Owner = Owner;
  e.Callback = &PlayerKeyCallback;
  return e;
}

}  // namespace

void ADialogController::SetAbortNodeDefault(const FString& Node, const FString& Topic, EDialogEnding Ending) {
  guard(ADialogController::SetAbortNodeDefault);
  SetDefault(AbortDefault, Node, Topic, Ending);
  unguard;
}

void ADialogController::SetResumeNodeDefault(const FString& Node, const FString& Topic, EDialogEnding Ending) {
  guard(ADialogController::SetResumeNodeDefault);
  SetDefault(ResumeDefault, Node, Topic, Ending);
  unguard;
}

void ADialogController::SetAbortNodeCurrent(FName Node, const FString& Topic, EDialogEnding Ending) {
  guard(ADialogController::SetAbortNodeCurrent);
  SetCurrent(AbortCurrent, Node, Topic, Ending);
  unguard;
}

void ADialogController::SetResumeNodeCurrent(FName Node, const FString& Topic, EDialogEnding Ending) {
  guard(ADialogController::SetResumeNodeCurrent);
  SetCurrent(ResumeCurrent, Node, Topic, Ending);
  unguard;
}

bool ADialogControllerDefault::CheckReadyToStartDialog() {
  guard(ADialogControllerDefault::CheckReadyToStartDialog);
  ALevelInfo* info = GetLevel() ? GetLevel()->GetLevelInfo() : nullptr;
  float now = info ? info->TimeSeconds : 0.0f;
  if (!(now > ReadyTime)) return false;
  if (!bNPCReadyNotified) {
    eventNotifyNPCReady();
    bNPCReadyNotified = 1;
  }
  return true;
  unguard;
}

void ADialogControllerDefault::MakeSelection(ADialogSession* Session) {
  guard(ADialogControllerDefault::MakeSelection);
  check(Session);
  Selected = nullptr;
  if (!Session->WhoIsSpeaking().IsEmpty()) return;
  // A line that is never said (a Priority below 0) takes no part: nearer in mood
  // than the lines that can be said, it would leave none of them chosen, and the
  // conversation waiting for ever. A mood the game's script made no number is as
  // far off as can be.
  auto distance = [this](const ADialogNode* C) {
    const float d = std::fabs(C->Mood - Mood);
    return std::isnan(d) ? HUGE_VALF : d;
  };
  bool any = false;
  float nearest = 0;
  for (ADialogNode* c : Candidates) {
    if (!c || !c->CanBeSaid()) continue;
    float d = distance(c);
    if (!any || d < nearest) nearest = d;
    any = true;
  }
  if (!any) return;
  ADialogTree* currentTree = Session->CurrentNode ? Session->CurrentNode->Tree : nullptr;
  int32_t best = -1;
  for (ADialogNode* c : Candidates) {
    if (!c || !c->CanBeSaid() || distance(c) != nearest) continue;
    if (c->Priority > best) {
      Selected = c;
      best = c->Priority;
    } else if (c->Priority == best && Selected && c->Tree == currentTree) {
      Selected = c;
    }
  }
  unguard;
}

void ADialogControllerDefault::eventNotifyNPCReady() { RaiseDialogEvent(this, "NotifyNPCReady", nullptr); }

void ADialogControllerPlayer::MakeSelection(ADialogSession* Session) {
  guard(ADialogControllerPlayer::MakeSelection);
  check(Session);
  if (Selected == Session->CurrentNode) Selected = nullptr;
  // A line that can never be said is neither taken nor offered: chosen, it would
  // leave the conversation waiting for ever.
  for (ADialogNode* c : Candidates)
    if (c && c->bHideChoices && c->CanBeSaid()) Selected = c;
  int shown = 0;
  for (uint8_t s : ChoiceShown)
    if (s) ++shown;
  int offered = 0;
  if (!Selected)
    for (ADialogNode* c : Candidates)
      if (!c || c->CanBeSaid()) eventAddChoice(offered++, c ? c->ShortText : FString());
  if (shown == 0 && offered > 0) ListenToKeyboard();
  if (shown > 0 && offered == 0) UnlistenToKeyboard();
  for (int32_t i = offered; i < NumChoices; ++i) eventRemoveChoice(i);
  unguard;
}

int ADialogControllerPlayer::ProcessKey(EInputKey Key, EInputAction Action, float Delta) {
  guard(ADialogControllerPlayer::KeyPressed);
  int digit;
  if (Key >= 48 && Key <= 57) digit = Key - 48;
  else if (Key >= 96 && Key <= 105) digit = Key - 96;
  else return 0;
  if (digit >= 1 && digit <= Candidates.Num())
    if (ADialogNode* c = OfferedCandidate(digit - 1)) Selected = c;
  return 1;
  unguard;
}

ADialogNode* ADialogControllerPlayer::OfferedCandidate(int32_t Place) const {
  for (ADialogNode* c : Candidates)
    if (!c || c->CanBeSaid())
      if (Place-- == 0) return c;
  return nullptr;
}

void ADialogControllerPlayer::ListenToKeyboard() {
  guard(ADialogControllerPlayer::ListenToKeyboard);
  UUIConsole* console = GetGConsole();
  if (!console) {
    GLog->Logf(NAME_Warning, "Warning: ADialogControllerPlayer::ListenToKeyboard - can't get console");
    return;
  }
  console->AddInputActionListener(IST_Press, console->GetComponent(), KeyListener(this));
  unguard;
}

void ADialogControllerPlayer::UnlistenToKeyboard() {
  guard(ADialogControllerPlayer::UnlistenToKeyboard);
  UUIConsole* console = GetGConsole();
  if (!console) {
    GLog->Logf(NAME_Warning, "Warning: ADialogControllerPlayer::UnlistenToKeyboard - can't get console");
    return;
  }
  console->RemoveInputActionListener(IST_Press, console->GetComponent(), KeyListener(this));
  unguard;
}

void ADialogControllerPlayer::Destroy() {
  guard(ADialogControllerPlayer::Destroy);
  for (FString& t : ChoiceText) t = FString();
  if (UUIConsole* console = GetGConsole()) console->ConsoleCommand("DialogHide");
  UnlistenToKeyboard();
  Super::Destroy();
  unguard;
}

void ADialogControllerPlayer::eventAddChoice(int32_t Index, const FString& Text) {
  struct {
    int32_t Index;
    FString Text;
  } Parms{Index, Text};
  RaiseDialogEvent(this, "AddChoice", &Parms);
}

void ADialogControllerPlayer::eventRemoveChoice(int32_t Index) {
  struct {
    int32_t Index;
  } Parms{Index};
  RaiseDialogEvent(this, "RemoveChoice", &Parms);
}
