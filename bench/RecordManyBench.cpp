// Recording 50 objects of 10 000 points over 100 samples with
// ZR_PC_RecordMany, beside its bound and beside 50 runs of ZR_PC_Record.
//
// The scene is a character as the stand-in can hold one: a rig (a grid
// that a wave and a twist deform) and 50 meshes that each read the rig's
// points through an operator, as skinned meshes read their skeleton. The
// operator is the plug-in's own with no file, which hands its input on.
// Evaluating the scene at a time deforms the rig once; evaluating one mesh
// at a time deforms the rig for it, as a run of ZR_PC_Record does at each
// of its samples.
//
// The bound is the scene's evaluations and the writes alone: at each
// sample the scene evaluated once and every mesh's points converted and
// written with fwrite to a file of its own, each file then flushed to disk
// and moved into place, as the recorder does.

#include <sys/stat.h>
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

constexpr int kObjects = 50;
constexpr int kGridSide = 100;  // 10 000 points
constexpr int kPoints = kGridSide * kGridSide;
constexpr int kSamples = 100;

std::string MeshName(int k) {
  return "mesh" + std::to_string(k);
}

// The rig and the meshes that read it; false when the host refused one.
bool BuildCharacter(standin::Host& host) {
  host.AddGrid("rig", kGridSide, kGridSide);
  standin::Deformation wave;
  wave.amplitude = 0.5;
  wave.wavelength = 4;
  wave.speed = 0.2;
  host.AddDeformation("rig", wave);
  standin::Deformation twist;
  twist.kind = standin::Deformation::Kind::Twist;
  twist.degreesPerFrame = 3;
  host.AddDeformation("rig", twist);
  const XSI::CRef rig = host.GetObject("rig").GetActivePrimitive().GetRef();
  std::vector<std::string> names;
  for (int k = 0; k < kObjects; ++k) {
    names.push_back(MeshName(k));
    host.AddGrid(names.back(), kGridSide, kGridSide);
    XSI::CRefArray inputs(1);
    inputs[0] = rig;
    XSI::CValueArray args(3);
    args[0] = XSI::CValue(L"ZE_VazarErore");
    args[1] = XSI::CValue(host.GetObject(names.back()).GetActivePrimitive().GetRef());
    args[2] = XSI::CValue(inputs);
    XSI::CValue ignored;
    if (host.RunCommand("AddCustomOp", args, ignored).GetCode() != 0) return false;
  }
  host.Select(names);
  // Each mesh plays the rig's shape.
  return host.EvaluatePoints(names.back(), 7) == host.EvaluatePoints("rig", 7) &&
         !(host.EvaluatePoints("rig", 7) == host.EvaluatePoints(names.back(), 8));
}

XSI::CValueArray RecordArguments(const std::string& file, const std::string& objects) {
  XSI::CValueArray args;
  args.Add(XSI::CValue(XSI::FromUtf8(file)));
  args.Add(XSI::CValue(XSI::FromUtf8(objects)));
  args.Add(XSI::CValue(1.0));
  args.Add(XSI::CValue(static_cast<double>(kSamples)));
  args.Add(XSI::CValue(1.0));
  args.Add(XSI::CValue(1));      // PC2
  args.Add(XSI::CValue(false));  // object space
  return args;
}

bool Run(standin::Host& host, const char* command, const XSI::CValueArray& args) {
  XSI::CValue returned;
  return host.RunCommand(command, args, returned).GetCode() == 0 && static_cast<bool>(returned);
}

bool RecordMany(standin::Host& host, const std::string& folder) {
  return Run(host, "ZR_PC_RecordMany", RecordArguments(folder, ""));
}

bool RecordEach(standin::Host& host, const std::string& folder) {
  bool ok = true;
  for (int k = 0; k < kObjects; ++k) {
    ok = Run(host, "ZR_PC_Record",
             RecordArguments(folder + "/" + MeshName(k) + ".pc2", MeshName(k))) &&
         ok;
  }
  return ok;
}

