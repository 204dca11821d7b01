#pragma once

// What a conversion does to positions on the way from what a file stores to
// what a command writes or shows: a signed permutation of the axes (a turn
// by quarter turns, and with a flip a mirror) and a scale. One type for
// every command and every output, so that a glTF asset, a USD layer, an OBJ
// sequence and a cache are all turned by the same rule and say so in the
// same words.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace pcache {

struct ObjMesh;

class AxisTransform {
 public:
  // The identity: positions as stored.
  AxisTransform() = default;
  // Output coordinate c is sign[c] times input coordinate axis[c]; axis must
  // be a permutation of 0, 1, 2 and each sign 1 or -1.
  AxisTransform(std::array<int, 3> axis, std::array<int, 3> sign, double scale = 1);

  // The operator's convention (playback's SceneAxes.h): a cached (x, y, z)
  // enters the Y-up scene as (x, z, -y), and the recorder stores the scene
  // back the other way.
  static AxisTransform CacheToScene();
  static AxisTransform SceneToCache() { return CacheToScene().Inverse(); }

  AxisTransform Inverse() const;
  // This transform, then `next`.
  AxisTransform Then(const AxisTransform& next) const;
  AxisTransform Scaled(double factor) const;

  bool operator==(const AxisTransform& other) const {
    return axis_ == other.axis_ && sign_ == other.sign_ && scale_ == other.scale_;
  }
  bool TurnsAxes() const;  // anything but x, y, z as they are
  bool Mirrors() const;    // a flip: triangles wind the other way
  bool Scales() const { return scale_ != 1; }
  bool IsIdentity() const { return !TurnsAxes() && !Scales(); }
  double Scale() const { return scale_; }
  // Which input axis output coordinate c comes from, and its sign.
  int AxisOf(int c) const { return axis_[std::size_t(c)]; }
  int SignOf(int c) const { return sign_[std::size_t(c)]; }
  // The output axis that input axis `axis` becomes, with its sign (+1, -1).
  int OutputAxisOf(int axis, int& sign) const;

  // Positions, `count` x, y, z triples in place. A turn without scale moves
  // and negates float32 values and so is exact; a scale is applied in double
  // and rounded once.
  void Apply(float* xyz, std::size_t count) const;
  // Values that a curve computed, in double.
  void Apply(double* xyz, std::size_t count) const;
  // A rest mesh: its positions as positions, its normals as directions, and
  // where the transform mirrors, each face's corners the other way round, so
  // that faces still wind counter-clockwise seen from their front.
  void ApplyToMesh(ObjMesh& mesh) const;

  // "(x, z, -y)": where stored x, y, z go.
  std::string Formula() const;

 private:
  std::array<int, 3> axis_{0, 1, 2};
  std::array<int, 3> sign_{1, 1, 1};
  double scale_ = 1;
};

// An orientation, as a technical director names it: the axis that points up
// and the one that points forward, each signed; the third follows by the
// right hand. Written "z,-y" (Z up, -Y forward), or by name: "cache" (the
// operator's cache convention), "blender" and "max" (Z up, -Y forward);
// "scene" or "host" (the scene the operator plays into), "gltf", "maya",
// "houdini" and "blender-pc2" (what Blender's PC2 exporter writes) (Y up,
// Z forward).
struct AxisFrame {
  int up = 2, upSign = 1;
  int forward = 1, forwardSign = -1;
  std::string Words() const;  // "Z up, -Y forward"
};

// The turn that takes positions given in `from` into `to`: up to up,
// forward to forward, and the third axis to the third.
AxisTransform TurnBetween(const AxisFrame& from, const AxisFrame& to);

// The options every command that turns positions takes:
//   --axes FROM:TO   FROM and TO frames as above ("cache:scene", "z,-y:y,z"),
//                    or "keep" for the axes as stored
//   --flip x|y|z     mirrors that axis of the result
//   --scale S        a factor above 0, or UNIT:UNIT of mm, cm, m, km, in, ft
struct AxisOptions {
  std::optional<AxisFrame> from, to;  // both or neither; neither with "keep"
  bool axesGiven = false;             // --axes, "keep" too
  std::optional<int> flip;            // 0, 1, 2
  std::optional<double> scale;
  // The units of --scale UNIT:UNIT, and the metres in the output's unit.
  std::string scaleWords;  // "cm to m", or empty for a bare factor
  std::optional<double> outputMetresPerUnit;

  bool Given() const { return axesGiven || flip || scale; }
  // The transform these options ask for; without --axes, `axesDefault` is
  // turned (glTF's axes for a glTF output), then flipped and scaled.
  AxisTransform Transform(const AxisTransform& axesDefault = {}) const;
};

// What a command that shows positions (dump, preview) is asked to turn
// them by: --axes, --flip and --scale, or --scene-axes, the operator's own
// turn of a Z-up cache into its scene (--axes cache:scene). `sceneAxes` is
// that turn, asked for or taken by default; `given` any turn at all;
// `stored` when --axes names the axes the file stores, which a glTF asset is
// then read in. `requested` keeps the options, so that a command can take
// another default once it knows what the file says of its axes.
struct ShownAxes {
  AxisTransform transform;
  bool sceneAxes = false;
  bool sceneAxesOption = false;  // --scene-axes itself
  bool given = false;
  bool stored = false;
  AxisOptions requested;
  // "stored (x, y, z) as (x, z, -y), scale 2": for a header or a panel.
  std::string Words() const;
};

}  // namespace pcache

namespace pcache {
class Arguments;
// `axesDefault` is the turn taken without --axes or --scene-axes: none for
// dump, which shows numbers as stored; the operator's for preview, whose
// page is Y up as the scene is.
ShownAxes ParseShownAxes(const Arguments& args, const AxisTransform& axesDefault = {});
// The same options over another default.
ShownAxes ShowAxes(const AxisOptions& requested, bool sceneAxesOption,
                   const AxisTransform& axesDefault);

// Parsers of the three options, failing with a usage error that names the
// forms they take.
AxisFrame ParseAxisFrame(const std::string& text);
void ParseAxesOption(const std::string& text, AxisOptions& options);
int ParseFlipOption(const std::string& text);
void ParseScaleOption(const std::string& text, AxisOptions& options);

// The one line a conversion says of what it did: "axes and scale kept:
// positions as stored", or "axes: (x, y, z) written as (x, z, -y), Z up, -Y
// forward to Y up, Z forward; scale 0.01 (cm to m)". `axesWords` names the
// frames (may be empty), `unitWords` what an unscaled unit is ("scale kept").
std::string DescribeTransform(const AxisTransform& transform, const std::string& axesWords,
                              const std::string& scaleWords,
                              const std::string& unitWords = "scale kept");
// The words of these options for DescribeTransform.
std::string AxesWords(const AxisOptions& options);

}  // namespace pcache
