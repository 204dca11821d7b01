/*
 * Gives benchmark cases their scratch files, peak-memory readings, medians and verdicts. Cache
 * files are made on first request in one temporary folder and remembered by point count and kind,
 * so later requests get the same path. Point positions come from fixed formulas, which lets a
 * file's contents be computed again in memory for comparison. Report turns the timings of a case
 * into counters and a verdict inside its Trial; AddVerdict puts verdicts in a list of this
 * process, which FindVerdict searches and PrintSummary judges and prints.
 */
#include "BenchSupport.h"

#include <dirent.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "PointCacheCore.h"

namespace bench {
namespace {

// Owns a folder that lives as long as the object. Removal is one level deep: the files are
// unlinked first because rmdir takes only an empty folder, so nothing should create subfolders
// here.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zr-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path = pattern;
  }
  ~Scratch() {
    if (DIR* dir = opendir(path.c_str())) {
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unlink((path + "/" + entry->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(path.c_str());
  }
  std::string path;
};

// Kilobytes of a "VmRSS:" or "VmHWM:" line of /proc/self/status; -1 when
// there is none.
std::int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    // The field must start the line. atoll skips the blanks after it and stops at the unit:
    // "VmRSS:   5120 kB" gives 5120.
    if (line.compare(0, length, field) == 0) return std::atoll(line.c_str() + length);
  }
  return -1;
}

std::vector<Verdict>& Verdicts() {
  static std::vector<Verdict> verdicts;
  return verdicts;
}

// Writes the cache; false when it cannot.
bool WriteCache(const std::string& path, int numPoints, bool pts) {
  // Written through the core: the bytes are the layout's, whatever it is.
  PointCacheCore writer;
  if (writer.WriteCache(path.c_str(), numPoints, static_cast<float>(kStartFrame), 1.0f, kSamples,
                        pts ? pcformat::kPts : pcformat::kPc2) != 1) {
    return false;
  }
  for (int s = 0; s < kSamples; ++s) {
    const std::vector<float> values = SampleValues(s, numPoints);
    writer.WriteFloats(values.data(), static_cast<std::int64_t>(values.size()));
  }
  writer.Close();
  return !writer.HasWriteError();
}

// Takes a copy because sorting would lose the run order of the caller's times. An even count
// averages the middle two: {4, 1, 3, 2} gives 2.5. No values give 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

}  // namespace

const std::string& ScratchDir() {
  static Scratch scratch;
  return scratch.path;
}

// Rows of 1000 points, so the integer division is meant: index 2503 gives x 5.03, y 0.02, z 0.4.
void MeshPoint(int index, double& x, double& y, double& z) {
  x = (index % 1000) * 0.01;
  y = (index / 1000) * 0.01;
  z = (index % 7) * 0.1;
}

// Computed in double and rounded to float once, at the end. z grows with the square of the sample,
// so the motion is not a straight line: point 0 is at (0, 0, 0) in sample 0 and at (1, -0.5, 0.5)
// in sample 2.
void CachedPoint(int sample, int index, float& x, float& y, float& z) {
  x = static_cast<float>((index % 1000) * 0.01 + sample * 0.5);
  y = static_cast<float>((index / 1000) * 0.01 - sample * 0.25);
  z = static_cast<float>((index % 13) * 0.1 + sample * sample * 0.125);
}

// Compares blocks of 64 KiB until both files give nothing more. Files of different length differ
// in a block's count, which is checked before the bytes. A file that cannot be opened makes the
// result false.
bool SameBytes(const std::string& pathA, const std::string& pathB) {
  std::FILE* a = std::fopen(pathA.c_str(), "rb");
  std::FILE* b = std::fopen(pathB.c_str(), "rb");
  bool same = a != nullptr && b != nullptr;
  std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
  while (same) {
    const std::size_t gotA = std::fread(bufferA.data(), 1, bufferA.size(), a);
    const std::size_t gotB = std::fread(bufferB.data(), 1, bufferB.size(), b);
    same = gotA == gotB && std::memcmp(bufferA.data(), bufferB.data(), gotA) == 0;
    if (gotA == 0) break;
  }
  if (a != nullptr) std::fclose(a);
  if (b != nullptr) std::fclose(b);
  return same;
}

std::vector<float> SampleValues(int sample, int numPoints) {
  std::vector<float> values(3 * static_cast<std::size_t>(numPoints));
  for (int i = 0; i < numPoints; ++i) {
    float* v = &values[3 * static_cast<std::size_t>(i)];
    CachedPoint(sample, i, v[0], v[1], v[2]);
  }
  return values;
}

const std::string& CacheFile(int numPoints, bool pts) {
  static std::map<std::pair<int, bool>, std::string> made;
  auto found = made.find({numPoints, pts});
  if (found != made.end()) return found->second;

  const std::string path =
      ScratchDir() + "/cache-" + std::to_string(numPoints) + (pts ? ".pts" : ".pc2");
  // A sample of 10M points is 120 MB: made and freed here, it would leave the
  // allocator's thresholds raised for every case after.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot fork to write " + path);
  // The child must leave by _exit: a normal exit would run the destructor of the static Scratch
  // and delete the folder the parent still uses.
  if (child == 0) _exit(WriteCache(path, numPoints, pts) ? 0 : 1);
  int status = 0;
  // A child ended by a signal has no exit code, so WIFEXITED is asked before WEXITSTATUS.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
  // Remembered only after success, so a failed write is tried again at the next call. The returned
  // reference stays valid because map entries do not move and none is erased.
  return made.emplace(std::make_pair(numPoints, pts), path).first->second;
}