// The scene's evaluations and the writes alone.
bool EvaluateAndWrite(standin::Host& host, const std::string& folder) {
  std::vector<std::FILE*> files(kObjects, nullptr);
  std::vector<XSI::X3DObject> objects;
  bool ok = true;
  const int version = pcformat::kPc2Version, numPoints = kPoints, numSamples = kSamples;
  const float start = 1.0f, step = 1.0f;
  for (int k = 0; k < kObjects && ok; ++k) {
    objects.push_back(host.GetObject(MeshName(k)));
    files[k] = std::fopen((folder + "/" + MeshName(k) + ".pc2.tmp").c_str(), "wb");
    ok = files[k] != nullptr &&
         std::fwrite(pcformat::kPc2Magic, sizeof pcformat::kPc2Magic, 1, files[k]) == 1;
    for (const void* value :
         {static_cast<const void*>(&version), static_cast<const void*>(&numPoints),
          static_cast<const void*>(&start), static_cast<const void*>(&step),
          static_cast<const void*>(&numSamples)}) {
      ok = ok && std::fwrite(value, 4, 1, files[k]) == 1;
    }
  }
  XSI::Model root = host.GetSceneRoot();
  std::vector<float> sample(3 * static_cast<std::size_t>(kPoints));
  for (int s = 0; s < kSamples && ok; ++s) {
    const double time = 1.0 + s;
    root.EvaluateAt(time);
    for (int k = 0; k < kObjects && ok; ++k) {
      const XSI::MATH::CVector3Array positions =
          objects[k].GetActivePrimitive(time).GetGeometry(time).GetPoints().GetPositionArray();
      const XSI::MATH::CVector3* p = positions.GetArray();
      for (int i = 0; i < positions.GetCount(); ++i) {
        sample[3 * i] = static_cast<float>(p[i].GetX());
        sample[3 * i + 1] = static_cast<float>(-p[i].GetZ());
        sample[3 * i + 2] = static_cast<float>(p[i].GetY());
      }
      ok = std::fwrite(sample.data(), sizeof(float), sample.size(), files[k]) == sample.size();
    }
  }
  for (int k = 0; k < kObjects; ++k) {
    if (files[k] == nullptr) continue;
    ok = std::fflush(files[k]) == 0 && ok;
    ok = ::fsync(fileno(files[k])) == 0 && ok;
    ok = std::fclose(files[k]) == 0 && ok;
    const std::string target = folder + "/" + MeshName(k) + ".pc2";
    ok = ok && std::rename((target + ".tmp").c_str(), target.c_str()) == 0;
  }
  return ok;
}

// The rig, its meshes and a folder for each way of recording them, every
// way checked to write the same bytes; false, with the trial failed, else.
bool Prepare(Trial& trial, standin::Host& host, const std::vector<std::string>& folders) {
  host.LoadPlugin(ZR_PLUGIN_LIBRARY);
  if (!BuildCharacter(host)) {
    trial.Fail("the meshes do not play the rig's shape");
    return false;
  }
  for (const std::string& folder : folders) ::mkdir(folder.c_str(), 0700);
  if (!RecordMany(host, folders[0]) || !EvaluateAndWrite(host, folders[1]) ||
      !RecordEach(host, folders[2])) {
    trial.Fail("a recording or a write failed");
    return false;
  }
  for (int k = 0; k < kObjects; ++k) {
    const std::string name = "/" + MeshName(k) + ".pc2";
    if (!SameBytes(folders[0] + name, folders[1] + name) ||
        !SameBytes(folders[0] + name, folders[2] + name)) {
      trial.Fail("the three ways wrote other bytes for " + MeshName(k));
      return false;
    }
  }
  return true;
}

const std::vector<std::string>& Folders() {
  static const std::vector<std::string> folders = {ScratchDir() + "/many", ScratchDir() + "/bound",
                                                   ScratchDir() + "/each"};
  return folders;
}

void RecordManyVersusBound(Trial& trial) {
  standin::Host host;
  if (!Prepare(trial, host, Folders())) return;
  SideBySide timing;
  timing.Run(
      trial, [&] { RecordMany(host, Folders()[0]); },
      [&] { EvaluateAndWrite(host, Folders()[1]); });
  Report(trial, "record 50 objects of 10000 points, 100 samples, one pass", timing, 1.2);
}

// The 50 runs as the reference: the ratio says how much of their time the
// one pass takes.
void RecordManyVersusEachAlone(Trial& trial) {
  standin::Host host;
  if (!Prepare(trial, host, Folders())) return;
  SideBySide timing;
  timing.Run(
      trial, [&] { RecordMany(host, Folders()[0]); }, [&] { RecordEach(host, Folders()[2]); });
  Report(trial, "the same, beside 50 runs of ZR_PC_Record", timing, 0.5);
}

}  // namespace

void RegisterRecordManyCases() {
  CaseOptions options;
  options.iterations = 4;
  RegisterCase("RecordMany/pc2/50x10000x100", options, RecordManyVersusBound);
  RegisterCase("RecordMany/pc2/50x10000x100/vs50runs", options, RecordManyVersusEachAlone);
}

}  // namespace bench
