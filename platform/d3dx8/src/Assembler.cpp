// The shader assembler: vertex shaders "vs.1.0"/"vs.1.1" and pixel shaders "ps.1.0"
// to "ps.1.3" as text, to the token encoding of d3d8/ShaderTokens.h.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "d3d8/ShaderTokens.h"
#include "d3dx8/d3dx8.h"
#include "textline/LineEnd.h"

namespace {

using namespace d3d8;

// One row per mnemonic. dst is the number of destination operands and sources the number of source
// operands. vertex and pixel say which shader kinds accept it, and pixel12 marks pixel
// instructions that need ps.1.2 or later.
struct OpInfo {
  const char* name;
  ShaderOp op;
  int dst, sources;
  bool vertex, pixel, pixel12;
};

// Searched by exact lowercase name after any instruction modifiers are removed. "def" is handled
// apart from the others, with one register and four numbers.
const OpInfo kOps[] = {
    {"nop", kOpNop, 0, 0, true, true, false},       {"mov", kOpMov, 1, 1, true, true, false},
    {"add", kOpAdd, 1, 2, true, true, false},       {"sub", kOpSub, 1, 2, true, true, false},
    {"mad", kOpMad, 1, 3, true, true, false},       {"mul", kOpMul, 1, 2, true, true, false},
    {"rcp", kOpRcp, 1, 1, true, false, false},      {"rsq", kOpRsq, 1, 1, true, false, false},
    {"dp3", kOpDp3, 1, 2, true, true, false},       {"dp4", kOpDp4, 1, 2, true, true, true},
    {"min", kOpMin, 1, 2, true, false, false},      {"max", kOpMax, 1, 2, true, false, false},
    {"slt", kOpSlt, 1, 2, true, false, false},      {"sge", kOpSge, 1, 2, true, false, false},
    {"exp", kOpExp, 1, 1, true, false, false},      {"log", kOpLog, 1, 1, true, false, false},
    {"lit", kOpLit, 1, 1, true, false, false},      {"dst", kOpDst, 1, 2, true, false, false},
    {"lrp", kOpLrp, 1, 3, false, true, false},      {"frc", kOpFrc, 1, 1, true, false, false},
    {"m4x4", kOpM4x4, 1, 2, true, false, false},    {"m4x3", kOpM4x3, 1, 2, true, false, false},
    {"m3x4", kOpM3x4, 1, 2, true, false, false},    {"m3x3", kOpM3x3, 1, 2, true, false, false},
    {"m3x2", kOpM3x2, 1, 2, true, false, false},    {"expp", kOpExpp, 1, 1, true, false, false},
    {"logp", kOpLogp, 1, 1, true, false, false},    {"cnd", kOpCnd, 1, 3, false, true, false},
    {"cmp", kOpCmp, 1, 3, false, true, true},       {"tex", kOpTex, 1, 0, false, true, false},
    {"texcoord", kOpTexCoord, 1, 0, false, true, false}, {"texkill", kOpTexKill, 1, 0, false, true, false},
    {"def", kOpDef, 1, 4, true, true, false},
};

// Texture-addressing instructions of the platform that this device does not have.
const char* const kRefused[] = {"texbem",      "texbeml",      "texreg2ar",    "texreg2gb",  "texreg2rgb",
                                "texm3x2pad",  "texm3x2tex",   "texm3x3pad",   "texm3x3tex", "texm3x3spec",
                                "texm3x3vspec", "texdp3",      "texdp3tex",    "texm3x3",    "texm3x2depth",
                                "texdepth",    "texcrd",       "texld",        "bem",        "phase"};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Strips leading and trailing whitespace. A string that is all whitespace becomes empty.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Splits at commas outside square brackets, so "c[a0.x + 1]" stays one operand. Empty input gives
// no operands. "r0," gives "r0" and "", so a trailing comma still counts as an operand.
std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : s) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A lone empty tail is dropped only when no comma came before it.
  if (!Trim(cur).empty() || !out.empty()) out.push_back(Trim(cur));
  return out;
}

