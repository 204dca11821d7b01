// A rest mesh held against a cache's first sample: check --mesh tells how
// they fit (count, order, turned axes, a set), and convert and preview
// refuse one far off unless --mesh-as-is. The rest is six points without a
// symmetry, so that only the turn or order that made a cache fits it; each
// cache is made from it here, and the distances are worked by hand against
// its box diagonal, sqrt(2^2 + 1^2 + 0.5^2) = 2.291.

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

using Point = std::array<double, 3>;

const std::vector<Point> kRest = {{0, 0, 0},   {2, 0, 0},   {0, 1, 0},
                                  {0, 0, 0.5}, {2, 1, 0.5}, {1, 0.25, 0.125}};

std::string RestObj() {
  std::string text;
  char line[96];
  for (const Point& p : kRest) {
    std::snprintf(line, sizeof line, "v %.17g %.17g %.17g\n", p[0], p[1], p[2]);
    text += line;
  }
  return text + "f 1 2 3\nf 4 5 6\n";
}

// A cache of two samples, both the rest's points as `change` makes them.
std::string CacheOf(const std::function<std::vector<Point>(std::vector<Point>)>& change) {
  zrtest::Sample sample;
  for (const Point& p : change(kRest)) sample.insert(sample.end(), p.begin(), p.end());
  return zrtest::Pc2File(static_cast<std::int32_t>(sample.size() / 3), 1, 1, {sample, sample})
      .str();
}

std::vector<Point> Each(std::vector<Point> points, const std::function<Point(Point)>& f) {
  for (Point& p : points) p = f(p);
  return points;
}

std::string Same() {
  return CacheOf([](std::vector<Point> points) { return points; });
}
std::string Shifted() {
  return CacheOf([](std::vector<Point> points) {
    return Each(points, [](Point p) { return Point{p[0] + 5, p[1], p[2]}; });
  });
}

struct FitCase {
  const char* name;
  std::string cache;
  int exitCode;
  std::string says;       // the mesh line, after "FILE: "
  std::string jsonMatch;  // "match" in --json, or "" where no fit was made
};

std::vector<FitCase> FitCases() {
  return {
      {"same", Same(), 0,
       "fits the rest mesh: the first sample matches the rest in the same order (median 0 %, "
       "largest 0 % of the box diagonal 2.291)",
       "same-order"},
      // Point 4 a quarter up: 0.25 / 2.291 = 10.9 %; the other five are the
      // rest's, so the median is 0.
      {"pose", CacheOf([](std::vector<Point> points) {
         points[4][2] += 0.25;
         return points;
       }),
       0,
       "fits the rest mesh: the first sample is a pose of the rest (median 0 %, largest 10.9 % of "
       "the box diagonal 2.291)",
       "near"},
      // 5 / 2.291 = 218 %.
      {"shifted", Shifted(), 1,
       "the first sample lies far from the rest (median 218 %, largest 218 % of the box diagonal "
       "2.291); likely cause: the space: the first sample, of the rest's size, lies 5 units from "
       "it",
       "far"},
      {"scaled", CacheOf([](std::vector<Point> points) {
         return Each(points, [](Point p) { return Point{p[0] * 100, p[1] * 100, p[2] * 100}; });
       }),
       1,
       // 99 times each point's distance from the origin: point 5's, 1.038,
       // is the median, point 4's, the diagonal itself, the largest.
       "the first sample lies far from the rest (median 4486 %, largest 9900 % of the box "
       "diagonal 2.291); likely cause: the scale: the first sample's box is 100 times the rest's",
       "far"},
      // The operator's turn of a Z-up cache into its scene.
      {"turned", CacheOf([](std::vector<Point> points) {
         return Each(points, [](Point p) { return Point{p[0], p[2], -p[1]}; });
       }),
       1,
       "the first sample matches the rest turned as (x, z, -y) (median 0 %, largest 0 % of the "
       "box diagonal 2.291; as stored:",
       "turned"},
      // The recorder's turn of a rest in the scene's Y-up axes into a cache
      // stored Z-up: what the operator plays is the rest, so it fits.
      {"scene_axes", CacheOf([](std::vector<Point> points) {
         return Each(points, [](Point p) { return Point{p[0], -p[2], p[1]}; });
       }),
       0,
       "fits the rest mesh: the first sample matches the rest turned as (x, -z, y), the scene's "
       "axes as a cache stores them (median 0 %, largest 0 % of the box diagonal 2.291; as "
       "stored:",
       "scene-axes"},
      {"reordered", CacheOf([](std::vector<Point> points) {
         return std::vector<Point>{points[3], points[0], points[5],
                                   points[1], points[4], points[2]};
       }),
       1,
       "the first sample matches the rest only as a set, its points in another order (nearest "
       "points: median 0 %, largest 0 % of the box diagonal 2.291; in the same order:",
       "set"},
      // A value that is no number is far from everything, and said as the
      // cause rather than a box made of the others.
      {"not_a_number", CacheOf([](std::vector<Point> points) {
         for (Point& p : points) p[0] = std::numeric_limits<double>::quiet_NaN();
         return points;
       }),
       1,
       "the first sample lies far from the rest (median not a finite number, largest not a finite "
       "number of the box diagonal 2.291); likely cause: the values: 6 of the first sample's are "
       "not finite numbers",
       "far"},
      {"other_count", CacheOf([](std::vector<Point> points) {
         points.pop_back();
         return points;
       }),
       1, "the rest mesh has 6 points and the cache 5", ""},
  };
}

