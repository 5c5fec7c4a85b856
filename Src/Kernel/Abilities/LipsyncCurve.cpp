#include "Abilities/LipsyncCurve.h"

#include <strings.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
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
// integer range (*past set when they go beyond it); 0 when it starts with none.
int32_t TokenInt(const char* text, uint32_t length, bool* past) {
  int64_t value = 0;
  *past = false;
  for (uint32_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) {
      *past = true;
      return INT32_MAX;
    }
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

// The line of byte `at` of `text`: lines end as the skipped first line does (a line
// feed, a carriage return and line feed, or a carriage return alone).
int32_t LineOf(const char* text, uint32_t at) {
  int32_t line = 1;
  for (uint32_t i = 0; i < at; ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= at || text[i + 1] != '\n'))) ++line;
  return line;
}

// The token stream of one text.
class CVisemeTokens {
 public:
  explicit CVisemeTokens(const char* text)
      : mLexer(VisemeLexer()), mEnd(text + std::strlen(text)), mEndLine(LineOf(text, uint32_t(mEnd - text))) {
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
  // the number is the token after it). A token that is no number reads as 0, and
  // one past the range as its end; NumberFault says so.
  int32_t Integer() {
    const bool negate = Next() == TOKEN_MINUS;
    mNumber = negate ? Next() : mTag;
    mWhole = true;
    const int32_t value = TokenInt(mText, mLength, &mPast);
    // A token's digits never give a negative value, so negating cannot overflow.
    return negate ? -value : value;
  }
  float Real() {
    const bool negate = Next() == TOKEN_MINUS;
    mNumber = negate ? Next() : mTag;
    mWhole = false;
    const float value = TokenFloat(mText, mLength);
    mPast = !std::isfinite(value);
    return negate ? -value : value;
  }
  // Why the number just read (Integer or Real) is not the number the text writes:
  // the text ended before it, a word or a sign stands in its place (or, for an
  // integer, a number with a fraction or an exponent, which it would cut), or it
  // is past the largest the reader holds. Empty when it is the number written;
  // the text ending is told by TakeEnded as well.
  std::string NumberFault() {
    if (mNumber == 0) return "the text ends there";
    if (mNumber != TOKEN_INTEGER && (mWhole || mNumber != TOKEN_REAL))
      return "\"" + std::string(LastText()) + "\" is no " + (mWhole ? "whole number" : "number");
    if (mPast) return "\"" + std::string(LastText()) + "\" is past the largest number it can be";
    return std::string();
  }
  // Whether a read since the last call found the text at its end, and so read a
  // missing token as "" or 0.
  bool TakeEnded() {
    const bool ended = mEnded;
    mEnded = false;
    return ended;
  }
  // The line of the last token read (0 before the first).
  int32_t Line() const { return mLine; }
  // The line of the number just read, or the line the text ends on when it ended
  // before one.
  int32_t NumberLine() const { return mNumber != 0 ? mLine : mEndLine; }
  // The text of the last token read, cut to 63 characters.
  const char* LastText() {
    std::memcpy(mBuffer, mText, mLength);
    mBuffer[mLength] = 0;
    return mBuffer;
  }

 private:
  // Consumes the next token: its tag (0 at the end) and its text, cut to 63 bytes.
  int Next() {
    PLUME::SLexToken token{};
    const int tag = mLexer->NextToken(&token, true);
    mText = token.text ? token.text : "";
    mLength = token.text && token.length > 0 ? uint32_t(token.length) : 0;
    if (mLength > kTokenBufferSize - 1) mLength = kTokenBufferSize - 1;
    if (tag == 0) mEnded = true;
    else mLine = token.line;
    mTag = tag;
    return tag;
  }

  PLUME::ILexLexer* mLexer;
  const char* mEnd;
  int32_t mEndLine;         // the line the text ends on
  const char* mText = "";   // the last token's first byte
  uint32_t mLength = 0;     // its length, at most 63
  bool mEnded = false;      // a read met the end of the text
  int mTag = 0;             // the last token's tag
  int mNumber = 0;          // the tag of the last number's token
  bool mPast = false;       // the last number was past the range of its type
  bool mWhole = false;      // the last number was read as an integer
  int32_t mLine = 0;        // the line of the last token read
  char mBuffer[kTokenBufferSize];
};

// Says why a text is refused: a warning, and the reason for whoever asked for it.
bool Refuse(CDatString* reason, const char* format, ...) TRV_PRINTF(2, 3);
bool Refuse(CDatString* reason, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char stackText[256];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(stackText, sizeof stackText, format, copy);
  va_end(copy);
  std::string text;
  if (length >= 0 && size_t(length) < sizeof stackText) {
    text = stackText;
  } else if (length >= 0) {
    text.resize(size_t(length) + 1);
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(length));
  }
  va_end(args);
  LOG_Warnf("LoadVisemeText: %s", text.c_str());
  if (reason) reason->Set(text.c_str());
  return false;
}

