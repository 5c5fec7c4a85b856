/*
 * Parses entity creation parameters and small blueprint texts. Parse splits "name=value" pairs,
 * Choose picks bracketed choices, and Intern makes shared strings. mNames and mValues are parallel
 * lists, and mIndex maps a name's handle to its position. Parse keeps all three in step, so
 * IndexOf finds a name without scanning. The free functions join default and caller parameters,
 * read axis letters and build an origin.
 */
#include "Ent/EntityParams.h"

#include <cstring>
#include <string_view>

#include "Core/Random.h"

namespace TRV {

namespace {

// Bucket entries walked by every IndexOf since the process began; StaticNameLookupSteps returns
// it.
uint64_t sNameLookupSteps = 0;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A shared string of `text`'s bytes (a text ends at a NUL inside it, as the C string
// it was would).
COrbRefString Intern(std::string_view text) {
  // The size + 1 leaves room for the NUL a string_view lacks, so an empty text still gives a ""
  // buffer.
  TDatArray<char> bytes;
  bytes.SetCount(uint32_t(text.size()) + 1);
  if (!text.empty()) std::memcpy(bytes.GetData(), text.data(), text.size());
  bytes[uint32_t(text.size())] = 0;
  return COrbRefString(bytes.GetData());
}

// The value of a pair: a bracketed choice picks one of its pieces.
std::string_view Choose(std::string_view value) {
  // Example: "( a | |b" has no ')', so all of it is inner, giving pieces a and b. A value not
  // starting with '(' is returned unchanged, and text after ')' is dropped.
  if (value.empty() || value.front() != '(') return value;
  std::string_view inner = value.substr(1);
  if (const size_t close = inner.find(')'); close != std::string_view::npos) inner = inner.substr(0, close);
  TDatArray<std::string_view> pieces;
  for (;;) {
    const size_t bar = inner.find('|');
    std::string_view piece = Trim(inner.substr(0, bar));
    if (!piece.empty()) pieces.AddItem(piece);
    if (bar == std::string_view::npos) break;
    inner.remove_prefix(bar + 1);
  }
  if (pieces.IsEmpty()) return std::string_view();
  return pieces[MATH_Rand() % pieces.GetCount()];
}

}  // namespace

void CEntityParams::Parse(const char* text) {
  std::string_view rest(text ? text : "");
  for (;;) {
    const size_t equals = rest.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view name = Trim(rest.substr(0, equals));
    // The comma is searched only after '=', so a comma before it stays in the name: "x,y=1" names
    // "x,y".
    const size_t comma = rest.find(',', equals + 1);
    const std::string_view value =
        Choose(Trim(rest.substr(equals + 1, comma == std::string_view::npos ? std::string_view::npos : comma - equals - 1)));
    if (!name.empty() && !value.empty()) {
      const COrbRefString key = Intern(name);
      const uint32_t at = IndexOf(key);
      if (at != TDatArray<COrbRefString>::NotFound) {
        mValues[at] = Intern(value);
      } else {
        // The index entry takes the position before both AddItem calls, so it matches the new slot
        // in each list.
        mIndex.emplace(key.GetHandle(), mNames.GetCount());
        mNames.AddItem(key);
        mValues.AddItem(Intern(value));
      }
    }
    if (comma == std::string_view::npos) return;
    rest.remove_prefix(comma + 1);
  }
}

uint64_t CEntityParams::StaticNameLookupSteps() { return sNameLookupSteps; }

// A list read from a blueprint may hold many thousands of names; a scan of the
// list for each would make parsing grow with the square of the text.
uint32_t CEntityParams::IndexOf(const COrbRefString& name) const {
  // The count is only taken when the map has buckets, since bucket() needs at least one.
  if (mIndex.bucket_count() != 0) sNameLookupSteps += mIndex.bucket_size(mIndex.bucket(name.GetHandle()));
  const auto found = mIndex.find(name.GetHandle());
  return found != mIndex.end() ? found->second : TDatArray<COrbRefString>::NotFound;
}

COrbRefString CEntityParams::Find(const COrbRefString& name) const {
  const uint32_t at = IndexOf(name);
  return at != TDatArray<COrbRefString>::NotFound ? mValues[at] : COrbRefString();
}

bool CEntityParams::Matches(const char* condition) const {
  const std::string_view text(condition ? condition : "");
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = Trim(text.substr(0, equals)), value = Trim(text.substr(equals + 1));
  if (name.empty() || value.empty()) return false;
  const COrbRefString found = Find(Intern(name));
  // Handle 0 means absent; the condition's value is compared as written, with no bracketed choice
  // made.
  return found.GetHandle() != 0 && found == Intern(value);
}

void ENT_JoinParams(const TDatArray<const char*>& defaults, const char* params, TDatArray<char>& out) {
  out.Clear();
  auto append = [&](const char* part) {
    if (!part || !*part) return;
    if (!out.IsEmpty()) out.AddItem(',');
    for (const char* c = part; *c; ++c) out.AddItem(*c);
  };
  // Each default goes in front of the string so far: the highest index first.
  for (uint32_t i = defaults.GetCount(); i-- > 0;) append(defaults[i]);
  // Defaults {"x=1", "", "x=2"} with params "x=3" give "x=2,x=1,x=3", which Parse reads as x=3.
  append(params);
  // The NUL is added even when nothing was appended, so out always holds a C string.
  out.AddItem(0);
}

VAxes3 ENT_AttachAxes(const char* text) {
  float rows[3][3] = {};
  const char* p = text ? text : "";
  for (int k = 0; k < 3; ++k) {
    float sign = 1.0f;
    if (*p == '-') {
      sign = -1.0f;
      ++p;
    }
    // Example: "-YXZ" sets rows (0,-1,0), (1,0,0), (0,0,1), and transposed the axes are (0,1,0),
    // (-1,0,0), (0,0,1). Characters after the third are ignored.
    const char c = *p;
    const int axis = (c == 'X' || c == 'x') ? 0 : (c == 'Y' || c == 'y') ? 1 : (c == 'Z' || c == 'z') ? 2 : -1;
    if (axis < 0) return VAxes3();
    rows[k][axis] = sign;
    ++p;
  }
  // Transposed: axis vector r is column r of the matrix.
  return VAxes3(VVec3(rows[0][0], rows[1][0], rows[2][0]), VVec3(rows[0][1], rows[1][1], rows[2][1]),
                VVec3(rows[0][2], rows[1][2], rows[2][2]));
}

VCoords3 ENT_OriginCoords(const VVec3& translate, float rollDegrees, float pitchDegrees, float yawDegrees,
                          float scale) {
  // Each angle goes to radians before the Euler axes are built, and the scale fills all three
  // components.
  const VAxes3 axes(VEulers3(VEC_DegToRad(rollDegrees), VEC_DegToRad(pitchDegrees), VEC_DegToRad(yawDegrees)));
  return VCoords3(axes, translate, VVec3(scale, scale, scale));
}

}  // namespace TRV
