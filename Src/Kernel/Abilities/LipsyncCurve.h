// CLipsyncCurve: the parsed form of a lip-sync function-curve text, one key curve
// per viseme, and the viseme weights it gives at a time.
//
// Two text formats are read. Both begin with a line that is skipped; after it the
// text is a stream of tokens (integers, reals, words, minus signs; every other
// character only separates tokens, letter case is ignored):
//   Echo (".sync"):   rate length, then blocks "viseme n (time value slope) x n",
//                     values and slopes in percent;
//   AniMeter (".lip"): N "Function" "Curve" C <C tokens> M <M tokens>, then exactly
//                     C blocks "viseme n (ms value slope) x n" and nothing after
//                     them; the rate is 30 and the length N x 0.03.
// A viseme named in several blocks keeps the keys of its last block, while its time
// range covers the keys of all of them.
//
// Not reentrant: one tokeniser serves every parse (application thread only).
#pragma once

#include <cstdint>

#include "Abilities/KeyCurve.h"
#include "Core/DatArray.h"
#include "Core/DatString.h"

namespace PLUME {
class ILexLexer;
}  // namespace PLUME

namespace TRV {

// Number of visemes, the neutral remainder (index 0) included.
constexpr uint32_t LIPSYNC_VISEME_COUNT = 16;

// One viseme's curve and the time range its keys cover.
struct SVisemeTrack {
  float minTime = 3.4028235e38f;   // smallest key time; the largest float while empty
  float maxTime = -3.4028235e38f;  // largest key time; the lowest float while empty
  CKeyCurve keys;

  // Back to the empty state.
  void Reset();
  // 0 outside [minTime, maxTime] (and so for a track without keys), else the
  // curve's value.
  float Eval(float t);
};

// A new compiled lexer of the viseme texts' token rules: tags 1 integer, 2 real,
// 3 word, 4 minus sign; blanks and every other character skipped; letter case
// ignored. The caller owns it and ends it with Release.
PLUME::ILexLexer* LIPSYNC_CreateVisemeLexer();

class CLipsyncCurve {
 public:
  // Viseme names by track: "" (the neutral remainder), "Bump", "Cage", ... "Wet".
  static const char* const sVisemeNames[LIPSYNC_VISEME_COUNT];
  // The track of `name` (letter case ignored), or -1 when it names none; the empty
  // name, which would match the neutral entry, names none either.
  static int32_t StaticFindViseme(const char* name);

  CLipsyncCurve();

  // Parses `text` (NUL-terminated) as an Echo text (`isSync`) or an AniMeter text.
  // The tracks, rate and length are reset first, so on failure they hold what the
  // parse reached. False, with a warning, for a null or empty text, a viseme name
  // outside the table, an AniMeter text without "Function Curve", a number the
  // text does not hold as written (missing where the text ends, a word or a sign
  // in its place, a count or an AniMeter time with a fraction, past the largest
  // integer or float), a count below 0, fewer blocks than an AniMeter text
  // declares or anything after them, or fewer keys than a block declares.
  bool LoadVisemeText(const char* text, bool isSync);
  // The same for the `size` bytes of `text`, all of them read: a NUL byte among them
  // is refused too. Each refusal names its line. On failure `reason` (when given)
  // says why, without the "LoadVisemeText: " of the warning.
  bool LoadVisemeText(const char* text, uint32_t size, bool isSync, CDatString* reason);

  // The 16 viseme weights at `t`: tracks 1 to 15 at t (negative and non-finite
  // values taken as 0), scaled down to a sum of 1 when they reach it; weights[0]
  // takes the remainder. Never negative; they add up to 1.
  void EvalWeights(float t, float weights[LIPSYNC_VISEME_COUNT]);

  // Back to 16 empty tracks, rate 0 and length 0.
  void Reset();

  SVisemeTrack& GetTrack(uint32_t index) { return mTracks[index]; }
  float GetRate() const { return mRate; }
  float GetLength() const { return mLength; }

 private:
  TDatArray<SVisemeTrack> mTracks;  // LIPSYNC_VISEME_COUNT, index = viseme
  float mRate = 0.0f;               // frames per second (".lip": 30)
  float mLength = 0.0f;             // the curve's length as the text gives it (".lip": N x 0.03)
};

}  // namespace TRV
