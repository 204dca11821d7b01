#pragma once

// OBJ sequences: one OBJ file per frame, named by a pattern that holds the
// frame number, as "frames/f.%04d.obj" names frames/f.0001.obj for frame 1.

#include <optional>
#include <string>
#include <vector>

#include "ObjMesh.h"

namespace pcache {

// The frame numbers an OBJ sequence names, read or written: the whole
// numbers that a cache's 32-bit frames hold, every one of them exactly.
constexpr long long kLargestObjFrame = 16777216;

class FramePattern {
 public:
  // True when `text` names an OBJ sequence: a ".obj" name with a conversion
  // for the frame number in it.
  static bool NamesObjSequence(const std::string& text);

  // Takes "%d", "%Nd" or "%0Nd" (N up to 9) for the frame number, exactly
  // once and in the file's name, not its folder; "%%" stands for "%". Returns
  // what is wrong, or nothing.
  std::optional<std::string> Parse(const std::string& text);

  const std::string& Text() const { return text_; }
  // The file of a frame, as printf would name it.
  std::string Name(long long frame) const;
  // The frame a file name (without its folder) stands for: only a name that
  // Name gives back exactly ("f.0007.obj", not "f.7.obj" for "f.%04d.obj").
  std::optional<long long> FrameOf(const std::string& fileName) const;
  // The folder the files lie in ("." when the pattern names none).
  std::string Folder() const;

  // The frames whose files exist, in order. Returns what went wrong, or nothing.
  std::optional<std::string> ListFrames(std::vector<long long>& frames) const;

 private:
  std::string text_;
  std::string folder_;  // with its trailing separator, or empty
  std::string prefix_;  // of the file's name, before the number
  std::string suffix_;
  int width_ = 0;
  bool zeroPadded_ = false;
};

// One OBJ file of a sequence: "v x y z" for each point, with the digits that
// give each float32 back exactly, then the faces of `faces` when given.
std::string ObjText(const float* xyz, int points, const ObjMesh* faces, const std::string& comment);

}  // namespace pcache