// Assembles a whole text in one Run call. Errors build up in `errors` rather than stopping the
// run, so one pass reports every bad line. `code` and `constants` are only meaningful when
// `errors` is empty.
class Assembler {
 public:
  bool Run(const std::string& text);
  std::vector<DWORD> code;
  std::vector<DWORD> constants;  // register, then four floats per def
  std::string errors;

 private:
  // format may use up to two %s, filled from a and b. Each message is prefixed with the current
  // line number and cut to 255 characters.
  void Error(const char* format, const std::string& a = "", const std::string& b = "") {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a.c_str(), b.c_str());
    errors += "(" + std::to_string(line_) + "): error: " + buf + "\n";
  }
  bool Line(const std::string& text);
  // Parses a register name (without modifiers, mask or swizzle) into file/index.
  bool Register(const std::string& name, bool destination, uint32_t* token);
  bool Destination(const std::string& s, uint32_t* token);
  bool Source(const std::string& s, uint32_t* token);

  // line_ counts from 1 in Run. The version fields are set by the first non-empty line. The three
  // counters enforce the per-kind instruction limits in Line.
  int line_ = 0;
  bool haveVersion_ = false;
  bool pixel_ = false;
  int minor_ = 0;
  int instructions_ = 0, arithmetic_ = 0, texture_ = 0;
};

// Returns false only for text that names no register. A range or access error is reported here
// instead, sets *token to 0 and returns true, so callers detect it by errors growing.
bool Assembler::Register(const std::string& raw, bool destination, uint32_t* token) {
  const std::string name = Lower(raw);
  uint32_t file, index = 0;
  bool relative = false;
  // Accepts 1 to 4 decimal digits only, so signs, spaces and longer numbers are not register
  // indices.
  auto number = [](const std::string& s, uint32_t* v) {
    if (s.empty() || s.size() > 4) return false;
    for (char c : s)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *v = static_cast<uint32_t>(std::atoi(s.c_str()));
    return true;
  };
  // Relative constant addressing is checked first, before the single-letter rule could see the
  // "c".
  if (name.rfind("c[", 0) == 0 && name.back() == ']') {
    // c[a0.x], c[a0.x + n] or c[n + a0.x].
    std::string inner;
    for (char c : name.substr(2, name.size() - 3))
      if (!std::isspace(static_cast<unsigned char>(c))) inner += c;
    file = kFileConst;
    size_t at = inner.find("a0.x");
    if (at == std::string::npos) {
      if (!number(inner, &index)) return false;
    } else {
      relative = true;
      // Removes "a0.x" and keeps the offset with a plus sign on one side. Example: "c[a0.x + 5]"
      // becomes "a0.x+5", then "+5", then index 5 with relative set.
      std::string rest = inner.substr(0, at) + inner.substr(at + 4);
      if (!rest.empty()) {
        if (rest.front() == '+') rest.erase(0, 1);
        else if (rest.back() == '+') rest.pop_back();
        else return false;
        if (!number(rest, &index)) return false;
      }
    }
  } else if (name == "opos") {
    file = kFileRastOut;
  } else if (name == "ofog") {
    file = kFileRastOut, index = 1;
  } else if (name == "opts") {
    file = kFileRastOut, index = 2;
  } else if (name == "a0") {
    file = kFileAddress;
  } else if (name.rfind("od", 0) == 0 && number(name.substr(2), &index)) {
    file = kFileAttrOut;
  } else if (name.rfind("ot", 0) == 0 && number(name.substr(2), &index)) {
    file = kFileTexCrdOut;
  } else if (!name.empty() && number(name.substr(1), &index)) {
    switch (name[0]) {
      case 'r': file = kFileTemp; break;
      case 'v': file = kFileInput; break;
      case 'c': file = kFileConst; break;
      case 't': file = kFileTexture; break;
      default: return false;
    }
  } else {
    return false;
  }
  // Register counts of the shader kind.
  int size;
  if (pixel_) {
    size = file == kFileTemp ? 2 : file == kFileInput ? 2 : file == kFileConst ? 8 : file == kFileTexture ? 4 : 0;
  } else {
    size = file == kFileTemp ? 12 : file == kFileInput ? 16 : file == kFileConst ? 96 : file == kFileAddress ? 1
         : file == kFileRastOut ? 3 : file == kFileAttrOut ? 2 : file == kFileTexCrdOut ? 8 : 0;
  }
  // Relative addresses are bounded by their offset alone: in a vertex shader "c[a0.x+96]" fails
  // because 96 is not below 96.
  if (size == 0 || index >= uint32_t(size) || (relative && pixel_)) {
    Error("register %s out of range or not available", raw);
    *token = 0;
    return true;  // reported; the caller goes on
  }
  // a0 counts as an output, so it can be written but never read as a source.
  const bool output = file == kFileRastOut || file == kFileAttrOut || file == kFileTexCrdOut || file == kFileAddress;
  if (destination ? (file == kFileInput || file == kFileConst) : output) {
    Error("register %s cannot be %s", raw, destination ? "written" : "read");
    *token = 0;
    return true;
  }
  *token = kOperandBit | index | (file << kFileShift) | (relative ? kRelative : 0);
  return true;
}

