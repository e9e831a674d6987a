#pragma once
// The SDK's small float vectors. Plain aggregates: x, y (, z), with the usual component-wise arithmetic.
// Every operation is written out component by component in single precision, so that results are the same
// bits whichever caller computes them.
#include <cmath>

namespace qz {

template <class T, int N>
struct vec;

template <class T>
struct vec<T, 2> {
  T x{}, y{};
  friend bool operator==(const vec&, const vec&) = default;

  friend vec operator+(const vec& a, const vec& b) { return {a.x + b.x, a.y + b.y}; }
  friend vec operator-(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y}; }
  friend vec operator-(const vec& a) { return {-a.x, -a.y}; }
  friend vec operator*(const vec& a, T s) { return {a.x * s, a.y * s}; }
  friend vec operator*(T s, const vec& a) { return {s * a.x, s * a.y}; }
};

template <class T>
struct vec<T, 3> {
  T x{}, y{}, z{};
  friend bool operator==(const vec&, const vec&) = default;

  friend vec operator+(const vec& a, const vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend vec operator-(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend vec operator-(const vec& a) { return {-a.x, -a.y, -a.z}; }
  friend vec operator*(const vec& a, T s) { return {a.x * s, a.y * s, a.z * s}; }
  friend vec operator*(T s, const vec& a) { return {s * a.x, s * a.y, s * a.z}; }
  // Division by s itself (not multiplication by 1 / s): the two differ in the last bit.
  friend vec operator/(const vec& a, T s) { return {a.x / s, a.y / s, a.z / s}; }
  vec& operator+=(const vec& b) { return *this = *this + b; }
  vec& operator-=(const vec& b) { return *this = *this - b; }
  vec& operator*=(T s) { return *this = *this * s; }
};

using vec2 = vec<float, 2>;
using vec3 = vec<float, 3>;

template <class T>
T dot(const vec<T, 3>& a, const vec<T, 3>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// a × b, right-handed.
template <class T>
vec<T, 3> cross(const vec<T, 3>& a, const vec<T, 3>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

template <class T>
T length_squared(const vec<T, 3>& a) {
  return a.x * a.x + a.y * a.y + a.z * a.z;
}

template <class T>
T length(const vec<T, 3>& a) {
  return std::sqrt(length_squared(a));
}

}  // namespace qz
