// The record command as the stand-in host runs it, with arguments of every
// kind in every place: none, empty, text (numbers, words, bytes that are no
// UTF-8), doubles (NaN, infinities, extremes), integers, booleans, arrays;
// paths that are plain, missing their folder, a folder, a FIFO, a link, at
// and past the longest name the core takes, outside ASCII, or not encodable;
// objects that exist, do not, have no points, hold a position that is no
// number, or change their point count.
//
// What must hold: the host and the plug-in survive; a run that answers true
// leaves a whole cache of the object's points and the samples its range
// counts (or, when the range counts none, leaves the name as it was), and
// never comes from a range that runs backwards, an object without points or
// one whose positions are no numbers; a run that answers anything else
// leaves an earlier file untouched and says why in the log; no temporary
// file is left; a link stays a link.
//
// ZR_PC_RecordMany, given the same frames, step, layout and space for "src"
// and one other object, is compared with ZR_PC_Record run for each object
// alone: it answers true exactly when every one of those does, and each of
// its files then holds the bytes of that object's; a run that answers
// anything else writes no file.
//
// Input layout (FuzzInput fields, zero past the end of the input):
//   offset  size  value
//        0     1  arguments given, % 10 (the command takes 7; more are refused)
//        1     1  bit 0: an earlier file lies at the path; bit 1: the run
//                 is ZR_PC_RecordMany's instead (below)
//        2     1  with bit 1: the object recorded beside "src", % 5
//   then one 12-byte slot per argument, from offset 4:
//        0     1  kind, % 7: empty, text from the table, text of the slot's
//                 bytes, double, int, bool, an array of two values
//        1     1  index into the slot's table (paths for argument 0, object
//                 names for argument 1, number words for the others)
//        4     8  the value: a double, an int, a bool, or up to 8 bytes of text
//   after the slots (offset 4 + 12 * 10 = 124): text for a path or name
//   taken from the input's bytes, up to 128 KiB (a number written with
//   70,000 digits, a name or path far past every limit)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "PluginLibrary.h"
#include "PointCacheCore.h"
#include "PointCacheFormat.h"
#include "RecordArguments.h"
#include "RecordSampling.h"
#include "ScratchFolder.h"
#include "standin/Host.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDeclaredArguments = kRecordArgumentCount;
constexpr int kMaxArguments = 9;
constexpr std::size_t kSlotsAt = 4;
constexpr std::size_t kSlotSize = 12;
constexpr std::size_t kTextAt = kSlotsAt + kSlotSize * (kMaxArguments + 1);
constexpr std::size_t kMaxText = 128 * 1024;
// Positions recorded at most by one input, so that a range of a billion
// samples (which the command would faithfully record) does not stall the
// fuzzer; the input is then skipped.
constexpr double kMaxPositions = 300000;
const std::string kEarlier = "earlier content\n";

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "record: %s\n", what.c_str());
  std::abort();
}

const zrtest::Scratch& Scratch() {
  static const zrtest::Scratch scratch("fuzz-record");
  return scratch;
}

// The scene every input records from: an animated grid, a large grid, a
// sequence whose point count changes, a mesh without points.
struct SceneObject {
  const char* name;
  int points;
};
constexpr int kChangingCount = -1;
constexpr int kNotFinite = -2;  // a point of it lies at no number
constexpr SceneObject kObjects[] = {
    {"src", 4}, {"big", 10000}, {"seq", kChangingCount}, {"empty", 0}, {"holed", kNotFinite}};
constexpr int kMostPoints = 10000;

standin::Host& Host() {
  static standin::Host* host = [] {
    auto* h = new standin::Host();
    h->LoadPlugin(PluginLibrary());
    h->AddGrid("src", 2, 2);
    standin::Deformation wave;
    wave.amplitude = 0.5;
    wave.wavelength = 4;
    wave.speed = 0.2;
    h->AddDeformation("src", wave);
    standin::TransformKey key;
    key.frame = 1;
    key.translation.Set(1, 2, 3);
    key.rotation.Set(10, 20, 30);
    h->AddKey("src", key);
    h->AddGrid("big", 100, 100);
    std::vector<standin::Mesh> frames(3);
    for (int f = 0; f < 3; ++f) {
      frames[f].points = XSI::MATH::CVector3Array(3 + f);
      for (int i = 0; i < 3 + f; ++i) frames[f].points[i].Set(i, f, 0);
    }
    h->AddMeshSequence("seq", std::move(frames), 1);
    h->AddMesh("empty", standin::Mesh());
    standin::Mesh holed;
    holed.points = XSI::MATH::CVector3Array(3);
    holed.points[1].Set(0, std::nan(""), 0);
    h->AddMesh("holed", holed);
    return h;
  }();
  return *host;
}

