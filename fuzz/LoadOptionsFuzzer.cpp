// The three load options against a reference computed from the file's bytes,
// on caches of up to 40,000 points and 8 samples that a short input expands
// into: large enough that the sampling kernel splits the points into several
// runs and the core reads long runs of values straight into the caller's
// memory. Each option plays the cache at two times through CalculatePosArray
// on a stand-in geometry, and through the operator's Update as the stand-in
// host runs it, the cache named by the FileName parameter (path conversion
// included). Every result must equal the reference bit for bit (any NaN
// matching any NaN), but for cubic, hermite and bezier between samples,
// which must lie within the rounding bound of their formulas
// (CurveRoundingBound).
//
// Input layout (FuzzInput fields, zero past the end of the input):
//   offset  size  value
//        0     1  bit 0: PC2 (else PTS); bit 1: Y up; bit 2: play the custom
//                 frame; bit 3: cut the file short; bit 4: the geometry has
//                 one point fewer than the cache (bit 5 too: one more);
//                 bit 6: times are the raw doubles at 24 and 32; bit 7: MDD
//                 (before bit 0), its times the frames of start and step at
//                 25 frames per second, named .mdd
//        1     1  the file's name, value % 5: plain, non-ASCII, a path of
//                 the longest length the core takes (kFileNameSize - 1 bytes),
//                 one byte longer, one character that no multibyte form holds
//        2     2  point count (uint16 % 40001)
//        4     1  sample count (bits 0-6, % 9); bit 7: up to 40,000 points, else up to
//                 2,047 (faster, so that most inputs are)
//        5     1  interpolation mode, value % 7 - 1 (-1 and 5 are no curve)
//        6     1  the values, % 3: smooth, random in [-1000, 1000], random bits
//                 (NaN, infinities, subnormals)
//        7     1  bytes cut off the end when bit 3 of byte 0 is set: value * 37 + 1
//        8     4  start frame (float32; PC2 and MDD)
//       12     4  PC2 and MDD: the step (float32); PTS: the rate field (int32)
//       16     2  first time: sixteenths of a step from the start (int16)
//       18     2  second time, the same
//       24     8  first time, raw (double), with bit 6 of byte 0
//       32     8  second time, raw (double), with bit 6 of byte 0
//       40     8  time warp (double; 0 reads as 1)
//       48     4  offset (int32: the operator takes it as a whole number)
//       52     8  influence (double; 0 reads as 1)
//       60     8  Hermite tension (double)
//       68     8  Hermite bias (double)
//       76     4  seed of the generated values
//       80     -  raw bytes laid over the first values of the body

#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FrameSampling.h"
#include "FuzzInput.h"
#include "PlaybackModel.h"
#include "PluginLibrary.h"
#include "PointCacheCore.h"
#include "ScratchFolder.h"
#include "standin/Host.h"

