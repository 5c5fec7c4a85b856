// The four enumerations of the sample script package "Talkrun", for hosts and
// tests that stand in for the game's script. Needs only the engine.
#pragma once

#include "engine/Engine.h"

namespace TalkrunSample {

// EDialogEnding (8 enumerators: ending 7 is "DE_Any"), EDialogTone, EDialogAttitude
// and EDialogBoolean. Idempotent.
inline void DefineSampleEnums() {
  DefineEnum("Talkrun", "EDialogEnding",
             {"DE_None", "DE_Normal", "DE_Aborted", "DE_WalkedAway", "DE_Interrupted", "DE_SpeakerDied", "DE_Scripted", "DE_Any"});
  DefineEnum("Talkrun", "EDialogTone", {"TONE_Any", "TONE_Normal", "TONE_Friendly", "TONE_Hostile", "TONE_Combat"});
  DefineEnum("Talkrun", "EDialogAttitude", {"ATT_Any", "ATT_Friendly", "ATT_Neutral", "ATT_Hostile"});
  DefineEnum("Talkrun", "EDialogBoolean", {"DB_Default", "DB_True", "DB_False"});
}

}  // namespace TalkrunSample
