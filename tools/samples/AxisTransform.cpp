/*
 * Turns command-line options for axes, mirroring and scale into one signed permutation with a
 * uniform scale, and applies it to float or double triples and to a mesh. The Parse functions fill
 * an AxisOptions, whose Transform builds the result in a fixed order: axes, then flip, then scale.
 * Frames become matrices only long enough for TurnBetween to read the permutation and signs from
 * them. What the class keeps is two small arrays indexed by output coordinate, so composing,
 * inverting and applying are lookups. The text functions at the end report the same transform to
 * the user.
 */
#include "AxisTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Cli.h"
#include "ObjMesh.h"
#include "SceneAxes.h"

namespace pcache {

namespace {

// Both usage errors of --axes quote this text, so a name added to kNamedFrames belongs here too.
constexpr const char* kAxesForms =
    "FROM:TO, each an up and a forward axis such as z,-y (Z up, -Y forward) or a name: cache, "
    "blender, max (z,-y); scene, host, gltf, maya, houdini, blender-pc2 (y,z); or keep";

// The orientations a technical director exchanges caches between, by the
// name of the application or format that works in them. "blender-pc2" is
// what Blender's PC2 exporter writes by default ("Convert to Y-up"), where
// its MDD and its scene stay Z up.
struct NamedFrame {
  const char* name;
  AxisFrame frame;
};
// The fields are up, upSign, forward, forwardSign: axis 2 (z) up, axis 1 (y) forward with sign -1.
constexpr AxisFrame kZUp{2, 1, 1, -1};
constexpr AxisFrame kYUp{1, 1, 2, 1};
constexpr NamedFrame kNamedFrames[] = {
    {"cache", kZUp}, {"blender", kZUp}, {"max", kZUp},     {"scene", kYUp},       {"host", kYUp},
    {"gltf", kYUp},  {"maya", kYUp},    {"houdini", kYUp}, {"blender-pc2", kYUp},
};

// Input axis i as a signed unit vector in output coordinates, as a matrix
// column: m[c][i] is the part of output c that input i gives.
using Matrix = std::array<std::array<int, 3>, 3>;

// Scale is left out, so the determinant of this matrix is exactly 1 or -1. For (x, z, -y) the
// entries set are m[0][0] = 1, m[1][2] = 1 and m[2][1] = -1, and the determinant is 1: a turn, no
// mirror.
Matrix MatrixOf(const AxisTransform& t) {
  Matrix m{};
  for (int c = 0; c < 3; ++c) m[std::size_t(c)][std::size_t(t.AxisOf(c))] = t.SignOf(c);
  return m;
}

int Determinant(const Matrix& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

std::array<int, 3> Unit(int axis, int sign) {
  std::array<int, 3> v{};
  v[std::size_t(axis)] = sign;
  return v;
}

std::array<int, 3> Cross(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The frame's right, up and forward as the rows of a matrix: a position's
// coordinates along them.
Matrix RowsOf(const AxisFrame& frame) {
  // Right is forward x up for every frame, so each of these matrices has determinant -1. The
  // product of two of them in TurnBetween therefore has determinant 1, and a turn between frames
  // never mirrors.
  const auto up = Unit(frame.up, frame.upSign);
  const auto forward = Unit(frame.forward, frame.forwardSign);
  return {Cross(forward, up), up, forward};
}

// Gives the axis index and its sign: "-Y" becomes (1, -1). Spaces are not skipped, so " -y" yields
// nothing, as does an empty text.
std::optional<std::pair<int, int>> SignedAxis(const std::string& text) {
  std::string t = text;
  int sign = 1;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    sign = t[0] == '-' ? -1 : 1;
    t.erase(0, 1);
  }
  if (t.size() != 1) return std::nullopt;
  // Setting bit 0x20 lowers an ASCII capital, so X, Y and Z pass the range test as x, y and z.
  const char c = static_cast<char>(t[0] | 0x20);
  if (c < 'x' || c > 'z') return std::nullopt;
  return std::make_pair(c - 'x', sign);
}

std::string SignedName(int axis, int sign, bool capital) {
  return std::string(sign < 0 ? "-" : "") + char((capital ? 'X' : 'x') + axis);
}

struct NamedUnit {
  const char* name;
  double metres;
};
constexpr NamedUnit kUnits[] = {{"mm", 0.001}, {"cm", 0.01},   {"dm", 0.1},   {"m", 1},
                                {"km", 1000},  {"in", 0.0254}, {"ft", 0.3048}};

// Names match exactly, in lower case only.
std::optional<double> MetresOf(const std::string& name) {
  for (const NamedUnit& unit : kUnits) {
    if (name == unit.name) return unit.metres;
  }
  return std::nullopt;
}

}  // namespace

AxisTransform::AxisTransform(std::array<int, 3> axis, std::array<int, 3> sign, double scale)
    : axis_(axis), sign_(sign), scale_(scale) {}

AxisTransform AxisTransform::CacheToScene() {
  AxisTransform t;
  for (int c = 0; c < 3; ++c) {
    t.axis_[std::size_t(c)] = kCachedAxis[c];
    // Only the sign of the constant is taken, which keeps each entry 1 or -1, as operator== and
    // Mirrors expect.
    t.sign_[std::size_t(c)] = kSceneSign[c] < 0 ? -1 : 1;
  }
  return t;
}

// Swaps the roles of input and output: where output c came from axis a, output a now comes from c
// with the same sign. (x, z, -y) inverts to (x, -z, y). The scale must not be 0.
AxisTransform AxisTransform::Inverse() const {
  AxisTransform t;
  for (int c = 0; c < 3; ++c) {
    t.axis_[std::size_t(axis_[std::size_t(c)])] = c;
    t.sign_[std::size_t(axis_[std::size_t(c)])] = sign_[std::size_t(c)];
  }
  t.scale_ = 1 / scale_;
  return t;
}

AxisTransform AxisTransform::Then(const AxisTransform& next) const {
  AxisTransform t;
  for (int c = 0; c < 3; ++c) {
    // Output c of the second step reads a middle coordinate, which the first step took from one of
    // its own inputs. Following both lookups gives the axis, and the two signs multiply.
    const int middle = next.axis_[std::size_t(c)];
    t.axis_[std::size_t(c)] = axis_[std::size_t(middle)];
    t.sign_[std::size_t(c)] = next.sign_[std::size_t(c)] * sign_[std::size_t(middle)];
  }
  t.scale_ = scale_ * next.scale_;
  return t;
}

AxisTransform AxisTransform::Scaled(double factor) const {
  AxisTransform t = *this;
  t.scale_ *= factor;
  return t;
}

// A flip alone counts too, since a sign of -1 is enough.
bool AxisTransform::TurnsAxes() const {
  for (int c = 0; c < 3; ++c) {
    if (axis_[std::size_t(c)] != c || sign_[std::size_t(c)] != 1) return true;
  }
  return false;
}

bool AxisTransform::Mirrors() const {
  return Determinant(MatrixOf(*this)) < 0;
}

int AxisTransform::OutputAxisOf(int axis, int& sign) const {
  for (int c = 0; c < 3; ++c) {
    if (axis_[std::size_t(c)] == axis) {
      sign = sign_[std::size_t(c)];
      return c;
    }
  }
  // Reached only when `axis` is not 0, 1 or 2, as a permutation holds each of those once.
  sign = 1;
  return axis;
}

void AxisTransform::Apply(float* xyz, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i, xyz += 3) {
    // The triple is copied first because the outputs overwrite the inputs: with (x, z, -y), y is
    // replaced before the last coordinate reads it.
    const float v[3] = {xyz[0], xyz[1], xyz[2]};
    for (std::size_t c = 0; c < 3; ++c) {
      // Negating instead of multiplying keeps the unscaled path in float32, with no rounding.
      const float moved = sign_[c] < 0 ? -v[axis_[c]] : v[axis_[c]];
      xyz[c] = scale_ == 1 ? moved : static_cast<float>(double(moved) * scale_);
    }
  }
}

void AxisTransform::Apply(double* xyz, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i, xyz += 3) {
    const double v[3] = {xyz[0], xyz[1], xyz[2]};
    for (std::size_t c = 0; c < 3; ++c) xyz[c] = sign_[c] * v[axis_[c]] * scale_;
  }
}

