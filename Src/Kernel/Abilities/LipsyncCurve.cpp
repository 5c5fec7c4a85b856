#include "Abilities/LipsyncCurve.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

#include "Core/Log.h"
#include "Core/ScrPlume.h"
#include "textline/LineEnd.h"

namespace TRV {

namespace {

enum ETokenTag { TOKEN_INTEGER = 1, TOKEN_REAL = 2, TOKEN_WORD = 3, TOKEN_MINUS = 4 };

// Longest token text the readers keep; longer tokens are cut (a viseme name that
// long matches nothing anyway).
constexpr uint32_t kTokenBufferSize = 64;

// The one lexer of every parse: made on first use, kept for the life of the library.
PLUME::ILexLexer* VisemeLexer() {
  static PLUME::ILexLexer* lexer = LIPSYNC_CreateVisemeLexer();
  return lexer;
}

// The C library's conversions of a token's text (atoi, and atof taken to float),
// in the C locale whatever the process has set.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// atoi of a token: its leading digits (tokens carry no sign or blanks), held to the
// integer range; 0 when it starts with none.
int32_t TokenInt(const char* text, uint32_t length) {
  int64_t value = 0;
  for (uint32_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return int32_t(value);
}

// atof of a token, as float. Plain decimals of up to 15 digits whose power of ten
// stays within 1e22 are exact in double, so one division or multiplication gives
// the correctly rounded double that strtod gives; anything else goes to strtod.
float TokenFloat(const char* text, uint32_t length) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t mantissa = 0;
  int32_t digits = 0, scale = 0;
  uint32_t i = 0;
  bool any = false;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, any = true)
    if (mantissa || text[i] != '0') mantissa = mantissa * 10 + uint64_t(text[i] - '0'), ++digits;
  if (i < length && text[i] == '.') {
    for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, any = true) {
      if (mantissa || text[i] != '0') mantissa = mantissa * 10 + uint64_t(text[i] - '0'), ++digits;
      --scale;
    }
  }
  if (any && i < length && (text[i] == 'e' || text[i] == 'E')) {
    uint32_t j = i + 1;
    const bool negative = j < length && text[j] == '-';
    if (j < length && (text[j] == '-' || text[j] == '+')) ++j;
    int32_t exponent = 0;
    const uint32_t first = j;
    for (; j < length && text[j] >= '0' && text[j] <= '9' && exponent < 1000; ++j) exponent = exponent * 10 + (text[j] - '0');
    if (j > first) {
      scale += negative ? -exponent : exponent;
      i = j;
    }
  }
  if (any && i == length && digits <= 15 && scale >= -22 && scale <= 22) {
    const double m = double(mantissa);
    return float(scale < 0 ? m / kPowers[-scale] : m * kPowers[scale]);
  }
  char buffer[kTokenBufferSize];
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return float(strtod_l(buffer, nullptr, CLocale()));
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

