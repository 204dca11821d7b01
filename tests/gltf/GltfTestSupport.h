#pragma once

// What the glTF tests share: small assets built in the test (a mesh of three
// vertices, two morph targets and an animation of their weights over three
// keyframes, which each test changes as it needs), caches read back, and the
// positions a cache holds turned into glTF's axes.

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Bytes.h"
#include "ProgramRun.h"
#include "Scratch.h"

namespace gltf_test {

using Point = std::array<float, 3>;
using Points = std::vector<Point>;

struct TestAsset {
  nlohmann::json json;
  std::string bin;

  // A buffer view of `bytes` (4-byte aligned), and an accessor of it.
  int View(const std::string& bytes);
  int Floats(const std::vector<float>& values, const char* type, bool bounds = false);
  // The asset as a .gltf's JSON with its buffer embedded, or as a .glb.
  std::string Gltf() const;
  std::string Glb() const;
};

// The three-vertex asset: rest (0,0,0) (1,0,0) (0,1,0); target 0 moves every
// vertex by (0,0,1), target 1 by (1,0,0) (0,1,0) (0,0,1); keyframes at 0,
// 0.04 and 0.08 s give the weights (1,0), (0,1), (0.5,0.5), LINEAR.
TestAsset MorphAsset();
// Its positions at the three keyframes.
std::vector<Points> MorphAssetKeys();

// The samples of a PC2 file (each point as stored), its start and step.
struct Cache {
  float start = 0, step = 0;
  std::vector<Points> samples;
};
Cache ReadPc2(const std::string& path);

// The turn of a Z-up cache's (x, y, z) into glTF's Y-up (x, z, -y).
Point InGltfAxes(const Point& p);

// "frame point x y z" lines, by frame.
std::vector<std::pair<double, Points>> ReadFrames(const std::string& path);

// Runs pcache with `args` in `dir`.
zrtest::RunResult Pcache(const std::vector<std::string>& args, const std::string& dir = "");

}  // namespace gltf_test

namespace gltf_test {

// A conversion to glTF that the tests check against what reads it.
struct WriteCase {
  std::string name;
  std::string cache;                 // a PC2 file's bytes
  std::string mesh;                  // an OBJ file's text, or none
  std::string out;                   // "a.glb" or "a.gltf"
  std::vector<std::string> options;  // what convert is given besides
  bool step = false;                 // the weights STEP from sample to sample
  bool exact = true;                 // the rest lies near enough for every sample's bits
};
// Points without faces; quads with texture coordinates and normals that each
// point keeps on every face; faces that give points other texture
// coordinates and normals (copies of points at the seams), in a .gltf with
// half-frame samples at 30 fps and STEP; a rest mesh far from the samples;
// a trimmed and resampled conversion.
std::vector<WriteCase> WriteCases();

// The files of a case in `dir`: IN.pc2 and rest.obj; the arguments of its
// conversion to glTF, and of the same conversion to expected.pc2, which
// holds the samples the asset must show.
std::vector<std::string> GltfArguments(const WriteCase& c, const zrtest::Scratch& dir);
std::vector<std::string> ExpectedArguments(const WriteCase& c, const zrtest::Scratch& dir);

}  // namespace gltf_test
