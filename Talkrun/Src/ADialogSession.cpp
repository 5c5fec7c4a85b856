// ADialogSession: one conversation between participants, stepped each frame.
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Events.h"
#include "NodeLists.h"
#include "TalkrunClasses.h"

namespace {

// Removes from List every node Drop holds, in one pass; the others keep their order.
template <class Drop>
void RemoveEach(TArray<ADialogNode*>& List, Drop&& Dropped) {
  int32_t kept = 0;
  for (int32_t i = 0; i < List.Num(); ++i)
    if (!Dropped(List(i))) List(kept++) = List(i);
  if (kept < List.Num()) List.Remove(kept, List.Num() - kept);
}

// What AssignNode does for many nodes in a row: each joins the candidates of
// every participant who speaks it, once.
class CandidateAdder {
 public:
  explicit CandidateAdder(const TArray<ADialogController*>& Participants) : Participants(Participants) {}
  void Assign(ADialogNode* Node) {
    for (ADialogController* p : Participants) {
      if (!p || !(p->SpeakerName == Node->Speaker)) continue;
      Adders.try_emplace(p, p->Candidates).first->second.Add(Node);
    }
  }

 private:
  const TArray<ADialogController*>& Participants;
  std::unordered_map<ADialogController*, UniqueNodeAdder> Adders;
};

// The parents GetParentNode finds, for one node after another of the same
// trees: the first node, in breadth-first order from the node's tree, that
// links to it. The walk of a tree goes on from where the last question left it,
// so a line deep in a long chain and each line above it cost one walk down to
// it between them, not one walk each.
class ParentFinder {
 public:
  ADialogNode* Of(ADialogNode* Node) {
    check(Node);
    check(Node->Tree);
    Walk& w = Walks[Node->Tree];
    if (w.Seen.empty()) {
      w.Seen.insert(Node->Tree);
      w.Queue.push_back(Node->Tree);
    }
    auto found = w.Parent.find(Node);
    while (found == w.Parent.end() && !w.Queue.empty()) {
      ADialogNode* p = w.Queue.front();
      w.Queue.pop_front();
      for (ADialogNode* n : p->NextNodes) {
        if (!n) continue;
        w.Parent.emplace(n, p);  // the first that links to it
        if (w.Seen.insert(n).second) w.Queue.push_back(n);
      }
      found = w.Parent.find(Node);
    }
    return found == w.Parent.end() ? nullptr : found->second;
  }

 private:
  struct Walk {
    std::deque<ADialogNode*> Queue;
    std::unordered_set<ADialogNode*> Seen;
    std::unordered_map<ADialogNode*, ADialogNode*> Parent;
  };
  std::unordered_map<ADialogTree*, Walk> Walks;
};

}  // namespace

