// ADialogGameInfo: the game object that knows the game's conversation engine.
#include "TalkrunClasses.h"

ADialogEngine* ADialogGameInfo::GetDialogEngine() {
  guard(ADialogGameInfo::GetDialogEngine);
  ADialogEngine* DE = DialogEngine;
  check(DE);
  return DE;
  unguard;
}