std::string ShownAxes::Words() const {
  std::string text = "stored (x, y, z) as " + transform.Formula();
  if (transform.Scales()) text += ", scale " + FormatNumber(transform.Scale());
  return text;
}

ShownAxes ParseShownAxes(const Arguments& args, const AxisTransform& axesDefault) {
  AxisOptions options;
  if (const auto axes = args.Value("--axes")) ParseAxesOption(*axes, options);
  if (const auto flip = args.Value("--flip")) options.flip = ParseFlipOption(*flip);
  if (const auto scale = args.Value("--scale")) ParseScaleOption(*scale, options);
  const bool sceneAxes = args.Has("--scene-axes");
  // "--axes keep" sets axesGiven as well, so it also clashes with --scene-axes.
  if (sceneAxes && options.axesGiven) {
    FailUsage("--scene-axes is --axes cache:scene: give one of them");
  }
  return ShowAxes(options, sceneAxes, axesDefault);
}

ShownAxes ShowAxes(const AxisOptions& requested, bool sceneAxesOption,
                   const AxisTransform& axesDefault) {
  ShownAxes shown;
  shown.requested = requested;
  shown.sceneAxesOption = sceneAxesOption;
  const AxisTransform turn = sceneAxesOption ? AxisTransform::CacheToScene() : axesDefault;
  // Compares the turn before flip and scale, so those two leave this true. An explicit --axes
  // makes it false even when it names the same turn.
  shown.sceneAxes = !requested.axesGiven && turn == AxisTransform::CacheToScene();
  shown.transform = requested.Transform(turn);
  // A default turn that moves anything counts as given, and so does "--axes keep", though its
  // transform is the identity.
  shown.given = sceneAxesOption || requested.Given() || !shown.transform.IsIdentity();
  shown.stored = requested.axesGiven;
  return shown;
}

