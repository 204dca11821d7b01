// The operator playing what the core now reads and shares, as the host runs
// it: an MDD file that Blender wrote, at the points Blender's own Mesh Cache
// modifier plays it at; and thousands of operators streaming one file
// within a small limit of descriptors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CacheCodes.h"
#include "Scratch.h"
#include "standin/Host.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const std::string kBlender = std::string(ZR_FIXTURES_DIR) + "/blender/";

// "frame point x y z" lines: each frame's points, in order.
std::map<double, std::vector<double>> ReadFrames(const std::string& path) {
  std::map<double, std::vector<double>> frames;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double frame = 0, x = 0, y = 0, z = 0;
    int point = 0;
    fields >> frame >> point >> x >> y >> z;
    frames[frame].insert(frames[frame].end(), {x, y, z});
  }
  return frames;
}

standin::Mesh Points(int count) {
  standin::Mesh mesh;
  mesh.points = XSI::MATH::CVector3Array(count);
  for (int i = 0; i < count; ++i) mesh.points[i].Set(10.0 + i, 20.0, 30.0);
  return mesh;
}

// At the stand-in scene's 25 frames per second, the operator plays Blender's
// own MDD export where Blender's Mesh Cache modifier plays it, at whole
// frames and between them, turned from Blender's Z up into the scene's Y up.
TEST(OperatorMdd, PlaysBlendersMddWhereBlendersMeshCachePutsItsPoints) {
  const auto frames = ReadFrames(kBlender + "wave_grid_mdd_mesh_cache_frames.txt");
  ASSERT_EQ(frames.size(), 8u);
  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  host.AddMesh("grid", Points(16));
  host.Select({"grid"});
  ASSERT_EQ(host.RunMenuItem("ZE_VazarErore").GetCode(), 0u);
  const std::string file = kBlender + "wave_grid.mdd";
  host.SetParameter("grid", 0, "FileName", XSI::CValue(file.c_str()));
  for (int option : zrtest::kLoadOptions) {
    host.SetParameter("grid", 0, "LoadOption", XSI::CValue(option));
    for (const auto& [frame, blender] : frames) {
      SCOPED_TRACE(zrtest::LoadOptionName(option) + ", frame " + std::to_string(frame));
      const XSI::MATH::CVector3Array played = host.EvaluatePoints("grid", frame);
      ASSERT_EQ(played.GetCount(), 16);
      for (int p = 0; p < 16; ++p) {
        const double* b = &blender[3 * p];
        EXPECT_NEAR(played[p].GetX(), b[0], 1e-6) << "point " << p;
        EXPECT_NEAR(played[p].GetY(), b[2], 1e-6) << "point " << p;
        EXPECT_NEAR(played[p].GetZ(), -b[1], 1e-6) << "point " << p;
      }
    }
  }
}

#ifndef _WIN32
// 2,000 operators stream one file in a host that may hold 1,024
// descriptors: every one plays, and the host still writes files, its own
// and the record command's. In a child process, whose limit the test lowers.
TEST(OperatorMdd, TwoThousandOperatorsOnOneFilePlayWithinAThousandDescriptors) {
  zrtest::Scratch scratch;
  const std::string file = kBlender + "wave_grid.mdd";
  const std::string saved = scratch.Path("scene.txt");
  const std::string recorded = scratch.Path("recorded.pc2");
  const auto frames = ReadFrames(kBlender + "wave_grid_mdd_mesh_cache_frames.txt");
  const std::vector<double>& atTwo = frames.at(2);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{1024, 1024};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    standin::Host host;
    host.LoadPlugin(ZR_PLUGIN_LIBRARY);
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
      names.push_back("grid" + std::to_string(i));
      host.AddMesh(names.back(), Points(16));
    }
    host.Select(names);
    if (host.RunMenuItem("ZE_VazarErore").GetCode() != 0) _exit(11);
    for (const std::string& name : names) {
      host.SetParameter(name, 0, "FileName", XSI::CValue(file.c_str()));
      host.SetParameter(name, 0, "LoadOption", XSI::CValue(pcformat::kLoadStream));
    }
    for (const std::string& name : names) {
      const XSI::MATH::CVector3Array played = host.EvaluatePoints(name, 2);
      if (played.GetCount() != 16) _exit(12);
      for (int p = 0; p < 16; ++p) {
        if (std::fabs(played[p].GetY() - atTwo[3 * p + 2]) > 1e-6) _exit(13);
      }
    }
    std::FILE* out = std::fopen(saved.c_str(), "w");
    if (out == nullptr || std::fputs("saved\n", out) < 0 || std::fclose(out) != 0) _exit(14);
    XSI::CValueArray args;
    for (const XSI::CValue& value :
         {XSI::CValue(XSI::FromUtf8(recorded)), XSI::CValue(XSI::FromUtf8("grid0")),
          XSI::CValue(1.0), XSI::CValue(2.0), XSI::CValue(1.0), XSI::CValue(1),
          XSI::CValue(false)}) {
      args.Add(value);
    }
    XSI::CValue result;
    host.RunCommand("ZR_PC_Record", args, result);
    _exit(static_cast<bool>(result) ? 0 : 15);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(zrtest::ReadFile(saved).str(), "saved\n");
  EXPECT_EQ(zrtest::ReadFile(recorded).size(), 32u + 2 * 16 * 12);
}
#endif

}  // namespace