// Maps xyzw or rgba to 0 to 3, and any other character to -1.
int Component(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

bool Assembler::Destination(const std::string& s, uint32_t* token) {
  std::string reg = s, mask;
  // The mask dot must come after any ']', so the dot inside "c[a0.x]" is not taken as the mask.
  size_t dot = s.rfind('.'), close = s.find(']');
  if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
    reg = s.substr(0, dot);
    mask = Lower(s.substr(dot + 1));
  }
  if (!Register(Trim(reg), true, token)) {
    Error("bad destination '%s'", s);
    return false;
  }
  // No mask means all four components are written.
  uint32_t bits = 0xF;
  if (!mask.empty()) {
    bits = 0;
    int last = -1;
    for (char c : mask) {
      int k = Component(c);
      // Mask letters must strictly increase. "xz" passes, while "zx", "xx" and any unknown letter
      // fail, since -1 is never above last.
      if (k <= last) {
        Error("bad write mask '%s'", s);
        return false;
      }
      bits |= 1u << k;
      last = k;
    }
  }
  *token |= bits << kWriteMaskShift;
  return true;
}

// Builds a source token. It reads a leading '-', then "1-", then a swizzle after the last dot
// outside brackets, then a "_bias" or "_bx2" suffix on the register. It merges these into one
// modifier code before parsing the register itself.
bool Assembler::Source(const std::string& raw, uint32_t* token) {
  std::string s = Trim(raw);
  uint32_t modifier = kModNone;
  bool negate = false;
  if (!s.empty() && s[0] == '-') {
    negate = true;
    s = Trim(s.substr(1));
  }
  // "1-" needs at least one character after it. "-1-r0" sets both negate and the complement, and
  // that pair is refused below.
  if (s.size() > 2 && s[0] == '1' && s[1] == '-') {
    if (!pixel_) {
      Error("'1-' needs a pixel shader in '%s'", raw);
      return false;
    }
    modifier = kModComplement;
    s = Trim(s.substr(2));
  }
  std::string swizzle;
  size_t dot = s.rfind('.');
  size_t close = s.find(']');
  if (dot != std::string::npos && (close == std::string::npos || dot > close)) {
    swizzle = Lower(s.substr(dot + 1));
    s = s.substr(0, dot);
  }
  std::string lower = Lower(s);
  // The name must be longer than the suffix, so a bare "_bias" is left to fail as a register.
  auto endsWith = [&](const char* suffix) {
    size_t n = std::strlen(suffix);
    return lower.size() > n && lower.compare(lower.size() - n, n, suffix) == 0;
  };
  if (endsWith("_bias") || endsWith("_bx2")) {
    if (modifier != kModNone) {
      Error("'1-' cannot go with another modifier in '%s'", raw);
      return false;
    }
    modifier = endsWith("_bias") ? uint32_t{kModBias} : uint32_t{kModSignScale};
    s.resize(s.size() - (endsWith("_bias") ? 5 : 4));
  }
  if ((modifier == kModBias || modifier == kModSignScale) && !pixel_) {
    Error("source modifiers need a pixel shader in '%s'", raw);
    return false;
  }
  if (negate) {
    if (modifier == kModNone) modifier = kModNegate;
    else if (modifier == kModBias) modifier = kModBiasNegate;
    else if (modifier == kModSignScale) modifier = kModSignScaleNegate;
    else {
      Error("'-' cannot go with '1-' in '%s'", raw);
      return false;
    }
  }
  if (!Register(Trim(s), false, token)) {
    Error("bad source '%s'", raw);
    return false;
  }
  // A trailing dot with no letters leaves the identity swizzle.
  uint32_t sw = kIdentitySwizzle;
  if (!swizzle.empty()) {
    if (swizzle.size() > 4) {
      Error("bad swizzle '%s'", raw);
      return false;
    }
    sw = 0;
    int k = 0;
    for (int i = 0; i < 4; ++i) {
      // A short swizzle repeats its last letter. ".xy" becomes x y y y, giving 0 | 1<<2 | 1<<4 |
      // 1<<6.
      char c = swizzle[i < int(swizzle.size()) ? i : swizzle.size() - 1];
      k = Component(c);
      if (k < 0) {
        Error("bad swizzle '%s'", raw);
        return false;
      }
      sw |= uint32_t(k) << (2 * i);
    }
  }
  *token |= (sw << kSwizzleShift) | (modifier << kModifierShift);
  return true;
}

