#include "Abilities/LipsyncCurve.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/Log.h"
#include "Core/ScrPlume.h"
#include "Ent/AbilityClass.h"

namespace TRV {

namespace {

enum ETokenTag { TOKEN_INTEGER = 1, TOKEN_REAL = 2, TOKEN_WORD = 3, TOKEN_MINUS = 4 };

// Longest token text the readers keep; longer tokens are cut (a viseme name that
// long matches nothing anyway).
constexpr uint32_t kTokenBufferSize = 64;

// The one lexer of every parse: made on first use, kept for the life of the library.
PLUME::ILexLexer* VisemeLexer() {
  static PLUME::ILexLexer* lexer = [] {
    CScrPlumeClientScope client;
    PLUME::ILexLexer* l = PLUME::LEX_CreateLexer();
    l->SetCaseSensitive(false);
    // Any other character only separates tokens.
    l->SetLevel(0);
    l->RegisterToken(0, ".");
    l->SetLevel(1);
    l->RegisterToken(0, l->GetBuiltinRegex(1));
    l->RegisterToken(TOKEN_INTEGER, "[0-9]+");
    l->RegisterToken(TOKEN_REAL, l->GetBuiltinRegex(9));
    l->RegisterToken(TOKEN_WORD, "[a-zA-Z_]([a-zA-Z0-9_])*");
    l->RegisterToken(TOKEN_MINUS, "\\-");
    l->Compile();
    return l;
  }();
  return lexer;
}

// The token stream of one text.
class CVisemeTokens {
 public:
  explicit CVisemeTokens(const char* text) : mLexer(VisemeLexer()), mEnd(text + std::strlen(text)) {
    mLexer->SetInput(text, 1, 1, 4);
  }
  ~CVisemeTokens() { mLexer->SetInput("", 1, 1, 4); }
  CVisemeTokens(const CVisemeTokens&) = delete;
  CVisemeTokens& operator=(const CVisemeTokens&) = delete;

  // Raw characters up to and including the first line feed, or to the end.
  void SkipLine() {
    for (char c = mLexer->GetChar(true); c != 0 && c != '\n'; c = mLexer->GetChar(true)) {
    }
  }
  bool More() { return mLexer->NextToken(nullptr, false) != 0; }
  // Consumes `count` tokens, fewer when the text ends first.
  void Skip(int32_t count) {
    for (int32_t i = 0; i < count && mLexer->NextToken(nullptr, true) != 0; ++i) {
    }
  }
  // The next token's text, cut to 63 characters; "" at the end.
  const char* Word() {
    PLUME::SLexToken token{};
    mLexer->NextToken(&token, true);
    const int length = token.text ? int(token.length) : 0;
    std::snprintf(mBuffer, sizeof(mBuffer), "%.*s", length, token.text ? token.text : "");
    return mBuffer;
  }
  int32_t Integer() {
    const bool negate = TakeMinus();
    const int32_t value = ABIL_TextInt(Word());
    // A token's digits never give a negative value, so negating cannot overflow.
    return negate && value > 0 ? -value : value;
  }
  float Real() {
    const bool negate = TakeMinus();
    const float value = ABIL_TextFloat(Word());
    return negate ? -value : value;
  }
  // Bytes of text not yet scanned.
  uint64_t Left() { return uint64_t(mEnd - mLexer->GetPosition(nullptr, nullptr)); }

 private:
  bool TakeMinus() {
    if (mLexer->NextToken(nullptr, false) != TOKEN_MINUS) return false;
    mLexer->NextToken(nullptr, true);
    return true;
  }

