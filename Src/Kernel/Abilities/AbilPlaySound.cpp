/*
 * APlaySound checks the host's application name at init. Only in "TrvEd" (any letter case) does it
 * copy SoundFileName and arm the sound. The first AbilityEval then starts the file once, and later
 * evals do nothing.
 */
#include "Abilities/AbilPlaySound.h"

#include <strings.h>

#include "Abilities/AbilParams.h"
#include "Core/Lib.h"
#include "win32/MMSystem.h"

namespace TRV {

TRV_IMPLEMENT_ABILITY(APlaySound)

void APlaySound::StaticClassInit() {
  sClass->AbilityClassSetNames("PlaySound", "Play Sound File");
  sClass->AbilityClassSetCategoryName("Editor-Only Abilities");
  sClass->AbilityClassSetDescription(
      "Plays a WAV sound within the editor.  The ability is ignored by external programs.");
  ABIL_DefaultText(sClass->AbilityClassAddParamString("SoundFileName", 1, "Full path of sound file to play"),
                   "c:\\MyDirectory\\MySound.wav");
}

bool APlaySound::AbilityInit() {
  const char* app = LIB_GetAppName(false);
  if (app && strcasecmp(app, "TrvEd") == 0) {
    mPath = ABIL_ParamText(this, "SoundFileName");
    mPlayed = false;
  } else {
    // Outside the editor the sound counts as already played, so AbilityEval never calls the sound
    // API.
    mPlayed = true;
  }
  return true;
}

bool APlaySound::AbilityEval() {
  if (!mPlayed) {
    // SND_FILENAME makes the string a file path, and SND_ASYNC returns without waiting for
    // playback.
    PlaySoundA(*mPath, nullptr, SND_FILENAME | SND_ASYNC);
    mPlayed = true;
  }
  return true;
}

}  // namespace TRV
