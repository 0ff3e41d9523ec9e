// Small value types of the engine: vectors, quaternions, colours and 4x4 matrices (column-major).
#pragma once
#include <cmath>

namespace sw {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

// An axis of space; a rectangle's horizontal and vertical are x and y.
enum class Axis { X = 0, Y = 1, Z = 2, Horizontal = X, Vertical = Y };

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  // Exact comparison without a tolerance, so values that differ only by rounding are unequal.
  friend bool operator==(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }
  float length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend Vec3 operator*(float s, Vec3 a) { return a * s; }
  friend Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  friend bool operator==(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
  Vec3& operator+=(Vec3 b) { return *this = *this + b; }
  Vec3& operator-=(Vec3 b) { return *this = *this - b; }
  float length() const { return std::sqrt(x * x + y * y + z * z); }
  // A zero vector has no direction and stays zero instead of becoming NaN.
  Vec3 normalized() const {
    float l = length();
    return l > 0 ? *this / l : Vec3{};
  }
  static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Right-handed: x cross y gives z. Swapping the arguments flips the sign.
  static Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
};

// Unclamped linear interpolation, as value animations need it (out-back and out-elastic overshoot).
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Like the scalar version, t is not clamped: t = 1.2 goes a fifth of the way past b.
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t)};
}

// A rotation as a unit quaternion; the default is no rotation. rotate, conjugate as an inverse,
// and Mat4::rotation all rely on unit length, which the setters and the product don't restore, so
// long chains of products need normalized().
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  static Quat identity() { return {}; }
  // The axis may have any length except zero. Quaternions hold half the angle: 90 degrees about z
  // gives (0, 0, 0.707, 0.707).
  static Quat fromAxisAngle(Vec3 axis, float degrees) {
    Vec3 n = axis.normalized();
    float h = degrees * kDegToRad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
  }
  // Rotation about the screen's depth axis (z), in degrees.
  static Quat fromEulerZ(float degrees) { return fromAxisAngle({0, 0, 1}, degrees); }
  // Euler angles in degrees, applied z, then x, then y (the usual game-engine order).
  static Quat fromEuler(Vec3 degrees) {
    // The right-hand factor acts first, so the z turn stands last in the product.
    return fromAxisAngle({0, 1, 0}, degrees.y) * fromAxisAngle({1, 0, 0}, degrees.x) *
           fromAxisAngle({0, 0, 1}, degrees.z);
  }
  // Order matters: a * b turns by b first, then by a. A world rotation is thus parent * local.
  friend Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  friend bool operator==(Quat a, Quat b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
  // The opposite rotation, provided the quaternion has unit length.
  Quat conjugate() const { return {-x, -y, -z, w}; }
  Quat normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    return l > 0 ? Quat{x / l, y / l, z / l, w / l} : Quat{};
  }
  // Equals q * v * conjugate(q), but with two cross products instead of two quaternion products.
  // For 90 degrees about z and v = (1, 0, 0), t is (0, 1.414, 0), w * t is (0, 1, 0) and the last
  // cross product is (-1, 0, 0), which sum to (0, 1, 0).
  Vec3 rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = 2.0f * Vec3::cross(u, v);
    return v + w * t + Vec3::cross(u, t);
  }
  // The z angle in degrees, 0..360, of a rotation that is (mostly) about z.
  float eulerZ() const {
    float a = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
    // atan2 covers -180..180, so the negative half moves up by a full turn: -90 becomes 270.
    return a < 0 ? a + 360.0f : a;
  }
  static Quat slerp(Quat a, Quat b, float t);
};

// Lets code that interpolates through the name lerp treat rotations like the other value types,
// while following the arc.
inline Quat lerp(Quat a, Quat b, float t) { return Quat::slerp(a, b, t); }

// Channels are floats with 1 as full strength, and nothing here clamps them. The default is opaque
// white, which leaves a colour unchanged when multiplied with it.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend Color operator*(Color p, Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
  friend bool operator==(Color p, Color q) { return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a; }
  Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
  static Color white() { return {1, 1, 1, 1}; }
  static Color clear() { return {0, 0, 0, 0}; }
};
// Blends alpha like the other channels, and t outside 0..1 can push channels outside that range.
inline Color lerp(Color p, Color q, float t) {
  return {lerp(p.r, q.r, t), lerp(p.g, q.g, t), lerp(p.b, q.b, t), lerp(p.a, q.a, t)};
}

// Column-major 4x4 matrix: m[col * 4 + row].
struct Mat4 {
  // Starts as the identity, so the builders set only the elements that differ from it.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Takes the row first although storage runs by column: at(0, 3), the x translation, is m[12].
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  static Mat4 identity() { return {}; }
  static Mat4 translation(Vec3 t);
  static Mat4 rotation(Quat q);
  static Mat4 scaling(Vec3 s);
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  static Mat4 ortho(float left, float right, float bottom, float top, float nearZ, float farZ);
  static Mat4 perspective(float fovYDegrees, float aspect, float nearZ, float farZ);
  friend Mat4 operator*(const Mat4& a, const Mat4& b);
  Vec3 transformPoint(Vec3 p) const;
  Vec3 transformVector(Vec3 v) const;
  Mat4 inverse() const;
  // Splits an affine matrix into translation, rotation and (positive) scale.
  void decompose(Vec3& t, Quat& r, Vec3& s) const;
};

}  // namespace sw