TEST_F(Pcache, CheckTellsHowARestMeshFitsTheCache) {
  const std::string rest = Make("rest.obj", RestObj());
  for (const FitCase& c : FitCases()) {
    const std::string cache = Make(std::string(c.name) + ".pc2", c.cache);
    const RunResult text = RunPcache({"check", cache, "--mesh", rest});
    EXPECT_EQ(text.exitCode, c.exitCode) << c.name << ": " << text.out << text.err;
    EXPECT_NE(text.out.find(cache + ": " + c.says), std::string::npos)
        << c.name << ": " << text.out;
    const RunResult json = RunPcache({"check", cache, "--mesh", rest, "--json"});
    EXPECT_EQ(json.exitCode, c.exitCode) << c.name;
    if (c.jsonMatch.empty()) {
      EXPECT_EQ(json.out.find("\"mesh\":"), std::string::npos) << json.out;
      EXPECT_NE(json.out.find("\"kind\":\"mesh-point-count\""), std::string::npos) << json.out;
    } else {
      EXPECT_NE(json.out.find("\"mesh\":{\"points\":6,\"diagonal\":2.29128784747792,\"match\":\"" +
                              c.jsonMatch + "\""),
                std::string::npos)
          << c.name << ": " << json.out;
    }
  }
}

// The turn and the set are told in JSON with their distances; a far pair's
// order distances are 5 / 2.291 for every point.
TEST_F(Pcache, CheckGivesTheFitsDistancesInJson) {
  const std::string rest = Make("rest.obj", RestObj());
  const FitCase* turned = nullptr;
  const auto cases = FitCases();
  for (const FitCase& c : cases) {
    if (std::string(c.name) == "turned") turned = &c;
  }
  ASSERT_NE(turned, nullptr);
  RunResult run = RunPcache({"check", Make("t.pc2", turned->cache), "--mesh", rest, "--json"});
  EXPECT_NE(run.out.find("\"turned\":{\"axes\":\"(x, z, -y)\",\"distances\":{\"median\":0,"
                         "\"largest\":0}},\"set\":null}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"kind\":\"mesh-axes-turned\""), std::string::npos) << run.out;
  run = RunPcache({"check", Make("s.pc2", Shifted()), "--mesh", rest, "--json"});
  EXPECT_NE(run.out.find("\"order\":{\"median\":2.18217890235992"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"largest\":2.18217890235992"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"kind\":\"mesh-far\""), std::string::npos) << run.out;
}

// A reordered vertex list of a large grid is still found as a set (the
// look-up goes by cells, and a grid puts many points on each cell's edge).
TEST_F(Pcache, CheckFindsALargeReorderedGridAsASet) {
  constexpr int kSide = 150;
  std::string obj;
  zrtest::Sample reversed;
  char line[64];
  for (int i = 0; i < kSide * kSide; ++i) {
    std::snprintf(line, sizeof line, "v %d %d 0\n", i % kSide, i / kSide);
    obj += line;
  }
  for (int i = kSide * kSide - 1; i >= 0; --i) {
    reversed.insert(reversed.end(), {double(i % kSide), double(i / kSide), 0.0});
  }
  const std::string cache =
      Make("grid.pc2", zrtest::Pc2File(kSide * kSide, 1, 1, {reversed}).str());
  const RunResult run = RunPcache({"check", cache, "--mesh", Make("grid.obj", obj)});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("only as a set, its points in another order (nearest points: median 0 %, "
                         "largest 0 % of the box diagonal 210.7"),
            std::string::npos)
      << run.out;
}

// Every command that takes --mesh refuses a rest far from the first
// sample, writing nothing, and takes it with --mesh-as-is and a note.
TEST_F(Pcache, EveryCommandWithAMeshRefusesOneFarOffUnlessAsIs) {
  const std::string rest = Make("rest.obj", RestObj());
  const std::string same = Make("same.pc2", Same());
  const std::string shifted = Make("shifted.pc2", Shifted());
  struct Output {
    std::vector<std::string> words;  // after the cache
    std::string written;
  };
  const std::vector<Output> outputs = {
      {{"convert", "", Path("a.glb")}, Path("a.glb")},
      {{"convert", "", Path("a.usda")}, Path("a.usda")},
      {{"convert", "", Path("f.%d.obj")}, Path("f.1.obj")},
      {{"preview", "", "-o", Path("p.html")}, Path("p.html")},
  };
  for (const Output& o : outputs) {
    const auto run = [&](const std::string& cache, std::vector<std::string> extra) {
      std::vector<std::string> args = o.words;
      args[1] = cache;
      args.insert(args.end(), {"--mesh", rest});
      args.insert(args.end(), extra.begin(), extra.end());
      return RunPcache(args);
    };
    RunResult r = run(shifted, {});
    EXPECT_EQ(r.exitCode, 1) << o.written << ": " << r.err;
    EXPECT_NE(r.err.find("pcache: " + rest +
                         ": the first sample lies far from the rest (median "
                         "218 %"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("lies 5 units from it"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("or give --mesh-as-is to use it anyway"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(o.written)) << o.written;

    r = run(shifted, {"--mesh-as-is"});
    EXPECT_EQ(r.exitCode, 0) << o.written << ": " << r.err;
    EXPECT_NE(r.err.find("pcache: " + rest +
                         ": note: taken as it is (--mesh-as-is): the first "
                         "sample lies far from the rest"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(o.written)) << o.written;
    std::filesystem::remove(o.written);

    r = run(same, {});
    EXPECT_EQ(r.exitCode, 0) << o.written << ": " << r.err;
    EXPECT_EQ(r.err.find(rest), std::string::npos) << r.err;
    std::filesystem::remove(o.written);

    std::vector<std::string> bare = o.words;
    bare[1] = same;
    bare.push_back("--mesh-as-is");
    r = RunPcache(bare);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("--mesh-as-is takes the rest mesh of --mesh"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace pcache_test
