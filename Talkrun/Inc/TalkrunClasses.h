// The actor classes of the conversation runtime: the engine of a game's
// conversations, trees and nodes, participants' controllers and sessions.
#pragma once

#include "DialogCondition.h"
#include "engine/Engine.h"
#include "engine/UI.h"

class ADialogController;
class ADialogEngine;
class ADialogNode;
class ADialogSession;
class ADialogTree;

typedef TMultiMap<FString, FString> FDialogSection;

// Values of the script enumerations are bytes (EDialogTone, EDialogAttitude,
// EDialogBoolean) or 32-bit words (EDialogEnding in the map records).
typedef int32_t EDialogEnding;
// The ending a reference gives when it names none.
constexpr EDialogEnding DialogEndingDefault = 7;

struct FAnimInfo {
  FName AnimName;
  FName SecondName;
  float Time = 0;
  uint8_t Flag = 0;  // 0 on import
  bool operator==(const FAnimInfo& O) const = default;
};
struct FNodeEventInfo {
  FName EventName;
  FName SecondName;
  float Time = 0;
  uint8_t Flag = 0;
  bool operator==(const FNodeEventInfo& O) const = default;
};
struct FExitEventInfo {
  FName EventName;
  FName SecondName;
  bool operator==(const FExitEventInfo& O) const = default;
};
struct FMoodChangeInfo {
  FName Name;
  float Mood = 0;
  bool operator==(const FMoodChangeInfo& O) const = default;
};
struct FNodeEnableInfo {
  FName NodeName;
  uint8_t bEnable = 0;
  uint8_t bOnExit = 0;
  bool operator==(const FNodeEnableInfo& O) const = default;
};
struct FGestureInfo {
  uint8_t bUse = 0;
  FName Name;
  float Time = 0;
  uint8_t Flag = 0;
  bool operator==(const FGestureInfo& O) const = default;
};
struct FSatelliteInfo {
  FName Name;
  FName SecondName;
  float Time = 0;
  uint8_t Flag = 0;
  bool operator==(const FSatelliteInfo& O) const = default;
};
struct FNPCControlInfo {
  uint8_t bPause = 0;
  FName Name;
  float Time = 0;
  uint8_t Flag = 0;
  bool operator==(const FNPCControlInfo& O) const = default;
};
// Abort and resume targets: where a topic goes after an ending.
struct FAbortMapT {
  FString Topic;
  EDialogEnding Ending = 0;
  FName Node;
  bool operator==(const FAbortMapT& O) const { return Topic == O.Topic && Ending == O.Ending && Node == O.Node; }
};
typedef FAbortMapT FResumeMapT;
struct FStatusMapT {
  FString Text;
  int32_t Value = 0;
  bool operator==(const FStatusMapT& O) const { return Text == O.Text && Value == O.Value; }
};

// Base of the package's actors.
class ADialog : public AActor {
  DECLARE_CLASS(ADialog, AActor, 4, Talkrun)
  // Reads the actor's fields from a section of a conversation file.
  virtual void Import(FDialogSection* Section) {}
  // The text before the first "." ("" without one).
  static FString GetScope(const FString& Reference);
  // The text after the first "." (the whole text without one).
  static FString GetUnScoped(const FString& Reference);
  // Each "." becomes "\" and ".ogg" is appended: "Title.Node" -> "Title\Node.ogg".
  static FString GetOggFilename(const FString& Name);
  void execGetOggFilename(FFrame& Stack, void* Result);
};