int ADialogSession::Tick(float DeltaTime, ELevelTick TickType) {
  guard(ADialogSession::Tick);
  TimeSinceSpoken += DeltaTime;
  if (!bReady) {
    // Every participant is asked, even after one says no.
    bReady = 1;
    for (ADialogController* p : Participants)
      if (p && !p->CheckReadyToStartDialog()) bReady = 0;
  } else if (!bAskScript) {
    if (WalkAwayRadius > 0 && SessionMode != 1)
      for (ADialogController* p : Participants)
        if (IsTooFarAway(p)) eventNotifyDialogWalkedAway(p->Actor);
    UpdateLocation();

    // Every candidate is tested, in order; those that fail leave the list together.
    for (ADialogController* p : Participants) {
      if (!p) continue;
      TArray<ADialogNode*> candidates = p->Candidates;
      TArray<ADialogNode*> stale;
      for (ADialogNode* c : candidates)
        if (c && (!NodeIsValid(c, false) || NodeIsPending(c) || c == CurrentNode)) stale.AddItem(c);
      if (stale.Num() == 0) continue;
      NodeMembership isStale(stale);
      RemoveEach(p->Candidates, [&](ADialogNode* c) { return isStale.Contains(c); });
    }

    bool pending = false;
    CandidateAdder candidates(Participants);
    for (ADialogTree* tree : Trees) {
      if (!tree || !tree->Position) continue;
      TArray<ADialogNode*> next = tree->Position->NextNodes;
      for (ADialogNode* n : next) {
        if (!n) continue;
        if (NodeIsValid(n, false) && !NodeIsPending(n) && n != CurrentNode) {
          // A node that two trees reach (the first section of a file without a
          // Root, linked from another file) belongs, while offered, to the tree
          // that offers it: that tree goes on from it once it is said.
          n->Tree = tree;
          candidates.Assign(n);
        } else if (NodeIsPending(n)) {
          pending = true;
        }
      }
    }

    for (ADialogController* p : Participants)
      if (p) p->MakeSelection(this);

    ADialogNode* picked = nullptr;
    int32_t best = -1;  // priorities below 0 never win; on a tie the earlier participant keeps it
    for (ADialogController* p : Participants)
      if (p && p->Selected && p->Selected->Priority > best) {
        picked = p->Selected;
        best = picked->Priority;
      }
    if (picked) {
      if (bAudioPlaying)
        GLog->Logf("Node selection (%s) while audio is playing (%s)", *picked->NodeName, CurrentNode ? *CurrentNode->NodeName : "None");
      CurrentNode = picked;
      if (picked->Tree && picked->Tree->Position) {
        // What UnAssignNode does for each sibling (or for the picked line, for a
        // sibling that follows it), in one pass over each participant's list.
        TArray<ADialogNode*> siblings = picked->Tree->Position->NextNodes;
        NodeMembership follows(picked->NextNodes);
        TArray<ADialogNode*> leaving;
        auto unassign = [&] {
          NodeMembership isLeaving(leaving);
          for (ADialogController* p : Participants)
            if (p)
              RemoveEach(p->Candidates, [&](ADialogNode* c) { return c && isLeaving.Contains(c) && p->SpeakerName == c->Speaker; });
          leaving.Empty();
        };
        for (ADialogNode* m : siblings) {
          if (follows.Contains(m)) {
            leaving.AddItem(CurrentNode);
          } else if (!m) {
            unassign();
            UnAssignNode(m);  // fails its check, as a missing sibling always has
          } else {
            leaving.AddItem(m);
          }
        }
        unassign();
      }
      eventTalk();
    } else if (!bAudioPlaying && !bBusy && !pending) {
      bAskScript = 1;
      for (ADialogController* p : Participants)
        if (p && p->Candidates.Num() > 0) {
          bAskScript = 0;
          break;
        }
    }
  }
  if (bAskScript && SessionMode >= 2 && SessionMode <= 5) {
    bAskScript = 0;
    if (SessionMode == 3) {
      GLog->Logf("EventTryInterruptResponseDialog");
      eventTryInterruptResponseDialog();
    } else if (SessionMode == 4) {
      GLog->Logf("EventTryInterruptWalkAwayDialog");
      eventTryInterruptWalkAwayDialog();
    } else {
      GLog->Logf("EventTryNormalDialog");
      eventTryNormalDialog();
    }
  }
  return Super::Tick(DeltaTime, TickType);
  unguard;
}

bool ADialogSession::NodeIsPending(ADialogNode* NewNode) {
  guard(ADialogSession::NodeIsPending);
  check(NewNode);
  if (!CurrentNode) return false;
  if (bBusy) return true;
  return TimeSinceSpoken - CurrentNode->Delay <= NewNode->PreDelay;
  unguard;
}

int ADialogSession::NodeIsValid(ADialogNode* NewNode, bool LimitFlag) {
  guard(ADialogSession::NodeIsValid);
  check(NewNode);
  if (!NewNode->IsValid(this, LimitFlag)) return 0;
  ADialogController* dc = ADialogEngine::StringToDC(this, NewNode->Speaker);
  return dc && dc->Actor && Contains(dc->SpeakerName) && NewNode->Tone == SessionTone &&
                 (NewNode->Attitude == 0 || NewNode->Attitude == dc->Attitude)
             ? 1
             : 0;
  unguard;
}

void ADialogSession::AssignNode(ADialogNode* Node) {
  guard(ADialogSession::AssignNode);
  check(Node);
  for (ADialogController* p : Participants)
    if (p && p->SpeakerName == Node->Speaker) p->Candidates.AddUniqueItem(Node);
  unguard;
}

