// The UI console: input listeners, key playing, commands; the token separator.
#include <algorithm>

#include "engine/UI.h"

// The console keeps listeners, each made of an input action, a component and an event. InjectKey
// passes a key to each listener of the matching action, in order, until one marks it handled, and
// returns that value. Commands go to each handler in turn until one accepts. Create and Destroy
// manage a single console, and the token separator is a process-wide string that starts as ",".
IMPLEMENT_CLASS(UUIConsole)

namespace {
UUIConsole* TheConsole = nullptr;
FString& Separator() {
  // The separator is never freed, so it can still be used while other statics are destroyed at
  // exit.
  static FString* separator = new FString(",");
  return *separator;
}
}  // namespace

void UUIConsole::AddInputActionListener(uint8_t InputAction, UObject* Component, const ActionEvent& Event) {
  // An exact duplicate is not added again, so each callback runs once per key.
  for (const Listener& l : Listeners)
    if (l.Action == InputAction && l.Component == Component && l.Event == Event) return;
  Listeners.push_back(Listener{InputAction, Component, Event});
}

void UUIConsole::RemoveInputActionListener(uint8_t InputAction, UObject* Component, const ActionEvent& Event) {
  std::erase_if(Listeners, [&](const Listener& l) { return l.Action == InputAction && l.Component == Component && l.Event == Event; });
}

int32_t UUIConsole::InjectKey(EInputKey Key, EInputAction Action, float Delta) {
  std::vector<Listener> listeners = Listeners;  // a callback may add or remove listeners
  for (const Listener& l : listeners) {
    if (l.Action != Action || !l.Event.Callback) continue;
    // Each callback gets a copy, so what it writes into the event does not reach the stored
    // listener.
    ActionEvent e = l.Event;
    e.Key = Key;
    e.Action = Action;
    e.Delta = Delta;
    e.Handled = 0;
    e.Callback(e);
    if (e.Handled) return e.Handled;
  }
  return 0;
}

bool UUIConsole::ConsoleCommand(const TCHAR* Command) {
  for (auto& h : Handlers)
    if (h(Command)) return true;
  return false;
}

UUIConsole* GetGConsole() { return TheConsole; }

UUIConsole* CreateGConsole() {
  if (!TheConsole) TheConsole = ConstructObject<UUIConsole>(UUIConsole::StaticClass(), UObject::CreatePackage("Transient"), FName("Console"));
  return TheConsole;
}

void DestroyGConsole() {
  if (TheConsole) TheConsole->ConditionalDestroy();
  TheConsole = nullptr;  // its memory goes with the next purge of destroyed objects
}

FString GetGTokenSeparator() { return Separator(); }

void SetGTokenSeparator(const FString& NewSeparator) { Separator() = NewSeparator; }
