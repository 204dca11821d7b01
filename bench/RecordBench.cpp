// Recording 100 samples of 100 000 points through ZR_PC_Record, beside the
// same bytes written by a plain C loop: each sample converted into a buffer
// and written with fwrite. The recorder never replaces a file with a
// half-written one: it writes a temporary file, flushes it to disk and
// renames it over the target. The reference does the same, since the flush
// is most of the cost and skipping it would compare two jobs.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Cases.h"
#include "FreshProcess.h"
#include "PointCacheFormat.h"
#include "standin/Host.h"

namespace bench {
namespace {

constexpr int kRecordPoints = 100000;
constexpr int kRecordSamples = 100;

// The PC2 file the recorder writes, one fwrite per sample, made durable and
// moved into place.
bool WriteLikeTheRecorder(const std::string& target, const std::vector<double>& points) {
  const std::string temporary = target + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const int version = pcformat::kPc2Version, numPoints = kRecordPoints, numSamples = kRecordSamples;
  const float start = 1.0f, step = 1.0f;
  bool ok = std::fwrite(pcformat::kPc2Magic, sizeof pcformat::kPc2Magic, 1, file) == 1;
  for (const void* value :
       {static_cast<const void*>(&version), static_cast<const void*>(&numPoints),
        static_cast<const void*>(&start), static_cast<const void*>(&step),
        static_cast<const void*>(&numSamples)}) {
    ok = ok && std::fwrite(value, 4, 1, file) == 1;
  }
  std::vector<float> sample(points.size());
  for (int s = 0; s < kRecordSamples && ok; ++s) {
    for (std::size_t i = 0; i < points.size(); i += 3) {
      sample[i] = static_cast<float>(points[i]);
      sample[i + 1] = static_cast<float>(-points[i + 2]);
      sample[i + 2] = static_cast<float>(points[i + 1]);
    }
    ok = std::fwrite(sample.data(), sizeof(float), sample.size(), file) == sample.size();
  }
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  return ok && std::rename(temporary.c_str(), target.c_str()) == 0;
}

void Record(Trial& trial) {
  standin::Host host;
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  standin::Mesh mesh;
  mesh.points.Resize(kRecordPoints);
  std::vector<double> points(3 * static_cast<std::size_t>(kRecordPoints));
  for (int i = 0; i < kRecordPoints; ++i) {
    double* p = &points[3 * static_cast<std::size_t>(i)];
    MeshPoint(i, p[0], p[1], p[2]);
    mesh.points[i].Set(p[0], p[1], p[2]);
  }
  host.AddMesh("mesh", mesh);

  const std::string recorded = ScratchDir() + "/recorded.pc2";
  const std::string written = ScratchDir() + "/written.pc2";
  XSI::CValueArray args;
  args.Add(XSI::CValue(XSI::FromUtf8(recorded)));
  args.Add(XSI::CValue(L"mesh"));
  args.Add(XSI::CValue(1.0));
  args.Add(XSI::CValue(static_cast<double>(kRecordSamples)));
  args.Add(XSI::CValue(1.0));
  args.Add(XSI::CValue(1));      // PC2
  args.Add(XSI::CValue(false));  // object space: the same bytes as the reference

  PeakMemory peak;
  peak.Reset();
  XSI::CValue returned;
  const bool recordedOk =
      host.RunCommand("ZR_PC_Record", args, returned).GetCode() == 0 && static_cast<bool>(returned);
  const double peakMiB = peak.GrowthMiB();
  if (!recordedOk || !WriteLikeTheRecorder(written, points)) {
    trial.Fail("recording or writing failed");
    return;
  }
  if (!SameBytes(recorded, written)) {
    trial.Fail("the recorder wrote other bytes than the reference");
    return;
  }

  SideBySide timing;
  timing.Run(
      trial,
      [&] {
        XSI::CValue value;
        host.RunCommand("ZR_PC_Record", args, value);
      },
      [&] { WriteLikeTheRecorder(written, points); });
  Report(trial, "record 100 samples of 100000 points", timing, 1.1, peakMiB);
}

}  // namespace

void RegisterRecordingCase() {
  CaseOptions options;
  options.iterations = 8;
  RegisterCase("Record/pc2/100x100000", options, Record);
}

}  // namespace bench