// One line of a conversation.
class ADialogNode : public ADialog {
  DECLARE_CLASS(ADialogNode, ADialog, 4, Talkrun)
  FName NodeName;
  ADialogTree* Tree = nullptr;  // the tree whose walk reached the node
  FString ShortText;            // choice text; the node name when empty
  FString LongText;             // spoken text
  FString SoundFile;
  FString Speaker;
  float PreDelay = 0;  // seconds
  float Delay = 0;     // seconds
  TArray<ADialogNode*> NextNodes;
  TArray<FAnimInfo> Animations;
  TArray<FNodeEventInfo> Events;
  TArray<FExitEventInfo> ExitEvents;
  int32_t Priority = 0;
  int32_t SpokenCount = 0;
  int32_t SpokenMax = 0;  // 0: no limit
  float Mood = 0;
  uint8_t Attitude = 0;  // EDialogAttitude; 0 = any
  TArray<FMoodChangeInfo> MoodChanges;
  uint8_t Tone = 0;        // EDialogTone
  uint8_t ChangeTone = 0;  // EDialogTone
  float AudioDuration = 0;
  union {
    struct {
      BITFIELD bEnabled : 1;
      BITFIELD bLipSync : 1;
      BITFIELD bHideChoices : 1;
    };
    BITFIELD NodeFlags = 0;
  };
  uint8_t TurnToSpeaker = 0;  // EDialogBoolean
  TArray<FNodeEnableInfo> Enables;
  float TalkRadius = 0;
  uint8_t UseBookmark = 0;  // EDialogBoolean
  TArray<FGestureInfo> Gestures;
  TArray<FSatelliteInfo> Satellites;
  TArray<FNPCControlInfo> NPCControls;
  TArray<FAbortMapT> AbortMap;
  TArray<FResumeMapT> ResumeMap;
  FString EndingFocus;
  TArray<FString> SoundActors;
  float SoundRadius = 0;
  float Volume = 0;
  float SubtitleRadius = 0;
  DialogCondition* Condition = nullptr;  // owned; null when none
  FString SourceFile;                    // the file the node was read from, as messages name it; "" when made otherwise

  void Import(FDialogSection* Section) override;
  // Frees the condition, then ends the actor.
  void Destroy() override;
  // The condition first, then the actor's own data.
  void Serialize(FArchive& Ar) override;

  // Names the node; an empty ShortText takes the name.
  void Init(const FString& Name);
  // 1 when the condition does not say no, the node is enabled and within
  // SpokenMax (unless LimitFlag), and, with a session, its speaker takes part
  // with the session's tone and a fitting attitude; else 0.
  int IsValid(ADialogSession* Session, bool LimitFlag);
  bool IsNextNode(ADialogNode* Node) const { return NextNodes.ContainsItem(Node); }
  // False for a line of a priority below 0: the session's pick never takes it,
  // so it is never said, and the player is never offered it.
  bool CanBeSaid() const { return Priority >= 0; }
  // Names Node and links it (once); nothing for a null node.
  void AddNextNode(const FString& Name, ADialogNode* Node);
  void AddAnimation(const FString& Name, const FString& Second, float Time);
  void AddNodeEvent(const FString& Name, const FString& Second, float Time);
  void AddExitEvent(const FString& Name, const FString& Second);
  void AddMoodChange(float NewMood, const FString& Name);
  void AddEnable(const FString& Name, int Enable, int OnExit);
  void AddSatellite(const FString& Name, const FString& Second, float Time);
  void AddNPCControl(int Pause, const FString& Name, float Time);
  void AddGestures(int Use, const FString& Name, float Time);
  void SetAbortNode(const FString& Node, const FString& Topic, EDialogEnding Ending);
  void SetResumeNode(const FString& Node, const FString& Topic, EDialogEnding Ending);
  void execIsValid(FFrame& Stack, void* Result);
};

// A conversation: a node whose NextNodes hold the root.
class ADialogTree : public ADialogNode {
  DECLARE_CLASS(ADialogTree, ADialogNode, 4, Talkrun)
  FName Topic;
  ADialogNode* Position = nullptr;  // whose NextNodes are the next candidates
  TArray<FString> Speakers;         // every Speaker of the tree, "" included
  union {
    struct {
      BITFIELD bImported : 1;  // made for an abort or resume target
    };
    BITFIELD TreeFlags = 0;
  };

  void Init(const FString& Name, ADialogNode* NewRootNode);
  // Sets Tree and gathers speakers below Node, handing settings down to next
  // nodes that have none (depth first, each node once).
  void InitRecursive(ADialogNode* Node);
  // The first node of that name, depth first from the root; null when none.
  ADialogNode* GetNode(FName Name);
  ADialogNode* GetNodeRecursive(FName Name, ADialogNode* From);
  // The first node (breadth first from the tree) that links to Node.
  ADialogNode* GetParentNode(ADialogNode* Node);
  bool HasSpeaker(const FString& Name) const;
};

// A participant: the controller of one speaker.
class ADialogController : public ADialog {
  DECLARE_CLASS(ADialogController, ADialog, 4, Talkrun)
  FString SpeakerName;
  AActor* Actor = nullptr;  // set by the game's script
  float Mood = 0;
  uint8_t Attitude = 0;  // EDialogAttitude
  ADialogNode* Selected = nullptr;
  TArray<ADialogNode*> Candidates;
  TArray<FAbortMapT> AbortDefault;
  TArray<FAbortMapT> AbortCurrent;
  TArray<FResumeMapT> ResumeDefault;
  TArray<FResumeMapT> ResumeCurrent;
  TArray<FStatusMapT> StatusList;
  float ReadyTime = 0;  // level time after which a non-player controller is ready