void AxisTransform::ApplyToMesh(ObjMesh& mesh) const {
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3) {
    const double v[3] = {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]};
    for (std::size_t c = 0; c < 3; ++c) mesh.positions[i + c] = sign_[c] * v[axis_[c]] * scale_;
  }
  for (std::size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
    const double v[3] = {mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]};
    // No scale here: normals are directions, and a signed permutation keeps their length.
    for (std::size_t c = 0; c < 3; ++c) mesh.normals[i + c] = sign_[c] * v[axis_[c]];
  }
  if (!Mirrors()) return;
  const auto reverse = [&mesh](std::vector<int>& perCorner) {
    // Per-corner arrays that do not run parallel to the corners, such as empty ones, are left
    // alone, since faceStarts could not index them.
    if (perCorner.size() != mesh.corners.size()) return;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
      // The first corner stays first; the others run the other way.
      std::reverse(perCorner.begin() + mesh.faceStarts[std::size_t(f)] + 1,
                   perCorner.begin() + mesh.faceStarts[std::size_t(f) + 1]);
    }
  };
  // All three arrays get the same reversal, so each corner keeps its own texcoord and normal: a,
  // b, c, d becomes a, d, c, b in each.
  reverse(mesh.cornerTexcoords);
  reverse(mesh.cornerNormals);
  reverse(mesh.corners);
}

std::string AxisTransform::Formula() const {
  std::string text = "(";
  for (std::size_t c = 0; c < 3; ++c) {
    text += (c == 0 ? "" : ", ") + SignedName(axis_[c], sign_[c], false);
  }
  return text + ")";
}

std::string AxisFrame::Words() const {
  return SignedName(up, upSign, true) + " up, " + SignedName(forward, forwardSign, true) +
         " forward";
}

AxisTransform TurnBetween(const AxisFrame& from, const AxisFrame& to) {
  // p's coordinates along from's right, up and forward are those along
  // to's: output = transpose(rows(to)) * rows(from) * p.
  const Matrix a = RowsOf(from), b = RowsOf(to);
  std::array<int, 3> axis{}, sign{};
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t i = 0; i < 3; ++i) {
      int sum = 0;
      for (std::size_t k = 0; k < 3; ++k) sum += b[k][c] * a[k][i];
      // Both matrices are signed permutations, so for each c exactly one i gives a nonzero sum,
      // and it is 1 or -1. From "z,-y" to "y,z" the result is axis {0, 2, 1}, sign {1, 1, -1},
      // which is (x, z, -y).
      if (sum != 0) {
        axis[c] = int(i);
        sign[c] = sum;
      }
    }
  }
  return AxisTransform(axis, sign);
}

AxisFrame ParseAxisFrame(const std::string& text) {
  for (const NamedFrame& named : kNamedFrames) {
    if (text == named.name) return named.frame;
  }
  const auto comma = text.find(',');
  const auto up = comma == std::string::npos ? std::nullopt : SignedAxis(text.substr(0, comma));
  const auto forward =
      comma == std::string::npos ? std::nullopt : SignedAxis(text.substr(comma + 1));
  if (!up || !forward) {
    FailUsage("--axes takes " + std::string(kAxesForms) + "; \"" + text + "\" is none of them");
  }
  // Opposite signs do not help: for "z,-z" the cross product in RowsOf would be zero and leave no
  // right axis.
  if (up->first == forward->first) {
    FailUsage("--axes: \"" + text + "\" points up and forward along one axis; they must differ");
  }
  return AxisFrame{up->first, up->second, forward->first, forward->second};
}