namespace {

using zrtest::Bytes;
using zrtest::Sample;

constexpr int kMaxPoints = 40000;
constexpr int kMaxSamples = 8;
constexpr std::size_t kRawValuesAt = 80;
constexpr const char* kObjects[] = {"stream", "frame", "memory"};
constexpr int kOptions[] = {pcformat::kLoadStream, pcformat::kLoadFrame, pcformat::kLoadMemory};

enum NameKind { kPlain, kNonAscii, kLongest, kTooLong, kUnencodable, kNameKinds };

struct Case {
  int layout = pcformat::kPts;
  bool pc2 = false;
  bool useYUp = false;
  bool custom = false;
  int nameKind = kPlain;
  int points = 0;
  int geometryPoints = 0;
  int samples = 0;
  int mode = 0;
  int values = 0;
  std::size_t cut = 0;
  float start = 0.0f;
  float step = 1.0f;
  std::int32_t ptsRate = 1;
  double times[2] = {0.0, 0.0};
  double warp = 1.0;
  int offset = 0;
  double influence = 1.0;
  double tension = 0.0;
  double bias = 0.0;
  std::uint32_t seed = 0;
};

Case Decode(const FuzzInput& in) {
  Case c;
  c.layout = in.Bit(0, 7) ? pcformat::kMdd : in.Bit(0, 0) ? pcformat::kPc2 : pcformat::kPts;
  c.pc2 = c.layout == pcformat::kPc2;
  c.useYUp = in.Bit(0, 1);
  c.custom = in.Bit(0, 2);
  c.nameKind = in.Byte(1) % kNameKinds;
  c.points = in.At<std::uint16_t>(2) % (in.Bit(4, 7) ? kMaxPoints + 1 : 2048);
  c.geometryPoints = c.points;
  if (in.Bit(0, 4))
    c.geometryPoints = in.Bit(0, 5) ? c.points + 1 : (c.points > 0 ? c.points - 1 : 1);
  c.samples = (in.Byte(4) & 0x7F) % (kMaxSamples + 1);
  c.mode = in.Byte(5) % 7 - 1;
  c.values = in.Byte(6) % 3;
  if (in.Bit(0, 3)) c.cut = std::size_t{in.Byte(7)} * 37 + 1;
  c.start = in.At<float>(8);
  c.step = in.At<float>(12);
  c.ptsRate = in.At<std::int32_t>(12);
  c.warp = in.At<double>(40);
  if (c.warp == 0.0) c.warp = 1.0;
  c.offset = in.At<std::int32_t>(48);
  c.influence = in.At<double>(52);
  if (c.influence == 0.0) c.influence = 1.0;
  c.tension = in.At<double>(60);
  c.bias = in.At<double>(68);
  c.seed = in.At<std::uint32_t>(76);
  const bool timed = c.layout != pcformat::kPts;
  const double start = timed ? c.start : 0.0;
  const double step = timed ? c.step : static_cast<double>(c.ptsRate);
  for (int k = 0; k < 2; ++k) {
    if (in.Bit(0, 6)) {
      c.times[k] = in.At<double>(24 + 8 * k);
    } else {
      // The frame wanted, taken back through the warp and the offset.
      const double frame = start + step * (in.At<std::int16_t>(16 + 2 * k) / 16.0);
      c.times[k] = frame / c.warp + c.offset;
    }
  }
  return c;
}

float SmoothValue(int sample, int point, int axis) {
  return static_cast<float>(point % 97) * 0.25f + static_cast<float>(sample) * 1.5f +
         static_cast<float>(axis);
}

// An MDD file's times: the frames of the start and step at 25 frames per
// second, the core's rate until told another.
std::vector<float> MddTimes(const Case& c) {
  std::vector<float> times;
  for (int s = 0; s < c.samples; ++s) {
    times.push_back(static_cast<float>((static_cast<double>(c.start) + s * double{c.step}) /
                                       pcformat::kDefaultFramesPerSecond));
  }
  return times;
}

Bytes BuildCache(const Case& c, const FuzzInput& in) {
  const bool mdd = c.layout == pcformat::kMdd;
  Bytes file = c.pc2 ? zrtest::Pc2Header(c.points, c.start, c.step, c.samples)
               : mdd ? zrtest::MddFile(c.points, MddTimes(c), {})
                     : zrtest::PtsHeader(c.ptsRate, c.samples);
  FuzzRandom random(c.seed);
  const std::size_t bodyAt = file.size();
  for (int s = 0; s < c.samples; ++s) {
    for (int p = 0; p < c.points; ++p) {
      for (int axis = 0; axis < 3; ++axis) {
        float value = 0.0f;
        switch (c.values) {
          case 0:
            value = SmoothValue(s, p, axis);
            break;
          case 1:
            value = random.Within(1000.0f);
            break;
          default: {
            const std::uint32_t bits = random.Next();
            std::memcpy(&value, &bits, 4);
            break;
          }
        }
        if (mdd) {
          file.BigFloat(value);
        } else {
          file.Float(value);
        }
      }
    }
  }
  // The input's own values over the first ones.
  const std::size_t raw = in.RestSize(kRawValuesAt);
  std::string bytes = file.str();
  for (std::size_t i = 0; i < raw && bodyAt + i < bytes.size(); ++i) {
    bytes[bodyAt + i] = static_cast<char>(in.Rest(kRawValuesAt)[i]);
  }
  file = Bytes(bytes);
  if (c.layout == pcformat::kPts) file.Append(zrtest::PtsTrailer(c.points, c.samples));
  if (c.cut > 0) file.CutBy(c.cut);
  return file;
}

// The 4 bytes at `offset` of an MDD file, big-endian, as a little-endian
// value's bits.
std::uint32_t BigWordAt(const Bytes& file, std::size_t offset) {
  const auto bits = static_cast<std::uint32_t>(file.IntAt(offset));
  return (bits >> 24) | ((bits >> 8) & 0xFF00u) | ((bits << 8) & 0xFF0000u) | (bits << 24);
}

float BigFloatAt(const Bytes& file, std::size_t offset) {
  const std::uint32_t bits = BigWordAt(file, offset);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// What the file holds, read at the offsets of its layout apart from the
// core's decoder, as an independent check of it: the header's timing and the
// samples that lie whole in the file. MDD times become frames by the core's
// rule of even spacing, at its default rate.
zrtest::ModelCache ModelOf(const Bytes& file, int layout) {
  zrtest::ModelCache model;
  const bool pc2 = layout == pcformat::kPc2;
  const bool mdd = layout == pcformat::kMdd;
  std::int32_t points = 0;
  std::int32_t samples = 0;
  std::size_t headerSize = pc2 ? 32 : 12;
  if (mdd) {
    if (file.size() < 8) return model;
    samples = static_cast<std::int32_t>(BigWordAt(file, 0));
    points = static_cast<std::int32_t>(BigWordAt(file, 4));
    headerSize = 8 + 4 * static_cast<std::size_t>(samples);
    if (file.size() < headerSize) return model;
    const pcformat::SampleSpacing spacing = pcformat::SpacingOf(samples, [&](std::int64_t k) {
      return static_cast<double>(BigFloatAt(file, 8 + 4 * static_cast<std::size_t>(k))) *
             pcformat::kDefaultFramesPerSecond;
    });
    model.startFrame = static_cast<float>(spacing.start);
    model.sampleRate = static_cast<float>(spacing.step);
  } else {
    if (file.size() < headerSize) return model;
    points = pc2 ? file.IntAt(16) : file.IntAt(file.size() - 4);
    samples = pc2 ? file.IntAt(28) : file.IntAt(8);
    const std::int32_t rate = file.IntAt(4);
    model.startFrame = pc2 ? file.FloatAt(20) : 0.0f;
    model.sampleRate = pc2 ? file.FloatAt(24) : (rate > 0 ? static_cast<float>(rate) : 0.0f);
  }
  if (points <= 0 || samples <= 0) return model;
  const std::size_t sampleSize = 12 * static_cast<std::size_t>(points);
  const std::size_t whole = (file.size() - headerSize) / sampleSize;
  const std::size_t count = whole < static_cast<std::size_t>(samples) ? whole : samples;
  for (std::size_t s = 0; s < count; ++s) {
    Sample sample(3 * static_cast<std::size_t>(points));
    for (std::size_t j = 0; j < sample.size(); ++j) {
      const std::size_t at = headerSize + s * sampleSize + 4 * j;
      sample[j] = mdd ? BigFloatAt(file, at) : file.FloatAt(at);
    }
    model.samples.push_back(std::move(sample));
  }
  return model;
}

// The scratch folder and the names a cache is played by: the name on disk,
// and the FileName parameter's text.
struct CacheName {
  std::string onDisk;
  std::wstring parameter;
  bool converts = true;  // the parameter reaches the file
};

std::wstring Widened(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

const zrtest::Scratch& Scratch() {
  static const zrtest::Scratch scratch("fuzz-load-options");
  return scratch;
}

// Folders below the scratch folder that bring a path to `length` bytes.
std::string PathOfLength(std::size_t length) {
  std::string path = Scratch().Dir();
  while (path.size() + 1 + 200 + 1 + 20 < length) {
    path += "/" + std::string(200, 'd');
    ::mkdir(path.c_str(), 0700);
  }
  path += "/";
  path += std::string(length - path.size() - 4, 'n') + ".pc2";
  return path;
}

CacheName NameOf(int kind) {
  CacheName name;
  switch (kind) {
    case kNonAscii:
      name.onDisk = Scratch().Path("cach\xc3\xa9-\xd0\xb6.pc2");
      name.parameter = Widened(Scratch().Dir()) + L"/cach\u00e9-\u0436.pc2";
      break;
    case kLongest:
    case kTooLong: {
      static const std::string longest = PathOfLength(PointCacheCore::kFileNameSize - 1);
      static const std::string tooLong = PathOfLength(PointCacheCore::kFileNameSize);
      name.onDisk = kind == kLongest ? longest : tooLong;
      name.parameter = Widened(name.onDisk);
      name.converts = kind == kLongest;
      break;
    }
    case kUnencodable:
      // The parameter holds half a surrogate pair, which no multibyte form
      // holds; a conversion that dropped it would open the file here.
      name.onDisk = Scratch().Path("u.pc2");
      name.parameter = Widened(Scratch().Dir()) + L"/u" + wchar_t(0xD800) + L".pc2";
      name.converts = false;
      break;
    default:
      name.onDisk = Scratch().Path("cache.pc2");
      name.parameter = Widened(name.onDisk);
      break;
  }
  return name;
}

// An MDD file is named so: cut short, it is told by its name alone.
CacheName NameOf(int kind, bool mdd) {
  CacheName name = NameOf(kind);
  if (mdd) {
    name.onDisk.replace(name.onDisk.size() - 3, 3, "mdd");
    name.parameter.replace(name.parameter.size() - 3, 3, L"mdd");
  }
  return name;
}

[[noreturn]] void Differs(const char* path, int option, int k, const Sample& got,
                          const zrtest::ModelFrame& expected) {
  std::size_t at = 0;
  zrtest::MatchesModel(got, expected, &at);
  std::fprintf(stderr,
               "%s under load option %d, time %d: value %zu of %zu is %.17g, not %.17g "
               "(within %.3g)\n",
               path, option, k, at, got.size(), at < got.size() ? got[at] : 0.0,
               at < expected.values.size() ? expected.values[at] : 0.0,
               at < expected.slack.size() ? expected.slack[at] : 0.0);
  std::abort();
}

Sample ValuesOf(const XSI::MATH::CVector3Array& array) {
  Sample values(3 * static_cast<std::size_t>(array.GetCount()));
  for (int i = 0; i < array.GetCount(); ++i) {
    values[3 * i] = array[i].GetX();
    values[3 * i + 1] = array[i].GetY();
    values[3 * i + 2] = array[i].GetZ();
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Names outside ASCII convert as the host's users see them.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  PluginLibrary();
  Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput in(data, size);
  const Case c = Decode(in);
  const Bytes file = BuildCache(c, in);
  const CacheName name = NameOf(c.nameKind, c.layout == pcformat::kMdd);
  // No name past the core's limit opens on this system, so the cache goes to
  // its longest prefix instead: a name cut short to fit would open it there.
  constexpr std::size_t kLongest = PointCacheCore::kFileNameSize - 1;
  zrtest::WriteFile(name.onDisk.size() > kLongest ? name.onDisk.substr(0, kLongest) : name.onDisk,
                    file);

  // The reference, and what a name that does not reach the file shows.
  const zrtest::ModelCache model = ModelOf(file, c.layout);
  Sample incoming(3 * static_cast<std::size_t>(c.geometryPoints));
  for (std::size_t j = 0; j < incoming.size(); ++j) incoming[j] = 0.5 + static_cast<double>(j);
  zrtest::ModelFrame expected[2];
  for (int k = 0; k < 2; ++k) {
    zrtest::PlaySettings s;
    s.time = c.custom ? c.times[0] : c.times[k];
    s.timeWarp = c.warp;
    s.offset = c.offset;
    s.mode = c.mode;
    s.tension = c.tension;
    s.bias = c.bias;
    s.useYUp = c.useYUp;
    s.influence = c.influence;
    expected[k] = zrtest::ModelPlayFrame(model, s, incoming);
  }
  const bool opens = name.onDisk.size() < PointCacheCore::kFileNameSize;
  const zrtest::ModelFrame unchanged{incoming, Sample(incoming.size(), 0.0)};

  standin::Host host;
  host.LoadPlugin(PluginLibrary());
  standin::Mesh mesh;
  mesh.points = XSI::MATH::CVector3Array(c.geometryPoints);
  for (int i = 0; i < c.geometryPoints; ++i) {
    mesh.points[i].Set(incoming[3 * i], incoming[3 * i + 1], incoming[3 * i + 2]);
  }
  host.AddMesh("direct", mesh);
  for (const char* object : kObjects) host.AddMesh(object, mesh);
  host.Select({kObjects[0], kObjects[1], kObjects[2]});
  host.RunMenuItem("ZE_VazarErore");

  for (int o = 0; o < 3; ++o) {
    const int option = kOptions[o];
    // CalculatePosArray on the geometry, the cache opened as Update opens it.
    XSI::Geometry geometry = host.GetObject("direct").GetActivePrimitive().GetGeometry();
    PointCacheCore cache;
    for (int k = 0; k < 2; ++k) {
      XSI::MATH::CVector3Array positions = geometry.GetPoints().GetPositionArray();
      if (cache.OpenCache(name.onDisk.c_str(), option) >= 0) {
        CalculatePosArray(&cache, c.custom ? c.times[0] : c.times[k], c.warp, c.offset, c.influence,
                          geometry, positions, c.useYUp, c.mode, c.tension, c.bias);
        if (option == pcformat::kLoadFrame) cache.Close();
      }
      const Sample got = ValuesOf(positions);
      const zrtest::ModelFrame& want = opens ? expected[k] : unchanged;
      if (!zrtest::MatchesModel(got, want)) Differs("CalculatePosArray", option, k, got, want);
    }

    // The operator as the host runs it.
    const std::string object = kObjects[o];
    host.SetParameter(object, 0, "FileName", XSI::CValue(XSI::CString(name.parameter)));
    host.SetParameter(object, 0, "LoadOption", XSI::CValue(option));
    host.SetParameter(object, 0, "Interpolation", XSI::CValue(c.mode));
    host.SetParameter(object, 0, "UseYUp", XSI::CValue(c.useYUp));
    host.SetParameter(object, 0, "TimeWarp", XSI::CValue(c.warp));
    host.SetParameter(object, 0, "Offset", XSI::CValue(static_cast<double>(c.offset)));
    host.SetParameter(object, 0, "Influence", XSI::CValue(c.influence));
    host.SetParameter(object, 0, "HermiteTension", XSI::CValue(c.tension));
    host.SetParameter(object, 0, "HermiteBias", XSI::CValue(c.bias));
    host.SetParameter(object, 0, "UseCustomPlayback", XSI::CValue(c.custom));
    host.SetParameter(object, 0, "customFrame", XSI::CValue(c.times[0]));
    for (int k = 0; k < 2; ++k) {
      const Sample got = ValuesOf(host.EvaluatePoints(object, c.times[k]));
      const zrtest::ModelFrame& want = opens && name.converts ? expected[k] : unchanged;
      if (!zrtest::MatchesModel(got, want)) Differs("ZE_VazarErore_Update", option, k, got, want);
    }
  }
  return 0;
}
