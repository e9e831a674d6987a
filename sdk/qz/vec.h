#pragma once
// The SDK's small float vectors. Plain aggregates: x, y (, z).

namespace qz {

template <class T, int N>
struct vec;

template <class T>
struct vec<T, 2> {
  T x{}, y{};
  friend bool operator==(const vec&, const vec&) = default;
};

template <class T>
struct vec<T, 3> {
  T x{}, y{}, z{};
  friend bool operator==(const vec&, const vec&) = default;
};

using vec2 = vec<float, 2>;
using vec3 = vec<float, 3>;

}  // namespace qz