void ParseAxesOption(const std::string& text, AxisOptions& options) {
  options.axesGiven = true;
  // Leaves from and to empty while axesGiven is set, which Transform reads as the identity in
  // place of the caller's default.
  if (text == "keep") return;
  const auto colon = text.find(':');
  if (colon == std::string::npos) {
    FailUsage("--axes takes " + std::string(kAxesForms) + ", not \"" + text + "\"");
  }
  options.from = ParseAxisFrame(text.substr(0, colon));
  options.to = ParseAxisFrame(text.substr(colon + 1));
}

int ParseFlipOption(const std::string& text) {
  const auto axis = SignedAxis(text);
  // SignedAxis accepts a sign, but a mirror has none, so "-x" is refused here. A parsed axis
  // implies the text is not empty, so text[0] can be read.
  if (!axis || text[0] == '+' || text[0] == '-') {
    FailUsage("--flip takes the axis of the result to mirror, x, y or z, not \"" + text + "\"");
  }
  return axis->first;
}

void ParseScaleOption(const std::string& text, AxisOptions& options) {
  const auto colon = text.find(':');
  if (colon != std::string::npos) {
    const auto from = MetresOf(text.substr(0, colon));
    const auto to = MetresOf(text.substr(colon + 1));
    if (!from || !to) {
      FailUsage("--scale takes a factor or FROM:TO of mm, cm, dm, m, km, in, ft, not \"" + text +
                "\"");
    }
    // Metres per input unit over metres per output unit: "cm:m" gives 0.01 / 1 = 0.01, so 250
    // becomes 2.5. A bare factor leaves scaleWords and outputMetresPerUnit unset.
    options.scale = *from / *to;
    options.scaleWords = text.substr(0, colon) + " to " + text.substr(colon + 1);
    options.outputMetresPerUnit = *to;
    return;
  }
  const double factor = ParseNumber(text, "--scale");
  // Written as a negation so that NaN, which fails every comparison, is refused as well.
  if (!(factor > 0) || !std::isfinite(factor)) {
    FailUsage("--scale must be a finite factor above 0, not \"" + text +
              "\" (--flip mirrors an axis)");
  }
  options.scale = factor;
}

AxisTransform AxisOptions::Transform(const AxisTransform& axesDefault) const {
  AxisTransform t = axesGiven ? (from ? TurnBetween(*from, *to) : AxisTransform()) : axesDefault;
  if (flip) {
    std::array<int, 3> sign{1, 1, 1};
    sign[std::size_t(*flip)] = -1;
    // The flip comes after the turn and so names an axis of the result: flipping z after (x, z,
    // -y) gives (x, z, y).
    t = t.Then(AxisTransform({0, 1, 2}, sign));
  }
  return scale ? t.Scaled(*scale) : t;
}

// Empty for "keep" and when no axes option was given; DescribeTransform then adds no frame names.
std::string AxesWords(const AxisOptions& options) {
  std::string words;
  if (options.from) words = options.from->Words() + " to " + options.to->Words();
  if (options.flip) {
    words += std::string(words.empty() ? "" : ", ") + "mirrored in " + char('x' + *options.flip);
  }
  return words;
}

std::string DescribeTransform(const AxisTransform& transform, const std::string& axesWords,
                              const std::string& scaleWords, const std::string& unitWords) {
  // Other unitWords carry something the short sentence would drop, so an identity with them goes
  // on to "axes kept; " and those words.
  if (transform.IsIdentity() && unitWords == "scale kept") {
    return "axes and scale kept: positions as stored";
  }
  std::string text = transform.TurnsAxes() ? "axes: (x, y, z) written as " + transform.Formula() +
                                                 (axesWords.empty() ? "" : ", " + axesWords)
                                           : std::string("axes kept");
  // A scale that comes to exactly 1, as from "m:m", is reported through unitWords instead.
  if (transform.Scales()) {
    text += "; scale " + FormatNumber(transform.Scale()) +
            (scaleWords.empty() ? "" : " (" + scaleWords + ")");
  } else {
    text += "; " + unitWords;
  }
  return text;
}

}  // namespace pcache
