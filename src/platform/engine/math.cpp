/*
 * Builds, combines, inverts and splits the 4x4 matrices that carry node transforms and
 * projections, and interpolates rotations. Matrices act on column vectors, so in a product the
 * right-hand factor is applied first, and the translation sits in m[12] to m[14]. trs and
 * decompose are a pair: the first makes a matrix from translation, rotation and scale, the second
 * recovers them as long as the scales are positive. The rotation code expects unit quaternions.
 */
#include "platform/engine/math.h"

namespace sw {

Quat Quat::slerp(Quat a, Quat b, float t) {
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation. A negative dot product means the two lie on opposite halves of
  // the sphere, so one is negated to turn the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) comes close to zero and the division below would lose
  // its precision, so a straight blend, brought back to unit length, stands in for the arc.
  if (d > 0.9995f) {
    return Quat{lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.z, b.z, t), lerp(a.w, b.w, t)}.normalized();
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Mat4 Mat4::translation(Vec3 t) {
  Mat4 r;
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  return r;
}

Mat4 Mat4::rotation(Quat q) {
  Mat4 r;
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  r.at(0, 0) = 1 - 2 * (yy + zz);
  r.at(0, 1) = 2 * (xy - wz);
  r.at(0, 2) = 2 * (xz + wy);
  r.at(1, 0) = 2 * (xy + wz);
  r.at(1, 1) = 1 - 2 * (xx + zz);
  r.at(1, 2) = 2 * (yz - wx);
  r.at(2, 0) = 2 * (xz - wy);
  r.at(2, 1) = 2 * (yz + wx);
  r.at(2, 2) = 1 - 2 * (xx + yy);
  return r;
}

Mat4 Mat4::scaling(Vec3 s) {
  Mat4 r;
  r.m[0] = s.x;
  r.m[5] = s.y;
  r.m[10] = s.z;
  return r;
}

// Gives the same result as translation * rotation * scaling without the two products: scaling
// first means multiplying each column of the rotation by its own factor. Points are therefore
// scaled, then rotated, then moved.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  Mat4 r = rotation(q);
  for (int row = 0; row < 3; ++row) {
    r.at(row, 0) *= s.x;
    r.at(row, 1) *= s.y;
    r.at(row, 2) *= s.z;
  }
  r.m[12] = t.x;
  r.m[13] = t.y;
  r.m[14] = t.z;
  return r;
}

// Maps the box to -1..1 on each axis, looking down negative z. With l = 0 and rt = 200, x = 50
// becomes 50 * 2 / 200 - 1 = -0.5. Opposite sides must differ, or the divisions are by zero.
Mat4 Mat4::ortho(float l, float rt, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2 / (rt - l);
  r.at(1, 1) = 2 / (t - b);
  r.at(2, 2) = -2 / (f - n);
  r.at(0, 3) = -(rt + l) / (rt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

// Takes the vertical field of view in degrees; at 90, c is 1. The -1 in the last row puts -z into
// w, so the later division by w shrinks distant things. A point at z = -n ends at depth -1 and one
// at z = -f at 1.
Mat4 Mat4::perspective(float fovY, float aspect, float n, float f) {
  Mat4 r;
  float c = 1.0f / std::tan(fovY * kDegToRad * 0.5f);
  r.at(0, 0) = c / aspect;
  r.at(1, 1) = c;
  r.at(2, 2) = (f + n) / (n - f);
  r.at(2, 3) = 2 * f * n / (n - f);
  r.at(3, 2) = -1;
  r.at(3, 3) = 0;
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rw = 0; rw < 4; ++rw) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(rw, k) * b.at(k, c);
      r.at(rw, c) = s;
    }
  return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
  float x = at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3);
  float y = at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3);
  float z = at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3);
  float w = at(3, 0) * p.x + at(3, 1) * p.y + at(3, 2) * p.z + at(3, 3);
  // Affine matrices give w = 1 and skip the division; a projection needs it. A point with w = 0
  // has no finite image and is returned undivided.
  if (w != 0 && w != 1) return {x / w, y / w, z / w};
  return {x, y, z};
}

// Leaves out the translation column, so directions and offsets are turned and scaled but not
// moved.
Vec3 Mat4::transformVector(Vec3 v) const {
  return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
          at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// Works for any invertible matrix, projections included: inv collects the signed 3x3 minors,
// already transposed, and each is divided by the determinant.
Mat4 Mat4::inverse() const {
  const float* a = m;
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  Mat4 r;
  // A singular matrix, such as one with a zero scale, yields the identity instead of infinities.
  // Callers that must tell the difference have to check beforehand, as Node::convertPointTo does.
  if (det == 0) return r;
  for (int i = 0; i < 16; ++i) r.m[i] = inv[i] / det;
  return r;
}

void Mat4::decompose(Vec3& t, Quat& r, Vec3& s) const {
  t = {m[12], m[13], m[14]};
  Vec3 c0{at(0, 0), at(1, 0), at(2, 0)}, c1{at(0, 1), at(1, 1), at(2, 1)}, c2{at(0, 2), at(1, 2), at(2, 2)};
  // The columns are the images of the three axes, so their lengths are the scales. A column of
  // zero length is left as it is, which avoids dividing by zero.
  s = {c0.length(), c1.length(), c2.length()};
  if (s.x > 0) c0 = c0 / s.x;
  if (s.y > 0) c1 = c1 / s.y;
  if (s.z > 0) c2 = c2 / s.z;
  float trace = c0.x + c1.y + c2.z;
  // Each branch first computes four times one quaternion component as k and divides by it, so the
  // branch is chosen to keep that component well away from zero. A half turn about x has diagonal
  // 1, -1, -1: the trace is -1, the second branch gets k = 4, and x comes out as 1 with w = 0.
  if (trace > 0) {
    float k = std::sqrt(trace + 1.0f) * 2;
    r = {(c1.z - c2.y) / k, (c2.x - c0.z) / k, (c0.y - c1.x) / k, 0.25f * k};
  } else if (c0.x > c1.y && c0.x > c2.z) {
    float k = std::sqrt(1.0f + c0.x - c1.y - c2.z) * 2;
    r = {0.25f * k, (c1.x + c0.y) / k, (c2.x + c0.z) / k, (c1.z - c2.y) / k};
  } else if (c1.y > c2.z) {
    float k = std::sqrt(1.0f + c1.y - c0.x - c2.z) * 2;
    r = {(c1.x + c0.y) / k, 0.25f * k, (c2.y + c1.z) / k, (c2.x - c0.z) / k};
  } else {
    float k = std::sqrt(1.0f + c2.z - c0.x - c1.y) * 2;
    r = {(c2.x + c0.z) / k, (c2.y + c1.z) / k, 0.25f * k, (c0.y - c1.x) / k};
  }
  r = r.normalized();
}

}  // namespace sw
