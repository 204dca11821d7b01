#pragma once

// The axis convention, both ways. Caches are Z-up and the scene is Y-up: a
// cached (x, y, z) enters the scene as (x, z, -y), and the recorder stores a
// scene (x, y, z) as (x, -z, y). Each undoes the other, so a recorded cache
// plays back in the scene's own axes. The operator's "UseYUp" takes a cache
// that is Y-up already as it is.

template <typename T>
struct Triple {
  T x, y, z;
};

template <typename T>
constexpr Triple<T> SceneFromCache(const Triple<T>& cached) {
  return {cached.x, cached.z, -cached.y};
}

template <typename T>
constexpr Triple<T> CacheFromScene(const Triple<T>& scene) {
  return {scene.x, -scene.z, scene.y};
}