// Assembles one line. The first non-empty line must be the version. Every later line is an
// optionally co-issued instruction with optional result modifiers. Tokens are appended to `code`
// only once the whole line is valid.
bool Assembler::Line(const std::string& rawLine) {
  std::string text = rawLine;
  // Whichever of ';' or "//" comes first ends the line. When one is absent its npos loses the min.
  size_t comment = std::min(text.find(';'), text.find("//"));
  if (comment != std::string::npos) text.resize(comment);
  text = Trim(text);
  if (text.empty()) return true;
  if (!haveVersion_) {
    std::string v = Lower(text);
    if ((v == "vs.1.0" || v == "vs.1.1")) {
      pixel_ = false;
      minor_ = v[5] - '0';
    } else if (v.size() == 6 && v.compare(0, 5, "ps.1.") == 0 && v[5] >= '0' && v[5] <= '3') {
      pixel_ = true;
      minor_ = v[5] - '0';
    } else {
      Error("missing version line (vs.1.0, vs.1.1 or ps.1.0 to ps.1.3) before '%s'", text);
      return false;
    }
    haveVersion_ = true;
    // The version token starts the code, so it always comes first.
    code.push_back(pixel_ ? D3DPS_VERSION(1, minor_) : D3DVS_VERSION(1, minor_));
    return true;
  }
  bool coIssue = false;
  if (text[0] == '+') {
    if (!pixel_) {
      Error("co-issue '+' needs a pixel shader");
      return false;
    }
    coIssue = true;
    text = Trim(text.substr(1));
  }
  size_t space = 0;
  while (space < text.size() && !std::isspace(static_cast<unsigned char>(text[space]))) ++space;
  std::string mnemonic = Lower(text.substr(0, space));
  std::vector<std::string> operands = SplitOperands(Trim(text.substr(space)));
  // Result modifiers: mul_x2_sat.
  uint32_t flags = 0;
  std::string name = mnemonic;
  // The mnemonic splits at its first underscore. "mul_x2_sat" gives the name "mul" and the
  // modifiers "_x2" and "_sat". _x2, _x4 and _d2 store the scale codes 1, 2 and 3.
  size_t underscore = mnemonic.find('_');
  if (underscore != std::string::npos) {
    name = mnemonic.substr(0, underscore);
    std::string mods = mnemonic.substr(underscore);
    while (!mods.empty()) {
      size_t next = mods.find('_', 1);
      std::string m = mods.substr(0, next);
      if (m == "_x2") flags |= 1u << kInstrScaleShift;
      else if (m == "_x4") flags |= 2u << kInstrScaleShift;
      else if (m == "_d2") flags |= 3u << kInstrScaleShift;
      else if (m == "_sat") flags |= kInstrSaturate;
      else {
        Error("unknown instruction modifier '%s' on '%s'", m, name);
        return false;
      }
      mods = next == std::string::npos ? "" : mods.substr(next);
    }
    // The modifiers are parsed before the shader kind is checked, so a bad modifier is reported
    // first, even in a vertex shader.
    if (!pixel_) {
      Error("instruction modifiers need a pixel shader ('%s')", mnemonic);
      return false;
    }
  }
  const OpInfo* info = nullptr;
  for (const OpInfo& o : kOps)
    if (name == o.name) info = &o;
  if (!info) {
    for (const char* r : kRefused)
      if (name == r) {
        Error("%s is not supported by this device", name);
        return false;
      }
    Error("unknown instruction '%s'", name);
    return false;
  }
  // In a pixel shader, pixel12 instructions such as dp4 and cmp need a minor version of 2 or more.
  if (pixel_ ? (!info->pixel || (info->pixel12 && minor_ < 2)) : !info->vertex) {
    Error("%s is not available in %s shaders", name, pixel_ ? "this version of pixel" : "vertex");
    return false;
  }
  const int expected = info->dst + info->sources;
  if (int(operands.size()) != expected) {
    Error("%s takes %s operands", name, std::to_string(expected));
    return false;
  }
  // def emits its own fixed five-token form and adds an entry to `constants`. It skips the
  // counters, so it does not count towards the instruction limits.
  if (info->op == kOpDef) {
    uint32_t reg = 0;
    std::string r = Lower(operands[0]);
    const size_t before = errors.size();
    // Only "c" followed by digits is accepted. A range error already reported by Register leaves
    // reg at 0, and `before` keeps a second message from being added for it.
    if (r.size() < 2 || r[0] != 'c' || r[1] == '[' || !Register(r, false, &reg) || reg == 0) {
      if (errors.size() == before) Error("def needs a constant register, not '%s'", operands[0]);
      return false;
    }
    DWORD values[4];
    for (int i = 0; i < 4; ++i) {
      char* end = nullptr;
      errno = 0;
      float f = std::strtof(operands[1 + i].c_str(), &end);
      // strtof must consume the whole operand. errno is cleared first, so the ERANGE test below
      // sees only this conversion.
      if (operands[1 + i].empty() || *end || std::isnan(f)) {
        Error("def value '%s' is not a number", operands[1 + i]);
        return false;
      }
      // A constant no float holds is not made infinite, or 0 when it is not.
      if (std::isinf(f) || (f == 0.0f && errno == ERANGE)) {
        Error("def value '%s' is outside the range of a float (-3.40282e+38 to 3.40282e+38, at least 1.4013e-45 "
              "away from 0)",
              operands[1 + i]);
        return false;
      }
      std::memcpy(&values[i], &f, 4);
    }
    // Register built a source-style token. The def destination clears the swizzle bits and writes
    // all four components.
    const uint32_t token = (reg & ~(0xFFu << kSwizzleShift)) | (0xFu << kWriteMaskShift);
    code.push_back(kOpDef | (5u << kInstrLengthShift));
    code.push_back(token);
    code.insert(code.end(), values, values + 4);
    constants.push_back(reg & kRegisterMask);
    constants.insert(constants.end(), values, values + 4);
    return true;
  }
  std::vector<DWORD> tokens;
  // The length field holds the operand count, so a reader can step over the instruction.
  tokens.push_back(info->op | (uint32_t(expected) << kInstrLengthShift) | flags | (coIssue ? kInstrCoIssue : 0));
  const size_t before = errors.size();
  if (info->dst) {
    uint32_t t = 0;
    if (!Destination(operands[0], &t)) return false;
    tokens.push_back(t);
  }
  for (int i = 0; i < info->sources; ++i) {
    uint32_t t = 0;
    if (!Source(operands[info->dst + i], &t)) return false;
    tokens.push_back(t);
  }
  // This catches range and access errors that Register reported without failing.
  if (errors.size() != before) return false;
  // tokens[1] is the destination, since these three instructions have one destination and no
  // sources.
  if (info->op == kOpTex || info->op == kOpTexCoord || info->op == kOpTexKill) {
    if (((tokens[1] >> kFileShift) & 0xF) != kFileTexture) {
      Error("%s writes a t register", name);
      return false;
    }
    if (arithmetic_) {
      Error("%s must come before arithmetic instructions", name);
      return false;
    }
    ++texture_;
  } else if (info->op != kOpNop) {
    ++arithmetic_;
  }
  ++instructions_;
  // The error fires when the count first reaches 129, so it is reported once. Later instructions
  // are still counted and emitted.
  if (!pixel_ && instructions_ == 129) Error("too many instructions (at most 128)");
  // Pixel limits: 8 arithmetic and 4 texture instructions. nop counts towards neither.
  if (pixel_ && (arithmetic_ == 9 || texture_ == 5)) Error("too many instructions (8 arithmetic and 4 texture at most)");
  code.insert(code.end(), tokens.begin(), tokens.end());
  return true;
}