void ADialogSession::UnAssignNode(ADialogNode* Node) {
  guard(ADialogSession::UnAssignNode);
  check(Node);
  for (ADialogController* p : Participants)
    if (p && p->SpeakerName == Node->Speaker) p->Candidates.RemoveItem(Node);
  unguard;
}

void ADialogSession::AddDialog(ADialogTree* NewTree) {
  guard(ADialogSession::AddDialog);
  check(NewTree);
  ADialogNode* node = NewTree->Position;
  ParentFinder parents;  // GetParentNode's answers, from one walk
  while (node && node != NewTree) {
    if (NodeIsValid(node, true)) {
      node = parents.Of(node);
    } else {
      NewTree->Position = nullptr;
      break;
    }
  }
  if (!NewTree->Position) NewTree->Position = NewTree;
  Trees.AddUniqueItem(NewTree);
  unguard;
}

void ADialogSession::NodeCompleted() {
  guard(ADialogSession::NodeCompleted);
  if (!CurrentNode) {
    GLog->Logf(NAME_Dialog, "NodeCompleted: No current node");
    return;
  }
  CurrentNode->SpokenCount += 1;
  for (const FNodeEnableInfo& r : CurrentNode->Enables) {
    const char* how = r.bEnable ? "En" : "Dis";
    if (ADialogNode* n = ADialogEngine::GetNode(this, r.NodeName)) {
      n->bEnabled = r.bEnable ? 1 : 0;
      GLog->Logf("%sabling node (%s)", how, *r.NodeName);
    } else {
      GLog->Logf("Couldn't find node for: %sabling node (%s)", how, *r.NodeName);
    }
  }
  if (ADialogTree* tree = CurrentNode->Tree) tree->Position = CurrentNode->NextNodes.Num() > 0 ? CurrentNode : nullptr;
  unguard;
}

int ADialogSession::IsTooFarAway(ADialogController* Participant) {
  guard(ADialogSession::IsTooFarAway);
  if (!Participant || !Participant->Actor || WalkAwayRadius <= 0 || SessionMode == 1) return 0;
  if ((Participant->Actor->Location - Location).Size() <= WalkAwayRadius) return 0;
  if (Contains("PLAYER")) return Participant->SpeakerName == FString("PLAYER") ? 1 : 0;
  return 1;
  unguard;
}

void ADialogSession::UpdateLocation() {
  guard(ADialogSession::UpdateLocation);
  FVector sum;
  int count = 0;
  for (ADialogController* p : Participants)
    if (p && p->Actor) {
      sum = sum + p->Actor->Location;
      ++count;
    }
  if (count > 0) SetLocation(sum / static_cast<float>(count));
  unguard;
}

int ADialogSession::Contains(const FString& Name) {
  guard(ADialogSession::Contains);
  if (Name.IsEmpty()) return 0;
  for (ADialogController* p : Participants)
    if (p && p->Actor && p->SpeakerName == Name) return 1;
  return 0;
  unguard;
}

FString ADialogSession::WhoIsSpeaking() {
  guard(ADialogSession::WhoIsSpeaking);
  return bAudioPlaying && CurrentNode ? CurrentNode->Speaker : FString();
  unguard;
}

void ADialogSession::eventTalk() { RaiseDialogEvent(this, "Talk", nullptr); }

void ADialogSession::eventNotifyDialogWalkedAway(AActor* WalkedActor) {
  struct {
    AActor* Actor;
  } Parms{WalkedActor};
  RaiseDialogEvent(this, "NotifyDialogWalkedAway", &Parms);
}

namespace {
int32_t AskScript(UObject* Session, const TCHAR* Event) {
  struct {
    int32_t Result;
  } Parms{0};
  RaiseDialogEvent(Session, Event, &Parms);
  return Parms.Result;
}
}  // namespace

int32_t ADialogSession::eventTryNormalDialog() { return AskScript(this, "TryNormalDialog"); }
int32_t ADialogSession::eventTryInterruptResponseDialog() { return AskScript(this, "TryInterruptResponseDialog"); }
int32_t ADialogSession::eventTryInterruptWalkAwayDialog() { return AskScript(this, "TryInterruptWalkAwayDialog"); }