  PLUME::ILexLexer* mLexer;
  const char* mEnd;
  char mBuffer[kTokenBufferSize];
};

// Reads the key count of a block into `track`'s curve: false for a count that is
// negative or more than the rest of the text could hold (a key is three tokens of
// a byte at least), so that a damaged count never sizes a huge array.
bool ReadKeyCount(CVisemeTokens& tokens, SVisemeTrack& track, uint32_t& count) {
  const int32_t n = tokens.Integer();
  if (n < 0 || uint64_t(n) * 3 > tokens.Left()) {
    LOG_Warnf("LoadVisemeText: Bad key count %d", int(n));
    return false;
  }
  count = uint32_t(n);
  track.keys.SetKeyCount(count);
  return true;
}

void TakeKey(SVisemeTrack& track, uint32_t index, float time, float value, float slope) {
  track.keys.SetKey(index, time, value, slope);
  if (time < track.minTime) track.minTime = time;
  if (time > track.maxTime) track.maxTime = time;
}

}  // namespace

const char* const CLipsyncCurve::sVisemeNames[LIPSYNC_VISEME_COUNT] = {
    "",    "Bump", "Cage", "Church", "Earth", "Eat",    "Fave", "If",
    "New", "Oat",  "Ox",   "Roar",   "Size",  "Though", "Told", "Wet"};

int32_t CLipsyncCurve::StaticFindViseme(const char* name) {
  if (!name) return -1;
  for (uint32_t i = 0; i < LIPSYNC_VISEME_COUNT; ++i)
    if (strcasecmp(name, sVisemeNames[i]) == 0) return i == 0 ? -1 : int32_t(i);
  return -1;
}

void SVisemeTrack::Reset() {
  minTime = 3.4028235e38f;
  maxTime = -3.4028235e38f;
  keys.Clear();
}

float SVisemeTrack::Eval(float t) {
  if (t < minTime || t > maxTime) return 0.0f;
  return keys.Eval(t);
}

CLipsyncCurve::CLipsyncCurve() { mTracks.SetCount(LIPSYNC_VISEME_COUNT); }

void CLipsyncCurve::Reset() {
  mRate = 0.0f;
  mLength = 0.0f;
  for (SVisemeTrack& track : mTracks) track.Reset();
}

bool CLipsyncCurve::LoadVisemeText(const char* text, bool isSync) {
  if (!text || !*text) {
    LOG_Warnf("LoadVisemeText: No Text");
    return false;
  }
  Reset();
  CVisemeTokens tokens(text);
  tokens.SkipLine();

  if (isSync) {
    mRate = tokens.Real();
    mLength = tokens.Real();
    while (tokens.More()) {
      const char* name = tokens.Word();
      const int32_t viseme = StaticFindViseme(name);
      if (viseme < 0) {
        LOG_Warnf("Unrecognized viseme name \"%s\"", name);
        return false;
      }
      SVisemeTrack& track = mTracks[uint32_t(viseme)];
      uint32_t n = 0;
      if (!ReadKeyCount(tokens, track, n)) return false;
      for (uint32_t k = 0; k < n; ++k) {
        const float time = tokens.Real();
        const float value = tokens.Real() * 0.01f;
        const float slope = tokens.Real() * 0.01f;
        TakeKey(track, k, time, value, slope);
      }
    }
    return true;
  }

  const int32_t frames = tokens.Integer();
  const bool function = strcasecmp(tokens.Word(), "Function") == 0;
  if (!function || strcasecmp(tokens.Word(), "Curve") != 0) {
    LOG_Warnf("LoadVisemeText: Text must be in \"Function Curve\" format");
    return false;
  }
  const int32_t blocks = tokens.Integer();
  tokens.Skip(blocks);
  tokens.Skip(tokens.Integer());
  mRate = 30.0f;
  mLength = float(uint32_t(frames)) * 0.03f;
  for (int32_t b = 0; b < blocks && tokens.More(); ++b) {
    const char* name = tokens.Word();
    const int32_t viseme = StaticFindViseme(name);
    if (viseme < 0) {
      LOG_Warnf("LoadVisemeText: Unrecognized viseme name \"%s\"", name);
      return false;
    }
    SVisemeTrack& track = mTracks[uint32_t(viseme)];
    uint32_t n = 0;
    if (!ReadKeyCount(tokens, track, n)) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const float time = float(tokens.Integer()) * mRate * 0.001f;
      const float value = tokens.Real();
      const float slope = tokens.Real();
      TakeKey(track, k, time, value, slope);
    }
  }
  return true;
}

void CLipsyncCurve::EvalWeights(float t, float weights[LIPSYNC_VISEME_COUNT]) {
  float sum = 0.0f;
  for (uint32_t i = 1; i < LIPSYNC_VISEME_COUNT; ++i) {
    const float w = mTracks[i].Eval(t);
    // A damaged curve (infinite keys, equal-time keys of huge slopes) must not
    // spread NaN into the pose blend.
    weights[i] = std::isfinite(w) && w > 0.0f ? w : 0.0f;
    sum += weights[i];
  }
  if (sum >= 1.0f) {
    weights[0] = 0.0f;
    const float scale = 1.0f / sum;
    for (uint32_t i = 1; i < LIPSYNC_VISEME_COUNT; ++i) weights[i] *= scale;
  } else {
    weights[0] = 1.0f - sum;
  }
}

}  // namespace TRV
