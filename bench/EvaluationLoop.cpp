// zr_evaluation_loop: one operator instance evaluated many times through the
// stand-in host, for looking at what an evaluation asks of the system:
//
//   strace -f -o trace.txt zr_evaluation_loop 10000 stream linear 1000
//
// ZR_INFLUENCE=1 plays at that influence (0.5 otherwise); ZR_COPIES set
// makes the stand-in copy every position array, as a host without shared
// arrays does.
//
// It writes "first evaluation done" to standard error after the first
// evaluation and "last evaluation done" after the last, before anything is
// released, so that the calls between them are those of the later ones.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "PointCacheFormat.h"
#include "Sampling.h"
#include "standin/Host.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zr_evaluation_loop POINTS stream|frame|memory linear|hermite COUNT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  const int numPoints = std::atoi(argv[1]);
  const std::string load = argv[2];
  const std::string mode = argv[3];
  const int count = std::atoi(argv[4]);
  const int loadOption = load == "stream"   ? pcformat::kLoadStream
                         : load == "frame"  ? pcformat::kLoadFrame
                         : load == "memory" ? pcformat::kLoadMemory
                                            : -1;
  const int interpolation = mode == "linear"    ? kInterpolateLinear
                            : mode == "hermite" ? kInterpolateHermite
                                                : -1;
  if (numPoints <= 0 || count <= 0 || loadOption < 0 || interpolation < 0) return Usage();

  const std::string& path = bench::CacheFile(numPoints);
  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  standin::Mesh mesh;
  mesh.points.Resize(numPoints);
  for (int i = 0; i < numPoints; ++i) {
    double x, y, z;
    bench::MeshPoint(i, x, y, z);
    mesh.points[i].Set(x, y, z);
  }
  host.AddMesh("mesh", mesh);
  host.Select({"mesh"});
  host.RunMenuItem("ZE_VazarErore");
  host.SetParameter("mesh", 0, "FileName", XSI::CValue(path.c_str()));
  host.SetParameter("mesh", 0, "LoadOption", XSI::CValue(loadOption));
  host.SetParameter("mesh", 0, "Interpolation", XSI::CValue(interpolation));
  const char* influence = std::getenv("ZR_INFLUENCE");
  host.SetParameter("mesh", 0, "Influence",
                    XSI::CValue(influence != nullptr ? std::atof(influence) : bench::kInfluence));
  if (std::getenv("ZR_COPIES") != nullptr) host.SetPositionCopies(true);

  const auto mark = [](const char* text) { return ::write(2, text, std::strlen(text)) >= 0; };
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const XSI::MATH::CVector3Array result =
        host.EvaluatePoints("mesh", bench::kFrameBetweenSamples);
    sum += result[i % numPoints].GetX();
    if (i == 0 && !mark("first evaluation done\n")) return 1;
  }
  if (!mark("last evaluation done\n")) return 1;
  std::printf("%d evaluations of %d points, %s, %s (checksum %.6g)\n", count, numPoints,
              load.c_str(), mode.c_str(), sum);
  return 0;
}
