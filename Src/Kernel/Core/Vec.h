// The small value types of the kernel's geometry: two- and three-component float
// vectors, Euler angles, a set of three axes and a coordinate frame (axes, origin,
// scale), with the two directions of transformation between a frame and its parent
// written as shift operators: `v >> frame` takes v into the frame, `v << frame` takes
// it out to the parent. These types have no virtual functions and copy by value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace TRV {

class VAxes3;
class VCoords3;

// |value|: the sign bit cleared (so -0 gives +0 and a NaN keeps its payload).
inline float VEC_Abs(float value) { return std::bit_cast<float>(std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu); }

// Degrees to radians the way every angle of the library is converted: pi and 1/180
// as the float constants, multiplied in that order, so that results match exactly.
constexpr float VEC_PI = 3.1415925f;
constexpr float VEC_INV_180 = 0.0055555557f;
inline float VEC_DegToRad(float degrees) { return degrees * VEC_PI * VEC_INV_180; }

class VVec2 {
 public:
  VVec2() = default;  // components left as they are
  VVec2(float ax, float ay) : x(ax), y(ay) {}

  float x, y;
};

inline VVec2 operator-(const VVec2& a, const VVec2& b) { return VVec2(a.x - b.x, a.y - b.y); }

class VVec3 {
 public:
  VVec3() = default;  // components left as they are
  VVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  explicit VVec3(const VVec2& v) : x(v.x), y(v.y), z(0.0f) {}

