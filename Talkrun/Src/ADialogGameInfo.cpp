// ADialogGameInfo: the game object that knows the game's conversation engine.
#include "ClassProperties.h"
#include "TalkrunClasses.h"

static const FNativePropertyDef GameInfoProperties[] = {
    TALKRUN_OBJECT(ADialogGameInfo, DialogEngine, ADialogEngine),
};
TALKRUN_IMPLEMENT_CLASS(ADialogGameInfo, GameInfoProperties)
IMPLEMENT_CLASS(ADialogGameInfoLocal)

ADialogEngine* ADialogGameInfo::GetDialogEngine() {
  guard(ADialogGameInfo::GetDialogEngine);
  ADialogEngine* DE = DialogEngine;
  check(DE);
  return DE;
  unguard;
}
