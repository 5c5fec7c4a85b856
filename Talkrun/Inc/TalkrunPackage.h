// What the package exports besides its classes: its name, the names of the
// script events its native code raises or offers, and the loader's entry points.
#pragma once

#include "engine/Engine.h"

#define TALKRUN_EXPORT extern "C" __attribute__((visibility("default")))

// The script package this library is the native code of.
TALKRUN_EXPORT const char16_t GPackage[];

// One engine name per script event, made by PackageInit (None before).
#define TALKRUN_EVENT_NAMES(X)                                                                         \
  X(NotifyGameSpeedChanged) X(Talk) X(NotifyNPCReady) X(AddChoice) X(RemoveChoice) X(NotifyDialogAborted) \
  X(NotifyDialogWalkedAway) X(NotifyDialogScriptedAbort) X(NotifyDialogSpeakerDied)                      \
  X(NotifyDialogSpeakerTookDamage) X(AudioFinished) X(TryResumeDialog) X(TryNormalDialog)               \
  X(TryAbortDialog) X(TryInterruptRequestDialog) X(TryInterruptResponseDialog)                          \
  X(TryInterruptWalkAwayDialog) X(NotifyInterruption)
#define TALKRUN_DECLARE_EVENT_NAME(Event) TALKRUN_EXPORT FName TALKRUN_##Event;
TALKRUN_EVENT_NAMES(TALKRUN_DECLARE_EVENT_NAME)
#undef TALKRUN_DECLARE_EVENT_NAME

// Keeps the module handle; 1 on success.
TALKRUN_EXPORT int ModuleEntry(void* Handle);
// Makes the event names, in the order of TALKRUN_EVENT_NAMES.
TALKRUN_EXPORT void PackageInit();

// For tools that check a conversation before it is played: when the condition of
// Node (a DialogNode) gives no bool as the game tests it, returns 1 and sets File
// (the file the node was read from), Condition (its text) and Why (what it gives
// instead, see DialogCondition::WhyNotABool); else returns 0 and sets nothing. A
// condition that gives no bool leaves its node sayable.
TALKRUN_EXPORT int CheckNodeCondition(AActor* Node, FString* File, FString* Condition, FString* Why);
// For the same tools: how many references of the last LoadDialogFiles could not
// be followed (a section or file that is not there, a file outside the
// subfolder); the log names each.
TALKRUN_EXPORT int UnfollowedReferences();
// For the same tools: the files the last LoadDialogFiles refused to read (too
// large, not read whole, holding a NUL byte), as it named them, and why each, as
// the end of a sentence ("it holds a NUL byte, ..."). Returns how many.
TALKRUN_EXPORT int FilesNotRead(TArray<FString>* Files, TArray<FString>* Why);
// For the same tools: logs each EnableNode, DisableNode, EnableNodeOnExit and
// DisableNodeOnExit of Node (a DialogNode) that names no node of the loaded
// conversations, which the game then cannot enable or disable, and returns how
// many.
TALKRUN_EXPORT int NameUnfoundEnables(AActor* Node);
// For the same tools: the references of Node (a DialogNode) that the game
// follows by name as it plays, one text each, in the node's order: each
// EnableNode, DisableNode and their OnExit forms as "EnableNode=" and the node
// it finds among the loaded conversations ("file:name", the file without its
// folder), or "?" and the name when it finds none; each AbortNode and ResumeNode
// target as "AbortNode=" topic "/" node "," ending, as read. Returns how many.
TALKRUN_EXPORT int NodeReferences(AActor* Node, TArray<FString>* Texts);
// For the same tools: sets File to the file Node (a DialogNode) was read from,
// without its folder, and returns 1; 0 (File untouched) for no such node.
TALKRUN_EXPORT int NodeSourceFile(AActor* Node, FString* File);
// For the same tools: logs Node (a DialogNode) when it can never be said (a
// Priority below 0, or a SpokenMax below 0) and returns 1; else returns 0.
TALKRUN_EXPORT int NameNeverSaid(AActor* Node);
// For the same tools: logs Node (a DialogNode) when more of the lines after it
// are the player's, and can be said, than the number keys 1 to 9 can pick, naming
// those past the ninth, and returns 1; else returns 0.
TALKRUN_EXPORT int NameChoicesPastTheKeys(AActor* Node);
// For the same tools: logs each node of Tree (a DialogTree) that is not enabled
// and that no EnableNode or EnableNodeOnExit line of the loaded conversations
// enables (naming the node the game finds by that name, ADialogEngine::GetNode),
// so that no path of the conversation ever says it, and returns how many.
TALKRUN_EXPORT int NameNeverEnabled(AActor* Tree);