  // Raw characters to the start of the next line (a line ends at a line feed, a
  // carriage return and line feed, or a carriage return alone), or to the end.
  void SkipLine() {
    const char* next;
    textline::LineEnd(mLexer->GetPosition(nullptr, nullptr), mEnd, &next);
    while (mLexer->GetPosition(nullptr, nullptr) < next && mLexer->GetChar(true) != 0) {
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
    Next();
    std::memcpy(mBuffer, mText, mLength);
    mBuffer[mLength] = 0;
    return mBuffer;
  }
  // A minus sign before the number negates it (a minus token is consumed first and
  // the number is the token after it).
  int32_t Integer() {
    const bool negate = Next() == TOKEN_MINUS;
    if (negate) Next();
    const int32_t value = TokenInt(mText, mLength);
    // A token's digits never give a negative value, so negating cannot overflow.
    return negate ? -value : value;
  }
  float Real() {
    const bool negate = Next() == TOKEN_MINUS;
    if (negate) Next();
    const float value = TokenFloat(mText, mLength);
    return negate ? -value : value;
  }
  // Bytes of text not yet scanned.
  uint64_t Left() { return uint64_t(mEnd - mLexer->GetPosition(nullptr, nullptr)); }

 private:
  // Consumes the next token: its tag (0 at the end) and its text, cut to 63 bytes.
  int Next() {
    PLUME::SLexToken token{};
    const int tag = mLexer->NextToken(&token, true);
    mText = token.text ? token.text : "";
    mLength = token.text && token.length > 0 ? uint32_t(token.length) : 0;
    if (mLength > kTokenBufferSize - 1) mLength = kTokenBufferSize - 1;
    return tag;
  }

  PLUME::ILexLexer* mLexer;
  const char* mEnd;
  const char* mText = "";   // the last token's first byte
  uint32_t mLength = 0;     // its length, at most 63
  char mBuffer[kTokenBufferSize];
};

// Reads the head of a block, a viseme name and a key count, and gives the track
// exactly that many zero keys. Null, with a warning, for a name outside the table
// (the warning begins with `prefix`) or a count that is negative or more than the
// rest of the text could hold (a key is three tokens of a byte at least), so that a
// damaged count never sizes a huge array.
SVisemeTrack* ReadBlockHead(CVisemeTokens& tokens, TDatArray<SVisemeTrack>& tracks, const char* prefix,
                            uint32_t& count) {
  const char* name = tokens.Word();
  const int32_t viseme = CLipsyncCurve::StaticFindViseme(name);
  if (viseme < 0) {
    LOG_Warnf("%sUnrecognized viseme name \"%s\"", prefix, name);
    return nullptr;
  }
  const int32_t n = tokens.Integer();
  if (n < 0 || uint64_t(n) * 3 > tokens.Left()) {
    LOG_Warnf("LoadVisemeText: Bad key count %d", int(n));
    return nullptr;
  }
  SVisemeTrack& track = tracks[uint32_t(viseme)];
  count = uint32_t(n);
  track.keys.SetKeyCount(count);
  return &track;
}

void TakeKey(SVisemeTrack& track, uint32_t index, float time, float value, float slope) {
  track.keys.SetKey(index, time, value, slope);
  if (time < track.minTime) track.minTime = time;
  if (time > track.maxTime) track.maxTime = time;
}

}  // namespace

PLUME::ILexLexer* LIPSYNC_CreateVisemeLexer() {
  CScrPlumeClientScope client;
  PLUME::ILexLexer* lexer = PLUME::LEX_CreateLexer();
  lexer->SetCaseSensitive(false);
  // Any other character only separates tokens.
  lexer->SetLevel(0);
  lexer->RegisterToken(0, ".");
  lexer->SetLevel(1);
  lexer->RegisterToken(0, lexer->GetBuiltinRegex(1));
  lexer->RegisterToken(TOKEN_INTEGER, "[0-9]+");
  lexer->RegisterToken(TOKEN_REAL, lexer->GetBuiltinRegex(9));
  lexer->RegisterToken(TOKEN_WORD, "[a-zA-Z_]([a-zA-Z0-9_])*");
  lexer->RegisterToken(TOKEN_MINUS, "\\-");
  lexer->Compile();
  return lexer;
}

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
      uint32_t n = 0;
      SVisemeTrack* track = ReadBlockHead(tokens, mTracks, "", n);
      if (!track) return false;
      for (uint32_t k = 0; k < n; ++k) {
        const float time = tokens.Real();
        const float value = tokens.Real() * 0.01f;
        const float slope = tokens.Real() * 0.01f;
        TakeKey(*track, k, time, value, slope);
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
    uint32_t n = 0;
    SVisemeTrack* track = ReadBlockHead(tokens, mTracks, "LoadVisemeText: ", n);
    if (!track) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const float time = float(tokens.Integer()) * mRate * 0.001f;
      const float value = tokens.Real();
      const float slope = tokens.Real();
      TakeKey(*track, k, time, value, slope);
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