// One key as read, before the block is whole.
struct SReadKey {
  float time, value, slope;
};

// Reads one block, a viseme name, a key count and that many keys, into its track.
// Refused, with the reason, for a name outside the table (the warning begins with
// `prefix`), a count that is missing, no number or negative, and keys the text
// ends before or that hold anything but a number: a block is read whole or not at
// all. Keys are kept as they are read, so a damaged count never sizes a huge
// array.
bool ReadBlock(CVisemeTokens& tokens, TDatArray<SVisemeTrack>& tracks, const char* prefix, bool isSync, float rate,
               CDatString* reason) {
  const char* name = tokens.Word();
  const int32_t line = tokens.Line();
  const int32_t viseme = CLipsyncCurve::StaticFindViseme(name);
  if (viseme < 0) {
    LOG_Warnf("%sUnrecognized viseme name \"%s\"", prefix, name);
    if (reason) reason->Setf("Unrecognized viseme name \"%s\" on line %d", name, int(line));
    return false;
  }
  const std::string visemeName = name;
  const int32_t n = tokens.Integer();
  if (tokens.TakeEnded())
    return Refuse(reason, "Viseme \"%s\" on line %d has no key count: the text ends there", visemeName.c_str(),
                  int(line));
  if (const std::string fault = tokens.NumberFault(); !fault.empty())
    return Refuse(reason, "The key count of viseme \"%s\" on line %d: %s", visemeName.c_str(),
                  int(tokens.NumberLine()), fault.c_str());
  if (n < 0) {
    LOG_Warnf("LoadVisemeText: Bad key count %d", int(n));
    if (reason) reason->Setf("Bad key count %d of viseme \"%s\" on line %d", int(n), visemeName.c_str(), int(line));
    return false;
  }
  std::vector<SReadKey> keys;
  for (int32_t k = 0; k < n; ++k) {
    // Time, value and slope; an AniMeter time is whole milliseconds, Echo values
    // and slopes are percent.
    SReadKey key;
    float* const fields[3] = {&key.time, &key.value, &key.slope};
    bool ended = false;
    for (int f = 0; f < 3 && !ended; ++f) {
      if (f == 0 && !isSync)
        key.time = float(tokens.Integer()) * rate * 0.001f;
      else
        *fields[f] = tokens.Real() * (isSync && f > 0 ? 0.01f : 1.0f);
      if (tokens.TakeEnded()) {
        if (f > 0)
          return Refuse(reason, "Key %d of %d of viseme \"%s\" on line %d is cut short: the text ends after line %d",
                        int(k + 1), int(n), visemeName.c_str(), int(line), int(tokens.Line()));
        ended = true;
      } else if (const std::string fault = tokens.NumberFault(); !fault.empty()) {
        return Refuse(reason, "Key %d of %d of viseme \"%s\" (line %d) on line %d: %s", int(k + 1), int(n),
                      visemeName.c_str(), int(line), int(tokens.NumberLine()), fault.c_str());
      }
    }
    if (ended) break;
    keys.push_back(key);
  }
  if (keys.size() < size_t(n))
    return Refuse(reason, "Viseme \"%s\" on line %d declares %d keys, but the text ends after line %d with %d of them",
                  visemeName.c_str(), int(line), int(n), int(tokens.Line()), int(keys.size()));
  SVisemeTrack& track = tracks[uint32_t(viseme)];
  track.keys.SetKeyCount(uint32_t(n));
  for (uint32_t k = 0; k < uint32_t(n); ++k) {
    const SReadKey& key = keys[k];
    track.keys.SetKey(k, key.time, key.value, key.slope);
    if (key.time < track.minTime) track.minTime = key.time;
    if (key.time > track.maxTime) track.maxTime = key.time;
  }
  return true;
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
  return LoadVisemeText(text, text ? uint32_t(std::strlen(text)) : 0, isSync, nullptr);
}

