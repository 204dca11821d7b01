#pragma once

// The axis convention, both ways. Caches are Z-up and the scene is Y-up: a
// cached (x, y, z) enters the scene as (x, z, -y), and the recorder stores a
// scene (x, y, z) as (x, -z, y). Each undoes the other, so a recorded cache
// plays back in the scene's own axes. The operator's "UseYUp" takes a cache
// that is Y-up already as it is.
//
// Written as two tables: scene coordinate c is kSceneSign[c] times cached
// coordinate kCachedAxis[c]. The kernel reads them coordinate by coordinate
// (a form the compiler turns into its fastest code); SceneFromCache and
// CacheFromScene read them for whole points.

inline constexpr int kCachedAxis[3] = {0, 2, 1};
inline constexpr double kSceneSign[3] = {1.0, 1.0, -1.0};

template <typename T>
struct Triple {
  T x, y, z;
};

template <typename T>
constexpr Triple<T> SceneFromCache(const Triple<T>& cached) {
  const T v[3] = {cached.x, cached.y, cached.z};
  T scene[3] = {};
  for (int c = 0; c < 3; ++c) scene[c] = static_cast<T>(kSceneSign[c]) * v[kCachedAxis[c]];
  return {scene[0], scene[1], scene[2]};
}

// The same tables the other way: cached coordinate kCachedAxis[c] is
// kSceneSign[c] times scene coordinate c (the permutation is its own
// inverse, and each sign its own reciprocal).
template <typename T>
constexpr Triple<T> CacheFromScene(const Triple<T>& scene) {
  const T v[3] = {scene.x, scene.y, scene.z};
  T cached[3] = {};
  for (int c = 0; c < 3; ++c) cached[kCachedAxis[c]] = static_cast<T>(kSceneSign[c]) * v[c];
  return {cached[0], cached[1], cached[2]};
}
