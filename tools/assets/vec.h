// Small vector maths for the asset generators.
#pragma once
#include <cmath>

namespace gen {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline Vec3 operator/(Vec3 a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { return a = a + b; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { return a = a - b; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
inline Vec3 Normalize(Vec3 a) {
  const double l = Length(a);
  return l > 1e-12 ? a / l : Vec3{0, 0, 1};
}
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double Smoothstep(double e0, double e1, double x) {
  const double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// Polynomial smooth minimum: blends two distances over a band of width k.
inline double SmoothMin(double a, double b, double k) {
  const double h = Clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
  return Mix(b, a, h) - k * h * (1 - h);
}
inline double SmoothMax(double a, double b, double k) { return -SmoothMin(-a, -b, k); }

// Distance from p to the segment a-b, and the segment parameter of the nearest point.
inline double SegmentDistance(Vec3 p, Vec3 a, Vec3 b, double* t = nullptr) {
  const Vec3 ab = b - a;
  const double h = Clamp(Dot(p - a, ab) / Dot(ab, ab), 0.0, 1.0);
  if (t) *t = h;
  return Length(p - (a + ab * h));
}

// A capsule whose radius runs from ra at a to rb at b (signed distance, roughly).
inline double Capsule(Vec3 p, Vec3 a, Vec3 b, double ra, double rb) {
  double t = 0;
  const double d = SegmentDistance(p, a, b, &t);
  return d - Mix(ra, rb, t);
}

// An ellipsoid with radii r about c (approximate signed distance).
inline double Ellipsoid(Vec3 p, Vec3 c, Vec3 r) {
  const Vec3 q = p - c;
  const Vec3 s{q.x / r.x, q.y / r.y, q.z / r.z};
  const Vec3 s2{q.x / (r.x * r.x), q.y / (r.y * r.y), q.z / (r.z * r.z)};
  const double k0 = Length(s), k1 = Length(s2);
  return k1 > 1e-12 ? k0 * (k0 - 1.0) / k1 : -std::fmin(r.x, std::fmin(r.y, r.z));
}

// Rotations about the axes (radians).
inline Vec3 RotateX(Vec3 p, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
inline Vec3 RotateY(Vec3 p, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
inline Vec3 RotateZ(Vec3 p, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

// Deterministic hash noise in [0, 1).
inline double Hash(int x, int y, int seed) {
  unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u +
               static_cast<unsigned>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

// Smooth value noise in [0, 1) over the plane.
inline double ValueNoise(double x, double y, int seed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return Mix(Mix(a, b, sx), Mix(c, d, sx), sy);
}

}  // namespace gen