bool CLipsyncCurve::LoadVisemeText(const char* text, uint32_t size, bool isSync, CDatString* reason) {
  if (reason) reason->Set("");
  if (!text || !size) {
    LOG_Warnf("LoadVisemeText: No Text");
    if (reason) reason->Set("No Text");
    return false;
  }
  // The whole text is read, by its size: a NUL inside it is damage, not its end.
  if (const void* nul = std::memchr(text, 0, size))
    return Refuse(reason, "Found a NUL byte on line %d",
                  int(LineOf(text, uint32_t(static_cast<const char*>(nul) - text))));
  // The tokeniser reads to a NUL: the text is given one after its last byte.
  const std::string whole(text, size);
  Reset();
  CVisemeTokens tokens(whole.c_str());
  tokens.SkipLine();

  if (isSync) {
    // The rate and the length come first; the blocks follow to the end.
    mRate = tokens.Real();
    if (const std::string fault = tokens.NumberFault(); !fault.empty())
      return Refuse(reason, "The rate on line %d: %s", int(tokens.NumberLine()), fault.c_str());
    mLength = tokens.Real();
    if (const std::string fault = tokens.NumberFault(); !fault.empty())
      return Refuse(reason, "The length on line %d: %s", int(tokens.NumberLine()), fault.c_str());
    tokens.TakeEnded();
    while (tokens.More())
      if (!ReadBlock(tokens, mTracks, "", true, 0.0f, reason)) return false;
    return true;
  }

  const int32_t frames = tokens.Integer();
  const std::string framesFault = tokens.NumberFault();
  const int32_t framesLine = tokens.NumberLine();
  const bool function = strcasecmp(tokens.Word(), "Function") == 0;
  if (!function || strcasecmp(tokens.Word(), "Curve") != 0) {
    LOG_Warnf("LoadVisemeText: Text must be in \"Function Curve\" format");
    if (reason) reason->Set("Text must be in \"Function Curve\" format");
    return false;
  }
  if (!framesFault.empty())
    return Refuse(reason, "The frame count on line %d: %s", int(framesLine), framesFault.c_str());
  if (frames < 0) return Refuse(reason, "The frame count %d on line %d is below 0", int(frames), int(framesLine));
  // The counts of the header say how many blocks follow: a count missing, or a
  // word in its place (a damaged digit), would read as 0 and leave every block
  // unread.
  const int32_t blocks = tokens.Integer();
  if (const std::string fault = tokens.NumberFault(); !fault.empty())
    return Refuse(reason, "The viseme block count on line %d: %s", int(tokens.NumberLine()), fault.c_str());
  if (blocks < 0)
    return Refuse(reason, "The viseme block count %d on line %d is below 0", int(blocks), int(tokens.Line()));
  tokens.Skip(blocks);
  const int32_t names = tokens.Integer();
  if (const std::string fault = tokens.NumberFault(); !fault.empty())
    return Refuse(reason, "The count after the viseme names on line %d: %s", int(tokens.NumberLine()), fault.c_str());
  if (names < 0) return Refuse(reason, "The count %d on line %d is below 0", int(names), int(tokens.Line()));
  tokens.Skip(names);
  tokens.TakeEnded();
  mRate = 30.0f;
  mLength = float(uint32_t(frames)) * 0.03f;
  // Every block the text declares is there: one missing is a text cut short.
  for (int32_t b = 0; b < blocks; ++b) {
    if (!tokens.More())
      return Refuse(reason, "The text declares %d viseme blocks, but ends after line %d with %d of them", int(blocks),
                    int(tokens.Line()), int(b));
    if (!ReadBlock(tokens, mTracks, "LoadVisemeText: ", false, mRate, reason)) return false;
  }
  // And no more: what follows the last block it declares is no part of the curve.
  if (tokens.More()) {
    tokens.Word();
    return Refuse(reason, "The text declares %d viseme blocks, but holds more after them: \"%s\" on line %d",
                  int(blocks), tokens.LastText(), int(tokens.Line()));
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