bool Assembler::Run(const std::string& text) {
  // Lines end as in every text file the system reads: LF, CR LF or a CR alone.
  const char* end = text.data() + text.size();
  for (const char* p = text.data();;) {
    const char* next;
    const char* eol = textline::LineEnd(p, end, &next);
    ++line_;
    // The result is ignored, so every line is checked and all errors are collected.
    Line(std::string(p, eol));
    if (eol == end) break;
    p = next;
  }
  if (!haveVersion_) Error("missing version line (vs.1.0, vs.1.1 or ps.1.0 to ps.1.3)");
  // The end token is appended even when errors exist. The code is then not handed out.
  code.push_back(kShaderEnd);
  return errors.empty();
}

// Copies size bytes into a new buffer. With size 0 nothing is copied, so data may be null, as it
// is for an empty vector.
HRESULT MakeBuffer(const void* data, size_t size, ID3DXBuffer** out) {
  ID3DXBuffer* b = nullptr;
  HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), &b);
  if (hr != D3D_OK) return hr;
  if (size) std::memcpy(b->GetBufferPointer(), data, size);
  *out = b;
  return D3D_OK;
}

}  // namespace

// Clears every out pointer first, so on any failure the caller gets nulls, except for an error
// buffer that was created.
HRESULT D3DXAssembleShader(LPCSTR text, UINT length, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** code,
                           ID3DXBuffer** errors) {
  if (constants) *constants = nullptr;
  if (code) *code = nullptr;
  if (errors) *errors = nullptr;
  if (!text) return D3DERR_INVALIDCALL;
  try {
    Assembler a;
    size_t n = 0;
    while (n < length && text[n]) ++n;
    const bool ok = a.Run(std::string(text, n));
    if (!ok) {
      // The size includes the terminating NUL, so the buffer can be read as a C string. If
      // creating the buffer fails, *errors stays null.
      if (errors) MakeBuffer(a.errors.c_str(), a.errors.size() + 1, errors);
      return D3DXERR_INVALIDDATA;
    }
    if (code && MakeBuffer(a.code.data(), a.code.size() * 4, code) != D3D_OK) return E_OUTOFMEMORY;
    if (constants && MakeBuffer(a.constants.data(), a.constants.size() * 4, constants) != D3D_OK) {
      // When the constants buffer fails, the code buffer already made is released, so the caller
      // gets neither.
      if (code && *code) (*code)->Release(), *code = nullptr;
      return E_OUTOFMEMORY;
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  (void)flags;
  return D3D_OK;
}