  void Import(FDialogSection* Section) override;
  virtual void MakeSelection(ADialogSession* Session) {}
  virtual void SetAbortNodeDefault(const FString& Node, const FString& Topic, EDialogEnding Ending);
  virtual void SetResumeNodeDefault(const FString& Node, const FString& Topic, EDialogEnding Ending);
  virtual void SetAbortNodeCurrent(FName Node, const FString& Topic, EDialogEnding Ending);
  virtual void SetResumeNodeCurrent(FName Node, const FString& Topic, EDialogEnding Ending);
  virtual bool CheckReadyToStartDialog() { return true; }
  void execSetResumeTopic(FFrame& Stack, void* Result);
  void execSetAbortTopic(FFrame& Stack, void* Result);
};

class ADialogControllerDefault : public ADialogController {
  DECLARE_CLASS(ADialogControllerDefault, ADialogController, 4, Talkrun)
  union {
    struct {
      BITFIELD bUnusedFlag : 1;
      BITFIELD bNPCReadyNotified : 1;
    };
    BITFIELD ControllerFlags = 0;
  };
  void Import(FDialogSection* Section) override;
  void MakeSelection(ADialogSession* Session) override;
  bool CheckReadyToStartDialog() override;
  void eventNotifyNPCReady();
};

class ADialogControllerPlayer : public ADialogController {
  DECLARE_CLASS(ADialogControllerPlayer, ADialogController, 4, Talkrun)
  static constexpr int NumChoices = 7;
  FString ChoiceText[NumChoices];   // written by the game's script
  uint8_t ChoiceShown[NumChoices] = {};

  void MakeSelection(ADialogSession* Session) override;
  // Digits pick an offered candidate: 1 when the key was taken.
  int ProcessKey(EInputKey Key, EInputAction Action, float Delta);
  // The candidate offered as choice Place (0-based): the candidates in order,
  // those that can never be said left out; null past the last.
  ADialogNode* OfferedCandidate(int32_t Place) const;
  void ListenToKeyboard();
  void UnlistenToKeyboard();
  void Destroy() override;
  void eventAddChoice(int32_t Index, const FString& Text);
  void eventRemoveChoice(int32_t Index);
  void execUnlistenToKeyboard(FFrame& Stack, void* Result);
  void execListenToKeyboard(FFrame& Stack, void* Result);
};

// A conversation between participants, run frame by frame.
class ADialogSession : public ADialog {
  DECLARE_CLASS(ADialogSession, ADialog, 4, Talkrun)
  TArray<ADialogTree*> Trees;
  TArray<ADialogController*> Participants;  // filled by the game's script
  ADialogNode* CurrentNode = nullptr;
  uint8_t SessionTone = 0;  // EDialogTone
  TArray<FExitEventInfo> ExitEventList;    // for the game's script
  TArray<FNodeEnableInfo> NodeEnableList;  // for the game's script
  float TimeSinceSpoken = 0;               // seconds
  union {
    struct {
      BITFIELD bAudioPlaying : 1;
      BITFIELD bBusy : 1;
      BITFIELD bAskScript : 1;
      BITFIELD bReady : 1;
    };
    BITFIELD SessionFlags = 0;
  };
  float WalkAwayRadius = 0;  // 0 or less: no walk-away test
  uint8_t SessionMode = 0;   // 1 no walk-away; 2, 5 normal; 3 interrupt response; 4 interrupt walk-away
  FName SessionName;         // for the game's script

  int Tick(float DeltaTime, ELevelTick TickType) override;
  void AddDialog(ADialogTree* NewTree);
  void AssignNode(ADialogNode* Node);
  void UnAssignNode(ADialogNode* Node);
  void NodeCompleted();
  bool NodeIsPending(ADialogNode* NewNode);
  int NodeIsValid(ADialogNode* NewNode, bool LimitFlag);
  int IsTooFarAway(ADialogController* Participant);
  void UpdateLocation();
  // True when a participant with an actor has that SpeakerName ("" never).
  int Contains(const FString& Name);
  FString WhoIsSpeaking();
  float TimeSinceLastSpoken() { return TimeSinceSpoken; }
  ADialogNode* GetCurrentNode() { return CurrentNode; }
  ADialogTree* GetCurrentTree() { return CurrentNode ? CurrentNode->Tree : nullptr; }

