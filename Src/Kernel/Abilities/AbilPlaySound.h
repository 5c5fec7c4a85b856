// APlaySound: plays a sound file once when its item starts, inside the studio
// editor only ("TrvEd"); other hosts ignore it.
#pragma once

#include "Core/DatString.h"
#include "Ent/Ability.h"

namespace TRV {

class APlaySound : public AAbility {
  TRV_DECLARE_CLASS(APlaySound, AClass)

 public:
  APlaySound() = default;

  // In the editor: reads SoundFileName and arms the sound; elsewhere marks it
  // played. True.
  bool AbilityInit() override;
  // Starts the armed sound (asynchronously; a file that cannot be played is
  // ignored) and disarms it. True.
  bool AbilityEval() override;

 private:
  CDatString mPath;     // the sound file
  bool mPlayed = true;  // set once started, or when playing is not allowed
};

}  // namespace TRV
