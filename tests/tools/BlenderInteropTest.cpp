// Caches that Blender 3.4 wrote, converted by pcache, play in standin-host
// where Blender put the points; MDD files that pcache wrote play in Blender's
// Mesh Cache modifier where the host puts them. Blender made the fixtures and
// played pcache's files once (tests/fixtures/blender/*.py); the tests compare
// with what it recorded, so they need no Blender.

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "PcacheRun.h"

namespace pcache_test {
namespace {

const std::string kFolder = std::string(ZR_FIXTURES_DIR) + "/blender/";

using Points = std::vector<std::array<float, 3>>;

// "frame point x y z" lines, by frame.
std::map<double, Points> ReadFrames(const std::string& path) {
  std::ifstream in(path);
  std::map<double, Points> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    double frame;
    std::size_t point;
    std::array<float, 3> xyz;
    words >> frame >> point >> xyz[0] >> xyz[1] >> xyz[2];
    EXPECT_EQ(frames[frame].size(), point) << path << ": " << line;
    frames[frame].push_back(xyz);
  }
  EXPECT_FALSE(frames.empty()) << path;
  return frames;
}

// The "v" lines of an OBJ file the host wrote.
Points ReadVertices(const std::string& path) {
  std::istringstream in(ReadFile(path));
  Points points;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("v ", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    std::array<float, 3> xyz;
    words >> xyz[0] >> xyz[1] >> xyz[2];
    points.push_back(xyz);
  }
  return points;
}

// Blender's Z-up (x, y, z) is the host's Y-up (x, z, -y): the turn the
// operator gives a Z-up cache.
Points InHostAxes(const Points& blender) {
  Points turned;
  for (const auto& p : blender) turned.push_back({p[0], p[2], -p[1]});
  return turned;
}

class BlenderInterop : public Pcache {
 protected:
  void Convert(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"convert"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = RunPcache(all);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  // The host plays `cache` on Blender's rest grid at each frame, the cache
  // taken as Z-up (the operator's default) or as Y-up; the points it shows.
  std::map<double, Points> Play(const std::string& cache, const std::vector<double>& frames,
                                bool cacheIsYUp) {
    std::string script = "load \"" + std::string(ZR_PLUGIN_LIBRARY) + "\"\n" + "obj g \"" +
                         kFolder + "wave_grid_rest.obj\"\n" + "select g\nmenu ZE_VazarErore\n" +
                         "set g FileName \"" + cache + "\"\n" + "set g UseYUp " +
                         (cacheIsYUp ? "true" : "false") + "\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
      script +=
          "eval g " + FormatFrame(frames[i]) + " \"" + Path(std::to_string(i) + ".obj") + "\"\n";
    }
    const RunResult run =
        zrtest::RunProgram(ZR_STANDIN_HOST, {scratch_.Write("play.host", zrtest::Bytes(script))});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<double, Points> shown;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      shown[frames[i]] = ReadVertices(Path(std::to_string(i) + ".obj"));
    }
    return shown;
  }

  static std::string FormatFrame(double frame) {
    std::ostringstream text;
    text << frame;
    return text.str();
  }
};

TEST_F(BlenderInterop, ABlenderMddPlaysInTheHostWhereBlenderPutThePoints) {
  // Blender's exporter gives its first frame (1) the time 0 s: --start puts it back.
  const std::string pc2 = Path("from_blender.pc2");
  Convert({kFolder + "wave_grid.mdd", pc2, "--start", "1"});
  const auto blender = ReadFrames(kFolder + "wave_grid_mdd_blender_frames.txt");
  std::vector<double> frames;
  for (const auto& entry : blender) frames.push_back(entry.first);
  const auto shown = Play(pc2, frames, false);
  for (const auto& [frame, points] : blender) {
    EXPECT_EQ(shown.at(frame), InHostAxes(points)) << "frame " << frame;
  }
}

TEST_F(BlenderInterop, MddFilesWeWritePlayInBlendersMeshCacheWhereTheHostPutsThem) {
  struct Case {
    std::string mdd;    // the file Blender played, as pcache wrote it then
    std::string cache;  // what the host plays
    bool cacheIsYUp;
  };
  const std::string chain = Path("chain.pc2");
  Convert({kFolder + "wave_grid.mdd", chain, "--start", "1"});
  const std::vector<Case> cases = {
      {"wave_grid_chain", chain, false},
      // Blender's PC2 exporter turned its points to Y-up; two samples a frame.
      {"wave_grid_pc2", kFolder + "wave_grid.pc2", true},
  };
  for (const Case& c : cases) {
    const std::string mdd = Path(c.mdd + ".mdd");
    Convert({c.cache, mdd});
    EXPECT_EQ(ReadFile(mdd), ReadFile(kFolder + c.mdd + ".mdd")) << c.mdd;
    const auto blender = ReadFrames(kFolder + c.mdd + "_mesh_cache_frames.txt");
    std::vector<double> frames;
    for (const auto& entry : blender) frames.push_back(entry.first);
    const auto shown = Play(c.cache, frames, c.cacheIsYUp);
    for (const auto& [frame, points] : blender) {
      EXPECT_EQ(shown.at(frame), c.cacheIsYUp ? points : InHostAxes(points))
          << c.mdd << " frame " << frame;
    }
  }
}

// Blender's two exporters wrote the same wave: its PC2 exporter Y up, at
// half frames from frame 1, its MDD exporter in Blender's Z up from 0 s.
// Turned from Y up, Z forward to Z up, -Y forward, every second sample of
// the PC2 file is the MDD file's, to Blender's own float rounding.
TEST_F(BlenderInterop, BlendersYUpPc2TurnedByAxesIsItsZUpMdd) {
  const std::string turned = Path("turned.pc2");
  RunResult run = RunPcache(
      {"convert", kFolder + "wave_grid.pc2", turned, "--step", "1", "--axes", "y,z:z,-y"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = RunPcache({"diff", kFolder + "wave_grid.mdd", turned, "--offset", "1", "--fps", "25",
                   "--tolerance", "1e-7"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("equal within 1e-07"), std::string::npos) << run.out;
  // Without the turn they are far apart.
  run = RunPcache({"diff", kFolder + "wave_grid.mdd", kFolder + "wave_grid.pc2", "--by-sample",
                   "--fps", "25", "--tolerance", "0.01"});
  EXPECT_EQ(run.exitCode, 1) << run.out;
}

}  // namespace
}  // namespace pcache_test