// Paths relative to the scratch folder, the process's working folder.
std::string RelativePathOfLength(std::size_t length) {
  std::string path;
  while (path.size() + 200 + 1 + 20 < length) {
    path += std::string(200, 'd');
    ::mkdir(path.c_str(), 0700);
    path += "/";
  }
  return path + std::string(length - path.size() - 4, 'n') + ".pc2";
}

std::wstring Widened(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Argument 0's table: the path as given, and the file it leads to (empty
// when it leads to none that could hold an earlier cache).
struct PathCase {
  std::wstring given;
  std::string file;
};

PathCase PathFromTable(int index) {
  switch (index % 14) {
    case 0:
      return {L"c.pc2", "c.pc2"};
    case 1:
      return {L"c.pts", "c.pts"};
    case 2:
      return {L"", ""};
    case 3:
      return {L"no-such-folder/c.pc2", ""};
    case 4:
      ::mkdir("folder", 0700);
      return {L"folder", ""};
    case 5:
      ::mkfifo("fifo", 0600);
      return {L"fifo", ""};
    case 6:
      if (::symlink("real.pc2", "link.pc2") != 0) Broken("cannot make a link");
      return {L"link.pc2", "real.pc2"};
    case 7: {
      const std::string path = RelativePathOfLength(PointCacheCore::kFileNameSize - 1);
      return {Widened(path), path};
    }
    case 8: {
      const std::string path = RelativePathOfLength(PointCacheCore::kFileNameSize);
      return {Widened(path), ""};
    }
    case 9:
      return {L"cach\u00e9-\u0436.pc2", "cach\xc3\xa9-\xd0\xb6.pc2"};
    case 10:
      return {std::wstring(L"u") + wchar_t(0xD800) + L".pc2", ""};
    case 11:
      return {Widened(std::string(255, 'n')), std::string(255, 'n')};
    case 12:
      return {Widened(std::string(256, 'n')), ""};
    default:
      return {Widened(Scratch().Path("absolute.pc2")), "absolute.pc2"};
  }
}

const char* const kObjectNames[] = {"src", "big", "seq",  "empty", "missing",
                                    "",    "SRC", "src ", "holed"};
const char* const kNumberWords[] = {"1",   "0",   "-1",   "24",         "0.5",  "1e308",
                                    "nan", "inf", "-inf", "1e-320",     "abc",  " 3",
                                    "3 ",  "+7",  "0x10", "2147483648", "true", ""};

// Text from the input, made safe as a file name below the working folder:
// no separator, so every path stays in the scratch folder.
std::string SafeText(const FuzzInput& in) {
  const std::size_t n = std::min(in.RestSize(kTextAt), kMaxText);
  std::string text(reinterpret_cast<const char*>(in.Rest(kTextAt)), n);
  for (char& c : text) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (text == "." || text == "..") text = "_";
  return text;
}

XSI::CValue SlotValue(const FuzzInput& in, int index, std::optional<PathCase>& path) {
  const std::size_t at = kSlotsAt + kSlotSize * static_cast<std::size_t>(index);
  const int kind = in.Byte(at) % 7;
  const int table = in.Byte(at + 1);
  switch (kind) {
    case 0:
      return XSI::CValue();
    case 1:
      if (index == 0) {
        path = PathFromTable(table);
        return XSI::CValue(XSI::CString(path->given));
      }
      if (index == 1) return XSI::CValue(kObjectNames[table % std::size(kObjectNames)]);
      return XSI::CValue(kNumberWords[table % std::size(kNumberWords)]);
    case 2: {
      const std::string text = SafeText(in);
      const XSI::CString wide = XSI::FromUtf8(text);
      // Bytes that are no UTF-8 arrive as U+FFFD, and the file is named so.
      if (index == 0) path = PathCase{wide.GetStdWString(), XSI::ToUtf8(wide)};
      return XSI::CValue(wide);
    }
    case 3:
      return XSI::CValue(in.At<double>(at + 4));
    case 4:
      return XSI::CValue(in.At<std::int32_t>(at + 4));
    case 5:
      return XSI::CValue((in.Byte(at + 4) & 1u) != 0);
    default: {
      XSI::CValueArray array;
      array.Add(XSI::CValue(in.At<double>(at + 4)));
      array.Add(XSI::CValue(kObjectNames[table % std::size(kObjectNames)]));
      return XSI::CValue(array);
    }
  }
}

std::optional<std::string> Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The writer's temporary names: ".zr-", 8 letters or digits, ".tmp".
bool IsTemporaryName(const std::string& name) {
  return name.size() == 16 && name.rfind(".zr-", 0) == 0 && name.compare(12, 4, ".tmp") == 0;
}

// `kept` is the file the input named itself, whatever its name.
void ExpectNoTemporary(const std::string& kept) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(".", ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    if (IsTemporaryName(name) && it->path().lexically_normal() != fs::path(kept)) {
      Broken("a temporary file is left: " + it->path().string());
    }
  }
}