const std::string& CacheFileCopy(int numPoints, int copy) {
  static std::map<std::pair<int, int>, std::string> made;
  auto found = made.find({numPoints, copy});
  if (found != made.end()) return found->second;
  const std::string& original = CacheFile(numPoints);
  const std::string path = ScratchDir() + "/cache-" + std::to_string(numPoints) + "-copy" +
                           std::to_string(copy) + ".pc2";
  std::ifstream in(original, std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  // Closed before the check, since the last buffered bytes are written here and a failure shows
  // only then.
  out.close();
  if (!in || !out) throw std::runtime_error("cannot copy " + original + " to " + path);
  return made.emplace(std::make_pair(numPoints, copy), path).first->second;
}

// The order matters: trim the heap, read the base, then write 5 to clear_refs, which sets the
// kernel's peak (VmHWM) back to the current resident size.
void PeakMemory::Reset() {
  malloc_trim(0);
  base_ = StatusKiB("VmRSS:");
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  usable_ = clear != nullptr && std::fputs("5", clear) >= 0;
  // The write is buffered, so the kernel's refusal may surface only at fclose.
  if (clear != nullptr && std::fclose(clear) != 0) usable_ = false;
  usable_ = usable_ && base_ >= 0;
}

// A peak of 71680 KiB over a base of 51200 gives 20 MiB. A peak below the base counts as 0, since
// -1 is kept for "not measured".
double PeakMemory::GrowthMiB() const {
  if (!usable_) return -1;
  const std::int64_t peak = StatusKiB("VmHWM:");
  return peak < 0 ? -1 : std::max<std::int64_t>(peak - base_, 0) / 1024.0;
}

double SideBySide::CaseSeconds() const {
  return Median(caseTimes_);
}
double SideBySide::ReferenceSeconds() const {
  return Median(referenceTimes_);
}

double MiB(double bytes) {
  return bytes / (1024.0 * 1024.0);
}

// Fills the trial only; the summary sees the verdict once it is passed to AddVerdict. A ratio
// equal to the target meets it, and a negative peak or budget leaves its counters out.
void Report(Trial& trial, const std::string& name, const SideBySide& timing, double target,
            double peakMiB, double budgetMiB) {
  const double ratio = timing.Ratio();
  auto& c = trial.counters;
  c.emplace_back("vs_bound", ratio);
  c.emplace_back("case_ms", timing.CaseSeconds() * 1e3);
  c.emplace_back("bound_ms", timing.ReferenceSeconds() * 1e3);
  c.emplace_back("target", target);
  if (target > 0) c.emplace_back("meets_target", ratio <= target ? 1 : 0);
  if (peakMiB >= 0) c.emplace_back("peak_MiB", peakMiB);
  if (budgetMiB >= 0) {
    c.emplace_back("budget_MiB", budgetMiB);
    if (peakMiB >= 0) c.emplace_back("within_budget", peakMiB <= budgetMiB ? 1 : 0);
  }
  trial.caseSeconds = timing.CaseTimes();
  trial.hasVerdict = true;
  // Filled by position: the order must follow the fields of Verdict.
  trial.verdict = {
      name,    target,    ratio, timing.CaseSeconds() * 1e3, timing.ReferenceSeconds() * 1e3,
      peakMiB, budgetMiB, 0};
}

// May move the stored verdicts, so a pointer from FindVerdict holds only until the next call.
void AddVerdict(const Verdict& verdict) {
  Verdicts().push_back(verdict);
}

// With duplicate names the first one added is found.
const Verdict* FindVerdict(const std::string& name) {
  for (const Verdict& v : Verdicts()) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

bool PrintSummary() {
  bool all = true;
  std::printf(
      "\n| case | target vs_bound | vs_bound | case ms | bound ms | peak MiB | budget MiB "
      "| verdict |\n|---|---|---|---|---|---|---|---|\n");
  for (const Verdict& r : Verdicts()) {
    const bool timeOk = r.target <= 0 || r.ratio <= r.target;
    // A budget without a measured peak counts as missed.
    const bool memoryOk = r.budgetMiB < 0 || (r.peakMiB >= 0 && r.peakMiB <= r.budgetMiB);
    all = all && timeOk && memoryOk;
    char target[16] = "-", peak[16] = "-", budget[16] = "-";
    if (r.target > 0) std::snprintf(target, sizeof target, "<= %g", r.target);
    if (r.peakMiB >= 0) std::snprintf(peak, sizeof peak, "%.1f", r.peakMiB);
    if (r.budgetMiB >= 0) std::snprintf(budget, sizeof budget, "%.1f", r.budgetMiB);
    // A missed time hides a missed budget. A row without a target shows "-" even when it keeps its
    // budget.
    const char* verdict = !timeOk ? "SLOW" : !memoryOk ? "OVER BUDGET" : r.target > 0 ? "ok" : "-";
    std::printf("| %s | %s | %.2f | %.3f | %.3f | %s | %s | %s |\n", r.name.c_str(), target,
                r.ratio, r.caseMs, r.boundMs, peak, budget, verdict);
  }
  std::printf("\n%s\n", all ? "Every case meets its target and memory budget."
                            : "Some cases miss their target or memory budget.");
  return all;
}

}  // namespace bench
