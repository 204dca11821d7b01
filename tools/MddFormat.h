#pragma once

// The MDD layout, as the applications that exchange it write it: big-endian
// throughout; an int32 frame count and an int32 point count, one float32 time
// in seconds per frame, then for each frame every point's x, y, z as float32.
// No magic: a file is MDD when its counts describe its size exactly.

#include <cstdint>
#include <limits>

namespace mdd {

constexpr std::int64_t kHeaderSize = 8;  // frame count, point count
constexpr std::int64_t kValueSize = 4;
constexpr std::int64_t kPositionSize = 3 * kValueSize;
// What Blender's exporter takes when it is not told the scene's rate.
constexpr double kDefaultFramesPerSecond = 25.0;

// Where frame `frame` of a file with these counts begins.
constexpr std::int64_t FrameOffset(std::int64_t frames, std::int64_t points, std::int64_t frame) {
  return kHeaderSize + kValueSize * frames + kPositionSize * points * frame;
}

// The size of a whole file with these counts; false when a count is negative
// or the size is beyond any file.
inline bool ExpectedFileSize(std::int64_t frames, std::int64_t points, std::int64_t& size) {
  if (frames < 0 || points < 0) return false;
  const std::int64_t positions = frames * points;  // both below 2^31
  if (positions > std::numeric_limits<std::int64_t>::max() / 16) return false;
  size = FrameOffset(frames, points, frames);
  return true;
}

}  // namespace mdd