  void eventTalk();
  void eventNotifyDialogWalkedAway(AActor* Actor);
  int32_t eventTryNormalDialog();
  int32_t eventTryInterruptResponseDialog();
  int32_t eventTryInterruptWalkAwayDialog();
  // Events of the game's script that other native code of the game raises.
  void eventNotifyGameSpeedChanged(float OldSpeed, float NewSpeed);
  void eventNotifyDialogAborted(AActor* Actor);
  void eventNotifyDialogScriptedAbort(AActor* Actor);
  void eventAudioFinished();
  int32_t eventTryResumeDialog();
  int32_t eventTryAbortDialog();
  int32_t eventTryInterruptRequestDialog();
  void eventNotifyInterruption(AActor* Interrupter, AActor* Interrupted, int32_t Kind);

  void execTimeSinceLastSpoken(FFrame& Stack, void* Result);
  void execWhoIsSpeaking(FFrame& Stack, void* Result);
  void execContains(FFrame& Stack, void* Result);
  void execNodeCompleted(FFrame& Stack, void* Result);
  void execAddDialog(FFrame& Stack, void* Result);
};

// The conversations of a game: loaded trees and participants, and the look-ups.
class ADialogEngine : public ADialog {
  DECLARE_CLASS(ADialogEngine, ADialog, 4, Talkrun)
  TArray<ADialogTree*> Trees;                // in the order added
  TArray<ADialogController*> Participants;   // no duplicates

  // The engine of the game of Helper's level (fatal when there is none).
  static ADialogEngine* GetInstance(AActor* Helper);
  static ADialogNode* GetNode(AActor* Helper, FName Name);
  static AActor* NameToActor(AActor* Helper, FName Name);
  static AActor* StringToActor(AActor* Helper, const FString& Name);
  static ADialogController* NameToDC(AActor* Helper, FName Name);
  static ADialogController* StringToDC(AActor* Helper, const FString& Name);

  void Import(FDialogSection* Section) override;
  ADialogTree* GetDialogByTopic(FName Topic);
  int GetDialogByParticipants(const TArray<ADialogController*>& List, TArray<ADialogTree*>& Result);
  void AddDialogTree(const FString& Name, ADialogNode* Root, bool Imported);
  UFont* LoadSubtitleFont(const FString& Path);
  // Full paths of the conversation files of a subfolder, appended to Files.
  void FindDialogFiles(const FString& Subdir, TArray<FString>& Files);
  // Imports a subfolder, or one file of it ("" for all).
  void LoadDialogFiles(const FString& Subdir, const FString& File);

  // Events of the game's script that other native code of the game raises.
  void eventNotifyGameSpeedChanged(float OldSpeed, float NewSpeed);
  void eventNotifyDialogAborted(AActor* Actor);
  void eventNotifyDialogWalkedAway(AActor* Actor);
  void eventNotifyDialogScriptedAbort(AActor* Actor);
  void eventNotifyDialogSpeakerDied(AActor* Actor);
  void eventNotifyDialogSpeakerTookDamage(AActor* Actor);

  void execLoadSubtitleFont(FFrame& Stack, void* Result);
  void execNameToDC(FFrame& Stack, void* Result);
  void execStringToDC(FFrame& Stack, void* Result);
  void execNameToActor(FFrame& Stack, void* Result);
  void execStringToActor(FFrame& Stack, void* Result);
  void execGetNode(FFrame& Stack, void* Result);
  void execGetDialogByTopic(FFrame& Stack, void* Result);
  void execGetDialogByParticipants(FFrame& Stack, void* Result);
  void execLoadDialogFiles(FFrame& Stack, void* Result);
  void execFindDialogFiles(FFrame& Stack, void* Result);
};

class ADialogGameInfo : public AGameInfo {
  DECLARE_CLASS(ADialogGameInfo, AGameInfo, 4, Talkrun)
  ADialogEngine* DialogEngine = nullptr;  // set by the game's script
  ADialogEngine* GetDialogEngine();
};

class ADialogGameInfoLocal : public ADialogGameInfo {
  DECLARE_CLASS(ADialogGameInfoLocal, ADialogGameInfo, 4, Talkrun)
};
