// The UI module: the console, its input listeners and commands, and the token
// separator.
#pragma once

#include <functional>
#include <vector>

#include "engine/Object.h"

// Keys: '0'..'9' are 48..57, the keypad digits 96..105, letters 65..90.
enum EInputKey : uint8_t {
  IK_None = 0,
  IK_0 = 48,
  IK_9 = 57,
  IK_A = 65,
  IK_Z = 90,
  IK_NumPad0 = 96,
  IK_NumPad9 = 105,
};

enum EInputAction : uint8_t {
  IST_None = 0,
  IST_Press = 1,
  IST_Hold = 2,
  IST_Release = 3,
};

struct ActionEvent;
typedef void (*ActionCallback)(ActionEvent& Event);

// An input listener: who listens (Owner) and what it runs (Callback). Two events
// are equal when kind, owner and callback are, so a fresh twin removes a listener.
struct ActionEvent {
  int32_t Kind = 0;
  UObject* Owner = nullptr;
  ActionCallback Callback = nullptr;
  // Filled for each key played to the listener:
  EInputKey Key = IK_None;
  EInputAction Action = IST_None;
  float Delta = 0;
  int32_t Handled = 0;  // the callback's answer: nonzero when it took the key

  bool operator==(const ActionEvent& O) const { return Kind == O.Kind && Owner == O.Owner && Callback == O.Callback; }
};

class UUIConsole : public UObject {
  DECLARE_CLASS(UUIConsole, UObject, 0, UI)
  // Adds a listener for an input action of a component (kept once).
  void AddInputActionListener(uint8_t InputAction, UObject* Component, const ActionEvent& Event);
  // Removes the listener equal to Event for that action and component.
  void RemoveInputActionListener(uint8_t InputAction, UObject* Component, const ActionEvent& Event);
  int32_t NumListeners() const { return static_cast<int32_t>(Listeners.size()); }
  // Plays a key to the listeners of its action, in order, until one takes it;
  // returns the taking listener's handled word (0 when none took it).
  int32_t InjectKey(EInputKey Key, EInputAction Action, float Delta);
  // Runs a console command through the host's handlers, in order, until one
  // returns true; false when none did.
  bool ConsoleCommand(const TCHAR* Command);
  void AddCommandHandler(std::function<bool(const TCHAR*)> Handler) { Handlers.push_back(std::move(Handler)); }
  // The console's own component, the owner of its input listeners.
  UObject* GetComponent() { return this; }

 private:
  struct Listener {
    uint8_t Action;
    UObject* Component;
    ActionEvent Event;
  };
  std::vector<Listener> Listeners;
  std::vector<std::function<bool(const TCHAR*)>> Handlers;
};

// The console; null until the host makes one.
UUIConsole* GetGConsole();
// Makes the console (once) and returns it; DestroyGConsole ends it.
UUIConsole* CreateGConsole();
void DestroyGConsole();
// The separator of tokens in a value: "," unless set otherwise.
FString GetGTokenSeparator();
void SetGTokenSeparator(const FString& Separator);