std::string LayoutExtension(const XSI::CValueArray& args) {
  XSI::CValueArray values;
  for (int i = 0; i < kDeclaredArguments; ++i) {
    values.Add(i < args.GetCount() && !args[i].IsEmpty()
                   ? args[i]
                   : DefaultRecordArgument(kRecordManyArguments, i));
  }
  RecordArguments read;
  ReadRecordArguments(values, kRecordManyArguments, read);
  return read.pcType == pcformat::kPts ? ".pts" : ".pc2";
}

void CompareWithRecordMany(const FuzzInput& in, XSI::CValueArray args) {
  const int given = args.GetCount();
  if (given > kDeclaredArguments) return;  // refused by both, as the single runs show
  std::vector<std::string> objects = {"src"};
  const char* other = kObjects[in.Byte(2) % std::size(kObjects)].name;
  if (objects[0] != other) objects.push_back(other);
  standin::Host& host = Host();
  ::mkdir("one", 0700);
  ::mkdir("many", 0700);

  // The layout ZR_PC_RecordMany takes when none is given, for the single
  // runs too.
  const std::string extension = LayoutExtension(args);
  XSI::CValueArray single;
  for (int i = 0; i < kDeclaredArguments; ++i) {
    const bool present = i < given && !args[i].IsEmpty();
    const int layout = static_cast<int>(RecordArgument::kPcType);
    single.Add(present       ? args[i]
               : i == layout ? DefaultRecordArgument(kRecordManyArguments, i)
                             : XSI::CValue());
  }
  bool everyOne = true;
  for (const std::string& object : objects) {
    single[0] = XSI::CValue(XSI::FromUtf8("one/" + object + extension));
    single[1] = XSI::CValue(XSI::FromUtf8(object));
    XSI::CValue returned;
    host.RunCommand("ZR_PC_Record", single, returned);
    everyOne = everyOne && returned.GetType() == XSI::CValue::siBool && static_cast<bool>(returned);
  }

  std::string names = objects[0];
  for (std::size_t i = 1; i < objects.size(); ++i) names += "," + objects[i];
  while (args.GetCount() < 2) args.Add(XSI::CValue());
  args[0] = XSI::CValue(L"many");
  args[1] = XSI::CValue(XSI::FromUtf8(names));
  XSI::CValue returned;
  const XSI::CStatus status = host.RunCommand("ZR_PC_RecordMany", args, returned);
  host.TakeErrors();
  const bool recorded = returned.GetType() == XSI::CValue::siBool && static_cast<bool>(returned);
  ExpectNoTemporary(std::string());
  if (recorded != everyOne) {
    Broken(std::string("ZR_PC_RecordMany answered ") + (recorded ? "true" : "false") +
           " where ZR_PC_Record answered " + (everyOne ? "true" : "false") + " for " + names);
  }
  if (!recorded) {
    if (!fs::is_empty("many")) Broken("a failed ZR_PC_RecordMany wrote a file");
    return;
  }
  if (status.GetCode() != 0) Broken("a ZR_PC_RecordMany that failed answered true");
  for (const std::string& object : objects) {
    if (Content("many/" + object + extension) != Content("one/" + object + extension)) {
      Broken("ZR_PC_RecordMany wrote other bytes than ZR_PC_Record for " + object);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::abort();
  // Relative paths land in the scratch folder, and no path leaves it.
  if (::chdir(Scratch().Dir().c_str()) != 0) std::abort();
  Host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput in(data, size);
  Scratch().Clear();
  standin::Host& host = Host();
  // The one host lives across inputs: what it logs of one input (messages,
  // and an entry for every frame recorded) must not pile up over millions.
  host.ClearLog();
  host.ClearEvaluations();

  const int given = in.Byte(0) % (kMaxArguments + 1);
  std::optional<PathCase> path;
  XSI::CValueArray args;
  for (int i = 0; i < given; ++i) args.Add(SlotValue(in, i, path));

  // The arguments as the host hands them to the command (the declared
  // defaults where one is missing or empty), read by the command's own
  // reader: what it will record, so that an input that would record for
  // minutes can be skipped, and what a whole cache then holds.
  XSI::CValueArray values;
  for (int i = 0; i < kDeclaredArguments; ++i) {
    values.Add(i < given && !args[i].IsEmpty() ? args[i] : DefaultRecordArgument(i));
  }
  RecordArguments read;
  const bool readable = ReadRecordArguments(values, read).empty();
  const int samples = CountRecordSamples(
      read.startFrame, WidenedEndFrame(read.startFrame, read.endFrame), read.step);
  const int layout = read.pcType;
  const std::string objectName = XSI::ToUtf8(read.objectName);
  bool known = false;
  int points = kMostPoints;
  for (const SceneObject& object : kObjects) {
    if (objectName != object.name) continue;
    known = true;
    points = object.points;
  }
  // Every sample costs an evaluation, even of an object without points.
  const int costPerSample = points < 0 ? kMostPoints : (points > 0 ? points : 1);
  if (readable && static_cast<double>(samples) * costPerSample > kMaxPositions) return 0;
  if (in.Bit(1, 1)) {
    // Each object twice, src and the other one: the range's cost bound
    // alike.
    if (static_cast<double>(samples) * 2 * (kMostPoints + 4) > 4 * kMaxPositions) return 0;
    CompareWithRecordMany(in, args);
    return 0;
  }

  bool earlier = false;
  if (in.Bit(1, 0) && path && !path->file.empty()) {
    std::ofstream out(path->file, std::ios::binary);
    earlier = static_cast<bool>(out << kEarlier) && (out.close(), !out.fail());
  }

  XSI::CValue returned;
  const XSI::CStatus status = host.RunCommand("ZR_PC_Record", args, returned);
  host.TakeErrors();
  const bool recorded = returned.GetType() == XSI::CValue::siBool && static_cast<bool>(returned);

  ExpectNoTemporary(path ? path->file : std::string());
  if (path && path->given == L"link.pc2") {
    struct stat info;
    if (::lstat("link.pc2", &info) != 0 || !S_ISLNK(info.st_mode)) Broken("the link is gone");
  }
  if (given > kDeclaredArguments && status.GetCode() == 0) Broken("too many arguments ran");
  if (!recorded) {
    if (earlier && Content(path->file) != kEarlier) Broken("a failed run changed the file");
    bool explained = false;
    for (const standin::LogEntry& entry : host.GetLog()) {
      explained = explained || entry.severity == XSI::siErrorMsg;
    }
    if (!explained && status.GetCode() == 0 && given <= kDeclaredArguments) {
      Broken("a run that recorded nothing logged no error");
    }
    return 0;
  }
  if (status.GetCode() != 0) Broken("a run that failed answered true");
  if (!readable) Broken("arguments the command cannot read were recorded");
  if (!known) Broken("an object that does not exist was recorded");
  if (read.endFrame < read.startFrame) Broken("a range that runs backwards was recorded");
  if (samples > 0 && points == 0) Broken("an object without points was recorded");
  if (samples > 0 && points == kNotFinite) Broken("a position that is no number was recorded");
  if (!path) return 0;  // the path is a number's text, a default or an array's
  const std::optional<std::string> now = Content(path->file);
  if (samples == 0) {
    if (!path->file.empty() &&
        now != (earlier ? std::optional<std::string>(kEarlier) : std::nullopt)) {
      Broken("a range without samples changed the file");
    }
    return 0;
  }
  if (path->file.empty()) Broken("a path that cannot be written was recorded");
  if (points == kChangingCount) return 0;  // recorded where the count held
  std::int64_t expected = 12LL * points * samples;
  if (layout == pcformat::kPc2 || layout == pcformat::kPts) {
    pcformat::ExpectedFileSize(layout, points, samples, expected);
  }
  if (!now || static_cast<std::int64_t>(now->size()) != expected) {
    Broken("the cache holds " + std::to_string(now ? now->size() : 0) + " bytes, not " +
           std::to_string(expected));
  }
  return 0;
}