  VVec3& operator+=(const VVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  VVec3& operator-=(const VVec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  VVec3& operator*=(const VVec3& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
  VVec3& operator/=(const VVec3& v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
  VVec3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  // Multiplies by the reciprocal, as the original arithmetic did (one division).
  VVec3& operator/=(float f) { return *this *= 1.0f / f; }

  // The three components as an array (x, y, z).
  operator float*() { return &x; }
  operator const float*() const { return &x; }

  float Length2() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(Length2()); }
  // Scales the vector to unit length and returns the length it had. A zero vector
  // stays zero and gives 0.
  float Normalize() {
    float length = Length();
    if (length > 0.0f) *this /= length;
    return length;
  }

  // Index (0, 1, 2) of the component with the largest absolute value; a later
  // component wins only when strictly larger.
  uint32_t Dominant() const {
    uint32_t best = 0;
    float bestValue = VEC_Abs(x);
    if (VEC_Abs(y) > bestValue) { best = 1; bestValue = VEC_Abs(y); }
    if (VEC_Abs(z) > bestValue) best = 2;
    return best;
  }

  // The reflection in the plane through the origin with the given normal (any
  // length). A zero normal gives the vector unchanged.
  VVec3 MirroredBy(const VVec3& normal) const;

  // Colour conversion for components in 0..1; hue is a fraction of a full turn, and
  // pure red has hue 1 (not 0).
  VVec3 ColorRGBToHSV() const;
  VVec3 ColorHSVToRGB() const;

  // Compact directions (octahedral codes: three sign bits and two magnitudes scaled
  // so that |x| + |y| + |z| is a fixed total). 16-bit: signs in bits 15..13, the
  // magnitudes in bits 12..7 and 6..0, within about 1/64. 32-bit: signs in bits
  // 23..21, magnitudes in bits 20..11 and 10..0, within about 1/1024. The vector need
  // not be unit length; a zero vector packs as (0, 0, 1) with its signs.
  uint16_t PackNormal2() const;
  uint32_t PackNormal3() const;
  // Sets the vector to the unit direction of a code and returns it.
  VVec3& UnpackNormal2(uint16_t code);
  VVec3& UnpackNormal3(uint32_t code);

  // Into (>>) and out of (<<) a set of axes or a frame.
  VVec3& operator>>=(const VAxes3& axes);
  VVec3& operator<<=(const VAxes3& axes);
  VVec3& operator>>=(const VCoords3& coords);
  VVec3& operator<<=(const VCoords3& coords);

  float x, y, z;
};

inline VVec3 operator-(const VVec3& v) { return VVec3(-v.x, -v.y, -v.z); }
inline VVec3 operator+(const VVec3& a, const VVec3& b) { return VVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VVec3 operator-(const VVec3& a, const VVec3& b) { return VVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
// Componentwise product and quotient.
inline VVec3 operator*(const VVec3& a, const VVec3& b) { return VVec3(a.x * b.x, a.y * b.y, a.z * b.z); }
inline VVec3 operator/(const VVec3& a, const VVec3& b) { return VVec3(a.x / b.x, a.y / b.y, a.z / b.z); }
inline VVec3 operator*(const VVec3& v, float f) { return VVec3(v.x * f, v.y * f, v.z * f); }
inline VVec3 operator*(float f, const VVec3& v) { return v * f; }
inline VVec3 operator/(const VVec3& v, float f) { return v * (1.0f / f); }
// Dot product.
inline float operator|(const VVec3& a, const VVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Cross product.
inline VVec3 operator^(const VVec3& a, const VVec3& b) {
  return VVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline bool operator==(const VVec3& a, const VVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Three angles in radians. The axes built from them (VAxes3(const VEulers3&)) are
// the identity turned first by `roll` about z, then by `pitch` about x, then by
// `yaw` about y, each about the fixed parent axes.
class VEulers3 {
 public:
  VEulers3() = default;  // angles left as they are
  VEulers3(float aRoll, float aPitch, float aYaw) : roll(aRoll), pitch(aPitch), yaw(aYaw) {}

  float roll, pitch, yaw;
};

// A quaternion is only ever four floats: x, y, z, w.
// Sets `quat` to the rotation by `radians` about `axis` (any length).
void VEC_QuatFromAxisAngle(float quat[4], const VVec3& axis, float radians);

// The x, y and z axes of a frame as rows, in its parent's coordinates.
class VAxes3 {
 public:
  VAxes3() : x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f) {}
  VAxes3(const VVec3& ax, const VVec3& ay, const VVec3& az) : x(ax), y(ay), z(az) {}
  // The rotation of a quaternion (x, y, z, w), assumed of unit length.
  explicit VAxes3(const float quat[4]);
  explicit VAxes3(const VEulers3& eulers);

  VVec3& operator[](uint32_t i) { return (&x)[i]; }
  const VVec3& operator[](uint32_t i) const { return (&x)[i]; }

  // Each row taken into (>>=) or out of (<<=) the other axes.
  VAxes3& operator>>=(const VAxes3& other);
  VAxes3& operator<<=(const VAxes3& other);

  VVec3 x, y, z;
};

// A coordinate frame: axes and origin in the parent's coordinates and one scale
// factor per local axis. The default is the identity.
class VCoords3 {
 public:
  VCoords3() : origin(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f) {}
  VCoords3(const VAxes3& aAxes, const VVec3& aOrigin, const VVec3& aScale)
      : axes(aAxes), origin(aOrigin), scale(aScale) {}

  // `a >>= parent` makes a frame given in the parent's parent relative to the
  // parent; `a <<= parent` does the reverse. Rows move by the parent's axes only,
  // the origin as a point, the scale divides or multiplies componentwise.
  VCoords3& operator>>=(const VCoords3& other);
  VCoords3& operator<<=(const VCoords3& other);

  VAxes3 axes;
  VVec3 origin;
  VVec3 scale;
};

inline VVec3& VVec3::operator>>=(const VAxes3& a) {
  *this = VVec3(*this | a.x, *this | a.y, *this | a.z);
  return *this;
}
inline VVec3& VVec3::operator<<=(const VAxes3& a) {
  *this = a.x * x + a.y * y + a.z * z;
  return *this;
}
inline VVec3& VVec3::operator>>=(const VCoords3& c) {
  VVec3 d = *this - c.origin;
  *this = VVec3((d | c.axes.x) / c.scale.x, (d | c.axes.y) / c.scale.y, (d | c.axes.z) / c.scale.z);
  return *this;
}
inline VVec3& VVec3::operator<<=(const VCoords3& c) {
  *this = c.axes.x * (x * c.scale.x) + c.axes.y * (y * c.scale.y) + c.axes.z * (z * c.scale.z) + c.origin;
  return *this;
}

inline VAxes3& VAxes3::operator>>=(const VAxes3& o) {
  x >>= o;
  y >>= o;
  z >>= o;
  return *this;
}
inline VAxes3& VAxes3::operator<<=(const VAxes3& o) {
  x <<= o;
  y <<= o;
  z <<= o;
  return *this;
}

inline VCoords3& VCoords3::operator>>=(const VCoords3& o) {
  axes >>= o.axes;
  origin >>= o;
  scale /= o.scale;
  return *this;
}
inline VCoords3& VCoords3::operator<<=(const VCoords3& o) {
  axes <<= o.axes;
  origin <<= o;
  scale *= o.scale;
  return *this;
}

inline VVec3 operator>>(VVec3 v, const VAxes3& a) { return v >>= a; }
inline VVec3 operator<<(VVec3 v, const VAxes3& a) { return v <<= a; }
inline VVec3 operator>>(VVec3 v, const VCoords3& c) { return v >>= c; }
inline VVec3 operator<<(VVec3 v, const VCoords3& c) { return v <<= c; }
inline VAxes3 operator>>(VAxes3 a, const VAxes3& o) { return a >>= o; }
inline VAxes3 operator<<(VAxes3 a, const VAxes3& o) { return a <<= o; }
inline VCoords3 operator>>(VCoords3 c, const VCoords3& o) { return c >>= o; }
inline VCoords3 operator<<(VCoords3 c, const VCoords3& o) { return c <<= o; }

}  // namespace TRV
